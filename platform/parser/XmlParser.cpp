#include "XmlParser.h"

#include "XmlByteSource.h"
#include "XmlDocumentParser.h"
#include "XmlInput.h"

#include <new>

namespace qel_detail {

namespace {

bool Run(xml::ByteSource& source, DocumentSink& sink, ParseError& error) {
    xml::Input input(source);
    xml::DocumentParser parser(input, sink);
    if (parser.Parse()) {
        error = ParseError{};
        return true;
    }
    error = parser.Error();
    if (error.code == XmlErrorCode::None) error.code = XmlErrorCode::NotWellFormed;
    if (error.message.empty()) error.message = "The document is not well-formed";
    return false;
}

// Our own allocations may fail; that is a result like any other.
template <typename Body>
bool Guarded(ParseError& error, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        error.code = XmlErrorCode::OutOfMemory;
        error.line = 0;
        error.column = 0;
        try {
            error.message = "Out of memory";
        } catch (...) {
            error.message.clear();
        }
        return false;
    }
}

}  // namespace

bool ParseFile(const std::string& path, DocumentSink& sink, ParseError& error) {
    return Guarded(error, [&] {
        // A name with an embedded NUL would name some other file.
        if (path.empty() || path.find('\0') != std::string::npos) {
            error = ParseError{XmlErrorCode::InvalidPath, "The file name is empty or invalid", 0, 0};
            return false;
        }
        xml::FileSource source;
        std::string reason;
        const XmlErrorCode code = source.Open(path, reason);
        if (code != XmlErrorCode::None) {
            error = ParseError{code, "The file " + path + " cannot be read: " + reason, 0, 0};
            return false;
        }
        const bool ok = Run(source, sink, error);
        if (!ok && error.code == XmlErrorCode::CannotRead) error.message += ": " + path;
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
