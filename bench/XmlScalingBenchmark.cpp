// Whether a parse into a document costs the same per item at every size, on
// the shapes a careless parser turns quadratic: many attributes on one
// element, deep nesting, many distinct names, many entity references, one
// long text and one long attribute value. Each shape runs at 1,000 to
// 1,000,000 items; "per_item" is the time of one parse (the tree freed
// included) over its items, so a flat column across the sizes is a linear
// cost and one that grows tenfold per row is a quadratic one. Two peers
// parse the same documents in the same run: pugixml, which writes a tree
// but files no name anywhere, and expat, which builds no tree but files
// every name in a hash table as we do; between them they show how much of
// a rise the machine's caches give a parse that does the same work.
//
// Attributes and DistinctNames number their names as a person would ("a0",
// "a1", ...), so their items grow from about 8 to 18 bytes over the sizes
// and their cost per item may grow a little with them. The FixedWidth forms
// zero-pad the numbers to seven digits, as generated documents often do:
// an item then has the same bytes at every size, and the names, all of one
// length and differing only in their last bytes, are a hard case for a
// name table's hash.
//
//   XmlScalingBenchmark --benchmark_filter=Attributes --benchmark_repetitions=5
//                       --benchmark_report_aggregates_only=true
#include "QELIDOMDocument.h"
#include "QELXMLDOMService.h"

#include <benchmark/benchmark.h>
#ifdef KOVA_BENCH_HAVE_PUGIXML
#  include <pugixml.hpp>
#endif
#ifdef KOVA_BENCH_HAVE_EXPAT
#  include <expat.h>
#endif

#include <cstdio>
#include <string>

