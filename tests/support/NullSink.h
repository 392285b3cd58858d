// A parser sink that takes every event and keeps nothing: for tests that
// look only at the parser's verdict and error, and a base for sinks that
// count a few events.
#pragma once

#include "DocumentSink.h"

#include <string_view>

class NullSink : public qel_detail::DocumentSink {
public:
    bool StartElement(std::string_view) override { return true; }
    bool Attribute(std::string_view, std::string_view) override { return true; }
    bool EndAttributes() override { return true; }
    bool EndElement() override { return true; }
    bool Text(std::string_view) override { return true; }
    bool Comment(std::string_view) override { return true; }
    bool ProcessingInstruction(std::string_view, std::string_view) override { return true; }
};
