#include "XmlSystemDecoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using qel_detail::XmlSystemDecoder;
using Status = XmlSystemDecoder::Status;

namespace {

// glibc knows every encoding used here; a Windows system may lack a code
// page (Wine has fewer than Windows), and must then refuse the name, which
// is all that can be checked there.
std::unique_ptr<XmlSystemDecoder> OpenKnown(const std::string& name) {
    auto decoder = XmlSystemDecoder::Open(name);
#ifndef _WIN32
    EXPECT_NE(decoder, nullptr) << name;
#endif
    return decoder;
}

struct Decoded {
    Status status = Status::Ok;
    std::string text;
    std::size_t consumed = 0;
};

Decoded DecodeAll(const std::string& name, const std::string& bytes, bool final = true) {
    Decoded result;
    auto decoder = XmlSystemDecoder::Open(name);
    if (decoder == nullptr) {
        ADD_FAILURE() << "cannot open " << name;
        return result;
    }
    qel_detail::CountedString text;
    result.status = decoder->Decode(bytes.data(), bytes.size(), final, text, result.consumed);
    result.text.assign(text.data(), text.size());
    return result;
}

const char kJapanese[] = "<r a=\"日本語\">テスト、かなカナ漢字</r>";

struct Sample {
    const char* name;  // as a document would declare it
    std::string bytes;
    std::string text;
    std::size_t longestCharacter;  // in bytes, escape sequences counted as characters
};

const Sample kSamples[] = {
    {"Shift_JIS",
     "<r a=\""
     "\x93\xFA\x96\x7B\x8C\xEA"
     "\">"
     "\x83\x65\x83\x58\x83\x67\x81\x41\x82\xA9\x82\xC8\x83\x4A\x83\x69\x8A\xBF\x8E\x9A"
     "</r>",
     kJapanese, 2},
    {"euc-JP",
     "<r a=\""
     "\xC6\xFC\xCB\xDC\xB8\xEC"
     "\">"
     "\xA5\xC6\xA5\xB9\xA5\xC8\xA1\xA2\xA4\xAB\xA4\xCA\xA5\xAB\xA5\xCA\xB4\xC1\xBB\xFA"
     "</r>",
     kJapanese, 3},
    {"ISO-2022-JP",
     "<r a=\""
     "\x1B$BF|K\\8l\x1B(B"
     "\">"
     "\x1B$B%F%9%H!\"$+$J%+%J4A;z\x1B(B"
     "</r>",
     kJapanese, 3},
    // Ends in the two-byte set: the end of input returns to the initial
    // state without a character of its own.
    {"iso-2022-jp", "a\x1B$BF|K\\", "a日本", 3},
    {"ISO-8859-2", "P\xF8\xEDli\xB9 \xBElu\xBBou\xE8k\xFD k\xF9\xF2", "Příliš žluťoučký kůň", 1},
    {"KOI8-R", "\xF3\xDF\xC5\xDB\xD8 \xD6\xC5 \xC5\xDD\xA3 \xDC\xD4\xC9\xC8", "Съешь же ещё этих", 1},
};

TEST(XmlSystemDecoder, DecodesKnownTextWhereverTheInputIsCut) {
    for (const Sample& sample : kSamples) {
        SCOPED_TRACE(sample.name);
        if (OpenKnown(sample.name) == nullptr) continue;

        const Decoded whole = DecodeAll(sample.name, sample.bytes);
        EXPECT_EQ(whole.status, Status::Ok);
        EXPECT_EQ(whole.text, sample.text);
        EXPECT_EQ(whole.consumed, sample.bytes.size());

        // Two calls: only an incomplete character may be held back, and the
        // caller passes it again in front of the rest.
        for (std::size_t cut = 0; cut <= sample.bytes.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            auto decoder = XmlSystemDecoder::Open(sample.name);
            qel_detail::CountedString text;
            std::size_t first = 0;
            ASSERT_EQ(decoder->Decode(sample.bytes.data(), cut, false, text, first), Status::Ok);
            ASSERT_LE(first, cut);
            EXPECT_LT(cut - first, sample.longestCharacter);
            std::size_t second = 0;
            ASSERT_EQ(
                decoder->Decode(sample.bytes.data() + first, sample.bytes.size() - first, true, text, second),
                Status::Ok);
            EXPECT_EQ(second, sample.bytes.size() - first);
            EXPECT_EQ(std::string_view(text), sample.text);
        }

        // A byte at a time, as a reader with a tiny buffer would call it.
        auto decoder = XmlSystemDecoder::Open(sample.name);
        qel_detail::CountedString text;
        std::string pending;
        for (std::size_t i = 0; i < sample.bytes.size(); ++i) {
            pending += sample.bytes[i];
            const bool final = i + 1 == sample.bytes.size();
            std::size_t consumed = 0;
            ASSERT_EQ(decoder->Decode(pending.data(), pending.size(), final, text, consumed), Status::Ok);
            pending.erase(0, consumed);
        }
        EXPECT_EQ(pending, "");
        EXPECT_EQ(std::string_view(text), sample.text);
    }
}

TEST(XmlSystemDecoder, NamesAreComparedWithoutCase) {
    for (const char* name : {"SHIFT_JIS", "shift_jis", "Koi8-R", "iso-8859-2"}) {
        SCOPED_TRACE(name);
        OpenKnown(name);
    }
}

TEST(XmlSystemDecoder, RefusesNamesTheSystemDoesNotKnow) {
    for (const char* name : {"no-such-encoding", "x-unknown", "Shift_JISX", "ISO-8859-99"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(XmlSystemDecoder::Open(name), nullptr);
    }
}

struct BadInput {
    const char* name;
    std::string bytes;
    bool final;
    Status status;
    std::size_t consumed;
    std::string text;  // of the bytes consumed
};

TEST(XmlSystemDecoder, StopsAtBytesThatAreNoCharacter) {
    const BadInput cases[] = {
        // A lead byte whose second byte cannot follow it.
        {"Shift_JIS", "ab\x81 cd", false, Status::Invalid, 2, "ab"},
        {"Shift_JIS", "ab\x81 cd", true, Status::Invalid, 2, "ab"},
        {"EUC-JP", "x\xA4\xA2\xA1 ", false, Status::Invalid, 3, "xあ"},
        // Bytes no set of ISO-2022-JP has; the escape before them is taken.
        {"ISO-2022-JP", "a\x1B$B\xFF\xFF", true, Status::Invalid, 4, "a"},
        {"ISO-2022-JP", "a\x1B$BF|\x1B(B\x80", false, Status::Invalid, 9, "a日"},
        // Incomplete at the end: more may come, or the document is cut.
        {"Shift_JIS", "ab\x82", false, Status::Ok, 2, "ab"},
        {"Shift_JIS", "ab\x82", true, Status::Invalid, 2, "ab"},
        {"EUC-JP", "\xA4\xA2\xA4", true, Status::Invalid, 2, "あ"},
        {"ISO-2022-JP", "a\x1B$", false, Status::Ok, 1, "a"},
        {"ISO-2022-JP", "a\x1B$", true, Status::Invalid, 1, "a"},
        {"ISO-2022-JP", "\x1B$BF|F", true, Status::Invalid, 5, "日"},
    };
    for (const BadInput& bad : cases) {
        SCOPED_TRACE(std::string(bad.name) + (bad.final ? " final: " : ": ") + bad.bytes);
        if (OpenKnown(bad.name) == nullptr) continue;
        const Decoded decoded = DecodeAll(bad.name, bad.bytes, bad.final);
        EXPECT_EQ(decoded.status, bad.status);
        EXPECT_EQ(decoded.consumed, bad.consumed);
        EXPECT_EQ(decoded.text, bad.text);
    }
}

// Past the converters' own buffers (and the pieces a Windows conversion is
// cut into), the text still comes whole and a fault is still found at its
// exact byte.
TEST(XmlSystemDecoder, LongInputKeepsTextAndErrorPositionExact) {
    if (OpenKnown("Shift_JIS") == nullptr) return;
    const std::size_t count = 100000;
    std::string bytes;
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        bytes += "\x82\xA0";
        text += "あ";
    }

    Decoded decoded = DecodeAll("Shift_JIS", bytes);
    EXPECT_EQ(decoded.status, Status::Ok);
    EXPECT_EQ(decoded.consumed, bytes.size());
    EXPECT_TRUE(decoded.text == text);

    bytes += "\x81 ";
    decoded = DecodeAll("Shift_JIS", bytes);
    EXPECT_EQ(decoded.status, Status::Invalid);
    EXPECT_EQ(decoded.consumed, 2 * count);
    EXPECT_TRUE(decoded.text == text);
}

// The byte Windows reads as a backslash must not become a yen sign
// elsewhere; likewise the extensions the Windows code pages for these names
// accept.
TEST(XmlSystemDecoder, DecodesAsTheWindowsCodePagesDo) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"Shift_JIS", "C:\\dir~", "C:\\dir~"},
        {"Shift_JIS", "\x87\x40", "①"},         // an NEC extension
        {"GB2312", "\x81\x40\xA1\xA4", "丂·"},  // a GBK extension
        {"EUC-KR", "\x81\x41", "갂"},           // a UHC extension
        {"TIS-620", "\x80", "€"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (OpenKnown(c.name) == nullptr) continue;
        const Decoded decoded = DecodeAll(c.name, c.bytes);
        EXPECT_EQ(decoded.status, Status::Ok);
        EXPECT_EQ(decoded.text, c.text);
    }
}

}  // namespace
