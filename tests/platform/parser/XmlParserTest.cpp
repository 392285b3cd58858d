/*
 * Runs the XML parser over documents held in memory and in files, and compares what reaches a
 * sink, or the error that comes back, with what the document should give. Recording sinks turn a
 * parse into a list of short strings, so that tables of cases can state the expected events as
 * text. Two helpers carry most tests: one parses from memory into a joined string, and the other
 * feeds the parser pieces of a chosen size and also keeps the events delivered before an error.
 * Large inputs use counting or discarding sinks, or are built so that a block boundary falls at a
 * known offset. The remaining tests cover unreadable files, external entities, expansion limits,
 * sinks that refuse, silence on the standard streams and parallel parses.
 */
#include "XmlParser.h"
#include "XmlParserFor.h"

#include "EncodedXml.h"
#include "NullSink.h"
#include "StressSize.h"
#include "TempXmlFile.h"
#include "XmlMessagePrint.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#  include <sys/stat.h>
#  include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using qel_detail::DocumentSink;
using qel_detail::ParseError;
using qel_detail::ParseFile;
using qel_detail::ParseMemory;
using qel_detail::XmlMessage;

namespace {

// Records events as short strings: "<name", "@name=value", ">" (end of
// attributes), "/" (end element), "T:text", "C:comment", "?target|data".
// Consecutive text calls are merged, as the document model merges them.
// It can refuse (or throw at) the event numbered `refuseAt`.
class RecordingSink : public DocumentSink {
public:
    std::vector<std::string> events;
    // Compared with a count that starts at zero, so the default of -1 matches no event and
    // everything is recorded.
    int refuseAt = -1;
    bool throwInstead = false;
    // Counts the events offered, including a refused one and text calls merged into an earlier
    // entry. It can therefore be larger than events.size().
    int calls = 0;

    // Each entry has a prefix and is never empty, so testing `out` is enough to leave out the
    // first separator. Bars inside text are not escaped: the events "<r", ">" and "T:a|b" give
    // "<r|>|T:a|b".
    std::string Joined() const {
        std::string out;
        for (const auto& e : events) {
            if (!out.empty()) out += '|';
            out += e;
        }
        return out;
    }

    bool StartElement(std::string_view name) override { return Add("<" + std::string(name)); }
    bool Attribute(std::string_view name, std::string_view value) override {
        return Add("@" + std::string(name) + "=" + std::string(value));
    }
    bool EndAttributes() override { return Add(">"); }
    bool EndElement() override { return Add("/"); }
    bool Text(std::string_view text) override {
        // Text that directly follows text is appended to the last entry, so the tests compare the
        // characters delivered and not the number of calls that brought them. Allow() is called
        // directly here, because Add() would start a new entry. The merged call still counts as an
        // event that can be refused.
        if (!events.empty() && events.back().rfind("T:", 0) == 0 && lastWasText) {
            if (!Allow()) return false;
            events.back().append(text);
            return true;
        }
        // Add() clears lastWasText, so the flag has to be set after this call. Set before it, the
        // flag would be lost and two text calls in a row would give two entries.
        const bool ok = Add("T:" + std::string(text));
        lastWasText = true;
        return ok;
    }
    bool Comment(std::string_view text) override { return Add("C:" + std::string(text)); }
    bool ProcessingInstruction(std::string_view target, std::string_view data) override {
        return Add("?" + std::string(target) + "|" + std::string(data));
    }

private:
    // True while the last event offered was text. Add() clears it for other kinds of event, so
    // text on either side of a tag or a comment stays in separate entries.
    bool lastWasText = false;

    bool Allow() {
        // The count goes up whether or not the event is refused. With refuseAt = 2, the events 0
        // and 1 pass, event 2 is refused, and calls ends at 3 if the parser then stops.
        if (calls++ != refuseAt) return true;
        // This leaves through the parser's own code. ASinkRefusalStopsTheParse expects ParseMemory
        // to turn it into the same failure as a plain refusal.
        if (throwInstead) throw std::runtime_error("sink failure");
        return false;
    }
    bool Add(std::string event) {
        lastWasText = false;
        if (!Allow()) return false;
        events.push_back(std::move(event));
        return true;
    }
};

// Gives "OK:<events>" or "FAIL" so that a table row shows both outcomes.
std::string ParseToString(const std::string& xml, ParseError* errorOut = nullptr) {
    RecordingSink sink;
    ParseError error;
    const bool ok = ParseMemory(xml.data(), xml.size(), sink, error);
    // Copied after a success too, so whatever the caller's object held before is replaced by the
    // outcome of this parse.
    if (errorOut != nullptr) *errorOut = error;
    return ok ? "OK:" + sink.Joined() : "FAIL";
}

// Counts elements only, for documents too large to record.
class CountingSink : public NullSink {
public:
    std::size_t starts = 0;
    std::size_t ends = 0;
    bool StartElement(std::string_view) override { return ++starts, true; }
    bool EndElement() override { return ++ends, true; }
};

// The same records for a sink that takes each attribute's name before its
// value and finds repeated names itself, as the document model does.
class NameTakingSink final {
public:
    std::vector<std::string> events;

    bool StartElement(std::string_view name) { return Add("<" + std::string(name)); }
    bool Attribute(std::string_view name, std::string_view value) {
        return Add("@" + std::string(name) + "=" + std::string(value));
    }
    // A repeat is reported through `repeated` while the return value stays true, since false would
    // mean that the sink refuses to go on. A repeated name is not stored again.
    bool AttributeName(std::string_view name, bool& repeated) {
        repeated = std::find(_names.begin(), _names.end(), name) != _names.end();
        if (repeated) return true;
        _names.emplace_back(name);
        return true;
    }
    // Takes the name from the end of _names, so it must follow the AttributeName() call that
    // stored that name, with no other name in between.
    bool AttributeValue(std::string_view value) {
        return Add("@" + _names.back() + "=" + std::string(value));
    }
    bool EndAttributes() {
        // Names have to be unique within one start tag only. Without this, <a x="1"/><b x="2"/>
        // would count the second x as a repeat. One list is enough, because a start tag's
        // attributes end before the next element starts.
        _names.clear();
        return Add(">");
    }
    bool EndElement() { return Add("/"); }
    bool Text(std::string_view text) {
        // The flag alone is enough here. This sink refuses nothing, so a set flag means that the
        // last entry in `events` is text.
        if (_lastWasText) {
            events.back().append(text);
            return true;
        }
        Add("T:" + std::string(text));
        _lastWasText = true;
        return true;
    }
    bool Comment(std::string_view text) { return Add("C:" + std::string(text)); }
    bool ProcessingInstruction(std::string_view target, std::string_view data) {
        return Add("?" + std::string(target) + "|" + std::string(data));
    }

private:
    std::vector<std::string> _names;
    bool _lastWasText = false;

    bool Add(std::string event) {
        _lastWasText = false;
        events.push_back(std::move(event));
        return true;
    }
};

// Gives the bytes of a document `size` at a time, so that the parser's
// window ends wherever a multiple of `size` falls.
class PieceSource final : public qel_detail::xml::ByteSource {
public:
    // Keeps a reference to the string, not a copy, so the string must outlive the source.
    PieceSource(const std::string& bytes, std::size_t size) : _bytes(bytes), _size(size) {}
    bool Read(char* to, std::size_t want, std::size_t& got) override {
        // The end of the input shows as a successful read of zero bytes. Ten bytes with a size of
        // 4 arrive as 4, 4, 2 and then 0, provided the parser asks for at least that many. _at
        // never passes the end, so the subtraction cannot wrap around.
        got = std::min({want, _size, _bytes.size() - _at});
        std::memcpy(to, _bytes.data() + _at, got);
        _at += got;
        return true;
    }

private:
    const std::string& _bytes;
    std::size_t _size;
    std::size_t _at = 0;
};

// A parse's events and outcome as one string: where the error is, its code
// and its message included.
template <class Sink>
std::string ParseInPieces(const std::string& xml, std::size_t size) {
    Sink sink;
    ParseError error;
    bool ok;
    // A size of zero stands for the whole document in one piece through MemorySource. A
    // PieceSource of size zero would give nothing at all.
    if (size == 0) {
        qel_detail::xml::MemorySource source(xml.data(), xml.size());
        ok = qel_detail::xml::Run(source, sink, error);
    } else {
        PieceSource source(xml, size);
        ok = qel_detail::xml::Run(source, sink, error);
    }
    std::string out;
    // Events delivered before an error stay in the string, so two runs that fail alike but stop
    // after different events compare as different.
    for (const auto& event : sink.events) out += event + "|";
    if (ok) return out + "OK";
    return out + "FAIL " + std::to_string(static_cast<int>(error.code)) + " at " +
           std::to_string(error.line) + ":" + std::to_string(error.column) + " " + error.message;
}

struct Case {
    const char* name;
    std::string xml;
    // Read only by the test of well-formed documents. The rows of the amplification test leave it
    // empty.
    std::string expected;
};

}  // namespace

