/*
 * Pins down the string class at its edges: UTF-8 text measured, cut and searched by code point,
 * comparison and stripping, and numbers read from and printed to text under a format string. The
 * table tests name each row through SCOPED_TRACE, so a failure tells which row broke. Reading and
 * printing fail differently: a failed read leaves the caller's variable as it was, while a failed
 * print empties the string. The last test holds the printed text against snprintf's. The tests
 * share nothing but constant text, so their order does not matter.
 */
#include "QELUnicodeString.h"

#include "XmlChars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// 14 characters in 22 bytes: ASCII, a two-byte, two three-byte and one
// four-byte (astral) character.
const char* const kMixed = "Bauteil_\xC3\xA4_\xE9\x83\xA8\xE5\x93\x81\xF0\x9F\x98\x80x";

// A null pointer counts as empty text in construction, assignment and appending, and also when a
// length of 5 comes with it. The assignment must drop the earlier "abc" too, or the later "ab"
// would be appended to it.
TEST(QELUnicodeString, NullAndConcatenation) {
    const char* none = nullptr;
    QELUnicodeString s(none);
    EXPECT_TRUE(s.IsEmpty());
    s = "abc";
    s = none;
    EXPECT_TRUE(s.IsEmpty());
    s += none;
    s += "ab";
    EXPECT_EQ(s, "ab");
    EXPECT_EQ(QELUnicodeString(none, 5), "");
    // With a length given, the text does not stop at the zero byte: a, NUL and b make 3 bytes.
    EXPECT_EQ(QELUnicodeString("a\0b", 3).GetLengthInByte(), 3u);

    const QELUnicodeString joined = QELUnicodeString("x") + "y" + QELUnicodeString("z");
    EXPECT_EQ(joined, "xyz");
    EXPECT_EQ("w" + joined, "wxyz");
    EXPECT_TRUE(joined != "xy");
}

TEST(QELUnicodeString, FromAndToTheStandardStrings) {
    // The count is needed here, because a std::string made from the bare literal would end at the
    // NUL and the test would no longer cover embedded zeros.
    const std::string withNul("a\0b", 3);
    const QELUnicodeString built(withNul);
    EXPECT_EQ(built.Str(), withNul);
    EXPECT_EQ(QELUnicodeString(std::string_view(withNul)).View(), withNul);

    QELUnicodeString assigned("old text, long enough to live outside any small buffer");
    assigned = std::string_view(withNul);
    EXPECT_EQ(assigned.Str(), withNul);
    // Over text of the same length, then over shorter text.
    for (const char* text : {"xyz", "longer than both", "w"}) {
        // The string holds the 3 bytes of withNul at this point, so "xyz" is as long as the old
        // text, the next text is longer at 16 bytes, and "w" is shorter. Nothing of a longer
        // predecessor may remain behind the new end.
        assigned = std::string_view(text);
        EXPECT_EQ(assigned, text);
    }
    assigned = std::string("moved in");
    EXPECT_EQ(assigned, "moved in");
    // A default view has a null data pointer and length 0, so the assignment has to work from the
    // length and still clear the old text.
    assigned = std::string_view();
    EXPECT_TRUE(assigned.IsEmpty());

    // A view of the string's own text.
    QELUnicodeString self("prefix-rest");
    // The source lies inside the buffer that is being overwritten. The assignment must neither
    // release nor overwrite those bytes before they are copied; the view starts after the 7 bytes
    // of "prefix-".
    self = self.View().substr(7);
    EXPECT_EQ(self, "rest");
}

// A view copied over text of every length, shorter, as long and longer:
// each length takes its own way of copying.
TEST(QELUnicodeString, AssigningAViewOverEarlierText) {
    const std::string source = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Both loops run from 0 to 24, which makes 625 pairs of old and new length, with either one
    // empty as well.
    for (std::size_t before = 0; before <= 24; ++before) {
        for (std::size_t length = 0; length <= 24; ++length) {
            SCOPED_TRACE(std::to_string(before) + " then " + std::to_string(length));
            // The filler '#' does not occur in source, so a byte left over from the old text shows
            // up in the comparison.
            QELUnicodeString text(std::string(before, '#'));
            // The start moves with the length, from 0 to 4, so that the copied bytes differ
            // between rounds. The furthest read ends at 4 + 24 = 28, within the 36 characters of
            // source, so substr never shortens the view.
            text = std::string_view(source).substr(length % 5, length);
            EXPECT_EQ(text.Str(), source.substr(length % 5, length));
        }
    }
}

