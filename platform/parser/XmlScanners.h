// Internal: the parser's scanners, which find the end of a run of bytes of
// one character class of XmlChars.h, sixteen bytes at a time where the
// processor has SSE2. Each one's stop set is the table's flag it names: the
// stop scanners compare against the table's own bytes of that flag; the
// name scanner's ranges are its own, as is the set of the value scanner for
// the document's text, which a test holds to the table.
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

#ifdef KOVA_XML_SSE2
// The bytes of `v` from `low` to `high`, with one compare: moved so that
// `high` is the highest signed value, they are those above the range's
// first less one. (Asked this way round, the compare takes its constant
// from memory, with no copy of it into a register.)
template <char kLow, char kHigh>
inline __m128i BytesWithin(__m128i v) noexcept {
    static_assert(kLow <= kHigh, "a range");
    constexpr int kMove = 0x7F - static_cast<unsigned char>(kHigh);
    constexpr int kBelow = 0x7F - (kHigh - kLow) - 1;
    return _mm_cmpgt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(kMove))),
                          _mm_set1_epi8(static_cast<char>(kBelow)));
}

// The bytes of `v` that are ASCII NameChars: bytes from 0x80 up fall in no
// range, moved or not. Setting the 0x20 bit folds the capitals onto the
// small letters.
inline __m128i AsciiNameChars(__m128i v) noexcept {
    const __m128i letter = BytesWithin<'a', 'z'>(_mm_or_si128(v, _mm_set1_epi8(0x20)));
    const __m128i digitOrColon = BytesWithin<'0', ':'>(v);
    const __m128i hyphenOrDot = BytesWithin<'-', '.'>(v);
    const __m128i underscore = _mm_cmpeq_epi8(v, _mm_set1_epi8('_'));
    return _mm_or_si128(_mm_or_si128(letter, digitOrColon), _mm_or_si128(hyphenOrDot, underscore));
}

// The bytes of `v` that are not ASCII NameChars, one bit a byte.
inline unsigned AsciiNameEnds(__m128i v) noexcept {
    return ~static_cast<unsigned>(_mm_movemask_epi8(AsciiNameChars(v))) & 0xFFFFu;
}
#endif

// The first position of [p, e) not holding an ASCII NameChar, or e: a byte
// from 0x80 up ends the run too, for the caller to decode. Sixteen bytes at
// a time, so a name's end costs no branch per byte.
inline const char* FindAsciiNameEnd(const char* p, const char* e) {
#ifdef KOVA_XML_SSE2
    while (e - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned end = AsciiNameEnds(v);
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

// The same in the document's own text, for a value that `quote` closes: the
// first `quote`, '<', '&' or byte below 0x20 (of which the text has only
// tab, line feed and carriage return), or e. The other quote is no stop.
inline const char* FindValueEnd(const char* p, const char* e, char quote) {
#ifdef KOVA_XML_SSE2
    const __m128i closing = _mm_set1_epi8(quote);
    const __m128i control = _mm_set1_epi8(0x1F);
    while (e - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Unsigned: the bytes the minimum with 0x1F leaves as they are.
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, control), v);
        const __m128i markup = _mm_or_si128(BytesEqual(v, '<'), BytesEqual(v, '&'));
        const __m128i found = _mm_or_si128(_mm_or_si128(low, markup), _mm_cmpeq_epi8(v, closing));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(found));
        if (mask != 0) return p + LowestSetBit(mask);
        p += 16;
    }
#endif
    return Skip(p, e, [quote](char c) {
        return c != quote && c != '<' && c != '&' && static_cast<unsigned char>(c) >= 0x20;
    });
}

// The bytes of the sixteen at `p` that are no ASCII NameChar, one bit a
// byte (bit i for p[i]): a short name's end with one load and no loop.
inline unsigned AsciiNameEndsAt(const char* p) noexcept {
#ifdef KOVA_XML_SSE2
    return AsciiNameEnds(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
#else
    unsigned ends = 0;
    for (unsigned i = 0; i < 16; ++i)
        ends |= static_cast<unsigned>(!Has(static_cast<unsigned char>(p[i]), kNameChar)) << i;
    return ends;
#endif
}

// The sixteen bytes at `p` as a start tag's attribute name="value" needs
// them, one bit a byte (bit i for p[i]): `nameEnds` marks the bytes that
// are no ASCII NameChar, `valueEnds` those that end a value in double
// quotes in the document's text, where FindValueEnd(p, e, '"') stops. One
// load finds a short attribute's name, its '=' and quote, and the end of
// its value.
inline void ClassifyForAttribute(const char* p, unsigned& nameEnds, unsigned& valueEnds) noexcept {
#ifdef KOVA_XML_SSE2
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    nameEnds = AsciiNameEnds(v);
    // Unsigned: the bytes the minimum with 0x1F leaves as they are.
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
    const __m128i markup = _mm_or_si128(BytesEqual(v, '<'), BytesEqual(v, '&'));
    valueEnds =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(low, markup), BytesEqual(v, '"'))));
#else
    nameEnds = 0;
    valueEnds = 0;
    for (unsigned i = 0; i < 16; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        nameEnds |= static_cast<unsigned>(!Has(c, kNameChar)) << i;
        valueEnds |= static_cast<unsigned>(c == '"' || c == '<' || c == '&' || c < 0x20) << i;
    }
#endif
}

}  // namespace qel_detail::xml