// Each row goes through ParseToString, so one comparison covers both that the document is accepted
// and the exact sequence of its events.
TEST(XmlParser, WellFormedDocumentsGiveTheirEvents) {
    std::string deep, deepEvents;
    // Wraps the document from the inside out. All 300 start tags come before the first end tag, so
    // the expected string is 300 times "<a|>" followed by 300 times "/". The first round leaves
    // out the separator.
    for (int i = 0; i < 300; ++i) {
        deep = "<a>" + deep + "</a>";
        deepEvents += i ? "|<a|>" : "<a|>";
    }
    for (int i = 0; i < 300; ++i) deepEvents += "|/";
    // Sinks receive UTF-8 whatever the document's encoding, so the UTF-8, UTF-16 and windows-1252
    // rows share this expectation. ISO-8859-1 has no euro sign, and its row therefore has other
    // characters and its own result.
    const std::string encoded = "<r|@a=\xC3\xA9\xE2\x82\xAC|>|T:\xC3\xA9\xE2\x82\xAC\xC3\xBC|/";
    // In the row on defaults, t is declared NMTOKENS, so " 1  2 " loses its outer blanks and its
    // inner run shrinks to one: "1 2". The default of f is CDATA and keeps " x  y " as it stands.
    // Defaults come after the attributes the tag gives, in the order of their declarations, hence
    // t, a1, f. In the rows with unread declarations, an undeclared entity gives no text, so
    // "[&e;]" arrives as "[]".
    const Case cases[] = {
        {"minimal", "<r/>", "<r|>|/"},
        {"utf-8 declared",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r "
         "a=\"\xC3\xA9\xE2\x82\xAC\">\xC3\xA9\xE2\x82\xAC\xC3\xBC</r>",
         encoded},
        {"utf-8 with bom", "\xEF\xBB\xBF<r a=\"\xC3\xA9\xE2\x82\xAC\">\xC3\xA9\xE2\x82\xAC\xC3\xBC</r>",
         encoded},
        {"utf-16le with bom",
         Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"\u00E9\u20AC\">\u00E9\u20AC\u00FC</r>",
               false),
         encoded},
        {"utf-16be with bom", Utf16(u"<r a=\"\u00E9\u20AC\">\u00E9\u20AC\u00FC</r>", true), encoded},
        {"utf-16be without bom, declared",
         Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"\u00E9\u20AC\">\u00E9\u20AC\u00FC</r>",
               true)
             .substr(2),
         encoded},
        {"iso-8859-1 declared",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xE9\xA4\">\xE9\xFC</r>",
         "<r|@a=\xC3\xA9\xC2\xA4|>|T:\xC3\xA9\xC3\xBC|/"},
        {"windows-1252 declared",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"\xE9\x80\">\xE9\x80\xFC</r>", encoded},
        {"names and attribute order kept, xmlns included",
         "<p:r xmlns:p=\"urn:p\" z=\"1\" xmlns=\"urn:d\" p:a=\"2\"><q:x/></p:r>",
         "<p:r|@xmlns:p=urn:p|@z=1|@xmlns=urn:d|@p:a=2|>|<q:x|>|/|/"},
        {"cdata joins the text around it", "<r>a<![CDATA[<b>&amp;]]>c</r>", "<r|>|T:a<b>&amp;c|/"},
        {"references", "<r a=\"&lt;&#65;&#x42;\">&amp;&gt;&quot;&apos;&#x20AC;</r>",
         "<r|@a=<AB|>|T:&>\"'\xE2\x82\xAC|/"},
        {"references to the last characters before and the first after the surrogates",
         "<r a=\"&#xD7FF;\xED\x9F\xBF&#xE000;\">&#xD7FF;\xED\x9F\xBF&#xE000;</r>",
         "<r|@a=\xED\x9F\xBF\xED\x9F\xBF\xEE\x80\x80|>|T:\xED\x9F\xBF\xED\x9F\xBF\xEE\x80\x80|/"},
        {"internal entities in text and attributes, nested",
         "<!DOCTYPE r [<!ENTITY in \"inner\"><!ENTITY out \"[&in;]\">]><r a=\"&out;\">&out;&in;</r>",
         "<r|@a=[inner]|>|T:[inner]inner|/"},
        {"entity with markup", "<!DOCTYPE r [<!ENTITY m \"<b>x</b>\">]><r>&m;</r>", "<r|>|<b|>|T:x|/|/"},
        {"internal parameter entity declares a general one",
         "<!DOCTYPE r [<!ENTITY % p \"<!ENTITY g 'from-pe'>\"> %p;]><r>&g;</r>", "<r|>|T:from-pe|/"},
        {"comments and pis, the DTD's left out",
         "<?xml version=\"1.0\"?><!--before--><?top x?><!DOCTYPE r [<!--in dtd--><?dtdpi y?>]>"
         "<r><!--in--><?pi some data?><?bare?></r><!--after-->",
         "C:before|?top|x|<r|>|C:in|?pi|some data|?bare||/|C:after"},
        {"whitespace-only text kept", "<r>\n  <a> </a>\n</r>", "<r|>|T:\n  |<a|>|T: |/|T:\n|/"},
        {"attribute values normalized", "<r a=\"x\ty\nz\" b=\"&#9;\"/>", "<r|@a=x y z|@b=\t|>|/"},
        {"predefined entity redeclared", "<!DOCTYPE r [<!ENTITY lt \"&#38;#60;\">]><r>&lt;</r>",
         "<r|>|T:<|/"},
        {"external dtd named, never read", "<!DOCTYPE r SYSTEM \"nowhere.dtd\"><r>ok</r>", "<r|>|T:ok|/"},
        {"nested 300 deep", deep, deepEvents},
        {"any name as written, colons included", "<a:b:c :x=\"1\"><:r/></a:b:c>", "<a:b:c|@:x=1|>|<:r|>|/|/"},
        {"an empty cdata section adds no text", "<r><![CDATA[]]></r>", "<r|>|/"},
        {"line ends in cdata", "<r><![CDATA[x\r\ny\rz]]></r>", "<r|>|T:x\ny\nz|/"},
        {"a carriage return from a reference stays", "<r a=\"&#13;\">&#13;\r\n</r>", "<r|@a=\r|>|T:\r\n|/"},
        {"defaults and typed normalization from the internal subset",
         "<!DOCTYPE r [<!ATTLIST r a1 CDATA \"v1\" t NMTOKENS #IMPLIED f CDATA #FIXED \" x  y \">]>"
         "<r t=\" 1  2 \"/>",
         "<r|@t=1 2|@a1=v1|@f= x  y |>|/"},
        {"a specified value wins over the default", "<!DOCTYPE r [<!ATTLIST r a CDATA \"d\">]><r a=\"s\"/>",
         "<r|@a=s|>|/"},
        {"validity problems do not fail",
         "<!DOCTYPE r [<!ATTLIST r a (x|x) #IMPLIED><!NOTATION n SYSTEM \"a b#c\">"
         "<!ENTITY a:b \"e\"><?p:q x?>]><r a=\"y\">&a:b;</r>",
         "<r|@a=y|>|T:e|/"},
        {"an undeclared entity where declarations went unread",
         "<!DOCTYPE r SYSTEM \"r.dtd\"><r>[&laquo;]</r>", "<r|>|T:[]|/"},
        {"declarations after an unread parameter entity are not taken",
         "<!DOCTYPE r [<!ENTITY % p SYSTEM \"p.dtd\">%p;<!ATTLIST r a CDATA \"d\"><!ENTITY e \"x\">]>"
         "<r>[&e;]</r>",
         "<r|>|T:[]|/"},
        {"an unread parameter entity in a value stops only the declarations after it",
         "<!DOCTYPE r [<!ENTITY % d \"<!ENTITY e 'a&#37;u;b'>\">%d;<!ENTITY f \"x\">]><r>&e;[&f;]</r>",
         "<r|>|T:ab[]|/"},
        {"unless the document is standalone",
         "<?xml version=\"1.0\" standalone=\"yes\"?><!DOCTYPE r [<!ENTITY % p SYSTEM \"p.dtd\">%p;"
         "<!ATTLIST r a CDATA \"d\">]><r/>",
         "<r|@a=d|>|/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These values differ from what a success reports, so the checks below pass only if the
        // outcome of the parse replaces them.
        ParseError error{XmlMessage::FileReadFailed, "stale", 7, 7};
        EXPECT_EQ(ParseToString(c.xml, &error), "OK:" + c.expected);
        EXPECT_EQ(error.code, XmlMessage::None);
        EXPECT_EQ(error.message, "");
        EXPECT_EQ(error.line, 0);
    }
}

