#include "QELUnicodeString.h"

#include "NumberReading.h"
#include "NumericOverride.h"
#include "Utf8.h"

#ifndef _WIN32
#  include <langinfo.h>
#endif

#include <charconv>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#ifdef _WIN32
#  include <clocale>
#endif

namespace {

// Steps as the UTF-16 conversion does, so that a string's length in
// characters always equals the code points its conversion gives.
inline std::size_t CharLengthAt(const std::string& text, std::size_t pos) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    if (*p < 0x80) return 1;
    return qel_detail::DecodeUtf8<qel_detail::Utf8Mode::kReplacing>(p, text.size() - pos).length;
}

// Byte offset of character `index`, or npos when the text has fewer
// characters (an index equal to the length gives the end).
std::size_t ByteOffsetOfChar(const std::string& text, int index) noexcept {
    std::size_t pos = 0;
    for (int i = 0; i < index; ++i) {
        if (pos >= text.size()) return std::string::npos;
        pos += CharLengthAt(text, pos);
    }
    return pos;
}

inline char AsciiLower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// ---- reading numbers -------------------------------------------------

enum class ScanKind { Unsupported, Signed, Unsigned, Hex, Real };

// Read byte by byte: a format is two or three characters, and a caller
// converting many values passes it each time.
ScanKind ClassifyScanFormat(const char* format) noexcept {
    if (format == nullptr || format[0] != '%' || format[1] == '\0') return ScanKind::Unsupported;
    const char directive = format[1];
    if (format[2] == '\0') {
        switch (directive) {
        case 'd':
        case 'i': return ScanKind::Signed;
        case 'u': return ScanKind::Unsigned;
        case 'x':
        case 'X': return ScanKind::Hex;
        case 'e':
        case 'f':
        case 'g': return ScanKind::Real;
        default: return ScanKind::Unsupported;
        }
    }
    const char real = format[2];
    if (directive == 'l' && format[3] == '\0' && (real == 'e' || real == 'f' || real == 'g'))
        return ScanKind::Real;
    return ScanKind::Unsupported;
}

// An integer directive's reading into `out`, within the range of T; false,
// `out` unchanged, for a real or unknown directive.
template <class T>
bool ReadIntegerInto(std::string_view text, ScanKind kind, T& out) noexcept {
    qel_detail::IntegerForm form = qel_detail::IntegerForm::Signed;
    switch (kind) {
    case ScanKind::Signed: form = qel_detail::IntegerForm::Signed; break;
    case ScanKind::Unsigned: form = qel_detail::IntegerForm::Unsigned; break;
    case ScanKind::Hex: form = qel_detail::IntegerForm::Hex; break;
    default: return false;
    }
    unsigned long long magnitude = 0;
    bool negative = false;
    if (!qel_detail::ReadIntegerText(text, form, magnitude, negative)) return false;
    if (negative) {
        // Only a signed T is ever negative here: the unsigned forms refuse "-".
        if (magnitude > 0ULL - static_cast<unsigned long long>(std::numeric_limits<T>::min())) return false;
        out = static_cast<T>(0ULL - magnitude);
    } else {
        if (magnitude > static_cast<unsigned long long>(std::numeric_limits<T>::max())) return false;
        out = static_cast<T>(magnitude);
    }
    return true;
}

// ---- formatting numbers ----------------------------------------------

enum class ArgKind { Int, Double, U64 };

// A short format lives on the stack; a long one (much literal text) on the heap.
class FormatBuffer {
public:
    void Append(const char* s, std::size_t n) {
        if (_heap.empty() && _size + n < sizeof(_stack)) {
            std::memcpy(_stack + _size, s, n);
            _size += n;
            _stack[_size] = '\0';
            return;
        }
        if (_heap.empty()) _heap.assign(_stack, _size);
        _heap.append(s, n);
        _size = _heap.size();
    }
    void Append(const char* s) { Append(s, std::strlen(s)); }
    [[nodiscard]] const char* CStr() const noexcept { return _heap.empty() ? _stack : _heap.c_str(); }

private:
    char _stack[64] = {};
    std::size_t _size = 0;
    std::string _heap;
};

