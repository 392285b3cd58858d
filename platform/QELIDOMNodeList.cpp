#include "QELIDOMNodeList.h"

#include "detail/DomNodes.h"

using namespace qel_detail;

int QELIDOMNodeList::getLength(unsigned int& length) const {
    const auto* self = static_cast<const DomNodeList*>(this);
    length = DomDocument::From(this)->Children(self->_parent).count;
    return QEL_OK;
}

int QELIDOMNodeList::item(unsigned int index, QELIDOMNode_var& node) const {
    const auto* self = static_cast<const DomNodeList*>(this);
    const ChildSpan span = DomDocument::From(this)->Children(self->_parent);
    if (index >= span.count) return QEL_E_INDEX;
    node = QELIDOMNode_var(span.items[index]);
    return QEL_OK;
}
