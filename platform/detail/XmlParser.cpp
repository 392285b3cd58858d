/*
 * Both entry points pass through a one-time start of libxml2 before setting their result.
 */
#include "XmlParser.h"

#include <libxml/parser.h>

#include <mutex>

namespace qel_detail {

void InitializeXmlEngine() noexcept
{
    static std::once_flag once;
    // Threads that arrive during the first call wait here until xmlInitParser has returned; later
    // calls skip it.
    std::call_once(once, [] { xmlInitParser(); });
}

bool ParseFile(const std::string& path, DocumentSink& sink, ParseError& error)
{
    InitializeXmlEngine();
    (void)path;
    (void)sink;
    error = ParseError{"not implemented", 0, 0};
    return false;
}

bool ParseMemory(const char* data, std::size_t size, DocumentSink& sink, ParseError& error)
{
    InitializeXmlEngine();
    (void)data;
    (void)size;
    (void)sink;
    error = ParseError{"not implemented", 0, 0};
    return false;
}

}  // namespace qel_detail