// The rows pin down the code and, where one is given, the line. Codes tell apart causes that look
// alike, such as an end tag that does not match and a document that ends while an element is open.
TEST(XmlParser, MalformedDocumentsAreRefusedWithTheirCauseAndPosition) {
    using M = XmlMessage;
    struct Bad {
        const char* name;
        std::string xml;
        XmlMessage code;
        int line;  // 0: any
    };
    // Rows with NUL characters give their length, because a string built from a bare literal would
    // stop at the first NUL: "<r>", one NUL and "</r>" make 8 bytes. The row cut inside a
    // character adds a single byte to a UTF-16 document, which leaves half a code unit at the end.
    const Bad cases[] = {
        {"mismatched tags", "<r>\n<a>\n</b></r>", M::EndTagMismatch, 3},
        {"unclosed root", "<r><a></a>", M::DocumentEndsInsideElement, 0},
        {"unclosed child", "<r><a></r>", M::EndTagMismatch, 1},
        {"duplicate attribute", "<r a=\"1\"\n a=\"2\"/>", M::AttributeTwice, 2},
        {"two roots", "<r/><r/>", M::MarkupAfterRoot, 1},
        {"two roots, the first of a long name",
         "<" + std::string(2000, 'n') + "></" + std::string(2000, 'n') + "><r/>", M::MarkupAfterRoot, 1},
        {"undefined entity", "<r>\n&nope;</r>", M::EntityNotDeclared, 2},
        {"undefined entity in attribute", "<r a=\"&nope;\"/>", M::EntityNotDeclared, 1},
        {"control character", std::string("<r>\x01</r>"), M::CharacterNotAllowed, 1},
        {"nul character", std::string("<r>\0</r>", 8), M::CharacterNotAllowed, 0},
        {"invalid utf-8", "<r>\xC3\x28</r>", M::InvalidUtf8, 1},
        {"truncated utf-8 at the end", "<r>\xE2\x82", M::InvalidUtf8, 0},
        {"surrogate encoded in utf-8", "<r>\xED\xA0\x80</r>", M::InvalidUtf8, 1},
        {"reference to a non-character", "<r>&#0;&#xFFFE;</r>", M::CharReferenceNotAllowed, 1},
        {"cdata end in content", "<r>]]></r>", M::CdataEndInText, 1},
        {"cdata end from an entity's text", "<!DOCTYPE r [<!ENTITY e \"x]]&#62;y\">]><r>&e;</r>",
         M::CdataEndInText, 1},
        {"entity referring to itself", "<!DOCTYPE r [<!ENTITY e \"&e;\">]><r>&e;</r>",
         M::EntityRefersToItself, 1},
        {"text after the root", "<r/>text", M::TextAfterRoot, 1},
        {"bad element name", "<1r/>", M::ExpectedElementName, 1},
        {"bad attribute name", "<r 1a=\"x\"/>", M::ExpectedAttributeName, 1},
        {"unquoted attribute", "<r a=x/>", M::AttributeValueNotQuoted, 1},
        {"lt in attribute through an entity", "<!DOCTYPE r [<!ENTITY e \"<\">]><r a=\"&e;\"/>",
         M::LtInAttributeValueEntity, 0},
        {"unterminated comment", "<r><!-- x</r>", M::CommentNotClosed, 0},
        {"double hyphen in comment", "<r><!-- a -- b --></r>", M::DoubleHyphenInComment, 1},
        {"comment ending at its double hyphen", "<r><!-- a --", M::CommentNotClosed, 1},
        {"comment ending at a hyphen", "<r><!-- a -", M::CommentNotClosed, 1},
        {"xml declaration not first", " <?xml version=\"1.0\"?><r/>", M::XmlDeclarationNotFirst, 1},
        {"ucs-4 in an unusual byte order", std::string("\0\0<\0\0\0r\0\0\0/\0\0\0>\0", 16),
         M::CharacterNotAllowed, 0},
        {"byte the declared encoding lacks", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><r>\x80</r>",
         M::ByteNotAscii, 0},
        {"byte the declared encoding lacks, after the root",
         "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><r/>\x80", M::ByteNotAscii, 0},
        {"utf-16 cut inside a character", Utf16(u"<r/>", false) + "\x20", M::EndsInsideCharacter, 0},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"no-such-charset\"?><r/>",
         M::EncodingUnsupported, 0},
        {"empty document", "", M::DocumentEmpty, 0},
        {"only whitespace", "  \n", M::DocumentEmpty, 0},
        {"only a comment", "<!--c-->", M::NoRootElement, 0},
        {"notation without an identifier", "<!DOCTYPE r [<!NOTATION n >]><r/>", M::ExpectedExternalId, 1},
        {"undeclared entity in a standalone document",
         "<?xml version=\"1.0\" standalone=\"yes\"?><!DOCTYPE r SYSTEM \"r.dtd\"><r>&u;</r>",
         M::EntityNotDeclared, 1},
        {"byte order mark contradicting the declaration",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>", M::BomSaysUtf8, 1},
        {"element ending inside an entity", "<!DOCTYPE r [<!ENTITY e \"</r>\">]><r>&e;",
         M::EndTagCrossesEntity, 1},
        {"entity ending inside an element", "<!DOCTYPE r [<!ENTITY e \"<a>\">]><r>&e;</a></r>",
         M::EntityEndsInsideElement, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParseError error;
        EXPECT_EQ(ParseToString(c.xml, &error), "FAIL");
        // The message is printed with a mismatch, since the code alone shows up as a number.
        EXPECT_EQ(error.code, c.code) << error.message;
        EXPECT_FALSE(error.message.empty());
        EXPECT_NE(error.message.back(), '\n');
        if (c.line != 0) {
            EXPECT_EQ(error.line, c.line) << error.message;
        }
    }
}

TEST(XmlParser, ErrorsSayWhy) {
    using qel_detail::XmlErrorKind;
    // Each entity holds ten references to the one before it. l1 stands for 10 times "lol" and l9
    // for 10^9 times, which is three billion characters from a document of fewer than 600. The
    // parse has to stop at its limit, well before the expansion is complete.
    std::string laughs = "<!DOCTYPE r [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><r>&l9;</r>";
    // Each row ties a code to its broader kind and to a piece of the message that names the
    // culprit: the tag and the line it started on, the entity, the encoding or the character. The
    // UCS-4 row has the byte order that is recognized and reported as an unsupported encoding. The
    // unusual order in the test above ends as a character that is not allowed.
    const struct {
        std::string xml;
        XmlMessage code;
        XmlErrorKind kind;
        const char* message;  // a part of it
    } cases[] = {
        {"<r>\n<a>\n</b></r>", XmlMessage::EndTagMismatch, XmlErrorKind::NotWellFormed,
         "</b> does not match the start tag <a> on line 2"},
        {"<r>\n<a>", XmlMessage::DocumentEndsInsideElement, XmlErrorKind::NotWellFormed,
         "<a> started on line 2"},
        {laughs, XmlMessage::ExpansionLimit, XmlErrorKind::EntityLimit, "Entity expansion"},
        {"<!DOCTYPE r [<!ENTITY x SYSTEM \"x.xml\">]><r>&x;</r>", XmlMessage::ExternalEntityReferenced,
         XmlErrorKind::ExternalEntity, "external entity x"},
        {"<r>\xC3\x28</r>", XmlMessage::InvalidUtf8, XmlErrorKind::Undecodable, "UTF-8"},
        {"<?xml version=\"1.0\" encoding=\"x-no-such\"?><r/>", XmlMessage::EncodingUnsupported,
         XmlErrorKind::UnsupportedEncoding, "x-no-such"},
        {std::string("\0\0\0<\0\0\0r\0\0\0/\0\0\0>", 16), XmlMessage::Ucs4, XmlErrorKind::UnsupportedEncoding,
         "UCS-4"},
        {"<r>\x01</r>", XmlMessage::CharacterNotAllowed, XmlErrorKind::NotWellFormed, "U+0001"},
    };
    for (const auto& c : cases) {
        // Cut to sixty characters, so that the trace of the nested entities stays readable.
        SCOPED_TRACE(c.xml.substr(0, 60));
        ParseError error;
        EXPECT_EQ(ParseToString(c.xml, &error), "FAIL");
        EXPECT_EQ(error.code, c.code) << error.message;
        EXPECT_EQ(error.Kind(), c.kind) << error.message;
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
}

TEST(XmlParser, ReadsFilesInChunksLikeMemory) {
    // A CDATA section and a text run straddling the first 256 KiB chunk
    // boundary each arrive as one text, and a UTF-16 character is split.
    std::string xml = "<r><pad>" + std::string(256 * 1024 - 30, 'x') + "</pad><c><![CDATA[";
    // The padding is 30 bytes short of 256 KiB, and the markup before the CDATA text takes 8 + 18
    // = 26 bytes. The text thus starts at offset 262140, four bytes before the boundary at 262144,
    // and its 5,000 bytes run across it. The text of t starts at 267150 and runs across the next
    // multiple of 256 KiB, 524288.
    const std::string cdata(5000, 'c');
    xml += cdata + "]]></c><t>" + std::string(300000, 't') + "</t></r>";
    const TempXmlFile file(xml);
    RecordingSink fromFile;
    ParseError error;
    ASSERT_TRUE(ParseFile(file.Path(), fromFile, error)) << error.message;
    // Four elements give twelve events, and the three texts bring the total to fifteen. The check
    // is fatal because the lines below index into the list: 8 is the CDATA text and 12 the text of
    // t.
    ASSERT_EQ(fromFile.events.size(), 15u);
    EXPECT_EQ(fromFile.events[8], "T:" + cdata);
    EXPECT_EQ(fromFile.events[12], "T:" + std::string(300000, 't'));
    RecordingSink fromMemory;
    ASSERT_TRUE(ParseMemory(xml.data(), xml.size(), fromMemory, error));
    // The file has to give the same events as the same bytes from memory, including the padding,
    // which is not compared on its own.
    EXPECT_EQ(fromMemory.events, fromFile.events);

    std::u16string wide = u"<r>";
    // 200,000 characters of two bytes each make 400,000 bytes of UTF-16, more than one chunk of
    // 256 KiB. Each becomes the two bytes C3 A9 in the expected text.
    wide += std::u16string(200000, u'\u00E9');
    wide += u"</r>";
    const TempXmlFile utf16(Utf16(wide, false));
    RecordingSink fromUtf16;
    ASSERT_TRUE(ParseFile(utf16.Path(), fromUtf16, error)) << error.message;
    ASSERT_EQ(fromUtf16.events.size(), 4u);
    std::string expected = "T:";
    for (int i = 0; i < 200000; ++i) expected += "\xC3\xA9";
    EXPECT_EQ(fromUtf16.events[2], expected);
}

namespace {

std::string Repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace

// The content's common shapes are read apart from the rest, which takes
// over wherever the window ends or anything else comes: whether the window
// ends in a tag, and whether the sink takes attribute names itself, changes
// no event, no error and no position.
TEST(XmlParser, WindowEndsAndSinksChangeNoEventOrError) {
    // No outcome is written down here. The test shows that the ways of reading agree with each
    // other, while the tables above say what is right. Malformed rows matter as much as the
    // others, because the position of an error must not depend on where the window ends.
    const std::string documents[] = {
        "<r a=\"1\" bb='2'>text<e/><f x = \"y\" >t&amp;u]v</f>\n  <g\t/><h></h ></r>",
        "<r>\n<a b=\"tab\there\" c=\"line\nend\" d=\"it's\" e='say \"x\"' f=\"&lt;&#65;\"/></r>",
        "<r\xC3\xA9 a\xC3\xA9=\"1\" b=\"\xE2\x82\xAC\"><b\xC3\xA9/></r\xC3\xA9>",
        "<r><a x=\"1\" x=\"2\"/></r>",
        "<r><a x=\"1\"y=\"2\"/></r>",
        "<r><a x=\"1<\"/></r>",
        "<r><a x=\"1\" y/></r>",
        "<r><a x=\"1\" /x></r>",
        "<r>\n<a>\n<b>\n</a></r>",
        "<r>\n  <a>\n    <bb>text</b>\n</r>",
        "<r>\n<a>\n<b c=\"d\">",
        "<r><a></a><a></aa></r>",
        "<r><!--c--><?p d?><![CDATA[x]]>]]></r>",
        "<!DOCTYPE r [<!ATTLIST a t NMTOKENS \" x \">]><r><a t=\" 1  2 \" u=\"v\"/><b u=\"w\"/></r>",
        "<!DOCTYPE r [<!ENTITY e \"<i a='1'>in</i>\">]><r>&e;<j b=\"2\">&e;</j></r>",
        "<r a=\"1\">\r\nx\r\r\n\n<b/>\ry\n\r</r\r>",
        "<r a=\"&lt;\"/>\n<!--c-->\n",
        "<r a=\"x\ty\"/>z",
        "<r/><r/>",
        // The window moves on while the root's start tag is read.
        "<!DOCTYPE r [<!ENTITY e \"&#38;#10;\">]>\n<r a=\"x&#13;y&e;\">text</r>",
        "<!DOCTYPE r [<!ENTITY e \"&#38;#10;\">]>\n<r a=\"x&#13;y&e;\">",
        // Whole, line ends go the sixteen-byte way; in pieces, one by one.
        "<r>" + Repeated("\r\n  <i a=\"\r\n\">text</i>\r", 12) + "\r\n</r>",
    };
    for (const std::string& xml : documents) {
        SCOPED_TRACE(xml);
        // This run, with the whole document in one piece and a sink that leaves repeated names to
        // the parser, is the reference for all the others.
        const std::string whole = ParseInPieces<RecordingSink>(xml, 0);
        // For a row such as <a x="1" x="2"/> the repeat is found by the sink here and by the
        // parser in the reference run, yet the code, the position and the message have to be
        // equal.
        EXPECT_EQ(ParseInPieces<NameTakingSink>(xml, 0), whole);
        // Size 1 ends a piece after each byte. The larger sizes move the ends to other places in
        // the same tags and references.
        for (std::size_t size = 1; size <= 9; ++size) {
            SCOPED_TRACE(size);
            EXPECT_EQ(ParseInPieces<RecordingSink>(xml, size), whole);
            EXPECT_EQ(ParseInPieces<NameTakingSink>(xml, size), whole);
        }
    }
}

// A short attribute is read with one load of sixteen bytes from its name:
// names and values of every length around that load's edges, the bytes that
// end a value, and the shapes that leave it to the general code (other
// quotes, blanks around '=', names past ASCII) give what the general code
// gives, whole and with the window ending at each byte of the tag.
TEST(XmlParser, ShortAttributesGiveWhatTheGeneralCodeGives) {
    // Names start with "n", because digits, '.' and '-' may not begin one, and then take
    // characters by position: four characters give "nZz0". All kinds of ASCII name characters thus
    // appear at different places within a load.
    const std::string alphabet = "aZz09_:.-Az";
    std::vector<std::string> tags;
    for (std::size_t nameLength : {1u, 2u, 13u, 14u, 15u, 16u, 17u}) {
        std::string name = "n";
        while (name.size() < nameLength) name += alphabet[name.size() % alphabet.size()];
        // With a name of one character, the name, '=' and the opening quote take 3 bytes. A value
        // of 12 then puts the closing quote on the sixteenth byte, and a value of 13 puts it just
        // past the load. The longer names reach that edge within the name itself or at the '='.
        for (std::size_t valueLength : {0u, 1u, 12u, 13u, 14u, 15u, 16u, 17u, 31u}) {
            tags.push_back(name + "=\"" + std::string(valueLength, 'v') + "\"");
        }
    }
    // These include malformed tags, for which the comparison covers the error and its position as
    // well.
    for (const char* tag : {
             "a=\"x<y\"",
             "a=\"x&amp;y\"",
             "a=\"x\ty\"",
             "a=\"x\ny\"",
             "a=\"x\r\ny\"",
             "a='x\"y'",
             "a=\"x'y\"",
             "a=\"x>/y\"",
             "a = \"x\"",
             "a =\"x\"",
             "a= \"x\"",
             " a=\"x\"",
             "\ta=\"x\"",
             "a=\"1\"b=\"2\"",
             "a=\"1\" a=\"2\"",
             "\xC3\xA9=\"1\"",
             "a\xC3\xA9=\"1\"",
             "a.b-c:d_e=\"1\"",
             "1a=\"x\"",
             "-a=\"x\"",
             "a\"x\"",
             "a=x",
             "a=\"x",
             "a=\"x\" /",
             "a=\"\xE2\x82\xAC\"",
         }) {
        tags.emplace_back(tag);
    }
    for (const std::string& tag : tags) {
        // The tag stands once before another attribute in an empty element and once right before
        // the '>' of a start tag, so what follows the value differs. If the first use is
        // malformed, the parse ends there and the second is not reached.
        const std::string xml = "<r><e " + tag + " b=\"1\"/><f " + tag + ">t</f></r>";
        SCOPED_TRACE(xml);
        const std::string general = ParseInPieces<RecordingSink>(xml, 0);
        // Zero gives the whole document at once. The sizes up to 24 make pieces both shorter and
        // longer than one load of sixteen bytes.
        for (std::size_t size = 0; size <= 24; ++size) {
            SCOPED_TRACE(size);
            EXPECT_EQ(ParseInPieces<NameTakingSink>(xml, size), general);
        }
    }
}

// The line of a start tag is counted only when a message names it or
// before its text leaves the window: it comes out right many blocks later,
// with carriage returns in between, and for an element an entity opened it
// is the reference's line.
TEST(XmlParser, MessagesNameTheLinesOfStartTagsBlocksBefore) {
    std::string lines;
    // Each line has 19 bytes, 380,000 in all, so the start tags named in the messages lie several
    // blocks back when the error comes. A carriage return with its line feed counts as one line
    // end.
    for (int i = 0; i < 20000; ++i) lines += "<x a=\"1\">text</x>\r\n";
    // Longer than the room for names the parser keeps before it takes pages.
    const std::string longName(2000, 'n');
    const struct {
        std::string xml;
        XmlMessage code;
        const char* named;  // in the message
        int line;           // of the error
    } cases[] = {
        {"<r>\n<a>\n" + lines + "</b>", XmlMessage::EndTagMismatch, "<a> on line 2", 20003},
        {"<r>\n<a>\n" + lines + "<b\n>" + lines, XmlMessage::DocumentEndsInsideElement,
         "<b> started on line 20003", 40004},
        {"<!DOCTYPE r [<!ENTITY e \"<i>\n</j>\">]>\n<r>" + lines + "\n&e;</r>", XmlMessage::EndTagMismatch,
         "<i> on line 20004", 20004},
        {"<" + longName + ">\n<a>\n" + lines + "</b>", XmlMessage::EndTagMismatch, "<a> on line 2", 20003},
        {"<" + longName + "\n>\n" + lines + "</b>", XmlMessage::EndTagMismatch, "> on line 1", 20003},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        const TempXmlFile file(c.xml);
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile);
            NullSink sink;
            ParseError error;
            // Both routes must give the same code, message part and line, although the file
            // arrives in blocks and the memory does not have to.
            ASSERT_FALSE(fromFile ? ParseFile(file.Path(), sink, error)
                                  : ParseMemory(c.xml.data(), c.xml.size(), sink, error));
            EXPECT_EQ(error.code, c.code) << error.message;
            EXPECT_NE(error.message.find(c.named), std::string::npos) << error.message;
            EXPECT_EQ(error.line, c.line);
        }
    }
}

// The decoder copies text that needs nothing checked sixteen and sixty-four
// bytes at a time: every byte value, at every lane of those loads and in
// the tail after them, is refused, made a line feed or kept as the table of
// characters says.
TEST(XmlParser, EveryByteOfTheTextIsCheckedWhereverItFalls) {
    for (int byte = 0; byte < 256; ++byte) {
        const auto c = static_cast<unsigned char>(byte);
        // A byte from 0x80 up stands between ASCII characters here, so it can never be part of a
        // complete UTF-8 sequence. The characters '<' and '&' are skipped, since they start markup
        // or a reference and are not plain text.
        XmlMessage expected = XmlMessage::None;
        if (c >= 0x80) expected = XmlMessage::InvalidUtf8;
        else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') expected = XmlMessage::CharacterNotAllowed;
        else if (c == '<' || c == '&') continue;
        // The text is long enough for one load of sixty-four bytes, one of sixteen and ten bytes
        // more. "<r>" fills columns 1 to 3, so the byte at index 0 is in column 4 and an error
        // must report at + 4.
        for (std::size_t at = 0; at < 90; ++at) {
            std::string text(90, 'a');
            text[at] = static_cast<char>(c);
            ParseError error;
            const std::string events = ParseToString("<r>" + text + "</r>", &error);
            if (expected == XmlMessage::None) {
                // A lone carriage return reaches the sink as a line feed. Other accepted bytes
                // arrive unchanged.
                text[at] = c == '\r' ? '\n' : static_cast<char>(c);
                // Reports mismatches only, with the byte and its place, as the two loops make more
                // than 20,000 parses.
                if (events != "OK:<r|>|T:" + text + "|/") ADD_FAILURE() << "byte " << byte << " at " << at;
            } else if (events != "FAIL" || error.code != expected ||
                       error.column != static_cast<int>(at) + 4) {
                ADD_FAILURE() << "byte " << byte << " at " << at << ": " << error.message << " at column "
                              << error.column;
            }
        }
    }
}

// A file is read in blocks of 64 KiB, which a period of nine bytes meets at
// every phase: inside the three bytes of a character, and between the
// carriage return and the line feed of a line end.
TEST(XmlParser, BlockEndsInsideCharactersAndLineEndsChangeNothing) {
    std::string text;
    std::string expected = "T:";
    for (int i = 0; i < 70000; ++i) {
        // Nine bytes with two line-end bytes and a three-byte character. 65536 leaves a remainder
        // of 7 when divided by 9, so each block ends two bytes earlier in the pattern than the one
        // before. The 630,000 bytes contain nine block ends, enough to reach all nine phases; a
        // shorter text or a pattern of another length would lose that.
        text += "ab\xE2\x82\xAC\r\ncd";
        expected += "ab\xE2\x82\xAC\ncd";
    }
    const TempXmlFile file("<r>" + text + "</r>");
    RecordingSink sink;
    ParseError error;
    ASSERT_TRUE(ParseFile(file.Path(), sink, error)) << error.message;
    ASSERT_EQ(sink.events.size(), 4u);
    // Compared inside EXPECT_TRUE, so a failure does not print two strings of more than 500,000
    // bytes each.
    EXPECT_TRUE(sink.events[2] == expected);
}

// A document on one line: the column of an error counts the characters of
// every block before it, whatever the length of their sequences.
TEST(XmlParser, ColumnsCountCharactersAcrossBlocksOfOneLine) {
    // Sequences of one, two, three and four bytes, and a piece of two characters. Bytes and
    // characters thus grow at different rates, and a column counted in bytes would be wrong.
    const std::string pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "bc"};
    std::string text;
    std::size_t characters = 0;
    for (std::size_t i = 0; text.size() < 300000; ++i) {
        // Each group of five steps uses all five pieces, and i / 5 shifts the order from one group
        // to the next: 0, 2, 4, 1, 3 and then 1, 3, 0, 2, 4. The block ends therefore do not keep
        // meeting the same piece.
        const std::string& piece = pieces[(i * 7 + i / 5) % 5];
        text += piece;
        characters += piece == "bc" ? 2 : 1;
    }
    // The long value comes first and the refused '<' comes after it on the same line. The column
    // is the 6 characters of <r a=", those of the value, the 5 of " b=" and one more, since
    // columns start at 1.
    const std::string xml = "<r a=\"" + text + "\" b=\"<\"/>";
    const TempXmlFile file(xml);
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile);
        RecordingSink sink;
        ParseError error;
        ASSERT_FALSE(fromFile ? ParseFile(file.Path(), sink, error)
                              : ParseMemory(xml.data(), xml.size(), sink, error));
        EXPECT_EQ(error.code, XmlMessage::LtInAttributeValue) << error.message;
        EXPECT_EQ(error.line, 1);
        // The error is at the '<' of b's value.
        EXPECT_EQ(error.column, static_cast<int>(std::string("<r a=\"").size() + characters +
                                                 std::string("\" b=\"").size() + 1));
    }
}

