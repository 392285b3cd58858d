#include "QELIDOMElement.h"

#include "detail/DomNodes.h"

using namespace qel_detail;

int QELIDOMElement::getAttributeNode(const QELUnicodeString& name, QELIDOMAttr_var& attribute) const {
    const DomElement* e = AsElement(this);
    // Names are interned: a name never seen in this document is on no element.
    const Atom* atom = DomDocument::From(this)->FindAtom(name.View());
    if (atom != nullptr) {
        for (std::uint32_t i = 0; i < e->_attributeCount; ++i) {
            if (e->_attributes[i]->_name == atom) {
                attribute = QELIDOMAttr_var(e->_attributes[i]);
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
        if (e->_attributes[i]->_name == a->_name) {
            e->_attributes[i]->_ownerElement = nullptr;
            e->_attributes[i] = a;
            a->_ownerElement = e;
            return QEL_OK;
        }
    }
    if (e->_attributeCount >= DomElement::kMaxAttributes) return QEL_E_FAIL;
    std::uint32_t count = e->_attributeCount;
    if (!DomDocument::From(this)->AppendToArray(e->_attributes, count, e->_flags, kAttributesExact, a))
        return QEL_E_FAIL;
    e->_attributeCount = static_cast<std::uint16_t>(count);
    a->_ownerElement = e;
    return QEL_OK;
}
