// An override gives the classic numeric locale whatever the process locale
// is when it is made, and gives the process locale back afterwards, also
// when the process locale changes between two overrides.
#include "KOVALocalNumericLocaleOverride.h"
#include "QELUnicodeString.h"

#include "CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Gives the month name of the time locale in force for the calling thread, which shows whether an
// override reaches beyond the numeric category. The zeroed tm_mon means January, and tm_year
// counts from 1900, so 126 is 2026.
std::string JanuaryName() {
    std::tm date{};
    date.tm_year = 126;
    date.tm_mday = 1;
    char text[64] = {};
    std::strftime(text, sizeof text, "%B", &date);
    return text;
}

std::string Format(double value) {
    QELUnicodeString text;
    text.BuildFromNum(value, "%g");
    return text.Str();
}

// Tries the spellings of a German locale in turn and keeps the first that setlocale accepts. A
// refused name changes nothing, so on false the process locale is as before.
bool UseGerman() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252", "de-DE"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) return true;
    }
    return false;
}

TEST(NumericLocaleGlobalChange, LaterOverrideWorksUnderTheNewProcessLocale) {
    std::setlocale(LC_ALL, "C");
    {
        const KOVALocalNumericLocaleOverride numeric;
        EXPECT_EQ(JanuaryName(), "January");
        EXPECT_EQ(Format(2.5), "2.5");
    }
    if (!UseGerman()) {
        std::setlocale(LC_ALL, "C");
        // With CI set in the environment a missing locale fails the test; elsewhere it is only
        // skipped.
        if (std::getenv("CI") != nullptr) FAIL() << kCommaLocaleMissing;
        GTEST_SKIP() << kCommaLocaleMissing;
    }
    const std::string german = JanuaryName();
    EXPECT_NE(german, "January");
    {
        const KOVALocalNumericLocaleOverride numeric;
#ifdef _WIN32
        EXPECT_EQ(JanuaryName(), german) << "only the numeric category changes";
#else
        EXPECT_EQ(JanuaryName(), "January") << "under the process locale every category is classic";
#endif
        EXPECT_EQ(Format(2.5), "2.5");
    }
    EXPECT_EQ(Format(2.5), "2,5");
    EXPECT_EQ(JanuaryName(), german);
    std::setlocale(LC_ALL, "C");
    {
        // The process locale is C again, so anything German left over from the round before would
        // show here.
        const KOVALocalNumericLocaleOverride numeric;
        EXPECT_EQ(JanuaryName(), "January");
    }
}

}  // namespace
