#include "XmlSystemDecoder.h"

#include "Utf8.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#ifdef _WIN32
#  include "WindowsApi.h"

#  include <climits>
#  include <cstdint>
#  include <vector>
#else
#  include <cerrno>
#  include <iconv.h>
#endif

namespace qel_detail {

namespace {

// One table of names for both systems. Windows needs a code page number for
// every name it accepts; glibc knows most names itself but decodes a few
// families differently from the code page Windows uses for them (its SHIFT_JIS reads 0x5C as the yen sign,
// its GB2312 and EUC-KR refuse the GBK and UHC extensions, ...). For those the table names the glibc
// converter that decodes as the code page does, so that one document gives one text on both systems.
struct KnownEncoding {
    std::string_view name;  // lowercase
    unsigned codePage;
    const char* iconvName;  // null: iconv knows `name` itself
};

constexpr KnownEncoding kKnownEncodings[] = {
    {"arabic", 28596, nullptr},      {"big5", 950, "CP950"},           {"cp1250", 1250, nullptr},
    {"cp1251", 1251, nullptr},       {"cp1252", 1252, nullptr},        {"cp1253", 1253, nullptr},
    {"cp1254", 1254, nullptr},       {"cp1255", 1255, nullptr},        {"cp1256", 1256, nullptr},
    {"cp1257", 1257, nullptr},       {"cp1258", 1258, nullptr},        {"cp437", 437, nullptr},
    {"cp775", 775, nullptr},         {"cp850", 850, nullptr},          {"cp852", 852, nullptr},
    {"cp855", 855, nullptr},         {"cp857", 857, nullptr},          {"cp860", 860, nullptr},
    {"cp861", 861, nullptr},         {"cp862", 862, nullptr},          {"cp863", 863, nullptr},
    {"cp865", 865, nullptr},         {"cp866", 866, nullptr},          {"cp869", 869, nullptr},
    {"cp874", 874, nullptr},         {"cp932", 932, nullptr},          {"cp936", 936, nullptr},
    {"cp949", 949, nullptr},         {"cp950", 950, nullptr},          {"csbig5", 950, "CP950"},
    {"cseuckr", 949, "CP949"},       {"csgb2312", 936, "GBK"},         {"csiso2022jp", 50220, nullptr},
    {"cskoi8r", 20866, nullptr},     {"csmacintosh", 10000, nullptr},  {"csshiftjis", 932, "CP932"},
    {"cyrillic", 28595, nullptr},    {"euc-cn", 936, "GBK"},           {"euc-jp", 20932, nullptr},
    {"euc-kr", 949, "CP949"},        {"gb18030", 54936, nullptr},      {"gb2312", 936, "GBK"},
    {"gbk", 936, nullptr},           {"greek", 28597, nullptr},        {"hebrew", 28598, nullptr},
    {"ibm437", 437, nullptr},        {"ibm775", 775, nullptr},         {"ibm850", 850, nullptr},
    {"ibm852", 852, nullptr},        {"ibm855", 855, nullptr},         {"ibm857", 857, nullptr},
    {"ibm860", 860, nullptr},        {"ibm861", 861, nullptr},         {"ibm862", 862, nullptr},
    {"ibm863", 863, nullptr},        {"ibm865", 865, nullptr},         {"ibm866", 866, nullptr},
    {"ibm869", 869, nullptr},        {"iso-2022-jp", 50220, nullptr},  {"iso-8859-1", 28591, nullptr},
    {"iso-8859-13", 28603, nullptr}, {"iso-8859-15", 28605, nullptr},  {"iso-8859-2", 28592, nullptr},
    {"iso-8859-3", 28593, nullptr},  {"iso-8859-4", 28594, nullptr},   {"iso-8859-5", 28595, nullptr},
    {"iso-8859-6", 28596, nullptr},  {"iso-8859-7", 28597, nullptr},   {"iso-8859-8", 28598, nullptr},
    {"iso-8859-9", 28599, nullptr},  {"iso_8859-1", 28591, nullptr},   {"iso_8859-15", 28605, nullptr},
    {"iso_8859-2", 28592, nullptr},  {"iso_8859-3", 28593, nullptr},   {"iso_8859-4", 28594, nullptr},
    {"iso_8859-5", 28595, nullptr},  {"iso_8859-6", 28596, nullptr},   {"iso_8859-7", 28597, nullptr},
    {"iso_8859-8", 28598, nullptr},  {"iso_8859-9", 28599, nullptr},   {"koi8-r", 20866, nullptr},
    {"koi8-u", 21866, nullptr},      {"ks_c_5601-1987", 949, "CP949"}, {"l1", 28591, nullptr},
    {"l2", 28592, nullptr},          {"l3", 28593, nullptr},           {"l4", 28594, nullptr},
    {"l5", 28599, nullptr},          {"latin-9", 28605, nullptr},      {"latin1", 28591, nullptr},
    {"latin2", 28592, nullptr},      {"latin3", 28593, nullptr},       {"latin4", 28594, nullptr},
    {"latin5", 28599, nullptr},      {"mac", 10000, nullptr},          {"macintosh", 10000, nullptr},
    {"ms_kanji", 932, "CP932"},      {"shift-jis", 932, "CP932"},      {"shift_jis", 932, "CP932"},
    {"sjis", 932, "CP932"},          {"tis-620", 874, "CP874"},        {"windows-1250", 1250, nullptr},
    {"windows-1251", 1251, nullptr}, {"windows-1252", 1252, nullptr},  {"windows-1253", 1253, nullptr},
    {"windows-1254", 1254, nullptr}, {"windows-1255", 1255, nullptr},  {"windows-1256", 1256, nullptr},
    {"windows-1257", 1257, nullptr}, {"windows-1258", 1258, nullptr},  {"windows-31j", 932, nullptr},
    {"windows-874", 874, nullptr},
};

// Longer than every name of the table.
constexpr std::size_t kMaxKnownName = 32;

constexpr bool IsSortedLowercase() {
    for (std::size_t i = 0; i < std::size(kKnownEncodings); ++i) {
        if (kKnownEncodings[i].name.size() > kMaxKnownName) return false;
        for (char c : kKnownEncodings[i].name) {
            if (c >= 'A' && c <= 'Z') return false;
        }
        if (i > 0 && !(kKnownEncodings[i - 1].name < kKnownEncodings[i].name)) return false;
    }
    return true;
}
static_assert(IsSortedLowercase(), "the lookup is a binary search over short lowercase names");

const KnownEncoding* FindKnownEncoding(std::string_view name) {
    if (name.size() > kMaxKnownName) return nullptr;
    char lower[kMaxKnownName];
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view key(lower, name.size());
    const auto* end = std::end(kKnownEncodings);
    const auto* found =
        std::lower_bound(std::begin(kKnownEncodings), end, key,
                         [](const KnownEncoding& e, std::string_view k) { return e.name < k; });
    return found != end && found->name == key ? found : nullptr;
}

}  // namespace

#ifndef _WIN32

struct XmlSystemDecoder::State : CountedNew {
    iconv_t cd;

