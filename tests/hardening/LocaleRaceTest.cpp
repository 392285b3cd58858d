// A host may switch its process-wide locale at run time, on any thread,
// while the library reads numbers under its override on another.
#include "KOVALocalNumericLocaleOverride.h"
#include "QELUnicodeString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <thread>

namespace {

#ifndef _WIN32  // the race is one of the C library's global locale on POSIX

TEST(LocaleRace, AHostChangingItsLocaleMeanwhileHarmsNoOverride) {
    const char* names[2] = {"de_DE.utf8", "C.utf8"};
    if (std::setlocale(LC_ALL, names[0]) == nullptr) names[0] = "C";
    std::setlocale(LC_ALL, "C");
    std::atomic<bool> stop{false};
    std::thread host([&] {
        for (unsigned i = 0; !stop.load(std::memory_order_relaxed); ++i) std::setlocale(LC_ALL, names[i & 1]);
    });
    long rounds = 0;
    long wrong = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < end) {
        const KOVALocalNumericLocaleOverride numeric;
        QELUnicodeString text;
        text.BuildFromNum(2.5, "%.2f");
        double value = 0;
        if (text.Str() != "2.50" || QELUnicodeString("2.5").ConvertToNum(value, "%le") == 0 || value != 2.5)
            ++wrong;
        ++rounds;
    }
    stop = true;
    host.join();
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(wrong, 0) << "of " << rounds;
    EXPECT_GT(rounds, 0);
}

#endif

}  // namespace
