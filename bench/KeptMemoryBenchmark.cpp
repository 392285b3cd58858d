// What the memory a thread keeps (KOVAMemory) costs and buys: the assembly
// document read twice in one process, under the default limit, a limit of
// 1 GiB and a limit of 0, each in fresh processes that take turns. Per limit
// it prints the medians of the first READ, of the second READ (after a pause
// in which the process does nothing, as a host that does other work between
// two documents), the resident memory the process holds after the reader is
// gone against before the read, and the same for a READ on a thread of its
// own after that thread has ended.
//
//   KeptMemoryBenchmark [--sizes 100000,1000000] [--runs R] [--pause S]
//                       [--dir D]
//
// The exit status is non-zero when a read gives a wrong checksum.
#include "AssemblyEngine.h"
#include "KOVAMemory.h"
#include "ProcessMemory.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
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
using assembly::ResidentBytes;

namespace {

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

bool TimedRead(const std::string& file, int parts, double& seconds) {
    assembly::Checksum checksum;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = assembly::OursEngine().read(file, checksum);
    seconds = Seconds(std::chrono::steady_clock::now() - start);
    return ok && checksum == assembly::Checksum::Expected(parts);
}

struct Limit {
    const char* name;
    const char* argument;  // "default" or a number of bytes
};

const Limit kLimits[] = {
    {"default (64 MiB)", "default"},
    {"1 GiB", "1073741824"},
    {"0", "0"},
};

void ApplyLimit(const std::string& argument) {
    if (argument != "default") KOVAMemory::SetKeptLimit(std::strtoull(argument.c_str(), nullptr, 10));
}

// Child mode: one process, one limit. Writes "<first s> <second s> <MiB
// kept after the reader> <MiB kept after the thread> <ok>" to `out`.
int Child(const std::string& limit, const std::string& file, int parts, double pause,
          const std::string& out) {
    ApplyLimit(limit);
    double first = 0;
    double second = 0;
    const std::uint64_t before = ResidentBytes();
    bool ok = TimedRead(file, parts, first);
    const std::uint64_t afterReader = ResidentBytes();
    std::this_thread::sleep_for(std::chrono::duration<double>(pause));
    ok &= TimedRead(file, parts, second);

    // What this thread keeps stays; a thread that ends takes all it kept.
    const std::uint64_t beforeThread = ResidentBytes();
    std::thread([&] {
        ApplyLimit(limit);
        double ignored = 0;
        ok &= TimedRead(file, parts, ignored);
    }).join();
    const std::uint64_t afterThread = ResidentBytes();

    const auto mib = [](std::uint64_t later, std::uint64_t earlier) {
        return (static_cast<double>(later) - static_cast<double>(earlier)) / (1024.0 * 1024.0);
    };
    std::ofstream result(out);
    result << first << ' ' << second << ' ' << mib(afterReader, before) << ' '
           << mib(afterThread, beforeThread) << ' ' << (ok ? 1 : 0) << '\n';
    return result ? 0 : 1;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Quote(const std::string& text) {
    return "\"" + text + "\"";
}

struct Series {
    std::vector<double> first, second, afterReader, afterThread;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::string(argv[1]) == "--child") {
        return Child(argv[2], argv[3], std::atoi(argv[4]), std::atof(argv[5]), argv[6]);
    }
    std::vector<int> sizes{100'000, 1'000'000};
    int runs = 5;
    double pause = 3;
    fs::path dir;
    for (int at = 1; at < argc; ++at) {
        const std::string arg = argv[at];
        const bool hasValue = at + 1 < argc;
        if (arg == "--sizes" && hasValue) {
            sizes.clear();
            std::stringstream list(argv[++at]);
            std::string item;
            while (std::getline(list, item, ',')) sizes.push_back(std::atoi(item.c_str()));
        } else if (arg == "--runs" && hasValue) {
            runs = std::max(1, std::atoi(argv[++at]));
        } else if (arg == "--pause" && hasValue) {
            pause = std::max(0.0, std::atof(argv[++at]));
        } else if (arg == "--dir" && hasValue) {
            dir = argv[++at];
        } else {
            std::cerr << "usage: " << argv[0] << " [--sizes N,N] [--runs R] [--pause S] [--dir D]\n";
            return 2;
        }
    }
    bool removeDir = false;
    if (dir.empty()) {
        std::random_device seed;
        dir = fs::temp_directory_path() / ("kova-kept-memory-" + std::to_string(seed()));
        removeDir = true;
    }
    std::error_code ignored;
    fs::create_directories(dir, ignored);

    std::cout << "Kept memory: " << runs << " fresh processes per limit, medians; " << Fixed(pause, 1)
              << " s between the two READs\n\n"
              << "| Parts | MB | Limit | First READ, s | Second READ, s | Resident after the reader, MiB"
                 " | After a reading thread ended, MiB |\n"
              << "|---|---|---|---|---|---|---|\n";
    bool allGood = true;
    for (const int parts : sizes) {
        const std::string file = (dir / ("assembly-" + std::to_string(parts) + ".xml")).string();
        if (!assembly::OursEngine().write(file, parts)) {
            std::cerr << "could not write the document of " << parts << " parts\n";
            return 1;
        }
        const double megabytes = static_cast<double>(fs::file_size(file, ignored)) / 1e6;
        const std::string out = (dir / "child.txt").string();
        std::vector<Series> series(std::size(kLimits));
        for (int run = 0; run < runs; ++run) {
            // The limits take turns, so a slow spell of the machine falls on
            // each of them.
            for (std::size_t turn = 0; turn < std::size(kLimits); ++turn) {
                const std::size_t which = (turn + static_cast<std::size_t>(run)) % std::size(kLimits);
                const std::string command = Quote(argv[0]) + " --child " + kLimits[which].argument + " " +
                                            Quote(file) + " " + std::to_string(parts) + " " +
                                            Fixed(pause, 3) + " " + Quote(out);
                fs::remove(out, ignored);
                double first = 0, second = 0, afterReader = 0, afterThread = 0;
                int ok = 0;
                std::ifstream result;
                if (std::system(command.c_str()) == 0) result.open(out);
                if (!(result >> first >> second >> afterReader >> afterThread >> ok) || ok != 1) {
                    std::cerr << "a read of " << parts << " parts failed or gave a wrong checksum\n";
                    allGood = false;
                    continue;
                }
                Series& s = series[which];
                s.first.push_back(first);
                s.second.push_back(second);
                s.afterReader.push_back(afterReader);
                s.afterThread.push_back(afterThread);
            }
        }
        for (std::size_t which = 0; which < std::size(kLimits); ++which) {
            const Series& s = series[which];
            std::cout << "| " << parts << " | " << Fixed(megabytes, 1) << " | " << kLimits[which].name
                      << " | " << Fixed(Median(s.first), 3) << " | " << Fixed(Median(s.second), 3) << " | "
                      << Fixed(Median(s.afterReader), 1) << " | " << Fixed(Median(s.afterThread), 1)
                      << " |\n";
        }
        std::cout.flush();
        fs::remove(file, ignored);
    }
    if (removeDir) fs::remove_all(dir, ignored);
    return allGood ? 0 : 1;
}
