#include "QELIDOMAttr.h"

#include "detail/DomChars.h"
#include "detail/DomNodes.h"

#include <cstring>

using namespace qel_detail;

int QELIDOMAttr::getValue(QELUnicodeString& value) const {
    value = static_cast<const DomAttr*>(this)->Value();
    return QEL_OK;
}

int QELIDOMAttr::setValue(const QELUnicodeString& value) {
    const std::string_view text = value.View();
    if (!IsXmlText(text) || text.size() > 0xFFFFFFFFu) return QEL_E_INVALID_ARGUMENT;
    auto* self = static_cast<DomAttr*>(this);
    // The old bytes are reused when the new value fits, so that setting a
    // value over and over does not grow the document.
    if (text.size() <= self->_size && self->_size != 0) {
        char* bytes = const_cast<char*>(self->_value);
        if (!text.empty()) std::memmove(bytes, text.data(), text.size());
    } else {
        const char* bytes = DomDocument::From(this)->GetArena().CopyBytes(text);
        if (bytes == nullptr) return QEL_E_FAIL;
        self->_value = bytes;
    }
    self->_size = static_cast<std::uint32_t>(text.size());
    return QEL_OK;
}
