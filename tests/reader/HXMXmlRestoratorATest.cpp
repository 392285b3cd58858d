/*
 * Checks the readers that restorators use to turn XML text into typed values, along with GetNode
 * and ColorFromString. Tables list attributes or elements with the expected result, and the
 * variables start with a sentinel such as 777 or junk, which shows whether a failed read touched
 * them. On failure numbers and bools keep their value while strings are emptied. Attribute text is
 * stripped first; element text is taken as it is and only from a sole text child. At the end,
 * integers written by the generator's text forms are read back.
 */
#include "HXMXmlRestoratorA.h"

#include "HXMXmlGeneratorA.h"

#include "CommaDecimalLocale.h"
#include "HXMStringUtilities.h"
#include "ParsedXml.h"
#include "QELIDOMText.h"
#include "QELNullReferenceError.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

namespace {

// Only the header is needed to derive a restorator; this one just exposes
// the readers.
class Probe : public HXMXmlRestoratorA {
public:
    QELUnicodeString GetElementName() override { return "Probe"; }
    KOVAResult RestoreElement(QELIDOMElement_var&) override { return KOVA_S_OK; }
};

static_assert(!std::is_constructible_v<HXMXmlRestoratorA>, "only derived classes construct");
static_assert(std::has_virtual_destructor_v<HXMXmlRestoratorA>);
static_assert(std::is_copy_constructible_v<Probe> && std::is_copy_assignable_v<Probe>);

// On a miss GetNode leaves element as constructed, so the result is null; the rows named absent
// rely on this to hand a null element to the readers.
QELIDOMElement_var Child(QELIDOMElement_var& parent, const char* tag) {
    Probe probe;
    QELIDOMElement_var element;
    probe.GetNode(parent, tag, element);
    return element;
}

// ---- GetNode -------------------------------------------------------------

TEST(HXMXmlRestoratorA, GetNodeHandsOverTheChildObjectItself) {
    ParsedXml xml("<R><A/><B/><B/></R>");
    ASSERT_NE(xml.Root(), nullptr);
    Probe probe;

    QELIDOMElement_var found;
    ASSERT_TRUE(probe.GetNode(xml.Root(), "B", found));
    QELIDOMNodeList_var children;
    xml.Root()->getChildNodes(children);
    QELIDOMNode_var secondChild;
    // Index 1 is the first of the two B children, as A is at index 0, so this also fixes which of
    // several matches is given.
    children->item(1, secondChild);
    EXPECT_EQ(found, secondChild);

    // No child is called R, so the match is the parent itself.
    QELIDOMElement_var root;
    ASSERT_TRUE(probe.GetNode(xml.Root(), "R", root));
    EXPECT_EQ(root, xml.Root());
}

TEST(HXMXmlRestoratorA, GetNodeLeavesTheElementAsItWasWhenNothingMatches) {
    ParsedXml xml("<R><A/></R>");
    Probe probe;
    QELIDOMElement_var element = xml.Root();
    // An unknown, an empty and a null tag are all plain misses. The cast is needed so that the
    // braced list has a single element type.
    for (const char* tag : {"Z", "", static_cast<const char*>(nullptr)}) {
        EXPECT_FALSE(probe.GetNode(xml.Root(), tag, element));
        EXPECT_EQ(element, xml.Root());
    }
}

// One reference reused from child to child, as restorators do: finding the
// child it already holds is still a match, and a miss keeps what it holds.
TEST(HXMXmlRestoratorA, GetNodeIntoAReferenceThatHoldsAChildAlready) {
    ParsedXml xml("<R><A/><B/></R>");
    Probe probe;
    QELIDOMElement_var element;
    ASSERT_TRUE(probe.GetNode(xml.Root(), "B", element));
    const QELIDOMElement_var b = element;
    EXPECT_TRUE(probe.GetNode(xml.Root(), "B", element));
    EXPECT_EQ(element, b);
    // A stands before B, so the search has to begin at the first child again and not at the
    // element already held.
    ASSERT_TRUE(probe.GetNode(xml.Root(), "A", element));
    EXPECT_NE(element, b);
    const QELIDOMElement_var a = element;
    EXPECT_FALSE(probe.GetNode(xml.Root(), "Z", element));
    EXPECT_EQ(element, a);
    EXPECT_TRUE(probe.GetNode(xml.Root(), "R", element));
    EXPECT_EQ(element, xml.Root());
}

TEST(HXMXmlRestoratorA, GetNodeOnANullParentRaisesTheNullReferenceError) {
    Probe probe;
    QELIDOMElement_var parent;
    QELIDOMElement_var element;
    // Unlike a null element given to the attribute and value readers, which is a plain false, a
    // null parent is an error here.
    EXPECT_THROW(probe.GetNode(parent, "A", element), QELNullReferenceError);
}

// ---- ColorFromString -----------------------------------------------------

TEST(HXMXmlRestoratorA, ColorFromStringReadsFourHexPairs) {
    struct Case {
        const char* text;
        bool ok;
        int first, second, third, fourth;
    };
    // The length and the leading # come before the pairs, and a text that fails there gives -1
    // four times. Otherwise each pair stands on its own: #FF00800A splits into FF, 00, 80 and 0A,
    // thus 255, 0, 128 and 10, and a bad pair turns only its own component into -1.
    const Case cases[] = {
        {"#FF00800A", true, 255, 0, 128, 10},
        {"#ff00800a", true, 255, 0, 128, 10},
        {"#00000000", true, 0, 0, 0, 0},
        {"#100000000", false, -1, -1, -1, -1},  // a component above 255 makes ten characters
        {"#FF00800", false, -1, -1, -1, -1},
        {"", false, -1, -1, -1, -1},
        {"F#F00800A", false, -1, -1, -1, -1},
        {" #FF00800", false, -1, -1, -1, -1},
        // Every piece is read, whichever fails.
        {"#GG00800A", false, -1, 0, 128, 10},
        {"#1G00800A", false, -1, 0, 128, 10},  // a pair's second digit alone
        {"#FF0080GG", false, 255, 0, 128, -1},
        {"#FFGG80ZZ", false, 255, -1, 128, -1},
        // Nine characters, ten bytes: the last piece is not hexadecimal.
        {"#FF00800\xc3\xa9", false, 255, 0, 128, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QELUnicodeString text(c.text);
        // 99 is expected in no row, so every component has to be written even when the call fails.
        int first = 99, second = 99, third = 99, fourth = 99;
        const KOVAResult result = HXMXmlRestoratorA::ColorFromString(text, first, second, third, fourth);
        EXPECT_EQ(result, KOVAResult(c.ok ? KOVA_S_OK : KOVA_E_FAIL));
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
        EXPECT_EQ(third, c.third);
        EXPECT_EQ(fourth, c.fourth);
        EXPECT_EQ(text, c.text);
    }
}

// ---- attribute readers -----------------------------------------------------

constexpr const char* kAttributes = R"(<E twelve="12" empty="" blanks="  12  " zero="0"
    max16="65535" above16="65536" big="70000" minus="-1" huge="99999999999"
    maxInt="2147483647" minInt="-2147483648" aboveInt="2147483648"
    real="2.5" tenth="0.1" comma="2,5" e40="1e40" minusE40="-1e40"
    floatMax="3.4028234663852886e38" belowFloatTie="3.4028235677973362e38"
    floatTie="340282356779733661637539395458142568448" tiny="1e-50"
    True="True" False="False" paddedTrue=" True " lowerTrue="true" upperFalse="FALSE"
    mixedTrue="tRuE" tabbedFalse="&#9;False&#10;" longerTrue="Truee" dottedTrue="True." shortFalse="Fals"
    one="1" yes="yes" word="abc" unicode="  Gr&#252;&#223;e " trailing="12 " trailingTrue="True "/>)";

class AttributeReaders : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running on a null element.
    void SetUp() override { ASSERT_NE(element, nullptr); }

