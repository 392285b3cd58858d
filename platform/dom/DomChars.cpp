#include "DomChars.h"

#include "Utf8.h"
#include "XmlChars.h"

#include <cstdint>
#include <cstring>

namespace qel_detail {

namespace {

// One colon-free part of a name.
bool IsNamePart(const unsigned char* p, const unsigned char* end) noexcept {
    if (p == end) return false;
    bool first = true;
    while (p < end) {
        const Utf8Step step = DecodeUtf8<Utf8Mode::kStrict>(p, static_cast<std::size_t>(end - p));
        if (step.length == 0) return false;
        if (first ? !xml::IsNameStartCode(step.codePoint) : !xml::IsNameCode(step.codePoint)) return false;
        first = false;
        p += step.length;
    }
    return true;
}

}  // namespace

bool IsXmlName(std::string_view name) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const auto* end = p + name.size();
    const void* colon = name.empty() ? nullptr : std::memchr(p, ':', name.size());
    if (colon == nullptr) return IsNamePart(p, end);
    const auto* c = static_cast<const unsigned char*>(colon);
    return IsNamePart(p, c) && std::memchr(c + 1, ':', static_cast<std::size_t>(end - c - 1)) == nullptr &&
           IsNamePart(c + 1, end);
}

namespace {

// True when each byte of `w` is ASCII and no control character. A byte
// below 0x20 has its bits 5..7 clear, so adding 0x60 leaves its bit 7 clear;
// a byte of ASCII carries nothing into the next.
inline bool PlainWord(std::uint64_t w) noexcept {
    const std::uint64_t high = w & 0x8080808080808080ULL;
    const std::uint64_t low = ~(w + 0x6060606060606060ULL) & 0x8080808080808080ULL;
    return (high | low) == 0;
}

inline bool PlainHalf(std::uint32_t w) noexcept {
    const std::uint32_t high = w & 0x80808080u;
    const std::uint32_t low = ~(w + 0x60606060u) & 0x80808080u;
    return (high | low) == 0;
}

// The whole check from `p`, a character boundary, to `end`.
bool IsXmlTextFrom(const unsigned char* p, const unsigned char* end) noexcept {
    while (p < end) {
        // Eight ASCII bytes at a time, none of them a control.
        while (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if (!PlainWord(w)) break;
            p += 8;
        }
        if (p >= end) break;
        const Utf8Step step = DecodeUtf8<Utf8Mode::kStrict>(p, static_cast<std::size_t>(end - p));
        if (step.length == 0 || !xml::IsXmlChar(step.codePoint)) return false;
        p += step.length;
    }
    return true;
}

}  // namespace

bool IsXmlText(std::string_view text) noexcept {
    // Most texts are a few printable ASCII bytes: they are read as words,
    // the last one overlapping the one before, and only a text with other
    // bytes is decoded.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    if (n >= 8) {
        std::size_t i = 0;
        std::uint64_t w;
        for (; n - i > 8; i += 8) {
            std::memcpy(&w, p + i, 8);
            if (!PlainWord(w)) return IsXmlTextFrom(p + i, p + n);
        }
        std::memcpy(&w, p + n - 8, 8);
        return PlainWord(w) || IsXmlTextFrom(p + i, p + n);
    }
    if (n >= 4) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + n - 4, 4);
        return (PlainHalf(head) && PlainHalf(tail)) || IsXmlTextFrom(p, p + n);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] < 0x20 || p[i] >= 0x80) return IsXmlTextFrom(p, p + n);
    }
    return true;
}

}  // namespace qel_detail
