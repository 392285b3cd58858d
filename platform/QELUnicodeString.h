// Unicode text held as UTF-8. A "character" is a code point: lengths,
// positions and sub-strings count code points, never bytes. Text that is
// not valid UTF-8 is kept byte for byte; the DOM refuses it where it matters.
#pragma once

#include "KOVAPlatformExport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

class KOVA_PLATFORM_API QELUnicodeString {
public:
    QELUnicodeString() = default;
    QELUnicodeString(const char* utf8);  // null gives the empty string
    QELUnicodeString(const char* utf8, std::size_t byteCount);
    // From UTF-8 held by the standard strings, embedded NULs included; a
    // std::string is moved in, not copied. Str() and View() give it back.
    explicit QELUnicodeString(std::string utf8) noexcept : _text(std::move(utf8)) {}
    explicit QELUnicodeString(std::string_view utf8) : _text(utf8) {}
    QELUnicodeString(const QELUnicodeString&) = default;
    QELUnicodeString(QELUnicodeString&&) noexcept = default;
    QELUnicodeString& operator=(const QELUnicodeString&) = default;
    QELUnicodeString& operator=(QELUnicodeString&&) noexcept = default;
    QELUnicodeString& operator=(const char* utf8);  // null gives the empty string
    // Assigns UTF-8 text, embedded NULs included: a std::string is moved in;
    // a view is copied into the storage the string already has where it
    // fits, and may view this string's own text.
    QELUnicodeString& operator=(std::string utf8) noexcept {
        _text = std::move(utf8);
        return *this;
    }
    QELUnicodeString& operator=(std::string_view utf8) {
        const char* own = _text.data();
        const std::less<const char*> before;
        if (!before(utf8.data(), own) && !before(own + _text.size(), utf8.data())) {
            _text.assign(utf8.data(), utf8.size());  // may overlap: assign copies with care
        } else if (!utf8.empty() && utf8.size() <= _text.size()) {
            // Over text at least as long, as a reader refilling one string
            // mostly finds it: a copy and a cut, with no call into the
            // string's out-of-line growth code.
            CopyBytes(&_text[0], utf8.data(), utf8.size());
            _text.erase(utf8.size());
        } else {
            _text.clear();
            _text.append(utf8.data(), utf8.size());  // reuses the storage, a plain copy
        }
        return *this;
    }
    ~QELUnicodeString() = default;

    QELUnicodeString& operator+=(const QELUnicodeString& other) {
        _text += other._text;
        return *this;
    }
    QELUnicodeString& operator+=(const char* utf8);

    // What Compare gives.
    static constexpr int kIdentical = 2;
    static constexpr int kEqualButForCase = 1;
    static constexpr int kDifferent = 0;
    // kIdentical, kEqualButForCase (ASCII letters only) or kDifferent.
    [[nodiscard]] int Compare(const QELUnicodeString& other) const noexcept;

    [[nodiscard]] int GetLengthInChar() const noexcept;
    [[nodiscard]] std::size_t GetLengthInByte() const noexcept { return _text.size(); }
    [[nodiscard]] bool IsEmpty() const noexcept { return _text.empty(); }

    // Up to `length` characters from character `start` (0-based); a start past
    // the end gives the empty string, a negative start counts as 0, a negative
    // length means "to the end".
    [[nodiscard]] QELUnicodeString SubString(int start, int length) const;

    // Character position of the first `sub` at or after character `start`,
    // -1 when absent or when `start` is past the end; an empty `sub` is found
    // at `start`, a negative start counts as 0. Mode 1 (the only one the
    // library uses) and every other mode search forward.
    [[nodiscard]] int SearchSubString(const QELUnicodeString& sub, int start, int mode) const noexcept;

