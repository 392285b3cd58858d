/*
 * Moves text between UTF-8 and UTF-16, leaving the transcoding itself to helpers.
 */
#include "HXMStringUtilities.h"

#include "Utf8.h"

KOVAString HXMStringUtilities::QELUnicodeStringToKOVAString(const QELUnicodeString& text) {
    return KOVAString(qel_detail::Utf8ToUtf16(text.View()));
}

QELUnicodeString HXMStringUtilities::KOVAStringToQELUnicodeString(const KOVAString& text) {
    QELUnicodeString result;
    const std::u16string& units = text.Str();
    // The count is passed as an int, so the text must stay under 2^31 units.
    result.BuildFromUTF16(units.data(), static_cast<int>(units.size()));
    return result;
}
