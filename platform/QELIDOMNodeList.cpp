#include "QELIDOMNodeList.h"

#include "DomNodes.h"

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

int QELIDOMNodeList::findElement(unsigned int from, unsigned int to, std::string_view tagName,
                                 unsigned int& index, QELIDOMElement_var& element) const {
    const auto* self = static_cast<const DomNodeList*>(this);
    const DomDocument* doc = DomDocument::FromPaged(this);  // lists live in node pages
    // An iterator calls this once per match: an element's children are
    // taken here rather than through the document's call for any parent.
    const QELIDOMNode* parent = self->_parent;
    const ChildSpan span = parent != nullptr && parent->GetKind() == Kind::Element
                               ? ChildSpan{AsElement(parent)->Children(), AsElement(parent)->ChildCount()}
                               : doc->Children(parent);
    const unsigned int end = to < span.count ? to : span.count;
    if (const Atom* atom = doc->FindAtom(tagName)) {
        for (unsigned int i = from; i < end; ++i) {
            QELIDOMNode* node = span.items[i];
            if (node->GetKind() == Kind::Element && AsElement(node)->Name() == atom) {
                index = i;
                element.Reset(AsElement(node));
                return QEL_OK;
            }
        }
    }
    if (from < to && to > span.count) {
        index = from > span.count ? from : span.count;
        return QEL_E_INDEX;
    }
    index = to;
    return QEL_OK;
}
