// Internal: the conforming XML 1.0 parser behind the builder's parse. Feeds
// a DocumentSink; keeps no state between calls and is safe to call from
// several threads at once.
//
// What it accepts: well-formed XML 1.0 in UTF-8 (BOM or not), UTF-16 with a
// BOM, or any encoding a declaration names and the engine knows. Names come
// as written, prefixes included, attributes in document order (xmlns ones
// too; there is no namespace processing). Character references and the
// general entities declared in the internal subset are expanded, in text
// and attribute values; attribute defaults from the DTD are not applied.
//
// What it refuses: anything not well-formed; a reference to an external
// entity, general or parameter (such declarations are dropped; the external
// DTD subset and the network are never read); nesting deeper than 256
// elements; entity expansion beyond 8 times the input read so far plus
// 1 MiB; bytes that the declared encoding cannot decode. Nothing is
// printed: the context's own error callbacks are ours, and the calling
// thread's generic error function (which a few decoding paths of the engine
// use) is silenced for the parse and restored. A host that installed its own
// structured error handler on the calling thread sees our errors there too.
//
// Known limit of the engine (libxml2 before 2.12): the duplicate check on
// the attributes of one element takes quadratic time. Measured through this
// parser with libxml2 2.9.14: 20,000 attributes on one element 0.55-0.9 s,
// 100,000 about 15 s. Our own callbacks are linear in the attributes.
#pragma once

#include "DocumentSink.h"
#include "KOVAPlatformExport.h"

#include <cstddef>
#include <string>

namespace qel_detail {

struct ParseError {
    std::string message;  // empty when the parse succeeded
    int line = 0;         // 1-based; 0 when unknown
    int column = 0;       // 1-based; 0 when unknown
};

// Makes sure, once per process and thread-safely, that the engine is
// initialised. Never cleans it up.
KOVA_PLATFORM_API void InitializeXmlEngine() noexcept;

// Both give true when the whole input was well-formed and every sink call
// succeeded, with `error` cleared; otherwise false with `error` filled (the
// first error's message without trailing newline, and its 1-based line and
// column when known). Events already given to the sink stay given: the
// caller discards what it built. `path` is UTF-8 and is only ever opened as
// a local file: a URL, a directory, an empty or missing file all fail. A
// null `data` is an empty document.
KOVA_PLATFORM_API bool ParseFile(const std::string& path, DocumentSink& sink, ParseError& error);
KOVA_PLATFORM_API bool ParseMemory(const char* data, std::size_t size, DocumentSink& sink, ParseError& error);

}  // namespace qel_detail
