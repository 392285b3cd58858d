// Internal: the parser's scanners, which find the end of a run of bytes of
// one character class of XmlChars.h, sixteen bytes at a time where the
// processor has SSE2. Each one's stop set is the table's flag it names.
#pragma once

#include "Bytes.h"
#include "XmlChars.h"

#include <cstddef>
#include <cstdint>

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
// The first position of [p, e) whose byte has `flag`: `stops` marks, of
// sixteen bytes, exactly those that have it; the last few bytes go through
// the table.
template <class Stops>
inline const char* FindFlag(const char* p, const char* e, std::uint8_t flag, Stops stops) {
    while (e - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops(v)));
        if (mask != 0) return p + LowestSetBit(mask);
        p += 16;
    }
    return Skip(p, e, [flag](char c) { return !Has(static_cast<unsigned char>(c), flag); });
}

inline __m128i BytesEqual(__m128i v, char c) noexcept {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
}
#endif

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
#ifdef KOVA_XML_SSE2
    return FindFlag(p, e, kTextStop, [](__m128i v) {
        return _mm_or_si128(_mm_or_si128(BytesEqual(v, '<'), BytesEqual(v, '&')), BytesEqual(v, ']'));
    });
#else
    return Skip(p, e, [](char c) { return !Has(static_cast<unsigned char>(c), kTextStop); });
#endif
}

// The end of a run of an attribute value: the first '<', '&', quote, tab,
// line feed or carriage return, or e.
inline const char* FindValueStop(const char* p, const char* e) {
#ifdef KOVA_XML_SSE2
    return FindFlag(p, e, kValueStop, [](__m128i v) {
        const __m128i markup = _mm_or_si128(_mm_or_si128(BytesEqual(v, '<'), BytesEqual(v, '&')),
                                            _mm_or_si128(BytesEqual(v, '"'), BytesEqual(v, '\'')));
        const __m128i blank =
            _mm_or_si128(_mm_or_si128(BytesEqual(v, '\t'), BytesEqual(v, '\n')), BytesEqual(v, '\r'));
        return _mm_or_si128(markup, blank);
    });
#else
    return Skip(p, e, [](char c) { return !Has(static_cast<unsigned char>(c), kValueStop); });
#endif
}

}  // namespace qel_detail::xml
