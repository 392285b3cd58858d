/*
 * Checks small services that stand beside the object model: environment variables read as UTF-16,
 * a system type number kept for the process, time formatting, and the exception raised by a null
 * reference. The environment tests go through SetEnv and UnsetEnv, which hide the platform
 * difference, and they remove the variable because the environment is shared by the whole process.
 */
#include "HXMStringUtilities.h"
#include "KOVAEnvironment.h"
#include "KOVAQ7System.h"
#include "QELBaseUnknown.h"
#include "QELNullReferenceError.h"
#include "QELTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
    // The narrow call would read the value in the ANSI code page.
    const KOVAString wideName = HXMStringUtilities::QELUnicodeStringToKOVAString(QELUnicodeString(name));
    const KOVAString wideValue = HXMStringUtilities::QELUnicodeStringToKOVAString(QELUnicodeString(value));
    ASSERT_EQ(_wputenv_s(reinterpret_cast<const wchar_t*>(wideName.c_str()),
                         reinterpret_cast<const wchar_t*>(wideValue.c_str())),
              0);
#else
    ASSERT_EQ(setenv(name, value, 1), 0);
#endif
}

void UnsetEnv(const char* name) {
#ifdef _WIN32
    ASSERT_EQ(_putenv_s(name, ""), 0);  // an empty value removes it on Windows
#else
    ASSERT_EQ(unsetenv(name), 0);
#endif
}

TEST(KOVAEnvironment, ReadsNonAsciiValues) {
    // The UTF-8 value has characters of two, three and four bytes. The last one, U+1F600, must
    // come back as the surrogate pair D83D DE00.
    SetEnv("KOVA_TEST_VARIABLE", "M\xC3\xBCller \xE9\x83\xA8\xE5\x93\x81 \xF0\x9F\x98\x80");
    KOVAString value;
    EXPECT_TRUE(KOVAEnvironment::GetVariable("KOVA_TEST_VARIABLE", value).IsSuccess());
    EXPECT_EQ(value.Str(), u"M\u00FCller \u90E8\u54C1 \xD83D\xDE00");
    UnsetEnv("KOVA_TEST_VARIABLE");
}

TEST(KOVAEnvironment, MissingVariableOrNameFails) {
    UnsetEnv("KOVA_TEST_VARIABLE");
    const char* names[] = {"KOVA_TEST_VARIABLE", "", nullptr};
    for (const char* name : names) {
        SCOPED_TRACE(name ? name : "null");
        // Filled beforehand, so the check for empty proves that a failed read clears the output.
        KOVAString value(u"stale");
        EXPECT_EQ(KOVAEnvironment::GetVariable(name, value).GetCode(), KOVA_E_FAIL);
        EXPECT_TRUE(value.IsEmpty());
    }
}

TEST(KOVAQ7System, StartsAtZeroAndKeepsWhatIsSet) {
    // Each test runs in a process of its own, so nothing has set it yet.
    EXPECT_EQ(KOVAQ7System::GetSystemType(), 0);
    KOVAQ7System::SetSystemType(2);
    EXPECT_EQ(KOVAQ7System::GetSystemType(), 2);
    KOVAQ7System::SetSystemType(0);
}

TEST(QELTime, FormatsLocalAndUtc) {
    // tm_year counts from 1900 and tm_mon from 0, so 2 is March. A tm_isdst of -1 lets mktime work
    // out daylight saving, and formatting as local time undoes the conversion in whatever zone the
    // test runs.
    std::tm noon{};
    noon.tm_year = 2021 - 1900;
    noon.tm_mon = 2;
    noon.tm_mday = 5;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    const QELTime local(std::mktime(&noon));
    EXPECT_EQ(local.ConvertToString("%Y-%m-%d", 0), "2021-03-05");
    EXPECT_EQ(local.ConvertToString("%H:%M", 0), "12:00");

    const QELTime utc(static_cast<std::time_t>(1614945600));  // 2021-03-05 12:00:00 UTC
    EXPECT_EQ(utc.ConvertToString("%Y-%m-%d %H:%M:%S", 1), "2021-03-05 12:00:00");
}

TEST(QELTime, EmptyResults) {
    const QELTime t(static_cast<std::time_t>(1614945600));
    EXPECT_TRUE(t.ConvertToString(nullptr, 0).IsEmpty());
    EXPECT_TRUE(t.ConvertToString("", 0).IsEmpty());
    // A format without specifiers comes back as it is, which pins the limit: 255 bytes are
    // returned whole, 256 give an empty string.
    EXPECT_EQ(t.ConvertToString(std::string(255, 'a').c_str(), 1).GetLengthInByte(), 255u);
    EXPECT_TRUE(t.ConvertToString(std::string(256, 'a').c_str(), 1).IsEmpty());
}

TEST(QELTime, DefaultIsNow) {
    // Read before and after the construction, because the clock may tick in between.
    const std::time_t before = std::time(nullptr);
    const QELTime now;
    const std::time_t after = std::time(nullptr);
    EXPECT_LE(before, now.GetTime());
    EXPECT_GE(after, now.GetTime());
}

TEST(QELNullReferenceError, RaisedByNullReference) {
    const QELBaseUnknown_var none;
    try {
        (void)none->GetKind();
        FAIL() << "no exception";
    } catch (const QELNullReferenceError& e) {
        EXPECT_STREQ(e.what(), "null reference to QELBaseUnknown");
    }
    EXPECT_THROW((void)*none, std::logic_error);
}

}  // namespace