// Checks that `format` holds exactly one conversion that fits an argument of
// kind `arg` (so snprintf never reads a vararg of the wrong type), and writes
// the host's form of it into `out`: "I64" becomes the <cinttypes> length.
// `textBefore` and `textAfter` count the characters that the literal text
// around the conversion will print.
struct PrintFormat {
    FormatBuffer host;
    bool signed64 = false;
    std::size_t textBefore = 0;
    std::size_t textAfter = 0;
};

bool NormalizePrintFormat(const char* format, ArgKind arg, PrintFormat& result) {
    if (format == nullptr) return false;
    FormatBuffer& out = result.host;
    int conversions = 0;
    std::size_t literalChars = 0;
    const char* p = format;
    const char* literal = p;
    while (*p != '\0') {
        if (*p != '%') {
            ++p;
            ++literalChars;
            continue;
        }
        if (p[1] == '%') {
            p += 2;
            ++literalChars;
            continue;
        }
        result.textBefore = literalChars;
        literalChars = 0;
        out.Append(literal, static_cast<std::size_t>(p - literal));
        const char* spec = p++;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') ++p;
        while (*p >= '0' && *p <= '9') ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9') ++p;
        }
        // '*' would read an extra int argument; '\'' is not portable.
        const char* lengthBegin = p;
        std::string_view length;
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            length = "I64";
        } else if (p[0] == 'h' && p[1] == 'h') {
            length = "hh";
        } else if (p[0] == 'l' && p[1] == 'l') {
            length = "ll";
        } else if (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'j' || *p == 'z' || *p == 't' || *p == 'q') {
            length = std::string_view(p, 1);
        }
        p += length.size();
        const char conv = *p;
        if (conv == '\0') return false;
        ++p;

        const bool integer = std::strchr("diouxX", conv) != nullptr;
        const bool real = std::strchr("fFeEgGaA", conv) != nullptr;
        switch (arg) {
        case ArgKind::Int:
            if (!integer || !(length.empty() || length == "h" || length == "hh")) return false;
            out.Append(spec, static_cast<std::size_t>(p - spec));
            break;
        case ArgKind::Double:
            if (!real || !(length.empty() || length == "l")) return false;
            out.Append(spec, static_cast<std::size_t>(p - spec));
            break;
        case ArgKind::U64: {
            if (!integer || !(length == "ll" || length == "I64")) return false;
            out.Append(spec, static_cast<std::size_t>(lengthBegin - spec));
            const char* host = nullptr;
            switch (conv) {
            case 'd': host = PRId64; break;
            case 'i': host = PRIi64; break;
            case 'o': host = PRIo64; break;
            case 'u': host = PRIu64; break;
            case 'x': host = PRIx64; break;
            default: host = PRIX64; break;
            }
            out.Append(host);
            result.signed64 = conv == 'd' || conv == 'i';
            break;
        }
        }
        ++conversions;
        literal = p;
    }
    out.Append(literal, static_cast<std::size_t>(p - literal));
    result.textAfter = literalChars;
    return conversions == 1;
}

template <class T>
int FormatInto(std::string& text, const char* format, T value) {
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof(buffer), format, value);
    if (n < 0) {
        text.clear();
        return 0;
    }
    if (static_cast<std::size_t>(n) < sizeof(buffer)) {
        text.assign(buffer, static_cast<std::size_t>(n));
        return 1;
    }
    // Rare: a wide field or a large fixed-notation value.
    text.assign(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(&text[0], text.size(), format, value);
    text.resize(static_cast<std::size_t>(n));
    return 1;
}

// The decimal digits of `magnitude`, with a leading "-" when `negative`.
void AssignDecimal(std::string& text, unsigned long long magnitude, bool negative) {
    char buffer[24];
    char* at = buffer + sizeof buffer;
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) *--at = '-';
    text.assign(at, static_cast<std::size_t>(buffer + sizeof buffer - at));
}

bool ThreadDecimalPointIsDot() noexcept {
#ifdef _WIN32
    return false;  // the runtime's printf decides; no shortcut
#else
    const char* point = nl_langinfo(RADIXCHAR);
    return point[0] == '.' && point[1] == '\0';
#endif
}

