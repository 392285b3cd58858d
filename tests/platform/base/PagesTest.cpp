#include "Pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace {

using qel_detail::GivePages;
using qel_detail::TakePages;

constexpr std::size_t kSmall = 16 * 1024;
constexpr std::size_t kLarge = 4 * 1024 * 1024;

struct Taken {
    char* pages;
    bool reused;
};

Taken Take(std::size_t size) {
    Taken taken{nullptr, false};
    taken.pages = TakePages(size, taken.reused);
    return taken;
}

// Two large chunks fill the warm shelf. A small one given back then takes
// the place of a large one, which moves to the spare shelf: every one
// comes back, the small one to the next small request.
TEST(Pages, AFullWarmShelfKeepsTheSmallerChunksAndSparesTheLarger) {
    const Taken large1 = Take(kLarge);
    const Taken large2 = Take(kLarge);
    const Taken small = Take(kSmall);
    ASSERT_NE(large1.pages, nullptr);
    ASSERT_NE(large2.pages, nullptr);
    ASSERT_NE(small.pages, nullptr);
    // Spare pages may come back zeroed; the content is no one's.
    large1.pages[0] = 1;
    GivePages(large1.pages, kLarge);
    GivePages(large2.pages, kLarge);
    GivePages(small.pages, kSmall);

    const Taken smallAgain = Take(kSmall);
    EXPECT_TRUE(smallAgain.reused);
    EXPECT_EQ(smallAgain.pages, small.pages);
    const Taken largeAgain1 = Take(kLarge);
    const Taken largeAgain2 = Take(kLarge);
    EXPECT_TRUE(largeAgain1.reused);
    EXPECT_TRUE(largeAgain2.reused);
    const Taken fresh = Take(kLarge);
    ASSERT_NE(fresh.pages, nullptr);
    EXPECT_FALSE(fresh.reused);
    // Whole: every page can be written again.
    for (const Taken& taken : {largeAgain1, largeAgain2, fresh}) {
        for (std::size_t i = 0; i < kLarge; i += 4096) taken.pages[i] = 2;
    }

    GivePages(smallAgain.pages, kSmall);
    GivePages(largeAgain1.pages, kLarge);
    GivePages(largeAgain2.pages, kLarge);
    GivePages(fresh.pages, kLarge);
}

// A full spare shelf gives back what it has kept longest. On a thread of
// its own, whose shelves start empty: the warm one takes 32 chunks of a
// size, the spare one 256.
TEST(Pages, AFullSpareShelfGivesBackWhatItKeptLongest) {
    std::thread([] {
        constexpr std::size_t kSize = 20 * 1024;
        constexpr std::size_t kWarm = 32;
        constexpr std::size_t kSpare = 256;
        std::vector<char*> given;
        for (std::size_t i = 0; i < kWarm + kSpare + 1; ++i) {
            const Taken taken = Take(kSize);
            ASSERT_NE(taken.pages, nullptr);
            given.push_back(taken.pages);
        }
        for (char* pages : given) GivePages(pages, kSize);
        const char* oldestSpare = given[kWarm];
        std::vector<Taken> again;
        for (std::size_t i = 0; i < kWarm + kSpare; ++i) {
            again.push_back(Take(kSize));
            ASSERT_TRUE(again.back().reused) << i;
            EXPECT_NE(again.back().pages, oldestSpare) << i;
        }
        again.push_back(Take(kSize));
        EXPECT_FALSE(again.back().reused);
        for (const Taken& taken : again) GivePages(taken.pages, kSize);
    }).join();
}

}  // namespace
