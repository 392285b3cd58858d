#include "QELTime.h"

#ifdef _WIN32
#  include "HXMStringUtilities.h"

#  include <cwchar>
#endif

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
#ifdef _WIN32
    // The narrow strftime writes month and day names in the ANSI code page;
    // the wide one gives UTF-16, which converts to UTF-8 without loss.
    const KOVAString wideFormat = HXMStringUtilities::QELUnicodeStringToKOVAString(QELUnicodeString(format));
    // Some runtimes truncate rather than give 0 when the text does not fit:
    // a buffer twice the limit and a check of the UTF-8 length keep the
    // same "longer than 255 bytes gives the empty string" rule everywhere.
    wchar_t buffer[512];
    const std::size_t capacity = sizeof(buffer) / sizeof(buffer[0]);
    const std::size_t n =
        std::wcsftime(buffer, capacity, reinterpret_cast<const wchar_t*>(wideFormat.c_str()), &parts);
    QELUnicodeString text;
    if (n == 0 || n >= capacity - 1) return text;
    text.BuildFromUTF16(reinterpret_cast<const char16_t*>(buffer), static_cast<int>(n));
    if (text.GetLengthInByte() > 255) return QELUnicodeString();
    return text;
#else
    char buffer[256];
    const std::size_t n = std::strftime(buffer, sizeof(buffer), format, &parts);
    // 0 means the text did not fit (or was empty): both give the empty string.
    return QELUnicodeString(buffer, n);
#endif
}
