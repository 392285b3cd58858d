// Strict readers of numbers written as text, for text that is already in
// memory (a DOM node's value, a part of a buffer): the rules of
// QELUnicodeString::ConvertToNum without building a string first. Each reads
// the whole text, blanks around it aside (space, tab, CR, LF, vertical tab,
// form feed), as one number of its form within its target's range; it gives
// true and sets `value`, or gives false and leaves `value` unchanged. Empty
// text fails. Nothing is allocated for a text shorter than 128 bytes.
#pragma once

#include "KOVAPlatformExport.h"

#include <cstdint>
#include <string_view>

class KOVA_PLATFORM_API QELNumberText {
public:
    QELNumberText() = delete;

    // As "%d": decimal digits with an optional "+" or "-".
    static bool ReadInt(std::string_view text, int& value) noexcept;
    static bool ReadInt64(std::string_view text, std::int64_t& value) noexcept;
    // As "%u": decimal digits with an optional "+"; a minus sign is refused.
    static bool ReadUnsigned(std::string_view text, std::uint32_t& value) noexcept;
    static bool ReadUnsigned64(std::string_view text, std::uint64_t& value) noexcept;
    // As "%le", following the calling thread's numeric locale (hold a
    // KOVALocalNumericLocaleOverride to read "." whatever the process
    // locale): decimal or exponent notation, "inf" and "nan"; hexadecimal
    // floats and "nan(...)" are refused. Overflow fails; underflow gives the
    // nearest value, zero included. Plain decimals are read without the C
    // runtime, with the same result to the last bit.
    static bool ReadReal(std::string_view text, double& value) noexcept;
    // ReadReal as it reads under a KOVALocalNumericLocaleOverride ("." is the
    // separator whatever the locale), without the cost of the override where
    // the text does not need the C runtime: for readers that would hold one
    // around each conversion. The calling thread's locale is left as it was.
    static bool ReadRealClassic(std::string_view text, double& value) noexcept;
};
