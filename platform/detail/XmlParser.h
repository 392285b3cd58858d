// Internal: the conforming XML 1.0 parser behind the builder's parse. Feeds
// a DocumentSink; keeps no state between calls and is safe to call from
// several threads at once.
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
// succeeded; otherwise false with `error` filled. `path` is UTF-8 and is
// only ever opened as a local file.
KOVA_PLATFORM_API bool ParseFile(const std::string& path, DocumentSink& sink, ParseError& error);
KOVA_PLATFORM_API bool ParseMemory(const char* data, std::size_t size, DocumentSink& sink, ParseError& error);

}  // namespace qel_detail