// The result has three grades: 2 for equal bytes, 1 for texts that differ only in the case of
// ASCII letters, and 0 for the rest. Callers that treat it as a flag accept both 1 and 2.
TEST(QELUnicodeString, Compare) {
    struct Case {
        const char* name;
        const char* a;
        const char* b;
        int expected;
    };
    // The last two rows guard against folding case by ignoring one bit. '@' is 0x40 and '`' is
    // 0x60, the same distance of 0x20 as between 'A' and 'a', yet neither is a letter. The second
    // bytes of the non-ASCII pair, 0xA4 and 0x84, lie just as far apart.
    const Case cases[] = {
        {"identical", "Header", "Header", 2},
        {"both empty", "", "", 2},
        {"ASCII case", "Header", "hEADER", 1},
        {"ASCII case with digits", "Part_1a", "PART_1A", 1},
        {"different", "Header", "Headex", 0},
        {"prefix", "Head", "Header", 0},
        {"empty against text", "", "a", 0},
        {"non-ASCII case is not folded", "\xC3\xA4", "\xC3\x84", 0},
        {"letter against non-letter at case distance", "@", "`", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QELUnicodeString(c.a).Compare(QELUnicodeString(c.b)), c.expected);
        // The same pair the other way round, since the grade must not depend on which side is the
        // shorter or the upper-case one.
        EXPECT_EQ(QELUnicodeString(c.b).Compare(QELUnicodeString(c.a)), c.expected);
    }
}

// The string's blanks are XML's white space, which the parser's character
// table holds: a value read and stripped loses what the parser calls blank.
TEST(QELUnicodeString, BlanksAreXmlWhiteSpace) {
    // Goes through every byte value. Where char is signed, those from 128 up become negative, and
    // both functions must still agree on them.
    for (int c = 0; c < 256; ++c) {
        const char byte = static_cast<char>(c);
        EXPECT_EQ(QELUnicodeString::IsBlank(byte), qel_detail::xml::IsSpace(byte)) << c;
    }
}

