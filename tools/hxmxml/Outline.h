// The element outline that "hxmxml tree" prints: one line per element, two
// spaces of indent per level, attributes and value text quoted.
#pragma once

#include "QELIDOMElement.h"

#include <ostream>

namespace hxmxml {

struct OutlineOptions {
    bool depthLimited = false;
    unsigned int maxDepth = 0;  // the root is depth 0
};

// Writes `name attr="value" ...` per element, and ` = "text"` after a value
// element (see ValueText). Text, comments and processing instructions are
// not elements and get no line of their own. Walks without recursion, so a
// deep document cannot exhaust the stack. A null root writes nothing.
void WriteOutline(const QELIDOMElement_var& root, const OutlineOptions& options, std::ostream& out);

}  // namespace hxmxml