    explicit State(iconv_t descriptor) noexcept : cd(descriptor) {}
    ~State() { iconv_close(cd); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    Status Decode(const char* data, std::size_t size, bool final, CountedString& out, std::size_t& consumed);
    Status Flush(CountedString& out);
};

namespace {

// Output goes through a buffer of this size: one document's text is
// appended to `out` without ever asking iconv for the converted length.
constexpr std::size_t kOutputBuffer = 16 * 1024;

const std::size_t kIconvFailed = static_cast<std::size_t>(-1);

}  // namespace

std::unique_ptr<XmlSystemDecoder> XmlSystemDecoder::Open(std::string_view name) {
    if (name.empty()) return nullptr;  // iconv would take it for the locale's encoding
    auto cd = reinterpret_cast<iconv_t>(-1);
    const KnownEncoding* known = FindKnownEncoding(name);
    if (known != nullptr && known->iconvName != nullptr) cd = iconv_open("UTF-8", known->iconvName);
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", CountedString(name).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    std::unique_ptr<State> state(new (std::nothrow) State(cd));
    if (state == nullptr) {
        iconv_close(cd);
        throw std::bad_alloc();
    }
    std::unique_ptr<XmlSystemDecoder> decoder(new (std::nothrow) XmlSystemDecoder(state.get()));
    if (decoder == nullptr) throw std::bad_alloc();
    static_cast<void>(state.release());  // the decoder owns it now
    return decoder;
}

XmlSystemDecoder::Status XmlSystemDecoder::State::Decode(const char* data, std::size_t size, bool final,
                                                         CountedString& out, std::size_t& consumed) {
    // glibc's prototype takes a non-const input pointer but never writes
    // through it.
    char* in = const_cast<char*>(data);
    std::size_t left = size;
    bool incomplete = false;
    // A null input pointer would ask iconv to reset its state instead.
    while (left > 0) {
        char buffer[kOutputBuffer];
        char* next = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t result = iconv(cd, &in, &left, &next, &room);
        const int error = errno;
        out.append(buffer, static_cast<std::size_t>(next - buffer));
        consumed = static_cast<std::size_t>(in - data);
        if (result != kIconvFailed) break;
        if (error == E2BIG) continue;
        if (error != EINVAL) return Status::Invalid;  // EILSEQ: `in` is at the offending bytes
        incomplete = true;
        break;
    }
    if (!final) return Status::Ok;
    if (incomplete) return Status::Invalid;
    return Flush(out);
}

// Ends the document: a stateful encoding returns to its initial state, and
// a converter that holds back decoded characters (to combine them with the
// next ones) gives them out.
XmlSystemDecoder::Status XmlSystemDecoder::State::Flush(CountedString& out) {
    for (;;) {
        char buffer[kOutputBuffer];
        char* next = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t result = iconv(cd, nullptr, nullptr, &next, &room);
        const int error = errno;
        out.append(buffer, static_cast<std::size_t>(next - buffer));
        if (result != kIconvFailed) return Status::Ok;
        if (error != E2BIG) return Status::Invalid;
    }
}

#else  // _WIN32

namespace {

// How the bytes of a code page make up characters: what tells the decoder
// where a chunk may be cut, since MultiByteToWideChar keeps nothing between
// calls.
enum class Layout : unsigned char {
    SingleByte,
    DoubleByte,  // a lead byte (as the system reports it) and one more
    Gb18030,     // one, two or four bytes
    Iso2022Jp,   // escape sequences switch between one and two bytes a character
};

// The sets ISO-2022-JP designates; the decoder replays the designation in
// force at the start of every call.
enum class JisSet : unsigned char { Ascii, Roman, Kanji1978, Kanji1983 };

std::string_view DesignationOf(JisSet set) {
    switch (set) {
    case JisSet::Ascii: return {};  // where every conversion starts
    case JisSet::Roman: return "\x1B(J";
    case JisSet::Kanji1978: return "\x1B$@";
    case JisSet::Kanji1983: return "\x1B$B";
    }
    return {};
}

// The code pages that refuse MB_ERR_INVALID_CHARS (ERROR_INVALID_FLAGS):
// they replace what they cannot decode with U+FFFD instead.
bool RefusesStrictFlag(UINT codePage) {
    return (codePage >= 50220 && codePage <= 50222) || codePage == 50225 || codePage == 50227 ||
           codePage == 50229 || (codePage >= 57002 && codePage <= 57011) || codePage == 65000 ||
           codePage == 42;
}

// Conversions go through pieces of at most this many bytes (plus one
// character and a designation), which keeps MultiByteToWideChar's int-sized
// lengths far from overflowing and its wide buffer small.
constexpr std::size_t kPieceBytes = 64 * 1024;
static_assert(kPieceBytes + 16 < static_cast<std::size_t>(INT_MAX), "pieces must fit an int");

enum class Unit : unsigned char { Complete, Incomplete, Bad };

bool InRange(unsigned char b, unsigned char low, unsigned char high) {
    return b >= low && b <= high;
}

}  // namespace

struct XmlSystemDecoder::State : CountedNew {
    UINT codePage = 0;
    Layout layout = Layout::SingleByte;
    bool strict = true;  // MB_ERR_INVALID_CHARS is passed
    JisSet jis = JisSet::Ascii;
    bool lead[256] = {};
    CountedVector<wchar_t> wide;
    CountedString designated;  // ISO-2022-JP input behind its designation

