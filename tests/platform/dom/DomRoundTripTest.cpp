/*
 * Builds documents through the DOM, writes them to a string and checks that parsing gives back the
 * same values. One test fills documents with awkward but legal text, saves each both indented and
 * unindented, and reads every result with libxml2 and with the fixture's builder into lists of
 * Sample that must match the input. The second reader matters because a writer and parser sharing
 * one mistake would still agree with each other. The other test offers raw byte strings to the
 * creating calls and holds whatever they accept to the same round trip.
 */
#include "DomFixture.h"
#include "QELXMLDOMService.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// Pieces random strings are made of: everything that needs escaping, the
// blanks that parsers like to normalise, and characters of every UTF-8 length.
const char* const kPieces[] = {
    "<",
    "&",
    ">",
    "\"",
    "'",
    "\t",
    "\r",
    "\n",
    "\r\n",
    " ",
    "  ",
    "a",
    "Z",
    "0",
    ";",
    "]]>",
    "&amp;",
    "#",
    "\xC3\xA9",
    "\xCE\xA9",
    "\xE2\x82\xAC",
    "\xE4\xB8\xAD",
    "\xEF\xBF\xBD",
    "\xEE\x80\x80",
    "\xF0\x9F\x98\x80",
    "\xF0\x90\x80\x80",
    "\xF4\x8F\xBF\xBF",
    "\x7F",
    "\xC2\x85",
};

// Joins 0 to 12 pieces, so the empty string is a possible result. Neighbouring pieces can also
// form new sequences: "\r" followed by "\n" gives the same bytes as the "\r\n" piece.
std::string RandomText(std::mt19937& rng) {
    std::uniform_int_distribution<int> length(0, 12);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
    std::string text;
    for (int n = length(rng); n > 0; --n) text += kPieces[piece(rng)];
    return text;
}

// Both readers leave a field empty when the attribute or text is absent, so a missing value and an
// empty one compare equal.
struct Sample {
    std::string attribute;
    std::string text;
};

using DomRoundTrip = DomFixture;

// What an independent parser reads back: per child element of the root, its
// attribute "v" and its text.
std::vector<Sample> ReadWithLibxml(const std::string& xml) {
    std::vector<Sample> samples;
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "mem.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // An unparsable document yields an empty list, which the caller's size check turns into a
    // failure.
    if (doc == nullptr) return samples;
    for (xmlNodePtr e = xmlDocGetRootElement(doc)->children; e != nullptr; e = e->next) {
        // Indented output puts whitespace text nodes between the elements; these are not samples.
        if (e->type != XML_ELEMENT_NODE) continue;
        Sample s;
        // xmlGetProp returns a copy the caller must release with xmlFree, or null when the
        // attribute is absent.
        if (xmlChar* v = xmlGetProp(e, BAD_CAST "v")) {
            s.attribute = reinterpret_cast<const char*>(v);
            xmlFree(v);
        }
        if (xmlChar* t = xmlNodeGetContent(e)) {
            s.text = reinterpret_cast<const char*>(t);
            xmlFree(t);
        }
        samples.push_back(s);
    }
    xmlFreeDoc(doc);
    return samples;
}

std::vector<Sample> ReadWithBuilder(QELIXMLDOMDocumentBuilder_var& builder, const std::string& xml) {
    std::vector<Sample> samples;
    QELIDOMDocument_var document;
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value; the null check below does the early exit.
    EXPECT_EQ(builder->parseMemory(xml.data(), xml.size(), document), QEL_OK)
        << builder->GetLastErrorMessage();
    if (document == nullptr) return samples;
    QELIDOMElement_var root;
    document->getDocumentElement(root);
    QELIDOMNodeList_var children;
    root->getChildNodes(children);
    unsigned length = 0;
    children->getLength(length);
    for (unsigned i = 0; i < length; ++i) {
        QELIDOMNode_var node;
        children->item(i, node);
        QELIDOMElement_var element(node);
        if (element == nullptr) continue;
        Sample s;
        QELIDOMAttr_var attribute;
        element->getAttributeNode("v", attribute);
        QELUnicodeString value;
        if (attribute != nullptr) {
            attribute->getValue(value);
            s.attribute = value.Str();
        }
        QELIDOMNodeList_var texts;
        element->getChildNodes(texts);
        unsigned count = 0;
        texts->getLength(count);
        // Zero children is allowed as well: an empty text leaves nothing in the file to read back,
        // and s.text then stays empty, as expected.
        EXPECT_LE(count, 1u) << "adjacent text must form one node";
        QELIDOMNode_var text;
        if (element->getFirstChild(text) == QEL_OK && text != nullptr) {
            text->getNodeValue(value);
            s.text = value.Str();
        }
        samples.push_back(s);
    }
    return samples;
}

