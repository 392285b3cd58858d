/*
 * Drives HXMXmlDocWriter through its public calls and checks the outcome both in the live DOM,
 * through the dom:: helpers, and in what Save or SaveToString produces. Tests that need a usable
 * document start from InitializedWriter, then add nodes, values and attributes below its root.
 * Failing calls are checked for their result code and also for what they leave behind: the tree,
 * the attributes, the target file and the caller's out reference. Writers that were copied or
 * assigned share one document, and several tests depend on comparing the very same document or
 * element rather than equal names.
 */
#include "HXMXmlDocWriter.h"

#include "DomInspection.h"
#include "ParsedXml.h"
#include "TempXmlFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// A writer initialized without header, and its root.
struct InitializedWriter {
    // Stores the result instead of asserting it, so a test that depends on a successful start has
    // to check `result` itself. After a refused name the root of this fresh writer is null.
    explicit InitializedWriter(const char* rootName = "Product") {
        result = writer.Initialize(QELUnicodeString(rootName), false);
        root = writer.GetRoot();
    }
    HXMXmlDocWriter writer;
    KOVAResult result;
    QELIDOMElement_var root;
};

// Borrows an element from a parsed document, because a writer without a document cannot supply a
// parent. The failures therefore come from the missing document and not from a null parent.
TEST(HXMXmlDocWriter, NeverInitializedFailsEverywhereAndLeavesOutReferences) {
    ParsedXml foreign("<foreign/>");
    ASSERT_NE(foreign.Root(), nullptr);
    QELIDOMElement_var parent = foreign.Root();

    HXMXmlDocWriter writer;
    // Starts out non-null, so that a call which cleared or replaced the reference before failing
    // would be noticed.
    QELIDOMElement_var out = foreign.Root();
    EXPECT_FALSE(writer.AddNode(parent, QELUnicodeString("a"), out).IsSuccess());
    EXPECT_EQ(out, foreign.Root());
    EXPECT_FALSE(writer.AddValueNode(parent, QELUnicodeString("a"), QELUnicodeString("v"), out).IsSuccess());
    EXPECT_EQ(out, foreign.Root());
    EXPECT_FALSE(writer.AddNodeAttribute(parent, QELUnicodeString("a"), QELUnicodeString("v")).IsSuccess());
    EXPECT_EQ(dom::AttributeCount(parent), 0u);
    EXPECT_TRUE(dom::ChildNodes(parent).empty()) << "nothing may be added to an element of another document";

    // The file has known content beforehand, which shows that Save gives up before it opens or
    // truncates the target.
    TempXmlFile target("untouched");
    EXPECT_EQ(writer.Save(QELUnicodeString(target.Path().c_str())).GetCode(), KOVA_E_FAIL);
    EXPECT_EQ(dom::ReadBytes(target.Path()), "untouched");

    EXPECT_EQ(writer.GetRoot(out).GetCode(), KOVA_E_FAIL);
    EXPECT_EQ(out, foreign.Root());
    // These two getters have no result code, so null is their way to report that there is no
    // document.
    EXPECT_EQ(writer.GetRoot(), nullptr);
    EXPECT_EQ(writer.GetDocument(), nullptr);
}

TEST(HXMXmlDocWriter, InitializeWithoutHeaderMakesABareRootThatSavesAndParsesBack) {
    InitializedWriter w("ProductStructure");
    ASSERT_EQ(w.result.GetCode(), KOVA_S_OK);
    ASSERT_NE(w.root, nullptr);
    EXPECT_EQ(dom::Name(w.root), "ProductStructure");
    EXPECT_TRUE(dom::ChildNodes(w.root).empty());
    EXPECT_EQ(dom::AttributeCount(w.root), 0u);

    // Compares the elements themselves: the root must be the element the document holds, not a
    // detached one of the same name.
    QELIDOMElement_var documentElement;
    w.writer.GetDocument()->getDocumentElement(documentElement);
    EXPECT_EQ(documentElement, w.root);
    QELIDOMElement_var out;
    EXPECT_EQ(w.writer.GetRoot(out).GetCode(), KOVA_S_OK);
    EXPECT_EQ(out, w.root);

    // Starts empty, and an empty file is not well-formed XML, so a Save that wrote nothing could
    // not yield the root expected below.
    TempXmlFile file("");
    ASSERT_EQ(w.writer.Save(QELUnicodeString(file.Path().c_str())).GetCode(), KOVA_S_OK);
    QELIDOMElement_var saved = dom::ParseFile(file.Path());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(dom::Name(saved), "ProductStructure");
    EXPECT_TRUE(dom::ChildNodes(saved).empty());
    EXPECT_EQ(dom::AttributeCount(saved), 0u);
}

