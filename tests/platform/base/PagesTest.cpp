#include "Pages.h"

#include "FailingChunks.h"
#include "StressSize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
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

// Huge pages are asked for only for a huge page's worth or more, by an
// owner that holds enough already: a small document never waits for one.
TEST(Pages, HugePagesAreAskedForOnlyByLargeOwners) {
    constexpr std::size_t kMiB = 1024 * 1024;
    const struct {
        std::size_t size;
        std::size_t held;
        bool huge;
    } cases[] = {
        {4 * kMiB, 0, false},
        {2 * kMiB, 6 * kMiB, false},
        {4 * kMiB, 8 * kMiB - qel_detail::kPageSize, false},
        {4 * kMiB, 8 * kMiB, true},
        {2 * kMiB, 8 * kMiB, true},
        {2 * kMiB - qel_detail::kPageSize, 8 * kMiB, false},
        {1 * kMiB, 64 * kMiB, false},
        {64 * kMiB, 512 * kMiB, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, " << c.held << " held");
        EXPECT_EQ(qel_detail::AsksForHugePages(c.size, c.held), c.huge);
    }
}

// Pages asked for as huge ones are whole pages like any others, prefaulted
// or not, and kept and given again as such.
TEST(Pages, HugePagesAreWholePagesThatAreKeptAsOthers) {
    std::thread([] {
        constexpr std::size_t kSize = 4 * 1024 * 1024;
        bool reused = true;
        char* huge = TakePages(kSize, reused, true);
        ASSERT_NE(huge, nullptr);
        EXPECT_FALSE(reused);
        qel_detail::Prefault(huge, kSize);
        for (std::size_t i = 0; i < kSize; i += qel_detail::kPageSize) {
            ASSERT_EQ(huge[i], 0) << i;
            huge[i] = 1;
        }
        huge[kSize - 1] = 1;
        GivePages(huge, kSize);
        char* again = TakePages(kSize, reused);
        EXPECT_TRUE(reused);
        EXPECT_EQ(again, huge);
        GivePages(again, kSize);
    }).join();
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

// A growing block keeps what was written at each step, wherever it moves.
// Only a few bytes of each step are written, so the block can grow to far
// more address space than it fills: the stress run goes past what Windows
// reserves at first, where the block is copied to a larger reservation.
TEST(GrowingPages, KeepWhatEachStepWroteThroughEveryGrowth) {
    const std::size_t most = StressSize<std::size_t>(std::size_t{64} << 20, std::size_t{600} << 20);
    std::size_t size = qel_detail::kPageSize;
    char* block = qel_detail::TakeGrowingPages(size);
    ASSERT_NE(block, nullptr);
    // The first and the last byte of each step, with the step's number.
    std::vector<std::size_t> steps{0};
    block[0] = 1;
    block[size - 1] = 1;
    while (size < most) {
        const std::size_t grown = size * 2;
        char* moved = qel_detail::GrowPages(block, size, grown);
        ASSERT_NE(moved, nullptr) << grown;
        block = moved;
        const char mark = static_cast<char>(steps.size() + 1);
        block[size] = mark;
        block[grown - 1] = mark;
        steps.push_back(size);
        size = grown;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const std::size_t end = i + 1 < steps.size() ? steps[i + 1] : size;
            ASSERT_EQ(block[steps[i]], static_cast<char>(i + 1)) << i << " of " << steps.size();
            ASSERT_EQ(block[end - 1], static_cast<char>(i + 1)) << i << " of " << steps.size();
        }
    }
    qel_detail::GivePages(block, size);
}

// Pages the thread keeps serve a growing block as they serve chunks: taken
// whole, and copied into when the block grows to their size.
TEST(GrowingPages, TakeAndGrowIntoThePagesTheThreadKeeps) {
    std::thread([] {
        constexpr std::size_t kSize = 64 * 1024;
        const Taken small = Take(kSize);
        const Taken large = Take(4 * kSize);
        ASSERT_NE(small.pages, nullptr);
        ASSERT_NE(large.pages, nullptr);
        GivePages(small.pages, kSize);
        GivePages(large.pages, 4 * kSize);
        char* block = qel_detail::TakeGrowingPages(kSize);
        EXPECT_EQ(block, small.pages);
        ASSERT_NE(block, nullptr);
        for (std::size_t i = 0; i < kSize; ++i) block[i] = static_cast<char>(i * 5);
        char* grown = qel_detail::GrowPages(block, kSize, 4 * kSize);
        EXPECT_EQ(grown, large.pages);
        ASSERT_NE(grown, nullptr);
        for (std::size_t i = 0; i < kSize; ++i) ASSERT_EQ(grown[i], static_cast<char>(i * 5)) << i;
        std::memset(grown + kSize, 1, 3 * kSize);
        // The block it left is kept in its turn.
        const Taken again = Take(kSize);
        EXPECT_TRUE(again.reused);
        EXPECT_EQ(again.pages, small.pages);
        GivePages(again.pages, kSize);
        GivePages(grown, 4 * kSize);
    }).join();
}

// A growth refused leaves the block where it was, whole, and the next one
// still works; a block refused is no block.
TEST(GrowingPages, ARefusedGrowthLeavesTheBlockAsItWas) {
    constexpr std::size_t kSize = 64 * 1024;
    char* block = qel_detail::TakeGrowingPages(kSize);
    ASSERT_NE(block, nullptr);
    for (std::size_t i = 0; i < kSize; ++i) block[i] = static_cast<char>(i * 7);
    {
        FailingChunks failing(1);
        EXPECT_EQ(qel_detail::GrowPages(block, kSize, 4 * kSize), nullptr);
        EXPECT_EQ(qel_detail::TakeGrowingPages(kSize), nullptr);
    }
    for (std::size_t i = 0; i < kSize; ++i) ASSERT_EQ(block[i], static_cast<char>(i * 7)) << i;
    char* grown = qel_detail::GrowPages(block, kSize, 4 * kSize);
    ASSERT_NE(grown, nullptr);
    for (std::size_t i = 0; i < kSize; ++i) ASSERT_EQ(grown[i], static_cast<char>(i * 7)) << i;
    std::memset(grown + kSize, 1, 3 * kSize);
    qel_detail::GivePages(grown, 4 * kSize);
}

}  // namespace
