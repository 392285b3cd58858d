/*
 * Runs a table of short byte strings through DecodeUtf8 once in each mode and compares the step it
 * returns with the expected one. A step carries a length, a code point and a truncated flag. The
 * two modes share one expected code point, because they differ only over ill-formed input. Each
 * string is decoded from its first byte only, so bytes after the first sequence serve as context.
 */
#include "Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel_detail::DecodeUtf8;
using qel_detail::Utf8Mode;
using qel_detail::Utf8Step;

// The first step over `bytes` in each mode. Well-formed sequences read alike
// in both; the ill-formed ones are where the modes part: strict gives
// length 0, replacing gives the maximal subpart as one U+FFFD.
TEST(Utf8, StrictAndReplacingModes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t strictLength;  // 0: refused
        // At least 1 in every row, so a caller that steps by it gets past bad bytes. E2 82 41
        // gives 2, since E2 82 could begin a sequence; E2 41 41 gives 1.
        std::size_t replacingLength;
        char32_t replacingCodePoint;
        // True only where the input ends inside a sequence that further bytes could still
        // complete.
        bool truncated;
    };
    // Letters after an escape are written as \x41, because a hex escape would take a plain A as
    // one more digit.
    const Case cases[] = {
        {"ASCII", "A", 1, 1, U'A', false},
        {"two bytes", "\xC3\xA9", 2, 2, 0xE9, false},
        {"three bytes", "\xE2\x82\xAC", 3, 3, 0x20AC, false},
        {"four bytes", "\xF0\x9F\x98\x80", 4, 4, 0x1F600, false},
        {"last before the surrogates", "\xED\x9F\xBF", 3, 3, 0xD7FF, false},
        {"first after the surrogates", "\xEE\x80\x80", 3, 3, 0xE000, false},
        {"highest code point", "\xF4\x8F\xBF\xBF", 4, 4, 0x10FFFF, false},
        {"only the first sequence is read", "\xC3\xA9\xC3\xA9", 2, 2, 0xE9, false},

        {"overlong two bytes C0", "\xC0\x80", 0, 1, 0xFFFD, false},
        {"overlong two bytes C1", "\xC1\xBF", 0, 1, 0xFFFD, false},
        {"overlong three bytes", "\xE0\x9F\xBF", 0, 1, 0xFFFD, false},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0, 1, 0xFFFD, false},
        {"high surrogate", "\xED\xA0\x80", 0, 1, 0xFFFD, false},
        {"low surrogate", "\xED\xBF\xBF", 0, 1, 0xFFFD, false},
        {"just past U+10FFFF", "\xF4\x90\x80\x80", 0, 1, 0xFFFD, false},
        {"lead F5", "\xF5\x80\x80\x80", 0, 1, 0xFFFD, false},
        {"lead FF", "\xFF", 0, 1, 0xFFFD, false},
        {"stray continuation 80", "\x80", 0, 1, 0xFFFD, false},
        {"stray continuation BF", "\xBF\x41", 0, 1, 0xFFFD, false},
        {"second byte not a continuation", "\xE2\x41\x41", 0, 1, 0xFFFD, false},
        {"third byte not a continuation", "\xE2\x82\x41", 0, 2, 0xFFFD, false},
        {"fourth byte not a continuation", "\xF0\x9F\x98\x41", 0, 3, 0xFFFD, false},

        {"truncated after the lead", "\xC3", 0, 1, 0xFFFD, true},
        {"truncated three bytes", "\xE2\x82", 0, 2, 0xFFFD, true},
        {"truncated four bytes", "\xF0\x9F\x98", 0, 3, 0xFFFD, true},
        // Cut off, but already wrong: nothing more could mend it.
        {"truncated surrogate", "\xED\xA0", 0, 1, 0xFFFD, false},
        {"truncated overlong", "\xF0\x80", 0, 1, 0xFFFD, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
        const Utf8Step strict = DecodeUtf8<Utf8Mode::kStrict>(p, c.bytes.size());
        const Utf8Step replacing = DecodeUtf8<Utf8Mode::kReplacing>(p, c.bytes.size());
        EXPECT_EQ(strict.length, c.strictLength);
        // A refused sequence has no code point to compare in strict mode; only its length of 0
        // counts.
        if (c.strictLength != 0) {
            EXPECT_EQ(strict.codePoint, c.replacingCodePoint);
        }
        EXPECT_EQ(replacing.length, c.replacingLength);
        EXPECT_EQ(replacing.codePoint, c.replacingCodePoint);
        // Both modes must report truncation alike, even though their lengths differ there.
        EXPECT_EQ(strict.truncated, c.truncated);
        EXPECT_EQ(replacing.truncated, c.truncated);
    }
}

}  // namespace
