// Documents in the encodings a test needs to feed the parser, and whether
// the engine of this build knows an encoding at all.
#pragma once

#include <libxml/encoding.h>

#include <string>

// `text` as UTF-16 with its byte-order mark.
inline std::string Utf16(const std::u16string& text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : text) {
        const char hi = static_cast<char>(c >> 8);
        const char lo = static_cast<char>(c & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

// Engines built without iconv (some Windows builds) know only their
// built-in encodings; there a document in another one must be refused,
// never misread.
inline bool EngineKnows(const char* encoding) {
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding);
    if (handler == nullptr) return false;
    xmlCharEncCloseFunc(handler);
    return true;
}
