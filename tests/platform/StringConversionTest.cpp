/*
 * Checks the conversions between UTF-8 text in QELUnicodeString and UTF-16 text in KOVAString. Two
 * tables run each direction on its own, and a round trip then joins them. Ill-formed input does
 * not fail a conversion: it turns into U+FFFD. The last two tests call the members that take raw
 * UTF-16 buffers, where a nonzero result means that the whole text was taken or written.
 */
#include "HXMStringUtilities.h"
#include "KOVAString.h"
#include "QELUnicodeString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace {

TEST(StringConversion, Utf8ToUtf16) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    // One U+FFFD stands for the longest run that could still have begun a character: E2 82 before
    // a letter gives one, while C0 AF gives two because C0 can start nothing. Literals are split
    // before a or b, which a hex escape would otherwise swallow as further digits.
    const Case cases[] = {
        {"ASCII", "abc", u"abc"},
        {"empty", "", u""},
        {"two- and three-byte", "\xC3\xA4\xE9\x83\xA8", u"\u00E4\u90E8"},
        {"astral becomes a pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        {"highest BMP code point", "\xEF\xBF\xBF", u"\xFFFF"},
        {"embedded zero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"truncated sequence is one replacement",
         "\xE2\x82"
         "a",
         u"\xFFFD"
         "a"},
        {"truncated at the end", "a\xF0\x9F\x98", u"a\xFFFD"},
        {"lone continuation byte", "\x80", u"\xFFFD"},
        {"overlong two-byte", "\xC0\xAF", u"\xFFFD\xFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", u"\xFFFD\xFFFD\xFFFD"},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
        {"never-valid bytes",
         "\xF5\xFF"
         "b",
         u"\xFFFD\xFFFD"
         "b"},
        {"valid after invalid",
         "\xC3"
         "\xC3\xA4",
         u"\xFFFD\u00E4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KOVAString wide = HXMStringUtilities::QELUnicodeStringToKOVAString(QELUnicodeString(c.utf8));
        EXPECT_EQ(wide.Str(), c.utf16);
    }
}

TEST(StringConversion, Utf16ToUtf8) {
    struct Case {
        const char* name;
        std::u16string utf16;
        std::string utf8;
    };
    // Each unpaired surrogate is replaced on its own. In D83D D83D DE00 the first high has no low
    // after it and becomes EF BF BD, while the second pairs up as U+1F600.
    const Case cases[] = {
        {"ASCII", u"abc", "abc"},
        {"two- and three-byte", u"\u00E4\u90E8", "\xC3\xA4\xE9\x83\xA8"},
        {"pair becomes astral", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"highest code point", u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
        {"highest BMP code point", u"\xFFFF", "\xEF\xBF\xBF"},
        {"embedded zero", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {"lone high surrogate",
         u"\xD800"
         "a",
         "\xEF\xBF\xBD"
         "a"},
        {"lone low surrogate", u"\xDC00", "\xEF\xBF\xBD"},
        {"high surrogate at the end", u"a\xD83D", "a\xEF\xBF\xBD"},
        {"pair in the wrong order", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"two highs then a low", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QELUnicodeString narrow = HXMStringUtilities::KOVAStringToQELUnicodeString(KOVAString(c.utf16));
        EXPECT_EQ(narrow.Str(), c.utf8);
    }
}

TEST(StringConversion, RoundTripKeepsCharacterCount) {
    const QELUnicodeString text("Bauteil_\xC3\xA4_\xE9\x83\xA8\xE5\x93\x81\xF0\x9F\x98\x80");
    const KOVAString wide = HXMStringUtilities::QELUnicodeStringToKOVAString(text);
    EXPECT_EQ(wide.Str().size(), 14u);  // 13 code points, one of them a pair
    EXPECT_EQ(HXMStringUtilities::KOVAStringToQELUnicodeString(wide), text);
    // Counts code points, not the 21 bytes of the UTF-8 form nor the 14 units of the UTF-16 one.
    EXPECT_EQ(text.GetLengthInChar(), 13);
}

TEST(StringConversion, BuildFromUTF16Arguments) {
    const char16_t units[] = u"ab\xD83D\xDE00";
    QELUnicodeString s("previous");
    EXPECT_NE(s.BuildFromUTF16(units, 2), 0);
    EXPECT_EQ(s, "ab");
    EXPECT_NE(s.BuildFromUTF16(units, 3), 0);
    EXPECT_EQ(s, "ab\xEF\xBF\xBD") << "a count that cuts a pair leaves a lone surrogate";
    EXPECT_NE(s.BuildFromUTF16(nullptr, 0), 0);
    EXPECT_TRUE(s.IsEmpty());

    // Filled again before each refused call, so that an empty string afterwards shows that the
    // call cleared it.
    s = "previous";
    EXPECT_EQ(s.BuildFromUTF16(nullptr, 3), 0);
    EXPECT_TRUE(s.IsEmpty());
    s = "previous";
    EXPECT_EQ(s.BuildFromUTF16(units, -1), 0);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(KOVAString, ConvertToUTF16) {
    const KOVAString text(u"ab\xD83D\xDE00");
    // Four units and the terminator.
    ASSERT_EQ(text.getConvertToUTF16Size(), 5);

    char16_t buffer[8];
    EXPECT_NE(text.convertToUTF16(buffer, text.getConvertToUTF16Size()), 0);
    EXPECT_EQ(std::u16string(buffer), text.Str());

    // Cut texts stay terminated, and never end in half a pair.
    struct Case {
        int size;
        std::u16string kept;
    };
    // With room for 4, three units would fit beside the terminator, but the third is the high half
    // of the pair, so it is dropped too.
    const Case cuts[] = {{4, u"ab"}, {3, u"ab"}, {2, u"a"}, {1, u""}};
    for (const Case& c : cuts) {
        SCOPED_TRACE(c.size);
        // Overwrites the zeros of the call before, which could pass for this call's terminator.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(text.convertToUTF16(buffer, c.size), 0);
        EXPECT_EQ(std::u16string(buffer), c.kept);
    }

    EXPECT_EQ(text.convertToUTF16(nullptr, 5), 0);
    EXPECT_EQ(text.convertToUTF16(buffer, 0), 0);
    EXPECT_EQ(text.convertToUTF16(buffer, -1), 0);

    const KOVAString empty(static_cast<const char16_t*>(nullptr));
    EXPECT_TRUE(empty.IsEmpty());
    // One unit is enough for an empty text: the terminator alone, with nothing cut.
    EXPECT_NE(empty.convertToUTF16(buffer, 1), 0);
    EXPECT_EQ(buffer[0], u'\0');
}

}  // namespace
