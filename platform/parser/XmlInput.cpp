#include "XmlInput.h"

#include "Utf8.h"
#include "XmlScanners.h"
#include "XmlSystemDecoder.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qel_detail::xml {

namespace {

// Small enough to stay in cache while it is decoded and parsed, large
// enough that reading costs few system calls.
constexpr std::size_t kBlockSize = 64 * 1024;

CountedString Lowercase(std::string_view name) {
    CountedString out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool OneOf(std::string_view name, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        if (name == n) return true;
    }
    return false;
}

bool IsUtf8Name(std::string_view n) {
    return OneOf(n, {"utf-8", "utf8"});
}
bool IsUtf16Name(std::string_view n) {
    return OneOf(n, {"utf-16", "utf16", "iso-10646-ucs-2", "ucs-2", "csunicode"});
}
// UTF-16 of one byte order, spelled with the hyphen or, as "utf8" and
// "utf16" are, without it.
bool IsUtf16LeName(std::string_view n) {
    return OneOf(n, {"utf-16le", "utf16le"});
}
bool IsUtf16BeName(std::string_view n) {
    return OneOf(n, {"utf-16be", "utf16be"});
}
bool IsLatin1Name(std::string_view n) {
    return OneOf(n, {"iso-8859-1", "iso_8859-1", "iso8859-1", "latin1", "l1", "iso-ir-100", "cp819", "ibm819",
                     "csisolatin1"});
}
bool IsAsciiName(std::string_view n) {
    return OneOf(n, {"us-ascii", "ascii", "iso646-us", "ansi_x3.4-1968", "us", "cp367", "ibm367", "csascii"});
}
bool IsWindows1252Name(std::string_view n) {
    return OneOf(n, {"windows-1252", "cp1252", "x-cp1252"});
}

bool IsEncNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsEncNameChar(char c) {
    return IsEncNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// The encoding pseudo-attribute of an XML declaration at the start of
// `head` (its characters as ASCII), or empty. Only a well-shaped name is
// taken; the parser checks the declaration itself later.
std::string_view DeclaredEncoding(std::string_view head) {
    if (head.size() < 6 || head.compare(0, 5, "<?xml") != 0 || !IsSpace(head[5])) return {};
    const std::size_t end = head.find("?>");
    if (end == std::string_view::npos) return {};
    head = head.substr(0, end);
    std::size_t at = 5;
    while ((at = head.find("encoding", at)) != std::string_view::npos) {
        const bool spaced = IsSpace(head[at - 1]);
        at += 8;
        if (!spaced) continue;
        while (at < head.size() && IsSpace(head[at])) ++at;
        if (at >= head.size() || head[at] != '=') continue;
        ++at;
        while (at < head.size() && IsSpace(head[at])) ++at;
        if (at >= head.size() || (head[at] != '"' && head[at] != '\'')) continue;
        const char quote = head[at++];
        const std::size_t close = head.find(quote, at);
        if (close == std::string_view::npos || close == at) return {};
        const std::string_view name = head.substr(at, close - at);
        if (!IsEncNameStart(name[0]) || !std::all_of(name.begin(), name.end(), IsEncNameChar)) return {};
        return name;
    }
    return {};
}

// Code points for the bytes 0x80 to 0x9F, indexed by the byte less 0x80. A zero marks a byte that
// windows-1252 does not assign: 0x80 gives U+20AC, while 0x81 finds a zero and is reported as an
// error.
constexpr std::uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// How far a block of another encoding than UTF-8 was decoded to UTF-8: the
// bytes read, and the error that stopped the decoding there, if any, which
// names the byte it stopped at when `namesByte`. Each decoder writes at
// `out`, which has room for the longest text its block can give, and moves
// it past what it wrote.
struct Decoded {
    std::size_t consumed = 0;
    XmlMessage error = XmlMessage::None;
    bool namesByte = false;
};

// Every byte is the code point of its value: at most 2 bytes out per byte.
Decoded DecodeLatin1(const unsigned char* b, std::size_t size, char*& out) noexcept {
    for (std::size_t i = 0; i < size; ++i) out += EncodeUtf8(b[i], out);
    return {size};
}

// 1 byte out per byte.
Decoded DecodeAscii(const unsigned char* b, std::size_t size, char*& out) noexcept {
    std::size_t i = 0;
    for (; i < size && b[i] < 0x80; ++i) *out++ = static_cast<char>(b[i]);
    if (i < size) return {i, XmlMessage::ByteNotAscii, true};
    return {i};
}

// Latin-1 but for 0x80 to 0x9F, five of which the code page leaves out: at
// most 3 bytes out per byte.
Decoded DecodeWindows1252(const unsigned char* b, std::size_t size, char*& out) noexcept {
    for (std::size_t i = 0; i < size; ++i) {
        std::uint32_t c = b[i];
        if (c >= 0x80 && c < 0xA0) {
            c = kWindows1252High[c - 0x80];
            if (c == 0) return {i, XmlMessage::ByteNotWindows1252, true};
        }
        out += EncodeUtf8(c, out);
    }
    return {size};
}

// At most 3 bytes out per unit, 4 per surrogate pair. A unit or a pair cut
// by the block's end waits for the next block unless the block is the last.
template <bool kLittleEndian>
Decoded DecodeUtf16(const unsigned char* b, std::size_t size, bool final, char*& out) noexcept {
    // The unit's low byte comes first or second.
    constexpr std::size_t kLow = kLittleEndian ? 0 : 1;
    const auto unit = [b](std::size_t at) -> std::uint32_t { return b[at + kLow] | (b[at + 1 - kLow] << 8); };
    std::size_t i = 0;
    while (i + 1 < size) {
        std::uint32_t c = unit(i);
        std::size_t length = 2;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 3 >= size) break;
            const std::uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return {i, XmlMessage::InvalidUtf16};
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            length = 4;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return {i, XmlMessage::InvalidUtf16};
        }
        out += EncodeUtf8(c, out);
        i += length;
    }
    if (final && i < size) return {i, XmlMessage::EndsInsideCharacter};
    return {i};
}

