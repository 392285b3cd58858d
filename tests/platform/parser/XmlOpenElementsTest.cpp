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

// The records below are pushed with an offset that is their line.
int OffsetIsLine(std::uint64_t offset) {
    return static_cast<int>(offset);
}

void ExpectTop(const OpenElements& open, std::size_t i) {
    ASSERT_EQ(open.Depth(), i + 1);
    ASSERT_EQ(open.TopName(), NameOf(i)) << i;
    ASSERT_EQ(open.TopLine(OffsetIsLine), static_cast<int>(i) + 1) << i;
}

// Deep enough for several segments of pages; every record is read back as
// it was pushed, on the way down and on the way up, and again after a
// nesting that goes back and forth across the edges of the segments.
TEST(XmlOpenElements, EveryRecordComesBackAcrossTheSegments) {
    OpenElements open;
    constexpr std::size_t kDepth = 200000;
    for (std::size_t i = 0; i < kDepth; ++i) {
        ASSERT_TRUE(open.Push(NameOf(i), std::uint64_t{i} + 1));
        ExpectTop(open, i);
    }
    for (std::size_t i = kDepth; i-- > kDepth / 2;) {
        ExpectTop(open, i);
        open.Pop();
    }
    for (std::size_t round = 0; round < 3; ++round) {
        for (std::size_t i = kDepth / 2; i < kDepth; ++i)
            ASSERT_TRUE(open.Push(NameOf(i), std::uint64_t{i} + 1));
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
    EXPECT_EQ(open.TopLine(OffsetIsLine), 2);
    open.Pop();
    EXPECT_EQ(open.TopName(), small);
    EXPECT_EQ(open.TopLine(OffsetIsLine), 1);
}

TEST(XmlOpenElements, RunningOutOfMemoryChangesNothing) {
    OpenElements open;
    qel_detail::FailChunkRequestsFrom(1);
    std::size_t pushed = 0;
    while (pushed < 1000 && open.Push(NameOf(pushed), std::uint64_t{pushed} + 1)) ++pushed;
    qel_detail::FailChunkRequestsFrom(0);
    // The first records need no memory; the first that needs pages is refused.
    ASSERT_GT(pushed, 0u);
    ASSERT_LT(pushed, 1000u);
    ExpectTop(open, pushed - 1);
    ASSERT_TRUE(open.Push(NameOf(pushed), std::uint64_t{pushed} + 1));
    for (std::size_t i = pushed + 1; i-- > 0;) {
        ExpectTop(open, i);
        open.Pop();
    }
}

// Lines are counted only for the records that have none yet, innermost
// first, once each, across the segments' edges; a record keeps the line it
// was given.
TEST(XmlOpenElements, LinesAreResolvedOnceFromTheInnermostDown) {
    OpenElements open;
    std::vector<std::uint64_t> asked;
    auto lineAt = [&](std::uint64_t offset) {
        asked.push_back(offset);
        return static_cast<int>(offset / 10);
    };
    auto notAsked = [](std::uint64_t) {
        ADD_FAILURE() << "a resolved record asked for its line";
        return 0;
    };
    constexpr std::size_t kDepth = 50000;
    std::size_t resolvedBelow = 0;
    for (std::size_t i = 0; i < kDepth; ++i) {
        ASSERT_TRUE(open.Push(NameOf(i), std::uint64_t{i} * 10));
        if (i % 997 != 0) continue;
        asked.clear();
        open.ResolveLines(lineAt);
        ASSERT_EQ(asked.size(), i + 1 - resolvedBelow) << i;
        for (std::size_t k = 0; k < asked.size(); ++k) ASSERT_EQ(asked[k], (i - k) * 10) << i;
        ASSERT_EQ(open.TopLine(notAsked), static_cast<int>(i));
        resolvedBelow = i + 1;
    }
    // Unresolved above, resolved below.
    for (std::size_t i = kDepth; i-- > 0;) {
        if (i < resolvedBelow) ASSERT_EQ(open.TopLine(notAsked), static_cast<int>(i));
        else ASSERT_EQ(open.TopLine(lineAt), static_cast<int>(i));
        ASSERT_EQ(open.TopName(), NameOf(i));
        open.Pop();
    }
    asked.clear();
    open.ResolveLines(lineAt);
    EXPECT_TRUE(asked.empty());
}

// A first name too long for the room inside the object leaves that room
// empty below the pages that take it: resolving lines stops there, and
// popping the name leaves nothing open.
TEST(XmlOpenElements, AFirstNameTooLongForTheObjectLeavesItEmpty) {
    const std::string longName(2000, 'n');
    for (const bool inWindow : {false, true}) {
        SCOPED_TRACE(inWindow);
        OpenElements open;
        ASSERT_TRUE(inWindow ? open.PushInWindow(longName, 10) : open.Push(longName, 10));
        ASSERT_TRUE(open.Push("child", 20));
        std::vector<std::uint64_t> asked;
        open.ResolveLines([&](std::uint64_t offset) {
            asked.push_back(offset);
            return static_cast<int>(offset);
        });
        EXPECT_EQ(asked, (std::vector<std::uint64_t>{20, 10}));
        EXPECT_TRUE(open.Pop());
        EXPECT_EQ(open.TopName(), longName);
        EXPECT_FALSE(open.Pop());
        EXPECT_TRUE(open.Empty());
        EXPECT_EQ(open.Depth(), 0u);
    }
}

// A name pushed where it lies in the window is copied when the lines are
// resolved, before the window moves: the records keep their names after its
// text is gone, across the segments' edges, with copied names between them.
TEST(XmlOpenElements, NamesInTheWindowAreCopiedBeforeItMoves) {
    OpenElements open;
    constexpr std::size_t kDepth = 20000;
    std::string window;
    for (std::size_t i = 0; i < kDepth; ++i) {
        // The window holds the last few names only, as the parser's does.
        if (i % 7 == 0) {
            open.ResolveLines(OffsetIsLine);
            window.assign(4096, '?');
        }
        const std::string name = NameOf(i);
        if (i % 3 == 0) {
            ASSERT_TRUE(open.Push(name, std::uint64_t{i} + 1));
            continue;
        }
        const std::size_t at = (i % 7) * 500;
        window.replace(at, name.size(), name);
        ASSERT_TRUE(
            open.PushInWindow(std::string_view(window).substr(at, name.size()), std::uint64_t{i} + 1));
        ASSERT_EQ(open.TopName(), name);
    }
    open.ResolveLines(OffsetIsLine);
    window.assign(window.size(), '!');
    for (std::size_t i = kDepth; i-- > 0;) {
        ExpectTop(open, i);
        open.Pop();
    }
    EXPECT_TRUE(open.Empty());
}

}  // namespace
