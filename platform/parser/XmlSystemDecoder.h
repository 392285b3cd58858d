// Internal: the parser's decoder for the encodings it does not build in
// (Shift_JIS, EUC-JP, ISO-8859-2, KOI8-R, ...). Linux and other POSIX systems
// decode through iconv, Windows through its code pages; an encoding the
// system does not know is refused.
#pragma once

#include "CountedAllocator.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace qel_detail {

// Decodes to UTF-8 an encoding the parser does not build in, through the
// system's converter. One object per document; not shared between threads.
class XmlSystemDecoder : public CountedNew {
public:
    // Null when the system knows no encoding of that name (compared
    // case-insensitively); throws std::bad_alloc when memory runs out (the
    // parse reports it as such). `name` is the declared name,
    // already checked to be an XML EncName ([A-Za-z][A-Za-z0-9._-]*).
    static std::unique_ptr<XmlSystemDecoder> Open(std::string_view name);
    ~XmlSystemDecoder();
    XmlSystemDecoder(const XmlSystemDecoder&) = delete;
    XmlSystemDecoder& operator=(const XmlSystemDecoder&) = delete;

    enum class Status { Ok, Invalid, OutOfMemory };
    // Decodes the longest prefix of [data, data + size) made of complete
    // characters, appending their UTF-8 to `out`, and sets `consumed` to its
    // length in bytes. When `final` is false an incomplete sequence at the end
    // is left unconsumed (the caller passes it again with more bytes); when
    // true it is Invalid. Invalid also for bytes that are not a character of
    // the encoding; `consumed` then counts the bytes before them and `out`
    // holds their text.
    Status Decode(const char* data, std::size_t size, bool final, CountedString& out, std::size_t& consumed);

private:
    // iconv's descriptor, or the code page and what is held between calls.
    struct State;
    explicit XmlSystemDecoder(State* state) noexcept : state_(state) {}
    State* state_;
};

}  // namespace qel_detail