// Copies the run of text at `s` that needs nothing checked (ASCII with no
// control character but tab and line feed, and carriage returns followed by
// a line feed, which become the line feed) to `out`, moving both past it.
// Bytes are looked at sixteen at a time, four times sixteen while none stops
// the run, and stored before it is known how many count, which is safe
// because `out` never runs ahead of `s` in a buffer at least as long. The
// last few bytes are left to the caller.
inline void CopyPlainText(const unsigned char*& s, const unsigned char* end, char*& out) noexcept {
#ifdef KOVA_XML_SSE2
    // The bytes that need nothing checked: signed, those above 0x1F (which
    // leaves out the bytes from 0x80 up), and tab and line feed.
    const auto plain = [](__m128i v) {
        return _mm_or_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)), BytesWithin<'\t', '\n'>(v));
    };
    const auto load = [](const unsigned char* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    const auto store = [](char* at, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v); };
    while (end - s >= 64) {
        const __m128i a = load(s);
        const __m128i b = load(s + 16);
        const __m128i c = load(s + 32);
        const __m128i d = load(s + 48);
        store(out, a);
        store(out + 16, b);
        store(out + 32, c);
        store(out + 48, d);
        const __m128i all =
            _mm_and_si128(_mm_and_si128(plain(a), plain(b)), _mm_and_si128(plain(c), plain(d)));
        if (_mm_movemask_epi8(all) != 0xFFFF) break;
        s += 64;
        out += 64;
    }
    while (end - s >= 16) {
        const __m128i v = load(s);
        store(out, v);
        const unsigned stop = ~static_cast<unsigned>(_mm_movemask_epi8(plain(v))) & 0xFFFFu;
        if (stop != 0) {
            const unsigned n = LowestSetBit(stop);
            if (s[n] == '\r' && static_cast<std::size_t>(end - s) > n + 1 && s[n + 1] == '\n') {
                // A carriage return and line feed are one line feed, and
                // the run goes on, one byte behind.
                out[n] = '\n';
                s += n + 2;
                out += n + 1;
                continue;
            }
            s += n;
            out += n;
            return;
        }
        s += 16;
        out += 16;
    }