// Names are scanned sixteen bytes at a time: every length around that width
// keeps every name character, and the ASCII bytes just outside the ranges
// of name characters end a name wherever they fall.
TEST(XmlParser, NamesEndExactlyWhereTheirCharactersEnd) {
    const std::string alphabet = "aZz09_:.-Az";
    // Spaces after the root put sixteen bytes after any name's start.
    for (const char* after : {"", "                "}) {
        // These lengths lie on both sides of one and two full loads of sixteen bytes, where a scan
        // passes from a load to what remains.
        for (std::size_t length : {1u, 15u, 16u, 17u, 31u, 32u, 33u}) {
            std::string name = "n";
            while (name.size() < length) name += alphabet[name.size() % alphabet.size()];
            SCOPED_TRACE(name + after);
            EXPECT_EQ(ParseToString("<" + name + "/>" + after), "OK:<" + name + "|>|/");
            // A letter past ASCII belongs to the name as well, so the scan has to go on after the
            // ASCII part ends, at whatever length that happens.
            EXPECT_EQ(ParseToString("<" + name + "\xC3\xA9/>" + after), "OK:<" + name + "\xC3\xA9|>|/");
            // Most of these are direct neighbours of name characters in ASCII: '@' and '[' around
            // A to Z, '`' and '{' around a to z, '/' and ';' around the digits and the colon, ','
            // before '-' and '^' before '_'. A range that is off by one would take them into the
            // name.
            for (char outside : std::string("@[`{,;^!/")) {
                const std::string xml = "<" + name + outside + "x/>" + after;
                ParseError error;
                EXPECT_EQ(ParseToString(xml, &error), "FAIL") << xml;
                // The name ends at that byte: what follows is no attribute.
                EXPECT_EQ(error.code, outside == '/' ? XmlMessage::ExpectedEmptyTagEnd
                                                     : XmlMessage::AttributesNotSeparated)
                    << xml;
                // '<' is column 1, so the byte after the name is in column size + 2: <n@x/> fails
                // at column 3. A slash is itself allowed there and the error is at the byte after
                // it, so <n/x/> fails at column 4.
                EXPECT_EQ(error.column, static_cast<int>(name.size()) + (outside == '/' ? 3 : 2)) << xml;
            }
        }
    }
}