    // The modes of Strip.
    static constexpr int kStripLeading = 1;
    static constexpr int kStripTrailing = 2;
    static constexpr int kStripBoth = 3;
    // kStripLeading strips leading blanks, kStripTrailing trailing ones,
    // kStripBoth both; blanks are space, tab, CR and LF. Any other mode gives
    // an unchanged copy.
    [[nodiscard]] QELUnicodeString Strip(int mode) const;
    // Whether Strip removes `c`: for callers that look before they copy.
    // Inline, since they call it per character.
    [[nodiscard]] static bool IsBlank(char c) noexcept {
        // One comparison for the bytes above a space, which most are.
        const auto byte = static_cast<unsigned char>(c);
        return byte <= ' ' && (byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r');
    }

    // Strict reading with a one-directive format ("%d", "%i", "%u", "%x",
    // "%X", "%le", "%lf", "%lg", "%e", "%f", "%g"): the whole text, blanks
    // around it aside, must be one number of that form within the target's
    // range. Gives non-zero on success; on failure 0, `out` unchanged. A null,
    // unknown or mismatched format (a real directive for an integer) fails.
    // "%i" reads decimal; "%x" and "%X" take an optional 0x prefix; a minus
    // sign is refused by the unsigned directives. Reals follow the calling
    // thread's numeric locale, accept "inf" and "nan", and fail on overflow
    // (not on underflow).
    int ConvertToNum(int& out, const char* format) const noexcept;
    int ConvertToNum(unsigned int& out, const char* format) const noexcept;
    // 32 bits wide, as on the product's platform, whatever the host's long is.
    int ConvertToNum(unsigned long& out, const char* format) const noexcept;
    int ConvertToNum(double& out, const char* format) const noexcept;

    // printf-style formatting with a bounded formatter, under the calling
    // thread's numeric locale; replaces the content. "%I64u" and "%I64d" are
    // mapped to the host's 64-bit directives. The format must hold exactly one
    // conversion that fits the value's type (no '*', no "%n"; literal text and
    // "%%" around it are fine). Gives non-zero on success; on a format error
    // the string is left empty and 0 is given.
    int BuildFromNum(int value, const char* format);
    int BuildFromNum(unsigned int value, const char* format);
    int BuildFromNum(double value, const char* format);
    int BuildFromNum(unsigned long long value, const char* format);

    // Replaces the content with `count` UTF-16 units; unpaired surrogates
    // become U+FFFD. Gives non-zero on success; a negative count, or a null
    // buffer with a positive count, gives 0 and the empty string.
    int BuildFromUTF16(const char16_t* buffer, int count);

    // The UTF-8 text; lives as long as the string is not changed. Str() and
    // View() give all of it, embedded NULs included.
    [[nodiscard]] const char* ConvertToChar() const noexcept { return _text.c_str(); }
    operator const char*() const noexcept { return _text.c_str(); }
    [[nodiscard]] const std::string& Str() const noexcept { return _text; }
    [[nodiscard]] std::string_view View() const noexcept { return _text; }

    friend QELUnicodeString operator+(const QELUnicodeString& a, const QELUnicodeString& b) {
        QELUnicodeString r(a);
        r += b;
        return r;
    }
    friend QELUnicodeString operator+(const QELUnicodeString& a, const char* b) {
        QELUnicodeString r(a);
        r += b;
        return r;
    }
    friend QELUnicodeString operator+(const char* a, const QELUnicodeString& b) {
        QELUnicodeString r(a);
        r += b;
        return r;
    }
    // Arithmetic would otherwise go through the conversion to const char*
    // and move a pointer: QELUnicodeString("Header") + 1 gave "eader", and
    // an enumerator, which converts to int first, did the same.
    template <class I>
    friend std::enable_if_t<std::is_integral_v<I> || std::is_enum_v<I>, QELUnicodeString>
    operator+(const QELUnicodeString&, I) = delete;
    template <class I>
    friend std::enable_if_t<std::is_integral_v<I> || std::is_enum_v<I>, QELUnicodeString>
    operator+(I, const QELUnicodeString&) = delete;
    template <class I>
    friend std::enable_if_t<std::is_integral_v<I> || std::is_enum_v<I>, QELUnicodeString>
    operator-(const QELUnicodeString&, I) = delete;
    friend std::ptrdiff_t operator-(const QELUnicodeString&, const QELUnicodeString&) = delete;
    friend bool operator==(const QELUnicodeString& a, const QELUnicodeString& b) noexcept {
        return a._text == b._text;
    }
    friend bool operator!=(const QELUnicodeString& a, const QELUnicodeString& b) noexcept {
        return a._text != b._text;
    }
    friend bool operator==(const QELUnicodeString& a, const char* b) noexcept {
        return a._text == std::string_view(b ? b : "");
    }
    friend bool operator!=(const QELUnicodeString& a, const char* b) noexcept { return !(a == b); }
    friend bool operator==(const char* a, const QELUnicodeString& b) noexcept { return b == a; }
    friend bool operator!=(const char* a, const QELUnicodeString& b) noexcept { return !(b == a); }

private:
    // A copy of `n` bytes; the few bytes of a typical value without a call
    // into the runtime: two words that overlap cover any length from 8 to
    // 16, and two half words any from 4 to 8. All is read before anything
    // is written.
    static void CopyBytes(char* to, const char* from, std::size_t n) noexcept {
        if (n >= 8 && n <= 16) {
            std::uint64_t head = 0;
            std::uint64_t tail = 0;
            std::memcpy(&head, from, 8);
            std::memcpy(&tail, from + n - 8, 8);
            std::memcpy(to, &head, 8);
            std::memcpy(to + n - 8, &tail, 8);
        } else if (n >= 4 && n < 8) {
            std::uint32_t head = 0;
            std::uint32_t tail = 0;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, from + n - 4, 4);
            std::memcpy(to, &head, 4);
            std::memcpy(to + n - 4, &tail, 4);
        } else if (n < 4) {
            for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
        } else {
            std::char_traits<char>::move(to, from, n);
        }
    }

    std::string _text;
};
