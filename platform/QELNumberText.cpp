#include "QELNumberText.h"

#include "Inlining.h"
#include "KOVALocalNumericLocaleOverride.h"
#include "NumberReading.h"
#include "NumericOverride.h"

#ifndef _WIN32
#  include <langinfo.h>
#endif

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#ifdef _WIN32
#  include <clocale>
#endif

namespace {

// Blanks that may surround a number: those of QELUnicodeString::Strip and
// the rarer vertical tab and form feed, as scanf skips them.
inline bool IsNumberBlank(char c) noexcept {
    // Every blank is at most a space, and most bytes tested (digits, signs)
    // are above it: one comparison for them.
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' && (byte == ' ' || (byte >= '\t' && byte <= '\r'));  // tab, LF, VT, FF, CR
}

inline std::string_view TrimNumberBlanks(std::string_view s) noexcept {
    std::size_t b = 0, e = s.size();
    while (b < e && IsNumberBlank(s[b])) ++b;
    while (e > b && IsNumberBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

inline bool IsDigit(char c) noexcept {
    return static_cast<unsigned char>(c - '0') <= 9;
}

inline const char* SkipNumberBlanks(const char* p, const char* end) noexcept {
    while (p != end && IsNumberBlank(*p)) ++p;
    return p;
}

// Decimal digits from `p`, at least one and nothing else up to `end`, without
// overflowing 64 bits: what std::from_chars gives in base 10. More than
// nineteen digits (leading zeros included) take a second, checked pass.
inline bool ReadDecimalDigits(const char* p, const char* end, unsigned long long& value) noexcept {
    const char* const begin = p;
    unsigned long long v = 0;
    for (; p != end; ++p) {
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*p - '0'));
        if (digit > 9) return false;
        v = v * 10 + digit;
    }
    if (p == begin) return false;
    if (p - begin > 19) {
        // Nineteen digits never overflow; with more, they may.
        v = 0;
        for (p = begin; p != end; ++p) {
            const auto digit = static_cast<unsigned>(*p - '0');
            if (v > (std::numeric_limits<unsigned long long>::max() - digit) / 10) return false;
            v = v * 10 + digit;
        }
    }
    value = v;
    return true;
}

// Most integer texts are digits alone, too few to overflow 64 bits: one
// test a byte for them, and no look for blanks, sign or overflow. False
// for every other text, which ReadDecimalInteger then reads.
inline bool ReadPlainDigits(std::string_view text, unsigned long long& magnitude) noexcept {
    if (text.size() - 1 >= 19) return false;
    unsigned long long v = 0;
    for (const char c : text) {
        const unsigned digit = static_cast<unsigned char>(c) - static_cast<unsigned>('0');
        if (digit > 9) return false;
        v = v * 10 + digit;
    }
    magnitude = v;
    return true;
}

// The decimal integer forms ("%d", and "%u" without `minusAllowed`) in one
// pass over the text: blanks, an optional sign, digits, blanks. Neither
// sign may follow a sign, so "+-1" fails.
inline bool ReadDecimalInteger(std::string_view text, bool minusAllowed, unsigned long long& magnitude,
                               bool& negative) noexcept {
    const char* p = text.data();
    const char* end = p + text.size();
    p = SkipNumberBlanks(p, end);
    while (end != p && IsNumberBlank(end[-1])) --end;
    if (p == end) return false;
    const bool minus = *p == '-';
    if (minus && !minusAllowed) return false;
    if (minus || *p == '+') ++p;
    if (!ReadDecimalDigits(p, end, magnitude)) return false;
    negative = minus;
    return true;
}

// Whether the calling thread reads "." as the decimal separator, as the
// runtime's conversion below does.
bool ThreadReadsDecimalPoint() noexcept {
#ifdef _WIN32
    // An emulated override hands strtod the process locale's separator in
    // place of "."; otherwise the thread's own locale decides.
    if (qel_detail::NumericOverrideIsEmulated()) return true;
    const char* point = std::localeconv()->decimal_point;
#else
    const char* point = nl_langinfo(RADIXCHAR);
#endif
    return point != nullptr && point[0] == '.' && point[1] == '\0';
}

// The powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPower = 22;
constexpr unsigned long long kMaxExactMantissa = 1ULL << 53;

// The fast path holds only where double arithmetic is IEEE binary64 with
// no wider intermediate precision (not x87).
constexpr bool kExactArithmetic = std::numeric_limits<double>::is_iec559 && FLT_EVAL_METHOD == 0;

// The commonest decimals, digits with at most one point among them and
// nothing else, in fewer than 16 bytes: their digits are below 10^15 < 2^53
// and their power of ten within 15 of zero, so they need none of the
// checks of ReadExactDecimal, whose reading they are. Gives false for every
// other text.
inline bool ReadPlainDecimal(std::string_view text, double& value, bool& sawPoint) noexcept {
    if constexpr (!kExactArithmetic) {
        return false;
    } else {
        if (text.size() - 1 >= 15) return false;
        const char* p = text.data();
        const char* const end = p + text.size();
        // The digits before the point, then those after it, each in a loop
        // of its own: a digit costs one test, and the point none.
        unsigned long long digits = 0;
        for (;;) {
            const unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
            if (digit > 9) break;
            digits = digits * 10 + digit;
            if (++p == end) {
                sawPoint = false;
                value = static_cast<double>(static_cast<long long>(digits));  // below 10^15: exact
                return true;
            }
        }
        // "." alone has no digit.
        if (*p != '.' || text.size() == 1) return false;
        const char* const point = p;
        while (++p != end) {
            const unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
            if (digit > 9) return false;
            digits = digits * 10 + digit;
        }
        sawPoint = true;
        value = static_cast<double>(static_cast<long long>(digits)) / kExactPowersOfTen[end - point - 1];
        return true;
    }
}

// A plain decimal, [sign] digits [. digits] [e [sign] digits] with blanks
// around it, whose digits (at most 19) form an integer m <= 2^53 and whose
// power of ten p lies within 22 of zero: m and 10^|p| are then exact
// doubles, so one multiplication or division, correctly rounded by the
// hardware, gives the correctly rounded value of the text, as the runtime's
// conversion does. Gives false for every other text, which then takes the
// runtime's path; `sawPoint` tells whether the text holds a decimal point.
bool ReadExactDecimal(std::string_view text, double& value, bool& sawPoint) noexcept {
    if constexpr (!kExactArithmetic) {
        return false;
    } else {
        const char* p = text.data();
        const char* const end = p + text.size();
        while (p != end && IsNumberBlank(*p)) ++p;
        bool negative = false;
        if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';

        // Up to 19 digits cannot overflow; with more, leading zeros
        // included, the runtime decides. The digits and their one point in
        // a single pass: a digit costs one test, and only the byte that
        // ends a run of digits is asked whether it is the point.
        unsigned long long mantissa = 0;
        const char* const digitsBegin = p;
        const char* point = nullptr;
        for (; p != end; ++p) {
            const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*p - '0'));
            if (digit <= 9) {
                mantissa = mantissa * 10 + digit;
            } else if (*p == '.' && point == nullptr) {
                point = p;
            } else {
                break;
            }
        }
        sawPoint = point != nullptr;
        const std::ptrdiff_t digits = (p - digitsBegin) - (sawPoint ? 1 : 0);
        // The power of ten lost to digits after the point.
        const int scale = sawPoint ? -static_cast<int>(p - point - 1) : 0;
        if (digits == 0 || digits > 19) return false;