// The formats documents are written with, produced without the C runtime's
// formatter: the same text as snprintf gives, at a fraction of its cost.
// Gives false for anything else, which then takes the general path.
template <class T>
bool BuildCommonNumber(std::string& text, T value, const char* format) {
    if (format == nullptr || format[0] != '%') return false;
    const std::string_view directive(format + 1);
    if constexpr (std::is_floating_point_v<T>) {
        // "%g" is locale-dependent: only while the thread writes "." (as
        // under a numeric override) is the locale-free form the same.
        if (directive != "g" || !ThreadDecimalPointIsDot()) return false;
        char buffer[32];
        const std::to_chars_result written = std::to_chars(
            buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::general, 6);
        if (written.ec != std::errc()) return false;
        text.assign(buffer, static_cast<std::size_t>(written.ptr - buffer));
        return true;
    } else if constexpr (std::is_signed_v<T>) {
        if (directive != "d") return false;
        const bool negative = value < 0;
        const unsigned long long magnitude =
            negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        AssignDecimal(text, magnitude, negative);
        return true;
    } else {
        if (sizeof(T) == 4 ? directive == "u" : (directive == "I64u" || directive == "llu")) {
            AssignDecimal(text, static_cast<unsigned long long>(value), false);
            return true;
        }
        if (sizeof(T) == 8 && (directive == "I64d" || directive == "lld")) {
            // The bits of a signed 64-bit value, as the general path reads them.
            const auto bits = static_cast<unsigned long long>(value);
            const bool negative = (bits >> 63) != 0;
            AssignDecimal(text, negative ? 0ULL - bits : bits, negative);
            return true;
        }
        if (sizeof(T) == 4 && directive == "02X") {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            char buffer[8];
            char* at = buffer + sizeof buffer;
            unsigned long long rest = value;
            do {
                *--at = kDigits[rest & 0xF];
                rest >>= 4;
            } while (rest != 0);
            if (buffer + sizeof buffer - at < 2) *--at = '0';
            text.assign(at, static_cast<std::size_t>(buffer + sizeof buffer - at));
            return true;
        }
        return false;
    }
}

template <class T>
int BuildNumber(std::string& text, T value, const char* format) {
    if (BuildCommonNumber(text, value, format)) return 1;
    ArgKind kind = ArgKind::Int;
    if constexpr (std::is_floating_point_v<T>) kind = ArgKind::Double;
    else if constexpr (sizeof(T) == 8) kind = ArgKind::U64;
    PrintFormat f;
    if (!NormalizePrintFormat(format, kind, f)) {
        text.clear();
        return 0;
    }
    if constexpr (sizeof(T) == 8 && !std::is_floating_point_v<T>) {
        if (f.signed64) return FormatInto(text, f.host.CStr(), static_cast<std::int64_t>(value));
        return FormatInto(text, f.host.CStr(), static_cast<std::uint64_t>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        const int ok = FormatInto(text, f.host.CStr(), value);
#ifdef _WIN32
        // Without per-thread locales the process locale's separator was
        // written; put the "C" point in its place, in the number only.
        if (ok != 0 && qel_detail::NumericOverrideIsEmulated()) {
            const std::string_view point(std::localeconv()->decimal_point);
            if (!point.empty() && point != "." && text.size() >= f.textBefore + f.textAfter) {
                const std::size_t end = text.size() - f.textAfter;
                const std::size_t at = text.find(point, f.textBefore);
                if (at != std::string::npos && at + point.size() <= end) text.replace(at, point.size(), ".");
            }
        }
#endif
        return ok;
    } else {
        return FormatInto(text, f.host.CStr(), value);
    }
}

}  // namespace

QELUnicodeString::QELUnicodeString(const char* utf8) : _text(utf8 ? utf8 : "") {}

QELUnicodeString::QELUnicodeString(const char* utf8, std::size_t byteCount)
    : _text(utf8 ? std::string(utf8, byteCount) : std::string()) {}

QELUnicodeString& QELUnicodeString::operator=(const char* utf8) {
    if (utf8 == nullptr) _text.clear();
    else _text.assign(utf8);
    return *this;
}

QELUnicodeString& QELUnicodeString::operator+=(const char* utf8) {
    if (utf8 != nullptr) _text.append(utf8);
    return *this;
}

int QELUnicodeString::Compare(const QELUnicodeString& other) const noexcept {
    if (_text == other._text) return 2;
    if (_text.size() != other._text.size()) return 0;
    for (std::size_t i = 0; i < _text.size(); ++i) {
        if (AsciiLower(_text[i]) != AsciiLower(other._text[i])) return 0;
    }
    return 1;
}

