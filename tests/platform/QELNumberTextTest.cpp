#include "QELNumberText.h"
#include "CommaDecimalLocale.h"
#include "KOVALocalNumericLocaleOverride.h"
#include "StressSize.h"

#include "NumberReading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

TEST(QELNumberText, IntegersWithinTheirRange) {
    struct Case {
        const char* text;
        bool ok;
        std::int64_t value;  // what ReadInt64 gives
    };
    const Case cases[] = {
        {"0", true, 0},
        {" +17\t", true, 17},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", true, 2147483648LL},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"", false, 0},
        {"  ", false, 0},
        {"1 2", false, 0},
        {"0x10", false, 0},
        {"+-1", false, 0},
        {"1.0", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::int64_t wide = 99;
        EXPECT_EQ(QELNumberText::ReadInt64(c.text, wide), c.ok);
        EXPECT_EQ(wide, c.ok ? c.value : 99);

        int narrow = 99;
        const bool fits = c.ok && c.value >= INT32_MIN && c.value <= INT32_MAX;
        EXPECT_EQ(QELNumberText::ReadInt(c.text, narrow), fits);
        EXPECT_EQ(narrow, fits ? static_cast<int>(c.value) : 99);
    }
}

TEST(QELNumberText, UnsignedRefuseTheMinusSign) {
    struct Case {
        const char* text;
        bool ok;
        std::uint64_t value;  // what ReadUnsigned64 gives
    };
    const Case cases[] = {
        {"4294967295", true, 4294967295ULL},
        {"4294967296", true, 4294967296ULL},
        {"18446744073709551615", true, UINT64_MAX},
        {"9999999999999999999", true, 9999999999999999999ULL},  // the most digits read unchecked
        {"18446744073709551616", false, 0},
        {"+5", true, 5},
        {"-0", false, 0},
        {"-1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint64_t wide = 99;
        EXPECT_EQ(QELNumberText::ReadUnsigned64(c.text, wide), c.ok);
        EXPECT_EQ(wide, c.ok ? c.value : 99);

        std::uint32_t narrow = 99;
        const bool fits = c.ok && c.value <= UINT32_MAX;
        EXPECT_EQ(QELNumberText::ReadUnsigned(c.text, narrow), fits);
        EXPECT_EQ(narrow, fits ? static_cast<std::uint32_t>(c.value) : 99u);
    }
}

// The readers take a view into a larger buffer: nothing past its end may be
// read, by the fast path or by the runtime's.
TEST(QELNumberText, ReadsOnlyTheViewItIsGiven) {
    const std::string buffer = "1e2345 9";
    double real = 0;
    ASSERT_TRUE(QELNumberText::ReadReal(std::string_view(buffer).substr(0, 4), real));
    EXPECT_EQ(real, 1e23);  // beyond the exact powers: the runtime's path
    EXPECT_FALSE(QELNumberText::ReadReal(std::string_view(buffer).substr(0, 2), real));
    ASSERT_TRUE(QELNumberText::ReadReal(std::string_view(buffer).substr(0, 1), real));
    EXPECT_EQ(real, 1.0);
    int integer = 0;
    ASSERT_TRUE(QELNumberText::ReadInt(std::string_view(buffer).substr(2, 2), integer));
    EXPECT_EQ(integer, 23);
}

TEST(QELNumberText, RealsAsTheFormatReadsThem) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"62.5123", true, 62.5123},
        {"1.23457e+06", true, 1.23457e+06},
        {" -7.85\n", true, -7.85},
        {"+.5", true, 0.5},
        {"5.", true, 5.0},
        {"1e22", true, 1e22},
        {"1e23", true, 1e23},
        {"9007199254740993", true, 9007199254740992.0},  // 2^53 + 1 rounds to even
        {"0.1000000000000000055511151231257827", true, 0.1},
        {"1e-400", true, 0.0},  // underflow is no failure
        {"inf", true, inf},
        {"1e400", false, 0},
        {"0x1p3", false, 0},
        {"nan(1)", false, 0},
        {"1e", false, 0},
        {"1e+", false, 0},
        {"1e\t", false, 0},  // blanks after the letter are no exponent
        {"1e+ ", false, 0},
        {"2.5 e1", false, 0},
        {"1 2", false, 0},
        {"\t12.75e-1 \r\n", true, 1.275},
        {".", false, 0},
        {"1,5", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double value = -99;
        EXPECT_EQ(QELNumberText::ReadReal(c.text, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : -99);
    }
    double zero = 0;
    ASSERT_TRUE(QELNumberText::ReadReal("-0.0", zero));
    EXPECT_TRUE(std::signbit(zero));
}

// Random texts of three kinds: plain decimals of every length and power,
// the "%g" and "%.17g" texts of random doubles, and noise from the
// characters that decimals are made of.
class RealTexts {
public:
    explicit RealTexts(std::uint64_t seed) : _random(seed) {}

    std::string Next() {
        switch (_random() % 3) {
        case 0: return Decimal();
        case 1: return Printed();
        default: return Noise();
        }
    }

private:
    int Below(int n) { return static_cast<int>(_random() % static_cast<std::uint64_t>(n)); }

    std::string Digits(int count) {
        std::string digits;
        for (int i = 0; i < count; ++i) digits += static_cast<char>('0' + Below(10));
        return digits;
    }

    std::string Decimal() {
        std::string text;
        if (Below(8) == 0) text += ' ';
        const int sign = Below(6);
        if (sign == 0) text += '-';
        if (sign == 1) text += '+';
        text += Digits(Below(21));
        if (Below(3) != 0) text += '.' + Digits(Below(21));
        if (Below(3) == 0) {
            text += Below(2) ? 'e' : 'E';
            const int exponentSign = Below(3);
            if (exponentSign == 0) text += '-';
            if (exponentSign == 1) text += '+';
            text += Digits(1 + Below(3));
        }
        if (Below(8) == 0) text += '\t';
        return text;
    }

    std::string Printed() {
        double value = 0;
        const std::uint64_t bits = _random();
        std::memcpy(&value, &bits, sizeof value);
        if (Below(2) == 0) value = static_cast<double>(_random() % 100000000) / 1000.0;
        char text[64];
        std::snprintf(text, sizeof text, Below(2) ? "%g" : "%.17g", value);
        return text;
    }

    std::string Noise() {
        static const char kAlphabet[] = "0123456789..eE+- ,xinfa(";
        std::string text;
        const int length = Below(12);
        for (int i = 0; i < length; ++i) text += kAlphabet[Below(static_cast<int>(sizeof kAlphabet) - 1)];
        return text;
    }

    std::mt19937_64 _random;
};

// The direct decimal path against the runtime's conversion it stands in
// for: the same success and the same bits, over the same texts. Gives how
// many texts read.
long CompareWithRuntime(std::uint64_t seed, long count) {
    RealTexts texts(seed);
    long read = 0;
    for (long i = 0; i < count; ++i) {
        const std::string text = texts.Next();
        double fast = -1;
        double runtime = -1;
        const bool fastOk = qel_detail::ReadRealText(text, fast);
        const bool runtimeOk = qel_detail::ReadRealByRuntime(text, runtime);
        EXPECT_EQ(fastOk, runtimeOk) << '"' << text << '"';
        const bool bothNan = std::isnan(fast) && std::isnan(runtime);
        // Bit for bit, so that 0.0 and -0.0 differ.
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        EXPECT_TRUE(bothNan || std::memcmp(&fast, &runtime, sizeof fast) == 0)
            << '"' << text << "\": " << fast << " against " << runtime;
        if (::testing::Test::HasFailure()) break;
        read += fastOk ? 1 : 0;
    }
    return read;
}

TEST(QELNumberText, DirectDecimalsAgreeWithTheRuntimeBitForBit) {
    const long count = StressSize(30'000L, 3'000'000L);
    // Most decimals and every printed value read: the comparison is not one
    // of failures alone.
    EXPECT_GT(CompareWithRuntime(20261224, count), count / 2);
}

using QELNumberTextCommaLocale = CommaDecimalLocale;

// Under a comma locale "." is no separator: a text with a point fails on
// both sides, one without reads alike.
TEST_F(QELNumberTextCommaLocale, DirectDecimalsAgreeWithTheRuntimeBitForBit) {
    double value = 0;
    EXPECT_FALSE(QELNumberText::ReadReal("2.5", value));
    ASSERT_TRUE(QELNumberText::ReadReal("25e-1", value));
    EXPECT_EQ(value, 2.5);
    CompareWithRuntime(7, StressSize(5'000L, 500'000L));
}

// The classic reading skips the override where it can: it must give what
// ReadReal gives under one, bit for bit, whatever the thread's locale, and
// leave that locale in force afterwards.
TEST_F(QELNumberTextCommaLocale, ClassicReadingIsReadRealUnderTheOverride) {
    double value = 0;
    ASSERT_TRUE(QELNumberText::ReadRealClassic(" 2.5\t", value));
    EXPECT_EQ(value, 2.5);
    EXPECT_FALSE(QELNumberText::ReadRealClassic("2,5", value));
    ASSERT_TRUE(QELNumberText::ReadRealClassic("1.7976931348623157e308", value));  // the runtime's path
    EXPECT_EQ(value, std::numeric_limits<double>::max());
    EXPECT_FALSE(QELNumberText::ReadReal("2.5", value));

    RealTexts texts(42);
    const long count = StressSize(5'000L, 500'000L);
    for (long i = 0; i < count; ++i) {
        const std::string text = texts.Next();
        double classic = -1;
        double overridden = -1;
        const bool classicOk = QELNumberText::ReadRealClassic(text, classic);
        bool overriddenOk = false;
        {
            const KOVALocalNumericLocaleOverride numericLocale;
            overriddenOk = QELNumberText::ReadReal(text, overridden);
        }
        ASSERT_EQ(classicOk, overriddenOk) << '"' << text << '"';
        const bool bothNan = std::isnan(classic) && std::isnan(overridden);
        // Bit for bit, so that 0.0 and -0.0 differ.
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        ASSERT_TRUE(bothNan || std::memcmp(&classic, &overridden, sizeof classic) == 0)
            << '"' << text << "\": " << classic << " against " << overridden;
    }
}

}  // namespace