        int exponent = 0;
        if (p != end && (*p == 'e' || *p == 'E')) {
            ++p;
            bool negativeExponent = false;
            if (p != end && (*p == '-' || *p == '+')) negativeExponent = *p++ == '-';
            const char* const exponentBegin = p;
            for (; p != end && IsDigit(*p); ++p) {
                if (exponent > 10000) return false;  // far beyond any exact case
                exponent = exponent * 10 + (*p - '0');
            }
            if (p == exponentBegin) return false;
            if (negativeExponent) exponent = -exponent;
        }
        while (p != end && IsNumberBlank(*p)) ++p;
        if (p != end) return false;

        const int power = exponent + scale;
        if (mantissa > kMaxExactMantissa || power > kMaxExactPower || power < -kMaxExactPower) return false;
        const double m = static_cast<double>(mantissa);
        const double magnitude = power >= 0 ? m * kExactPowersOfTen[power] : m / kExactPowersOfTen[-power];
        value = negative ? -magnitude : magnitude;
        return true;
    }
}

// strtod wants a terminated text: a copy, on the stack when it fits, with
// every "." replaced by `point` when one is given.
class TerminatedText {
public:
    TerminatedText(std::string_view text, std::string_view point) {
        std::size_t size = text.size();
        if (!point.empty()) {
            for (const char c : text) {
                if (c == '.') size += point.size() - 1;
            }
        }
        char* out = _local;
        if (size >= sizeof _local) {
            _heap.resize(size);
            out = &_heap[0];
        }
        _text = out;
        _size = size;
        for (const char c : text) {
            if (c == '.' && !point.empty()) {
                std::memcpy(out, point.data(), point.size());
                out += point.size();
            } else {
                *out++ = c;
            }
        }
        *out = '\0';
    }
    TerminatedText(const TerminatedText&) = delete;
    TerminatedText& operator=(const TerminatedText&) = delete;

