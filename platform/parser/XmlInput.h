// Internal: the document entity as the parser reads it: bytes from a
// source, decoded to UTF-8 from the encoding that the byte order mark, the
// first bytes and the XML declaration give, with every line end made a line
// feed and every character checked to be one XML allows. The parser sees a
// window of that text that it widens on demand; a character never straddles
// the window's end.
#pragma once

#include "Assert.h"
#include "CountedAllocator.h"
#include "XmlByteSource.h"
#include "XmlMessages.h"
#include "XmlParser.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qel_detail {
class XmlSystemDecoder;
}

namespace qel_detail::xml {

class Input {
public:
    explicit Input(ByteSource& source);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Reads the first bytes and picks the encoding; false with Error() set.
    bool Start();

    // Keeps [p, e), appends the next decoded text and points p and e at the
    // new window. False when no more text comes: at the end, or on an error
    // (Error().code is then not None).
    bool Fill(const char*& p, const char*& e);

    const ParseError& Error() const noexcept { return _error; }
    std::uint64_t BytesRead() const noexcept { return _bytesRead; }

    // The encoding the document's declaration names; false when it is not
    // the one being decoded (the declaration could not be read ahead).
    bool ConfirmDeclaredEncoding(std::string_view name) const;

    // Where a position of the current window lies in the document's text,
    // for LineAt once the window has moved on (see OpenElements).
    std::uint64_t Offset(const char* q) const noexcept {
        KOVA_ASSERT(q >= _window.data() && q <= _window.data() + _size);
        return _offsetOfWindow + static_cast<std::uint64_t>(q - _window.data());
    }
    // Line (1-based) of a position in the current window, by the line feeds
    // counted from the position asked for last: positions asked for in
    // order, forward or back, cost the text between them.
    int LineOf(const char* q);
    int LineAt(std::uint64_t offset) {
        KOVA_ASSERT(offset >= _offsetOfWindow && offset - _offsetOfWindow <= _size);
        return LineOf(_window.data() + (offset - _offsetOfWindow));
    }
    // Line and column (1-based, the column in characters) of a position in
    // the current window.
    void PositionOf(const char* q, int& line, int& column);

private:
    enum class Encoding : unsigned char { Utf8, Utf16LE, Utf16BE, Latin1, Ascii, Windows1252, System };

    bool ReadBlock();
    bool SelectEncoding();
    bool Decode(bool final);
    bool DecodeUtf8(const char* in, std::size_t size, bool final, std::size_t& consumed);
    // Decodes to UTF-8 in _scratch, which CheckDecoded then moves into the
    // window through DecodeUtf8's checks: false at an error there, else
    // `ok`, what the decoding gave.
    bool DecodeOther(const char* in, std::size_t size, bool final, std::size_t& consumed);
    bool CheckDecoded(bool ok);
    // Notes the error, which is reported once the text before it is read;
    // `argument` lies in _declared or in _number, which keep it till then.
    bool Fail(XmlMessage message, std::string_view argument = {});
    std::string_view Character(std::uint32_t code);  // as U+0001, in _number
    std::string_view Byte(unsigned char byte);       // in decimal, in _number
    void ReportDeferred();

    ByteSource& _source;
    // The bytes not yet decoded are [_rawPos, _rawSize) of _rawData: the
    // caller's memory itself for a source in memory, else _buffer, which
    // holds the last block read and what was left of the one before.
    CountedString _buffer;
    const char* _rawData = nullptr;
    std::size_t _rawSize = 0;
    std::size_t _rawPos = 0;
    const char* _whole = nullptr;
    std::size_t _wholeSize = 0;
    bool _eof = false;
    std::uint64_t _bytesRead = 0;
    Encoding _encoding = Encoding::Utf8;
    CountedString _declared;  // the declared encoding read ahead, if any
    std::unique_ptr<XmlSystemDecoder> _system;
    CountedString _scratch;  // text of the system's converter, before checking
    bool _afterCarriageReturn = false;

    CountedString _window;  // decoded text; the parser's window is [0, _size)
    std::size_t _size = 0;

    // Position bookkeeping, for errors and the lines of start tags only: no
    // line feed costs anything as it is decoded. A cursor into the window
    // and the line feeds of the document before it; the characters before
    // _window[0] on its line; the text before the window.
    std::size_t _cursor = 0;
    std::uint64_t _lineFeedsBeforeCursor = 0;
    std::uint64_t _columnBase = 0;
    std::uint64_t _offsetOfWindow = 0;

    ParseError _error;
    bool _pendingError = false;  // text before the error is still to be read
    // The error waiting, formatted only when it is reported: the parser may
    // stop before, at an error in the text before it.
    XmlMessage _deferred = XmlMessage::NotWellFormed;
    std::string_view _deferredArgument;
    char _number[16] = {};
};

}  // namespace qel_detail::xml
