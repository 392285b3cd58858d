/*
 * Checks the builder's parser against DOM trees: XML goes in as a file or a memory buffer, and
 * Dump flattens the resulting tree to one string that is compared with the expected one. Refused
 * input is judged by its status, error code, message and position, which the builder keeps after a
 * failed call, so they must be read before the next parse. Repeated attributes are also parsed
 * into a NullSink, whose error then serves as the expected value for the builder. The last test
 * runs the other way, saving random trees and parsing them back.
 */
#include "QELIDOMDocument.h"
#include "QELIDOMElement.h"
#include "QELIDOMImplementation.h"
#include "QELIDOMText.h"
#include "QELXMLDOMService.h"

#include "DomFixture.h"
#include "DomServiceObjects.h"
#include "DomTreeSink.h"
#include "EncodedXml.h"
#include "NullSink.h"
#include "XmlMessagePrint.h"
#include "XmlParserFor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// The tree as one line: elements as name(attr=value,...)[children], text as
// "quoted", comments as <!c>, processing instructions as <?target data>.
std::string Dump(const QELIDOMNode_var& node) {
    // Text, comments and processing instructions return straight from the switch; the document and
    // elements go on to attributes and children, calling Dump again for each child.
    unsigned short type = 0;
    node->getNodeType(type);
    QELUnicodeString name, value;
    node->getNodeName(name);
    node->getNodeValue(value);
    switch (type) {
    case QEL_TEXT_NODE: return "\"" + value.Str() + "\"";
    case QEL_COMMENT_NODE: return "<!" + value.Str() + ">";
    case QEL_PROCESSING_INSTRUCTION_NODE: return "<?" + name.Str() + " " + value.Str() + ">";
    default: break;
    }
    // The document adds no name of its own, so the dump of <ok/> is "[ok()]": the brackets are the
    // document's child list and the parentheses the element's empty attribute list.
    std::string out = type == QEL_DOCUMENT_NODE ? "" : name.Str();
    QELIDOMNamedNodeMap_var attributes;
    node->getAttributes(attributes);
    // A null map means the node kind has no attributes at all and writes no parentheses. An
    // element without attributes still has a map and writes "()".
    if (attributes != nullptr) {
        unsigned int count = 0;
        attributes->getLength(count);
        out += "(";
        for (unsigned int i = 0; i < count; ++i) {
            QELIDOMNode_var attribute;
            attributes->item(i, attribute);
            QELUnicodeString attrName, attrValue;
            attribute->getNodeName(attrName);
            attribute->getNodeValue(attrValue);
            out += (i ? "," : "") + attrName.Str() + "=" + attrValue.Str();
        }
        out += ")";
    }
    QELIDOMNodeList_var children;
    node->getChildNodes(children);
    unsigned int count = 0;
    children->getLength(count);
    // An element with no children writes no brackets, so <r></r> and <r/> dump the same.
    if (count != 0) {
        out += "[";
        for (unsigned int i = 0; i < count; ++i) {
            QELIDOMNode_var child;
            children->item(i, child);
            out += (i ? "," : "") + Dump(child);
        }
        out += "]";
    }
    return out;
}

QELListValQELUnicodeString Names(const char* name) {
    QELListValQELUnicodeString list;
    list.Append(QELUnicodeString(name));
    return list;
}

// Adds to DomFixture the parsing of files in its folder and access to the error code, so that
// tests can tell why a document was refused.
class XmlParseDom : public DomFixture {
protected:
    // The code of the builder's last error, which its interface gives as
    // text only.
    qel_detail::XmlMessage LastErrorCode() const {
        // The static cast is unchecked: it needs _builder to hold a DomBuilder.
        return static_cast<const qel_detail::DomBuilder*>(_builder.Get())->_lastError.code;
    }
    // The file at `path` parsed the way the reader parses; the status.
    int ParseFile(const std::filesystem::path& path, QELIDOMDocument_var& document) {
        // The two lists pair by position, a parameter name with its value, here turning validation
        // off.
        return _builder->parse(QELUnicodeString(Utf8(path)), document, Names("QELDoValidation"),
                               Names("false"), nullptr, nullptr);
    }
    // `xml` parsed from a file; "FAIL" when refused.
    std::string ParseFileToDump(const std::string& xml) {
        // Each call overwrites the same file, so a test can parse one document after another but
        // finds only the last on disk.
        const std::filesystem::path path = Folder() / "parsed.xml";
        WriteFile(path, xml);
        QELIDOMDocument_var document;
        // A success status without a document also counts as a failure, which keeps Dump from
        // being called on null.
        if (ParseFile(path, document) < 0 || document == nullptr) return "FAIL";
        return Dump(QELIDOMNode_var(document));
    }
};

