/*
 * Reads an attribute's value straight from its node and writes it through the owning document,
 * once the text has been checked.
 */
#include "QELIDOMAttr.h"

#include "DomChars.h"
#include "DomNodes.h"

using namespace qel_detail;

int QELIDOMAttr::getValue(QELUnicodeString& value) const {
    value = static_cast<const DomAttr*>(this)->Value();
    return QEL_OK;
}

int QELIDOMAttr::setValue(const QELUnicodeString& value) {
    const std::string_view text = value.View();
    // A text over 4294967295 bytes is refused too, before anything changes.
    if (!IsXmlText(text) || text.size() > 0xFFFFFFFFu) return QEL_E_INVALID_ARGUMENT;
    auto* self = static_cast<DomAttr*>(this);
    return DomDocument::FromPaged(this)->SetAttributeValue(*self, text) ? QEL_OK : QEL_E_FAIL;
}
