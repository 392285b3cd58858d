/*
 * Settles what the caller finds in its ParseError, and runs the parser for a plain DocumentSink.
 * For a file, OpenDocumentFile comes first, then Run ends in FinishParse, and NameUnreadFile
 * follows only when the parse failed. Each failing path leaves a code other than None.
 */
#include "XmlParser.h"

#include "Assert.h"
#include "XmlMessages.h"
#include "XmlParserFor.h"

#include <utility>

namespace qel_detail {

void SetOutOfMemory(ParseError& error) noexcept {
    // Set before the text, since formatting it may throw; an exception leaving this noexcept
    // function would end the program.
    error.code = XmlMessage::OutOfMemory;
    error.line = 0;
    error.column = 0;
    try {
        error.message = FormatXmlMessage(XmlMessage::OutOfMemory);
    } catch (...) {
        error.message.clear();
    }
}

namespace xml {

bool OpenDocumentFile(const std::string& path, FileSource& source, ParseError& error) {
    // A name with an embedded NUL would name some other file.
    if (path.empty() || path.find('\0') != std::string::npos) {
        error = ParseError{XmlMessage::FileNameInvalid, FormatXmlMessage(XmlMessage::FileNameInvalid), 0, 0};
        return false;
    }
    std::string reason;
    const XmlMessage code = source.Open(path, reason);
    if (code == XmlMessage::None) return true;
    error = ParseError{code, std::move(reason), 0, 0};
    return false;
}

void FinishParse(bool ok, const ParseError& parsed, ParseError& error) {
    if (ok) {
        error = ParseError{};
        return;
    }
    // Every failure names its cause where it stops the parse.
    KOVA_ASSERT(parsed.code != XmlMessage::None && !parsed.message.empty());
    error = parsed;
    // A failure that carries no code still gets one here, so false never comes with None.
    if (error.code == XmlMessage::None) {
        error.code = XmlMessage::NotWellFormed;
        error.message = FormatXmlMessage(XmlMessage::NotWellFormed);
    }
}

void NameUnreadFile(const std::string& path, ParseError& error) {
    // Has to run after FinishParse, which overwrites the whole error. Other failures pass
    // unchanged, and line and column stay as the parser set them.
    if (error.code != XmlMessage::ReadFailed) return;
    error.code = XmlMessage::FileReadFailed;
    error.message = FormatXmlMessage(XmlMessage::FileReadFailed, path);
}

}  // namespace xml

bool ParseFile(const std::string& path, DocumentSink& sink, ParseError& error) {
    return ParseFileFor(path, sink, error);
}

bool ParseMemory(const char* data, std::size_t size, DocumentSink& sink, ParseError& error) {
    return ParseMemoryFor(data, size, sink, error);
}

}  // namespace qel_detail
