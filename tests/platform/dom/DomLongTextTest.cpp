// One long text node, as embedded data makes it: it reaches the document in
// pieces (a window of the input each, and one per reference), outgrows the
// arena's chunks, then pages of its own that grow in place. At every size
// around those steps it must come back whole, from memory and from a file,
// and save as the bytes it was read from.
#include "DomFixture.h"
#include "StressSize.h"
#include "TempXmlFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using DomLongText = DomFixture;

// A document whose root holds one text of about `size` characters: base64
// characters in lines of 76 ended by `lineEnd`, and, when `references`, a
// reference of each kind now and then. `text` is the text the parser must
// give, `saved` the bytes that saving the document must write.
struct LongText {
    std::string xml;
    std::string text;
    std::string saved;
};

LongText MakeLongText(std::size_t size, const char* lineEnd, bool references) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    LongText out;
    out.text.reserve(size);
    std::string body;
    body.reserve(size + size / 8);
    std::string savedBody;
    savedBody.reserve(size + size / 8);
    std::uint32_t state = 7;
    for (std::size_t i = 0; out.text.size() < size; ++i) {
        if (i % 77 == 76) {
            body += lineEnd;
            savedBody += '\n';
            out.text += '\n';
        } else if (references && i % 4099 == 4098) {
            // Each splits the text, and the piece after it starts anywhere.
            body += "&amp;&#x41;&lt;";
            savedBody += "&amp;A&lt;";
            out.text += "&A<";
        } else {
            state = state * 1103515245u + 12345u;
            const char c = kAlphabet[(state >> 16) & 63];
            body += c;
            savedBody += c;
            out.text += c;
        }
    }
    out.xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>" + body + "</Data>\n";
    out.saved = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>" + savedBody + "</Data>\n";
    return out;
}

// The root's only child's text; empty, and the test failed, when the root
// holds anything else.
std::string OnlyText(const QELIDOMDocument_var& document) {
    QELIDOMElement_var root;
    EXPECT_EQ(document->getDocumentElement(root), QEL_OK);
    if (root == nullptr) return {};
    QELIDOMNodeList_var children;
    EXPECT_EQ(root->getChildNodes(children), QEL_OK);
    unsigned length = 0;
    children->getLength(length);
    EXPECT_EQ(length, 1u);
    QELIDOMNode_var child;
    EXPECT_EQ(root->getFirstChild(child), QEL_OK);
    if (child == nullptr) return {};
    unsigned short type = 0;
    child->getNodeType(type);
    EXPECT_EQ(type, 3);
    QELUnicodeString value;
    EXPECT_EQ(child->getNodeValue(value), QEL_OK);
    return value.Str();
}

TEST_F(DomLongText, ComesBackWholeAndSavesAsReadAtEverySize) {
    // Around the arena's first chunk, its first long run of pages of its
    // own, and each doubling of that run after it, through several MiB;
    // the stress run goes on to tens of MiB.
    std::vector<std::size_t> sizes{
        1,           16 * 1024 - 1,      16 * 1024 + 1,  32 * 1024 + 3, 64 * 1024 - 1,
        64 * 1024,   64 * 1024 + 1,      128 * 1024 + 5, 200 * 1000,    512 * 1024 + 1,
        1000 * 1000, 3 * 1024 * 1024 + 7};
    if (StressRun()) sizes.push_back(std::size_t{50} << 20);
    const struct {
        const char* lineEnd;
        bool references;
    } shapes[] = {{"\n", false}, {"\r\n", true}, {"\r", true}};
    for (const auto& shape : shapes) {
        for (const std::size_t size : sizes) {
            SCOPED_TRACE(std::to_string(size) + (shape.references ? " with references" : "") +
                         (shape.lineEnd[0] == '\r' ? (shape.lineEnd[1] == '\n' ? ", CR LF" : ", CR") : ""));
            const LongText expected = MakeLongText(size, shape.lineEnd, shape.references);
            const QELIDOMDocument_var fromMemory = Parse(expected.xml);
            ASSERT_NE(fromMemory, nullptr);
            EXPECT_TRUE(OnlyText(fromMemory) == expected.text);
            EXPECT_TRUE(SaveToString(fromMemory) == expected.saved);

            const TempXmlFile file(expected.xml);
            QELIDOMDocument_var fromFile;
            const QELListValQELUnicodeString none;
            ASSERT_EQ(_builder->parse(file.Path().c_str(), fromFile, none, none, QELISAXEntityResolver_var(),
                                      QELISAXErrorHandler_var()),
                      QEL_OK)
                << _builder->GetLastErrorMessage();
            EXPECT_TRUE(OnlyText(fromFile) == expected.text);
            EXPECT_TRUE(SaveToString(fromFile) == expected.saved);
        }
    }
}

