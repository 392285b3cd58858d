// Element lookup and child iteration must stay linear in the number of
// children: compare the time per child between the sizes below.
#include "HXMXmlChildIterator.h"
#include "HXMXmlRestoratorA.h"

#include "QELIDOMDocument.h"
#include "QELXMLDOMService.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

class LookupRestorator : public HXMXmlRestoratorA {
public:
    QELUnicodeString GetElementName() override { return "Target"; }
    KOVAResult RestoreElement(QELIDOMElement_var&) override { return KOVA_S_OK; }
};

// A root holding `count` children: `count - 1` of tag "Item", then `last`.
QELIDOMDocument_var WideDocument(long count, const char* last) {
    std::string xml = "<Root>";
    xml.reserve(static_cast<std::size_t>(count) * 8 + 32);
    for (long i = 1; i < count; ++i) xml += "<Item/>";
    xml += "<";
    xml += last;
    xml += "/></Root>";

    QELIXMLDOMDocumentBuilder_var builder;
    CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, builder);
    QELIDOMDocument_var document;
    if (builder != nullptr) builder->parseMemory(xml.data(), xml.size(), document);
    return document;
}

QELIDOMElement_var RootOf(const QELIDOMDocument_var& document) {
    QELIDOMElement_var root;
    if (document != nullptr) document->getDocumentElement(root);
    return root;
}

// The wanted element is the last child, so every child is looked at.
void BM_GetNodeLastChild(benchmark::State& state) {
    const QELIDOMDocument_var document = WideDocument(state.range(0), "Target");
    QELIDOMElement_var root = RootOf(document);
    if (root == nullptr) {
        state.SkipWithError("the document did not build");
        return;
    }
    LookupRestorator restorator;
    for (auto _ : state) {
        QELIDOMElement_var found;
        benchmark::DoNotOptimize(restorator.GetNode(root, "Target", found));
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GetNodeLastChild)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

// Every child matches, so each Next hands one back.
void BM_ChildIteratorAll(benchmark::State& state) {
    const QELIDOMDocument_var document = WideDocument(state.range(0), "Item");
    QELIDOMElement_var root = RootOf(document);
    if (root == nullptr) {
        state.SkipWithError("the document did not build");
        return;
    }
    for (auto _ : state) {
        HXMXmlChildIterator items(root, "Item");
        long visited = 0;
        while (items.Next()) {
            QELIDOMElement_var item = items.Current();
            benchmark::DoNotOptimize(item);
            ++visited;
        }
        benchmark::DoNotOptimize(visited);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ChildIteratorAll)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