TEST(QELUnicodeString, Strip) {
    struct Case {
        const char* name;
        const char* text;
        int mode;
        const char* expected;
    };
    // Mode 1 strips the front, 2 the end and 3 both; mode 0 strips nothing. Only blanks at the
    // edges go, so the one in "a b" stays, and text made of blanks alone becomes empty.
    const Case cases[] = {
        {"both", " \t\r\n a b \n\r\t ", 3, "a b"},
        {"leading only", " \ta b\t ", 1, "a b\t "},
        {"trailing only", " \ta b\t ", 2, " \ta b"},
        {"only blanks", " \t\r\n", 3, ""},
        {"empty", "", 3, ""},
        {"other modes leave the text", " a ", 0, " a "},
        {"vertical tab and form feed are not blanks", "\va\f", 3, "\va\f"},
        {"non-ASCII kept", " \xE9\x83\xA8 ", 3, "\xE9\x83\xA8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QELUnicodeString(c.text).Strip(c.mode), c.expected);
    }
}

TEST(QELUnicodeString, LengthCountsCodePoints) {
    const QELUnicodeString mixed(kMixed);
    EXPECT_EQ(mixed.GetLengthInChar(), 14);
    EXPECT_EQ(mixed.GetLengthInByte(), 22u);
    EXPECT_EQ(QELUnicodeString("").GetLengthInChar(), 0);

    // Invalid bytes are kept as given and each ill-formed piece counts once.
    struct Case {
        const char* name;
        std::string bytes;
        int chars;
    };
    // Pieces are counted by how far the bytes are a valid start of a character. E2 82 is a good
    // start cut short, so it counts once and the x after it makes 2. C0 can never lead and A0 may
    // not follow ED, so the bytes of those rows count singly, giving 2 and 3. The literal after
    // \xFF is split because the b would otherwise be read as another hex digit.
    const Case cases[] = {
        {"stray byte",
         "a\xFF"
         "b",
         3},
        {"truncated three-byte sequence",
         "\xE2\x82"
         "x",
         2},
        {"truncated at the end", "x\xF0\x9F\x98", 2},
        {"overlong pair", "\xC0\xAF", 2},
        {"encoded surrogate", "\xED\xA0\x80", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QELUnicodeString s(c.bytes);
        EXPECT_EQ(s.Str(), c.bytes);
        EXPECT_EQ(s.GetLengthInChar(), c.chars);
    }
}

TEST(QELUnicodeString, SubStringCountsCodePoints) {
    struct Case {
        const char* name;
        int start;
        int length;
        const char* expected;
    };
    // Start and length are counted in code points of kMixed, where the two-byte character is
    // number 8 and x is number 13. Starting at 10 with length 3 therefore yields 3 + 3 + 4 = 10
    // bytes. A negative start is moved to 0 without shortening the length, so -3 with 2 still
    // gives two characters, "Ba".
    const Case cases[] = {
        {"two-byte character", 8, 1, "\xC3\xA4"},
        {"across three- and four-byte characters", 10, 3, "\xE9\x83\xA8\xE5\x93\x81\xF0\x9F\x98\x80"},
        {"negative length runs to the end", 12, -1, "\xF0\x9F\x98\x80x"},
        {"length past the end is cut", 13, 5, "x"},
        {"whole", 0, 14, kMixed},
        {"zero length", 3, 0, ""},
        {"start at the end", 14, 1, ""},
        {"start past the end", 99, 1, ""},
        {"negative start counts from 0", -3, 2, "Ba"},
    };
    const QELUnicodeString mixed(kMixed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mixed.SubString(c.start, c.length), c.expected);
    }
    // Colour pieces are read two characters at a time.
    EXPECT_EQ(QELUnicodeString("#FF00A0C8").SubString(7, 2), "C8");
}

TEST(QELUnicodeString, SearchSubStringGivesCodePointPositions) {
    struct Case {
        const char* name;
        const char* sub;
        int start;
        int expected;
    };
    // Expected positions count from the beginning of the text and not from start: "_" stands at 7
    // and 9, so a search from 8 gives 9 and one from 10 gives -1. An empty pattern is found at
    // start itself as long as that is no greater than the length, so 14 succeeds and 15 does not.
    // A negative start behaves as 0.
    const Case cases[] = {
        {"at the very start", "Bau", 0, 0},
        {"after non-ASCII", "\xE9\x83\xA8\xE5\x93\x81", 0, 10},
        {"astral character", "\xF0\x9F\x98\x80", 0, 12},
        {"after the astral character", "x", 0, 13},
        {"from a later start", "_", 8, 9},
        {"start exactly at the match", "_", 9, 9},
        {"none after start", "_", 10, -1},
        {"absent", "zz", 0, -1},
        {"longer than the text", "Bauteil_Bauteil_Bauteil", 0, -1},
        {"empty at start", "", 5, 5},
        {"empty at the end", "", 14, 14},
        {"empty past the end", "", 15, -1},
        {"start past the end", "x", 20, -1},
        {"negative start", "B", -1, 0},
    };
    const QELUnicodeString mixed(kMixed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mixed.SearchSubString(QELUnicodeString(c.sub), c.start, 1), c.expected);
    }
    // A stray continuation byte matches inside "é" first; the search must
    // skip that and report the stray byte, character 1.
    const QELUnicodeString stray(std::string("\xC3\xA9\xA9"));
    EXPECT_EQ(stray.SearchSubString(QELUnicodeString(std::string("\xA9")), 0, 1), 1);
    // A lead byte alone would end inside a character: no match there, and
    // one further on that ends on a boundary is found.
    const QELUnicodeString cut(std::string("\xDF\x80x"));
    EXPECT_EQ(cut.SearchSubString(QELUnicodeString(std::string("\xDF")), 0, 1), -1);
    // The first character takes bytes 0 and 1, x is character 1, and the lone lead byte at the end
    // counts as character 2. The search must go on after rejecting the match at byte 0.
    const QELUnicodeString later(std::string("\xDF\x80x\xDF"));
    EXPECT_EQ(later.SearchSubString(QELUnicodeString(std::string("\xDF")), 0, 1), 2);
}