// Adjacent text nodes would read back as one.
bool EndsWithText(const QELIDOMElement_var& element) {
    QELIDOMNodeList_var children;
    element->getChildNodes(children);
    unsigned int count = 0;
    children->getLength(count);
    // Without this return, count - 1 would wrap to the largest unsigned value.
    if (count == 0) return false;
    QELIDOMNode_var last;
    children->item(count - 1, last);
    unsigned short type = 0;
    last->getNodeType(type);
    return type == QEL_TEXT_NODE;
}

}  // namespace

TEST_F(XmlParseDom, WellFormedDocumentsGiveTheirTree) {
    const std::string latin = "<r a=\"\xC3\xA9\xE2\x82\xAC\">[\xC3\xA9\xE2\x82\xAC]</r>";
    const std::string expected = "[r(a=\xC3\xA9\xE2\x82\xAC)[\"[\xC3\xA9\xE2\x82\xAC]\"]]";
    // Text that arrives in many pieces and outgrows the document's chunks.
    std::string longXml = "<r>", longText;
    // Each round adds 97 letters and one escaped ampersand, 102 characters of source for 98 of
    // text, so the single text node ends up with 392,000 characters.
    for (int i = 0; i < 4000; ++i) {
        longXml += std::string(97, static_cast<char>('a' + i % 26)) + "&amp;";
        longText += std::string(97, static_cast<char>('a' + i % 26)) + "&";
    }
    longXml += "</r>";
    struct Case {
        const char* name;
        std::string xml;
        std::string tree;
    };
    // The first five rows spell the same tree in different encodings: windows-1252 has the euro
    // sign as the byte 0x80, where UTF-8 takes three bytes. ISO-8859-1 has no euro sign, so its
    // row has a shorter tree of its own.
    const Case cases[] = {
        {"utf-8", latin, expected},
        {"utf-8 with bom", "\xEF\xBB\xBF" + latin, expected},
        {"utf-16le with bom", Utf16(u"<r a=\"\u00E9\u20AC\">[\u00E9\u20AC]</r>", false), expected},
        {"utf-16be with bom", Utf16(u"<r a=\"\u00E9\u20AC\">[\u00E9\u20AC]</r>", true), expected},
        {"windows-1252 declared",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"\xE9\x80\">[\xE9\x80]</r>", expected},
        {"iso-8859-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xE9\">\xE9</r>",
         "[r(a=\xC3\xA9)[\"\xC3\xA9\"]]"},
        {"cdata merged with its neighbours into one text node", "<r>a<![CDATA[<&>]]>b<![CDATA[]]>c</r>",
         "[r()[\"a<&>bc\"]]"},
        {"internal entities", "<!DOCTYPE r [<!ENTITY e \"<i>&amp;</i>\">]><r x=\"&#65;&lt;\">1&e;2</r>",
         "[r(x=A<)[\"1\",i()[\"&\"],\"2\"]]"},
        {"comments and pis inside and around the root",
         "<!--a--><?p x?><!DOCTYPE r [<!--dtd-->]><r><!--b--><?q y z?></r><!--c-->",
         "[<!a>,<?p x>,r()[<!b>,<?q y z>],<!c>]"},
        {"whitespace-only text kept", "<r>\n <a> </a>\n</r>", "[r()[\"\n \",a()[\" \"],\"\n\"]]"},
        {"text in pieces between blanks", "<r>\n  <a>x&lt;y&#65;z</a>\n  <b> &amp; </b>\n  <c>w</c></r>",
         "[r()[\"\n  \",a()[\"x<yAz\"],\"\n  \",b()[\" & \"],\"\n  \",c()[\"w\"]]]"},
        {"long text in pieces", longXml, "[r()[\"" + longText + "\"]]"},
        {"prefixed names and xmlns in order", "<p:r xmlns:p=\"u\" b=\"1\" xmlns=\"d\"/>",
         "[p:r(xmlns:p=u,b=1,xmlns=d)]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseFileToDump(c.xml), c.tree);
    }
}

TEST_F(XmlParseDom, MalformedDocumentsAreRefusedAndLeaveTheReference) {
    using M = qel_detail::XmlMessage;
    // The code is listed so that a document refused for the wrong reason fails the test. For the
    // invalid UTF-8 row, 0xC3 opens a two-byte sequence but 0x28 is not a continuation byte.
    const struct {
        std::string xml;
        qel_detail::XmlMessage code;
    } bad[] = {
        {"<r><a></b></r>", M::EndTagMismatch},
        {"<r><a>", M::DocumentEndsInsideElement},
        {"<r a=\"1\" a=\"2\"/>", M::AttributeTwice},
        {"<r/><r/>", M::MarkupAfterRoot},
        {"<r>&undefined;</r>", M::EntityNotDeclared},
        {std::string("<r>\x01</r>"), M::CharacterNotAllowed},
        {"<r>\xC3\x28</r>", M::InvalidUtf8},
        {"<r/>text", M::TextAfterRoot},
        {"<1r/>", M::ExpectedElementName},
        {"", M::DocumentEmpty},
    };
    const QELIDOMDocument_var previous = Parse("<old/>");
    const std::filesystem::path path = Folder() / "bad.xml";
    for (const auto& c : bad) {
        SCOPED_TRACE(c.xml);
        WriteFile(path, c.xml);
        // Set again for every row, so that each parse starts with a reference to a live document;
        // the pointer comparison below then shows that the refusal did not replace it.
        QELIDOMDocument_var document = previous;
        EXPECT_LT(ParseFile(path, document), 0);
        EXPECT_EQ(document.Get(), previous.Get());
        EXPECT_EQ(LastErrorCode(), c.code) << _builder->GetLastErrorMessage().Str();
        EXPECT_FALSE(_builder->GetLastErrorMessage().Str().empty());
    }

    // The position of the error is kept until the next successful parse.
    WriteFile(path, "<r>\n  <a>\n  </b>\n</r>");
    // Starts out null this time: a refused parse must not hand out a partly built tree either.
    QELIDOMDocument_var document;
    EXPECT_LT(ParseFile(path, document), 0);
    EXPECT_EQ(document, nullptr);
    EXPECT_EQ(_builder->GetLastErrorLine(), 3);
    EXPECT_GT(_builder->GetLastErrorColumn(), 0);
    EXPECT_EQ(ParseFileToDump("<ok/>"), "[ok()]");
    EXPECT_TRUE(_builder->GetLastErrorMessage().Str().empty());
    EXPECT_EQ(_builder->GetLastErrorLine(), 0);
}

namespace {

// Each attribute starts with a space, so the result can directly follow an element name or another
// list: a count of 2 with prefix "a" gives a0="0" a1="1".
std::string ManyAttributes(int count, const char* prefix) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += " " + std::string(prefix) + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return out;
}

}  // namespace

