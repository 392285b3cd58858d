/*
 * Builds documents node by node through the DOM interface and compares the bytes written for them
 * with literal text, so that each space, line end and escape counts. SetUp gives every test a
 * fresh document with a root; the helpers hang nodes under it, and Written turns the whole tree
 * into a string. Trees too deep to spell out are checked by size, ends or indentation, and refused
 * options by calling write with a path.
 */
#include "DomFixture.h"
#include "QELXMLDOMService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class DomSerializer : public DomFixture {
protected:
    void SetUp() override {
        _document = NewDocument();
        _root = Root(_document);
        // A fatal failure in SetUp keeps the test body from running, so no helper meets a null
        // root.
        ASSERT_NE(_root, nullptr);
        _dir = Folder();
    }

    // Attaches the element before returning it, so calls can nest: Add(Add(e, "f"), "g") puts g in
    // f in e. ASSERT needs a function returning void, hence EXPECT.
    QELIDOMElement_var Add(const QELIDOMElement_var& parent, const char* name) {
        QELIDOMElement_var e;
        EXPECT_EQ(_document->createElement(name, e), QEL_OK);
        EXPECT_EQ(parent->appendChild(e), QEL_OK);
        return e;
    }
    void AddText(const QELIDOMElement_var& parent, const char* text) {
        QELIDOMText_var t;
        EXPECT_EQ(_document->createTextNode(text, t), QEL_OK);
        EXPECT_EQ(parent->appendChild(t), QEL_OK);
    }
    void SetAttribute(const QELIDOMElement_var& element, const char* name, const char* value) {
        QELIDOMAttr_var a;
        EXPECT_EQ(_document->createAttribute(name, a), QEL_OK);
        EXPECT_EQ(a->setValue(value), QEL_OK);
        EXPECT_EQ(element->setAttributeNode(a), QEL_OK);
    }

    std::string Written(bool indented = true) { return SaveToString(_document, indented); }

    QELIDOMDocument_var _document;
    QELIDOMElement_var _root;
    fs::path _dir;
};

// b holds only elements, so its children get their own lines; e holds text, so all in it stays on
// one line, even the element-only f, as added white space would become content.
TEST_F(DomSerializer, IndentsElementContentAndLeavesTextHoldersExact) {
    SetAttribute(Add(_root, "a"), "x", "1");
    QELIDOMElement_var b = Add(_root, "b");
    Add(b, "c");
    AddText(Add(b, "d"), "v");
    QELIDOMElement_var e = Add(_root, "e");
    AddText(e, "mixed ");
    Add(Add(e, "f"), "g");
    AddText(e, " tail");
    AddText(Add(_root, "blank"), "  ");

    EXPECT_EQ(Written(true), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<root>\n"
                             "  <a x=\"1\"/>\n"
                             "  <b>\n"
                             "    <c/>\n"
                             "    <d>v</d>\n"
                             "  </b>\n"
                             "  <e>mixed <f><g/></f> tail</e>\n"
                             "  <blank>  </blank>\n"
                             "</root>\n");
    EXPECT_EQ(Written(false),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<root><a x=\"1\"/><b><c/><d>v</d></b><e>mixed <f><g/></f> tail</e><blank>  </blank></root>\n");
}

