// Peak memory of reading one document whose root holds a single long text
// (embedded data, such as a base64 image), against the text's length: each
// engine reads the file once, alone in a child process of its own, and the
// child reports its peak resident set (VmHWM on Linux, PeakWorkingSetSize
// on Windows). The library is measured reading the file and reading the
// same bytes from the caller's memory (where the caller's copy counts too);
// libxml2 and pugixml, when built in, read the file as well.
//
//   LongTextMemoryBenchmark [--mib N] [--dir D] [--crlf] [--csv F]
//
// --mib is the text's length in MiB (50 unless told); --crlf breaks the
// text into lines of 76 characters ended by CR LF, which the parsers turn
// into line feeds; --csv also writes the figures to F, a line per engine
// (the assembly benchmark's harness reads them). The exit status is
// non-zero when an engine's text is not the text written.
#include "ProcessMemory.h"
#include "QELIDOMDocument.h"
#include "QELIDOMElement.h"
#include "QELIDOMNode.h"
#include "QELIDOMNodeList.h"
#include "QELIXMLDOMDocumentBuilder.h"
#include "QELXMLDOMService.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#ifdef KOVA_BENCH_HAVE_PUGIXML
#  include <pugixml.hpp>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
// After windows.h, which it needs.
#  include <psapi.h>
#endif

namespace fs = std::filesystem;
using assembly::PeakResidentBytes;

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLine = 76;

// What an engine gives back, and what the text written should give: its
// length and a hash of its bytes.
struct Digest {
    std::uint64_t length = 0;
    std::uint64_t hash = 14695981039346656037u;
    void Add(std::string_view text) {
        length += text.size();
        for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
    }
    bool operator==(const Digest& other) const { return length == other.length && hash == other.hash; }
};

// Writes the document in blocks (so that the writer's own peak stays small)
// and gives the digest of the text a parser should report: line ends are
// line feeds there.
bool WriteDocument(const std::string& path, std::uint64_t textBytes, bool crlf, Digest& expected) {
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>";
    std::string block;
    std::string parsed;
    std::uint64_t written = 0;
    std::uint64_t column = 0;
    std::uint32_t state = 12345;
    while (written < textBytes) {
        block.clear();
        parsed.clear();
        while (block.size() < (1u << 16) && written < textBytes) {
            if (crlf && column == kLine && textBytes - written >= 2) {
                block += "\r\n";
                parsed += '\n';
                written += 2;
                column = 0;
                continue;
            }
            state = state * 1103515245u + 12345u;
            const char c = kAlphabet[(state >> 16) & 63];
            block += c;
            parsed += c;
            ++written;
            ++column;
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        expected.Add(parsed);
    }
    out << "</Data>\n";
    return static_cast<bool>(out);
}

// Sized once, so that the caller's copy costs its length and no more.
bool ReadWhole(const std::string& path, std::string& bytes) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error) return false;
    bytes.resize(static_cast<std::size_t>(size));
    std::ifstream in(path, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(in);
}

// The text of the root's one child, when it is a text node.
bool OursText(const QELIDOMDocument_var& document, Digest& digest) {
    QELIDOMElement_var root;
    if (document->getDocumentElement(root) != 0 || !root) return false;
    QELIDOMNodeList_var children;
    if (root->getChildNodes(children) != 0 || !children) return false;
    unsigned int count = 0;
    if (children->getLength(count) != 0 || count != 1) return false;
    QELIDOMNode_var text;
    if (root->getFirstChild(text) != 0 || !text) return false;
    QELUnicodeString value;
    if (text->getNodeValue(value) != 0) return false;
    digest.Add(value.View());
    return true;
}

// Child mode: one read by `engine`, the peak resident set taken before the
// text is looked at (which copies it). Writes "<peak before> <peak after>
// <length> <hash> <ok>" to `out`.
int Child(const std::string& engine, const std::string& file, const std::string& out) {
    Digest digest;
    bool ok = false;
    std::uint64_t before = 0;
    std::uint64_t peak = 0;
    if (engine == "ours-file" || engine == "ours-memory") {
        QELIXMLDOMDocumentBuilder_var builder;
        if (CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, builder) != 0 || !builder) return 1;
        QELIDOMDocument_var document;
        int status = -1;
        if (engine == "ours-file") {
            before = PeakResidentBytes();
            status = builder->parse(QELUnicodeString(file.c_str()), document, {}, {}, {}, {});
            peak = PeakResidentBytes();
        } else {
            std::string bytes;
            if (ReadWhole(file, bytes)) {
                before = PeakResidentBytes();
                status = builder->parseMemory(bytes.data(), bytes.size(), document);
                peak = PeakResidentBytes();
            }
        }
        ok = status == QEL_OK && OursText(document, digest);
    } else if (engine == "libxml2") {
        before = PeakResidentBytes();
        // A text beyond 10,000,000 bytes needs the option.
        xmlDocPtr document = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
        peak = PeakResidentBytes();
        if (document != nullptr) {
            const xmlNode* root = xmlDocGetRootElement(document);
            const xmlNode* text = root != nullptr ? root->children : nullptr;
            if (text != nullptr && text->next == nullptr && text->type == XML_TEXT_NODE) {
                digest.Add(reinterpret_cast<const char*>(text->content));
                ok = true;
            }
            xmlFreeDoc(document);
        }
#ifdef KOVA_BENCH_HAVE_PUGIXML
    } else if (engine == "pugixml") {
        pugi::xml_document document;
        before = PeakResidentBytes();
        const bool loaded = static_cast<bool>(document.load_file(file.c_str()));
        peak = PeakResidentBytes();
        const pugi::xml_node text = document.document_element().first_child();
        if (loaded && text.type() == pugi::node_pcdata && !text.next_sibling()) {
            digest.Add(text.value());
            ok = true;
        }
#endif
    }
    std::ofstream result(out);
    result << before << ' ' << peak << ' ' << digest.length << ' ' << digest.hash << ' ' << (ok ? 1 : 0)
           << '\n';
    return result ? 0 : 1;
}

