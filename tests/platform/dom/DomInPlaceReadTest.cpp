// Reading names and values where the document holds them: lookups by
// narrow name, value views, the search of a child list by tag.
#include "ParsedXml.h"
#include "QELIDOMAttr.h"
#include "QELIDOMNodeList.h"
#include "QELIDOMText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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

// What a narrow-name lookup must give, found without one: the attribute
// by its wide name, the first child element by comparing tags.
struct Found {
    bool attribute = false;
    std::string value;
    const QELIDOMNode* child = nullptr;
};

Found FoundWithoutNarrowLookup(const QELIDOMElement_var& element, const std::string& name) {
    Found found;
    QELIDOMAttr_var attribute;
    element->getAttributeNode(QELUnicodeString(name.c_str()), attribute);
    if (attribute != nullptr) {
        QELUnicodeString value;
        attribute->getValue(value);
        found.attribute = true;
        found.value = std::string(value.View());
    }
    QELIDOMNodeList_var children;
    element->getChildNodes(children);
    unsigned int count = 0;
    children->getLength(count);
    for (unsigned int i = 0; i < count && found.child == nullptr; ++i) {
        QELIDOMNode_var node;
        children->item(i, node);
        const QELIDOMElement_var child(node);
        QELUnicodeString tag;
        if (child != nullptr && child->getTagName(tag) == QEL_OK && tag.View() == name)
            found.child = child.Get();
    }
    return found;
}

// Both narrow lookups of the terminated name `text` on `element`.
Found FoundByNarrowLookup(const QELIDOMElement_var& element, const char* text) {
    Found found;
    std::string_view value;
    found.attribute = element->getAttribute(text, value);
    if (found.attribute) found.value = std::string(value);
    QELIDOMElement_var child;
    element->findChildElement(text, child);
    found.child = child.Get();
    return found;
}

// `name` and its terminator in a block of exactly their size, so that a
// read past the terminator is one past the block (which the address
// sanitizer reports).
std::vector<char> ExactCopy(const std::string& name) {
    std::vector<char> text(name.size() + 1);
    std::memcpy(text.data(), name.c_str(), name.size() + 1);
    return text;
}

// A narrow lookup starts from a guess, the name the thread looked up after
// the last one the time before, which it checks against the text: texts
// that begin like the guess or that it begins like, orders learned, then
// reversed and mixed, texts from any address, long, empty and non-ASCII
// names, an element whose attributes the document counts, and names and
// nodes added after the parse.
TEST(DomElement, NarrowLookupsFromAnyAddress) {
    std::string text =
        R"(<r><e a="1" ab="2" abc="3" é="4" a-name-of-twenty-bytes="5"><ab/><abc/><c/><abc/></e>)"
        R"(<e ab="6" a="7"><é/><abc/></e><e a="8")";
    for (int i = 0; i < 40; ++i) text += " n" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    text += "><ab/></e></r>";
    ParsedXml xml(text.c_str());
    ASSERT_NE(xml.Root(), nullptr);
    QELIDOMNodeList_var list;
    ASSERT_EQ(xml.Root()->getChildNodes(list), QEL_OK);
    std::vector<QELIDOMElement_var> elements;
    for (unsigned int i = 0; i < 3; ++i) {
        QELIDOMNode_var node;
        ASSERT_EQ(list->item(i, node), QEL_OK);
        elements.emplace_back(node);
        ASSERT_NE(elements.back(), nullptr);
    }
    const std::vector<std::string> names = {"a",
                                            "ab",
                                            "abc",
                                            "abcd",
                                            "b",
                                            "",
                                            "é",
                                            "\xC3",
                                            "a-name-of-twenty-bytes",
                                            "a-name-of-twenty-byte",
                                            "a-name-of-twenty-bytes!",
                                            "c",
                                            "e",
                                            "n0",
                                            "n39",
                                            "never"};
    // Index sequences into `names`: in order, the reverse, and a mixed one.
    std::vector<std::size_t> forward(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) forward[i] = i;
    std::vector<std::size_t> backward(forward.rbegin(), forward.rend());
    std::vector<std::size_t> mixed;
    std::uint32_t state = 12345;
    for (int i = 0; i < 400; ++i) {
        state = state * 1103515245u + 12345u;
        mixed.push_back(i % 40 < 20 ? forward[i % names.size()] : (state >> 16) % names.size());
    }
    // Each name from three addresses: its own string's, which keeps it (a
    // guess learned, then right); one that every name passes through in
    // turn (a guess right, then wrong); a block of its exact size (freed
    // blocks come back for other names).
    std::vector<char> shared(64);
    const auto lookAll = [&](const char* when) {
        for (const std::vector<std::size_t>* order : {&forward, &forward, &backward, &mixed, &forward}) {
            for (std::size_t step = 0; step < order->size(); ++step) {
                const std::string& name = names[(*order)[step]];
                const QELIDOMElement_var& element = elements[step % elements.size()];
                SCOPED_TRACE(std::string(when) + ", step " + std::to_string(step) + ", '" + name + "'");
                const Found expected = FoundWithoutNarrowLookup(element, name);
                std::memcpy(shared.data(), name.c_str(), name.size() + 1);
                const std::vector<char> exact = ExactCopy(name);
                for (const char* at : {name.c_str(), static_cast<const char*>(shared.data()), exact.data()}) {
                    const Found found = FoundByNarrowLookup(element, at);
                    EXPECT_EQ(found.attribute, expected.attribute);
                    EXPECT_EQ(found.value, expected.value);
                    EXPECT_EQ(found.child, expected.child);
                }
            }
        }
    };
    lookAll("as parsed");

    // A name first interned now, as an attribute and as a child; and an
    // attribute set in place of one that was found before.
    for (const char* name : {"abcd", "a"}) {
        QELIDOMAttr_var attribute;
        ASSERT_EQ(xml.Document()->createAttribute(name, attribute), QEL_OK);
        ASSERT_EQ(attribute->setValue("new"), QEL_OK);
        ASSERT_EQ(elements[1]->setAttributeNode(attribute), QEL_OK);
    }
    QELIDOMElement_var added;
    ASSERT_EQ(xml.Document()->createElement("abcd", added), QEL_OK);
    ASSERT_EQ(elements[0]->appendChild(added), QEL_OK);
    lookAll("after changes");
}

