// Escaping of document text for hxmxml's output, so that every value reads
// back unambiguously whatever characters it holds.
#pragma once

#include <string>
#include <string_view>

namespace hxmxml {

// Appends `text` with backslash, double quote and every control character
// escaped as JSON does (\n, \t, ..., \u001f); other characters, non-ASCII
// UTF-8 included, are kept as they are. Empty text appends nothing.
void AppendEscaped(std::string& out, std::string_view text);

// Appends `text` with only its control characters escaped as above, for
// text meant for people: backslashes (Windows paths) stay as they are.
void AppendPrintable(std::string& out, std::string_view text);

// `text` escaped as above between double quotes: a valid JSON string.
std::string Quoted(std::string_view text);

}  // namespace hxmxml
