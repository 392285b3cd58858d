/*
 * Checks whether strings may serve as XML names or as character data. Both checks walk the bytes
 * through one strict decoder, whose length of 0 makes them refuse the whole string. Names are
 * split at their single optional colon and each part is checked alone; text skips plain ASCII a
 * word at a time and decodes only the rest.
 */
#include "DomChars.h"

#include <cstdint>
#include <cstring>

namespace qel_detail {

namespace {

// Decodes one UTF-8 sequence at `p` (strictly: no overlongs, no surrogates,
// nothing past U+10FFFF). Gives the byte length, 0 when invalid.
int DecodeUtf8(const unsigned char* p, const unsigned char* end, std::uint32_t& cp) noexcept {
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    // 0x80 to 0xBF only continue a sequence; 0xC0 and 0xC1 could only start overlong forms of
    // ASCII.
    if (b0 < 0xC2) return 0;
    if (b0 < 0xE0) {
        // The length test comes first, so a sequence cut off by the end is refused without reading
        // past it.
        if (end - p < 2 || (p[1] & 0xC0) != 0x80) return 0;
        cp = (std::uint32_t(b0 & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (b0 < 0xF0) {
        if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return 0;
        cp = (std::uint32_t(b0 & 0x0F) << 12) | (std::uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        // The lead byte alone does not rule these out: E0 80 80 has the right shape but decodes to
        // 0.
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
        return 3;
    }
    if (b0 < 0xF5) {
        if (end - p < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return 0;
        cp = (std::uint32_t(b0 & 0x07) << 18) | (std::uint32_t(p[1] & 0x3F) << 12) |
             (std::uint32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        // F4 90 80 80, for example, decodes to 0x110000 and is refused here.
        if (cp < 0x10000 || cp > 0x10FFFF) return 0;
        return 4;
    }
    return 0;
}

// Unlike xml::IsNameStartCode, this leaves out the colon, which IsXmlName handles as the
// separator.
bool IsNameStart(std::uint32_t c) noexcept {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(std::uint32_t c) noexcept {
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '.';
    return IsNameStart(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// One colon-free part of a name.
bool IsNamePart(const unsigned char* p, const unsigned char* end) noexcept {
    // Refusing an empty part is what makes "", ":a" and "a:" fail in IsXmlName.
    if (p == end) return false;
    bool first = true;
    while (p < end) {
        std::uint32_t cp;
        const int n = DecodeUtf8(p, end, cp);
        if (n == 0) return false;
        if (first ? !IsNameStart(cp) : !IsNameChar(cp)) return false;
        first = false;
        p += n;
    }
    return true;
}

// Bytes below 0x20 other than tab, LF and CR; 0x7F..0xFF handled apart.
constexpr bool IsBadControl(unsigned char c) noexcept {
    return c < 0x20 && c != 9 && c != 10 && c != 13;
}

}  // namespace

bool IsXmlName(std::string_view name) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const auto* end = p + name.size();
    const void* colon = name.empty() ? nullptr : std::memchr(p, ':', name.size());
    if (colon == nullptr) return IsNamePart(p, end);
    const auto* c = static_cast<const unsigned char*>(colon);
    // A second colon is refused, so "a:b:c" is no name.
    return IsNamePart(p, c) && std::memchr(c + 1, ':', static_cast<std::size_t>(end - c - 1)) == nullptr &&
           IsNamePart(c + 1, end);
}

// Empty text is accepted.
bool IsXmlText(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // Fast path: eight ASCII bytes at a time, none of them a control.
        while (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            const std::uint64_t high = w & 0x8080808080808080ULL;
            // A byte below 0x20 has its bits 5..7 clear: (b + 0x60) has bit 7 set.
            const std::uint64_t low = ~(w + 0x6060606060606060ULL) & 0x8080808080808080ULL;
            // 0x1F + 0x60 = 0x7F leaves bit 7 clear and is flagged, 0x20 + 0x60 = 0x80 is not.
            // Carries between bytes need a byte of 0xA0 or more, which `high` already catches.
            // Tab, LF and CR stop the word loop too; the code below steps over them.
            if ((high | low) != 0) break;
            p += 8;
        }
        if (p >= end) break;
        const unsigned char b = *p;
        if (b < 0x80) {
            if (IsBadControl(b)) return false;
            ++p;
            continue;
        }
        std::uint32_t cp;
        const int n = DecodeUtf8(p, end, cp);
        // The decoder has already refused surrogates, so these two are the only values from 0x80
        // up left to exclude.
        if (n == 0 || cp == 0xFFFE || cp == 0xFFFF) return false;
        p += n;
    }
    return true;
}

}  // namespace qel_detail
