// What the benchmarks read of their own process's memory: the resident set
// now, its peak so far and the page faults taken so far; 0 when the system
// does not say.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#ifdef _WIN32
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
// After windows.h, which it needs.
#  include <psapi.h>
#else
#  include <sys/resource.h>
#endif

namespace assembly {

#ifndef _WIN32
// A field of /proc/self/status given in kB, such as "VmRSS:", in bytes.
inline std::uint64_t StatusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string prefix(field);
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::strtoull(line.c_str() + prefix.size(), nullptr, 10) * 1024;
    }
    return 0;
}
#else
inline PROCESS_MEMORY_COUNTERS Counters() {
    PROCESS_MEMORY_COUNTERS counters{};
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) == 0) counters = {};
    return counters;
}
#endif

inline std::uint64_t ResidentBytes() {
#ifdef _WIN32
    return Counters().WorkingSetSize;
#else
    return StatusBytes("VmRSS:");
#endif
}

inline std::uint64_t PeakResidentBytes() {
#ifdef _WIN32
    return Counters().PeakWorkingSetSize;
#else
    return StatusBytes("VmHWM:");
#endif
}

// Minor and major.
inline std::uint64_t PageFaults() {
#ifdef _WIN32
    return Counters().PageFaultCount;
#else
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return static_cast<std::uint64_t>(usage.ru_minflt) + static_cast<std::uint64_t>(usage.ru_majflt);
#endif
}

}  // namespace assembly
