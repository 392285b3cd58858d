#include "QELIDOMDocument.h"

#include "detail/DomChars.h"
#include "detail/DomNodes.h"

using namespace qel_detail;

int QELIDOMDocument::getDocumentElement(QELIDOMElement_var& element) const {
    element = QELIDOMElement_var(static_cast<const DomDocument*>(this)->_documentElement);
    return QEL_OK;
}

int QELIDOMDocument::createElement(const QELUnicodeString& tagName, QELIDOMElement_var& element) {
    if (!IsXmlName(tagName.View())) return QEL_E_INVALID_ARGUMENT;
    DomElement* e = static_cast<DomDocument*>(this)->NewElement(tagName.View());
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
    if (!IsXmlName(name.View())) return QEL_E_INVALID_ARGUMENT;
    DomAttr* a = static_cast<DomDocument*>(this)->NewAttribute(name.View());
    if (a == nullptr) return QEL_E_FAIL;
    attribute = QELIDOMAttr_var(a);
    return QEL_OK;
}
