// Reading names and values where the document holds them: lookups by
// narrow name, value views, the search of a child list by tag.
#include "ParsedXml.h"
#include "QELIDOMAttr.h"
#include "QELIDOMNodeList.h"
#include "QELIDOMText.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

TEST(DomElement, GetAttributeFindsTheNameTheDocumentInterned) {
    ParsedXml xml(R"(<r a="1" e="" s=" x " a-name-of-twenty-bytes="20"><c b="2"/></r>)");
    ASSERT_NE(xml.Root(), nullptr);
    struct Case {
        const char* name;
        bool found;
        const char* value;
    };
    const Case cases[] = {
        {"a", true, "1"},
        {"e", true, ""},
        {"s", true, " x "},  // as it is; stripping is the reader's business
        {"a-name-of-twenty-bytes", true, "20"},
        {"b", false, ""},      // interned, but on another element
        {"c", false, ""},      // interned as a tag
        {"A", false, ""},      // letter case counts
        {"never", false, ""},  // never interned
        {"", false, ""},
        {nullptr, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        std::string_view value = "unchanged";
        EXPECT_EQ(xml.Root()->getAttribute(c.name, value), c.found);
        EXPECT_EQ(value, c.found ? c.value : "unchanged");

        QELIDOMAttr_var narrow;
        EXPECT_EQ(xml.Root()->getAttributeNode(c.name, narrow), QEL_OK);
        EXPECT_EQ(narrow != nullptr, c.found);
        if (c.name != nullptr) {
            QELIDOMAttr_var wide;
            xml.Root()->getAttributeNode(QELUnicodeString(c.name), wide);
            EXPECT_EQ(narrow, wide) << "both overloads give the same node";
        }
    }
}

TEST(DomElement, GetAttributeOnAWideElement) {
    // Enough attributes for the element to index them by name.
    std::string text = "<r";
    for (int i = 0; i < 40; ++i) text += " n" + std::to_string(i) + "=\"v" + std::to_string(i) + "\"";
    text += "><c n40=\"x\"/></r>";
    ParsedXml xml(text.c_str());
    ASSERT_NE(xml.Root(), nullptr);
    for (int i = 0; i < 40; ++i) {
        std::string_view value;
        ASSERT_TRUE(xml.Root()->getAttribute(("n" + std::to_string(i)).c_str(), value)) << i;
        EXPECT_EQ(value, "v" + std::to_string(i));
    }
    std::string_view value = "unchanged";
    EXPECT_FALSE(xml.Root()->getAttribute("n40", value));
    EXPECT_EQ(value, "unchanged");
}

TEST(DomElement, GetAttributeOfNamesLongSinceInterned) {
    // More names than the document keeps at hand: the first ones are found
    // in its name table, on narrow elements as on the rest.
    std::string text = "<r>";
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        text += "<e a" + n + "=\"x" + n + "\" b" + n + "=\"y" + n + "\"/>";
    }
    text += "</r>";
    ParsedXml xml(text.c_str());
    ASSERT_NE(xml.Root(), nullptr);
    QELIDOMNodeList_var children;
    ASSERT_EQ(xml.Root()->getChildNodes(children), QEL_OK);
    for (unsigned int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        QELIDOMNode_var node;
        ASSERT_EQ(children->item(i, node), QEL_OK);
        const QELIDOMElement_var element(node);
        ASSERT_NE(element, nullptr);
        const std::string n = std::to_string(i);
        std::string_view value;
        ASSERT_TRUE(element->getAttribute(("b" + n).c_str(), value));
        EXPECT_EQ(value, "y" + n);
        ASSERT_TRUE(element->getAttribute(("a" + n).c_str(), value));
        EXPECT_EQ(value, "x" + n);
        value = "unchanged";
        EXPECT_FALSE(element->getAttribute(("a" + std::to_string((i + 1) % 300)).c_str(), value));
        EXPECT_EQ(value, "unchanged");
    }
}

