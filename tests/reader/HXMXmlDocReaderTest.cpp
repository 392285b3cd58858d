/*
 * Checks how a reader loads a document and hands one of its elements to a restorator. Restore asks
 * the restorator for an element name, looks for it among the root's direct children and then at
 * the root itself, calls RestoreElement on the element found and returns its code; with no match
 * it fails without that call. A successful Initialize has to come first, since Restore on an empty
 * reader raises the null-reference error. Other tests cover copies, repeated loads, a child list
 * changed during the walk and the numeric locale.
 */
#include "HXMXmlDocReader.h"
#include "HXMXmlChildIterator.h"
#include "HXMXmlRestoratorA.h"

#include "CommaDecimalLocale.h"
#include "QELNullReferenceError.h"
#include "TempXmlFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

namespace {

// Reads the "id" attribute of the element it is handed and answers with a
// chosen code.
class IdRestorator : public HXMXmlRestoratorA {
public:
    explicit IdRestorator(QELUnicodeString tag, KOVAResult answer = KOVA_S_OK)
        : _tag(std::move(tag)), _answer(answer) {}

    QELUnicodeString GetElementName() override { return _tag; }
    KOVAResult RestoreElement(QELIDOMElement_var& element) override {
        ++calls;
        // The result is not looked at: an element without an id still counts as a call and gets
        // the chosen code, with id left empty.
        GetNodeAttribute(element, "id", id);
        return _answer;
    }