// Up to eight attributes are compared one by one, more through a table:
// a repeated name is found wherever it falls, and defaults are added only
// for names not given.
TEST(XmlParser, RepeatedAttributesAreFoundOnWideElements) {
    // attributes(2) gives ' a0="" a1=""'. Each name has a blank before it, so the result can
    // follow "<r" or another attribute directly.
    auto attributes = [](int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += " a" + std::to_string(i) + "=\"\"";
        return out;
    };
    const struct {
        const char* name;
        int count;         // attributes a0 ... a(count-1)
        const char* then;  // what follows them
    } cases[] = {
        {"the ninth repeats the first", 8, " a0=\"\""},
        {"the ninth repeats the eighth", 8, " a7=\"\""},
        {"a repeat after the table was built", 9, " a3=\"\""},
        {"a repeat of the latest after growth", 200, " a199=\"\""},
        {"a repeat deep in a large table", 5000, " a1234=\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParseError error;
        EXPECT_EQ(ParseToString("<r" + attributes(c.count) + c.then + "/>", &error), "FAIL");
        EXPECT_EQ(error.code, XmlMessage::AttributeTwice) << error.message;
        // The same number of attributes with a new name at the end must be accepted. A check that
        // refused wide elements altogether would otherwise pass the lines above.
        EXPECT_EQ(ParseToString("<r" + attributes(c.count) + " b=\"\"/>").substr(0, 3), "OK:");
    }
    // a150 is both declared with a default and given as empty by the tag, so its default must not
    // appear. d is declared but not given, so it must appear with its default.
    const std::string declared = "<!DOCTYPE r [<!ATTLIST r a150 CDATA \"given\" d CDATA \"default\">]>";
    const std::string events = ParseToString(declared + "<r" + attributes(200) + "/>");
    // The bars on both sides make this match a complete event, one whose value is empty.
    EXPECT_NE(events.find("|@a150=|"), std::string::npos);
    EXPECT_EQ(events.find("given"), std::string::npos);
    EXPECT_NE(events.find("|@d=default|"), std::string::npos);
}

// Encodings beyond the built-in ones go through the system's converter,
// block by block: a character split by a block's end must come out whole.
TEST(XmlParser, DecodesOtherEncodingsAcrossBlocks) {
    // With the "x", 55 bytes come before the two-byte characters, which puts their first bytes at
    // odd offsets. A block of 64 KiB ends at an even offset, so each block end within the run cuts
    // a character in half. An added or removed byte in this line would undo that.
    std::string shiftJis = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r a=\"\x93\xFA\x96\x7B\">x";
    std::string expected = "T:x";
    for (int i = 0; i < 100000; ++i) {
        shiftJis += "\x93\xFA";  // 日
        expected += "\xE6\x97\xA5";
    }
    shiftJis += "</r>";
    const TempXmlFile file(shiftJis);
    RecordingSink sink;
    ParseError error;
    ASSERT_TRUE(ParseFile(file.Path(), sink, error)) << error.message;
    // One element with one attribute and one text gives five events: the start at 0, the attribute
    // at 1, the end of the attributes at 2, the text at 3 and the end at 4.
    ASSERT_EQ(sink.events.size(), 5u);
    EXPECT_EQ(sink.events[1], "@a=\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(sink.events[3], expected);

    EXPECT_EQ(ParseToString("<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><r>\xB9\xBE</r>"),
              "OK:<r|>|T:\xC5\xA1\xC5\xBE|/");
    // A byte the encoding lacks is refused where it stands.
    ParseError bad;
    EXPECT_EQ(ParseToString("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<r>\x81</r>", &bad), "FAIL");
    EXPECT_EQ(bad.code, XmlMessage::CannotDecode) << bad.message;
    EXPECT_EQ(bad.line, 2);
}

TEST(XmlParser, OpensFilesByTheirUtf8Name) {
    // u8path reads the bytes as UTF-8 on every platform, whereas on Windows a path built from a
    // plain narrow string goes through the active code page. The name has letters from two
    // scripts, so that a conversion through a Western or Japanese code page alone would lose some
    // of them.
    const auto path = std::filesystem::temp_directory_path() /
                      std::filesystem::u8path("kova-B\xC3\xA4ume-\xE9\x83\xA8\xE5\x93\x81.xml");
    const TempXmlFile file(path, "<r>x</r>");
    RecordingSink sink;
    ParseError error;
    EXPECT_TRUE(ParseFile(file.Path(), sink, error)) << error.message;
    EXPECT_EQ(sink.Joined(), "<r|>|T:x|/");
}

TEST(XmlParser, FilesThatCannotBeReadAreRefused) {
    const auto missing = std::filesystem::temp_directory_path() / "kova-no-such-file.xml";
    const auto dir = std::filesystem::temp_directory_path();
    const TempXmlFile empty("");
    // A URL is only a strange file name: missing on POSIX, a name Windows
    // refuses there.
    const struct {
        std::string path;
        XmlMessage code;
        // A second code that is also accepted, for the row whose outcome differs between
        // platforms. Rows with a single outcome repeat `code` here.
        XmlMessage orCode;
    } cases[] = {
        {missing.u8string(), XmlMessage::FileNotFound, XmlMessage::FileNotFound},
        {dir.u8string(), XmlMessage::FileIsFolder, XmlMessage::FileIsFolder},
        {empty.Path(), XmlMessage::DocumentEmpty, XmlMessage::DocumentEmpty},
        {"", XmlMessage::FileNameInvalid, XmlMessage::FileNameInvalid},
        {std::string("a\0b", 3), XmlMessage::FileNameInvalid, XmlMessage::FileNameInvalid},
        {"file://" + missing.u8string(), XmlMessage::FileNotFound, XmlMessage::FileNameRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        RecordingSink sink;
        ParseError error;
        EXPECT_FALSE(ParseFile(c.path, sink, error));
        EXPECT_TRUE(error.code == c.code || error.code == c.orCode) << error.message;
        EXPECT_FALSE(error.message.empty());
        // A file that cannot be read must fail before the first event, so that a caller is not
        // left with the beginning of a document.
        EXPECT_TRUE(sink.events.empty());
    }
    ParseError error;
    RecordingSink sink;
    EXPECT_FALSE(ParseFile(empty.Path(), sink, error));
    EXPECT_EQ(error.message, "The document is empty");
}

#ifndef _WIN32
// Opening a FIFO for reading waits for a writer; the parser must refuse it
// at once instead.
TEST(XmlParser, AFifoIsRefusedWithoutWaiting) {
    // The process number keeps test runs that go on at the same time from using the same name.
    const auto path = std::filesystem::temp_directory_path() / ("kova-fifo-" + std::to_string(::getpid()));
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    RecordingSink sink;
    ParseError error;
    // Nothing here opens the FIFO for writing, so a parser that opened it in the ordinary way
    // would hang the test instead of failing it.
    EXPECT_FALSE(ParseFile(path.u8string(), sink, error));
    EXPECT_EQ(error.code, XmlMessage::FileNotRegular) << error.message;
    std::filesystem::remove(path);
}
#endif

TEST(XmlParser, ExternalContentNeverReachesTheSink) {
    const std::string secret = "SECRET-CONTENT";
    const TempXmlFile text(secret);
    // Holds the marker both as an entity and as the default of an attribute of r. A parser that
    // read this file would show it through &leak; and also in a document that is just <r/>.
    const TempXmlFile dtd("<!ENTITY leak \"" + secret + "\"><!ATTLIST r d CDATA \"" + secret + "\">");
    const std::string textPath = text.Path();
    const std::string dtdPath = dtd.Path();
    const std::string uri = "file://" + textPath;
    // The external file is named by plain path and by URL, with a public identifier, for general
    // and parameter entities, as the external subset, through a declaration that a parameter
    // entity makes, and as unparsed data. The marker must stay out of the events in all of these,
    // whether the parse succeeds or not.
    const std::string documents[] = {
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + textPath + "\">]><r>&x;</r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + uri + "\">]><r>&x;</r>",
        "<!DOCTYPE r [<!ENTITY x PUBLIC \"-//x//y\" \"" + textPath + "\">]><r a=\"&x;\"/>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + dtdPath + "\"> %p;]><r>&leak;</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + dtdPath + "\"> %p;]><r/>",
        "<!DOCTYPE r SYSTEM \"" + dtdPath + "\"><r>&leak;</r>",
        "<!DOCTYPE r SYSTEM \"" + dtdPath + "\"><r/>",
        "<!DOCTYPE r [<!ENTITY % e \"<!ENTITY x SYSTEM '" + textPath + "'>\"> %e;]><r>&x;</r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + textPath + "\" NDATA n>]><r>&x;</r>",
    };
    for (const auto& xml : documents) {
        SCOPED_TRACE(xml);
        RecordingSink sink;
        ParseError error;
        const bool ok = ParseMemory(xml.data(), xml.size(), sink, error);
        EXPECT_EQ(sink.Joined().find(secret), std::string::npos);
        // A document that uses a declared external entity cannot be
        // complete without it. An undeclared one, where the declarations
        // may be in what is never read, stands for nothing.
        if (xml.find("&x;") != std::string::npos) {
            EXPECT_FALSE(ok);
            // A reference to an unparsed entity is an error of its own kind, so for that row only
            // the failure is checked and not the code.
            if (xml.find("NDATA") == std::string::npos) {
                EXPECT_EQ(error.code, XmlMessage::ExternalEntityReferenced) << error.message;
            }
        } else {
            EXPECT_TRUE(ok) << error.message;
        }
        // The same through a file beside the named ones.
        const TempXmlFile file(xml);
        // Read from a file, the document has a location that relative names could be resolved
        // against. The result and the absence of the marker must be the same as from memory.
        RecordingSink fromFile;
        EXPECT_EQ(ParseFile(file.Path(), fromFile, error), ok);
        EXPECT_EQ(fromFile.Joined().find(secret), std::string::npos);
    }
}

TEST(XmlParser, EntityAmplificationIsRefused) {
    std::string laughs = "<!DOCTYPE r [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    // Made while the internal subset is still open, because the attribute's declaration has to
    // stand inside it. `laughs` itself is closed on the next line.
    const std::string laughsDefault = laughs + "<!ATTLIST r a CDATA \"&l9;\">]>";
    laughs += "]>";
    const std::string big(50000, 'a');
    std::string refs;
    // 50,000 references to an entity of 50,000 characters stand for 2.5 billion characters, from a
    // document of about 200,000 bytes. Nothing is nested here, so a limit on depth alone would not
    // stop it.
    for (int i = 0; i < 50000; ++i) refs += "&a;";
    std::string pRefs;
    // The same product through the DTD. Each reference brings in a comment that is never reported
    // to the sink, so the limit has to count what is expanded and not just what is delivered.
    for (int i = 0; i < 50000; ++i) pRefs += "%p;";
    const std::string quadratic = "<!DOCTYPE r [<!ENTITY a \"" + big + "\">]>";
    // Every value is built in full before the element is reported, so the
    // bound must hold while attributes are being read.
    std::string manyAttributes = "<r";
    for (int i = 0; i < 5000; ++i)
        manyAttributes += " a" + std::to_string(i) + "=\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"";
    manyAttributes += "/>";
    // The same in declarations, whose defaults are expanded once, there.
    std::string manyDefaults = "<!DOCTYPE r [<!ENTITY a \"" + big + "\"><!ATTLIST r";
    for (int i = 0; i < 5000; ++i)
        manyDefaults += " a" + std::to_string(i) + " CDATA \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"";
    manyDefaults += ">]><r/>";
    // No entity, but each element takes 2,000 defaults: the nodes are the
    // product of the two counts.
    std::string defaultsTimesElements = "<!DOCTYPE r [<!ATTLIST p";
    // 2,000 defaults on 50,000 elements make 100 million attributes, all with empty values. A
    // limit that counted only the characters of values would see nothing here.
    for (int i = 0; i < 2000; ++i) defaultsTimesElements += " d" + std::to_string(i) + " CDATA \"\"";
    defaultsTimesElements += ">]><r>";
    for (int i = 0; i < 50000; ++i) defaultsTimesElements += "<p/>";
    defaultsTimesElements += "</r>";
    // One reference in one declaration, but every element takes its text.
    std::string entityDefaultOnElements =
        "<!DOCTYPE r [<!ENTITY a \"" + big + "\"><!ATTLIST p d CDATA \"&a;\">]><r>";
    for (int i = 0; i < 50000; ++i) entityDefaultOnElements += "<p/>";
    entityDefaultOnElements += "</r>";
    const Case cases[] = {
        {"exponential in text", laughs + "<r>&l9;</r>", ""},
        {"exponential in an attribute", laughs + "<r a=\"&l9;\"/>", ""},
        {"exponential in an attribute default", laughsDefault + "<r/>", ""},
        {"quadratic in text", quadratic + "<r>" + refs + "</r>", ""},
        {"quadratic in attributes", quadratic + manyAttributes, ""},
        {"quadratic in attribute defaults", manyDefaults, ""},
        {"defaults times elements", defaultsTimesElements, ""},
        {"an entity's text as the default of many elements", entityDefaultOnElements, ""},
        {"quadratic through a parameter entity",
         "<!DOCTYPE r [<!ENTITY % p \"<!--" + big + "-->\">" + pRefs + "]><r/>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        ParseError error;
        EXPECT_FALSE(ParseMemory(c.xml.data(), c.xml.size(), sink, error));
        EXPECT_EQ(error.code, XmlMessage::ExpansionLimit) << error.message;
        // Adds up what the sink received before the refusal. The bound requires the parse to stop
        // early, where a check made after the full expansion would already have delivered far
        // more.
        std::size_t delivered = 0;
        for (const auto& e : sink.events) delivered += e.size();
        EXPECT_LT(delivered, 64u * 1024 * 1024);
    }

    // Generous but proportionate use stays allowed: 1,000 references to a
    // 1,000-character entity.
    std::string fine = "<!DOCTYPE r [<!ENTITY k \"" + std::string(1000, 'k') + "\">]><r>";
    // About 4,000 bytes grow to a million characters, some 250 times the document, and this must
    // still pass. It guards against a limit so tight that it refuses ordinary use of entities.
    for (int i = 0; i < 1000; ++i) fine += "&k;";
    fine += "</r>";
    EXPECT_EQ(ParseToString(fine), "OK:<r|>|T:" + std::string(1000000, 'k') + "|/");
}

TEST(XmlParser, AMillionNestedElementsParse) {
    // At the greater depth, a parser that called itself once per level could run out of stack, so
    // the depth is itself what is tested.
    const std::size_t depth = StressSize<std::size_t>(20000, 1000000);
    std::string xml;
    // "<a>" and "</a>" take 3 + 4 = 7 bytes per level, so the string is allocated once.
    xml.reserve(depth * 7);
    for (std::size_t i = 0; i < depth; ++i) xml += "<a>";
    for (std::size_t i = 0; i < depth; ++i) xml += "</a>";
    CountingSink sink;
    ParseError error;
    EXPECT_TRUE(ParseMemory(xml.data(), xml.size(), sink, error)) << error.message;
    EXPECT_EQ(sink.starts, depth);
    EXPECT_EQ(sink.ends, depth);
}

TEST(XmlParser, ASinkRefusalStopsTheParse) {
    const std::string xml =
        "<!DOCTYPE r [<!ENTITY e \"<x>in entity</x>\">]><r a=\"1\">text&e;<b/><!--c--><?p d?></r>";
    // Runs first with nothing refused, to learn how many events the document offers. The loops
    // below then refuse each of them in turn, including those that come from inside the entity.
    RecordingSink all;
    ParseError error;
    ASSERT_TRUE(ParseMemory(xml.data(), xml.size(), all, error)) << error.message;
    const int total = all.calls;
    for (int throwing = 0; throwing < 2; ++throwing) {
        for (int at = 0; at < total; ++at) {
            SCOPED_TRACE(std::to_string(at) + (throwing ? " throwing" : " refusing"));
            RecordingSink sink;
            sink.refuseAt = at;
            sink.throwInstead = throwing != 0;
            // With throwInstead set, the exception must not leave ParseMemory. It is reported as a
            // failure with the same code as a sink that returns false.
            EXPECT_FALSE(ParseMemory(xml.data(), xml.size(), sink, error));
            EXPECT_EQ(error.code, XmlMessage::SinkRefused) << error.message;
            // Nothing after the refused event.
            EXPECT_EQ(sink.calls, at + 1);
        }
    }
}

TEST(XmlParser, PrintsNothingForDocumentsItRefusesOrWarnsAbout) {
    // Both streams are captured before the first parse. No check runs until the text has been
    // fetched, because a failing check would itself write to standard output and end up in the
    // captured text.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const std::string complaints[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-7\"?><r>\x80</r>",
        "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><r>\x80</r>",
        "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?><r>\x1B$B\xFF\xFF</r>",
        "<r><a></b></r>",
        "<r>&nope;</r>",
        "<?xml version=\"1.0\" encoding=\"no-such\"?><r/>",
        "<!DOCTYPE r [<!ENTITY lt \"<\">]><r/>",
        "<!DOCTYPE r [<!ENTITY e \"x\"><!ENTITY e \"y\">]><r/>",
        "<r xmlns:p=\"\"><p:x/></r>",
        "<r>\xff</r>",
    };
    // Refused or merely warned about, none may print.
    for (const auto& xml : complaints) ParseToString(xml);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(XmlParser, SeparateDocumentsParseConcurrently) {
    std::string xml = "<!DOCTYPE r [<!ENTITY e \"ent\">]><r>";
    for (int i = 0; i < 300; ++i) xml += "<p n=\"" + std::to_string(i) + "\">&e;<![CDATA[c]]></p>";
    xml += "</r>";
    // Parsed before the threads start, so they compare their results with that of an undisturbed
    // parse.
    const std::string expected = ParseToString(xml);
    ASSERT_EQ(expected.substr(0, 3), "OK:");
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    threads.reserve(8);
    for (int t = 0; t < 8; ++t) {
        // The strings are shared by reference and only read, and the counter is atomic. t is
        // copied, because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                if (ParseToString(xml) != expected) ++mismatches;
                // Documents that fail run between those that succeed, with a different error in
                // odd and even threads, so state shared between parses would show as a wrong
                // outcome in either kind.
                if (ParseToString(t % 2 ? "<r><a></r>" : "<r>&x;</r>") != "FAIL") ++mismatches;
            }
        });
    }
    // The threads refer to local variables of this test, so all of them must have ended before the
    // counter is read and the function returns.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
