#include "QELIDOMElement.h"

#include "detail/DomNodes.h"

using namespace qel_detail;

int QELIDOMElement::getAttributeNode(const QELUnicodeString& name, QELIDOMAttr_var& attribute) const {
    const DomElement* e = AsElement(this);
    const std::string_view wanted = name.View();
    long i = -1;
    if (!e->HasWideAttributes()) {
        // A few names side by side compare faster than the name is hashed.
        QELIDOMNode* const* nodes = e->Nodes();
        const std::uint32_t count = e->AttributeCount();
        for (std::uint32_t at = 0; at < count; ++at) {
            if (static_cast<const DomAttr*>(nodes[at])->Name()->View() == wanted) {
                i = static_cast<long>(at);
                break;
            }
        }
    } else {
        // Names are interned: a name never seen in this document is on no element.
        const DomDocument* doc = DomDocument::From(this);
        const Atom* atom = doc->FindAtom(wanted);
        i = atom != nullptr ? doc->FindAttribute(*e, atom) : -1;
    }
    attribute = i >= 0 ? QELIDOMAttr_var(e->AttributeAt(static_cast<std::uint32_t>(i))) : QELIDOMAttr_var();
    return QEL_OK;
}

int QELIDOMElement::findChildElement(const char* tagName, QELIDOMElement_var& element) const {
    const DomElement* e = AsElement(this);
    const Atom* atom =
        DomDocument::From(this)->FindAtom(tagName ? std::string_view(tagName) : std::string_view());
    if (atom != nullptr) {
        QELIDOMNode* const* children = e->Children();
        for (std::uint32_t i = 0; i < e->ChildCount(); ++i) {
            if (children[i]->GetKind() == Kind::Element && AsElement(children[i])->Name() == atom) {
                element = QELIDOMElement_var(AsElement(children[i]));
                return QEL_OK;
            }
        }
    }
    return QEL_OK;
}

int QELIDOMElement::setAttributeNode(const QELIDOMAttr_var& attribute) {
    if (attribute == nullptr) return QEL_E_INVALID_ARGUMENT;
    if (attribute->GetRefOwner() != GetRefOwner()) return QEL_E_WRONG_DOCUMENT;
    DomElement* e = AsElement(this);
    DomDocument* doc = DomDocument::From(this);
    auto* a = static_cast<DomAttr*>(attribute.Get());
    if (a->IsSet()) return doc->HoldsAttribute(*e, a) ? QEL_OK : QEL_E_HIERARCHY;
    return doc->SetAttribute(*e, a) ? QEL_OK : QEL_E_FAIL;
}
