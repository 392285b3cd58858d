// What names computed to collide in the name tables cost a parse, against
// names of the same length and count that nobody chose. The colliding ones
// are found by trying candidates under a key fixed for the purpose, as an
// attacker who knew the key would; each iteration parses both documents,
// so "ratio" (colliding over plain, in one run) is what matters:
//
//   ProcessKey  the tables hash with the process's own key, as always: the
//               ratio stays near 1, the names cost what any names cost;
//   KnownKey    the tables hash with the key the names were computed for:
//               what an unkeyed hash would give, each name passing over
//               most of those before it.
//
// Both shapes: the names as element names and as attributes of one element.
//
//   NameFloodBenchmark --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "NameHash.h"
#include "QELIDOMDocument.h"
#include "QELXMLDOMService.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using qel_detail::HashKey;

constexpr HashKey kKnownKey{0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL};
constexpr std::size_t kNames = 10'000;
// The names share the low 13 bits of their hash under the known key: the
// name table of 10,000 names has 32,768 slots, where they fall on four.
constexpr std::uint64_t kSlotMask = (1u << 13) - 1;

std::string Candidate(std::size_t i) {
    char name[16];
    std::snprintf(name, sizeof name, "n%08zu", i);
    return name;
}

const std::vector<std::string>& Names(bool colliding) {
    static const std::vector<std::string> plain = [] {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < kNames; ++i) names.push_back(Candidate(i));
        return names;
    }();
    static const std::vector<std::string> chosen = [] {
        std::vector<std::string> names;
        const std::uint64_t target = qel_detail::HashName(Candidate(0), kKnownKey) & kSlotMask;
        for (std::size_t i = 0; names.size() < kNames; ++i) {
            std::string name = Candidate(i);
            if ((qel_detail::HashName(name, kKnownKey) & kSlotMask) == target)
                names.push_back(std::move(name));
        }
        return names;
    }();
    return colliding ? chosen : plain;
}

std::string Elements(const std::vector<std::string>& names) {
    std::string xml = "<r>";
    for (const std::string& name : names) xml += "<" + name + "/>";
    return xml + "</r>";
}

std::string Attributes(const std::vector<std::string>& names) {
    std::string xml = "<r";
    for (const std::string& name : names) xml += " " + name + "=''";
    return xml + "/>";
}

double SecondsToParse(QELIXMLDOMDocumentBuilder_var& builder, const std::string& xml, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    QELIDOMDocument_var document;
    ok = builder->parseMemory(xml.data(), xml.size(), document) >= 0 && ok;
    document = QELIDOMDocument_var();  // freeing the tree is part of the cost
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Flood(benchmark::State& state, std::string (*shape)(const std::vector<std::string>&), bool knownKey) {
    const std::string colliding = shape(Names(true));
    const std::string plain = shape(Names(false));
    if (knownKey) qel_detail::UseFixedHashKey(&kKnownKey);
    QELIXMLDOMDocumentBuilder_var builder;
    CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, builder);
    double collidingSeconds = 0, plainSeconds = 0;
    bool ok = true;
    for (auto _ : state) {
        collidingSeconds += SecondsToParse(builder, colliding, ok);
        plainSeconds += SecondsToParse(builder, plain, ok);
    }
    qel_detail::UseFixedHashKey(nullptr);
    if (!ok) state.SkipWithError("parse failed");
    const double n = static_cast<double>(state.iterations());
    state.counters["colliding_per_name"] = collidingSeconds / n / kNames;
    state.counters["plain_per_name"] = plainSeconds / n / kNames;
    state.counters["ratio"] = collidingSeconds / plainSeconds;
}

BENCHMARK_CAPTURE(Flood, ElementsUnderProcessKey, &Elements, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Flood, AttributesUnderProcessKey, &Attributes, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Flood, ElementsUnderKnownKey, &Elements, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Flood, AttributesUnderKnownKey, &Attributes, true)->Unit(benchmark::kMillisecond);

}  // namespace