// A name is looked for first where it stood on the element it was last
// found on: elements that order their attributes otherwise, have fewer, or
// lack it must still give their own value.
TEST(DomElement, GetAttributeWhereTheNameStandsElsewhere) {
    ParsedXml xml(R"(<r><e a="1" b="2" c="3"/><e c="4" a="5"/><e b="6"/><e a="7" b="8" c="9"/></r>)");
    ASSERT_NE(xml.Root(), nullptr);
    QELIDOMNodeList_var children;
    ASSERT_EQ(xml.Root()->getChildNodes(children), QEL_OK);
    const char* const expected[4][3] = {
        {"1", "2", "3"}, {"5", nullptr, "4"}, {nullptr, "6", nullptr}, {"7", "8", "9"}};
    for (int round = 0; round < 2; ++round) {
        for (unsigned int i = 0; i < 4; ++i) {
            QELIDOMNode_var node;
            ASSERT_EQ(children->item(i, node), QEL_OK);
            const QELIDOMElement_var element(node);
            ASSERT_NE(element, nullptr);
            // c first, then a and b: each lookup moves the guess of its name.
            for (const int name : {2, 0, 1}) {
                const char text[2] = {static_cast<char>('a' + name), '\0'};
                SCOPED_TRACE(std::to_string(i) + text);
                std::string_view value = "unchanged";
                EXPECT_EQ(element->getAttribute(text, value), expected[i][name] != nullptr);
                EXPECT_EQ(value, expected[i][name] != nullptr ? expected[i][name] : "unchanged");
            }
        }
    }
}

TEST(DomElement, GetTextValueOnlyForOneTextChild) {
    struct Case {
        const char* xml;
        bool found;
        const char* text;
    };
    const Case cases[] = {
        {"<v>12</v>", true, "12"},       {"<v> 1 2 </v>", true, " 1 2 "},
        {"<v>a&amp;b</v>", true, "a&b"}, {"<v/>", false, ""},
        {"<v>1<!--c--></v>", false, ""}, {"<v><x/></v>", false, ""},
        {"<v><!--c--></v>", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        ParsedXml xml(c.xml);
        ASSERT_NE(xml.Root(), nullptr);
        std::string_view text = "unchanged";
        EXPECT_EQ(xml.Root()->getTextValue(text), c.found);
        EXPECT_EQ(text, c.found ? c.text : "unchanged");
    }

    // An element whose attributes the document counts: the text follows
    // forty of them.
    std::string wide = "<v";
    for (int i = 0; i < 40; ++i) wide += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    wide += ">40</v>";
    ParsedXml wideXml(wide.c_str());
    ASSERT_NE(wideXml.Root(), nullptr);
    std::string_view wideText;
    EXPECT_TRUE(wideXml.Root()->getTextValue(wideText));
    EXPECT_EQ(wideText, "40");

    // A text child of no characters is still one text child.
    ParsedXml xml("<v/>");
    QELIDOMText_var empty;
    ASSERT_EQ(xml.Document()->createTextNode("", empty), QEL_OK);
    ASSERT_EQ(xml.Root()->appendChild(empty), QEL_OK);
    std::string_view text = "unchanged";
    EXPECT_TRUE(xml.Root()->getTextValue(text));
    EXPECT_EQ(text, "");
}

TEST(DomNodeList, FindElementSearchesARangeByTag) {
    ParsedXml xml(R"(<r><a id="1"/>text<b/><A/><a id="2"/></r>)");
    ASSERT_NE(xml.Root(), nullptr);
    QELIDOMNodeList_var children;
    ASSERT_EQ(xml.Root()->getChildNodes(children), QEL_OK);
    struct Case {
        unsigned int from;
        unsigned int to;
        const char* tag;
        int status;
        unsigned int index;
        const char* id;  // of the element found, null for none
    };
    const Case cases[] = {
        {0, 5, "a", QEL_OK, 0, "1"},
        {1, 5, "a", QEL_OK, 4, "2"},
        {1, 4, "a", QEL_OK, 4, nullptr},  // the match lies past `to`
        {0, 5, "b", QEL_OK, 2, ""},
        {0, 5, "text", QEL_OK, 5, nullptr},  // a text node is no element
        {0, 5, "never", QEL_OK, 5, nullptr},
        {5, 5, "a", QEL_OK, 5, nullptr},
        {0, 9, "never", QEL_E_INDEX, 5, nullptr},  // the list is shorter
        {7, 9, "a", QEL_E_INDEX, 7, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " from " + std::to_string(c.from) + " to " + std::to_string(c.to));
        unsigned int index = 99;
        QELIDOMElement_var element;
        EXPECT_EQ(children->findElement(c.from, c.to, c.tag, index, element), c.status);
        EXPECT_EQ(index, c.index);
        ASSERT_EQ(element != nullptr, c.id != nullptr);
        if (element == nullptr) continue;
        std::string_view id;
        element->getAttribute("id", id);
        EXPECT_EQ(id, c.id);
        QELIDOMNode_var atIndex;
        children->item(index, atIndex);
        EXPECT_EQ(element, atIndex);
    }
}

}  // namespace
