// Internal: ParseFile and ParseMemory (see XmlParser.h) compiled for one
// sink class, so that the parser calls it directly and inlines its small
// events (see DocumentParser). XmlParser.h's own forms are these for any
// DocumentSink; the DOM builder takes its own sink's, where the calls are
// a large part of a parse.
#pragma once

#include "XmlByteSource.h"
#include "XmlDocumentParser.h"
#include "XmlInput.h"
#include "XmlParser.h"

#include <cstddef>
#include <string>

namespace qel_detail {

namespace xml {

// Checks the name and opens the file; false with `error` filled.
bool OpenDocumentFile(const std::string& path, FileSource& source, ParseError& error);
// Fills `error` from a finished parse's outcome.
void FinishParse(bool ok, const ParseError& parsed, ParseError& error);
// The input does not know the file's name: a read error gets it here.
void NameUnreadFile(const std::string& path, ParseError& error);

template <class Sink>
bool Run(ByteSource& source, Sink& sink, ParseError& error) {
    Input input(source);
    DocumentParser<Sink> parser(input, sink);
    const bool ok = parser.Parse();
    FinishParse(ok, parser.Error(), error);
    return ok;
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

}  // namespace xml

template <class Sink>
bool ParseFileFor(const std::string& path, Sink& sink, ParseError& error) {
    return xml::Guarded(error, [&] {
        xml::FileSource source;
        if (!xml::OpenDocumentFile(path, source, error)) return false;
        const bool ok = xml::Run(source, sink, error);
        if (!ok) xml::NameUnreadFile(path, error);
        return ok;
    });
}

template <class Sink>
bool ParseMemoryFor(const char* data, std::size_t size, Sink& sink, ParseError& error) {
    return xml::Guarded(error, [&] {
        xml::MemorySource source(data, size);
        return xml::Run(source, sink, error);
    });
}

}  // namespace qel_detail
