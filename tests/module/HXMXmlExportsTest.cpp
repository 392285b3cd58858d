// What the shared library shows to the dynamic linker: the marker and the
// library's classes, and nothing of the XML engine or of the internals.
#include <gtest/gtest.h>

#ifndef _WIN32
#  include <dlfcn.h>
#endif

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "QELXMLDOMService.h"

extern "C" int TOLVERA_PLX2_INTERNAL_KOVAHxmXML();

namespace {

#ifndef _WIN32

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

struct Symbol {
    char type;         // nm's letter: T text, D/B data, W/V weak, u unique
    std::string name;  // demangled
};

// The defined dynamic symbols of the library that holds `address`; empty
// when nm could not be run.
std::vector<Symbol> ExportedSymbols(void* address, std::string& libraryPath) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    libraryPath = info.dli_fname;

    // Lines are "address type name"; the name may hold blanks once demangled.
    const std::string command = "nm -D --defined-only -C '" + libraryPath + "' 2>/dev/null";
    std::vector<Symbol> symbols;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return symbols;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const std::size_t typeStart = text.find(' ');
        if (typeStart == std::string::npos || typeStart + 3 > text.size()) continue;
        symbols.push_back(Symbol{text[typeStart + 1], text.substr(typeStart + 3)});
    }
    pclose(pipe);
    return symbols;
}

bool IsOurs(const std::string& symbol) {
    for (const char* prefix :
         {"HXMXml", "typeinfo for HXMXml", "typeinfo name for HXMXml", "vtable for HXMXml"}) {
        if (StartsWith(symbol, prefix)) return true;
    }
    return symbol == "TOLVERA_PLX2_INTERNAL_KOVAHxmXML";
}

// What the toolchain adds: its section markers, and the weak copies of
// standard-library templates instantiated for our exported types (the
// standard library declares its templates with default visibility, and the
// dynamic linker merges such copies across objects).
bool IsToolchainArtefact(const Symbol& symbol) {
    static const std::set<std::string> kNames = {"_init", "_fini", "__bss_start", "_edata", "_end"};
    if (kNames.count(symbol.name) != 0) return true;
    const bool weak = symbol.type == 'W' || symbol.type == 'V' || symbol.type == 'u';
    return weak && symbol.name.find("std::") != std::string::npos;
}

TEST(HXMXmlExports, OnlyTheMarkerAndTheLibrarysClassesAreExported) {
    std::string libraryPath;
    const std::vector<Symbol> symbols =
        ExportedSymbols(reinterpret_cast<void*>(&TOLVERA_PLX2_INTERNAL_KOVAHxmXML), libraryPath);
    if (symbols.empty()) GTEST_SKIP() << "nm could not list " << libraryPath;

    std::set<std::string> classesSeen;
    bool markerSeen = false;
    for (const Symbol& symbol : symbols) {
        const std::string& name = symbol.name;
        SCOPED_TRACE(std::string(1, symbol.type) + " " + name);
        EXPECT_FALSE(StartsWith(name, "xml") || name.find("qel_detail") != std::string::npos ||
                     name.find("detail::") != std::string::npos)
            << "engine or internal symbol exported";
        EXPECT_TRUE(IsOurs(name) || IsToolchainArtefact(symbol)) << "unexpected export";
        if (StartsWith(name, "HXMXml")) classesSeen.insert(name.substr(0, name.find("::")));
        markerSeen = markerSeen || (name == "TOLVERA_PLX2_INTERNAL_KOVAHxmXML" && symbol.type == 'T');
    }
    EXPECT_TRUE(markerSeen);
    for (const char* name :
         {"HXMXmlDocWriter", "HXMXmlGeneratorA", "HXMXmlVersion", "HXMXmlDocumentInfo", "HXMXmlDocReader",
          "HXMXmlRestoratorA", "HXMXmlChildIterator", "HXMXmlAttributeIterator", "HXMXmlDiagnosis"}) {
        EXPECT_EQ(classesSeen.count(name), 1u) << name << " is not exported";
    }
}

// The platform layer shows its public classes and the builder's factory;
// of its internals only what the public headers' inline code calls (the
// counted owner and the null-reference error), and nothing of the parser.
bool IsPlatformPublic(const std::string& symbol) {
    std::string name = symbol;
    for (const char* prefix : {"typeinfo name for ", "typeinfo for ", "vtable for "}) {
        if (StartsWith(name, prefix)) name = name.substr(std::string(prefix).size());
    }
    for (const char* prefix :
         {"QEL", "KOVA", "Gk_ROString", "HXMStringUtilities", "CreateQELIXMLDOMDocumentBuilder",
          "qel_detail::RefOwner", "qel_detail::ThrowNullReference"}) {
        if (StartsWith(name, prefix)) return true;
    }
    return false;
}

TEST(HXMXmlExports, ThePlatformLayerExportsOnlyItsPublicClasses) {
    std::string libraryPath;
    const std::vector<Symbol> symbols =
        ExportedSymbols(reinterpret_cast<void*>(&CreateQELIXMLDOMDocumentBuilder), libraryPath);
    if (symbols.empty()) GTEST_SKIP() << "nm could not list " << libraryPath;
    std::set<std::string> classesSeen;
    for (const Symbol& symbol : symbols) {
        SCOPED_TRACE(std::string(1, symbol.type) + " " + symbol.name);
        EXPECT_TRUE(IsPlatformPublic(symbol.name) || IsToolchainArtefact(symbol)) << "unexpected export";
        if (StartsWith(symbol.name, "QEL")) classesSeen.insert(symbol.name.substr(0, symbol.name.find("::")));
    }
    for (const char* name : {"QELUnicodeString", "QELIDOMNode", "QELIXMLDOMDocumentBuilder", "QELTime"}) {
        EXPECT_EQ(classesSeen.count(name), 1u) << name << " is not exported";
    }
}

#endif  // !_WIN32

}  // namespace
