/*
 * Escapes text for output through one shared routine, in two strengths. AppendEscaped, and Quoted
 * on top of it, give JSON string content; AppendPrintable leaves quotes and backslashes alone.
 */
#include "Quoting.h"

namespace hxmxml {

namespace {

void AppendWithEscapes(std::string& out, std::string_view text, bool quoteAndBackslash) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (char c : text) {
        // Unsigned, because a plain char may be signed: UTF-8 bytes from 0x80 up would then be
        // negative and pass for control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (!quoteAndBackslash && (c == '"' || c == '\\')) {
            out += c;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            // DEL is legal in JSON, but escaping it keeps the output printable.
            if (byte < 0x20 || byte == 0x7f) {
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xf];
            } else {
                out += c;
            }
        }
    }
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view text) {
    AppendWithEscapes(out, text, true);
}

void AppendPrintable(std::string& out, std::string_view text) {
    AppendWithEscapes(out, text, false);
}

std::string Quoted(std::string_view text) {
    std::string out;
    // Room for the text and its two quotes; escapes can still make it grow.
    out.reserve(text.size() + 2);
    out += '"';
    AppendEscaped(out, text);
    out += '"';
    return out;
}

}  // namespace hxmxml