    // Has to be declared before element, which is initialised from it: members are set up in the
    // order of their declaration.
    ParsedXml xml{kAttributes};
    QELIDOMElement_var& element = xml.Root();
    QELIDOMElement_var none;
    Probe probe;
};

// The string readers: present, stripped; otherwise false and emptied.
TEST_F(AttributeReaders, StringReadersGiveTheStrippedTextOrEmpty) {
    struct Case {
        const char* name;
        bool ok;
        const char* text;
    };
    // empty and missing both leave an empty text, so only the returned bool tells an attribute
    // without content from none at all. The literal for unicode is split because e is a
    // hexadecimal digit and would otherwise be taken into the escape before it.
    const Case cases[] = {
        {"twelve", true, "12"},
        {"blanks", true, "12"},
        {"trailing", true, "12"},
        {"empty", true, ""},
        {"unicode", true,
         "Gr\xc3\xbc\xc3\x9f"
         "e"},
        {"missing", false, ""},
        {"", false, ""},
        {nullptr, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null name)");
        QELUnicodeString text("junk");
        Gk_ROString narrow("junk");
        KOVAString wide(u"junk");
        EXPECT_EQ(probe.GetNodeAttribute(element, c.name, text), c.ok);
        EXPECT_EQ(probe.GetNodeAttribute(element, c.name, narrow), c.ok);
        EXPECT_EQ(probe.GetNodeAttribute(element, c.name, wide), c.ok);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(narrow, Gk_ROString(c.text));
        EXPECT_EQ(wide, HXMStringUtilities::QELUnicodeStringToKOVAString(c.text));
    }

    QELUnicodeString text("junk");
    Gk_ROString narrow("junk");
    KOVAString wide(u"junk");
    // A null element fails like a missing attribute, without an exception, and the strings are
    // emptied as well.
    EXPECT_FALSE(probe.GetNodeAttribute(none, "twelve", text));
    EXPECT_FALSE(probe.GetNodeAttribute(none, "twelve", narrow));
    EXPECT_FALSE(probe.GetNodeAttribute(none, "twelve", wide));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(narrow.IsEmpty());
    EXPECT_TRUE(wide.IsEmpty());
}

