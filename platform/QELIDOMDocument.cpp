#include "QELIDOMDocument.h"

#include "DomChars.h"
#include "DomNodes.h"

using namespace qel_detail;

int QELIDOMDocument::getDocumentElement(QELIDOMElement_var& element) const {
    element = QELIDOMElement_var(static_cast<const DomDocument*>(this)->DocumentElement());
    return QEL_OK;
}

int QELIDOMDocument::createElement(const QELUnicodeString& tagName, QELIDOMElement_var& element) {
    auto* doc = static_cast<DomDocument*>(this);
    bool invalid = false;
    const Atom* name = doc->InternName(tagName.View(), invalid);
    if (invalid) return QEL_E_INVALID_ARGUMENT;
    DomElement* e = name != nullptr ? doc->NewElement(name) : nullptr;
    if (e == nullptr) return QEL_E_FAIL;
    element = QELIDOMElement_var(e);
    return QEL_OK;
}

int QELIDOMDocument::createTextNode(const QELUnicodeString& text, QELIDOMText_var& node) {
    if (!IsXmlText(text.View())) return QEL_E_INVALID_ARGUMENT;
    DomCharacterData* t = static_cast<DomDocument*>(this)->NewCharacterData(Kind::Text, text.View());
    if (t == nullptr) return QEL_E_FAIL;
    node = QELIDOMText_var(t);
    return QEL_OK;
}

int QELIDOMDocument::createAttribute(const QELUnicodeString& name, QELIDOMAttr_var& attribute) {
    auto* doc = static_cast<DomDocument*>(this);
    bool invalid = false;
    const Atom* atom = doc->InternName(name.View(), invalid);
    if (invalid) return QEL_E_INVALID_ARGUMENT;
    DomAttr* a = atom != nullptr ? doc->NewAttribute(atom) : nullptr;
    if (a == nullptr) return QEL_E_FAIL;
    attribute = QELIDOMAttr_var(a);
    return QEL_OK;
}
