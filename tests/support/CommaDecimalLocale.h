// A test fixture that runs each test under a locale whose decimal separator
// is a comma, and puts the "C" locale back afterwards. Where that locale is
// missing the test is skipped -- except in CI (the CI variable set), where a
// silently skipped locale test would hide exactly the fault it exists for.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

class CommaDecimalLocale : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
            if (std::getenv("CI") != nullptr) FAIL() << "the locale de_DE.UTF-8 is not installed";
            GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";
        }
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};
