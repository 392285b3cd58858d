// Internal: the platform's one UTF-8 decoder. Strict callers (the DOM's
// checks, the parser's input) refuse what is not well-formed; replacing
// callers (QELUnicodeString's counting and its UTF-16 conversion) read it as
// U+FFFD, one replacement per maximal subpart, as Unicode recommends. Both
// modes take the same bytes as well-formed, so a string the DOM accepts
// counts and converts exactly as it was checked.
#pragma once

#include "XmlChars.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qel_detail {

enum class Utf8Mode {
    kStrict,     // an ill-formed sequence gives length 0
    kReplacing,  // an ill-formed sequence gives its maximal subpart and U+FFFD
};

struct Utf8Step {
    std::size_t length;  // bytes read; 0 only for an ill-formed sequence in strict mode
    char32_t codePoint;  // U+FFFD for an ill-formed sequence in replacing mode
    // The bytes were a valid beginning that the end of the input cut off:
    // a streaming caller waits for more instead of refusing them.
    bool truncated;
};

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the sequence at `p`, which has `available` bytes (at least one).
// Well-formed means shortest form, no surrogate, nothing past U+10FFFF.
template <Utf8Mode mode>
inline Utf8Step DecodeUtf8(const unsigned char* p, std::size_t available) noexcept {
    const unsigned lead = p[0];
    if (lead < 0x80) return {1, lead, false};

    constexpr bool strict = mode == Utf8Mode::kStrict;
    std::size_t trailing = 0;
    char32_t cp = 0;
    // The second byte's range is narrower after four leads: that is where
    // overlongs, surrogates and values past U+10FFFF begin.
    unsigned low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        else if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        else if (lead == 0xF4) high = 0x8F;
    } else {
        return {strict ? 0 : 1, strict ? 0 : kReplacementCharacter, false};
    }
    for (std::size_t i = 1; i <= trailing; ++i) {
        if (i >= available) return {strict ? 0 : i, strict ? 0 : kReplacementCharacter, true};
        const unsigned b = p[i];
        if (b < low || b > high) return {strict ? 0 : i, strict ? 0 : kReplacementCharacter, false};
        low = 0x80;
        high = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    return {trailing + 1, cp, false};
}

// UTF-16 of `text`, ill-formed sequences read as U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// Appends `count` UTF-16 code units (char16_t, or wchar_t on Windows) as
// UTF-8. A surrogate without its partner becomes U+FFFD, so what comes out
// is always well-formed, whatever came in. `out` is any string of char.
template <class Unit, class Out>
void AppendUtf16AsUtf8(const Unit* units, std::size_t count, Out& out) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t c = static_cast<std::uint16_t>(units[i]);
        if (c >= 0xD800 && c <= 0xDFFF) {
            const std::uint32_t next = i + 1 < count ? static_cast<std::uint16_t>(units[i + 1]) : 0;
            if (c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            } else {
                c = kReplacementCharacter;
            }
        }
        xml::AppendUtf8(out, c);
    }
}

}  // namespace qel_detail
