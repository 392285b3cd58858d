/*
 * Pins down the text that numbers, booleans and colours take when a generator writes them. The
 * functions are static, so no generator object, writer or document is needed; a derived struct
 * merely makes them accessible. One table of six-digit reals is run twice, under the default
 * locale and under a comma-decimal one, and must give the same text both times. The exact form has
 * its own table, because it keeps every digit needed to recover the value.
 */
#include "HXMXmlGeneratorA.h"

#include "CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// Opens the protected text forms to the tests.
struct TextForms : HXMXmlGeneratorA {
    using HXMXmlGeneratorA::AsExactString;
    using HXMXmlGeneratorA::AsString;
    using HXMXmlGeneratorA::ColorAsString;
};

// One value and its expected text, used for both the six-digit and the exact tables.
struct RealCase {
    double value;
    const char* text;
};

// "%g": six significant digits, exponent form outside [1e-4, 1e6).
const RealCase kRealCases[] = {
    {3.14159265, "3.14159"},
    {1234567.0, "1.23457e+06"},
    {100000.0, "100000"},
    {1000000.0, "1e+06"},
    {0.0001, "0.0001"},
    {0.00001, "1e-05"},
    {2.5, "2.5"},
    {0.0, "0"},
    {-2.5, "-2.5"},
    {12345.678, "12345.7"},
    {1e300, "1e+300"},
    {-0.000123456789, "-0.000123457"},
};

// Shared by the plain and the locale test. For example, 12345.678 is cut to six digits as
// "12345.7", while 1234567.0 has decimal exponent 6 and so switches to "1.23457e+06".
void ExpectRealForms() {
    for (const RealCase& c : kRealCases) {
        // All rows fail on the same source line, so the trace names the row.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextForms::AsString(c.value).Str(), c.text);
    }
}

TEST(HXMXmlGeneratorATextForms, Integers) {
    const struct {
        int value;
        const char* text;
    } cases[] = {{-12, "-12"}, {0, "0"}, {42, "42"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextForms::AsString(c.value).Str(), c.text);
    }
    EXPECT_EQ(TextForms::AsString(0ULL).Str(), "0");
    EXPECT_EQ(TextForms::AsString(std::numeric_limits<unsigned long long>::max()).Str(),
              "18446744073709551615");
    // This is 2 to the power 32; cut to 32 bits it would come out as "0".
    EXPECT_EQ(TextForms::AsString(4294967296ULL).Str(), "4294967296");
}

// Each integer type writes its own digits: these all compiled as ambiguous
// calls before, or went through another type's range.
TEST(HXMXmlGeneratorATextForms, EveryIntegerTypeWritesItsDigits) {
    // Above INT_MAX: passed through a 32-bit int it would read "-1294967296".
    EXPECT_EQ(TextForms::AsString(3000000000u).Str(), "3000000000");
    EXPECT_EQ(TextForms::AsString(std::numeric_limits<unsigned int>::max()).Str(), "4294967295");
    EXPECT_EQ(TextForms::AsString(-5L).Str(), "-5");
    // The width of long differs between platforms, so the expected text is computed here instead
    // of written out.
    EXPECT_EQ(TextForms::AsString(std::numeric_limits<long>::min()).Str(),
              std::to_string(std::numeric_limits<long>::min()));
    EXPECT_EQ(TextForms::AsString(std::numeric_limits<unsigned long>::max()).Str(),
              std::to_string(std::numeric_limits<unsigned long>::max()));
    EXPECT_EQ(TextForms::AsString(std::numeric_limits<long long>::min()).Str(), "-9223372036854775808");
    EXPECT_EQ(TextForms::AsString(std::numeric_limits<long long>::max()).Str(), "9223372036854775807");
    EXPECT_EQ(TextForms::AsString(std::int64_t{-1}).Str(), "-1");
    // One more than the largest signed 64-bit value, so it would turn negative if it went through
    // a signed type.
    EXPECT_EQ(TextForms::AsString(std::uint64_t{1} << 63).Str(), "9223372036854775808");
    EXPECT_EQ(TextForms::AsString(std::size_t{7}).Str(), "7");
    // Narrower types still promote to int.
    EXPECT_EQ(TextForms::AsString(static_cast<unsigned short>(65535)).Str(), "65535");
    // A signed char must be written as a number, not as the character with that code.
    EXPECT_EQ(TextForms::AsString(static_cast<signed char>(-3)).Str(), "-3");
}

TEST(HXMXmlGeneratorATextForms, Booleans) {
    // Needs an overload for bool itself: promoted to int, true would be written as "1".
    EXPECT_EQ(TextForms::AsString(true).Str(), "True");
    EXPECT_EQ(TextForms::AsString(false).Str(), "False");
}

TEST(HXMXmlGeneratorATextForms, RealsWithSixSignificantDigits) {
    ExpectRealForms();
}

using HXMXmlGeneratorATextFormsLocale = CommaDecimalLocale;

// Readers always read ".", so a comma-decimal process locale must not leak
// into what is written.
TEST_F(HXMXmlGeneratorATextFormsLocale, RealsIgnoreACommaDecimalLocale) {
    // A formatter that follows the process locale would write 2.5 as "2,5" here.
    ExpectRealForms();
    EXPECT_EQ(TextForms::AsExactString(2.5).Str(), "2.5");
}

// Each component becomes at least two uppercase hex digits, joined in argument order after "#":
// 255, 0, 128, 10 gives FF, 00, 80, 0A.
TEST(HXMXmlGeneratorATextForms, Colours) {
    const struct {
        unsigned int first, second, third, fourth;
        const char* text;
    } cases[] = {
        {255, 0, 128, 10, "#FF00800A"},
        {0, 0, 0, 0, "#00000000"},
        {171, 205, 239, 1, "#ABCDEF01"},
        {256, 0, 0, 0, "#100000000"},  // wider than two digits: not clipped
        {0xFFFFFFFFu, 0, 0, 0, "#FFFFFFFF000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextForms::ColorAsString(c.first, c.second, c.third, c.fourth).Str(), c.text);
    }
}

// The exact form is the shortest text that reads back as the same double. So 12345.678 keeps all
// its digits where the six-digit form gives "12345.7", one third needs sixteen digits, and
// negative zero keeps its sign.
TEST(HXMXmlGeneratorATextForms, ExactRealsAreShortestAndLocaleFree) {
    const RealCase cases[] = {
        {12345.678, "12345.678"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {-0.0, "-0"},
        {0.0, "0"},
        {1e21, "1e+21"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextForms::AsExactString(c.value).Str(), c.text);
    }
}

}  // namespace
