// Runs the assembly workload on the library and on every peer engine that was
// found at configure time and prints the figures of the library's targets,
// each a ratio to a peer measured in the same run:
// - in one process, medians of several runs of WRITE (build and save
//   indented), READ (parse, walk every Part, free) and, for the library and
//   pugixml, the three steps of a READ taken apart (PARSE, RESTORE, FREE);
//   their every step is timed right after the same engine did it once, so
//   that it reuses what that engine's own first run freed and pays for no
//   other engine's frees (the other engines, which take several times as
//   long, do each step once a run); the library also runs on a thread of
//   its own under a second kept-memory limit (KOVAMemory::SetKeptLimit);
// - in a child process per read, the peak memory of reading the largest
//   document, above what the same child peaks at reading nothing, and,
//   through LongTextMemoryBenchmark, of reading one long text (the library,
//   libxml2 and pugixml);
// - in a fresh child process per parse and per READ, the library against
//   pugixml: the first parse of a process, its page faults included.
// Prints the tables and can write them as Markdown and CSV.
//
//   assembly_bench [--runs R] [--large-runs R] [--fresh-runs R]
//                  [--sizes 10000,100000,1000000] [--engines a,b]
//                  [--ops write,read,stages,memory,text,fresh]
//                  [--long-text PROGRAM] [--text-mib N]
//                  [--kept-limit BYTES] [--second-limit BYTES]
//                  [--dir D] [--keep] [--once] [--markdown F] [--csv F]
//
// --large-runs is the number of runs at 1,000,000 parts and more (--runs at
// the smaller sizes). --long-text names the LongTextMemoryBenchmark program
// (the one built beside this one unless told) and --text-mib its text.
// --kept-limit sets the library's limit on the main thread instead of the
// default; --second-limit is the limit of the second library run (1 GiB; 0
// leaves that run out). --once does every step once a run, with no first
// run before it (bench/profile.sh counts one READ or one WRITE).
//
// A peer that was not built in is listed as missing. Any read whose checksum
// differs from the values written, and any written document that does not
// read back to them, makes the exit status non-zero.
#include "AssemblyEngine.h"
#include "KOVAMemory.h"
#include "ProcessMemory.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#  include <malloc.h>
#endif

namespace fs = std::filesystem;
using assembly::Checksum;
using assembly::Engine;
using assembly::PageFaults;
using assembly::ParsedDocument;
using assembly::PeakResidentBytes;

namespace {

const char* const kOurs = "KOVAHxmXML";
const char* const kPugixml = "pugixml";
const char* const kLibxml2 = "libxml2";

// Runs tasks on a thread of its own, which keeps its own memory for the
// library's documents under its own limit for as long as it lives.
class Worker {
public:
    explicit Worker(std::size_t keptLimit) : _thread([this, keptLimit] { Loop(keptLimit); }) {}
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stop = true;
        }
        _wake.notify_all();
        _thread.join();
    }

    void Run(const std::function<void()>& task) {
        std::unique_lock<std::mutex> lock(_mutex);
        _task = &task;
        _wake.notify_all();
        _wake.wait(lock, [this] { return _task == nullptr; });
    }

