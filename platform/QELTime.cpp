#include "QELTime.h"

QELTime::QELTime() noexcept : _when(std::time(nullptr)) {}

QELUnicodeString QELTime::ConvertToString(const char* format, QELTz zone) const {
    if (format == nullptr || format[0] == '\0') return QELUnicodeString();
    std::tm parts{};
    // The reentrant forms: std::localtime and std::gmtime share one static
    // result between threads.
#ifdef _WIN32
    const bool ok = (zone == 0 ? localtime_s(&parts, &_when) : gmtime_s(&parts, &_when)) == 0;
#else
    const bool ok = (zone == 0 ? localtime_r(&_when, &parts) : gmtime_r(&_when, &parts)) != nullptr;
#endif
    if (!ok) return QELUnicodeString();
    char buffer[256];
    const std::size_t n = std::strftime(buffer, sizeof(buffer), format, &parts);
    // 0 means the text did not fit (or was empty): both give the empty string.
    return QELUnicodeString(buffer, n);
}