    [[nodiscard]] const char* CStr() const noexcept { return _text; }
    [[nodiscard]] std::size_t Size() const noexcept { return _size; }

private:
    char _local[128];
    std::string _heap;
    const char* _text;
    std::size_t _size;
};

template <class T>
bool ReadSigned(std::string_view text, T& value) noexcept {
    unsigned long long magnitude = 0;
    bool negative = false;
    if (!ReadPlainDigits(text, magnitude) && !ReadDecimalInteger(text, true, magnitude, negative))
        return false;
    constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<T>::max());
    if (magnitude > kMax + (negative ? 1 : 0)) return false;
    // Through the unsigned type, so that the most negative value does not
    // overflow on the way.
    value = negative ? static_cast<T>(0ULL - magnitude) : static_cast<T>(magnitude);
    return true;
}

template <class T>
bool ReadUnsignedValue(std::string_view text, T& value) noexcept {
    unsigned long long magnitude = 0;
    bool negative = false;
    if (!ReadPlainDigits(text, magnitude) && !ReadDecimalInteger(text, false, magnitude, negative))
        return false;
    if (magnitude > std::numeric_limits<T>::max()) return false;
    value = static_cast<T>(magnitude);
    return true;
}

// ReadRealClassic for the texts that are no plain decimal. Out of line, so
// that the plain path saves no registers for the override and the calls.
KOVA_NOINLINE bool ReadRealClassicSlow(std::string_view text, double& value) noexcept {
    bool sawPoint = false;
    double exact = 0;
    if (ReadExactDecimal(text, exact, sawPoint)) {
        value = exact;
        return true;
    }
    // Only the runtime's conversion has the override set around it.
    const KOVALocalNumericLocaleOverride numericLocale;
    return qel_detail::ReadRealByRuntime(text, value);
}

}  // namespace