#else
    while (end - s >= 8) {
        std::uint64_t w;
        std::memcpy(&w, s, 8);
        // Any byte below 0x20 or from 0x80 up ends the run here, tab and
        // line feed too: the caller takes them one at a time.
        if (((w - 0x2020202020202020ull) | w) & 0x8080808080808080ull) break;
        std::memcpy(out, s, 8);
        out += 8;
        s += 8;
    }
#endif
}

// The line feeds in [b, e). Each lane of sixteen counts the line feeds of
// its column, four a round, until it could pass 255; their sums then go to
// the total.
std::uint64_t CountLineFeeds(const char* b, const char* e) noexcept {
    std::uint64_t n = 0;
#ifdef KOVA_XML_SSE2
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const auto feeds = [&](const char* at) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), lineFeed);
    };
    while (e - b >= 64) {
        const std::ptrdiff_t rounds = std::min<std::ptrdiff_t>((e - b) / 64, 63);
        __m128i counts = _mm_setzero_si128();
        for (std::ptrdiff_t i = 0; i < rounds; ++i, b += 64) {
            const __m128i pair = _mm_add_epi8(feeds(b), feeds(b + 16));
            counts = _mm_sub_epi8(counts, _mm_add_epi8(pair, _mm_add_epi8(feeds(b + 32), feeds(b + 48))));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        n += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; b < e; ++b) n += *b == '\n';
    return n;
}

// The last line feed of [b, e), or null.
const char* LastLineFeed(const char* b, const char* e) noexcept {
#ifdef KOVA_XML_SSE2
    const __m128i lineFeed = _mm_set1_epi8('\n');
    while (e - b >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e - 16));
        const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lineFeed)));
        if (found != 0) return e - 16 + HighestSetBit(found);
        e -= 16;
    }
#endif
    while (e > b) {
        if (*--e == '\n') return e;
    }
    return nullptr;
}

// The characters of UTF-8 text: its bytes that do not continue a sequence.
// A document on one line has its whole window counted at each refill, so
// sixteen bytes go at a time.
std::size_t CountChars(const char* b, const char* e) {
    std::size_t n = 0;
#ifdef KOVA_XML_SSE2
    // As signed bytes, the continuation bytes 0x80 to 0xBF are the ones up
    // to -65; each block adds its other bytes to per-lane counts, which are
    // summed before a lane can pass 255.
    const __m128i lastContinuation = _mm_set1_epi8(static_cast<char>(0xBF));
    while (e - b >= 16) {
        const std::ptrdiff_t blocks = std::min<std::ptrdiff_t>((e - b) / 16, 255);
        __m128i counts = _mm_setzero_si128();
        for (std::ptrdiff_t i = 0; i < blocks; ++i, b += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
            // The compare gives -1 in each lane that holds a byte starting a character, so
            // subtracting it counts that lane up by one.
            counts = _mm_sub_epi8(counts, _mm_cmpgt_epi8(v, lastContinuation));
        }
        // Adds up the eight lanes of each half. A half comes to at most 8 * 255 = 2040, so its low
        // 32 bits hold the whole sum.
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        n += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    // Counts the tail, or everything without SSE2. The bytes 61 C3 A9 E2 82 AC give 3, since A9,
    // 82 and AC only continue a character.
    for (; b < e; ++b) n += (static_cast<unsigned char>(*b) & 0xC0) != 0x80;
    return n;
}

}  // namespace

Input::Input(ByteSource& source) : _source(source) {}

Input::~Input() = default;