TEST_F(DomRoundTrip, RandomValuesComeBackIdentical) {
    // The fixed seed repeats the same engine sequence on each run, so a failure can be reproduced.
    std::mt19937 rng(20240601);
    for (int round = 0; round < 40; ++round) {
        QELIDOMDocument_var document = NewDocument();
        QELIDOMElement_var root;
        document->getDocumentElement(root);
        std::vector<Sample> expected;
        for (int i = 0; i < 25; ++i) {
            // Braced initialisation evaluates left to right, so the attribute is always drawn
            // before the text.
            Sample s{RandomText(rng), RandomText(rng)};
            QELIDOMElement_var e;
            QELIDOMAttr_var a;
            QELIDOMText_var t;
            ASSERT_EQ(document->createElement("e", e), QEL_OK);
            ASSERT_EQ(document->createAttribute("v", a), QEL_OK);
            ASSERT_EQ(a->setValue(QELUnicodeString(s.attribute)), QEL_OK);
            ASSERT_EQ(e->setAttributeNode(a), QEL_OK);
            ASSERT_EQ(document->createTextNode(QELUnicodeString(s.text), t), QEL_OK);
            ASSERT_EQ(e->appendChild(t), QEL_OK);
            ASSERT_EQ(root->appendChild(e), QEL_OK);
            expected.push_back(s);
        }
        for (const bool indented : {true, false}) {
            const std::string xml = SaveToString(document, indented);
            SCOPED_TRACE(xml);
            const std::vector<Sample> viaLibxml = ReadWithLibxml(xml);
            const std::vector<Sample> viaBuilder = ReadWithBuilder(_builder, xml);
            // The sizes must be fatal checks, since the loop below indexes both lists by the
            // length of expected.
            ASSERT_EQ(viaLibxml.size(), expected.size());
            ASSERT_EQ(viaBuilder.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(viaLibxml[i].attribute, expected[i].attribute);
                EXPECT_EQ(viaLibxml[i].text, expected[i].text);
                EXPECT_EQ(viaBuilder[i].attribute, expected[i].attribute);
                EXPECT_EQ(viaBuilder[i].text, expected[i].text);
            }
        }
    }
}

TEST_F(DomRoundTrip, WhateverTheDomTakesParsesBack) {
    // Random bytes, biased towards the edges of the UTF-8 and XML ranges:
    // text and names the DOM accepts must read back unchanged; the rest was
    // refused at the call.
    const unsigned char edges[] = {0x00, 0x08, 0x09, 0x0A, 0x0D, 0x1F, 0x20, 0x2D, 0x2E, 0x30, 0x3A, 0x41,
                                   0x5F, 0x7F, 0x80, 0xB7, 0xBF, 0xC0, 0xC2, 0xCC, 0xCD, 0xDF, 0xE0, 0xE2,
                                   0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0xA0, 0x9F, 0x8F, 0xBE, 0xB0};
    std::mt19937 rng(77);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(edges) - 1), length(1, 6);
    int acceptedNames = 0, acceptedTexts = 0;
    for (int i = 0; i < 6000; ++i) {
        // Half start with a letter, so that the later bytes get tried as
        // name characters too.
        std::string bytes = i % 2 == 0 ? "a" : "";
        for (std::size_t n = length(rng); n > 0; --n) bytes.push_back(static_cast<char>(edges[pick(rng)]));
        QELIDOMDocument_var document = NewDocument();
        QELIDOMElement_var root, element;
        QELIDOMText_var text;
        document->getDocumentElement(root);
        // The same bytes are tried as a name and as text independently. A single 0x20, for
        // instance, is legal XML text but not a legal name.
        const bool nameOk = document->createElement(QELUnicodeString(bytes), element) == QEL_OK;
        const bool textOk = document->createTextNode(QELUnicodeString(bytes), text) == QEL_OK;
        if (!nameOk && !textOk) continue;
        acceptedNames += nameOk;
        acceptedTexts += textOk;
        if (nameOk) root->appendChild(element);
        // The text goes inside the new element if there is one, otherwise directly under the root.
        // Either way it is the only text in the document.
        if (textOk) (nameOk ? element : root)->appendChild(text);
        // Unindented, so that the root's content is exactly the text.
        const std::string xml = SaveToString(document);
        // PrintToString escapes unprintable bytes, keeping the failure message readable.
        SCOPED_TRACE(testing::PrintToString(bytes));
        xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "mem.xml", nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        ASSERT_NE(doc, nullptr) << xml;
        xmlNodePtr r = xmlDocGetRootElement(doc);
        if (nameOk) {
            ASSERT_NE(r->children, nullptr);
            // The whole of bytes is compared with a zero-terminated string, so a value cut short
            // at a 0x00 byte would fail here.
            EXPECT_EQ(reinterpret_cast<const char*>(r->children->name), bytes);
        }
        if (textOk) {
            // xmlNodeGetContent gathers the text of all descendants, so reading from the root
            // works for both places the text may have been attached.
            xmlChar* content = xmlNodeGetContent(r);
            EXPECT_EQ(reinterpret_cast<const char*>(content), bytes);
            xmlFree(content);
        }
        xmlFreeDoc(doc);
        QELIDOMDocument_var again;
        // Only the status is checked here; the content was already compared through libxml2.
        EXPECT_EQ(_builder->parseMemory(xml.data(), xml.size(), again), QEL_OK) << xml;
    }
    // The edges must have produced both kinds, or the loop proved nothing.
    EXPECT_GT(acceptedNames, 100) << acceptedNames;
    EXPECT_GT(acceptedTexts, 400) << acceptedTexts;
}

}  // namespace