TEST(HXMXmlDocWriter, InitializeFailsForRootNamesTheDomRefuses) {
    // Each entry breaks the XML rules for names in its own way: no character at all, a leading
    // digit, a blank, and a markup character.
    for (const char* name : {"", "1st", "two words", "a<b"}) {
        SCOPED_TRACE(name);
        HXMXmlDocWriter writer;
        // Asks for the header, unlike the other tests here, so a refused root name must also fail
        // on that path and leave neither a document nor a root behind.
        EXPECT_EQ(writer.Initialize(QELUnicodeString(name), true).GetCode(), KOVA_E_FAIL);
        EXPECT_EQ(writer.GetDocument(), nullptr);
        EXPECT_EQ(writer.GetRoot(), nullptr);
    }
}

TEST(HXMXmlDocWriter, SecondInitializeStartsANewDocumentEarlierCopiesKeepTheirs) {
    InitializedWriter w("First");
    // Copied before the second Initialize, so it holds the first document. Initialize must give
    // the writer a new document and not empty the shared one, or this copy would lose its root.
    HXMXmlDocWriter before(w.writer);
    ASSERT_EQ(w.writer.Initialize(QELUnicodeString("Second"), false).GetCode(), KOVA_S_OK);
    // The root is fetched again because w.root was taken earlier and still refers to the first
    // document's element.
    EXPECT_EQ(dom::Name(w.writer.GetRoot()), "Second");
    EXPECT_NE(w.writer.GetDocument(), before.GetDocument());
    EXPECT_EQ(dom::Name(before.GetRoot()), "First");

    // A failed Initialize keeps the root it had.
    EXPECT_FALSE(w.writer.Initialize(QELUnicodeString(""), false).IsSuccess());
    EXPECT_EQ(dom::Name(w.writer.GetRoot()), "Second");
}

// Covers both ways a child can fail to arrive. With a null parent the out reference stays as it
// was; with a parent that refuses the child it is replaced by the new, unattached element.
TEST(HXMXmlDocWriter, AddNodeAppendsInCallOrderAndRefusesNullParentsAndBadNames) {
    InitializedWriter w;
    QELIDOMElement_var first;
    QELIDOMElement_var second;
    ASSERT_EQ(w.writer.AddNode(w.root, QELUnicodeString("Part"), first).GetCode(), KOVA_S_OK);
    ASSERT_EQ(w.writer.AddNode(w.root, QELUnicodeString("Assembly"), second).GetCode(), KOVA_S_OK);
    QELIDOMElement_var nested;
    ASSERT_EQ(w.writer.AddNode(first, QELUnicodeString("Part"), nested).GetCode(), KOVA_S_OK);
    EXPECT_EQ(dom::ChildNames(w.root), (Names{"Part", "Assembly"}));
    // Checks identity and not just the name: the element handed back is the one in the tree, so
    // that adding to it below really nests.
    EXPECT_EQ(dom::ChildElements(w.root)[0], first);
    EXPECT_EQ(dom::ChildNames(first), (Names{"Part"}));

    QELIDOMElement_var nullParent;
    // Preset to a known element, so that "left alone" can be told from "set to null".
    QELIDOMElement_var out = first;
    EXPECT_EQ(w.writer.AddNode(nullParent, QELUnicodeString("Orphan"), out).GetCode(), KOVA_E_FAIL);
    EXPECT_EQ(out, first);
    EXPECT_EQ(
        w.writer.AddValueNode(nullParent, QELUnicodeString("Orphan"), QELUnicodeString("v"), out).GetCode(),
        KOVA_E_FAIL);
    EXPECT_EQ(out, first);
    EXPECT_EQ(w.writer.AddNode(w.root, QELUnicodeString("bad name"), out).GetCode(), KOVA_E_FAIL);
    EXPECT_EQ(w.writer.AddValueNode(w.root, QELUnicodeString(""), QELUnicodeString("v"), out).GetCode(),
              KOVA_E_FAIL);
    // One check for the four refused calls above: none of them may have added anything under the
    // root.
    EXPECT_EQ(dom::ChildNames(w.root), (Names{"Part", "Assembly"}));

    // A parent that refuses the child: the new element is handed back all
    // the same, outside any tree.
    ParsedXml foreign("<foreign/>");
    // Set again because the bad-name calls have used `out` as well, and what they left in it is
    // not checked.
    out = first;
    EXPECT_EQ(w.writer.AddNode(foreign.Root(), QELUnicodeString("Stray"), out).GetCode(), KOVA_E_FAIL);
    ASSERT_NE(out, nullptr);
    // Shows that the reference did change, unlike after a null parent. A caller therefore cannot
    // take a changed reference as a sign of success and must look at the result.
    EXPECT_NE(out, first);
    EXPECT_EQ(dom::Name(out), "Stray");
    EXPECT_TRUE(dom::ChildNodes(foreign.Root()).empty());
    EXPECT_EQ(dom::ChildNames(w.root), (Names{"Part", "Assembly"}));
}

