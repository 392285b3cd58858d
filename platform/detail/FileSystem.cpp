/*
 * Converts a UTF-8 path to UTF-16 in two passes on Windows; elsewhere hands its bytes to open
 * unchanged.
 */
#include "FileSystem.h"

#include <limits>

#ifdef _WIN32
#  include "WindowsApi.h"
#else
#  include <cerrno>
#  include <fcntl.h>
#endif

namespace qel_detail {

#ifdef _WIN32

std::wstring WidePath(const std::string& utf8) {
    if (utf8.empty() || utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::wstring();
    const int size = static_cast<int>(utf8.size());
    // This pass only measures; with an explicit length `n` counts no terminator, so "é.x" (4
    // bytes) gives 3.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, &wide[0], n);
    return wide;
}

#else

int OpenPath(const char* path, int flags, unsigned mode) noexcept {
#  ifdef O_CLOEXEC
    // Set by the open itself, so a fork and exec on another thread cannot inherit the descriptor
    // first.
    flags |= O_CLOEXEC;
#  endif
    int fd;
    do {
        fd = ::open(path, flags, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

#endif

}  // namespace qel_detail