TEST_F(DomSerializer, EmptyRootAndEmptyText) {
    EXPECT_EQ(Written(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root/>\n");
    // An empty text node still counts as a child: the root now gets a start and an end tag.
    AddText(_root, "");
    EXPECT_EQ(Written(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root></root>\n");
}

TEST_F(DomSerializer, EscapesWhatWouldNotReadBack) {
    SetAttribute(_root, "q", "a&b<c>d\"e'f\tg\nh\ri");
    SetAttribute(_root, "p", "plain");
    // Quotes, tab and line feed stay as they are in text, unlike the double quote, tab and line
    // feed in q. A carriage return is escaped in both, since a reader would turn a bare one into a
    // line feed.
    AddText(_root, "x&y<z>]]>\"'\t\n\r\xE2\x82\xAC");
    EXPECT_EQ(Written(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<root q=\"a&amp;b&lt;c&gt;d&quot;e'f&#9;g&#10;h&#13;i\" p=\"plain\">"
                         "x&amp;y&lt;z&gt;]]&gt;\"'\t\n&#13;\xE2\x82\xAC</root>\n");
}

TEST_F(DomSerializer, SameDocumentSameBytes) {
    for (int i = 0; i < 200; ++i) {
        QELIDOMElement_var item = Add(_root, "item");
        SetAttribute(item, "n", std::to_string(i).c_str());
        AddText(Add(item, "value"), std::string(static_cast<std::size_t>(i % 17), 'v').c_str());
    }
    const std::string first = Written();
    EXPECT_EQ(Written(), first);
    EXPECT_GT(first.size(), 200u * 30u);
}

TEST_F(DomSerializer, TextLargerThanTheBufferKeepsItsOrder) {
    // Runs longer than the output buffer, with escapes between them.
    std::string text, expected;
    for (int i = 0; i < 3; ++i) {
        // Each run has its own letter and length, so a block written out of turn or cut short
        // shows.
        const std::string run(1500000 + static_cast<std::size_t>(i), static_cast<char>('a' + i));
        text += run + "&";
        expected += run + "&amp;";
    }
    AddText(_root, text.c_str());
    EXPECT_EQ(Written(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>" + expected + "</root>\n");
}

TEST_F(DomSerializer, RefusesUnknownOptionsAndWritesNothing) {
    const fs::path path = _dir / "never.xml";
    struct Case {
        const char* label;
        const char* name;
        const char* value;
    } cases[] = {
        {"encoding", "QELEncoding", "UTF-16"},
        {"indentation", "QELIndentation", "2"},
        {"empty indentation", "QELIndentation", ""},
        {"unknown name", "QELPrettyPrint", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QELListValQELUnicodeString names, values;
        names.Append(c.name);
        values.Append(c.value);
        EXPECT_EQ(_builder->write(_document, Utf8(path).c_str(), names, values), QEL_E_OPTION);
    }
    QELListValQELUnicodeString names, values;
    names.Append("QELEncoding");
    EXPECT_EQ(_builder->write(_document, Utf8(path).c_str(), names, values), QEL_E_OPTION);
    values.Append("UTF-8");
    // The options are complete by now, so the null document is the only thing left to refuse.
    EXPECT_LT(_builder->write(QELIDOMDocument_var(), Utf8(path).c_str(), names, values), 0);
    EXPECT_FALSE(fs::exists(path));
    // Success with the same path and options shows that the refusals, not the path, kept the file
    // away.
    EXPECT_EQ(_builder->write(_document, Utf8(path).c_str(), names, values), QEL_OK);
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(DomSerializer, DeepTreeWritesWithoutRecursion) {
    // Deep enough to overflow any recursive writer's stack; built bottom-up
    // on the last element, which must also stay linear.
    constexpr int kDepth = 1000000;
    QELIDOMElement_var bottom = _root;
    for (int i = 0; i < kDepth; ++i) {
        QELIDOMElement_var e;
        ASSERT_EQ(_document->createElement("d", e), QEL_OK);
        ASSERT_EQ(bottom->appendChild(e), QEL_OK);
        bottom = e;
    }
    const std::string text = Written(false);
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><d><d>";
    // The head without its last 6 characters, then 3 for each start tag, 1 more for the slash of
    // the innermost empty element, 4 for each of the other 999999 end tags, 7 for the root's and 1
    // for the line feed: 7000050 bytes.
    ASSERT_EQ(text.size(), head.size() - 6 + kDepth * 3u + 1 + (kDepth - 1) * 4u + 7 + 1);
    EXPECT_EQ(text.compare(0, head.size(), head), 0);
    EXPECT_EQ(text.compare(text.size() - 16, 16, "</d></d></root>\n"), 0);
}

TEST_F(DomSerializer, IndentStopsGrowingInDeepTrees) {
    // Otherwise a deep tree's file grows with the square of its depth.
    QELIDOMElement_var bottom = _root;
    for (int i = 0; i < 300; ++i) bottom = Add(bottom, "d");
    std::istringstream lines(Written(true));
    std::vector<std::size_t> indents;
    for (std::string line; std::getline(lines, line);) indents.push_back(line.find_first_not_of(' '));
    // One line for the declaration, then two for each of the 301 elements except the innermost,
    // which takes one: 602. Index k + 1 is thus the start tag at depth k.
    ASSERT_EQ(indents.size(), 1u + 2 * 301 - 1);
    EXPECT_EQ(indents[1], 0u);    // <root>
    EXPECT_EQ(indents[11], 20u);  // depth 10
    EXPECT_EQ(indents[250], indents[300]);
    EXPECT_LE(indents[300], 200u);
}

}  // namespace