// Runs one numeric reader over a table: on false the variable must still
// hold the value it had.
template <class T>
struct NumericCase {
    const char* name;
    bool ok;
    // Compared only when ok is true; the 0 in the failing rows is a filler.
    T value;
};

// The sentinel must differ from every expected value, or a wrong write would go unseen. Callers
// name T because a literal such as 777 is an int and would clash with the type deduced from the
// table of unsigned short.
template <class T, std::size_t N>
void CheckNumericReader(Probe& probe, QELIDOMElement_var& element, const NumericCase<T> (&cases)[N],
                        T sentinel) {
    for (const NumericCase<T>& c : cases) {
        SCOPED_TRACE(c.name);
        T value = sentinel;
        EXPECT_EQ(probe.GetNodeAttribute(element, c.name, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : sentinel);
    }
    QELIDOMElement_var none;
    T value = sentinel;
    EXPECT_FALSE(probe.GetNodeAttribute(none, "twelve", value));
    EXPECT_EQ(value, sentinel);
}

TEST_F(AttributeReaders, UnsignedShortRefusesWhatDoesNotFit) {
    // 65535 is the last value that fits. One more would wrap to 0, 70000 to 4464 and -1 to 65535,
    // so each of these must be refused rather than narrowed; 2.5 is refused too and not cut to 2.
    const NumericCase<unsigned short> cases[] = {
        {"twelve", true, 12},   {"blanks", true, 12},  {"trailing", true, 12}, {"zero", true, 0},
        {"max16", true, 65535}, {"above16", false, 0}, {"big", false, 0},      {"minus", false, 0},
        {"huge", false, 0},     {"real", false, 0},    {"word", false, 0},     {"empty", false, 0},
        {"missing", false, 0},  {"", false, 0},
    };
    CheckNumericReader<unsigned short>(probe, element, cases, 777);
}

TEST_F(AttributeReaders, IntReadsTheWholeRangeOfInt) {
    const NumericCase<int> cases[] = {
        {"twelve", true, 12},
        {"blanks", true, 12},
        {"trailing", true, 12},
        {"minus", true, -1},
        {"maxInt", true, std::numeric_limits<int>::max()},
        {"minInt", true, std::numeric_limits<int>::min()},
        {"aboveInt", false, 0},
        {"huge", false, 0},
        {"real", false, 0},
        {"word", false, 0},
        {"empty", false, 0},
        {"missing", false, 0},
    };
    CheckNumericReader<int>(probe, element, cases, 777);
}

TEST_F(AttributeReaders, DoubleReadsWithAPoint) {
    // The comparison is exact: 0.1 from the text must give the same double as the literal.
    const NumericCase<double> cases[] = {
        {"twelve", true, 12.0}, {"real", true, 2.5},       {"tenth", true, 0.1},
        {"e40", true, 1e40},    {"minusE40", true, -1e40}, {"comma", false, 0},
        {"word", false, 0},     {"empty", false, 0},       {"missing", false, 0},
    };
    CheckNumericReader<double>(probe, element, cases, 777.0);
}

TEST_F(AttributeReaders, FloatTakesTheNearestFloatAndInfinityBeyond) {
    const float infinity = std::numeric_limits<float>::infinity();
    // The largest float is 2^128 - 2^104 and the next step would be 2^128. floatTie is the
    // midpoint, 2^128 - 2^103, which rounds to even and so to infinity; belowFloatTie lies just
    // under it and gives FLT_MAX. Too large or too small is still a success: 1e40 gives infinity
    // and 1e-50, far below the smallest float, gives 0.
    const NumericCase<float> cases[] = {
        {"twelve", true, 12.0f},      {"real", true, 2.5f},
        {"tenth", true, 0.1f},        {"tiny", true, 0.0f},
        {"floatMax", true, FLT_MAX},  {"belowFloatTie", true, FLT_MAX},  // rounds down to the largest float
        {"floatTie", true, infinity},                                    // half-way above it rounds up
        {"e40", true, infinity},      {"minusE40", true, -infinity},
        {"comma", false, 0},          {"word", false, 0},
        {"empty", false, 0},          {"missing", false, 0},
    };
    CheckNumericReader<float>(probe, element, cases, 777.0f);
}

TEST_F(AttributeReaders, BoolTakesTrueAndFalseInAnyLetterCase) {
    struct Case {
        const char* name;
        bool ok;
        bool value;
    };
    // The whole stripped text has to be the word, so Truee, True. and Fals fail, and so do 1 and
    // yes. The tab and line feed around False are written as character references, since literal
    // ones in an attribute would reach the reader as spaces.
    const Case cases[] = {
        {"True", true, true},         {"False", true, false},       {"paddedTrue", true, true},
        {"trailingTrue", true, true}, {"lowerTrue", true, true},    {"upperFalse", true, false},
        {"mixedTrue", true, true},    {"tabbedFalse", true, false}, {"longerTrue", false, false},
        {"dottedTrue", false, false}, {"shortFalse", false, false}, {"one", false, false},
        {"yes", false, false},        {"empty", false, false},      {"missing", false, false},
    };
    for (const Case& c : cases) {
        // With one start value alone, a failed read that wrote that same value would look
        // untouched.
        for (const bool before : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (before ? " over true" : " over false"));
            bool value = before;
            EXPECT_EQ(probe.GetNodeAttribute(element, c.name, value), c.ok);
            EXPECT_EQ(value, c.ok ? c.value : before);
        }
    }
    bool value = true;
    EXPECT_FALSE(probe.GetNodeAttribute(none, "True", value));
    EXPECT_TRUE(value);
}