    int calls = 0;
    QELUnicodeString id;

private:
    QELUnicodeString _tag;
    KOVAResult _answer;
};

// Uses EXPECT because ASSERT needs a function returning void; after a failed load the caller gets
// an empty reader, whose Restore throws. The file object ends with this function, so the tests
// work from what Initialize has already read.
HXMXmlDocReader LoadedReader(const std::string& xml) {
    const TempXmlFile file(xml);
    HXMXmlDocReader reader;
    EXPECT_TRUE(reader.Initialize(file.Path().c_str()).IsSuccess()) << xml;
    return reader;
}

// The element each restorator is handed, or none.
TEST(HXMXmlDocReader, RestoreFindsTheFirstMatchingChildElseTheRoot) {
    struct Case {
        const char* name;
        const char* xml;
        // A std::string, since two rows hold a NUL and a plain char pointer would end there: the 6
        // characters of P, NUL, junk would arrive as P and match the element.
        std::string tag;
        const char* handed;  // id of the element handed over; null: none
    };
    const Case cases[] = {
        {"root itself", R"(<A id="root"><B id="b"/></A>)", "A", "root"},
        {"child before root", R"(<A id="root"><A id="child"/></A>)", "A", "child"},
        {"first of several", R"(<R><B id="1"/><B id="2"/></R>)", "B", "1"},
        {"grandchild not found", R"(<R><C><B id="deep"/></C></R>)", "B", nullptr},
        {"comment, text and instruction skipped", R"(<R><!--B--><?B data?>B<B id="element"/></R>)", "B",
         "element"},
        {"instruction named like the tag is not an element", R"(<R><?B data?></R>)", "B", nullptr},
        {"text node name", R"(<R>text</R>)", "#text", nullptr},
        {"comment node name", R"(<R><!--c--></R>)", "#comment", nullptr},
        {"letter case of a child", R"(<R><b id="lower"/></R>)", "B", nullptr},
        {"letter case of the root", R"(<r id="root"/>)", "R", nullptr},
        {"non-ASCII tag", R"(<R><Straße id="s"/></R>)", "Straße", "s"},
        // No element bears a name with a NUL in it: the text before the NUL
        // is not the name.
        {"embedded NUL, child", R"(<R><P id="p"/></R>)", std::string("P\0junk", 6), nullptr},
        {"embedded NUL, root", R"(<P id="p"/>)", std::string("P\0", 2), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HXMXmlDocReader reader = LoadedReader(c.xml);
        IdRestorator restorator{QELUnicodeString(c.tag)};
        const KOVAResult result = reader.Restore(restorator);
        // No element handed over means both a failure code and no call; the code alone could also
        // have come from the restorator.
        if (c.handed == nullptr) {
            EXPECT_EQ(result, KOVAResult(KOVA_E_FAIL));
            EXPECT_EQ(restorator.calls, 0);
        } else {
            EXPECT_EQ(result, KOVAResult(KOVA_S_OK));
            EXPECT_EQ(restorator.calls, 1);
            EXPECT_EQ(restorator.id, c.handed);
        }
    }
}

TEST(HXMXmlDocReader, RestorePassesOnTheRestoratorsCodeUnchanged) {
    HXMXmlDocReader reader = LoadedReader("<R><A/></R>");
    // GetCode is compared with the exact number, so mapping a code to plain success or failure on
    // the way out would not pass.
    for (const long code : {KOVA_S_OK, KOVA_E_FAIL, 0x1000005L, 7L}) {
        SCOPED_TRACE(code);
        IdRestorator restorator("A", code);
        EXPECT_EQ(reader.Restore(restorator).GetCode(), code);
    }
}

TEST(HXMXmlDocReader, RestoratorsTakeTurnsOnOneReader) {
    HXMXmlDocReader reader = LoadedReader(R"(<R><A id="a"/><B id="b"/></R>)");
    IdRestorator first("A");
    IdRestorator second("B");
    EXPECT_TRUE(reader.Restore(first).IsSuccess());
    EXPECT_TRUE(reader.Restore(second).IsSuccess());
    // Asking again for an element already handed out must find it again: Restore does not use the
    // document up.
    EXPECT_TRUE(reader.Restore(first).IsSuccess());
    EXPECT_EQ(first.id, "a");
    EXPECT_EQ(second.id, "b");
    EXPECT_EQ(first.calls, 2);
}

TEST(HXMXmlDocReader, CopiesShareTheDocument) {
    HXMXmlDocReader copy;
    {
        HXMXmlDocReader original = LoadedReader(R"(<R><A id="a"/></R>)");
        // original and constructed end with this block, yet copy must still reach the document
        // afterwards.
        copy = original;
        HXMXmlDocReader constructed(original);
        IdRestorator restorator("A");
        EXPECT_TRUE(constructed.Restore(restorator).IsSuccess());
    }
    IdRestorator restorator("A");
    EXPECT_TRUE(copy.Restore(restorator).IsSuccess());
    EXPECT_EQ(restorator.id, "a");
}

// Paths of one character or fewer are refused before anything is opened: a
// well-formed file of that name sits in the working directory and is not
// read. Two characters are enough to be parsed.
TEST(HXMXmlDocReader, InitializeRefusesPathsOfOneCharacterOrFewer) {
    namespace fs = std::filesystem;
    const TempXmlFile oneChar(fs::path("x"), "<R/>");
    const TempXmlFile oneNonAsciiChar(fs::u8path(u8"\u00e9"), "<R/>");
    const TempXmlFile twoChars(fs::path("xy"), R"(<R id="two"/>)");

    // The last path is one character but two bytes in UTF-8, so it tells a count of characters
    // from a count of bytes.
    for (const char* path : {"", "x", u8"\u00e9"}) {
        SCOPED_TRACE(path);
        HXMXmlDocReader reader;
        EXPECT_EQ(reader.Initialize(path), KOVAResult(KOVA_E_FAIL));
        IdRestorator restorator("R");
        EXPECT_THROW((void)reader.Restore(restorator), QELNullReferenceError) << "the reader must stay empty";
    }

    HXMXmlDocReader reader;
    EXPECT_EQ(reader.Initialize("xy"), KOVAResult(KOVA_S_OK));
    IdRestorator restorator("R");
    EXPECT_TRUE(reader.Restore(restorator).IsSuccess());
    EXPECT_EQ(restorator.id, "two");
}

TEST(HXMXmlDocReader, InitializeFailsOnMissingOrMalformedFilesReaderStaysEmpty) {
    const TempXmlFile malformed("<R><A></R>");
    const TempXmlFile empty("");
    const TempXmlFile text("no markup at all");
    const std::string missing = malformed.Path() + ".missing";
    for (const std::string& path : {missing, malformed.Path(), empty.Path(), text.Path()}) {
        SCOPED_TRACE(path);
        HXMXmlDocReader reader;
        EXPECT_EQ(reader.Initialize(path.c_str()), KOVAResult(KOVA_E_FAIL));
        IdRestorator restorator("R");
        EXPECT_THROW((void)reader.Restore(restorator), QELNullReferenceError);
        EXPECT_EQ(restorator.calls, 0);
    }
}

// A failed second Initialize reports the failure and leaves the first
// document in place.
TEST(HXMXmlDocReader, FailedSecondInitializeKeepsTheEarlierDocument) {
    const TempXmlFile good(R"(<R><A id="first"/></R>)");
    const TempXmlFile malformed("<R><A id=\"second\"></R>");
    const TempXmlFile other(R"(<R><A id="other"/></R>)");

    HXMXmlDocReader reader;
    ASSERT_TRUE(reader.Initialize(good.Path().c_str()).IsSuccess());
    // Three ways to fail: a parse error, a missing file and a path that is too short. After each
    // one Restore must still give the id first; the malformed file carries second, so a partly
    // read replacement would show.
    for (const std::string& path : {malformed.Path(), malformed.Path() + ".missing", std::string("x")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(reader.Initialize(path.c_str()), KOVAResult(KOVA_E_FAIL));
        IdRestorator restorator("A");
        EXPECT_TRUE(reader.Restore(restorator).IsSuccess());
        EXPECT_EQ(restorator.id, "first");
    }

    // A successful one replaces it.
    ASSERT_TRUE(reader.Initialize(other.Path().c_str()).IsSuccess());
    IdRestorator restorator("A");
    EXPECT_TRUE(reader.Restore(restorator).IsSuccess());
    EXPECT_EQ(restorator.id, "other");
}

// A restorator that moves the children it walks away shortens the live list
// under its iterator, whose length was read once: Next raises the
// null-reference error past the shortened list, out through Restore.
TEST(HXMXmlDocReader, MovingChildrenAwayWhileIteratingRaisesThroughRestore) {
    class Mover : public HXMXmlRestoratorA {
    public:
        QELUnicodeString GetElementName() override { return QELUnicodeString("R"); }
        KOVAResult RestoreElement(QELIDOMElement_var& root) override {
            QELIDOMElement_var box;
            if (!GetNode(root, "Box", box)) return KOVA_E_FAIL;
            HXMXmlChildIterator parts(root, QELUnicodeString("P"));
            // The length of 4 was read when parts was built. Index 0 gives the first P, and moving
            // it leaves P, P, Box; index 1 gives what was the third P, and moving it leaves P,
            // Box; index 2 is past the end, so Next throws and one P stays behind.
            while (parts.Next()) {
                ++moved;
                box->appendChild(parts.Current());
            }
            return KOVA_S_OK;
        }
        int moved = 0;
    };
    HXMXmlDocReader reader = LoadedReader("<R><P/><P/><P/><Box/></R>");
    Mover mover;
    EXPECT_THROW((void)reader.Restore(mover), QELNullReferenceError);
    EXPECT_EQ(mover.moved, 2) << "the first, then the third, which the move brought to the second position";
    // The exception must leave the reader usable. <R> has no child named R, so this Restore falls
    // back to the root.
    IdRestorator after("R");
    EXPECT_TRUE(reader.Restore(after).IsSuccess());
}

// The restorator's element lookup is done under the caller's locale and its
// reading under the fixed one.
class HXMXmlDocReaderLocale : public CommaDecimalLocale {};

TEST_F(HXMXmlDocReaderLocale, OnlyRestoreElementRunsUnderTheFixedNumericLocale) {
    // Records the decimal separator in force during each callback, by printing a number rather
    // than by asking which locale is set.
    class LocaleProbe : public HXMXmlRestoratorA {
    public:
        QELUnicodeString GetElementName() override {
            nameSeparator = Separator();
            return "A";
        }
        KOVAResult RestoreElement(QELIDOMElement_var& element) override {
            restoreSeparator = Separator();
            GetNodeAttribute(element, "count", count);
            return KOVA_S_OK;
        }
        static char Separator() {
            char text[16] = {};
            std::snprintf(text, sizeof text, "%.1f", 2.5);
            // 2.5 prints as three characters, so the separator is at index 1 whichever one it is.
            return text[1];
        }
        // Zero is no separator, so a callback that never ran fails the comparison.
        char nameSeparator = 0;
        char restoreSeparator = 0;
        int count = 0;
    };

    HXMXmlDocReader reader = LoadedReader(R"(<R><A count="3"/></R>)");
    LocaleProbe probe;
    EXPECT_TRUE(reader.Restore(probe).IsSuccess());
    EXPECT_EQ(probe.nameSeparator, ',');
    // Without per-thread locales the override covers the platform's own
    // conversions only, not the C runtime's printf.
    if (HasPerThreadLocales()) {
        EXPECT_EQ(probe.restoreSeparator, '.');
    }
    EXPECT_EQ(probe.count, 3);
    EXPECT_EQ(LocaleProbe::Separator(), ',') << "the caller's locale is back after Restore";
}

}  // namespace
