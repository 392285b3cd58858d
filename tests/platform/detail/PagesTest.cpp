#include "detail/Pages.h"

#include <gtest/gtest.h>

#include <cstddef>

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

// Two large chunks fill what a thread keeps. A small one given back then
// takes the place of a large one, and is what the next small request gets;
// a large one given back to a full cache is not kept in place of another.
TEST(Pages, AFullCacheKeepsTheSmallerChunks) {
    const Taken large1 = Take(kLarge);
    const Taken large2 = Take(kLarge);
    const Taken small = Take(kSmall);
    ASSERT_NE(large1.pages, nullptr);
    ASSERT_NE(large2.pages, nullptr);
    ASSERT_NE(small.pages, nullptr);
    GivePages(large1.pages, kLarge);
    GivePages(large2.pages, kLarge);
    GivePages(small.pages, kSmall);

    const Taken smallAgain = Take(kSmall);
    EXPECT_TRUE(smallAgain.reused);
    EXPECT_EQ(smallAgain.pages, small.pages);
    const Taken largeAgain = Take(kLarge);
    EXPECT_TRUE(largeAgain.reused);
    const Taken fresh = Take(kLarge);
    ASSERT_NE(fresh.pages, nullptr);
    EXPECT_FALSE(fresh.reused);

    GivePages(smallAgain.pages, kSmall);
    GivePages(largeAgain.pages, kLarge);
    // Nothing kept is smaller: this one goes back to the system.
    GivePages(fresh.pages, kLarge);
    const Taken kept = Take(kLarge);
    const Taken released = Take(kLarge);
    EXPECT_TRUE(kept.reused);
    ASSERT_NE(released.pages, nullptr);
    EXPECT_FALSE(released.reused);
    GivePages(kept.pages, kLarge);
    GivePages(released.pages, kLarge);
}

}  // namespace
