#include "DomFileWriter.h"

#include <atomic>
#include <chrono>
#include <cstdio>

#ifdef _WIN32
#  include "WindowsApi.h"
#else
#  include <cerrno>
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace qel_detail {

namespace {

// A name no other writer of this or another process picks at the same time:
// the process id, a counter and the clock. O_EXCL catches what is left.
std::string TemporaryName(const std::string& target, unsigned attempt) {
    static std::atomic<unsigned long> counter{0};
#ifdef _WIN32
    const unsigned long pid = GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    const auto ticks =
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[96];
    std::snprintf(suffix, sizeof suffix, ".tmp-%lu-%lu-%llx-%u", pid, counter.fetch_add(1), ticks, attempt);
    return target + suffix;
}

#ifdef _WIN32
std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                      static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), &wide[0],
                        n);
    return wide;
}
#endif

}  // namespace

AtomicFileWriter::~AtomicFileWriter() {
    Discard();
}

bool AtomicFileWriter::IsReadable(const std::string& path) {
#ifdef _WIN32
    std::FILE* f = _wfopen(Widen(path).c_str(), L"rb");
#else
    std::FILE* f = std::fopen(path.c_str(), "rb");
#endif
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

#ifdef _WIN32

bool AtomicFileWriter::Open(const std::string& path) {
    const std::wstring wide = Widen(path);
    if (wide.empty() || path.find('\0') != std::string::npos) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return false;
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const std::string temporary = TemporaryName(path, attempt);
        HANDLE h = CreateFileW(Widen(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            _handle = h;
            _target = path;
            _temporary = temporary;
            _failed = false;
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

bool AtomicFileWriter::Write(const char* data, std::size_t size) {
    if (_handle == nullptr || _failed) return false;
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(_handle), data, chunk, &written, nullptr) || written == 0) {
            _failed = true;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool AtomicFileWriter::Commit() {
    if (_handle == nullptr) return false;
    bool ok = !_failed && FlushFileBuffers(static_cast<HANDLE>(_handle)) != 0;
    ok = CloseHandle(static_cast<HANDLE>(_handle)) != 0 && ok;
    _handle = nullptr;
    ok = ok && MoveFileExW(Widen(_temporary).c_str(), Widen(_target).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) {
        DeleteFileW(Widen(_temporary).c_str());
    }
    _temporary.clear();
    return ok;
}

void AtomicFileWriter::Discard() noexcept {
    if (_handle != nullptr) {
        CloseHandle(static_cast<HANDLE>(_handle));
        _handle = nullptr;
    }
    if (!_temporary.empty()) {
        DeleteFileW(Widen(_temporary).c_str());
        _temporary.clear();
    }
}

#else

bool AtomicFileWriter::Open(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    struct stat st {};
    mode_t mode = 0666;
    bool keepMode = false;
    if (stat(path.c_str(), &st) == 0) {
        // Renaming over a folder, a device or a pipe would replace it, not
        // write to it: only regular files are replaced.
        if (!S_ISREG(st.st_mode)) return false;
        mode = st.st_mode & 07777;
        keepMode = true;
    } else if (errno != ENOENT) {
        return false;
    }
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const std::string temporary = TemporaryName(path, attempt);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // An existing target keeps its permissions; a new one gets the
            // umask's.
            if (keepMode) (void)::fchmod(fd, mode);
            _fd = fd;
            _target = path;
            _temporary = temporary;
            _failed = false;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool AtomicFileWriter::Write(const char* data, std::size_t size) {
    if (_fd < 0 || _failed) return false;
    while (size > 0) {
        const ssize_t n = ::write(_fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            _failed = true;
            return false;
        }
        if (n == 0) {
            _failed = true;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicFileWriter::Commit() {
    if (_fd < 0) return false;
    bool ok = !_failed && ::fsync(_fd) == 0;
    ok = ::close(_fd) == 0 && ok;
    _fd = -1;
    ok = ok && ::rename(_temporary.c_str(), _target.c_str()) == 0;
    if (!ok) ::unlink(_temporary.c_str());
    _temporary.clear();
    return ok;
}

void AtomicFileWriter::Discard() noexcept {
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
    if (!_temporary.empty()) {
        ::unlink(_temporary.c_str());
        _temporary.clear();
    }
}

#endif

}  // namespace qel_detail