// ---- reading numbers ---------------------------------------------------

template <class T>
struct ReadCase {
    const char* name;
    const char* text;
    const char* format;
    bool ok;
    // Looked at only when ok is true; in failing rows it is a filler.
    T value;
};

// Reads each row into a variable preset with the sentinel and expects either the value or the
// untouched sentinel. The sentinel must differ from the expected values, or a read that stored
// nothing could pass. T is deduced from both arguments, so the sentinel needs the exact type of
// the table, such as 999u for unsigned int.
template <class T, std::size_t N>
void CheckReads(const ReadCase<T> (&cases)[N], T sentinel) {
    for (const ReadCase<T>& c : cases) {
        // A null format is one of the cases and must not be appended to a std::string, hence the
        // word in its place.
        SCOPED_TRACE(std::string(c.name) + ": \"" + c.text + "\" with " + (c.format ? c.format : "null"));
        T out = sentinel;
        const int result = QELUnicodeString(c.text).ConvertToNum(out, c.format);
        EXPECT_EQ(result != 0, c.ok);
        EXPECT_EQ(out, c.ok ? c.value : sentinel) << "out must stay unchanged on failure";
    }
}

TEST(QELUnicodeString, ConvertToNumInt) {
    // Blanks around the number are allowed, but everything between them has to belong to it. Range
    // is checked for hexadecimal as well: 7fffffff is the largest int, while 80000000 is 2^31 and
    // fails instead of wrapping to a negative number. The format must be a lone conversion, so
    // even one blank behind %d refuses the read.
    const ReadCase<int> cases[] = {
        {"plain", "42", "%d", true, 42},
        {"blanks around", " \t-17\r\n ", "%d", true, -17},
        {"plus sign", "+5", "%d", true, 5},
        {"leading zeros", "007", "%d", true, 7},
        {"%i is decimal, not octal", "010", "%i", true, 10},
        {"%u into int", "123", "%u", true, 123},
        {"largest", "2147483647", "%d", true, 2147483647},
        {"smallest", "-2147483648", "%d", true, std::numeric_limits<int>::min()},
        {"hex into int", "7fffffff", "%x", true, 0x7FFFFFFF},
        {"above int", "2147483648", "%d", false, 0},
        {"below int", "-2147483649", "%d", false, 0},
        {"hex above int", "80000000", "%X", false, 0},
        {"far above", "99999999999999999999999", "%d", false, 0},
        {"trailing garbage", "12abc", "%d", false, 0},
        {"inner blank", "1 2", "%d", false, 0},
        {"real text", "1.5", "%d", false, 0},
        {"empty", "", "%d", false, 0},
        {"blanks only", "   ", "%d", false, 0},
        {"sign only", "-", "%d", false, 0},
        {"two signs", "+-1", "%d", false, 0},
        {"blank after sign", "- 1", "%d", false, 0},
        {"minus with %u", "-1", "%u", false, 0},
        {"real format", "1", "%le", false, 0},
        {"unsupported length", "1", "%ld", false, 0},
        {"extra text in format", "1", "%d ", false, 0},
        {"null format", "1", nullptr, false, 0},
    };
    CheckReads(cases, -999);
}

