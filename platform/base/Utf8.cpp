/*
 * Converts UTF-8 to UTF-16 in one pass: ASCII bytes are copied directly, everything else goes
 * through the shared decoder in replacing mode, so no input fails.
 */
#include "Utf8.h"

namespace qel_detail {

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for any input: no sequence yields more units than it has bytes.
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            out.push_back(static_cast<char16_t>(p[i++]));
            continue;
        }
        const Utf8Step step = DecodeUtf8<Utf8Mode::kReplacing>(p + i, n - i);
        i += step.length;
        if (step.codePoint >= 0x10000) {
            // U+1F600 gives v = 0xF600, hence the pair D83D DE00.
            const char32_t v = step.codePoint - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(step.codePoint));
        }
    }
    return out;
}

}  // namespace qel_detail
