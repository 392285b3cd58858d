// Runs the assembly workload on the library and on every peer engine that was
// found at configure time, in one process: medians of several runs, each
// engine's time against the library's in the same run, and each engine's
// peak memory when reading the largest document, measured in a child
// process of its own. Prints one table and can write it as Markdown and CSV.
//
//   assembly_bench [--runs R] [--sizes 10000,100000,1000000] [--engines a,b]
//                  [--ops read,write,memory] [--dir D] [--keep]
//                  [--kept-limit BYTES] [--markdown F] [--csv F]
//
// --kept-limit sets how much of a freed document's memory the library's
// reading thread keeps for the next one (KOVAMemory), instead of the
// default.
//
// A peer that was not built in is listed as missing. Any read whose checksum
// differs from the values written, and any written document that does not
// read back to them, makes the exit status non-zero.
#include "AssemblyEngine.h"
#include "KOVAMemory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <psapi.h>
#  include <windows.h>
#endif

namespace fs = std::filesystem;
using assembly::Checksum;
using assembly::Engine;

namespace {

struct EngineSlot {
    const char* name;
    const Engine* engine;  // null when the engine was not built in
};

std::vector<EngineSlot> AllEngines() {
    std::vector<EngineSlot> slots;
    slots.push_back({"KOVAHxmXML", &assembly::OursEngine()});
    slots.push_back({"libxml2", &assembly::Libxml2Engine()});
#ifdef KOVA_BENCH_HAVE_PUGIXML
    slots.push_back({"pugixml", &assembly::PugixmlEngine()});
#else
    slots.push_back({"pugixml", nullptr});
#endif
#ifdef KOVA_BENCH_HAVE_TINYXML2
    slots.push_back({"tinyxml2", &assembly::Tinyxml2Engine()});
#else
    slots.push_back({"tinyxml2", nullptr});
#endif
#ifdef KOVA_BENCH_HAVE_XERCES
    slots.push_back({"Xerces-C", &assembly::XercesEngine()});
#else
    slots.push_back({"Xerces-C", nullptr});
#endif
#ifdef KOVA_BENCH_HAVE_EXPAT
    slots.push_back({"expat", &assembly::ExpatEngine()});
#else
    slots.push_back({"expat", nullptr});
#endif
    return slots;
}

// The peak resident set of this process so far, in bytes; 0 when unknown.
std::uint64_t PeakResidentBytes() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) == 0) return 0;
    return counters.PeakWorkingSetSize;
#else
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    }
    return 0;
#endif
}

std::string FirstLineWith(const char* file, const char* key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            const std::size_t colon = line.find(':');
            std::string value = colon == std::string::npos ? line : line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            return value;
        }
    }
    return {};
}

std::string MachineDescription() {
    std::ostringstream out;
    std::string cpu = FirstLineWith("/proc/cpuinfo", "model name");
    if (cpu.empty()) cpu = "unknown CPU";
    const std::string memory = FirstLineWith("/proc/meminfo", "MemTotal");
    out << cpu << ", " << std::thread::hardware_concurrency() << " logical CPUs (nproc)";
    if (!memory.empty()) {
        const double gib = std::strtod(memory.c_str(), nullptr) / (1024.0 * 1024.0);
        char text[32];
        std::snprintf(text, sizeof text, "%.1f GiB", gib);
        out << ", " << text << " memory";
    }
    std::ifstream release("/proc/sys/kernel/osrelease");
    std::string os;
    if (std::getline(release, os)) out << ", Linux " << os;
    return out.str();
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
#ifdef _WIN32
    gmtime_s(&parts, &now);
#else
    gmtime_r(&now, &parts);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
    return text;
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (!item.empty()) items.push_back(item);
    }
    return items;
}

