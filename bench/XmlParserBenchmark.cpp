// Parsing speed on a generated document of 100,000 parts (19.5 MiB):
// libxml2's tree parse and pugixml's load_file for comparison, then our
// parser into a sink that only counts, into a document from memory and
// into a document from the same file pugixml reads. Bytes per second are
// reported for each; the ratios of the peers' times to ours in one run are
// what matter. Peak memory is best read from the outside, e.g. with
// /usr/bin/time -v and --benchmark_filter on one benchmark.
#include "QELIDOMDocument.h"
#include "QELXMLDOMService.h"
#include "XmlParser.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#ifdef KOVA_BENCH_HAVE_PUGIXML
#  include <pugixml.hpp>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::string& PartsDocument() {
    static const std::string xml = [] {
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Assembly name=\"generated\">\n";
        out.reserve(19 * 1024 * 1024);
        for (int i = 0; i < 100000; ++i) {
            const std::string n = std::to_string(i);
            out += "  <Part id=\"P" + n + "\" name=\"Bracket-" + n +
                   "\" material=\"S235\" rev=\"C\" kind=\"1\">\n"
                   "    <Mass unit=\"kg\">" +
                   std::to_string(i % 97) +
                   ".125</Mass>\n"
                   "    <Position>" +
                   std::to_string(i % 1000) + ".5 -12.25 " + std::to_string(i % 37) +
                   ".0</Position>\n"
                   "    <Note>Bracket &amp; holder " +
                   n +
                   "</Note>\n"
                   "  </Part>\n";
        }
        out += "</Assembly>\n";
        return out;
    }();
    return xml;
}

// The document as a file, written once per process and removed at exit.
const std::string& PartsFile() {
    struct File {
        std::string path;
        File() {
            path = (std::filesystem::temp_directory_path() / "kova-parser-bench.xml").u8string();
            std::ofstream(path, std::ios::binary) << PartsDocument();
        }
        ~File() { std::remove(path.c_str()); }
    };
    static const File file;
    return file.path;
}

class CountingSink final : public qel_detail::DocumentSink {
public:
    std::size_t count = 0;
    bool StartElement(std::string_view name) override { return Add(name.size()); }
    bool Attribute(std::string_view name, std::string_view value) override {
        return Add(name.size() + value.size());
    }
    bool EndAttributes() override { return true; }
    bool EndElement() override { return Add(0); }
    bool Text(std::string_view text) override { return Add(text.size()); }
    bool Comment(std::string_view text) override { return Add(text.size()); }
    bool ProcessingInstruction(std::string_view target, std::string_view data) override {
        return Add(target.size() + data.size());
    }

private:
    bool Add(std::size_t n) {
        count += n + 1;
        return true;
    }
};

// First, so that the heap our documents leave behind cannot slow it: run
// after them in the same process it takes about a third longer.
void EngineTreeParse(benchmark::State& state) {
    const std::string& xml = PartsDocument();

    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (doc == nullptr) state.SkipWithError("engine parse failed");
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}
BENCHMARK(EngineTreeParse)->Unit(benchmark::kMillisecond);

void ParserIntoCountingSink(benchmark::State& state) {
    const std::string& xml = PartsDocument();
    for (auto _ : state) {
        CountingSink sink;
        qel_detail::ParseError error;
        if (!qel_detail::ParseMemory(xml.data(), xml.size(), sink, error))
            state.SkipWithError(error.message.c_str());
        benchmark::DoNotOptimize(sink.count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}
BENCHMARK(ParserIntoCountingSink)->Unit(benchmark::kMillisecond);

void ParserIntoDocument(benchmark::State& state) {
    const std::string& xml = PartsDocument();
    QELIXMLDOMDocumentBuilder_var builder;
    CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, builder);
    for (auto _ : state) {
        QELIDOMDocument_var document;
        if (builder->parseMemory(xml.data(), xml.size(), document) < 0) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document.Get());
        // Destroying the tree is part of a document's cost.
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}
BENCHMARK(ParserIntoDocument)->Unit(benchmark::kMillisecond);

void ParserIntoDocumentFromFile(benchmark::State& state) {
    const std::string& path = PartsFile();
    QELIXMLDOMDocumentBuilder_var builder;
    CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, builder);
    QELListValQELUnicodeString names, values;
    names.Append("QELDoValidation");
    values.Append("false");
    for (auto _ : state) {
        QELIDOMDocument_var document;
        if (builder->parse(path.c_str(), document, names, values, nullptr, nullptr) < 0)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document.Get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(PartsDocument().size()));
}
BENCHMARK(ParserIntoDocumentFromFile)->Unit(benchmark::kMillisecond);

#ifdef KOVA_BENCH_HAVE_PUGIXML
void PugixmlLoadFile(benchmark::State& state) {
    const std::string& path = PartsFile();
    for (auto _ : state) {
        pugi::xml_document document;
        if (!document.load_file(path.c_str())) state.SkipWithError("pugixml parse failed");
        benchmark::DoNotOptimize(document.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(PartsDocument().size()));
}
BENCHMARK(PugixmlLoadFile)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