// Bytes stored after a long text (the next element's text and attribute,
// the next long text) must land beside it, never on it, however often it
// has grown and moved.
TEST_F(DomLongText, TextsAfterALongOneKeepTheirOwnBytes) {
    const LongText first = MakeLongText(700 * 1000, "\n", true);
    const LongText second = MakeLongText(300 * 1000, "\r\n", false);
    const auto bodyOf = [](const std::string& xml) {
        const std::size_t open = xml.find("<Data>") + 6;
        return xml.substr(open, xml.rfind("</Data>") - open);
    };
    const std::string xml = "<r><a>" + bodyOf(first.xml) + "</a><b k=\"v\">short</b><c>" +
                            bodyOf(second.xml) + "</c><d>" + bodyOf(first.xml) + "</d></r>";
    const QELIDOMDocument_var document = Parse(xml);
    const QELIDOMElement_var root = Root(document);
    ASSERT_NE(root, nullptr);
    QELIDOMNodeList_var children;
    ASSERT_EQ(root->getChildNodes(children), QEL_OK);
    const std::string expected[] = {first.text, "short", second.text, first.text};
    for (unsigned i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        QELIDOMNode_var child;
        ASSERT_EQ(children->item(i, child), QEL_OK);
        QELIDOMNode_var text;
        ASSERT_EQ(child->getFirstChild(text), QEL_OK);
        ASSERT_NE(text, nullptr);
        QELUnicodeString value;
        ASSERT_EQ(text->getNodeValue(value), QEL_OK);
        EXPECT_TRUE(value.Str() == expected[i]) << value.Str().size();
    }
    QELIDOMNode_var node;
    ASSERT_EQ(children->item(1, node), QEL_OK);
    const QELIDOMElement_var b(node);
    ASSERT_NE(b, nullptr);
    std::string_view attribute;
    ASSERT_TRUE(b->getAttribute("k", attribute));
    EXPECT_EQ(attribute, "v");
}

// A long attribute value and a long comment gather in the parser's buffer,
// whose pages grow as the text does, before the document copies them.
TEST_F(DomLongText, LongAttributeValuesAndCommentsSaveAsRead) {
    const LongText value = MakeLongText(3 * 1024 * 1024 + 11, "\n", true);
    const auto bodyOf = [](const std::string& xml) {
        const std::size_t open = xml.find("<Data>") + 6;
        return xml.substr(open, xml.rfind("</Data>") - open);
    };
    // Line feeds in a value are normalized to spaces, and saved as such.
    std::string savedValue = bodyOf(value.saved);
    std::replace(savedValue.begin(), savedValue.end(), '\n', ' ');
    std::string comment = bodyOf(value.saved);
    for (std::size_t at = 0; (at = comment.find('&', at)) != std::string::npos;) comment.replace(at, 1, "+");
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string xml = head + "<r v=\"" + bodyOf(value.xml) + "\"><!--" + comment + "--></r>\n";
    const std::string saved = head + "<r v=\"" + savedValue + "\"><!--" + comment + "--></r>\n";
    const QELIDOMDocument_var document = Parse(xml);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(SaveToString(document) == saved);
}

}  // namespace
