// A parse right after the host has freed millions of small blocks, against
// the same parse in a quiet heap, in one run. glibc keeps small blocks that
// are freed in bins it merges only at the next large request from its heap:
// whichever library asks first pays for all of them, and a parse that asks
// the heap for its buffers would be that library. Two hosts: one that built
// and freed the 100,000-part assembly document as a libxml2 tree, node by
// node (about two million blocks), and one that freed two million blocks of
// mixed small sizes it had taken with new and malloc. Each timed parse comes
// right after its host's free; the ratios of the medians are printed after
// the table.
#include "AssemblyWorkload.h"
#include "QELIDOMDocument.h"
#include "QELIXMLDOMDocumentBuilder.h"
#include "QELXMLDOMService.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kParts = 100'000;

const xmlChar* Name(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// The assembly document as a libxml2 tree, built node by node as a host
// that uses libxml2 builds it.
xmlDocPtr AssemblyTree(int parts) {
    using namespace assembly;
    xmlDocPtr document = xmlNewDoc(Name("1.0"));
    xmlNodePtr root = xmlNewDocNode(document, nullptr, Name(kRootTag), nullptr);
    xmlDocSetRootElement(document, root);
    xmlNodePtr header = xmlNewChild(root, nullptr, Name(kHeaderTag), nullptr);
    xmlNewTextChild(header, nullptr, Name(kHeaderVersionTag), Name(kHeaderVersionText));
    xmlNewTextChild(header, nullptr, Name(kHeaderGeneratorTag), Name(kHeaderGeneratorText));
    xmlNewTextChild(header, nullptr, Name(kHeaderCreatedTag), Name(kHeaderCreatedText));
    PartText text{};
    for (int index = 0; index < parts; ++index) {
        text.Fill(index);
        xmlNodePtr part = xmlNewChild(root, nullptr, Name(kPartTag), nullptr);
        xmlNewProp(part, Name(kIdName), Name(text.id));
        xmlNewProp(part, Name(kNameName), Name(text.name));
        xmlNewProp(part, Name(kMassName), Name(text.mass));
        xmlNewProp(part, Name(kVisibleName), Name(text.visible));
        xmlNewProp(part, Name(kColourName), Name(text.colour));
        xmlNewTextChild(part, nullptr, Name(kCountTag), Name(text.count));
        xmlNewTextChild(part, nullptr, Name(kLabelTag), Name(text.label));
        xmlNewTextChild(part, nullptr, Name(kDensityTag), Name(text.density));
    }
    return document;
}

// The document's text, indented as the library's writer indents it.
const std::string& AssemblyText() {
    static const std::string text = [] {
        xmlDocPtr document = AssemblyTree(kParts);
        xmlChar* bytes = nullptr;
        int size = 0;
        xmlDocDumpFormatMemoryEnc(document, &bytes, &size, "UTF-8", 1);
        std::string result(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
        xmlFree(bytes);
        xmlFreeDoc(document);
        return result;
    }();
    return text;
}

// What each host does before the parse.
void Quiet() {}

void FreeLibxml2Tree() {
    xmlFreeDoc(AssemblyTree(kParts));
}

// Two million blocks of 8 to 120 bytes, half from new and half from malloc,
// freed in the order taken.
void FreeMixedBlocks() {
    constexpr std::size_t kBlocks = 2'000'000;
    static std::vector<void*> blocks(kBlocks);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < kBlocks; ++i) {
        state = state * 1664525u + 1013904223u;
        const std::size_t size = 8 + ((state >> 24) % 15) * 8;
        blocks[i] = (i & 1) != 0 ? std::malloc(size) : static_cast<void*>(new char[size]);
        benchmark::DoNotOptimize(blocks[i]);
    }
    for (std::size_t i = 0; i < kBlocks; ++i) {
        if ((i & 1) != 0) {
            std::free(blocks[i]);
        } else {
            delete[] static_cast<char*>(blocks[i]);
        }
    }
}

// Times only the parse (and the document's release), each right after the
// host's work.
void ParseAfter(benchmark::State& state, void (*host)()) {
    const std::string& xml = AssemblyText();
    QELIXMLDOMDocumentBuilder_var builder;
    if (CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, builder) != QEL_OK) {
        state.SkipWithError("no builder");
        return;
    }
    for (auto _ : state) {
        host();
        const auto start = std::chrono::steady_clock::now();
        {
            QELIDOMDocument_var document;
            if (builder->parseMemory(xml.data(), xml.size(), document) != QEL_OK) {
                state.SkipWithError("the document did not parse");
                return;
            }
            benchmark::DoNotOptimize(document.Get());
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
    }
}

void BM_ParseQuiet(benchmark::State& state) {
    ParseAfter(state, &Quiet);
}
void BM_ParseAfterLibxml2TreeFreed(benchmark::State& state) {
    ParseAfter(state, &FreeLibxml2Tree);
}
void BM_ParseAfterMixedBlocksFreed(benchmark::State& state) {
    ParseAfter(state, &FreeMixedBlocks);
}

BENCHMARK(BM_ParseQuiet)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15)->Repetitions(3);
BENCHMARK(BM_ParseAfterLibxml2TreeFreed)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(15)
    ->Repetitions(3);
BENCHMARK(BM_ParseAfterMixedBlocksFreed)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(15)
    ->Repetitions(3);

// The console table, then each host's parse over the quiet one's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                _seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto quiet = _seconds.find("BM_ParseQuiet");
        if (quiet == _seconds.end() || quiet->second <= 0) return;
        for (const char* host : {"BM_ParseAfterLibxml2TreeFreed", "BM_ParseAfterMixedBlocksFreed"}) {
            const auto after = _seconds.find(host);
            if (after == _seconds.end()) continue;
            std::printf("%s / BM_ParseQuiet: %.2f\n", host, after->second / quiet->second);
        }
    }

private:
    std::map<std::string, double> _seconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
