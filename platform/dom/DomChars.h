// Internal: what XML 1.0 can carry, checked before anything enters a
// document so that every document written parses back.
#pragma once

#include <string_view>

namespace qel_detail {

// An XML 1.0 (fifth edition) Name. A colon is taken only between two
// non-empty parts (prefix:local), the form a namespace-aware parser reads.
bool IsXmlName(std::string_view name) noexcept;

// Valid UTF-8 made only of XML 1.0 Chars: no control characters other than
// tab, LF and CR, no surrogates, no U+FFFE or U+FFFF.
bool IsXmlText(std::string_view text) noexcept;

}  // namespace qel_detail