namespace qel_detail {

bool ReadIntegerText(std::string_view text, IntegerForm form, unsigned long long& magnitude,
                     bool& negative) noexcept {
    if (form != IntegerForm::Hex)
        return ReadDecimalInteger(text, form == IntegerForm::Signed, magnitude, negative);
    std::string_view s = TrimNumberBlanks(text);
    if (s.empty()) return false;
    if (s[0] == '-') return false;
    if (s[0] == '+') s.remove_prefix(1);
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
    // from_chars knows no locale and takes no sign of its own, so "+-1" and
    // "0x-1" fail here.
    unsigned long long read = 0;
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, read, 16);
    if (ec != std::errc() || ptr != end) return false;
    magnitude = read;
    negative = false;
    return true;
}

bool ReadRealText(std::string_view text, double& value) noexcept {
    bool sawPoint = false;
    double exact = 0;
    // Without a point the text reads the same under every locale.
    if ((ReadPlainDecimal(text, exact, sawPoint) || ReadExactDecimal(text, exact, sawPoint)) &&
        (!sawPoint || ThreadReadsDecimalPoint())) {
        value = exact;
        return true;
    }
    return ReadRealByRuntime(text, value);
}

bool ReadRealByRuntime(std::string_view text, double& value) noexcept {
    const std::string_view s = TrimNumberBlanks(text);
    if (s.empty()) return false;
    // strtod also reads hexadecimal floats and "nan(...)"; a scanf-style
    // decimal reading does not want them.
    for (const char c : s) {
        if (c == 'x' || c == 'X' || c == '(') return false;
    }
#ifndef _WIN32
    // Under a "." locale the decimal forms read exactly as strtod reads
    // them, at a fraction of its cost; anything else takes strtod's path.
    if (s[0] != '+' && ThreadReadsDecimalPoint()) {
        double fast = 0;
        const std::from_chars_result read = std::from_chars(s.data(), s.data() + s.size(), fast);
        if (read.ec == std::errc() && read.ptr == s.data() + s.size()) {
            value = fast;
            return true;
        }
    }
    const std::string_view point;
#else
    // A C runtime without per-thread locales leaves the process locale in
    // force under an override; read "." by handing strtod that locale's
    // separator instead.
    std::string_view point;
    if (qel_detail::NumericOverrideIsEmulated()) {
        point = std::localeconv()->decimal_point;
        if (point == ".") point = {};
        if (!point.empty() && s.find(point) != std::string_view::npos) return false;  // no separator in "C"
    }
#endif
    const TerminatedText terminated(s, point);
    const char* begin = terminated.CStr();
    const std::size_t size = terminated.Size();
    char* stop = nullptr;
    const int savedErrno = errno;
    errno = 0;
    // Follows the calling thread's numeric locale (uselocale, or the
    // per-thread locale on Windows).
    const double v = std::strtod(begin, &stop);
    const bool overflow = errno == ERANGE && std::isinf(v);
    errno = savedErrno;
    if (stop != begin + size || overflow) return false;
    // Underflow (ERANGE with a subnormal or zero) is a success: the nearest
    // representable value is the right answer.
    value = v;
    return true;
}

}  // namespace qel_detail

bool QELNumberText::ReadInt(std::string_view text, int& value) noexcept {
    return ReadSigned(text, value);
}

bool QELNumberText::ReadInt64(std::string_view text, std::int64_t& value) noexcept {
    return ReadSigned(text, value);
}

bool QELNumberText::ReadUnsigned(std::string_view text, std::uint32_t& value) noexcept {
    return ReadUnsignedValue(text, value);
}

bool QELNumberText::ReadUnsigned64(std::string_view text, std::uint64_t& value) noexcept {
    return ReadUnsignedValue(text, value);
}

bool QELNumberText::ReadReal(std::string_view text, double& value) noexcept {
    return qel_detail::ReadRealText(text, value);
}

bool QELNumberText::ReadRealClassic(std::string_view text, double& value) noexcept {
    // Under the fixed locale "." is the separator, so a plain decimal that
    // the direct paths read needs no locale at all.
    bool sawPoint = false;
    if (ReadPlainDecimal(text, value, sawPoint)) return true;
    return ReadRealClassicSlow(text, value);
}
