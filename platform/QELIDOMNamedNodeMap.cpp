/*
 * Answers each call from the element itself and keeps no copy, so an attribute set later shows at
 * once.
 */
#include "QELIDOMNamedNodeMap.h"

#include "DomNodes.h"

using namespace qel_detail;

int QELIDOMNamedNodeMap::getLength(unsigned int& length) const {
    length = static_cast<const DomAttrMap*>(this)->_element->AttributeCount();
    return QEL_OK;
}

int QELIDOMNamedNodeMap::item(unsigned int index, QELIDOMNode_var& node) const {
    const DomElement* e = static_cast<const DomAttrMap*>(this)->_element;
    // With 3 attributes, index 2 is the last one taken; with none, even 0 is refused.
    if (index >= e->AttributeCount()) return QEL_E_INDEX;
    node = QELIDOMNode_var(e->AttributeAt(index));
    return QEL_OK;
}

int QELIDOMNamedNodeMap::getNamedItem(const QELUnicodeString& name, QELIDOMNode_var& node) const {
    const DomElement* e = static_cast<const DomAttrMap*>(this)->_element;
    // A failed lookup leaves `node` alone, but a missing name makes it null.
    QELIDOMAttr_var attribute;
    const int status = e->getAttributeNode(name, attribute);
    if (status < 0) return status;
    node = attribute;
    return QEL_OK;
}
