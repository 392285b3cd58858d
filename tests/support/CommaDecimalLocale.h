// A test fixture that runs each test under a locale whose decimal separator
// is a comma, and puts the "C" locale back afterwards. Where that locale is
// missing the test is skipped -- except in CI (the CI variable set), where a
// silently skipped locale test would hide exactly the fault it exists for.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale.h>

// Whether this C runtime can give one thread a locale of its own; msvcrt.dll,
// which MinGW-w64 links, cannot.
inline bool HasPerThreadLocales() {
#ifdef _WIN32
    const int previous = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    if (previous == -1) return false;
    _configthreadlocale(previous);
#endif
    return true;
}

// Why a comma-locale test skips, and how to run it after all.
constexpr const char* kCommaLocaleMissing =
    "the locale de_DE.UTF-8 is not installed; on Debian generate it as root with "
    "`localedef -i de_DE -f UTF-8 de_DE.UTF-8` (package locales)";

class CommaDecimalLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // The glibc names first, then those a Windows C runtime knows.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252", "de-DE"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) return;
        }
        if (std::getenv("CI") != nullptr) FAIL() << kCommaLocaleMissing;
        GTEST_SKIP() << kCommaLocaleMissing;
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};
