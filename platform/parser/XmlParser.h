// Internal: the XML 1.0 parser behind the builder's parse. Feeds a
// DocumentSink (XmlParserFor.h has the same for one sink class); keeps no
// state between calls and is safe to call from several threads at once.
//
// A non-validating processor of XML 1.0 (Fifth Edition) that never reads an
// external entity. Accepts well-formed documents in UTF-8, UTF-16 (LE or BE),
// ISO-8859-1, US-ASCII, windows-1252 or any encoding the system's converter
// knows. Names come as written, colons included (no namespace processing),
// attributes in document order followed by the defaults the internal subset
// declares; values are normalized by their declared type. Character
// references and internal general entities are expanded in text and
// attribute values.
//
// Refused: anything not well-formed; a reference to an external or unparsed
// entity; entity expansion beyond 8 times the input read so far plus 1 MiB;
// bytes the encoding cannot decode; a file that is not a regular file.
// Time and memory are linear in the input: nesting depth, name and value
// lengths, attribute counts and distinct names have no fixed limit.
#pragma once

#include "DocumentSink.h"
#include "XmlMessages.h"

#include <cstddef>
#include <string>

namespace qel_detail {

// Why a parse failed: the row of the message table (see XmlMessages.h) and
// its text as reported.
struct ParseError {
    XmlMessage code = XmlMessage::None;
    std::string message;  // empty when the parse succeeded
    int line = 0;         // 1-based; 0 when unknown
    int column = 0;       // 1-based, in characters; 0 when unknown

    [[nodiscard]] XmlErrorKind Kind() const noexcept { return XmlMessageKind(code); }
};

// Fills `error` as a parse that ran out of memory, without allocating where
// the message itself cannot be had (it is left empty then).
void SetOutOfMemory(ParseError& error) noexcept;

// Both give true when the whole input was well-formed and every sink call
// succeeded, with `error` cleared; otherwise false with `error` filled (the
// first fatal error). Events already given to the sink stay given: the
// caller discards what it built. `path` is UTF-8 and is only ever opened as
// a local regular file. A null `data` is an empty document.
bool ParseFile(const std::string& path, DocumentSink& sink, ParseError& error);
bool ParseMemory(const char* data, std::size_t size, DocumentSink& sink, ParseError& error);

}  // namespace qel_detail
