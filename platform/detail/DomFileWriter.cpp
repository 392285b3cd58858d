#include "DomFileWriter.h"

#include "FileSystem.h"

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

// A name no other writer of this or another process picks at the same time
// (the process id, a counter and the clock, mixed; O_EXCL catches what is
// left), short enough to fit in the target's folder whenever the target's
// own name does.
std::string TemporaryName(const std::string& folder, unsigned attempt) {
    static std::atomic<unsigned long> counter{0};
#ifdef _WIN32
    const unsigned long long pid = GetCurrentProcessId();
#else
    const unsigned long long pid = static_cast<unsigned long long>(getpid());
#endif
    const auto ticks =
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    unsigned long long mix = (pid << 40) ^ (static_cast<unsigned long long>(counter.fetch_add(1)) << 20) ^
                             ticks ^ (static_cast<unsigned long long>(attempt) << 60);
    mix ^= mix >> 33;
    mix *= 0xFF51AFD7ED558CCDULL;
    mix ^= mix >> 33;
    char name[32];
    std::snprintf(name, sizeof name, ".kova-%016llx.tmp", mix);
    return folder + name;
}

// The folder part of `path`, with its separator: "" for a bare name.
std::string FolderOf(const std::string& path) {
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\:");
#else
    const std::size_t slash = path.rfind('/');
#endif
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

AtomicFileWriter::~AtomicFileWriter() {
    Discard();
}

#ifdef _WIN32

bool AtomicFileWriter::Open(const std::string& path) {
    const std::wstring wide = WidePath(path);
    if (wide.empty() || path.find('\0') != std::string::npos) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return false;
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const std::string temporary = TemporaryName(FolderOf(path), attempt);
        HANDLE h = CreateFileW(WidePath(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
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
    ok = ok && MoveFileExW(WidePath(_temporary).c_str(), WidePath(_target).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) {
        DeleteFileW(WidePath(_temporary).c_str());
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
        DeleteFileW(WidePath(_temporary).c_str());
        _temporary.clear();
    }
}

#else

namespace {

// The name a save replaces: `path`, or what the chain of symbolic links
// starting there finally names (which may not exist yet), so that the link
// stays and the file it names gets the new text, in that file's folder.
bool FollowLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT;
        if (!S_ISLNK(st.st_mode)) return true;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), &link[0], link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return false;
        link.resize(static_cast<std::size_t>(n));
        target = link.front() == '/' ? link : FolderOf(target) + link;
    }
    return false;  // a loop, as the system would say
}

}  // namespace

bool AtomicFileWriter::Open(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    std::string target;
    if (!FollowLinks(path, target)) return false;
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return false;
    const std::string folder = FolderOf(target);
    if (exists) {
        // Renaming over a folder, a device or a pipe would replace it, not
        // write to it: only regular files are replaced. A write-protected
        // one is refused, as the rename onto it fails on Windows, whoever
        // runs the save.
        if (!S_ISREG(st.st_mode)) return false;
        if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) return false;
        // Other names of the file, or a folder this process may not add a
        // file to: the file itself is rewritten, so that it stays the one
        // file all its names and its owner know.
        const std::string dir = folder.empty() ? std::string(".") : folder;
        if (st.st_nlink > 1 || ::access(dir.c_str(), W_OK | X_OK) != 0) {
            const int fd = OpenPath(target.c_str(), O_WRONLY);
            if (fd < 0) return false;
            _fd = fd;
            _target = target;
            _inPlace = true;
            _failed = false;
            return true;
        }
    }
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const std::string temporary = TemporaryName(folder, attempt);
        const int fd = OpenPath(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            // An existing target keeps its permissions, and its owner and
            // group where this process may set them; a new one gets the
            // umask's and ours.
            if (exists) {
                (void)::fchown(fd, st.st_uid, st.st_gid);
                (void)::fchmod(fd, st.st_mode & 07777);
            }
            _fd = fd;
            _target = target;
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
    if (_inPlace) {
        // Gathered, so that the file is cut only once the whole text exists.
        try {
            _pending.append(data, size);
        } catch (...) {
            _failed = true;
            return false;
        }
        return true;
    }
    return WriteAll(data, size);
}

bool AtomicFileWriter::WriteAll(const char* data, std::size_t size) {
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
    if (_inPlace) {
        bool ok = !_failed && ::ftruncate(_fd, 0) == 0 && WriteAll(_pending.data(), _pending.size()) &&
                  ::fsync(_fd) == 0;
        ok = ::close(_fd) == 0 && ok;
        _fd = -1;
        _pending.clear();
        return ok;
    }
    bool ok = !_failed && ::fsync(_fd) == 0;
    ok = ::close(_fd) == 0 && ok;
    _fd = -1;
    ok = ok && ::rename(_temporary.c_str(), _target.c_str()) == 0;
    if (!ok) ::unlink(_temporary.c_str());
    _temporary.clear();
    if (ok) {
        // The rename lives in the folder: flush it too, so that a crash
        // right after a successful save cannot lose it. The file is in place
        // either way; a file system that cannot flush folders is no failure.
        const std::string folder = FolderOf(_target);
        const int dir = OpenPath(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (dir >= 0) {
            (void)::fsync(dir);
            ::close(dir);
        }
    }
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