TEST(QELUnicodeString, ConvertToNumUnsigned) {
    // A minus sign is refused even before zero, so "-0" fails although its value would fit. The
    // hexadecimal formats take either case of digit and an optional 0x or 0X, but the prefix needs
    // a digit right behind it: "0x" and "0x+1" both fail.
    const ReadCase<unsigned int> uintCases[] = {
        {"largest", "4294967295", "%u", true, 4294967295u},
        {"plus sign", "+7", "%u", true, 7u},
        {"above", "4294967296", "%u", false, 0u},
        {"minus", "-1", "%u", false, 0u},
        {"minus zero", "-0", "%u", false, 0u},
        {"%d out of range", "-1", "%d", false, 0u},
        {"upper-case hex", "FF", "%X", true, 255u},
        {"lower-case hex with %X", "ff", "%X", true, 255u},
        {"0x prefix", "0x1A", "%x", true, 26u},
        {"0X prefix, mixed case", "0X1a", "%X", true, 26u},
        {"hex largest", "FFFFFFFF", "%X", true, 0xFFFFFFFFu},
        {"prefix without digits", "0x", "%X", false, 0u},
        {"not a hex digit", "G1", "%X", false, 0u},
        {"minus hex", "-1", "%x", false, 0u},
        {"sign after prefix", "0x+1", "%x", false, 0u},
        {"hex text with %u", "1A", "%u", false, 0u},
    };
    CheckReads(uintCases, 999u);

    // 32 bits wide whatever the host's long is.
    const ReadCase<unsigned long> ulongCases[] = {
        {"largest", "4294967295", "%u", true, 4294967295ul},
        {"above 32 bits", "4294967296", "%u", false, 0ul},
        {"hex largest", "FFFFFFFF", "%X", true, 0xFFFFFFFFul},
        {"hex above 32 bits", "100000000", "%X", false, 0ul},
        {"minus", "-5", "%u", false, 0ul},
    };
    CheckReads(ulongCases, 999ul);
}

TEST(QELUnicodeString, ConvertToNumDouble) {
    // The two ends of the range are treated differently: 1e-400 is too small and reads as 0, while
    // 1e400 is too large and fails instead of giving infinity. Hexadecimal floats and a NaN with a
    // payload are refused, though strtod would take them.
    const ReadCase<double> cases[] = {
        {"%le", "2.5", "%le", true, 2.5},
        {"blanks and exponent", "  -1e3 \n", "%le", true, -1000.0},
        {"%lf no leading digit", ".5", "%lf", true, 0.5},
        {"%lg no trailing digit", "5.", "%lg", true, 5.0},
        {"%e upper-case exponent", "1E-2", "%e", true, 0.01},
        {"%f plus sign", "+3.25", "%f", true, 3.25},
        {"%g integer text", "7", "%g", true, 7.0},
        {"underflow to zero succeeds", "1e-400", "%le", true, 0.0},
        {"smallest subnormal", "4.9406564584124654e-324", "%le", true,
         std::numeric_limits<double>::denorm_min()},
        {"largest", "1.7976931348623157e308", "%le", true, std::numeric_limits<double>::max()},
        {"comma in the C locale", "2,5", "%le", false, 0.0},
        {"overflow", "1e400", "%le", false, 0.0},
        {"negative overflow", "-1e400", "%le", false, 0.0},
        {"trailing garbage", "1.5x", "%le", false, 0.0},
        {"hexadecimal float", "0x1p3", "%le", false, 0.0},
        {"nan with payload", "nan(1)", "%le", false, 0.0},
        {"empty", "", "%le", false, 0.0},
        {"blanks only", "  ", "%le", false, 0.0},
        {"exponent without digits", "1e", "%le", false, 0.0},
        {"integer format", "2.5", "%d", false, 0.0},
        {"long double format", "2.5", "%Lf", false, 0.0},
    };
    CheckReads(cases, -999.0);

    // Infinities and NaNs are checked by their kind and sign. CheckReads could not do this,
    // because a NaN is unequal even to itself.
    struct Special {
        const char* text;
        bool isNan;
        bool negative;
    };
    const Special specials[] = {
        {"inf", false, false}, {"-Infinity", false, true}, {"+INF", false, false},
        {"nan", true, false},  {"-nan", true, true},       {"NAN", true, false},
    };
    for (const Special& s : specials) {
        SCOPED_TRACE(s.text);
        double out = 0;
        // Stops the test on failure, since out would still be the preset 0 and the checks below
        // would only add noise.
        ASSERT_NE(QELUnicodeString(s.text).ConvertToNum(out, "%le"), 0);
        EXPECT_EQ(std::isnan(out), s.isNan);
        EXPECT_EQ(std::isinf(out), !s.isNan);
        EXPECT_EQ(std::signbit(out), s.negative);
    }
}

