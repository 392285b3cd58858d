// Internal: the character classes of XML 1.0 (Fifth Edition) and the UTF-8
// steps over them. The one home of these classes: the parser and its
// scanners, the DOM's checks and the string's blanks read them here. Tables
// are immutable, so any thread may use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace qel_detail::xml {

// Flags of one ASCII byte; bytes from 0x80 up have none (they start or
// continue a multi-byte character and are classified by code point).
enum : std::uint8_t {
    kNameStart = 1,   // may start a Name
    kNameChar = 2,    // may continue a Name
    kSpace = 4,       // S: space, tab, line feed, carriage return
    kTextStop = 8,    // ends a run of character data: < & ]
    kValueStop = 16,  // ends a run of an attribute value: < & quotes, and white space but the space
    kPubidChar = 32,  // PubidChar
};

struct AsciiTable {
    std::uint8_t flags[256];

    constexpr AsciiTable() : flags() {
        for (int c = 'a'; c <= 'z'; ++c) flags[c] |= kNameStart | kNameChar | kPubidChar;
        for (int c = 'A'; c <= 'Z'; ++c) flags[c] |= kNameStart | kNameChar | kPubidChar;
        for (int c = '0'; c <= '9'; ++c) flags[c] |= kNameChar | kPubidChar;
        flags[static_cast<unsigned char>('_')] |= kNameStart | kNameChar | kPubidChar;
        flags[static_cast<unsigned char>(':')] |= kNameStart | kNameChar | kPubidChar;
        flags[static_cast<unsigned char>('-')] |= kNameChar | kPubidChar;
        flags[static_cast<unsigned char>('.')] |= kNameChar | kPubidChar;
        for (char c : {' ', '\t', '\n', '\r'}) flags[static_cast<unsigned char>(c)] |= kSpace;
        for (char c : {'\t', '\n', '\r'}) flags[static_cast<unsigned char>(c)] |= kValueStop;
        for (char c : {'<', '&', ']'}) flags[static_cast<unsigned char>(c)] |= kTextStop;
        for (char c : {'<', '&', '"', '\''}) flags[static_cast<unsigned char>(c)] |= kValueStop;
        for (char c :
             {' ', '\r', '\n', '\'', '(', ')', '+', ',', '/', '=', '?', ';', '!', '*', '#', '@', '$', '%'})
            flags[static_cast<unsigned char>(c)] |= kPubidChar;
    }
};

inline constexpr AsciiTable kAscii{};

inline bool Has(unsigned char c, std::uint8_t flag) noexcept {
    return (kAscii.flags[c] & flag) != 0;
}

inline bool IsSpace(char c) noexcept {
    return Has(static_cast<unsigned char>(c), kSpace);
}

// Char: what a document may hold at all.
constexpr bool IsXmlChar(std::uint32_t c) noexcept {
    return c >= 0x20 ? (c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF))
                     : (c == 0x9 || c == 0xA || c == 0xD);
}

constexpr bool IsNameStartCode(std::uint32_t c) noexcept {
    if (c < 0x80) return (kAscii.flags[c] & kNameStart) != 0;
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

constexpr bool IsNameCode(std::uint32_t c) noexcept {
    if (c < 0x80) return (kAscii.flags[c] & kNameChar) != 0;
    return IsNameStartCode(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Length of the UTF-8 sequence that `lead` starts, in text already checked
// to be valid UTF-8.
inline std::size_t SequenceLength(unsigned char lead) noexcept {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The code point at `p`, in text already checked to be valid UTF-8.
inline std::uint32_t DecodeValid(const char* p) noexcept {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    if (u[0] < 0x80) return u[0];
    if (u[0] < 0xE0) return (std::uint32_t(u[0] & 0x1F) << 6) | (u[1] & 0x3F);
    if (u[0] < 0xF0)
        return (std::uint32_t(u[0] & 0x0F) << 12) | (std::uint32_t(u[1] & 0x3F) << 6) | (u[2] & 0x3F);
    return (std::uint32_t(u[0] & 0x07) << 18) | (std::uint32_t(u[1] & 0x3F) << 12) |
           (std::uint32_t(u[2] & 0x3F) << 6) | (u[3] & 0x3F);
}

// Writes `c` as UTF-8 at `out` (room for 4 bytes) and gives the length.
inline std::size_t EncodeUtf8(std::uint32_t c, char* out) noexcept {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// `Out` a std::string or a CharBuffer.
template <class Out>
inline void AppendUtf8(Out& out, std::uint32_t c) {
    char buffer[4];
    out.append(buffer, EncodeUtf8(c, buffer));
}

}  // namespace qel_detail::xml