std::string Thousands(long long value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

struct Series {
    std::vector<double> seconds;
    bool failed = false;  // a run failed or gave a wrong checksum
    std::string problem;

    double Median() const {
        std::vector<double> sorted = seconds;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        if (n == 0) return 0;
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double Min() const { return seconds.empty() ? 0 : *std::min_element(seconds.begin(), seconds.end()); }
    double Max() const { return seconds.empty() ? 0 : *std::max_element(seconds.begin(), seconds.end()); }
};

struct Options {
    int runs = 5;
    std::vector<int> sizes{10'000, 100'000, 1'000'000};
    std::vector<std::string> engines;  // empty: all
    bool doRead = true;
    bool doWrite = true;
    bool doMemory = true;
    fs::path dir;
    std::string markdown;
    std::string csv;
    bool keep = false;      // leave the documents in --dir, to look at or to profile on
    std::string keptLimit;  // bytes; empty: the library's default
};

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Child mode: one read of `file` by `engine`, then the peak resident set.
// Writes "<peak bytes> <ok>" to `out`; the engine "none" reads nothing and
// gives the process's own footprint.
int ChildRead(const std::string& engineName, const std::string& file, int parts, const std::string& out) {
    bool ok = true;
    if (engineName != "none") {
        ok = false;
        for (const EngineSlot& slot : AllEngines()) {
            if (slot.engine == nullptr || slot.engine->read == nullptr || engineName != slot.name) continue;
            Checksum checksum;
            ok = slot.engine->read(file, checksum) && checksum == Checksum::Expected(parts);
        }
    }
    std::ofstream result(out);
    result << PeakResidentBytes() << ' ' << (ok ? 1 : 0) << '\n';
    return result ? 0 : 1;
}

std::string Quote(const std::string& text) {
    return "\"" + text + "\"";
}

struct Cell {
    Series write, read;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--child-read") {
        return ChildRead(argv[2], argv[3], std::atoi(argv[4]), argv[5]);
    }

    Options options;
    for (int at = 1; at < argc; ++at) {
        const std::string arg = argv[at];
        const bool hasValue = at + 1 < argc;
        if (arg == "--runs" && hasValue) options.runs = std::max(1, std::atoi(argv[++at]));
        else if (arg == "--sizes" && hasValue) {
            options.sizes.clear();
            for (const std::string& size : SplitList(argv[++at]))
                options.sizes.push_back(std::atoi(size.c_str()));
        } else if (arg == "--engines" && hasValue) options.engines = SplitList(argv[++at]);
        else if (arg == "--ops" && hasValue) {
            const std::vector<std::string> ops = SplitList(argv[++at]);
            options.doRead = std::find(ops.begin(), ops.end(), "read") != ops.end();
            options.doWrite = std::find(ops.begin(), ops.end(), "write") != ops.end();
            options.doMemory = std::find(ops.begin(), ops.end(), "memory") != ops.end();
        } else if (arg == "--dir" && hasValue) options.dir = argv[++at];
        else if (arg == "--markdown" && hasValue) options.markdown = argv[++at];
        else if (arg == "--csv" && hasValue) options.csv = argv[++at];
        else if (arg == "--keep") options.keep = true;
        else if (arg == "--kept-limit" && hasValue) options.keptLimit = argv[++at];
        else {
            std::cerr << "usage: " << argv[0]
                      << " [--runs R] [--sizes N,N] [--engines a,b] [--ops read,write,memory] [--dir D]"
                         " [--keep] [--kept-limit BYTES] [--markdown F] [--csv F]\n";
            return 2;
        }
    }
    std::sort(options.sizes.begin(), options.sizes.end());
    if (!options.keptLimit.empty()) {
        KOVAMemory::SetKeptLimit(
            static_cast<std::size_t>(std::strtoull(options.keptLimit.c_str(), nullptr, 10)));
    }

    std::vector<EngineSlot> slots;
    for (const EngineSlot& slot : AllEngines()) {
        if (options.engines.empty() ||
            std::find(options.engines.begin(), options.engines.end(), slot.name) != options.engines.end()) {
            slots.push_back(slot);
        }
    }
    const Engine& ours = assembly::OursEngine();

    bool removeDir = false;
    if (options.dir.empty()) {
        std::random_device seed;
        options.dir = fs::temp_directory_path() / ("kova-assembly-" + std::to_string(seed()));
        removeDir = true;
    }
    std::error_code ignored;
    fs::create_directories(options.dir, ignored);

    const std::string machine = MachineDescription();
    const std::string when = UtcNow();
    std::cout << "Assembly benchmark, " << when << "\n"
              << machine << "\n"
              << "  memory kept by the reading thread: up to " << KOVAMemory::GetKeptLimit() << " bytes\n";
    for (const EngineSlot& slot : slots) {
        std::cout << "  " << slot.name << ": "
                  << (slot.engine == nullptr ? "missing (not found when configuring)" : slot.engine->version)
                  << "\n";
    }
    std::cout.flush();

    bool allGood = true;
    std::map<int, std::uint64_t> fileBytes;
    std::map<std::pair<std::string, int>, Cell> cells;
    std::vector<std::string> problems;

    for (const int parts : options.sizes) {
        const Checksum expected = Checksum::Expected(parts);
        const std::string reference =
            (options.dir / ("reference-" + std::to_string(parts) + ".xml")).string();
        // The library's own document is the one every engine reads.
        if (!ours.write(reference, parts)) {
            std::cerr << "the library could not write the reference document of " << parts << " parts\n";
            return 1;
        }
        fileBytes[parts] = fs::file_size(reference, ignored);
        std::cout << "N = " << Thousands(parts) << ": " << Fixed(fileBytes[parts] / 1e6, 1) << " MB"
                  << std::flush;

        for (int run = 0; run < options.runs; ++run) {
            // Each run starts with the next engine: what one engine leaves in
            // the heap (memory to reuse, or memory handed back to the system
            // that the next one faults in again) then falls on every engine
            // in turn rather than always on the same one.
            std::vector<EngineSlot> order;
            for (std::size_t at = 0; at < slots.size(); ++at) {
                order.push_back(slots[(at + static_cast<std::size_t>(run)) % slots.size()]);
            }
            for (const EngineSlot& slot : order) {
                if (slot.engine == nullptr) continue;
                Cell& cell = cells[{slot.name, parts}];
                if (options.doWrite && slot.engine->write != nullptr) {
                    const std::string path =
                        (options.dir / (std::string(slot.name) + "-" + std::to_string(parts) + ".xml"))
                            .string();
                    const auto start = std::chrono::steady_clock::now();
                    const bool ok = slot.engine->write(path, parts);
                    cell.write.seconds.push_back(Seconds(std::chrono::steady_clock::now() - start));
                    if (!ok) {
                        cell.write.failed = true;
                        cell.write.problem = "write failed";
                    }
                }
            }
            for (const EngineSlot& slot : order) {
                if (slot.engine == nullptr) continue;
                Cell& cell = cells[{slot.name, parts}];
                if (options.doRead && slot.engine->read != nullptr) {
                    Checksum checksum;
                    const auto start = std::chrono::steady_clock::now();
                    const bool ok = slot.engine->read(reference, checksum);
                    cell.read.seconds.push_back(Seconds(std::chrono::steady_clock::now() - start));
                    if (!ok || checksum != expected) {
                        cell.read.failed = true;
                        cell.read.problem = ok ? "wrong checksum" : "read failed";
                    }
                }
            }
            std::cout << "." << std::flush;
        }
        std::cout << "\n";

        // Every engine's own document must carry the values written; the
        // library reads each back.
        for (const EngineSlot& slot : slots) {
            if (slot.engine == nullptr || slot.engine->write == nullptr || !options.doWrite) continue;
            const std::string path =
                (options.dir / (std::string(slot.name) + "-" + std::to_string(parts) + ".xml")).string();
            Checksum checksum;
            Cell& cell = cells[{slot.name, parts}];
            if (!cell.write.failed && !(ours.read(path, checksum) && checksum == expected)) {
                cell.write.failed = true;
                cell.write.problem = "document does not read back";
            }
            if (!options.keep) fs::remove(path, ignored);
        }
        for (const EngineSlot& slot : slots) {
            if (slot.engine == nullptr) continue;
            const Cell& cell = cells[{slot.name, parts}];
            for (const Series* series : {&cell.write, &cell.read}) {
                if (series->failed) {
                    allGood = false;
                    problems.push_back(std::string(slot.name) + " " +
                                       (series == &cell.write ? "WRITE" : "READ") +
                                       " at N = " + Thousands(parts) + ": " + series->problem);
                }
            }
        }
        if (parts != options.sizes.back() && !options.keep) fs::remove(reference, ignored);
    }

    // Peak memory: each engine reads the largest document once, alone in a
    // child process, so that no other engine's heap counts against it.
    const int largest = options.sizes.back();
    const std::string largestFile =
        (options.dir / ("reference-" + std::to_string(largest) + ".xml")).string();
    std::map<std::string, std::pair<std::uint64_t, bool>> peaks;
    if (options.doMemory) {
        std::vector<std::string> children{"none"};
        for (const EngineSlot& slot : slots) {
            if (slot.engine != nullptr && slot.engine->read != nullptr) children.push_back(slot.name);
        }
        for (const std::string& child : children) {
            const std::string out = (options.dir / ("peak-" + child + ".txt")).string();
            std::string command = Quote(argv[0]) + " --child-read " + Quote(child) + " " +
                                  Quote(largestFile) + " " + std::to_string(largest) + " " + Quote(out);
#ifdef _WIN32
            command = "\"" + command + "\"";  // cmd.exe strips one outer pair of quotes
#endif
            std::uint64_t peak = 0;
            int ok = 0;
            if (std::system(command.c_str()) == 0) {
                std::ifstream in(out);
                in >> peak >> ok;
            }
            peaks[child] = {peak, ok == 1};
            if (ok != 1) {
                allGood = false;
                problems.push_back(child + " peak-memory read failed or gave a wrong checksum");
            }
            fs::remove(out, ignored);
        }
    }
    if (!options.keep) {
        fs::remove(largestFile, ignored);
        if (removeDir) fs::remove_all(options.dir, ignored);
    }

    // The table, the same text on the console and in the Markdown file.
    std::ostringstream table;
    table << "# Assembly benchmark\n\n";
    table << "Run " << when << " on " << machine << ".\n\n";
    table << "Engines:";
    for (const EngineSlot& slot : slots) {
        table << " " << slot.name << " " << (slot.engine == nullptr ? "(missing)" : slot.engine->version)
              << ";";
    }
    table << "\n\n";
    table << "Medians of " << options.runs
          << " runs, min and max beside them. MB/s is the size of the library's "
          << "document (the one every engine reads) over the time; \"x ours\" is the engine's median time "
             "over the "
          << "library's in the same run (above 1: the library is faster). WRITE builds the document and "
             "saves it "
          << "indented; READ parses the file, walks every Part and frees the document. Each run starts with "
             "the next "
          << "engine in turn.\n\n";
    table << "| Engine | Op | N | MB | MB/s median | MB/s min-max | ms median | ns per part | x ours |\n";
    table << "|---|---|--:|--:|--:|--:|--:|--:|--:|\n";
    for (const char* op : {"WRITE", "READ"}) {
        const bool isWrite = std::string(op) == "WRITE";
        if ((isWrite && !options.doWrite) || (!isWrite && !options.doRead)) continue;
        for (const EngineSlot& slot : slots) {
            for (const int parts : options.sizes) {
                table << "| " << slot.name << " | " << op << " | " << Thousands(parts) << " | "
                      << Fixed(fileBytes[parts] / 1e6, 1) << " | ";
                if (slot.engine == nullptr) {
                    table << "missing | | | | |\n";
                    continue;
                }
                if (isWrite ? slot.engine->write == nullptr : slot.engine->read == nullptr) {
                    table << "n/a | | | | |\n";
                    continue;
                }
                const Series& series =
                    isWrite ? cells[{slot.name, parts}].write : cells[{slot.name, parts}].read;
                const Series& mine =
                    isWrite ? cells[{"KOVAHxmXML", parts}].write : cells[{"KOVAHxmXML", parts}].read;
                if (series.failed) {
                    table << series.problem << " | | | | |\n";
                    continue;
                }
                const double mb = fileBytes[parts] / 1e6;
                table << Fixed(mb / series.Median(), 1) << " | " << Fixed(mb / series.Max(), 1) << "-"
                      << Fixed(mb / series.Min(), 1) << " | " << Fixed(series.Median() * 1e3, 1) << " | "
                      << Fixed(series.Median() * 1e9 / parts, 0) << " | "
                      << (mine.seconds.empty() ? std::string("") : Fixed(series.Median() / mine.Median(), 2))
                      << " |\n";
            }
        }
    }
    if (options.doMemory) {
        const std::uint64_t baseline = peaks["none"].first;
        table << "\nPeak resident memory of a child process that reads the " << Thousands(largest)
              << "-part document (" << Fixed(fileBytes[largest] / 1e6, 1)
              << " MB) once; the same process reading nothing peaks at " << Fixed(baseline / 1e6, 1)
              << " MB.\n\n";
        table << "| Engine | peak MB | x file size |\n|---|--:|--:|\n";
        for (const EngineSlot& slot : slots) {
            table << "| " << slot.name << " | ";
            if (slot.engine == nullptr) {
                table << "missing | |\n";
                continue;
            }
            const auto found = peaks.find(slot.name);
            if (found == peaks.end() || !found->second.second) {
                table << "failed | |\n";
                continue;
            }
            table << Fixed(found->second.first / 1e6, 1) << " | "
                  << Fixed(static_cast<double>(found->second.first) / fileBytes[largest], 2) << " |\n";
        }
    }
    // The library's targets, each judged on every size measured.
    table << "\n| Target | Figures | Met |\n|---|---|---|\n";
    const auto ratioRow = [&](bool isWrite, const char* peer, double bound, bool strict) {
        if ((isWrite && !options.doWrite) || (!isWrite && !options.doRead)) return;
        std::string figures;
        bool met = true;
        bool measured = false;
        for (const int parts : options.sizes) {
            const Cell& mine = cells[{"KOVAHxmXML", parts}];
            const Cell& theirs = cells[{peer, parts}];
            const Series& a = isWrite ? mine.write : mine.read;
            const Series& b = isWrite ? theirs.write : theirs.read;
            if (a.seconds.empty() || b.seconds.empty() || a.failed || b.failed) continue;
            const double ratio = a.Median() / b.Median();
            met &= strict ? ratio < bound : ratio <= bound;
            measured = true;
            figures += (figures.empty() ? "" : ", ") + Thousands(parts) + ": " + Fixed(ratio, 2);
        }
        table << "| " << (isWrite ? "WRITE" : "READ") << " time / " << peer << "'s "
              << (strict ? "< " : "<= ") << Fixed(bound, 1) << " | " << (measured ? figures : "not measured")
              << " | " << (measured ? (met ? "yes" : "**no**") : "-") << " |\n";
    };
    ratioRow(false, "libxml2", 0.6, false);
    ratioRow(false, "pugixml", 2.0, false);
    ratioRow(false, "tinyxml2", 1.0, true);
    ratioRow(false, "Xerces-C", 1.0, true);
    ratioRow(true, "libxml2", 0.5, false);
    ratioRow(true, "pugixml", 1.0, false);
    ratioRow(true, "tinyxml2", 1.0, true);
    ratioRow(true, "Xerces-C", 1.0, true);
    if (options.sizes.size() > 1) {
        const int smallest = options.sizes.front();
        for (const bool isWrite : {false, true}) {
            const Series& small =
                isWrite ? cells[{"KOVAHxmXML", smallest}].write : cells[{"KOVAHxmXML", smallest}].read;
            const Series& large =
                isWrite ? cells[{"KOVAHxmXML", largest}].write : cells[{"KOVAHxmXML", largest}].read;
            if (small.seconds.empty() || large.seconds.empty() || small.failed || large.failed) continue;
            const double growth = (large.Median() / largest) / (small.Median() / smallest);
            table << "| " << (isWrite ? "WRITE" : "READ") << " time per part at " << Thousands(largest)
                  << " / at " << Thousands(smallest) << " <= 1.2 | " << Fixed(growth, 2) << " | "
                  << (growth <= 1.2 ? "yes" : "**no**") << " |\n";
        }
    }
    if (options.doMemory && peaks.count("KOVAHxmXML") != 0 && peaks["KOVAHxmXML"].second) {
        const double multiple = static_cast<double>(peaks["KOVAHxmXML"].first) / fileBytes[largest];
        table << "| READ peak memory <= 4x the file size | " << Fixed(multiple, 2) << " | "
              << (multiple <= 4.0 ? "yes" : "**no**") << " |\n";
    }

    if (!problems.empty()) {
        table << "\nProblems:\n";
        for (const std::string& problem : problems) table << "- " << problem << "\n";
    }
    std::cout << "\n" << table.str();

    if (!options.markdown.empty()) {
        std::ofstream(options.markdown) << table.str();
    }
    if (!options.csv.empty()) {
        std::ofstream csv(options.csv);
        csv << "engine,op,parts,file_bytes,median_s,min_s,max_s,peak_bytes\n";
        for (const EngineSlot& slot : slots) {
            if (slot.engine == nullptr) continue;
            for (const int parts : options.sizes) {
                const Cell& cell = cells[{slot.name, parts}];
                for (const Series* series : {&cell.write, &cell.read}) {
                    if (series->seconds.empty() || series->failed) continue;
                    csv << slot.name << "," << (series == &cell.write ? "write" : "read") << "," << parts
                        << "," << fileBytes[parts] << "," << series->Median() << "," << series->Min() << ","
                        << series->Max() << ",\n";
                }
            }
            const auto found = peaks.find(slot.name);
            if (found != peaks.end() && found->second.second) {
                csv << slot.name << ",peak," << largest << "," << fileBytes[largest] << ",,,,"
                    << found->second.first << "\n";
            }
        }
    }
    return allGood ? 0 : 1;
}
