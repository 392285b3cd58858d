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
            if ((high | low) != 0) break;
            p += 8;
        }
        if (p >= end) break;
        const Utf8Step step = DecodeUtf8<Utf8Mode::kStrict>(p, static_cast<std::size_t>(end - p));
        if (step.length == 0 || !xml::IsXmlChar(step.codePoint)) return false;
        p += step.length;
    }
    return true;
}

}  // namespace qel_detail