// Holds one error at a time, so a later call replaces an earlier one; DecodeOther saves and
// restores the fields for that reason. The constant false lets a caller note the error and return
// in one statement.
bool Input::Fail(XmlMessage message, std::string_view argument) {
    _deferred = message;
    _deferredArgument = argument;
    _pendingError = true;
    return false;
}

// The view points into _number, which the next call of Character or Byte overwrites, so only one
// such argument can be waiting at a time.
std::string_view Input::Character(std::uint32_t code) {
    const int n = std::snprintf(_number, sizeof _number, "U+%04X", static_cast<unsigned>(code));
    return std::string_view(_number, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string_view Input::Byte(unsigned char byte) {
    const int n = std::snprintf(_number, sizeof _number, "%u", static_cast<unsigned>(byte));
    return std::string_view(_number, n > 0 ? static_cast<std::size_t>(n) : 0);
}

void Input::ReportDeferred() {
    KOVA_ASSERT(_pendingError && _deferred != XmlMessage::None);
    _error.code = _deferred;
    _error.message = FormatXmlMessage(_deferred, _deferredArgument);
}

bool Input::ReadBlock() {
    if (_whole != nullptr) {
        // In memory: the next block is only a wider view.
        const std::size_t more = std::min(kBlockSize, _wholeSize - _rawSize);
        _rawSize += more;
        _bytesRead += more;
        if (more == 0) _eof = true;
        return true;
    }
    // What is left of the last block (part of a character) moves to the
    // front; the buffer is allocated once, so no block costs a clearing.
    const std::size_t left = _rawSize - _rawPos;
    if (left != 0 && _rawPos != 0) std::memmove(&_buffer[0], _rawData + _rawPos, left);
    if (_buffer.size() < left + kBlockSize) _buffer.resize(std::max(left + kBlockSize, _buffer.size() * 2));
    _rawData = _buffer.data();
    _rawPos = 0;
    std::size_t got = 0;
    const bool ok = _source.Read(&_buffer[left], kBlockSize, got);
    _rawSize = left + got;
    if (!ok) {
        _eof = true;
        return Fail(XmlMessage::ReadFailed);
    }
    _bytesRead += got;
    if (got == 0) _eof = true;
    return true;
}

bool Input::Start() {
    if (_source.Whole(_whole, _wholeSize)) {
        if (_whole == nullptr) _wholeSize = 0;
        _rawData = _whole != nullptr ? _whole : "";
    }
    if (!ReadBlock()) {
        ReportDeferred();
        return false;
    }
    // No text comes before an encoding error, so it is reported at once and not left for Fill.
    if (!SelectEncoding()) {
        ReportDeferred();
        _pendingError = false;
        return false;
    }
    return true;
}

bool Input::SelectEncoding() {
    const auto* b = reinterpret_cast<const unsigned char*>(_rawData);
    const std::size_t n = _rawSize;
    auto starts = [&](std::initializer_list<unsigned char> bytes) {
        if (n < bytes.size()) return false;
        return std::equal(bytes.begin(), bytes.end(), b);
    };
    enum class Family { Ascii, Utf16LE, Utf16BE } family = Family::Ascii;
    bool bom = false;
    if (starts({0x00, 0x00, 0xFE, 0xFF}) || starts({0xFF, 0xFE, 0x00, 0x00}) ||
        starts({0x00, 0x00, 0x00, 0x3C}) || starts({0x3C, 0x00, 0x00, 0x00})) {
        return Fail(XmlMessage::Ucs4);
    }
    if (starts({0x4C, 0x6F, 0xA7, 0x94})) return Fail(XmlMessage::Ebcdic);
    if (starts({0xEF, 0xBB, 0xBF})) {
        _rawPos = 3;
        bom = true;
    } else if (starts({0xFF, 0xFE})) {
        family = Family::Utf16LE;
        _rawPos = 2;
        bom = true;
    } else if (starts({0xFE, 0xFF})) {
        family = Family::Utf16BE;
        _rawPos = 2;
        bom = true;
    } else if (starts({0x3C, 0x00, 0x3F, 0x00})) {
        family = Family::Utf16LE;
    } else if (starts({0x00, 0x3C, 0x00, 0x3F})) {
        family = Family::Utf16BE;
    }

    // The declaration is ASCII in every encoding we read, so its characters
    // as ASCII are enough to find the name.
    char units[4096];
    std::string_view head(_rawData + _rawPos, std::min<std::size_t>(n - _rawPos, sizeof units));
    if (family != Family::Ascii) {
        std::size_t size = 0;
        for (std::size_t i = _rawPos; i + 1 < n && size < sizeof units; i += 2) {
            const unsigned unit = family == Family::Utf16LE ? b[i] | (b[i + 1] << 8) : (b[i] << 8) | b[i + 1];
            units[size++] = unit < 0x80 ? static_cast<char>(unit) : '?';
        }
        head = std::string_view(units, size);
    }
    _declared = DeclaredEncoding(head);
    const CountedString name = Lowercase(_declared);

    if (family != Family::Ascii) {
        if (!name.empty() && !IsUtf16Name(name) && !IsUtf16LeName(name) && !IsUtf16BeName(name))
            return Fail(XmlMessage::Utf16DeclaredOther, _declared);
        if ((IsUtf16LeName(name) && family != Family::Utf16LE) ||
            (IsUtf16BeName(name) && family != Family::Utf16BE))
            return Fail(XmlMessage::ByteOrderContradicts, _declared);
        _encoding = family == Family::Utf16LE ? Encoding::Utf16LE : Encoding::Utf16BE;
        return true;
    }
    if (name.empty() || IsUtf8Name(name)) {
        _encoding = Encoding::Utf8;
        return true;
    }
    if (bom) return Fail(XmlMessage::BomSaysUtf8, _declared);
    if (IsUtf16Name(name) || IsUtf16LeName(name) || IsUtf16BeName(name))
        return Fail(XmlMessage::DeclaredUtf16NotUtf16, _declared);
    if (IsLatin1Name(name)) {
        _encoding = Encoding::Latin1;
    } else if (IsAsciiName(name)) {
        _encoding = Encoding::Ascii;
    } else if (IsWindows1252Name(name)) {
        _encoding = Encoding::Windows1252;
    } else {
        _system = XmlSystemDecoder::Open(_declared);
        if (!_system) return Fail(XmlMessage::EncodingUnsupported, _declared);
        _encoding = Encoding::System;
    }
    return true;
}

bool Input::ConfirmDeclaredEncoding(std::string_view name) const {
    // Compares spelling without case and knows no aliases: UTF-8 matches utf-8, but utf8 does not.
    return Lowercase(name) == Lowercase(_declared);
}

bool Input::Fill(const char*& p, const char*& e) {
    char* const base = &_window[0];
    // The parser reads the window it was given last, never past its end.
    KOVA_ASSERT(_window.empty() || (base <= p && p <= e && e == base + _size));
    const std::size_t keepFrom = _window.empty() ? 0 : static_cast<std::size_t>(p - base);
    const std::size_t keep = _window.empty() ? 0 : static_cast<std::size_t>(e - p);
    if (keepFrom != 0) {
        // What leaves the window is counted once: its line feeds, and the
        // characters after the last of them.
        const char* const gone = base + keepFrom;
        const char* const counted = base + _cursor;
        const std::uint64_t feeds = _lineFeedsBeforeCursor;
        LineOf(gone);
        // The last line feed is among those just counted, if there were
        // any, else before them: a document on one line is looked at once.
        const char* const lastFeed = counted < gone && _lineFeedsBeforeCursor != feeds
                                         ? LastLineFeed(counted, gone)
                                         : LastLineFeed(base, std::min(counted, gone));
        _columnBase =
            lastFeed != nullptr ? CountChars(lastFeed + 1, gone) : _columnBase + CountChars(base, gone);
        _offsetOfWindow += keepFrom;
        _cursor = 0;
        std::memmove(base, gone, keep);
    }
    _size = keep;
    for (;;) {
        const std::size_t before = _size;
        if (!_pendingError) {
            if (_rawPos == _rawSize && !_eof) ReadBlock();
            if (_rawPos < _rawSize || _eof) Decode(_eof);
        }
        p = _window.data();
        e = p + _size;
        if (_size > before) return true;
        if (_pendingError) {
            ReportDeferred();
            return false;
        }
        if (_eof && _rawPos == _rawSize) return false;
        if (_eof) {
            // Bytes left that make no character.
            Fail(XmlMessage::EndsInsideCharacter);
            continue;
        }
        // Only part of a character so far: read on.
        if (_rawPos < _rawSize && !ReadBlock()) continue;
    }
}

bool Input::Decode(bool final) {
    const char* in = _rawData + _rawPos;
    const std::size_t size = _rawSize - _rawPos;
    std::size_t consumed = 0;
    bool ok;
    if (_encoding == Encoding::Utf8) {
        // _window.size() is the room available and _size the part in use. Checked UTF-8 never
        // grows, as characters are copied unchanged and CR LF shrinks to one byte, so room for the
        // input is enough. Doubling keeps regrowth rare.
        if (_window.size() < _size + size) _window.resize(std::max(_window.size() * 2, _size + size));
        ok = DecodeUtf8(in, size, final, consumed);
    } else {
        ok = DecodeOther(in, size, final, consumed);
    }
    _rawPos += consumed;
    return ok;
}

bool Input::DecodeUtf8(const char* in, std::size_t size, bool final, std::size_t& consumed) {
    // Room for every byte in: the text out is never longer, which is what
    // lets CopyPlainText store sixteen bytes at a time.
    KOVA_ASSERT(_window.size() >= _size && _window.size() - _size >= size);
    const auto* s = reinterpret_cast<const unsigned char*>(in);
    const auto* const end = s + size;
    char* out = &_window[_size];
    [[maybe_unused]] char* const first = out;
    bool ok = true;
    while (s < end) {
        // A line feed right after a carriage return is dropped: it waits
        // for the byte by byte path.
        if (!_afterCarriageReturn) {
            CopyPlainText(s, end, out);
            if (s == end) break;
        }
        const unsigned c = *s;
        if (c < 0x80) {
            if (c >= 0x20 || c == '\t') {
                *out++ = static_cast<char>(c);
            } else if (c == '\n') {
                if (!_afterCarriageReturn) *out++ = '\n';
            } else if (c == '\r') {
                *out++ = '\n';
                ++s;
                // The line feed of a pair in the block goes with it; one in
                // the next block is dropped there.
                _afterCarriageReturn = s == end || *s != '\n';
                if (!_afterCarriageReturn) ++s;
                continue;
            } else {
                ok = Fail(XmlMessage::CharacterNotAllowed, Character(c));
                break;
            }
            _afterCarriageReturn = false;
            ++s;
            continue;
        }
        _afterCarriageReturn = false;
        const Utf8Step step = qel_detail::DecodeUtf8<Utf8Mode::kStrict>(s, static_cast<std::size_t>(end - s));
        if (step.length == 0) {
            if (step.truncated && !final) break;  // the rest comes with the next block
            ok = Fail(XmlMessage::InvalidUtf8);
            break;
        }
        if (step.codePoint == 0xFFFE || step.codePoint == 0xFFFF) {
            ok = Fail(XmlMessage::CharacterNotAllowed, Character(step.codePoint));
            break;
        }
        std::memcpy(out, s, step.length);
        out += step.length;
        s += step.length;
    }
    consumed = static_cast<std::size_t>(reinterpret_cast<const char*>(s) - in);
    KOVA_ASSERT(static_cast<std::size_t>(out - first) <= consumed);
    _size = static_cast<std::size_t>(out - _window.data());
    return ok;
}

bool Input::DecodeOther(const char* in, std::size_t size, bool final, std::size_t& consumed) {
    _scratch.clear();
    const auto* b = reinterpret_cast<const unsigned char*>(in);
    // A decoder of ours, given room for `most` bytes of text.
    const auto decode = [&](std::size_t most, auto decoder) {
        _scratch.resize(most);
        char* out = _scratch.data();
        const Decoded decoded = decoder(out);
        _scratch.resize(static_cast<std::size_t>(out - _scratch.data()));
        return decoded;
    };
    Decoded decoded;
    switch (_encoding) {
    case Encoding::Latin1:
        decoded = decode(size * 2, [&](char*& out) { return DecodeLatin1(b, size, out); });
        break;
    case Encoding::Ascii:
        decoded = decode(size, [&](char*& out) { return DecodeAscii(b, size, out); });
        break;
    case Encoding::Windows1252:
        decoded = decode(size * 3, [&](char*& out) { return DecodeWindows1252(b, size, out); });
        break;
    case Encoding::Utf16LE:
        decoded =
            decode(size * 3 / 2 + 4, [&](char*& out) { return DecodeUtf16<true>(b, size, final, out); });
        break;
    case Encoding::Utf16BE:
        decoded =
            decode(size * 3 / 2 + 4, [&](char*& out) { return DecodeUtf16<false>(b, size, final, out); });
        break;
    case Encoding::System: {
        const auto status = _system->Decode(in, size, final, _scratch, decoded.consumed);
        if (status == XmlSystemDecoder::Status::OutOfMemory) decoded.error = XmlMessage::OutOfMemory;
        else if (status == XmlSystemDecoder::Status::Invalid) decoded.error = XmlMessage::CannotDecode;
        break;
    }
    case Encoding::Utf8: break;
    }
    consumed = decoded.consumed;
    bool ok = true;
    if (decoded.error == XmlMessage::CannotDecode) {
        ok = Fail(decoded.error, _declared);
    } else if (decoded.error != XmlMessage::None) {
        ok = decoded.namesByte ? Fail(decoded.error, Byte(b[decoded.consumed])) : Fail(decoded.error);
    }
    return CheckDecoded(ok);
}

bool Input::CheckDecoded(bool ok) {
    // The decoded text goes through the same checks as UTF-8 input; an
    // error there comes first, since it lies before any decoding error.
    const bool pending = _pendingError;
    const XmlMessage deferred = _deferred;
    const std::string_view argument = _deferredArgument;
    _pendingError = false;
    if (_window.size() < _size + _scratch.size())
        _window.resize(std::max(_window.size() * 2, _size + _scratch.size()));
    std::size_t checked = 0;
    if (!DecodeUtf8(_scratch.data(), _scratch.size(), true, checked)) return false;
    _pendingError = pending;
    _deferred = deferred;
    _deferredArgument = argument;
    return ok;
}

int Input::LineOf(const char* q) {
    const char* const b = _window.data();
    KOVA_ASSERT(q >= b && q <= b + _size && _cursor <= _size);
    const char* const cursor = b + _cursor;
    if (q >= cursor) _lineFeedsBeforeCursor += CountLineFeeds(cursor, q);
    else _lineFeedsBeforeCursor -= CountLineFeeds(q, cursor);
    _cursor = static_cast<std::size_t>(q - b);
    return static_cast<int>(
        std::min<std::uint64_t>(_lineFeedsBeforeCursor + 1, std::numeric_limits<int>::max()));
}

void Input::PositionOf(const char* q, int& line, int& column) {
    line = LineOf(q);
    const char* b = _window.data();
    const char* const lastFeed = LastLineFeed(b, q);
    const std::uint64_t chars =
        lastFeed != nullptr ? CountChars(lastFeed + 1, q) : _columnBase + CountChars(b, q);
    column = static_cast<int>(std::min<std::uint64_t>(chars + 1, std::numeric_limits<int>::max()));
}

}  // namespace qel_detail::xml
