// Building, writing, parsing and walking a document of 100,000 parts, the
// size of a large product structure.
#include "QELXMLDOMService.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Sets how many Part elements the build loop makes. The build and walk benchmarks also scale their
// item rates by it, so a new size needs changing only here.
constexpr int kParts = 100000;

// The element is attached to its parent before its text is added, and it is returned so that the
// caller can nest more under it. A null text leaves the element without a text node, as for
// Visible.
QELIDOMElement_var Append(QELIDOMDocument_var& document, QELIDOMElement_var& parent, const char* name,
                          const char* text = nullptr) {
    QELIDOMElement_var element;
    document->createElement(name, element);
    parent->appendChild(element);
    if (text != nullptr) {
        QELIDOMText_var node;
        document->createTextNode(text, node);
        element->appendChild(node);
    }
    return element;
}

void SetAttribute(QELIDOMDocument_var& document, QELIDOMElement_var& element, const char* name,
                  const char* value) {
    QELIDOMAttr_var attribute;
    document->createAttribute(name, attribute);
    attribute->setValue(value);
    element->setAttributeNode(attribute);
}

QELIDOMDocument_var BuildParts(QELIXMLDOMDocumentBuilder_var& builder) {
    QELIDOMImplementation_var implementation;
    builder->getDOMImplementation(implementation);
    QELIDOMDocument_var document;
    // createDocument already makes the ProductStructure root, so the root is fetched below instead
    // of being created and appended.
    implementation->createDocument("", "ProductStructure", QELIDOMDocumentType_var(), document);
    QELIDOMElement_var root;
    document->getDocumentElement(root);
    // Ample for any int: the largest index, 99999, takes five digits and the terminator.
    char number[32];
    for (int i = 0; i < kParts; ++i) {
        std::snprintf(number, sizeof number, "%d", i);
        QELIDOMElement_var part = Append(document, root, "Part");
        SetAttribute(document, part, "id", number);
        // For i = 7 the value is "Part number 7". The temporary string lives until the call
        // returns, so its c_str() stays valid throughout.
        SetAttribute(document, part, "name", ("Part number " + std::string(number)).c_str());
        Append(document, part, "Mass", "12.5");
        // XML text cannot hold a bare & or <, so this value makes the writer escape and the parser
        // turn the references back.
        Append(document, part, "Material", "Steel & <alloy>");
        Append(document, part, "Position", "1.000000 2.000000 3.000000");
        Append(document, part, "Visible");
    }
    return document;
}

int Write(QELIXMLDOMDocumentBuilder_var& builder, QELIDOMDocument_var& document, const fs::path& path) {
    // Options are matched by position: each name needs its value appended at the same index.
    QELListValQELUnicodeString names, values;
    names.Append("QELEncoding");
    values.Append("UTF-8");
    names.Append("QELIndentation");
    values.Append("1");
    return builder->write(document, path.u8string().c_str(), names, values);
}

// Shared by the write and parse benchmarks. The parse benchmark writes the file itself first, so
// it also works when a filter runs it alone.
fs::path BenchPath() {
    return fs::temp_directory_path() / "kova-dom-benchmark.xml";
}

void BM_BuildParts(benchmark::State& state) {
    QELIXMLDOMDocumentBuilder_var builder;
    CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, builder);
    for (auto _ : state) {
        // The handle leaves scope within the iteration, so releasing the document is timed along
        // with building it.
        QELIDOMDocument_var document = BuildParts(builder);
        benchmark::DoNotOptimize(document.Get());
    }
    state.SetItemsProcessed(state.iterations() * kParts);
}
BENCHMARK(BM_BuildParts)->Unit(benchmark::kMillisecond);

void BM_WriteParts(benchmark::State& state) {
    QELIXMLDOMDocumentBuilder_var builder;
    CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, builder);
    QELIDOMDocument_var document = BuildParts(builder);
    const fs::path path = BenchPath();
    for (auto _ : state) {
        if (Write(builder, document, path) != QEL_OK) state.SkipWithError("write failed");
    }
    // Each iteration rewrites the same file, so its size after the loop, times the iterations,
    // gives the total bytes.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_WriteParts)->Unit(benchmark::kMillisecond);

void BM_ParseParts(benchmark::State& state) {
    QELIXMLDOMDocumentBuilder_var builder;
    CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, builder);
    {
        // The inner scope releases this source document before timing starts, so its handle does
        // not keep a second tree alive during the parses.
        QELIDOMDocument_var document = BuildParts(builder);
        Write(builder, document, BenchPath());
    }
    QELListValQELUnicodeString names, values;
    names.Append("QELDoValidation");
    values.Append("false");
    for (auto _ : state) {
        QELIDOMDocument_var document;
        if (builder->parse(BenchPath().u8string().c_str(), document, names, values,
                           QELISAXEntityResolver_var(), QELISAXErrorHandler_var()) != QEL_OK)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document.Get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(BenchPath())));
}
BENCHMARK(BM_ParseParts)->Unit(benchmark::kMillisecond);

void BM_WalkChildrenByIndex(benchmark::State& state) {
    QELIXMLDOMDocumentBuilder_var builder;
    CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, builder);
    QELIDOMDocument_var document = BuildParts(builder);
    QELIDOMElement_var root;
    document->getDocumentElement(root);
    for (auto _ : state) {
        QELIDOMNodeList_var children;
        root->getChildNodes(children);
        unsigned length = 0;
        children->getLength(length);
        unsigned elements = 0;
        // Reaching children by index is the point here: if item(i) counted from the first child
        // each time, 100,000 children would cost about five billion steps per walk.
        for (unsigned i = 0; i < length; ++i) {
            QELIDOMNode_var child;
            children->item(i, child);
            unsigned short type = 0;
            child->getNodeType(type);
            elements += type == QEL_ELEMENT_NODE;
        }
        benchmark::DoNotOptimize(elements);
    }
    // BuildParts appends nothing but Parts to the root, so kParts is the number of children
    // visited per iteration.
    state.SetItemsProcessed(state.iterations() * kParts);
}
BENCHMARK(BM_WalkChildrenByIndex)->Unit(benchmark::kMicrosecond);

}  // namespace