// Reals are read with "." whatever the process locale, and "," is refused
// rather than read as a smaller number.
class AttributeReadersLocale : public CommaDecimalLocale {};

TEST_F(AttributeReadersLocale, RealsIgnoreTheProcessLocale) {
    ParsedXml xml{kAttributes};
    Probe probe;
    double wide = 0;
    float narrow = 0;
    EXPECT_TRUE(probe.GetNodeAttribute(xml.Root(), "real", wide));
    EXPECT_TRUE(probe.GetNodeAttribute(xml.Root(), "real", narrow));
    EXPECT_EQ(wide, 2.5);
    EXPECT_EQ(narrow, 2.5f);
    // Both variables still hold 2.5 from the reads above, which serves as the sentinel: a text
    // read only up to the comma would have left 2.
    EXPECT_FALSE(probe.GetNodeAttribute(xml.Root(), "comma", wide));
    EXPECT_FALSE(probe.GetNodeAttribute(xml.Root(), "comma", narrow));
    EXPECT_EQ(wide, 2.5);
    EXPECT_EQ(narrow, 2.5f);
}

// ---- value readers ---------------------------------------------------------

TEST(HXMXmlRestoratorA, ValueReadersTakeTheOnlyTextChildAsItIs) {
    ParsedXml xml(R"(<R>
        <twelve>12</twelve>
        <blanks>  12  </blanks>
        <word>abc</word>
        <cdata><![CDATA[12]]></cdata>
        <noChild/>
        <emptyText/>
        <textAndComment>12<!--c--></textAndComment>
        <commentOnly><!--12--></commentOnly>
        <elementOnly><twelve>12</twelve></elementOnly>
        <huge>99999999999</huge>
    </R>)");
    ASSERT_NE(xml.Root(), nullptr);

    // A text child of no characters can only be built, not parsed.
    QELIDOMElement_var emptyText = Child(xml.Root(), "emptyText");
    QELIDOMText_var text;
    ASSERT_GE(xml.Document()->createTextNode("", text), 0);
    ASSERT_GE(emptyText->appendChild(text), 0);

    struct Case {
        const char* tag;
        bool ok;
        const char* text;
        // Separate from ok, because text that is no int is still text: abc and 99999999999 are
        // read as strings and refused as numbers.
        bool intOk;
        int number;
    };
    // The sole child must be text or CDATA with at least one character. 12 followed by a comment
    // makes two children and fails, and elementOnly fails although a 12 lies one level down. In
    // blanks the string keeps its blanks while the int reader skips them.
    const Case cases[] = {
        {"twelve", true, "12", true, 12},        {"blanks", true, "  12  ", true, 12},
        {"word", true, "abc", false, 0},         {"cdata", true, "12", true, 12},
        {"huge", true, "99999999999", false, 0}, {"noChild", false, "", false, 0},
        {"emptyText", false, "", false, 0},      {"textAndComment", false, "", false, 0},
        {"commentOnly", false, "", false, 0},    {"elementOnly", false, "", false, 0},
        {"absent", false, "", false, 0},  // a null element
    };
    Probe probe;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        QELIDOMElement_var element = Child(xml.Root(), c.tag);
        QELUnicodeString value("junk");
        KOVAString wide(u"junk");
        Gk_ROString narrow("junk");
        int number = 777;
        EXPECT_EQ(probe.GetValueNode(element, value), c.ok);
        EXPECT_EQ(probe.GetValueNode(element, wide), c.ok);
        EXPECT_EQ(probe.GetValueNode(element, narrow), c.ok);
        EXPECT_EQ(narrow, Gk_ROString(c.text));
        EXPECT_EQ(probe.GetValueNode(element, number), c.intOk);
        EXPECT_EQ(value, c.text);
        EXPECT_EQ(wide, HXMStringUtilities::QELUnicodeStringToKOVAString(c.text));
        EXPECT_EQ(number, c.intOk ? c.number : 777);
    }
}

