/*
 * Checks that numbers are written and read with a point while a KOVALocalNumericLocaleOverride
 * lives, and with the fixture's comma before and after it. Two small helpers turn a double into
 * text and text into a double, so a test sees both directions switch together. The override acts
 * by its scope: constructing it changes the thread's numeric format, and leaving the block brings
 * back what was in force, which may itself be an outer override.
 */
#include "CommaDecimalLocale.h"
#include "KOVALocalNumericLocaleOverride.h"
#include "QELTime.h"
#include "QELUnicodeString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <thread>

namespace {

using NumericLocale = CommaDecimalLocale;

std::string Format(double value) {
    QELUnicodeString s;
    s.BuildFromNum(value, "%g");
    return s.Str();
}

bool Read(const char* text, double& out) {
    return QELUnicodeString(text).ConvertToNum(out, "%le") != 0;
}

TEST_F(NumericLocale, OverrideUsesThePoint) {
    EXPECT_EQ(Format(2.5), "2,5");
    double v = 0;
    EXPECT_TRUE(Read("2,5", v));
    EXPECT_EQ(v, 2.5);
    EXPECT_FALSE(Read("2.5", v)) << "strict reading must not stop at the point";
    {
        const KOVALocalNumericLocaleOverride numeric;
        EXPECT_EQ(Format(2.5), "2.5");
        // Cleared first, because v may still hold 2.5 from the comma reading and would hide a call
        // that wrote nothing.
        v = 0;
        EXPECT_TRUE(Read("2.5", v));
        EXPECT_EQ(v, 2.5);
        EXPECT_FALSE(Read("2,5", v));
        // The number has to be the whole text: 2.5 alone would read, but the comma and zero left
        // over make it fail.
        EXPECT_FALSE(Read("2.5,0", v));
        // Literal text around the number keeps its commas.
        QELUnicodeString framed;
        framed.BuildFromNum(2.5, ",%g,");
        EXPECT_EQ(framed, ",2.5,");
    }
    EXPECT_EQ(Format(2.5), "2,5");
}

TEST_F(NumericLocale, NestingRestoresEachLevel) {
    {
        const KOVALocalNumericLocaleOverride outer;
        {
            const KOVALocalNumericLocaleOverride inner;
            EXPECT_EQ(Format(2.5), "2.5");
        }
        EXPECT_EQ(Format(2.5), "2.5") << "the inner override must not undo the outer one";
    }
    EXPECT_EQ(Format(2.5), "2,5");

    // A second override after the first has gone works the same way.
    {
        const KOVALocalNumericLocaleOverride again;
        EXPECT_EQ(Format(2.5), "2.5");
    }
    EXPECT_EQ(Format(2.5), "2,5");
}

TEST_F(NumericLocale, OtherCategoriesAsTheHeaderSays) {
    // Noon UTC on the fifth lies in March in every time zone, so the month name does not depend on
    // the host's zone.
    const QELTime march(static_cast<std::time_t>(1614945600));  // 2021-03-05 12:00 UTC
    const std::string before = march.ConvertToString("%B", 1).Str();
    ASSERT_NE(before, "March") << "the month name must come from the German locale";
    EXPECT_EQ(before, "M\xC3\xA4rz") << "local names come out as UTF-8";
#ifdef _WIN32
    // Only the numeric category changes.
    {
        const KOVALocalNumericLocaleOverride numeric;
        EXPECT_EQ(march.ConvertToString("%B", 1).Str(), before);
    }
#else
    // Under the process-wide locale: the classic one in every category.
    {
        const KOVALocalNumericLocaleOverride numeric;
        EXPECT_EQ(march.ConvertToString("%B", 1).Str(), "March");
        EXPECT_EQ(Format(2.5), "2.5");
    }
    // A thread with a locale of its own keeps every category but the
    // numeric one.
    const locale_t own = newlocale(LC_ALL_MASK, std::setlocale(LC_ALL, nullptr), locale_t{});
    ASSERT_NE(own, locale_t{});
    const locale_t global = uselocale(own);
    {
        const KOVALocalNumericLocaleOverride numeric;
        EXPECT_EQ(march.ConvertToString("%B", 1).Str(), before);
        EXPECT_EQ(Format(2.5), "2.5");
    }
    EXPECT_EQ(Format(2.5), "2,5");
    // The thread leaves the locale before it is freed, since freeing one that is still in use is
    // undefined.
    uselocale(global);
    freelocale(own);
#endif
    EXPECT_EQ(march.ConvertToString("%B", 1).Str(), before);
}

TEST_F(NumericLocale, OtherThreadsKeepTheirLocale) {
    const KOVALocalNumericLocaleOverride numeric;
    std::string other;
    // Runs while the override is alive on this thread; the join makes the result complete before
    // it is compared.
    std::thread([&other] { other = Format(2.5); }).join();
    EXPECT_EQ(other, "2,5");
    EXPECT_EQ(Format(2.5), "2.5");
}

}  // namespace
