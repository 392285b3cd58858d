#include "HXMStringUtilities.h"

#include <string>
#include <string_view>

namespace qel_detail {
// Beside the UTF-8 decoder in QELUnicodeString.cpp; not exported.
std::u16string Utf8ToUtf16(std::string_view text);
}  // namespace qel_detail

KOVAString HXMStringUtilities::QELUnicodeStringToKOVAString(const QELUnicodeString& text) {
    return KOVAString(qel_detail::Utf8ToUtf16(text.View()));
}

QELUnicodeString HXMStringUtilities::KOVAStringToQELUnicodeString(const KOVAString& text) {
    QELUnicodeString result;
    const std::u16string& units = text.Str();
    result.BuildFromUTF16(units.data(), static_cast<int>(units.size()));
    return result;
}