// The typed value readers convert as the attribute readers do, on the text
// as it is: blanks around a number are skipped, around a word they are not.
TEST(HXMXmlRestoratorA, TypedValueReadersConvertAsTheAttributeReaders) {
    ParsedXml xml(R"(<R>
        <twelve>12</twelve>
        <blanks> 12 </blanks>
        <real>2.5</real>
        <huge>1e40</huge>
        <wide>70000</wide>
        <negative>-1</negative>
        <true>True</true>
        <false>FALSE</false>
        <lowerTrue>true</lowerTrue>
        <mixedFalse>fAlSe</mixedFalse>
        <spacedTrue> True</spacedTrue>
        <newlineFalse>False
</newlineFalse>
        <word>abc</word>
        <noChild/>
    </R>)");
    ASSERT_NE(xml.Root(), nullptr);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* tag;
        bool shortOk;
        unsigned short shortValue;
        // Shared by double and float, as no row separates them: 1e40 succeeds for both, but
        // becomes infinity as a float.
        bool realOk;
        double doubleValue;
        float floatValue;
        bool boolOk;
        bool boolValue;
    };
    // spacedTrue and newlineFalse fail here, whereas the attribute reader strips its text and
    // takes a padded True. 12 is no bool, and 2.5 no unsigned short.
    const Case cases[] = {
        {"twelve", true, 12, true, 12.0, 12.0f, false, false},
        {"blanks", true, 12, true, 12.0, 12.0f, false, false},
        {"real", false, 0, true, 2.5, 2.5f, false, false},
        {"huge", false, 0, true, 1e40, inf, false, false},
        {"wide", false, 0, true, 70000.0, 70000.0f, false, false},
        {"negative", false, 0, true, -1.0, -1.0f, false, false},
        {"true", false, 0, false, 0, 0, true, true},
        {"false", false, 0, false, 0, 0, true, false},
        {"lowerTrue", false, 0, false, 0, 0, true, true},
        {"mixedFalse", false, 0, false, 0, 0, true, false},
        {"spacedTrue", false, 0, false, 0, 0, false, false},
        {"newlineFalse", false, 0, false, 0, 0, false, false},
        {"word", false, 0, false, 0, 0, false, false},
        {"noChild", false, 0, false, 0, 0, false, false},
        {"absent", false, 0, false, 0, 0, false, false},  // a null element
    };
    Probe probe;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        QELIDOMElement_var element = Child(xml.Root(), c.tag);
        unsigned short shortValue = 777;
        double doubleValue = 777;
        float floatValue = 777;
        bool boolValue = true;
        bool boolAgain = false;
        EXPECT_EQ(probe.GetValueNode(element, shortValue), c.shortOk);
        EXPECT_EQ(probe.GetValueNode(element, doubleValue), c.realOk);
        EXPECT_EQ(probe.GetValueNode(element, floatValue), c.realOk);
        EXPECT_EQ(probe.GetValueNode(element, boolValue), c.boolOk);
        EXPECT_EQ(probe.GetValueNode(element, boolAgain), c.boolOk);
        EXPECT_EQ(shortValue, c.shortOk ? c.shortValue : 777);
        EXPECT_EQ(doubleValue, c.realOk ? c.doubleValue : 777);
        EXPECT_EQ(floatValue, c.realOk ? c.floatValue : 777);
        // Unchanged on failure whichever value the variable held.
        EXPECT_EQ(boolValue, c.boolOk ? c.boolValue : true);
        EXPECT_EQ(boolAgain, c.boolOk ? c.boolValue : false);
    }
}