namespace {

using Generator = void (*)(std::string& out, int items);

void AppendIndex(std::string& out, int index, bool fixedWidth) {
    char digits[16];
    std::snprintf(digits, sizeof digits, fixedWidth ? "%07d" : "%d", index);
    out += digits;
}

void AppendAttributes(std::string& out, int items, bool fixedWidth) {
    out += "<r";
    for (int i = 0; i < items; ++i) {
        out += " a";
        AppendIndex(out, i, fixedWidth);
        out += "=\"";
        AppendIndex(out, i, fixedWidth);
        out += '"';
    }
    out += "/>";
}

void Attributes(std::string& out, int items) {
    AppendAttributes(out, items, false);
}
void AttributesFixedWidth(std::string& out, int items) {
    AppendAttributes(out, items, true);
}

void Depth(std::string& out, int items) {
    for (int i = 0; i < items; ++i) out += "<a>";
    for (int i = 0; i < items; ++i) out += "</a>";
}

void AppendDistinctNames(std::string& out, int items, bool fixedWidth) {
    out += "<r>";
    for (int i = 0; i < items; ++i) {
        out += "<n";
        AppendIndex(out, i, fixedWidth);
        out += "/>";
    }
    out += "</r>";
}

void DistinctNames(std::string& out, int items) {
    AppendDistinctNames(out, items, false);
}
void DistinctNamesFixedWidth(std::string& out, int items) {
    AppendDistinctNames(out, items, true);
}

// Three bytes of input for one of output: well inside the expansion budget
// of eight times the input plus 1 MiB.
void EntityReferences(std::string& out, int items) {
    out += "<!DOCTYPE r [<!ENTITY e \"x\">]><r>";
    for (int i = 0; i < items; ++i) out += "&e;";
    out += "</r>";
}

// Items are 8-byte chunks of one text node.
void TextLength(std::string& out, int items) {
    out += "<r>";
    for (int i = 0; i < items; ++i) out += "abcdefgh";
    out += "</r>";
}

// Items are 8-byte chunks of one attribute value.
void AttributeValueLength(std::string& out, int items) {
    out += "<r a=\"";
    for (int i = 0; i < items; ++i) out += "abcdefgh";
    out += "\"/>";
}

// Only the latest document is kept: the runs of one shape and size follow
// each other (repetitions included), so each document is generated once,
// and the 1,000,000-item ones are not all held at the same time.
const std::string& Document(Generator generate, int items) {
    static Generator cachedGenerator = nullptr;
    static int cachedItems = -1;
    static std::string xml;
    if (generate != cachedGenerator || items != cachedItems) {
        xml.clear();
        xml.shrink_to_fit();
        generate(xml, items);
        cachedGenerator = generate;
        cachedItems = items;
    }
    return xml;
}

// Timed after a warm-up: the first parses of a size take fresh memory from
// the system, which a virtual machine's host may have to fault in (at
// 1,000,000 items that alone costs as much as a parse), and the rows
// compare the cost of a parse once the process runs.
#define SIZES                                                                                                \
  ->RangeMultiplier(10)->Range(1'000, 1'000'000)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2)

void Count(benchmark::State& state, int items, std::size_t bytes) {
    // Seconds per item, which the console shows with its unit ("85.3ns").
    state.counters["per_item"] =
        benchmark::Counter(static_cast<double>(items),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_item"] = static_cast<double>(bytes) / items;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void Parse(benchmark::State& state, Generator generate) {
    const int items = static_cast<int>(state.range(0));
    const std::string& xml = Document(generate, items);
    QELIXMLDOMDocumentBuilder_var builder;
    CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, builder);
    for (auto _ : state) {
        QELIDOMDocument_var document;
        if (builder->parseMemory(xml.data(), xml.size(), document) < 0) {
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(document.Get());
        // Freeing the tree is part of the cost: a quadratic teardown counts.
    }
    Count(state, items, xml.size());
}

#ifdef KOVA_BENCH_HAVE_PUGIXML
// The same documents through pugixml, which neither interns names nor
// checks attributes for repeats: how much of a rise from 1,000 to
// 1,000,000 items the machine's caches and fresh pages alone give a parse
// that writes its tree as it reads. It leaves entity references as they
// stand, so on that shape it is no yardstick.
void ParsePeer(benchmark::State& state, Generator generate) {
    const int items = static_cast<int>(state.range(0));
    const std::string& xml = Document(generate, items);
    for (auto _ : state) {
        pugi::xml_document document;
        if (!document.load_buffer(xml.data(), xml.size(), pugi::parse_default)) {
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(document.first_child().internal_object());
    }
    Count(state, items, xml.size());
}
#  define PEER_BENCHMARK(shape) BENCHMARK_CAPTURE(ParsePeer, shape, &shape) SIZES
#else
#  define PEER_BENCHMARK(shape) static_assert(true, "no pugixml")
#endif

#ifdef KOVA_BENCH_HAVE_EXPAT
// The same documents through expat, which builds no tree but, like us,
// files every element and attribute name in a hash table and checks each
// attribute for a repeat by a mark on its name's entry: how much of a rise
// from 1,000 to 1,000,000 names one random reach per new name into such a
// table gives on this machine. Its handlers do nothing.
void XMLCALL IgnoreStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL IgnoreEnd(void*, const XML_Char*) {}

void ParseInterningPeer(benchmark::State& state, Generator generate) {
    const int items = static_cast<int>(state.range(0));
    const std::string& xml = Document(generate, items);
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(parser, IgnoreStart, IgnoreEnd);
        const bool ok =
            XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
        XML_ParserFree(parser);
        if (!ok) {
            state.SkipWithError("parse failed");
            break;
        }
    }
    Count(state, items, xml.size());
}
#  define INTERNING_PEER_BENCHMARK(shape) BENCHMARK_CAPTURE(ParseInterningPeer, shape, &shape) SIZES
#else
#  define INTERNING_PEER_BENCHMARK(shape) static_assert(true, "no expat")
#endif

#define SCALING_BENCHMARK(shape)                                                                             \
  BENCHMARK_CAPTURE(Parse, shape, &shape) SIZES;                                                             \
  PEER_BENCHMARK(shape);                                                                                     \
  INTERNING_PEER_BENCHMARK(shape)

SCALING_BENCHMARK(Attributes);
SCALING_BENCHMARK(AttributesFixedWidth);
SCALING_BENCHMARK(Depth);
SCALING_BENCHMARK(DistinctNames);
SCALING_BENCHMARK(DistinctNamesFixedWidth);
SCALING_BENCHMARK(EntityReferences);
SCALING_BENCHMARK(TextLength);
SCALING_BENCHMARK(AttributeValueLength);

}  // namespace
