#include "XmlParser.h"

#include "XmlByteSource.h"
#include "XmlDocumentParser.h"
#include "XmlInput.h"
#include "XmlMessages.h"

#include <new>
#include <utility>

namespace qel_detail {

void SetOutOfMemory(ParseError& error) noexcept {
    error.code = XmlMessageCode(XmlMessage::OutOfMemory);
    error.line = 0;
    error.column = 0;
    try {
        error.message = FormatXmlMessage(XmlMessage::OutOfMemory);
    } catch (...) {
        error.message.clear();
    }
}

namespace {

bool Run(xml::ByteSource& source, DocumentSink& sink, ParseError& error) {
    xml::Input input(source);
    xml::DocumentParser parser(input, sink);
    if (parser.Parse()) {
        error = ParseError{};
        return true;
    }
    error = parser.Error();
    if (error.code == XmlErrorCode::None) error.code = XmlMessageCode(XmlMessage::NotWellFormed);
    if (error.message.empty()) error.message = FormatXmlMessage(XmlMessage::NotWellFormed);
    return false;
}

// Our own allocations may fail; that is a result like any other.
template <typename Body>
bool Guarded(ParseError& error, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        SetOutOfMemory(error);
        return false;
    }
}

}  // namespace

bool ParseFile(const std::string& path, DocumentSink& sink, ParseError& error) {
    return Guarded(error, [&] {
        // A name with an embedded NUL would name some other file.
        if (path.empty() || path.find('\0') != std::string::npos) {
            error = ParseError{XmlMessageCode(XmlMessage::FileNameInvalid),
                               FormatXmlMessage(XmlMessage::FileNameInvalid), 0, 0};
            return false;
        }
        xml::FileSource source;
        std::string reason;
        const XmlErrorCode code = source.Open(path, reason);
        if (code != XmlErrorCode::None) {
            error = ParseError{code, std::move(reason), 0, 0};
            return false;
        }
        const bool ok = Run(source, sink, error);
        // The input does not know the file's name.
        if (!ok && error.code == XmlErrorCode::CannotRead)
            error.message = FormatXmlMessage(XmlMessage::FileReadFailed, path);
        return ok;
    });
}

bool ParseMemory(const char* data, std::size_t size, DocumentSink& sink, ParseError& error) {
    return Guarded(error, [&] {
        xml::MemorySource source(data, size);
        return Run(source, sink, error);
    });
}

}  // namespace qel_detail