    Unit Next(const unsigned char* p, std::size_t available, JisSet& set, std::size_t& length) const;
    bool ToWide(JisSet start, const char* p, std::size_t size, std::size_t& count);
    std::size_t ValidPrefix(JisSet start, const char* p, std::size_t size, JisSet& end, std::size_t& count);
    Status Decode(const char* data, std::size_t size, bool final, CountedString& out, std::size_t& consumed);
};

std::unique_ptr<XmlSystemDecoder> XmlSystemDecoder::Open(std::string_view name) {
    const KnownEncoding* known = FindKnownEncoding(name);
    if (known == nullptr || !IsValidCodePage(known->codePage)) return nullptr;
    std::unique_ptr<State> state(new (std::nothrow) State);
    if (state == nullptr) throw std::bad_alloc();
    state->codePage = known->codePage;
    state->strict = !RefusesStrictFlag(known->codePage);
    if (known->codePage == 54936) {
        state->layout = Layout::Gb18030;
    } else if (known->codePage >= 50220 && known->codePage <= 50222) {
        state->layout = Layout::Iso2022Jp;
    } else {
        CPINFO info;
        if (!GetCPInfo(known->codePage, &info)) return nullptr;
        if (info.MaxCharSize == 2) {
            state->layout = Layout::DoubleByte;
            for (int b = 0; b < 256; ++b) {
                state->lead[b] = IsDBCSLeadByteEx(known->codePage, static_cast<BYTE>(b)) != 0;
            }
        } else if (info.MaxCharSize != 1) {
            return nullptr;  // a layout this decoder cannot cut into pieces
        }
    }
    std::unique_ptr<XmlSystemDecoder> decoder(new (std::nothrow) XmlSystemDecoder(state.get()));
    if (decoder == nullptr) throw std::bad_alloc();
    state.release();
    return decoder;
}

// The character at `p`: its length, or whether it needs more bytes or can be
// no character at all. Bytes of the right shape but without a mapping are
// left to the code page to refuse.
Unit XmlSystemDecoder::State::Next(const unsigned char* p, std::size_t available, JisSet& set,
                                   std::size_t& length) const {
    const unsigned char b = p[0];
    length = 1;
    switch (layout) {
    case Layout::SingleByte: return Unit::Complete;
    case Layout::DoubleByte:
        if (!lead[b]) return Unit::Complete;
        if (available < 2) return Unit::Incomplete;
        length = 2;
        return Unit::Complete;
    case Layout::Gb18030:
        if (!InRange(b, 0x81, 0xFE)) return Unit::Complete;
        if (available < 2) return Unit::Incomplete;
        length = 2;
        if (!InRange(p[1], 0x30, 0x39)) return Unit::Complete;
        // Four bytes: a lead, a digit, a lead, a digit.
        if (available < 3) return Unit::Incomplete;
        if (!InRange(p[2], 0x81, 0xFE)) return Unit::Complete;
        if (available < 4) return Unit::Incomplete;
        length = 4;
        return Unit::Complete;
    case Layout::Iso2022Jp:
        if (b == 0x1B) {
            if (available < 2) return Unit::Incomplete;
            if (p[1] != '(' && p[1] != '$') return Unit::Bad;
            if (available < 3) return Unit::Incomplete;
            length = 3;
            if (p[1] == '(' && p[2] == 'B') {
                set = JisSet::Ascii;
            } else if (p[1] == '(' && p[2] == 'J') {
                set = JisSet::Roman;
            } else if (p[1] == '$' && p[2] == '@') {
                set = JisSet::Kanji1978;
            } else if (p[1] == '$' && p[2] == 'B') {
                set = JisSet::Kanji1983;
            } else {
                return Unit::Bad;
            }
            return Unit::Complete;
        }
        // Seven bits only; shifts to katakana belong to other variants.
        if (b >= 0x80 || b == 0x0E || b == 0x0F) return Unit::Bad;
        if ((set == JisSet::Kanji1978 || set == JisSet::Kanji1983) && InRange(b, 0x21, 0x7E)) {
            if (available < 2) return Unit::Incomplete;
            if (!InRange(p[1], 0x21, 0x7E)) return Unit::Bad;
            length = 2;
        }
        return Unit::Complete;
    }
    return Unit::Bad;
}

// Converts complete characters into `wide` (`count` units); false when the
// code page cannot decode them.
bool XmlSystemDecoder::State::ToWide(JisSet start, const char* p, std::size_t size, std::size_t& count) {
    count = 0;
    if (layout == Layout::Iso2022Jp) {
        // Designations alone give no character, and a conversion with an
        // empty result cannot be told from a failed one.
        std::size_t at = 0;
        while (at < size && p[at] == '\x1B') at += 3;
        if (at >= size) return true;
    }
    if (layout == Layout::Iso2022Jp && start != JisSet::Ascii) {
        designated.assign(DesignationOf(start));
        designated.append(p, size);
        p = designated.data();
        size = designated.size();
    }
    if (size == 0) return true;
    // One UTF-16 unit a byte covers every layout; a longer result is asked
    // for below.
    if (wide.size() < size) wide.resize(size);
    for (;;) {
        const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
        SetLastError(ERROR_SUCCESS);
        const int converted =
            MultiByteToWideChar(codePage, flags, p, static_cast<int>(size), wide.data(),
                                static_cast<int>(std::min(wide.size(), static_cast<std::size_t>(INT_MAX))));
        if (converted > 0) {
            count = static_cast<std::size_t>(converted);
            break;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_SUCCESS) return true;  // nothing to give, and no complaint
        if (error == ERROR_INVALID_FLAGS && strict) {
            strict = false;
            continue;
        }
        if (error != ERROR_INSUFFICIENT_BUFFER) return false;  // ERROR_NO_UNICODE_TRANSLATION mostly
        const int needed = MultiByteToWideChar(codePage, flags, p, static_cast<int>(size), nullptr, 0);
        if (needed <= 0 || static_cast<std::size_t>(needed) <= wide.size()) return false;
        wide.resize(static_cast<std::size_t>(needed));
    }
    if (!strict) {
        for (std::size_t i = 0; i < count; ++i) {
            if (wide[i] == 0xFFFD) return false;
        }
    }
    return true;
}

// For a piece the code page refused: the length of its longest prefix of
// characters it accepts, converted into `wide`. The code page says only that
// something failed, so the prefix is found by bisection over the piece's
// character boundaries.
std::size_t XmlSystemDecoder::State::ValidPrefix(JisSet start, const char* p, std::size_t size, JisSet& end,
                                                 std::size_t& count) {
    CountedVector<std::size_t> ends;  // of each character
    CountedVector<JisSet> sets;       // in force after it
    JisSet set = start;
    for (std::size_t at = 0; at < size;) {
        std::size_t length = 1;
        Next(reinterpret_cast<const unsigned char*>(p) + at, size - at, set, length);
        at += length;
        ends.push_back(at);
        sets.push_back(set);
    }
    // Invariant: the first `good` characters convert, the first `bad` do not.
    std::size_t good = 0;
    std::size_t bad = ends.size();
    while (bad - good > 1) {
        const std::size_t middle = good + (bad - good) / 2;
        if (ToWide(start, p, ends[middle - 1], count)) {
            good = middle;
        } else {
            bad = middle;
        }
    }
    const std::size_t length = good == 0 ? 0 : ends[good - 1];
    end = good == 0 ? start : sets[good - 1];
    if (!ToWide(start, p, length, count)) count = 0;
    return length;
}

XmlSystemDecoder::Status XmlSystemDecoder::State::Decode(const char* data, std::size_t size, bool final,
                                                         CountedString& out, std::size_t& consumed) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t at = 0;
    while (at < size) {
        JisSet set = jis;
        std::size_t end = at;
        Unit stop = Unit::Complete;
        while (end < size && end - at < kPieceBytes) {
            std::size_t length = 1;
            stop = Next(bytes + end, size - end, set, length);
            if (stop != Unit::Complete) break;
            end += length;
        }
        if (end > at) {
            std::size_t count = 0;
            if (!ToWide(jis, data + at, end - at, count)) {
                const std::size_t good = ValidPrefix(jis, data + at, end - at, jis, count);
                AppendUtf16AsUtf8(wide.data(), count, out);
                consumed = at + good;
                return Status::Invalid;
            }
            AppendUtf16AsUtf8(wide.data(), count, out);
            jis = set;
            consumed = at = end;
        }
        if (stop == Unit::Bad) return Status::Invalid;
        if (stop == Unit::Incomplete) return final ? Status::Invalid : Status::Ok;
    }
    if (final) jis = JisSet::Ascii;
    return Status::Ok;
}

#endif  // _WIN32

XmlSystemDecoder::~XmlSystemDecoder() {
    delete state_;
}

XmlSystemDecoder::Status XmlSystemDecoder::Decode(const char* data, std::size_t size, bool final,
                                                  CountedString& out, std::size_t& consumed) {
    consumed = 0;
    try {
        return state_->Decode(data, size, final, out, consumed);
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    } catch (const std::length_error&) {
        return Status::OutOfMemory;
    }
}

}  // namespace qel_detail
