// The restorator's side of READ, written as a product module writes it: a
// child iterator over the Parts, five attribute readers (int, string,
// double, bool, and a colour string for ColorFromString) and three value
// elements found with GetNode, every name passed as the literal it is.
// Restore alone is timed per Part; READ (parse, restore, free) is set
// against pugixml's load and walk of the same file in the same run, and the
// ratios are printed after the table.
#include "AssemblyEngine.h"

#include "HXMXmlChildIterator.h"
#include "HXMXmlDocReader.h"
#include "HXMXmlRestoratorA.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using assembly::Checksum;

class PartsRestorator : public HXMXmlRestoratorA {
public:
    QELUnicodeString GetElementName() override { return "Assembly"; }

    KOVAResult RestoreElement(QELIDOMElement_var& root) override {
        QELUnicodeString name;
        QELUnicodeString colourText;
        QELUnicodeString label;
        QELUnicodeString densityText;
        QELIDOMElement_var value;
        for (QELIDOMElement_var part : HXMXmlChildIterator(root, "Part")) {
            int id = 0;
            double mass = 0;
            bool visible = false;
            int colour[4] = {0, 0, 0, 0};
            int count = 0;
            double density = 0;
            bool ok = GetNodeAttribute(part, "id", id);
            ok &= GetNodeAttribute(part, "name", name);
            ok &= GetNodeAttribute(part, "mass", mass);
            ok &= GetNodeAttribute(part, "visible", visible);
            ok &= GetNodeAttribute(part, "colour", colourText);
            ok &= ColorFromString(colourText, colour[0], colour[1], colour[2], colour[3]).IsSuccess();
            ok &= GetNode(part, "Count", value) && GetValueNode(value, count);
            ok &= GetNode(part, "Label", value) && GetValueNode(value, label);
            // Read as text and converted here, as modules written before the
            // real-number value reader do.
            ok &= GetNode(part, "Density", value) && GetValueNode(value, densityText) &&
                  densityText.ConvertToNum(density, "%le") != 0;
            if (!ok) {
                checksum.MarkBroken();
                continue;
            }
            const std::uint32_t packed =
                static_cast<std::uint32_t>(colour[0]) << 24 | static_cast<std::uint32_t>(colour[1]) << 16 |
                static_cast<std::uint32_t>(colour[2]) << 8 | static_cast<std::uint32_t>(colour[3]);
            checksum.AddPart(id, name.View(), mass, visible, packed, count, label.View(), density);
        }
        return KOVA_S_OK;
    }

    Checksum checksum;
};

// The assembly document of `parts` Parts, written once per size by the
// library's own writer and removed when the program ends.
class Documents {
public:
    ~Documents() {
        std::error_code ignored;
        for (const auto& entry : _paths) fs::remove(entry.second, ignored);
    }

    const std::string& Of(int parts) {
        std::string& path = _paths[parts];
        if (path.empty()) {
            const fs::path file =
                fs::temp_directory_path() / ("restore-bench-" + std::to_string(parts) + ".xml");
            if (assembly::OursEngine().write(file.string(), parts)) path = file.string();
        }
        return path;
    }

private:
    std::map<int, std::string> _paths;
};

Documents& SharedDocuments() {
    static Documents documents;
    return documents;
}

void PerPart(benchmark::State& state, int parts) {
    state.SetItemsProcessed(state.iterations() * parts);
    state.counters["ns_per_part"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * parts * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Restore(benchmark::State& state) {
    const int parts = static_cast<int>(state.range(0));
    const std::string& path = SharedDocuments().Of(parts);
    HXMXmlDocReader reader;
    if (path.empty() || !reader.Initialize(QELUnicodeString(path)).IsSuccess()) {
        state.SkipWithError("the document did not build");
        return;
    }
    const Checksum expected = Checksum::Expected(parts);
    for (auto _ : state) {
        PartsRestorator restorator;
        benchmark::DoNotOptimize(reader.Restore(restorator).IsSuccess());
        if (restorator.checksum != expected) {
            state.SkipWithError("the restorator read wrong values");
            return;
        }
    }
    PerPart(state, parts);
}

void BM_ReadOurs(benchmark::State& state) {
    const int parts = static_cast<int>(state.range(0));
    const std::string& path = SharedDocuments().Of(parts);
    const Checksum expected = Checksum::Expected(parts);
    for (auto _ : state) {
        PartsRestorator restorator;
        {
            HXMXmlDocReader reader;
            if (path.empty() || !reader.Initialize(QELUnicodeString(path)).IsSuccess() ||
                !reader.Restore(restorator).IsSuccess()) {
                state.SkipWithError("the document did not read");
                return;
            }
        }
        if (restorator.checksum != expected) {
            state.SkipWithError("the restorator read wrong values");
            return;
        }
    }
    PerPart(state, parts);
}

#ifdef KOVA_BENCH_HAVE_PUGIXML
void BM_ReadPugixml(benchmark::State& state) {
    const int parts = static_cast<int>(state.range(0));
    const std::string& path = SharedDocuments().Of(parts);
    const Checksum expected = Checksum::Expected(parts);
    for (auto _ : state) {
        Checksum checksum;
        if (path.empty() || !assembly::PugixmlEngine().read(path, checksum) || checksum != expected) {
            state.SkipWithError("pugixml did not read the document");
            return;
        }
    }
    PerPart(state, parts);
}
#endif

void Sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Restore)->Apply(Sizes);
BENCHMARK(BM_ReadOurs)->Apply(Sizes);
#ifdef KOVA_BENCH_HAVE_PUGIXML
BENCHMARK(BM_ReadPugixml)->Apply(Sizes);
#endif

// The console table, then READ's time over pugixml's for each size that
// both ran.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The median of repeated runs where there is one, else the run.
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            if (median || _seconds.count(run.run_name.str()) == 0)
                _seconds[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* size : {"10000", "100000", "1000000"}) {
            const auto ours = _seconds.find(std::string("BM_ReadOurs/") + size + "/real_time");
            const auto peer = _seconds.find(std::string("BM_ReadPugixml/") + size + "/real_time");
            if (ours == _seconds.end() || peer == _seconds.end() || peer->second <= 0) continue;
            std::printf("READ / pugixml's at %s parts: %.2f\n", size, ours->second / peer->second);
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
