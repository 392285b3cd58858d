// Internal: writes a document as UTF-8 XML through a large buffer.
#pragma once

#include <cstddef>

namespace qel_detail {

class DomDocument;

// Where serialized bytes go, in large blocks.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // False stops the serializer.
    virtual bool Write(const char* data, std::size_t size) = 0;
};

// The XML declaration, then the document. With `indent`, element-only
// content puts each child on its own line, two spaces per level; an element
// that holds text is written exactly, its descendants too. False when the
// sink failed or memory ran out (before anything was written, the buffer;
// while writing, the stack of open elements); then what the sink got is cut
// short.
bool SerializeDocument(const DomDocument& document, bool indent, ByteSink& sink);

}  // namespace qel_detail
