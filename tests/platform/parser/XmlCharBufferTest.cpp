#include "XmlCharBuffer.h"

#include "Pages.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

using qel_detail::xml::CharBuffer;

// Grows from the heap into pages of its own and on, in pieces of every
// length; what comes out is what went in.
TEST(XmlCharBuffer, KeepsItsBytesAcrossEveryGrowth) {
    CharBuffer buffer;
    std::string expected;
    for (std::size_t i = 0; expected.size() < 5 * 1024 * 1024; ++i) {
        const std::string piece(i % 37, static_cast<char>('a' + i % 26));
        buffer.append(piece.data(), piece.size());
        buffer += static_cast<char>('0' + i % 10);
        expected += piece;
        expected += static_cast<char>('0' + i % 10);
    }
    ASSERT_EQ(buffer.size(), expected.size());
    EXPECT_TRUE(buffer.View() == expected);
    buffer.assign("again", 5);
    EXPECT_EQ(buffer.View(), "again");
}

TEST(XmlCharBuffer, RunningOutOfMemoryThrowsAndKeepsTheBytes) {
    CharBuffer buffer;
    buffer.append("kept", 4);
    const std::string large(200 * 1024, 'x');
    qel_detail::FailChunkRequestsFrom(1);
    EXPECT_THROW(buffer.append(large.data(), large.size()), std::bad_alloc);
    qel_detail::FailChunkRequestsFrom(0);
    EXPECT_EQ(buffer.View(), "kept");
    buffer.append(large.data(), large.size());
    EXPECT_EQ(buffer.size(), 4 + large.size());
}

}  // namespace
