#include "QELIDOMElement.h"

#include "detail/DomNodes.h"

using namespace qel_detail;

int QELIDOMElement::getAttributeNode(const QELUnicodeString& name, QELIDOMAttr_var& attribute) const {
    const DomElement* e = AsElement(this);
    // Names are interned: a name never seen in this document is on no element.
    const Atom* atom = DomDocument::From(this)->FindAtom(name.View());
    if (atom != nullptr) {
        for (std::uint32_t i = 0; i < e->_attributeCount; ++i) {
            if (e->AttributeAt(i)->_name == atom) {
                attribute = QELIDOMAttr_var(e->AttributeAt(i));
                return QEL_OK;
            }
        }
    }
    attribute = nullptr;
    return QEL_OK;
}

int QELIDOMElement::setAttributeNode(const QELIDOMAttr_var& attribute) {
    if (attribute == nullptr) return QEL_E_INVALID_ARGUMENT;
    if (attribute->GetRefOwner() != _owner) return QEL_E_WRONG_DOCUMENT;
    DomElement* e = AsElement(this);
    auto* a = static_cast<DomAttr*>(attribute.Get());
    if (a->_ownerElement == e) return QEL_OK;
    if (a->_ownerElement != nullptr) return QEL_E_HIERARCHY;
    for (std::uint32_t i = 0; i < e->_attributeCount; ++i) {
        if (e->AttributeAt(i)->_name == a->_name) {
            e->AttributeAt(i)->_ownerElement = nullptr;
            e->_nodes[i] = a;
            a->_ownerElement = e;
            return QEL_OK;
        }
    }
    if (!DomDocument::From(this)->AppendAttribute(*e, a)) return QEL_E_FAIL;
    a->_ownerElement = e;
    return QEL_OK;
}