// Readers on two threads at once, in orders of their own, overwrite each
// other's order of the names: each must still find what its names give.
TEST(DomElement, NarrowLookupsOnTwoThreadsAtOnce) {
    ParsedXml xml(R"(<r a="1" ab="2" abc="3" b="4"><a/><ab/><b/></r>)");
    ASSERT_NE(xml.Root(), nullptr);
    const std::vector<std::string> names = {"a", "ab", "abc", "b", "abcd"};
    std::vector<Found> expected;
    expected.reserve(names.size());
    for (const std::string& name : names) expected.push_back(FoundWithoutNarrowLookup(xml.Root(), name));
    int wrong[2] = {0, 0};
    const auto reader = [&](int t) {
        QELIDOMElement_var root = xml.Root();  // NOLINT(performance-unnecessary-copy-initialization)
        char text[8];
        for (int round = 0; round < 2000; ++round) {
            for (std::size_t k = 0; k < names.size(); ++k) {
                const std::size_t i = t == 0 ? k : names.size() - 1 - (k + round) % names.size();
                std::memcpy(text, names[i].c_str(), names[i].size() + 1);
                const Found found = FoundByNarrowLookup(root, text);
                if (found.attribute != expected[i].attribute || found.value != expected[i].value ||
                    found.child != expected[i].child)
                    ++wrong[t];
            }
        }
    };
    std::thread first(reader, 0);
    std::thread second(reader, 1);
    first.join();
    second.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
}

// A thread's place in the order of its lookups belongs to one document:
// the next document, often made where the last one was freed, learns its
// own order and never reads the freed one's names.
TEST(DomElement, NarrowLookupsOfOneDocumentAfterAnother) {
    const std::vector<std::string> names = {"id", "name", "mass", "Count", "Label"};
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // The same names in another order each time, on another element.
        std::string text = "<r><p";
        for (std::size_t k = 0; k < names.size() - 2; ++k)
            text += " " + names[(k + static_cast<std::size_t>(round)) % 3] + "=\"" + std::to_string(k) + "\"";
        text += "><Count/><Label/></p></r>";
        ParsedXml xml(text.c_str());
        ASSERT_NE(xml.Root(), nullptr);
        QELIDOMElement_var p;
        ASSERT_EQ(xml.Root()->findChildElement("p", p), QEL_OK);
        ASSERT_NE(p.Get(), nullptr);
        for (int pass = 0; pass < 3; ++pass) {
            for (const std::string& name : names) {
                SCOPED_TRACE(name);
                const Found expected = FoundWithoutNarrowLookup(p, name);
                const Found found = FoundByNarrowLookup(p, name.c_str());
                EXPECT_EQ(found.attribute, expected.attribute);
                EXPECT_EQ(found.value, expected.value);
                EXPECT_EQ(found.child, expected.child);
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