TEST(QELUnicodeString, RealsRoundTripThroughText) {
    // Seventeen significant digits are enough to tell any two doubles apart, so the value must
    // come back exactly. The second and third values are subnormal, where a reader that treats
    // tiny results as errors or flushes them to zero would fail.
    const double values[] = {0.1, -2.2250738585072009e-308, 3.5e-320, 123456789.125, 1e22};
    for (const double v : values) {
        QELUnicodeString text;
        ASSERT_NE(text.BuildFromNum(v, "%.17g"), 0);
        SCOPED_TRACE(text.Str());
        double back = 0;
        ASSERT_NE(text.ConvertToNum(back, "%le"), 0);
        EXPECT_EQ(back, v);
    }
}

// ---- formatting numbers ------------------------------------------------

TEST(QELUnicodeString, BuildFromNum) {
    struct Case {
        const char* name;
        // A plain function pointer, which a lambda without captures converts to. Each row can thus
        // call the overload for its own argument type, and the table holds int, unsigned, double
        // and 64-bit cases together.
        int (*build)(QELUnicodeString&);
        const char* expected;
    };
    // A width is a minimum: 10 under %02X is padded to 0A, but 300 is 0x12C and takes three
    // digits. %g changes to an exponent below 1e-4 and from 1e6 up, which is why rows stand on
    // both sides of these limits. %I64u and %llu must give the same text, and %I64d reads the 64
    // set bits of the largest value as -1.
    const Case cases[] = {
        {"%d negative", [](QELUnicodeString& s) { return s.BuildFromNum(-42, "%d"); }, "-42"},
        {"%d width", [](QELUnicodeString& s) { return s.BuildFromNum(42, "%5d"); }, "   42"},
        {"%02X pads", [](QELUnicodeString& s) { return s.BuildFromNum(10, "%02X"); }, "0A"},
        {"%02X grows", [](QELUnicodeString& s) { return s.BuildFromNum(300, "%02X"); }, "12C"},
        {"literal text and %%", [](QELUnicodeString& s) { return s.BuildFromNum(7, "x=%d%%"); }, "x=7%"},
        {"%u largest", [](QELUnicodeString& s) { return s.BuildFromNum(4294967295u, "%u"); }, "4294967295"},
        {"%02X of unsigned", [](QELUnicodeString& s) { return s.BuildFromNum(255u, "%02X"); }, "FF"},
        {"%g six digits", [](QELUnicodeString& s) { return s.BuildFromNum(3.14159265, "%g"); }, "3.14159"},
        {"%g exponent above", [](QELUnicodeString& s) { return s.BuildFromNum(1234567.0, "%g"); },
         "1.23457e+06"},
        {"%g 1e5 fixed", [](QELUnicodeString& s) { return s.BuildFromNum(100000.0, "%g"); }, "100000"},
        {"%g 1e6 exponent", [](QELUnicodeString& s) { return s.BuildFromNum(1e6, "%g"); }, "1e+06"},
        {"%g 1e-4 fixed", [](QELUnicodeString& s) { return s.BuildFromNum(0.0001, "%g"); }, "0.0001"},
        {"%g 1e-5 exponent", [](QELUnicodeString& s) { return s.BuildFromNum(1e-5, "%g"); }, "1e-05"},
        {"%g trailing zeros dropped", [](QELUnicodeString& s) { return s.BuildFromNum(2.5, "%g"); }, "2.5"},
        {"%lf", [](QELUnicodeString& s) { return s.BuildFromNum(0.5, "%lf"); }, "0.500000"},
        {"%I64u largest",
         [](QELUnicodeString& s) { return s.BuildFromNum(18446744073709551615ull, "%I64u"); },
         "18446744073709551615"},
        {"%llu largest", [](QELUnicodeString& s) { return s.BuildFromNum(18446744073709551615ull, "%llu"); },
         "18446744073709551615"},
        {"%I64d reads the bits as signed",
         [](QELUnicodeString& s) { return s.BuildFromNum(18446744073709551615ull, "%I64d"); }, "-1"},
        {"%I64X with width", [](QELUnicodeString& s) { return s.BuildFromNum(255ull, "%04I64X"); }, "00FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with text in it, so that a result appended to the old content instead of
        // replacing it would be noticed.
        QELUnicodeString s("previous");
        EXPECT_NE(c.build(s), 0);
        EXPECT_EQ(s, c.expected);
    }

    // Longer than any fixed buffer: 1e300 in fixed notation.
    QELUnicodeString big;
    ASSERT_NE(big.BuildFromNum(1e300, "%f"), 0);
    // 1e300 has 301 digits before the point; the point and six decimals add 7, for 308 bytes in
    // all.
    EXPECT_EQ(big.GetLengthInByte(), 301u + 7u);
    // Only the leading 17 digits are compared. No double equals 1e300 exactly, so the digits
    // further on need not be zeros.
    EXPECT_EQ(big.Str().substr(0, 17), "10000000000000000");
    EXPECT_EQ(big.Str().substr(301), ".000000");
}

TEST(QELUnicodeString, BuildFromNumRefusesMismatchedFormats) {
    struct Case {
        const char* name;
        int (*build)(QELUnicodeString&);
    };
    // A format must hold exactly one conversion, of the kind and size of the argument. Passing a
    // mismatch on to a printf function would be undefined: %s would take the number for a pointer,
    // %n would write through it, and %*d would fetch a second argument that was never given.
    // "100%%" is refused as well, since an escaped percent sign prints no number.
    const Case cases[] = {
        {"int with real conversion", [](QELUnicodeString& s) { return s.BuildFromNum(1, "%f"); }},
        {"int with long", [](QELUnicodeString& s) { return s.BuildFromNum(1, "%ld"); }},
        {"int with long long", [](QELUnicodeString& s) { return s.BuildFromNum(1, "%lld"); }},
        {"int with I64", [](QELUnicodeString& s) { return s.BuildFromNum(1, "%I64u"); }},
        {"int with string", [](QELUnicodeString& s) { return s.BuildFromNum(1, "%s"); }},
        {"int with %n", [](QELUnicodeString& s) { return s.BuildFromNum(1, "%n"); }},
        {"int with star width", [](QELUnicodeString& s) { return s.BuildFromNum(1, "%*d"); }},
        {"two conversions", [](QELUnicodeString& s) { return s.BuildFromNum(1, "%d %d"); }},
        {"no conversion", [](QELUnicodeString& s) { return s.BuildFromNum(1, "text"); }},
        {"only %%", [](QELUnicodeString& s) { return s.BuildFromNum(1, "100%%"); }},
        {"dangling %", [](QELUnicodeString& s) { return s.BuildFromNum(1, "%"); }},
        {"null format", [](QELUnicodeString& s) { return s.BuildFromNum(1, nullptr); }},
        {"unsigned with real", [](QELUnicodeString& s) { return s.BuildFromNum(1u, "%g"); }},
        {"double with integer", [](QELUnicodeString& s) { return s.BuildFromNum(1.0, "%d"); }},
        {"double with long double", [](QELUnicodeString& s) { return s.BuildFromNum(1.0, "%Lf"); }},
        {"double with char", [](QELUnicodeString& s) { return s.BuildFromNum(1.0, "%c"); }},
        {"64-bit with plain %u", [](QELUnicodeString& s) { return s.BuildFromNum(1ull, "%u"); }},
        {"64-bit with long", [](QELUnicodeString& s) { return s.BuildFromNum(1ull, "%lu"); }},
        {"64-bit with real", [](QELUnicodeString& s) { return s.BuildFromNum(1ull, "%I64f"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QELUnicodeString s("previous");
        EXPECT_EQ(c.build(s), 0);
        // The old text must be gone too, so a caller that ignores the result gets an empty string
        // and not the previous number.
        EXPECT_TRUE(s.IsEmpty());
    }
}

}  // namespace

// The document formats take a shortcut past the C runtime's formatter; it
// must give snprintf's text to the byte.
TEST(QELUnicodeString, DocumentFormatsMatchTheRuntimeFormatter) {
    // Gives the runtime's own text as the reference. 64 bytes are ample for the formats used
    // below: %g stays under 16 characters here, and the largest 64-bit number has 20 digits.
    const auto printed = [](const char* format, auto value) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, format, value);
        return std::string(buffer);
    };
    // The seed is fixed and the standard defines this generator's sequence, so every run tests the
    // same bit patterns and a failure can be repeated.
    std::mt19937_64 random(20261222);
    // The fixed values sit where %g changes its form. 999999.5 rounds to six digits as 1e+06, so
    // rounding has to come before the choice between fixed and exponent notation; 9.999995e-5 lies
    // at the matching edge below 0.0001. Signed zeros, infinities and the smallest and largest
    // doubles complete the range.
    std::vector<double> reals = {0.0,
                                 -0.0,
                                 0.1,
                                 2.5,
                                 3.14159265,
                                 1234567,
                                 100000,
                                 1000000,
                                 0.0001,
                                 0.00001,
                                 999999.5,
                                 9.999995e-5,
                                 1e300,
                                 -1e-300,
                                 5e-324,
                                 std::numeric_limits<double>::max(),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity()};
    for (int i = 0; i < 2000; ++i) {
        double v;
        const std::uint64_t bits = random();
        // Random bits taken as a double spread over the whole range of exponents, which random
        // numbers from an interval would not do. Patterns that happen to be NaN are skipped.
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isnan(v)) reals.push_back(v);
        // Adds numbers with at most three decimals, as documents hold them. The shift grows from 0
        // to 59 and shrinks their size step by step, from about 9.2e15 down to between -0.016 and
        // 0.015.
        reals.push_back(static_cast<double>(static_cast<std::int64_t>(bits) >> (i % 60)) / 1000.0);
    }
    for (const double v : reals) {
        QELUnicodeString text;
        ASSERT_NE(text.BuildFromNum(v, "%g"), 0);
        // Ends the test at the first difference. The value is printed in hexadecimal so that it
        // can be rebuilt exactly, which the six digits of %g would not allow.
        ASSERT_EQ(text.Str(), printed("%g", v)) << "for the bits of " << std::hexfloat << v;
    }
    // The smallest int is written as a subtraction because 2147483648 itself does not fit an int,
    // so negating that literal would give a wider type.
    for (const int v : {0, 7, -12, 2147483647, -2147483647 - 1}) {
        QELUnicodeString text;
        text.BuildFromNum(v, "%d");
        EXPECT_EQ(text.Str(), printed("%d", v));
    }
    // The values surround the padding of %02X: 5 gives 05, 10 gives 0A, 255 fills both places with
    // FF, and 256 needs a third digit, 100.
    for (const unsigned int v : {0u, 5u, 10u, 255u, 256u, 4095u, 4294967295u}) {
        QELUnicodeString hex, decimal;
        hex.BuildFromNum(v, "%02X");
        decimal.BuildFromNum(v, "%u");
        EXPECT_EQ(hex.Str(), printed("%02X", v));
        EXPECT_EQ(decimal.Str(), printed("%u", v));
    }
    for (const unsigned long long v : {0ULL, 42ULL, 18446744073709551615ULL}) {
        QELUnicodeString text;
        text.BuildFromNum(v, "%I64u");
        // The reference uses %llu, because I64 is a Microsoft length prefix that other C runtimes
        // do not define; the digits must be the same.
        EXPECT_EQ(text.Str(), printed("%llu", v));
    }
}