std::string Quote(const std::string& text) {
    return "\"" + text + "\"";
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

struct Engine {
    const char* id;
    const char* label;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--child") return Child(argv[2], argv[3], argv[4]);
    double mib = 50;
    bool crlf = false;
    fs::path dir;
    std::string csvPath;
    for (int at = 1; at < argc; ++at) {
        const std::string arg = argv[at];
        const bool hasValue = at + 1 < argc;
        if (arg == "--mib" && hasValue) {
            mib = std::atof(argv[++at]);
        } else if (arg == "--dir" && hasValue) {
            dir = argv[++at];
        } else if (arg == "--crlf") {
            crlf = true;
        } else if (arg == "--csv" && hasValue) {
            csvPath = argv[++at];
        } else {
            std::cerr << "usage: " << argv[0] << " [--mib N] [--dir D] [--crlf] [--csv F]\n";
            return 2;
        }
    }
    if (!(mib > 0)) mib = 50;
    bool removeDir = false;
    if (dir.empty()) {
        std::random_device seed;
        dir = fs::temp_directory_path() / ("kova-long-text-" + std::to_string(seed()));
        removeDir = true;
    }
    std::error_code ignored;
    fs::create_directories(dir, ignored);
    const std::string file = (dir / "long-text.xml").string();
    const auto textBytes = static_cast<std::uint64_t>(mib * 1024 * 1024);
    Digest expected;
    if (!WriteDocument(file, textBytes, crlf, expected)) {
        std::cerr << "could not write " << file << "\n";
        return 1;
    }
    const double textMiB = static_cast<double>(expected.length) / (1024.0 * 1024.0);
    std::cout << "One text of " << Fixed(textMiB, 1) << " MiB" << (crlf ? " (lines ended by CR LF)" : "")
              << ", each engine in a child process of its own\n\n"
              << "| Engine | Peak, MiB | Peak / text | Before the read, MiB | (Peak - before) / text |\n"
              << "|---|---|---|---|---|\n";
    std::vector<Engine> engines{{"ours-file", "KOVAHxmXML, file"},
                                {"ours-memory", "KOVAHxmXML, caller's memory"},
                                {"libxml2", "libxml2 xmlReadFile"}};
#ifdef KOVA_BENCH_HAVE_PUGIXML
    engines.push_back({"pugixml", "pugixml load_file"});
#endif
    bool allGood = true;
    std::ofstream csv;
    if (!csvPath.empty()) {
        csv.open(csvPath);
        csv << "engine,text_bytes,file_bytes,before_bytes,peak_bytes\n";
    }
    const std::string out = (dir / "child.txt").string();
    for (const Engine& engine : engines) {
        fs::remove(out, ignored);
        std::string command = Quote(argv[0]) + " --child " + engine.id + " " + Quote(file) + " " + Quote(out);
#ifdef _WIN32
        command = "\"" + command + "\"";  // cmd.exe strips one outer pair of quotes
#endif
        std::uint64_t before = 0;
        std::uint64_t peak = 0;
        Digest got;
        int ok = 0;
        if (std::system(command.c_str()) == 0) {
            std::ifstream in(out);
            in >> before >> peak >> got.length >> got.hash >> ok;
        }
        if (ok != 1 || !(got == expected)) {
            allGood = false;
            std::cout << "| " << engine.label << " | failed or gave another text | | | |\n";
            continue;
        }
        if (csv.is_open()) {
            csv << engine.id << "," << expected.length << "," << fs::file_size(file, ignored) << "," << before
                << "," << peak << "\n";
        }
        const double text = static_cast<double>(expected.length);
        std::cout << "| " << engine.label << " | " << Fixed(static_cast<double>(peak) / (1024.0 * 1024.0), 1)
                  << " | " << Fixed(static_cast<double>(peak) / text, 2) << "x | "
                  << Fixed(static_cast<double>(before) / (1024.0 * 1024.0), 1) << " | "
                  << Fixed((static_cast<double>(peak) - static_cast<double>(before)) / text, 2) << "x |\n";
    }
    if (csv.is_open() && !csv.flush()) allGood = false;
    fs::remove(file, ignored);
    fs::remove(out, ignored);
    if (removeDir) fs::remove_all(dir, ignored);
    return allGood ? 0 : 1;
}
