#include "XmlScanners.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace qel_detail::xml;

const char* ByMask(const char* p, const char* e, bool names) {
    for (; e - p >= 16; p += 16) {
        unsigned nameEnds;
        unsigned valueEnds;
        ClassifyForAttribute(p, nameEnds, valueEnds);
        const unsigned mask = names ? nameEnds : valueEnds;
        if (mask != 0) return p + qel_detail::LowestSetBit(mask);
    }
    return names ? FindAsciiNameEnd(p, e) : FindValueEnd(p, e, '"');
}

// The scanners test sixteen bytes at a time (the stop scanners against the
// table's bytes, the name scanner with ranges of its own) and the last few
// bytes through the character table: both must stop exactly where the table
// says. Every byte value stands at every offset of two whole blocks and of
// the tail after them, among bytes that never stop a scan.
TEST(XmlScanners, EveryScannerStopsExactlyAtTheBytesItsTableFlagMarks) {
    using Scanner = const char* (*)(const char*, const char*);
    const struct {
        const char* name;
        Scanner scan;
        bool (*stops)(unsigned char);
    } scanners[] = {
        {"FindTextStop", FindTextStop, [](unsigned char c) { return Has(c, kTextStop); }},
        {"FindValueStop", FindValueStop, [](unsigned char c) { return Has(c, kValueStop); }},
        // In the document's text, below 0x20 are only the value stops tab,
        // line feed and carriage return.
        {"FindValueEnd \"", [](const char* p, const char* e) { return FindValueEnd(p, e, '"'); },
         [](unsigned char c) { return c != '\'' && (c < 0x20 || Has(c, kValueStop)); }},
        {"FindValueEnd '", [](const char* p, const char* e) { return FindValueEnd(p, e, '\''); },
         [](unsigned char c) { return c != '"' && (c < 0x20 || Has(c, kValueStop)); }},
        // Bytes from 0x80 up have no flag, so they end a name's ASCII run.
        {"FindAsciiNameEnd", FindAsciiNameEnd, [](unsigned char c) { return !Has(c, kNameChar); }},
        // The masks of one load, made scanners: the first bit set in each
        // block of sixteen.
        {"ClassifyForAttribute names", [](const char* p, const char* e) { return ByMask(p, e, true); },
         [](unsigned char c) { return !Has(c, kNameChar); }},
        {"ClassifyForAttribute values", [](const char* p, const char* e) { return ByMask(p, e, false); },
         [](unsigned char c) { return c != '\'' && (c < 0x20 || Has(c, kValueStop)); }},
    };
    constexpr std::size_t kSize = 2 * 16 + 7;
    for (const auto& scanner : scanners) {
        SCOPED_TRACE(scanner.name);
        ASSERT_FALSE(scanner.stops('a'));
        for (int byte = 0; byte < 256; ++byte) {
            const bool stops = scanner.stops(static_cast<unsigned char>(byte));
            for (std::size_t at = 0; at < kSize; ++at) {
                std::string text(kSize, 'a');
                text[at] = static_cast<char>(byte);
                const char* const p = text.data();
                const std::size_t found = static_cast<std::size_t>(scanner.scan(p, p + kSize) - p);
                if (found != (stops ? at : kSize)) {
                    ADD_FAILURE() << "byte " << byte << " at " << at << ": stopped at " << found;
                    break;
                }
            }
        }
    }
}

}  // namespace
