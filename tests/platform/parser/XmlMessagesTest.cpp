#include "XmlMessages.h"

#include "EncodedXml.h"
#include "NullSink.h"
#include "XmlMessagePrint.h"
#include "XmlParser.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

using qel_detail::FormatXmlMessage;
using qel_detail::ParseError;
using qel_detail::XmlErrorKind;
using qel_detail::XmlMessage;
using qel_detail::XmlMessageKind;
using qel_detail::XmlMessageTemplate;

TEST(XmlMessages, PlaceholdersTakeTheirArgumentsAndNothingElse) {
    const struct {
        XmlMessage message;
        std::string_view a1, a2, a3;
        const char* expected;
    } cases[] = {
        {XmlMessage::EndTagMismatch, "b", "a", "2",
         "The end tag </b> does not match the start tag <a> on line 2"},
        // A missing argument leaves its place empty; extra ones are dropped.
        {XmlMessage::EndTagMismatch,
         "b",
         {},
         {},
         "The end tag </b> does not match the start tag <> on line "},
        {XmlMessage::AttributeTwice, "a", "b", "c", "The attribute a appears twice"},
        {XmlMessage::DocumentEmpty, "x", {}, {}, "The document is empty"},
        // The second placeholder of a row whose first is filled by another.
        {XmlMessage::FileSystemError, "f.xml", "gone", {}, "The file f.xml cannot be read: gone"},
        // What the document wrote is never read as a placeholder.
        {XmlMessage::EndTagMismatch, "{2}", "{3}}", "{",
         "The end tag </{2}> does not match the start tag <{3}}> on line {"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatXmlMessage(c.message, c.a1, c.a2, c.a3), c.expected);
    }
}

// Rows added later keep the style of the others: a sentence with a capital
// and no final period, placeholders {1} to {3} with none skipped, one row
// per text (a text names its row, as the reader's diagnosis shows it).
TEST(XmlMessages, EveryRowIsASentenceWithWellFormedPlaceholders) {
    EXPECT_EQ(XmlMessageKind(XmlMessage::None), XmlErrorKind::None);
    EXPECT_EQ(XmlMessageTemplate(XmlMessage::None), "");
    std::set<std::string> texts;
    for (std::size_t i = 1; i < static_cast<std::size_t>(XmlMessage::Count); ++i) {
        const auto message = static_cast<XmlMessage>(i);
        const std::string text = XmlMessageTemplate(message);
        SCOPED_TRACE(text);
        EXPECT_NE(XmlMessageKind(message), XmlErrorKind::None);
        ASSERT_FALSE(text.empty());
        EXPECT_TRUE(text.front() >= 'A' && text.front() <= 'Z');
        EXPECT_TRUE(text.back() != '.' && text.back() != ' ');
        EXPECT_TRUE(texts.insert(text).second) << "the text of two rows";
        unsigned used = 0;
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (text[at] == '}') ADD_FAILURE() << "a brace that closes no placeholder";
            if (text[at] != '{') continue;
            ASSERT_TRUE(at + 2 < text.size() && text[at + 1] >= '1' && text[at + 1] <= '3' &&
                        text[at + 2] == '}')
                << "a brace that is not a placeholder";
            used |= 1u << (text[at + 1] - '1');
            at += 2;
        }
        EXPECT_TRUE(used == 0 || used == 1 || used == 3 || used == 7) << "a placeholder number skipped";
    }
}

// The input keeps its error's argument until the parser reaches it; a
// second error in the same text, met while the first is kept, must not
// change the first's argument, and the one before wins.
TEST(XmlMessages, ReportedErrorsCarryTheirArguments) {
    const struct {
        std::string xml;
        XmlMessage code;
        const char* message;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"US-ASCII\"?><r>a\x80</r>", XmlMessage::ByteNotAscii,
         "The byte 128 is not US-ASCII"},
        {"<?xml version=\"1.0\" encoding=\"US-ASCII\"?><r>\x01\x80</r>", XmlMessage::CharacterNotAllowed,
         "The character U+0001 is not allowed in XML"},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\x81</r>", XmlMessage::ByteNotWindows1252,
         "The byte 129 is not a character of windows-1252"},
        {Utf16(u"<?xml version=\"1.0\" encoding=\"Latin1\"?><r/>", false), XmlMessage::Utf16DeclaredOther,
         "The document is in UTF-16 but its declaration says Latin1"},
        {"<r>\n<a x='1'\n x='2'/></r>", XmlMessage::AttributeTwice, "The attribute x appears twice"},
        {"<r>\n<a>", XmlMessage::DocumentEndsInsideElement,
         "The document ends before the element <a> started on line 2 is closed"},
        {"<r><ab c='1'", XmlMessage::StartTagNotClosed, "The start tag of <ab> is not closed"},
        {"<!DOCTYPE r [<!ENTITY e \"</r>\">]><r>&e;", XmlMessage::EndTagCrossesEntity,
         "The end tag </r> in the entity e closes an element the entity did not start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        NullSink sink;
        ParseError error;
        EXPECT_FALSE(qel_detail::ParseMemory(c.xml.data(), c.xml.size(), sink, error));
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.message, c.message);
    }

    const std::string missing = (std::filesystem::temp_directory_path() / "kova-no-such-file.xml").u8string();
    NullSink sink;
    ParseError error;
    EXPECT_FALSE(qel_detail::ParseFile(missing, sink, error));
    EXPECT_EQ(error.code, XmlMessage::FileNotFound);
    EXPECT_EQ(error.message, "The file " + missing + " cannot be read: no such file");
}
