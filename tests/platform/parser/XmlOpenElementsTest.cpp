#include "XmlOpenElements.h"

#include "Pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel_detail::xml::OpenElements;

std::string NameOf(std::size_t i) {
    // Lengths 1 to 23, so that records of every padding meet the edges of
    // the segments.
    return std::string(1 + i % 23, static_cast<char>('a' + i % 26)) + std::to_string(i);
}

void ExpectTop(const OpenElements& open, std::size_t i) {
    ASSERT_EQ(open.Depth(), i + 1);
    ASSERT_EQ(open.TopName(), NameOf(i)) << i;
    ASSERT_EQ(open.TopLine(), static_cast<int>(i) + 1) << i;
}

// Deep enough for several segments of pages; every record is read back as
// it was pushed, on the way down and on the way up, and again after a
// nesting that goes back and forth across the edges of the segments.
TEST(XmlOpenElements, EveryRecordComesBackAcrossTheSegments) {
    OpenElements open;
    constexpr std::size_t kDepth = 200000;
    for (std::size_t i = 0; i < kDepth; ++i) {
        ASSERT_TRUE(open.Push(NameOf(i), static_cast<int>(i) + 1));
        ExpectTop(open, i);
    }
    for (std::size_t i = kDepth; i-- > kDepth / 2;) {
        ExpectTop(open, i);
        open.Pop();
    }
    for (std::size_t round = 0; round < 3; ++round) {
        for (std::size_t i = kDepth / 2; i < kDepth; ++i)
            ASSERT_TRUE(open.Push(NameOf(i), static_cast<int>(i) + 1));
        for (std::size_t i = kDepth; i-- > kDepth / 2;) {
            ExpectTop(open, i);
            open.Pop();
        }
    }
    for (std::size_t i = kDepth / 2; i-- > 0;) {
        ExpectTop(open, i);
        open.Pop();
    }
    EXPECT_TRUE(open.Empty());
}

TEST(XmlOpenElements, ANameLargerThanASegmentTakesOneOfItsOwn) {
    OpenElements open;
    const std::string small = "root";
    const std::string huge(9 * 1024 * 1024, 'n');
    ASSERT_TRUE(open.Push(small, 1));
    ASSERT_TRUE(open.Push(huge, 2));
    ASSERT_TRUE(open.Push(small, 3));
    EXPECT_EQ(open.TopName(), small);
    open.Pop();
    EXPECT_EQ(open.TopName(), huge);
    EXPECT_EQ(open.TopLine(), 2);
    open.Pop();
    EXPECT_EQ(open.TopName(), small);
    EXPECT_EQ(open.TopLine(), 1);
}

TEST(XmlOpenElements, RunningOutOfMemoryChangesNothing) {
    OpenElements open;
    qel_detail::FailChunkRequestsFrom(1);
    std::size_t pushed = 0;
    while (pushed < 1000 && open.Push(NameOf(pushed), static_cast<int>(pushed) + 1)) ++pushed;
    qel_detail::FailChunkRequestsFrom(0);
    // The first records need no memory; the first that needs pages is refused.
    ASSERT_GT(pushed, 0u);
    ASSERT_LT(pushed, 1000u);
    ExpectTop(open, pushed - 1);
    ASSERT_TRUE(open.Push(NameOf(pushed), static_cast<int>(pushed) + 1));
    for (std::size_t i = pushed + 1; i-- > 0;) {
        ExpectTop(open, i);
        open.Pop();
    }
}

}  // namespace
