// Internal: the parser's scanners, which find the end of a run of bytes of
// one character class of XmlChars.h, sixteen bytes at a time where the
// processor has SSE2. Each one's stop set is the table's flag it names: the
// stop scanners compare against the table's own bytes of that flag; the
// name scanner's ranges are its own, which a test holds to the table.
#pragma once

#include "Bytes.h"
#include "XmlChars.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#  define KOVA_XML_SSE2 1
#  include <emmintrin.h>
#endif

namespace qel_detail::xml {

// The first position of [p, e) where `keep` is false, or e. Scanning with
// local pointers lets the compiler keep them in registers, which it cannot
// for the parser's own members once a byte is read through one of them.
template <class Keep>
inline const char* Skip(const char* p, const char* e, Keep keep) {
    while (p < e && keep(*p)) ++p;
    return p;
}

#ifdef KOVA_XML_SSE2
inline __m128i BytesEqual(__m128i v, char c) noexcept {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
}

// The bytes that have `kFlag` in the table, in order: the scanners compare
// against this list, made from the table at compile time, so that the two
// cannot disagree.
template <std::uint8_t kFlag>
struct BytesOfFlag {
    static constexpr std::size_t CountThem() {
        std::size_t n = 0;
        for (int c = 0; c < 256; ++c) n += (kAscii.flags[c] & kFlag) != 0 ? 1 : 0;
        return n;
    }
    static constexpr std::size_t kCount = CountThem();
    struct List {
        char bytes[kCount];
    };
    static constexpr List ListThem() {
        List list{};
        std::size_t n = 0;
        for (int c = 0; c < 256; ++c) {
            if ((kAscii.flags[c] & kFlag) != 0) list.bytes[n++] = static_cast<char>(c);
        }
        return list;
    }
    static constexpr List kList = ListThem();
};

template <std::uint8_t kFlag, std::size_t... kAt>
inline __m128i BytesWithFlag(__m128i v, std::index_sequence<kAt...>) noexcept {
    __m128i found = _mm_setzero_si128();
    ((found = _mm_or_si128(found, BytesEqual(v, BytesOfFlag<kFlag>::kList.bytes[kAt]))), ...);
    return found;
}
#endif

// The first position of [p, e) whose byte has `kFlag`, or e. Sixteen bytes
// at a time, one compare for each byte of the flag's set (a short one), and
// the last few through the table.
template <std::uint8_t kFlag>
inline const char* FindByteWithFlag(const char* p, const char* e) {
#ifdef KOVA_XML_SSE2
    constexpr std::size_t kCount = BytesOfFlag<kFlag>::kCount;
    static_assert(kCount != 0 && kCount <= 8, "a set short enough to compare byte by byte");
    while (e - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i found = BytesWithFlag<kFlag>(v, std::make_index_sequence<kCount>{});
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(found));
        if (mask != 0) return p + LowestSetBit(mask);
        p += 16;
    }
#endif
    return Skip(p, e, [](char c) { return !Has(static_cast<unsigned char>(c), kFlag); });
}

// The first position of [p, e) not holding an ASCII NameChar, or e: a byte
// from 0x80 up ends the run too, for the caller to decode. Sixteen bytes at
// a time, so a name's end costs no branch per byte.
inline const char* FindAsciiNameEnd(const char* p, const char* e) {
#ifdef KOVA_XML_SSE2
    auto within = [](__m128i v, char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(low - 1))),
                             _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(high + 1))));
    };
    while (e - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Signed compares: bytes from 0x80 up are below every range. Setting
        // the 0x20 bit folds the capitals onto the small letters.
        const __m128i letter = within(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
        const __m128i digitOrColon = within(v, '0', ':');
        const __m128i hyphenOrDot = within(v, '-', '.');
        const __m128i underscore = _mm_cmpeq_epi8(v, _mm_set1_epi8('_'));
        const __m128i name =
            _mm_or_si128(_mm_or_si128(letter, digitOrColon), _mm_or_si128(hyphenOrDot, underscore));
        const unsigned end = ~static_cast<unsigned>(_mm_movemask_epi8(name)) & 0xFFFFu;
        if (end != 0) return p + LowestSetBit(end);
        p += 16;
    }
#endif
    return Skip(p, e, [](char c) { return Has(static_cast<unsigned char>(c), kNameChar); });
}

// The end of a run of character data: the first '<', '&' or ']', or e.
inline const char* FindTextStop(const char* p, const char* e) {
    return FindByteWithFlag<kTextStop>(p, e);
}

// The end of a run of an attribute value: the first '<', '&', quote, tab,
// line feed or carriage return, or e.
inline const char* FindValueStop(const char* p, const char* e) {
    return FindByteWithFlag<kValueStop>(p, e);
}

}  // namespace qel_detail::xml