private:
    void Loop(std::size_t keptLimit) {
        KOVAMemory::SetKeptLimit(keptLimit);
        std::unique_lock<std::mutex> lock(_mutex);
        for (;;) {
            _wake.wait(lock, [this] { return _task != nullptr || _stop; });
            if (_stop) return;
            (*_task)();
            _task = nullptr;
            _wake.notify_all();
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    const std::function<void()>* _task = nullptr;
    bool _stop = false;
    std::thread _thread;  // last: it starts with everything above in place
};

struct EngineSlot {
    std::string name;
    const Engine* engine = nullptr;  // null when the engine was not built in
    bool staged = false;             // the targets' engines: each step timed on its second run, and
                                     // its READ also step by step
    std::shared_ptr<Worker> worker;  // null: runs on the main thread

    void Run(const std::function<void()>& task) const {
        if (worker) worker->Run(task);
        else task();
    }
};

std::vector<EngineSlot> AllEngines() {
    std::vector<EngineSlot> slots;
    const auto add = [&slots](const char* name, const Engine* engine) {
        EngineSlot slot;
        slot.name = name;
        slot.engine = engine;
        slot.staged =
            engine != nullptr && engine->parse != nullptr && (slot.name == kOurs || slot.name == kPugixml);
        slots.push_back(slot);
    };
    add(kOurs, &assembly::OursEngine());
    add(kLibxml2, &assembly::Libxml2Engine());
#ifdef KOVA_BENCH_HAVE_PUGIXML
    add(kPugixml, &assembly::PugixmlEngine());
#else
    add(kPugixml, nullptr);
#endif
#ifdef KOVA_BENCH_HAVE_TINYXML2
    add("tinyxml2", &assembly::Tinyxml2Engine());
#else
    add("tinyxml2", nullptr);
#endif
#ifdef KOVA_BENCH_HAVE_XERCES
    add("Xerces-C", &assembly::XercesEngine());
#else
    add("Xerces-C", nullptr);
#endif
#ifdef KOVA_BENCH_HAVE_EXPAT
    add("expat", &assembly::ExpatEngine());
#else
    add("expat", nullptr);
#endif
    return slots;
}

const Engine* EngineNamed(const std::string& name) {
    for (const EngineSlot& slot : AllEngines()) {
        if (slot.name == name) return slot.engine;
    }
    return nullptr;
}

// Returns what follows the colon on the first line that starts with the key, without leading
// blanks: "MemTotal:   16384 kB" gives "16384 kB". The result is empty when the file cannot be
// opened or no line matches, which callers use to leave a detail out.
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
        // strtod reads the leading number and ignores the unit. The figure is in KiB, so 16777216
        // becomes 16.0 GiB.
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

// Empty items are dropped, so "a,,b" gives a and b, and an empty text gives an empty list.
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
    // Works from the right, so that an insertion does not shift the positions still to come. For
    // 1234567 the commas go in at 4 and then at 1, giving 1,234,567.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Milliseconds with three significant digits or more.
std::string Ms(double seconds) {
    const double ms = seconds * 1e3;
    return Fixed(ms, ms < 1 ? 3 : ms < 10 ? 2 : 1);
}

// "1 GiB", "64 MiB" or the bytes.
std::string Binary(std::size_t bytes) {
    if (bytes != 0 && bytes % (std::size_t{1} << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
    if (bytes != 0 && bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

struct Series {
    std::vector<double> seconds;
    std::vector<double> faults;  // fresh processes only
    bool failed = false;         // a run failed or gave a wrong checksum
    std::string problem;

    static double MedianOf(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        if (n == 0) return 0;
        return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }
    bool Usable() const { return !seconds.empty() && !failed; }
    double Median() const { return MedianOf(seconds); }
    double MedianFaults() const { return MedianOf(faults); }
    double Min() const { return seconds.empty() ? 0 : *std::min_element(seconds.begin(), seconds.end()); }
    double Max() const { return seconds.empty() ? 0 : *std::max_element(seconds.begin(), seconds.end()); }
    void Fail(const std::string& why) {
        if (!failed) problem = why;
        failed = true;
    }
};

// The timed operations, in the order of the tables.
enum Op { kWrite, kRead, kReadFirst, kParse, kRestore, kFree, kFreshParse, kFreshRead, kOpCount };
const char* const kOpNames[kOpCount] = {"WRITE",   "READ", "READ first",  "PARSE",
                                        "RESTORE", "FREE", "fresh PARSE", "fresh READ"};
const char* const kOpKeys[kOpCount] = {"write",   "read", "read-first",  "parse",
                                       "restore", "free", "fresh-parse", "fresh-read"};

struct Cell {
    Series ops[kOpCount];
};

struct Peak {
    std::uint64_t bytes = 0;
    bool ok = false;
};

struct Options {
    int runs = 5;
    int largeRuns = 3;
    int freshRuns = 5;
    std::vector<int> sizes{10'000, 100'000, 1'000'000};
    std::vector<std::string> engines;  // empty: all
    bool doWrite = true;
    bool doRead = true;
    bool doStages = true;
    bool doMemory = true;
    bool doText = true;
    bool doFresh = true;
    std::string longText;  // the LongTextMemoryBenchmark program
    std::string textMib = "50";
    fs::path dir;
    std::string markdown;
    std::string csv;
    bool keep = false;      // leave the documents in --dir, to look at or to profile on
    std::string keptLimit;  // bytes; empty: the library's default
    std::size_t secondLimit = std::size_t{1} << 30;
    bool once = false;  // every step once a run, for a profile of one READ or WRITE

    int RunsAt(int parts) const { return parts >= 1'000'000 ? largeRuns : runs; }
};

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

bool WriteResult(const std::string& out, const std::string& line) {
    std::ofstream result(out);
    result << line << '\n';
    return static_cast<bool>(result);
}

// Child mode: one READ of `file` by `engine`, then the peak resident set.
// Writes "<peak bytes> <ok>" to `out`; the engine "none" reads nothing and
// gives the process's own footprint.
int ChildRead(const std::string& engineName, const std::string& file, int parts, const std::string& out) {
    bool ok = true;
    if (engineName != "none") {
        const Engine* engine = EngineNamed(engineName);
        Checksum checksum;
        ok = engine != nullptr && engine->read != nullptr && engine->read(file, checksum) &&
             checksum == Checksum::Expected(parts);
    }
    return WriteResult(out, std::to_string(PeakResidentBytes()) + (ok ? " 1" : " 0")) ? 0 : 1;
}

// Child mode: the first parse ("parse") or READ ("read") of a process, timed,
// with the page faults it took. Writes "<seconds> <faults> <ok>" to `out`.
int ChildTime(const std::string& engineName, const std::string& op, const std::string& file, int parts,
              const std::string& out) {
    const Engine* engine = EngineNamed(engineName);
    double seconds = 0;
    std::uint64_t faults = 0;
    bool ok = false;
    if (engine != nullptr && op == "parse" && engine->parse != nullptr) {
        const std::uint64_t faultsBefore = PageFaults();
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<ParsedDocument> parsed = engine->parse(file);
        seconds = Seconds(std::chrono::steady_clock::now() - start);
        faults = PageFaults() - faultsBefore;
        Checksum checksum;
        ok = parsed != nullptr && parsed->Walk(checksum) && checksum == Checksum::Expected(parts);
    } else if (engine != nullptr && op == "read" && engine->read != nullptr) {
        Checksum checksum;
        const std::uint64_t faultsBefore = PageFaults();
        const auto start = std::chrono::steady_clock::now();
        ok = engine->read(file, checksum);
        seconds = Seconds(std::chrono::steady_clock::now() - start);
        faults = PageFaults() - faultsBefore;
        ok = ok && checksum == Checksum::Expected(parts);
    }
    char line[96];
    std::snprintf(line, sizeof line, "%.9f %llu %d", seconds, static_cast<unsigned long long>(faults),
                  ok ? 1 : 0);
    return WriteResult(out, line) ? 0 : 1;
}

// Keeps a path with blanks together as one argument in the shell command. The text must not hold
// quotes itself.
std::string Quote(const std::string& text) {
    return "\"" + text + "\"";
}

// Runs this program again with `arguments` and reads the line it writes.
std::string RunChild(const std::string& self, const std::vector<std::string>& arguments,
                     const fs::path& out) {
    std::string command = Quote(self);
    for (const std::string& argument : arguments) command += " " + Quote(argument);
    command += " " + Quote(out.string());
#ifdef _WIN32
    command = "\"" + command + "\"";  // cmd.exe strips one outer pair of quotes
#endif
    std::string line;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(out);
        std::getline(in, line);
    }
    std::error_code ignored;
    fs::remove(out, ignored);
    return line;
}

Peak ReadPeak(const std::string& line) {
    Peak peak;
    int ok = 0;
    std::istringstream in(line);
    in >> peak.bytes >> ok;
    peak.ok = static_cast<bool>(in) && ok == 1;
    return peak;
}

// One engine's read of the long text, from LongTextMemoryBenchmark.
struct TextPeak {
    std::string engine;  // its name there: ours-file, ours-memory, libxml2, pugixml
    std::uint64_t textBytes = 0;
    std::uint64_t fileBytes = 0;
    std::uint64_t before = 0;  // the child's peak before the read
    std::uint64_t peak = 0;

    double Multiple() const {
        return textBytes == 0 || peak < before ? 0 : static_cast<double>(peak - before) / textBytes;
    }
    // As the tables name it.
    std::string Name() const {
        if (engine == "ours-file") return kOurs;
        if (engine == "ours-memory") return std::string(kOurs) + " from memory";
        return engine;
    }
};

// Runs `program` (LongTextMemoryBenchmark) on a text of `mib` MiB and reads
// the line it writes per engine; false when it fails.
bool RunLongText(const std::string& program, const std::string& mib, const fs::path& dir,
                 std::vector<TextPeak>& peaks) {
    const fs::path csv = dir / "long-text.csv";
    const fs::path log = dir / "long-text.log";
    std::string command = Quote(program) + " --mib " + Quote(mib) + " --dir " +
                          Quote((dir / "long-text").string()) + " --csv " + Quote(csv.string()) + " > " +
                          Quote(log.string());
#ifdef _WIN32
    command = "\"" + command + "\"";  // cmd.exe strips one outer pair of quotes
#endif
    const bool ran = std::system(command.c_str()) == 0;
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        TextPeak peak;
        std::string value;
        if (!std::getline(fields, peak.engine, ',')) continue;
        std::uint64_t* const numbers[] = {&peak.textBytes, &peak.fileBytes, &peak.before, &peak.peak};
        for (std::uint64_t* number : numbers) {
            std::getline(fields, value, ',');
            *number = std::strtoull(value.c_str(), nullptr, 10);
        }
        peaks.push_back(peak);
    }
    std::error_code ignored;
    fs::remove(csv, ignored);
    fs::remove(log, ignored);
    return ran && !peaks.empty();
}

// One timed step; false when it failed.
template <class Step>
double Timed(Step&& step, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = step();
    return Seconds(std::chrono::steady_clock::now() - start);
}

// A READ taken apart: parse, walk, free, each timed.
bool Staged(const Engine& engine, const std::string& file, const Checksum& expected, double times[3]) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<ParsedDocument> parsed = engine.parse(file);
    const auto parsedAt = std::chrono::steady_clock::now();
    Checksum checksum;
    const bool walked = parsed != nullptr && parsed->Walk(checksum);
    const auto walkedAt = std::chrono::steady_clock::now();
    parsed.reset();
    const auto freedAt = std::chrono::steady_clock::now();
    times[0] = Seconds(parsedAt - start);
    times[1] = Seconds(walkedAt - parsedAt);
    times[2] = Seconds(freedAt - walkedAt);
    return walked && checksum == expected;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--child-read") {
        return ChildRead(argv[2], argv[3], std::atoi(argv[4]), argv[5]);
    }
    if (argc == 7 && std::string(argv[1]) == "--child-time") {
        return ChildTime(argv[2], argv[3], argv[4], std::atoi(argv[5]), argv[6]);
    }

    Options options;
    for (int at = 1; at < argc; ++at) {
        const std::string arg = argv[at];
        const bool hasValue = at + 1 < argc;
        if (arg == "--runs" && hasValue) options.runs = std::max(1, std::atoi(argv[++at]));
        else if (arg == "--large-runs" && hasValue) options.largeRuns = std::max(1, std::atoi(argv[++at]));
        else if (arg == "--fresh-runs" && hasValue) options.freshRuns = std::max(1, std::atoi(argv[++at]));
        else if (arg == "--sizes" && hasValue) {
            options.sizes.clear();
            for (const std::string& size : SplitList(argv[++at]))
                options.sizes.push_back(std::max(1, std::atoi(size.c_str())));
        } else if (arg == "--engines" && hasValue) options.engines = SplitList(argv[++at]);
        else if (arg == "--ops" && hasValue) {
            const std::vector<std::string> ops = SplitList(argv[++at]);
            const auto has = [&ops](const char* op) {
                return std::find(ops.begin(), ops.end(), op) != ops.end();
            };
            options.doWrite = has("write");
            options.doRead = has("read");
            options.doStages = has("stages");
            options.doMemory = has("memory");
            options.doText = has("text");
            options.doFresh = has("fresh");
        } else if (arg == "--long-text" && hasValue) {
            options.longText = argv[++at];
        } else if (arg == "--text-mib" && hasValue) {
            options.textMib = argv[++at];
        } else if (arg == "--dir" && hasValue) options.dir = argv[++at];
        else if (arg == "--markdown" && hasValue) options.markdown = argv[++at];
        else if (arg == "--csv" && hasValue) options.csv = argv[++at];
        else if (arg == "--keep") options.keep = true;
        else if (arg == "--once") options.once = true;
        else if (arg == "--kept-limit" && hasValue) options.keptLimit = argv[++at];
        else if (arg == "--second-limit" && hasValue) {
            options.secondLimit = static_cast<std::size_t>(std::strtoull(argv[++at], nullptr, 10));
        } else {
            std::cerr << "usage: " << argv[0]
                      << " [--runs R] [--large-runs R] [--fresh-runs R] [--sizes N,N] [--engines a,b]"
                         " [--ops write,read,stages,memory,text,fresh] [--long-text PROGRAM] [--text-mib N]"
                         " [--kept-limit BYTES]"
                         " [--second-limit BYTES] [--dir D] [--keep] [--once] [--markdown F] [--csv F]\n";
            return 2;
        }
    }
#ifdef KOVA_BENCH_LONG_TEXT
    if (options.longText.empty()) options.longText = KOVA_BENCH_LONG_TEXT;
#endif
    if (options.sizes.empty()) options.sizes.push_back(10'000);
    std::sort(options.sizes.begin(), options.sizes.end());
    options.sizes.erase(std::unique(options.sizes.begin(), options.sizes.end()), options.sizes.end());
    if (!options.keptLimit.empty()) {
        KOVAMemory::SetKeptLimit(
            static_cast<std::size_t>(std::strtoull(options.keptLimit.c_str(), nullptr, 10)));
    }
    const std::size_t mainLimit = KOVAMemory::GetKeptLimit();
#if defined(__GLIBC__)
    // The peers' documents come from the C library's heap, which by default
    // hands a freed document's memory back to the system (above a threshold
    // of a few megabytes that it sets itself), so that each of their
    // documents faults its memory in afresh, at a cost that moves with the
    // machine's load here: the ratios would move with it. Told to keep up to
    // 1 GiB, the heap lets them reuse their memory, at their best (a block
    // above 32 MiB, the most glibc allows, is still mapped each time). The
    // child processes keep the defaults.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif

    std::vector<EngineSlot> slots;
    for (const EngineSlot& slot : AllEngines()) {
        if (options.engines.empty() ||
            std::find(options.engines.begin(), options.engines.end(), slot.name) != options.engines.end()) {
            slots.push_back(slot);
        }
    }
    // The library once more, on a thread of its own under the second limit.
    std::string second;
    const bool haveOurs =
        std::any_of(slots.begin(), slots.end(), [](const EngineSlot& s) { return s.name == kOurs; });
    if (haveOurs && options.secondLimit != 0 && options.secondLimit != mainLimit &&
        (options.doWrite || options.doRead || options.doStages)) {
        EngineSlot slot = slots.front();
        slot.name = std::string(kOurs) + " " + Binary(options.secondLimit) + " kept";
        slot.worker = std::make_shared<Worker>(options.secondLimit);
        second = slot.name;
        slots.insert(slots.begin() + 1, slot);
    }
    const Engine& ours = assembly::OursEngine();
    const std::string self = argv[0];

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
              << "  memory kept by the reading thread: up to " << Binary(mainLimit) << "\n";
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
    const auto reference = [&options](int parts) {
        return (options.dir / ("reference-" + std::to_string(parts) + ".xml")).string();
    };

    for (const int parts : options.sizes) {
        const Checksum expected = Checksum::Expected(parts);
        // The library's own document is the one every engine reads.
        if (!ours.write(reference(parts), parts)) {
            std::cerr << "the library could not write the reference document of " << parts << " parts\n";
            return 1;
        }
        const std::string file = reference(parts);
        fileBytes[parts] = fs::file_size(file, ignored);
        std::cout << "N = " << Thousands(parts) << ": " << Fixed(fileBytes[parts] / 1e6, 1) << " MB"
                  << std::flush;

        for (int run = 0; run < options.RunsAt(parts); ++run) {
            // Each run starts with the next engine: what the engines before
            // leave (memory given back to the system, a heap of their
            // blocks) falls on every engine in turn.
            std::vector<const EngineSlot*> order;
            for (std::size_t at = 0; at < slots.size(); ++at) {
                const EngineSlot& slot = slots[(at + static_cast<std::size_t>(run)) % slots.size()];
                if (slot.engine != nullptr) order.push_back(&slot);
            }
            // All the WRITEs, then all the READs, then the steps of a READ:
            // the first READ of an engine follows the other engines' work,
            // as a host's next document follows its other work; the second,
            // the one timed for the targets, follows the engine's own. The
            // other engines do each step once.
            for (const EngineSlot* slot : order) {
                if (!options.doWrite || slot->engine->write == nullptr) continue;
                Cell& cell = cells[{slot->name, parts}];
                const std::string path = (options.dir / ("written-" + std::to_string(slot - slots.data()) +
                                                         "-" + std::to_string(parts) + ".xml"))
                                             .string();
                slot->Run([&] {
                    const int passes = slot->staged && !options.once ? 2 : 1;
                    for (int pass = 0; pass < passes; ++pass) {
                        bool ok = false;
                        const double seconds = Timed([&] { return slot->engine->write(path, parts); }, ok);
                        if (pass == passes - 1) cell.ops[kWrite].seconds.push_back(seconds);
                        if (!ok) cell.ops[kWrite].Fail("write failed");
                    }
                });
            }
            for (const EngineSlot* slot : order) {
                if (!options.doRead || slot->engine->read == nullptr) continue;
                Cell& cell = cells[{slot->name, parts}];
                slot->Run([&] {
                    for (const Op op : {kReadFirst, kRead}) {
                        if (op == kReadFirst && (!slot->staged || options.once)) continue;
                        Checksum checksum;
                        bool ok = false;
                        const double seconds = Timed([&] { return slot->engine->read(file, checksum); }, ok);
                        cell.ops[op].seconds.push_back(seconds);
                        if (!ok || checksum != expected)
                            cell.ops[op].Fail(ok ? "wrong checksum" : "read failed");
                    }
                });
            }
            for (const EngineSlot* slot : order) {
                if (!options.doStages || !slot->staged) continue;
                Cell& cell = cells[{slot->name, parts}];
                slot->Run([&] {
                    const int passes = options.once ? 1 : 2;
                    for (int pass = 0; pass < passes; ++pass) {
                        double times[3] = {0, 0, 0};
                        const bool ok = Staged(*slot->engine, file, expected, times);
                        for (int step = 0; step < 3; ++step) {
                            Series& series = cell.ops[kParse + step];
                            if (pass == passes - 1) series.seconds.push_back(times[step]);
                            if (!ok) series.Fail("parse failed or wrong checksum");
                        }
                    }
                });
            }
            std::cout << "." << std::flush;
        }

        // Every engine's own document must carry the values written; the
        // library reads each back.
        for (const EngineSlot& slot : slots) {
            if (slot.engine == nullptr || slot.engine->write == nullptr || !options.doWrite) continue;
            const std::string path = (options.dir / ("written-" + std::to_string(&slot - slots.data()) + "-" +
                                                     std::to_string(parts) + ".xml"))
                                         .string();
            Checksum checksum;
            Cell& cell = cells[{slot.name, parts}];
            if (!cell.ops[kWrite].failed && !(ours.read(path, checksum) && checksum == expected)) {
                cell.ops[kWrite].Fail("document does not read back");
            }
            if (!options.keep) fs::remove(path, ignored);
        }

        // A fresh process per parse and per READ, the library's and
        // pugixml's taking turns.
        if (options.doFresh) {
            std::vector<const EngineSlot*> pair;
            for (const EngineSlot& slot : slots) {
                if (slot.engine != nullptr && !slot.worker && (slot.name == kOurs || slot.name == kPugixml))
                    pair.push_back(&slot);
            }
            for (int run = 0; run < options.freshRuns; ++run) {
                if (run > 0) std::rotate(pair.begin(), pair.begin() + 1, pair.end());
                for (const EngineSlot* each : pair) {
                    const EngineSlot& slot = *each;
                    for (const Op op : {kFreshParse, kFreshRead}) {
                        if (op == kFreshParse && slot.engine->parse == nullptr) continue;
                        const std::string line =
                            RunChild(self,
                                     {"--child-time", slot.name, op == kFreshParse ? "parse" : "read", file,
                                      std::to_string(parts)},
                                     options.dir / "fresh.txt");
                        Series& series = cells[{slot.name, parts}].ops[op];
                        double seconds = 0, faults = 0;
                        int ok = 0;
                        std::istringstream in(line);
                        in >> seconds >> faults >> ok;
                        if (!in || ok != 1) {
                            series.Fail("failed or wrong checksum");
                            continue;
                        }
                        series.seconds.push_back(seconds);
                        series.faults.push_back(faults);
                    }
                }
            }
            std::cout << " fresh" << std::flush;
        }
        std::cout << "\n";

        for (const EngineSlot& slot : slots) {
            if (slot.engine == nullptr) continue;
            const Cell& cell = cells[{slot.name, parts}];
            for (int op = 0; op < kOpCount; ++op) {
                if (cell.ops[op].failed) {
                    allGood = false;
                    problems.push_back(slot.name + " " + kOpNames[op] + " at N = " + Thousands(parts) + ": " +
                                       cell.ops[op].problem);
                }
            }
        }
        if (parts != options.sizes.back() && !options.keep) fs::remove(file, ignored);
    }

    // Peak memory: each engine reads the largest document once, alone in a
    // child process, so that no other engine's heap counts against it.
    const int largest = options.sizes.back();
    const std::string largestFile = reference(largest);
    std::map<std::string, Peak> peaks;
    Peak baseline;
    if (options.doMemory) {
        baseline = ReadPeak(RunChild(self, {"--child-read", "none", largestFile, std::to_string(largest)},
                                     options.dir / "peak.txt"));
    }
    if (options.doMemory) {
        for (const EngineSlot& slot : slots) {
            if (slot.engine == nullptr || slot.engine->read == nullptr || slot.worker) continue;
            const Peak peak =
                ReadPeak(RunChild(self, {"--child-read", slot.name, largestFile, std::to_string(largest)},
                                  options.dir / "peak.txt"));
            peaks[slot.name] = peak;
            if (!peak.ok) {
                allGood = false;
                problems.push_back(slot.name + " peak-memory read failed or gave a wrong checksum");
            }
        }
    }
    // One long text: LongTextMemoryBenchmark reads it in a child process
    // per engine and gives each child's peak before and after the read.
    std::vector<TextPeak> textPeaks;
    if (options.doText) {
        if (options.longText.empty()) {
            problems.push_back("long text not measured: no LongTextMemoryBenchmark (--long-text)");
            allGood = false;
        } else if (!RunLongText(options.longText, options.textMib, options.dir, textPeaks)) {
            problems.push_back("LongTextMemoryBenchmark failed or an engine read another text");
            allGood = false;
        }
    }
    if (!options.keep) {
        fs::remove(largestFile, ignored);
        if (removeDir) fs::remove_all(options.dir, ignored);
    }
    std::cout << "\n";

    const auto cellOf = [&cells](const std::string& engine, int parts) -> const Cell& {
        return cells[{engine, parts}];
    };
    // Our median over the peer's, when both were measured.
    const auto ratio = [&](const std::string& engine, Op op, const std::string& peer, Op peerOp, int parts,
                           double& value) {
        const Series& a = cellOf(engine, parts).ops[op];
        const Series& b = cellOf(peer, parts).ops[peerOp];
        if (!a.Usable() || !b.Usable()) return false;
        value = a.Median() / b.Median();
        return true;
    };
    const auto above = [&baseline](const Peak& peak) {
        return peak.bytes > baseline.bytes ? static_cast<double>(peak.bytes - baseline.bytes) : 0.0;
    };

    // The tables, the same text on the console and in the Markdown file.
    std::ostringstream table;
    table << "# Assembly benchmark\n\n";
    table << "Run " << when << " on " << machine << ".\n\n";
    table << "Engines:";
    for (const EngineSlot& slot : slots) {
        if (slot.worker) continue;
        table << " " << slot.name << " " << (slot.engine == nullptr ? "(missing)" : slot.engine->version)
              << ";";
    }
    table << "\n\n";

    // The targets first: each a ratio to pugixml, the fastest peer, in this run.
    table << "## Targets\n\n";
    table
        << "Ratios of medians in this run, the library's over pugixml's (below 1: the library is faster). "
           "WRITE, READ and the steps of a READ are each timed on the second of two runs in a row of the "
           "same engine: the timed run reuses what the engine's own first run freed, so that no engine pays "
           "for memory another engine just gave back to the system (which a hypervisor may take back, so "
           "that touching it again costs host faults) or left in the C library's heap. That heap, where the "
           "peers' documents live, is told to keep up to 1 GiB of what they free (glibc's "
           "`M_TRIM_THRESHOLD`; a block above 32 MiB is still mapped afresh), so that they reuse their "
           "memory too, at their best, rather than fault it in again at every document. That is the steady "
           "state of a host that reads one document after another; the first run of each pair, which "
           "follows the other engines' work, is \"READ first\" below, and a process's very first parse or "
           "READ, page faults included, is the fresh-process figure. In brackets, the lowest and highest "
           "ratio of a single run. Memory is the peak resident set of a child process above what the same "
           "child peaks at reading nothing ("
        << Fixed(baseline.bytes / 1e6, 1)
        << " MB), and for the long text the peak after the read above the peak before it.\n\n";
    table << "| Target | Figures | Met |\n|---|---|---|\n";
    const auto verdict = [](bool measured, bool met) { return measured ? (met ? "yes" : "**no**") : "-"; };
    // The lowest and highest ratio of one run (the two engines' k-th times),
    // when both have every run.
    const auto runSpread = [](const Series& a, const Series& b) {
        if (a.seconds.size() < 2 || a.seconds.size() != b.seconds.size()) return std::string();
        double low = 0, high = 0;
        for (std::size_t at = 0; at < a.seconds.size(); ++at) {
            const double value = a.seconds[at] / b.seconds[at];
            low = at == 0 ? value : std::min(low, value);
            high = at == 0 ? value : std::max(high, value);
        }
        return " (" + Fixed(low, 2) + "-" + Fixed(high, 2) + ")";
    };
    const auto ratioTarget = [&](const std::string& label, const std::string& engine, Op op, double bound,
                                 bool isTarget) {
        std::string figures;
        bool met = true;
        bool measured = false;
        for (const int parts : options.sizes) {
            double value = 0;
            if (!ratio(engine, op, kPugixml, op, parts, value)) continue;
            met &= value <= bound;
            measured = true;
            figures += (figures.empty() ? "" : ", ") + Thousands(parts) + ": " + Fixed(value, 2) +
                       runSpread(cellOf(engine, parts).ops[op], cellOf(kPugixml, parts).ops[op]);
        }
        const std::string said = verdict(measured, met);
        table << "| " << label << " <= " << Fixed(bound, 1) << " | " << (measured ? figures : "not measured")
              << " | " << (isTarget || !measured ? said : "(" + said + ")") << " |\n";
    };
    ratioTarget("READ (parse, walk, free) / pugixml's `load_file` and walk", kOurs, kRead, 1.0, true);
    if (!second.empty()) {
        ratioTarget("READ under a " + Binary(options.secondLimit) +
                        " kept limit, not the default, / pugixml's",
                    second, kRead, 1.0, false);
    }
    ratioTarget("PARSE / pugixml's `load_file`", kOurs, kParse, 1.4, true);
    {
        std::string figures;
        bool met = true;
        bool measured = false;
        for (const int parts : options.sizes) {
            const Series& restore = cellOf(kOurs, parts).ops[kRestore];
            if (!restore.Usable()) continue;
            const double ns = restore.Median() * 1e9 / parts;
            met &= ns <= 220;
            measured = true;
            figures += (figures.empty() ? "" : ", ") + Thousands(parts) + ": " + Fixed(ns, 0) + " ns";
        }
        table << "| RESTORE (the restorator's walk) per part <= 220 ns | "
              << (measured ? figures : "not measured") << " | " << verdict(measured, met) << " |\n";
    }
    ratioTarget("WRITE / pugixml's build and indented `save_file`", kOurs, kWrite, 1.0, true);
    if (options.doMemory) {
        const auto found = peaks.find(kOurs);
        const bool measured = found != peaks.end() && found->second.ok;
        const double multiple = measured ? above(found->second) / fileBytes[largest] : 0;
        std::string others;
        for (const char* peer : {kPugixml, kLibxml2}) {
            const auto theirs = peaks.find(peer);
            if (theirs != peaks.end() && theirs->second.ok)
                others += std::string(others.empty() ? " (" : ", ") + peer + " " +
                          Fixed(above(theirs->second) / fileBytes[largest], 2);
        }
        if (!others.empty()) others += ")";
        table << "| peak memory reading the " << Thousands(largest) << "-part document <= 3.0x the file | "
              << (measured ? Fixed(multiple, 2) + others : "not measured") << " | "
              << verdict(measured, multiple <= 3.0) << " |\n";
    }
    {
        const auto named = [&textPeaks](const std::string& name) -> const TextPeak* {
            for (const TextPeak& peak : textPeaks) {
                if (peak.Name() == name) return &peak;
            }
            return nullptr;
        };
        const TextPeak* mine = named(kOurs);
        if (options.doText) {
            std::string others;
            for (const char* peer : {kPugixml, kLibxml2}) {
                if (const TextPeak* theirs = named(peer))
                    others +=
                        std::string(others.empty() ? " (" : ", ") + peer + " " + Fixed(theirs->Multiple(), 2);
            }
            if (!others.empty()) others += ")";
            table << "| peak memory reading one text of "
                  << (mine != nullptr ? Fixed(mine->textBytes / 1048576.0, 0) + " MiB"
                                      : std::string("50 MiB"))
                  << " <= 1.2x its length | "
                  << (mine != nullptr ? Fixed(mine->Multiple(), 2) + others : "not measured") << " | "
                  << verdict(mine != nullptr, mine != nullptr && mine->Multiple() <= 1.2) << " |\n";
        }
    }
    ratioTarget("fresh process: PARSE / pugixml's `load_file` (no worse than pugixml)", kOurs, kFreshParse,
                1.0, true);
    ratioTarget("fresh process: READ / pugixml's READ (no worse than pugixml)", kOurs, kFreshRead, 1.0, true);
    if (options.sizes.size() > 1) {
        const int smallest = options.sizes.front();
        const auto scaling = [&](const std::string& engine, Op op, const std::string& label, bool isTarget) {
            const Series& small = cellOf(engine, smallest).ops[op];
            const Series& large = cellOf(engine, largest).ops[op];
            if (!small.Usable() || !large.Usable()) return;
            const double growth = (large.Median() / largest) / (small.Median() / smallest);
            const std::string said = verdict(true, growth <= 1.2);
            table << "| " << label << " time per part at " << Thousands(largest) << " / at "
                  << Thousands(smallest) << " <= 1.2 | " << Fixed(growth, 2) << " | "
                  << (isTarget ? said : "(" + said + ")") << " |\n";
        };
        for (const Op op : {kRead, kParse, kRestore, kWrite}) scaling(kOurs, op, kOpNames[op], true);
        if (!second.empty())
            scaling(second, kRead,
                    "READ under a " + Binary(options.secondLimit) + " kept limit, not the default,", false);
    }

    // The other engines, against the library.
    table << "\nAgainst the other engines (the library's median over theirs):\n\n";
    table << "| Target | Figures | Met |\n|---|---|---|\n";
    const auto peerRow = [&](Op op, const char* peer, double bound, bool strict) {
        std::string figures;
        bool met = true;
        bool measured = false;
        for (const int parts : options.sizes) {
            double value = 0;
            if (!ratio(kOurs, op, peer, op, parts, value)) continue;
            met &= strict ? value < bound : value <= bound;
            measured = true;
            figures += (figures.empty() ? "" : ", ") + Thousands(parts) + ": " + Fixed(value, 2);
        }
        table << "| " << kOpNames[op] << " time / " << peer << "'s " << (strict ? "< " : "<= ")
              << Fixed(bound, 1) << " | " << (measured ? figures : "not measured") << " | "
              << verdict(measured, met) << " |\n";
    };
    peerRow(kRead, kLibxml2, 0.6, false);
    peerRow(kRead, "tinyxml2", 1.0, true);
    peerRow(kRead, "Xerces-C", 1.0, true);
    peerRow(kWrite, kLibxml2, 0.5, false);
    peerRow(kWrite, "tinyxml2", 1.0, true);
    peerRow(kWrite, "Xerces-C", 1.0, true);

    // Every timing.
    table << "\n## Timings\n\n";
    const int runsSmall = options.runs;
    const int runsLarge = options.largeRuns;
    table << "Medians of " << runsSmall << " runs";
    if (largest >= 1'000'000 && runsLarge != runsSmall)
        table << " (" << runsLarge << " at 1,000,000 parts and more)";
    table
        << ", min and max beside them; each run starts with the next engine in turn. MB/s is the size of the "
           "library's document (the one every engine reads) over the time; \"x ours\" is the engine's median "
           "over the library's in the same run (above 1: the library is faster). WRITE builds the document "
           "and "
           "saves it indented; READ parses the file, walks every Part and frees the document; PARSE, "
           "RESTORE and FREE are the three steps of a READ taken apart, for the library and pugixml (its "
           "`load_file`, the same walk, the document's destructor). In a run every engine does all its "
           "WRITEs, then all its READs, then the steps. The library and pugixml do each step twice in a row "
           "and the second is timed; \"READ first\" is the first READ of the pair, which follows the other "
           "engines' work. The other engines, which take several times as long, do each step once a run.";
    if (!second.empty())
        table << " \"" << second << "\" is the library on a thread of its own whose kept-memory limit "
              << "(`KOVAMemory::SetKeptLimit`) is " << Binary(options.secondLimit)
              << ", where the main thread's is " << Binary(mainLimit)
              << (options.keptLimit.empty() ? " (the default)" : "") << ".";
    table << "\n\n";
    table << "| Engine | Op | N | MB | MB/s median | MB/s min-max | ms median | ns per part | x ours |\n";
    table << "|---|---|--:|--:|--:|--:|--:|--:|--:|\n";
    for (const Op op : {kWrite, kRead, kReadFirst, kParse, kRestore, kFree, kFreshParse, kFreshRead}) {
        for (const EngineSlot& slot : slots) {
            for (const int parts : options.sizes) {
                const Series& series = cellOf(slot.name, parts).ops[op];
                if (slot.engine == nullptr) {
                    if (op == kWrite || op == kRead)
                        table << "| " << slot.name << " | " << kOpNames[op] << " | " << Thousands(parts)
                              << " | | missing | | | | |\n";
                    continue;
                }
                if (series.seconds.empty() && !series.failed) continue;
                table << "| " << slot.name << " | " << kOpNames[op] << " | " << Thousands(parts) << " | "
                      << Fixed(fileBytes[parts] / 1e6, 1) << " | ";
                if (series.failed) {
                    table << series.problem << " | | | | |\n";
                    continue;
                }
                const Series& mine = cellOf(kOurs, parts).ops[op];
                const double mb = fileBytes[parts] / 1e6;
                // A free's throughput says nothing: its time alone.
                if (op != kFree)
                    table << Fixed(mb / series.Median(), 1) << " | " << Fixed(mb / series.Max(), 1) << "-"
                          << Fixed(mb / series.Min(), 1);
                else table << " | ";
                table << " | " << Ms(series.Median()) << " | " << Fixed(series.Median() * 1e9 / parts, 0)
                      << " | "
                      << (mine.Usable() ? Fixed(series.Median() / mine.Median(), 2) : std::string(""))
                      << " |\n";
            }
        }
    }

    // The kept limit: the first READ of a pair against the second.
    if (!second.empty() && options.doRead) {
        table << "\n## Memory kept for the next document\n\n";
        table
            << "A freed document's memory beyond the thread's kept limit goes back to the system; on a "
               "machine whose hypervisor takes such memory back, the next document's first touch of it costs "
               "host faults. The first READ of a pair follows the other engines' work (seconds at the "
               "largest "
               "size), the second its own first READ. Ratios to pugixml's READ of the same place in the "
               "pair.\n\n";
        table << "| Engine | N | READ first, ms | x pugixml's | READ second, ms | x pugixml's |\n";
        table << "|---|--:|--:|--:|--:|--:|\n";
        for (const std::string& engine : {std::string(kOurs), second, std::string(kPugixml)}) {
            for (const int parts : options.sizes) {
                const Series& first = cellOf(engine, parts).ops[kReadFirst];
                const Series& again = cellOf(engine, parts).ops[kRead];
                if (!first.Usable() || !again.Usable()) continue;
                double r1 = 0, r2 = 0;
                const bool has1 = ratio(engine, kReadFirst, kPugixml, kReadFirst, parts, r1);
                const bool has2 = ratio(engine, kRead, kPugixml, kRead, parts, r2);
                table << "| " << engine << " | " << Thousands(parts) << " | " << Ms(first.Median()) << " | "
                      << (has1 ? Fixed(r1, 2) : "") << " | " << Ms(again.Median()) << " | "
                      << (has2 ? Fixed(r2, 2) : "") << " |\n";
            }
        }
    }

    if (options.doFresh) {
        table << "\n## Fresh processes\n\n";
        table << "Medians of " << options.freshRuns
              << " child processes per engine, taking turns, each timing its first parse or READ of the "
                 "document, with the page faults taken in it.\n\n";
        table << "| Engine | Op | N | ms median | ms min-max | page faults | x pugixml's |\n";
        table << "|---|---|--:|--:|--:|--:|--:|\n";
        for (const Op op : {kFreshParse, kFreshRead}) {
            for (const char* engine : {kOurs, kPugixml}) {
                for (const int parts : options.sizes) {
                    const Series& series = cellOf(engine, parts).ops[op];
                    if (!series.Usable()) continue;
                    double value = 0;
                    const bool has = ratio(engine, op, kPugixml, op, parts, value);
                    table << "| " << engine << " | " << kOpNames[op] << " | " << Thousands(parts) << " | "
                          << Ms(series.Median()) << " | " << Ms(series.Min()) << "-" << Ms(series.Max())
                          << " | " << Fixed(series.MedianFaults(), 0) << " | " << (has ? Fixed(value, 2) : "")
                          << " |\n";
                }
            }
        }
    }

    if (options.doMemory) {
        table << "\n## Peak memory\n\nPeak resident memory of a child process that reads the "
              << Thousands(largest) << "-part document (" << Fixed(fileBytes[largest] / 1e6, 1)
              << " MB) once, and above what the same process peaks at reading nothing ("
              << Fixed(baseline.bytes / 1e6, 1) << " MB).\n\n";
        table << "| Engine | peak MB | above that, MB | x file size |\n|---|--:|--:|--:|\n";
        for (const EngineSlot& slot : slots) {
            if (slot.worker) continue;
            table << "| " << slot.name << " | ";
            if (slot.engine == nullptr) {
                table << "missing | | |\n";
                continue;
            }
            const auto found = peaks.find(slot.name);
            if (found == peaks.end() || !found->second.ok) {
                table << "failed | | |\n";
                continue;
            }
            table << Fixed(found->second.bytes / 1e6, 1) << " | " << Fixed(above(found->second) / 1e6, 1)
                  << " | " << Fixed(above(found->second) / fileBytes[largest], 2) << " |\n";
        }
    }
    if (!textPeaks.empty()) {
        table
            << "\nPeak resident memory of a child process of LongTextMemoryBenchmark that reads a document "
               "of one element holding "
            << Thousands(static_cast<long long>(textPeaks.front().textBytes))
            << " characters of text (base64's alphabet in one line, as embedded data; the file "
            << Fixed(textPeaks.front().fileBytes / 1e6, 1)
            << " MB), before and after the read, taken with the document alive and before the text is looked "
               "at; \"from memory\" parses the file's bytes from the caller's memory, whose copy counts too; "
               "libxml2 with XML_PARSE_HUGE, which lifts its limit on one text.\n\n";
        table << "| Engine | peak MB | before the read, MB | x text length |\n|---|--:|--:|--:|\n";
        for (const TextPeak& peak : textPeaks) {
            table << "| " << peak.Name() << " | " << Fixed(peak.peak / 1e6, 1) << " | "
                  << Fixed(peak.before / 1e6, 1) << " | " << Fixed(peak.Multiple(), 2) << " |\n";
        }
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
        csv << "engine,op,parts,file_bytes,median_s,min_s,max_s,peak_bytes,baseline_bytes,faults\n";
        for (const EngineSlot& slot : slots) {
            if (slot.engine == nullptr) continue;
            for (const int parts : options.sizes) {
                const Cell& cell = cellOf(slot.name, parts);
                for (int op = 0; op < kOpCount; ++op) {
                    const Series& series = cell.ops[op];
                    if (!series.Usable()) continue;
                    csv << slot.name << "," << kOpKeys[op] << "," << parts << "," << fileBytes[parts] << ","
                        << series.Median() << "," << series.Min() << "," << series.Max() << ",,,";
                    if (!series.faults.empty()) csv << series.MedianFaults();
                    csv << "\n";
                }
            }
            const auto found = peaks.find(slot.name);
            if (found != peaks.end() && found->second.ok) {
                csv << slot.name << ",peak," << largest << "," << fileBytes[largest] << ",,,,"
                    << found->second.bytes << "," << baseline.bytes << ",\n";
            }
        }
        for (const TextPeak& peak : textPeaks) {
            csv << peak.Name() << ",peak-text,0," << peak.textBytes << ",,,," << peak.peak << ","
                << peak.before << ",\n";
        }
    }
    return allGood ? 0 : 1;
}