TEST(HXMXmlDocWriter, AddValueNodeWritesOneTextChildEvenWhenEmpty) {
    InitializedWriter w;
    struct Case {
        const char* name;
        const char* text;
    };
    // The non-ASCII row has characters of two, three and four UTF-8 bytes; the last lies outside
    // the 16-bit range and needs a surrogate pair in UTF-16. Its literal is split before the "e"
    // because that letter is a hex digit and would otherwise be read as part of the \x9F escape.
    const Case cases[] = {
        {"plain", "Bracket"},
        {"empty", ""},
        {"blanks kept", "  padded \t"},
        {"markup characters", "a < b && \"c\" > 'd'"},
        {"non-ASCII", "Gr\xC3\xB6\xC3\x9F"
                      "e \xE2\x82\xAC \xF0\x9F\x94\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QELIDOMElement_var element;
        ASSERT_EQ(w.writer.AddValueNode(w.root, QELUnicodeString("Value"), QELUnicodeString(c.text), element)
                      .GetCode(),
                  KOVA_S_OK);
        EXPECT_EQ(dom::ValueText(element), c.text);
        // Every round appends another "Value" under the same root, so the newest element must be
        // the last child.
        EXPECT_EQ(dom::ChildElements(w.root).back(), element);
    }
}

TEST(HXMXmlDocWriter, AddValueNodeWithRefusedTextKeepsTheEmptyElement) {
    InitializedWriter w;
    QELIDOMElement_var element;
    // XML 1.0 does not allow the control character 0x07 in text, not even escaped. The element is
    // already in the tree when its text is refused, so a caller that simply repeats the call with
    // better text ends up with two elements.
    EXPECT_EQ(w.writer.AddValueNode(w.root, QELUnicodeString("Value"), QELUnicodeString("bell\x07"), element)
                  .GetCode(),
              KOVA_E_FAIL);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(dom::ChildElements(w.root), std::vector<QELIDOMElement_var>{element});
    EXPECT_TRUE(dom::ChildNodes(element).empty());
}

TEST(HXMXmlDocWriter, AddNodeAttributeSetsReplacesAndRefuses) {
    InitializedWriter w;
    ASSERT_EQ(w.writer.AddNodeAttribute(w.root, QELUnicodeString("Mass"), QELUnicodeString("1.5")).GetCode(),
              KOVA_S_OK);
    ASSERT_EQ(w.writer.AddNodeAttribute(w.root, QELUnicodeString("Unit"), QELUnicodeString("kg")).GetCode(),
              KOVA_S_OK);
    // Sets "Mass" a second time: the value changes from 1.5 to 2.5 while the count stays at two,
    // so the attribute is replaced and not duplicated.
    ASSERT_EQ(w.writer.AddNodeAttribute(w.root, QELUnicodeString("Mass"), QELUnicodeString("2.5")).GetCode(),
              KOVA_S_OK);
    EXPECT_EQ(dom::AttributeCount(w.root), 2u);
    EXPECT_EQ(dom::Attribute(w.root, "Mass"), "2.5");
    EXPECT_EQ(dom::Attribute(w.root, "Unit"), "kg");

    QELIDOMElement_var nullElement;
    EXPECT_EQ(w.writer.AddNodeAttribute(nullElement, QELUnicodeString("a"), QELUnicodeString("v")).GetCode(),
              KOVA_E_FAIL);
    EXPECT_EQ(
        w.writer.AddNodeAttribute(w.root, QELUnicodeString("bad name"), QELUnicodeString("v")).GetCode(),
        KOVA_E_FAIL);
    // A value XML cannot carry is refused and the attribute not attached.
    EXPECT_EQ(w.writer.AddNodeAttribute(w.root, QELUnicodeString("Note"), QELUnicodeString("\x01")).GetCode(),
              KOVA_E_FAIL);
    // "<missing>" is what the helper gives for an absent attribute, which keeps it apart from one
    // that is present but empty.
    EXPECT_EQ(dom::Attribute(w.root, "Note"), "<missing>");
    EXPECT_EQ(dom::AttributeCount(w.root), 2u);
}

// An element of another writer's document cannot take this writer's
// attribute: the DOM refuses it, and so does the writer, instead of
// reporting a success that set nothing.
TEST(HXMXmlDocWriter, AddNodeAttributeOnAnotherDocumentsElementFails) {
    InitializedWriter main;
    HXMXmlDocWriter side;
    ASSERT_EQ(side.Initialize(QELUnicodeString("Side"), false).GetCode(), KOVA_S_OK);
    QELIDOMElement_var sideRoot = side.GetRoot();
    EXPECT_EQ(
        main.writer.AddNodeAttribute(sideRoot, QELUnicodeString("Mass"), QELUnicodeString("1.5")).GetCode(),
        KOVA_E_FAIL);
    // Neither root may gain the attribute: not the one it was meant for, and not the root of the
    // writer that was asked.
    EXPECT_EQ(dom::AttributeCount(sideRoot), 0u);
    EXPECT_EQ(dom::AttributeCount(main.root), 0u);
    std::string text;
    // Comparing the whole text also pins the declaration, the short form of an empty root and the
    // final line break.
    ASSERT_EQ(side.SaveToString(text).GetCode(), KOVA_S_OK);
    EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Side/>\n");
}

TEST(HXMXmlDocWriter, CopiesAndAssignedWritersShareOneDocument) {
    InitializedWriter w;
    HXMXmlDocWriter copy(w.writer);
    HXMXmlDocWriter assigned;
    assigned = w.writer;
    EXPECT_EQ(copy.GetDocument(), w.writer.GetDocument());
    EXPECT_EQ(assigned.GetRoot(), w.root);

    // The parent comes from one writer and is used through another. That works only because they
    // share a document; with separate documents the DOM would refuse the child.
    QELIDOMElement_var root = copy.GetRoot();
    QELIDOMElement_var element;
    ASSERT_EQ(copy.AddValueNode(root, QELUnicodeString("FromCopy"), QELUnicodeString("1"), element).GetCode(),
              KOVA_S_OK);
    ASSERT_EQ(assigned.AddNode(root, QELUnicodeString("FromAssigned"), element).GetCode(), KOVA_S_OK);
    EXPECT_EQ(dom::ChildNames(w.root), (Names{"FromCopy", "FromAssigned"}));

    TempXmlFile throughOriginal("");
    TempXmlFile throughCopy("");
    ASSERT_TRUE(w.writer.Save(QELUnicodeString(throughOriginal.Path().c_str())).IsSuccess());
    ASSERT_TRUE(copy.Save(QELUnicodeString(throughCopy.Path().c_str())).IsSuccess());
    EXPECT_EQ(dom::ReadBytes(throughOriginal.Path()), dom::ReadBytes(throughCopy.Path()));
}

TEST(HXMXmlDocWriter, CopyKeepsTheDocumentAliveAfterTheOriginalGoes) {
    HXMXmlDocWriter copy;
    {
        InitializedWriter w("Kept");
        QELIDOMElement_var element;
        EXPECT_TRUE(
            w.writer.AddValueNode(w.root, QELUnicodeString("Value"), QELUnicodeString("still here"), element)
                .IsSuccess());
        // The assignment must take a share in the document. At the closing brace the original
        // writer, its root and the element reference all go, and `copy` is what still holds the
        // document in this test.
        copy = w.writer;
    }
    ASSERT_NE(copy.GetRoot(), nullptr);
    EXPECT_EQ(dom::ValueText(dom::Child(copy.GetRoot(), "Value")), "still here");
}

TEST(HXMXmlDocWriter, SaveWritesTheSameDocumentToEachPathAndFailsOnAnUnwritableOne) {
    InitializedWriter w;
    QELIDOMElement_var element;
    EXPECT_TRUE(w.writer.AddValueNode(w.root, QELUnicodeString("Name"), QELUnicodeString("Bracket"), element)
                    .IsSuccess());
    TempXmlFile first("");
    TempXmlFile second("");
    ASSERT_EQ(w.writer.Save(QELUnicodeString(first.Path().c_str())).GetCode(), KOVA_S_OK);
    // The second save must give the same bytes, so saving may not change the document or use it
    // up.
    ASSERT_EQ(w.writer.Save(QELUnicodeString(second.Path().c_str())).GetCode(), KOVA_S_OK);
    EXPECT_EQ(dom::ReadBytes(first.Path()), dom::ReadBytes(second.Path()));
    EXPECT_EQ(dom::ValueText(dom::Child(dom::ParseFile(second.Path()), "Name")), "Bracket");

    // The folder in this path does not exist, so the save must fail with a code and not create the
    // folder.
    const std::string missingFolder = first.Path() + ".missing/out.xml";
    EXPECT_EQ(w.writer.Save(QELUnicodeString(missingFolder.c_str())).GetCode(), KOVA_E_FAIL);
}

// A small realistic document: nested nodes with attributes and value
// elements whose texts must come back exactly.
TEST(HXMXmlDocWriter, SavedRealisticDocumentIsIndentedUtf8AndReadsBackExactly) {
    InitializedWriter w("ProductStructure");
    struct Value {
        const char* tag;
        const char* text;
    };
    // Texts that a save could easily damage: characters beyond ASCII, blanks at both ends that
    // indentation must not swallow or extend, markup characters that need escaping, and no text at
    // all.
    const Value values[] = {
        {"PartNumber", "BRK-0042"},
        {"Description", "Mounting bracket, left \xE2\x80\x93 St\xC3\xA4hl"},
        {"Material", "  S235JR  "},
        {"Formula", "mass < 2 kg && length > 10 mm"},
        {"Empty", ""},
    };
    QELIDOMElement_var part;
    ASSERT_TRUE(w.writer.AddNode(w.root, QELUnicodeString("Part"), part).IsSuccess());
    ASSERT_TRUE(w.writer.AddNodeAttribute(part, QELUnicodeString("Id"), QELUnicodeString("7")).IsSuccess());
    ASSERT_TRUE(
        w.writer.AddNodeAttribute(part, QELUnicodeString("Name"), QELUnicodeString("\"Left\" & <right>"))
            .IsSuccess());
    for (const Value& v : values) {
        QELIDOMElement_var element;
        ASSERT_TRUE(w.writer.AddValueNode(part, QELUnicodeString(v.tag), QELUnicodeString(v.text), element)
                        .IsSuccess());
    }

    TempXmlFile file("");
    ASSERT_EQ(w.writer.Save(QELUnicodeString(file.Path().c_str())).GetCode(), KOVA_S_OK);
    const std::string bytes = dom::ReadBytes(file.Path());
    EXPECT_NE(bytes.find("UTF-8"), std::string::npos) << bytes;
    // Two spaces stand for one level below the root; they belong between elements and must not end
    // up in the value texts checked further down.
    EXPECT_NE(bytes.find("\n  <Part"), std::string::npos) << "children are indented:\n" << bytes;
    EXPECT_NE(bytes.find("St\xC3\xA4hl"), std::string::npos) << "text is stored as UTF-8, not escaped:\n"
                                                             << bytes;

    QELIDOMElement_var saved = dom::ParseFile(file.Path());
    ASSERT_NE(saved, nullptr) << bytes;
    QELIDOMElement_var savedPart = dom::Child(saved, "Part");
    ASSERT_NE(savedPart, nullptr);
    EXPECT_EQ(dom::Attribute(savedPart, "Id"), "7");
    EXPECT_EQ(dom::Attribute(savedPart, "Name"), "\"Left\" & <right>");
    const std::vector<QELIDOMElement_var> children = dom::ChildElements(savedPart);
    // Has to stop the test on a mismatch, because the loop uses one index for both the children
    // and the expected values. It also relies on the children coming back in the order they were
    // added.
    ASSERT_EQ(children.size(), std::size(values));
    for (std::size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(values[i].tag);
        EXPECT_EQ(dom::Name(children[i]), values[i].tag);
        if (*values[i].text == '\0') {
            // An empty text node has no form of its own in a file.
            EXPECT_TRUE(dom::ChildNodes(children[i]).empty() || dom::ValueText(children[i]).empty());
        } else {
            EXPECT_EQ(dom::ValueText(children[i]), values[i].text);
        }
    }
}

}  // namespace