// The builder's sink finds a repeated attribute by its name's atom, the
// parser by its own set where the DTD declares attributes: either way the
// error is the one, at the place, that the parser gives any other sink.
TEST_F(XmlParseDom, RepeatedAttributesAreRefusedAsForAnySink) {
    // Left without its closing bracket so that the rows below can extend the start tag: one
    // repeats a name after 40 attributes, the other after 80.
    const std::string wide = "<r" + ManyAttributes(40, "a");
    const std::string bad[] = {
        "<r a=\"1\" a=\"2\"/>",
        "<r a=\"1\" b=\"2\" c=\"3\" b=\"4\"></r>",
        "<r>\n <e x=\"\"/><e y=\"1\" x=\"2\" y=\"3\"/></r>",
        wide + " a7=\"again\"/>",
        wide + ManyAttributes(40, "b") + " b39=\"again\"/>",
        "<!DOCTYPE r [<!ATTLIST r d CDATA 'x'>]><r a=\"1\" a=\"2\"/>",
        "<!DOCTYPE r [<!ATTLIST r d CDATA 'x'>]><r><s a=\"1\" a=\"2\"/></r>",
    };
    for (const auto& xml : bad) {
        SCOPED_TRACE(xml);
        NullSink sink;
        qel_detail::ParseError expected;
        // Fatal when the parse succeeds, since the comparisons below need the error it fills in.
        ASSERT_FALSE(qel_detail::ParseMemory(xml.data(), xml.size(), sink, expected));
        EXPECT_EQ(expected.code, qel_detail::XmlMessage::AttributeTwice);
        QELIDOMDocument_var document;
        EXPECT_EQ(_builder->parseMemory(xml.data(), xml.size(), document), QEL_E_PARSE);
        EXPECT_EQ(LastErrorCode(), expected.code);
        EXPECT_EQ(_builder->GetLastErrorMessage().Str(), expected.message);
        EXPECT_EQ(_builder->GetLastErrorLine(), expected.line);
        EXPECT_EQ(_builder->GetLastErrorColumn(), expected.column);
    }
    // One name on many elements, nested or side by side, and a default
    // beside given attributes.
    EXPECT_EQ(Dump(QELIDOMNode_var(
                  Parse("<r a=\"1\"><s a=\"2\" b=\"3\"/><s b=\"4\" a=\"5\"><t a=\"6\"/></s></r>"))),
              "[r(a=1)[s(a=2,b=3),s(b=4,a=5)[t(a=6)]]]");
    // The default d appears after the given attribute, and only on s, the element it is declared
    // for.
    EXPECT_EQ(
        Dump(QELIDOMNode_var(Parse("<!DOCTYPE r [<!ATTLIST s d CDATA 'x'>]><r a=\"1\"><s a=\"2\"/></r>"))),
        "[r(a=1)[s(a=2,d=x)]]");
}

