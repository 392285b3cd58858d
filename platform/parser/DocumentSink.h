// Internal: what the parser hands the document model, event by event.
// The parser knows nothing of nodes; the model knows nothing of parsing.
#pragma once

#include <string_view>

namespace qel_detail {

// What a sink that takes an attribute's name and value in one call (see
// DocumentParser) did with it.
enum class AttributeTaken : unsigned char { Refused, Taken, Repeated };

class DocumentSink {
public:
    virtual ~DocumentSink() = default;

    // Each gives false when the model cannot take the event (out of memory,
    // a limit reached); the parser then stops and reports failure.
    // Names and text are UTF-8 and valid only during the call.
    virtual bool StartElement(std::string_view name) = 0;
    // Attributes of the element just started, in document order.
    virtual bool Attribute(std::string_view name, std::string_view value) = 0;
    // Called once all attributes of an element have been given.
    virtual bool EndAttributes() = 0;
    virtual bool EndElement() = 0;
    // Character data, CDATA included; consecutive calls form one text node.
    virtual bool Text(std::string_view text) = 0;
    virtual bool Comment(std::string_view text) = 0;
    virtual bool ProcessingInstruction(std::string_view target, std::string_view data) = 0;
};

}  // namespace qel_detail
