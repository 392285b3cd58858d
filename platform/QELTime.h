// A point in time, the current one unless given.
#pragma once

#include "KOVAPlatformExport.h"
#include "QELUnicodeString.h"

#include <ctime>

// Zone for ConvertToString: 0 is the user's local time, 1 is UTC.
using QELTz = int;

class KOVA_PLATFORM_API QELTime {
public:
    QELTime() noexcept;  // now
    explicit QELTime(std::time_t when) noexcept : _when(when) {}

    // strftime fields; zone 0 formats in local time. An empty or null format,
    // or text longer than 255 bytes, gives the empty string.
    [[nodiscard]] QELUnicodeString ConvertToString(const char* format, QELTz zone) const;
    [[nodiscard]] std::time_t GetTime() const noexcept { return _when; }

private:
    std::time_t _when;
};