// The elements' marks wrap after four billion elements: no name may seem
// repeated because an element that long ago had it.
TEST_F(XmlParseDom, AttributeMarksSurviveTheirWrap) {
    // All four elements carry an attribute a, so a mark mistaken for an earlier element's would
    // report a repeat too soon. Only the last element really repeats it.
    const std::string xml = "<r a=\"1\"><s a=\"2\"/><s a=\"3\"/><s a=\"4\" a=\"5\"/></r>";
    // The starting values lie two, one and zero steps below the largest 32-bit number, which moves
    // the wrap to a different place in the same document.
    for (const std::uint32_t last : {0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(last);
        QELIDOMDocument_var document(qel_detail::DomDocument::Create());
        ASSERT_NE(document, nullptr);
        // The sink is given the document by reference; declared after it, the sink is also
        // destroyed before it.
        qel_detail::DomTreeSink sink(*static_cast<qel_detail::DomDocument*>(document.Get()), last);
        qel_detail::ParseError error;
        EXPECT_FALSE(qel_detail::ParseMemoryFor(xml.data(), xml.size(), sink, error));
        EXPECT_EQ(error.code, qel_detail::XmlMessage::AttributeTwice);
        EXPECT_EQ(error.message, "The attribute a appears twice");
        // This tells the real repeat from a false one on an earlier element. The text is found at
        // index 38, so the column is 40, just past the one-letter name when columns count from 1.
        EXPECT_EQ(error.column, static_cast<int>(xml.find("a=\"5")) + 2);
    }
}

// Random trees written by the builder read back as the same tree.
TEST_F(XmlParseDom, WrittenDocumentsReadBackTheSame) {
    // The fixed seed makes a failing round repeatable, though the standard leaves the
    // distributions' results to the library, so another one may build other trees.
    std::mt19937 random(20261222);
    // Values that come back changed if written carelessly: a raw "]]>" is not allowed in text, a
    // raw tab or newline in an attribute is normalized to a space, and "&amp;" must return as five
    // characters, not as one ampersand.
    const std::vector<std::string> texts = {
        "plain", " spaced ", "a<b>&c\"d'e", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "]]>", "\t\n", "&amp;",
    };
    auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        QELIDOMDocument_var document = NewDocument();
        ASSERT_NE(document, nullptr);
        // Elements are added but never removed, so any element made so far can become a parent and
        // the trees grow both wide and deep.
        std::vector<QELIDOMElement_var> open{Root(document)};
        for (int step = 0; step < 60; ++step) {
            // A reference into the vector, which the push_back below may invalidate; parent must
            // not be used after that.
            auto& parent = open[std::uniform_int_distribution<std::size_t>(0, open.size() - 1)(random)];
            const int what = std::uniform_int_distribution<int>(0, 3)(random);
            // 0 asks for text, 1 for an attribute, 2 and 3 for an element e2 or e3. When text is
            // asked for but the parent already ends with text, no branch applies and the step adds
            // nothing.
            if (what == 0 && !EndsWithText(parent)) {
                QELIDOMText_var text;
                document->createTextNode(QELUnicodeString(pick(texts)), text);
                parent->appendChild(QELIDOMNode_var(text));
            } else if (what == 1) {
                QELIDOMAttr_var attribute;
                // The step number makes the name unique within the round, so no element is given
                // the same attribute twice.
                document->createAttribute(QELUnicodeString("a" + std::to_string(step)), attribute);
                attribute->setValue(QELUnicodeString(pick(texts)));
                parent->setAttributeNode(attribute);
            } else if (what != 0) {
                QELIDOMElement_var element;
                document->createElement(QELUnicodeString("e" + std::to_string(what)), element);
                parent->appendChild(QELIDOMNode_var(element));
                open.push_back(element);
            }
        }
        // The writer indents element content; compare with indentation off
        // so that the tree is the one that was built.
        EXPECT_EQ(ParseFileToDump(SaveToString(document)), Dump(QELIDOMNode_var(document)))
            << _builder->GetLastErrorMessage().Str();
    }
}
