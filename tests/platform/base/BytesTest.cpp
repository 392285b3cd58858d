#include "Bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel_detail::CopyBytes;
using qel_detail::CopyShortBytes;
using qel_detail::SameBytes;
using qel_detail::SameShortBytes;

// Every length the short forms take, with a difference at every position:
// the overlapping words and the first, middle and last byte of the
// shortest runs must between them see each byte.
TEST(Bytes, ShortRunsCompareEveryByte) {
    const std::string base = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (std::size_t n = 1; n <= 16; ++n) {
        SCOPED_TRACE(n);
        const std::string a = base.substr(0, n);
        EXPECT_TRUE(SameShortBytes(a.data(), base.data(), n));
        EXPECT_TRUE(SameBytes(a, base.substr(0, n)));
        for (std::size_t at = 0; at < n; ++at) {
            SCOPED_TRACE(at);
            std::string b = a;
            b[at] = '#';
            EXPECT_FALSE(SameShortBytes(a.data(), b.data(), n));
            EXPECT_FALSE(SameBytes(a, b));
        }
    }
}

// Exactly the `n` bytes are written, none before or after them.
TEST(Bytes, ShortCopiesWriteTheirBytesAlone) {
    const std::string source = "abcdefghijklmnop";
    for (std::size_t n = 1; n <= 16; ++n) {
        SCOPED_TRACE(n);
        std::string shortCopy(20, '.');
        std::string copy(20, '.');
        CopyShortBytes(&shortCopy[2], source.data(), n);
        CopyBytes(&copy[2], source.data(), n);
        const std::string expected = ".." + source.substr(0, n) + std::string(18 - n, '.');
        EXPECT_EQ(shortCopy, expected);
        EXPECT_EQ(copy, expected);
    }
}

}  // namespace
