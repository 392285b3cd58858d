// Fuzz target: arbitrary bytes as a document, parsed by our parser and by
// libxml2. Both must give the same verdict and, for a well-formed document,
// the same canonical form, unless the shared predicate explains the
// difference (a fault of libxml2 against XML 1.0, a documented limit of
// either side, a documented refusal of ours). Any other difference stops the
// run with both outcomes printed. The builder's own parse into the DOM must
// give what our parser gave its generic sink, error and tree alike.
#include "XmlDifferential.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Up to `length` bytes from `at`, with anything unprintable escaped, so
// that a report stays readable whatever the bytes.
std::string Excerpt(std::string_view text, std::size_t at, std::size_t length) {
    std::string out;
    for (std::size_t i = at; i < text.size() && i < at + length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return out;
}

void Report(std::string_view document, const OurOutcome& ours, const LibxmlOutcome& oracle) {
    std::fprintf(stderr, "our parser and libxml2 disagree on this document (%zu bytes):\n  %s\n",
                 document.size(), Excerpt(document, 0, 2000).c_str());
    std::fprintf(stderr, "ours:    %s (%s)\n", ours.wellFormed ? "well-formed" : "refused",
                 ours.error.message.c_str());
    std::fprintf(stderr, "libxml2: %s (%s)\n", oracle.wellFormed ? "well-formed" : "refused",
                 oracle.errorMessage.c_str());
    if (ours.wellFormed && oracle.wellFormed) {
        const std::string& a = ours.canonical;
        const std::string& b = oracle.canonical;
        const std::size_t common = std::min(a.size(), b.size());
        std::size_t first = 0;
        while (first < common && a[first] == b[first]) ++first;
        const std::size_t from = first > 40 ? first - 40 : 0;
        std::fprintf(stderr, "canonical forms differ at byte %zu:\n  ours:    ...%s\n  libxml2: ...%s\n",
                     first, Excerpt(a, from, 200).c_str(), Excerpt(b, from, 200).c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const OurOutcome ours = ParseWithOurs(text, size);
    const LibxmlOutcome oracle = ParseWithLibxml(text, size);
    const std::string_view document(text, size);
    if (const std::string dom = DomDisagreement(text, size, ours); !dom.empty()) {
        std::fprintf(stderr,
                     "the DOM's parse and our parser's disagree on this document (%zu bytes):\n  %s\n%s\n",
                     size, Excerpt(document, 0, 2000).c_str(), dom.c_str());
        std::abort();
    }
    if (Agree(ours, oracle) || ExplainDifference(document, ours, oracle) != nullptr) return 0;
    Report(document, ours, oracle);
    std::abort();
}