int QELUnicodeString::GetLengthInChar() const noexcept {
    int count = 0;
    for (std::size_t pos = 0; pos < _text.size(); pos += CharLengthAt(_text, pos)) ++count;
    return count;
}

QELUnicodeString QELUnicodeString::SubString(int start, int length) const {
    if (start < 0) start = 0;
    const std::size_t begin = ByteOffsetOfChar(_text, start);
    if (begin == std::string::npos || begin >= _text.size() || length == 0) return QELUnicodeString();
    if (length < 0) return QELUnicodeString(_text.substr(begin));
    std::size_t end = begin;
    for (int i = 0; i < length && end < _text.size(); ++i) end += CharLengthAt(_text, end);
    return QELUnicodeString(_text.substr(begin, end - begin));
}

int QELUnicodeString::SearchSubString(const QELUnicodeString& sub, int start, int /*mode*/) const noexcept {
    if (start < 0) start = 0;
    std::size_t pos = ByteOffsetOfChar(_text, start);
    if (pos == std::string::npos) return -1;
    if (sub._text.empty()) return start;
    int index = start;
    std::size_t found = _text.find(sub._text, pos);
    while (found != std::string::npos) {
        while (pos < found) {
            pos += CharLengthAt(_text, pos);
            ++index;
        }
        if (pos == found) {
            // It must end on a boundary too: a needle that is not valid
            // UTF-8 may stop inside a character of the text.
            const std::size_t end = found + sub._text.size();
            std::size_t at = found;
            while (at < end) at += CharLengthAt(_text, at);
            if (at == end) return index;
            pos += CharLengthAt(_text, pos);
            ++index;
        }
        // The match began or ended inside a character (possible only when
        // `sub` is not valid UTF-8); look on from the next character
        // boundary.
        found = _text.find(sub._text, pos);
    }
    return -1;
}

QELUnicodeString QELUnicodeString::Strip(int mode) const {
    std::size_t b = 0, e = _text.size();
    if (mode == kStripLeading || mode == kStripBoth) {
        while (b < e && QELUnicodeString::IsBlank(_text[b])) ++b;
    }
    if (mode == kStripTrailing || mode == kStripBoth) {
        while (e > b && QELUnicodeString::IsBlank(_text[e - 1])) --e;
    }
    return QELUnicodeString(_text.substr(b, e - b));
}

int QELUnicodeString::ConvertToNum(int& out, const char* format) const noexcept {
    return ReadIntegerInto(_text, ClassifyScanFormat(format), out) ? 1 : 0;
}

int QELUnicodeString::ConvertToNum(unsigned int& out, const char* format) const noexcept {
    return ReadIntegerInto(_text, ClassifyScanFormat(format), out) ? 1 : 0;
}

int QELUnicodeString::ConvertToNum(unsigned long& out, const char* format) const noexcept {
    // 32 bits wide whatever the host's long is.
    std::uint32_t value = 0;
    if (!ReadIntegerInto(_text, ClassifyScanFormat(format), value)) return 0;
    out = value;
    return 1;
}

int QELUnicodeString::ConvertToNum(double& out, const char* format) const noexcept {
    if (ClassifyScanFormat(format) != ScanKind::Real) return 0;
    return qel_detail::ReadRealText(_text, out) ? 1 : 0;
}

int QELUnicodeString::BuildFromNum(int value, const char* format) {
    return BuildNumber(_text, value, format);
}

int QELUnicodeString::BuildFromNum(unsigned int value, const char* format) {
    return BuildNumber(_text, value, format);
}

int QELUnicodeString::BuildFromNum(double value, const char* format) {
    return BuildNumber(_text, value, format);
}

int QELUnicodeString::BuildFromNum(unsigned long long value, const char* format) {
    return BuildNumber(_text, value, format);
}

int QELUnicodeString::BuildFromUTF16(const char16_t* buffer, int count) {
    _text.clear();
    if (count < 0 || (buffer == nullptr && count > 0)) return 0;
    _text.reserve(static_cast<std::size_t>(count));
    qel_detail::AppendUtf16AsUtf8(buffer, static_cast<std::size_t>(count), _text);
    return 1;
}