// Opens the writer's protected text forms, to read back what they write.
struct TextForms : HXMXmlGeneratorA {
    using HXMXmlGeneratorA::AsString;
};

// Sends one integer through AsString and back through both readers for its type, so the writer and
// the readers are held to the same text form.
template <class T>
void ExpectReadBack(T written) {
    const std::string text = TextForms::AsString(written).Str();
    SCOPED_TRACE(text);
    const std::string document = "<v n=\"" + text + "\">" + text + "</v>";
    ParsedXml xml(document.c_str());
    ASSERT_NE(xml.Root(), nullptr);
    Probe probe;
    T fromAttribute = 0;
    T fromValue = 0;
    EXPECT_TRUE(probe.GetNodeAttribute(xml.Root(), "n", fromAttribute));
    EXPECT_TRUE(probe.GetValueNode(xml.Root(), fromValue));
    EXPECT_EQ(fromAttribute, written);
    EXPECT_EQ(fromValue, written);
}

TEST(HXMXmlRestoratorA, SixtyFourBitReadersReadWhatTheWriterWrote) {
    for (long long v :
         {std::numeric_limits<long long>::min(), -1LL, 0LL, std::numeric_limits<long long>::max()})
        ExpectReadBack(v);
    // 4294967296 is 2^32, the first value that needs more than 32 bits, so a reader that went
    // through a 32-bit type could not return it.
    for (unsigned long long v : {0ULL, 4294967296ULL, std::numeric_limits<unsigned long long>::max()})
        ExpectReadBack(v);
    // long has 32 bits on Windows and 64 on 64-bit Linux, so its limits are asked for, not written
    // out.
    for (long v : {std::numeric_limits<long>::min(), std::numeric_limits<long>::max()}) ExpectReadBack(v);
    ExpectReadBack(std::numeric_limits<unsigned long>::max());
    // The fixed-width names stand for long or long long depending on the platform; both must find
    // a reader.
    ExpectReadBack(std::int64_t{-42});
    ExpectReadBack(std::uint64_t{3000000000u});
}

TEST(HXMXmlRestoratorA, SixtyFourBitReadersRefuseWhatDoesNotFit) {
    ParsedXml xml(
        R"(<v big="18446744073709551616" signedBig="9223372036854775808" negative="-1" real="1.5"/>)");
    ASSERT_NE(xml.Root(), nullptr);
    Probe probe;
    long long signedValue = 5;
    unsigned long long unsignedValue = 5;
    // big is 2^64 and signedBig 2^63, each one past the largest value of the unsigned and the
    // signed type. negative is left out here because a signed reader takes it.
    for (const char* name : {"big", "signedBig", "real", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(probe.GetNodeAttribute(xml.Root(), name, signedValue));
    }
    // signedBig is left out, as it fits the unsigned type and is read further down; -1 must not
    // wrap to the largest value.
    for (const char* name : {"big", "negative", "real", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(probe.GetNodeAttribute(xml.Root(), name, unsignedValue));
    }
    EXPECT_EQ(signedValue, 5);
    EXPECT_EQ(unsignedValue, 5u);
    EXPECT_TRUE(probe.GetNodeAttribute(xml.Root(), "signedBig", unsignedValue));
    EXPECT_EQ(unsignedValue, 9223372036854775808ULL);
}

}  // namespace
