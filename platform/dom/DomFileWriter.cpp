#include "DomFileWriter.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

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

using Step = SaveFailure::Step;
using Cause = SaveFailure::Cause;

// A name no other writer of this or another process picks at the same time
// (the process id, a counter and the clock, mixed; the exclusive creation
// catches what is left), short enough to fit in the target's folder
// whenever the target's own name does.
CountedString TemporaryName(const CountedString& folder, unsigned attempt) {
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
CountedString FolderOf(std::string_view path) {
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\:");
#else
    const std::size_t slash = path.rfind('/');
#endif
    return slash == std::string_view::npos ? CountedString() : CountedString(path.substr(0, slash + 1));
}

// The system's reason in the words the reader uses for the same codes. A
// missing file is no reason for a save to fail: "not found" is always a
// folder on the way.
std::string SystemReason(int code) {
#ifdef _WIN32
    switch (static_cast<DWORD>(code)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "no such folder";
    case ERROR_ACCESS_DENIED: return "permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return "the file is in use";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "no space left";
    case ERROR_FILE_TOO_LARGE: return "the file would be too large";
    case ERROR_INVALID_NAME: return "the name is not valid";
    case ERROR_FILENAME_EXCED_RANGE: return "the name is too long";
    case ERROR_CANT_RESOLVE_FILENAME: return "too many symbolic links";
    case ERROR_WRITE_PROTECT: return "the disk is write-protected";
    default: return "system error " + std::to_string(code);
    }
#else
    switch (code) {
    case ENOENT: return "no such folder";
    case EACCES:
    case EPERM: return "permission denied";
    case EISDIR: return "is a folder";
    case ENOTDIR: return "a folder on the way is not a folder";
    case ENOSPC: return "no space left";
#  ifdef EDQUOT
    case EDQUOT: return "the disk quota is used up";
#  endif
    case EFBIG: return "the file would be too large";
    case ENAMETOOLONG: return "the name is too long";
    case ELOOP: return "too many symbolic links";
    case EROFS: return "the file system is read-only";
    case ETXTBSY: return "the file is in use";
    default: return std::strerror(code);
    }
#endif
}

std::string Reason(const SaveFailure& failure) {
    switch (failure.cause) {
    case Cause::System: return SystemReason(failure.code);
    case Cause::IsFolder: return "is a folder";
    case Cause::NotRegularFile: return "not a regular file";
    case Cause::WriteProtected: return "the file is write-protected";
    case Cause::InvalidName: return "the name is not valid";
    case Cause::NameNotUtf8: return "the name is not valid UTF-8";
    case Cause::OutOfMemory: return "out of memory";
    }
    return "unknown reason";
}

#ifdef _WIN32

bool CloseFile(FileHandle file, int& error) noexcept {
    if (CloseHandle(static_cast<HANDLE>(file))) return true;
    error = LastSystemError();
    return false;
}

// Without memory for the wide name the file stays.
void RemoveFile(const CountedString& name) noexcept {
    try {
        DeleteFileW(WidePath(name).c_str());
    } catch (...) {}
}

bool OpenForReading(const CountedString& name, FileHandle& file, int& error) {
    HANDLE h = CreateFileW(WidePath(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = LastSystemError();
        return false;
    }
    file = h;
    return true;
}

// True when the file has names besides `wide`: replacing that one name
// would part it from the others.
bool HasOtherNames(const WidePathString& wide) {
    HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool many = GetFileInformationByHandle(h, &info) && info.nNumberOfLinks > 1;
    CloseHandle(h);
    return many;
}

#else

bool CloseFile(FileHandle file, int& error) noexcept {
    if (::close(file) == 0) return true;
    error = errno;
    return false;
}

void RemoveFile(const CountedString& name) noexcept {
    ::unlink(name.c_str());
}

bool OpenForReading(const CountedString& name, FileHandle& file, int& error) {
    const int fd = OpenPath(name.c_str(), O_RDONLY);
    if (fd < 0) {
        error = errno;
        return false;
    }
    file = fd;
    return true;
}

// The name a save replaces: `path`, or what the chain of symbolic links
// starting there finally names (which may not exist yet), so that the link
// stays and the file it names gets the new text, in that file's folder.
bool FollowLinks(const std::string& path, CountedString& target, int& error) {
    target.assign(path.data(), path.size());
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) {
            error = errno;
            return error == ENOENT;
        }
        if (!S_ISLNK(st.st_mode)) return true;
        CountedString link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), &link[0], link.size());
        if (n <= 0) {
            error = n < 0 ? errno : ENOENT;
            return false;
        }
        if (static_cast<std::size_t>(n) >= link.size()) {
            error = ENAMETOOLONG;  // longer than the system said
            return false;
        }
        link.resize(static_cast<std::size_t>(n));
        target = link.front() == '/' ? link : FolderOf(target) + link;
    }
    error = ELOOP;  // as the system would say
    return false;
}

#endif

// The file's length back to `size` after a reservation that failed part way
// (which may have grown it): what it held before is whole again.
void RestoreLength(FileHandle file, unsigned long long size) noexcept {
    unsigned long long now = 0;
    int ignored = 0;
    if (FileSizeOf(file, now, ignored) && now != size) (void)SetFileLength(file, size, ignored);
}

}  // namespace

Step RewriteInPlace(FileHandle file, std::string_view text, int& error, SpaceReserver reserve) noexcept {
    unsigned long long oldSize = 0;
    if (!FileSizeOf(file, oldSize, error)) return Step::Reserve;
    const unsigned long long size = text.size();
    unsigned long long head = size;  // the bytes that go over the old ones
    const Reservation reserved = reserve(file, size, error);
    if (reserved == Reservation::Failed) {
        RestoreLength(file, oldSize);
        return Step::Reserve;
    }
    if (reserved == Reservation::Unsupported && size > oldSize) {
        if (!WriteFileAt(file, oldSize, text.data() + oldSize, static_cast<std::size_t>(size - oldSize),
                         error)) {
            RestoreLength(file, oldSize);
            return Step::Reserve;
        }
        head = oldSize;
    }
    if (!WriteFileAt(file, 0, text.data(), static_cast<std::size_t>(head), error)) return Step::WriteInPlace;
    if (!SetFileLength(file, size, error)) return Step::WriteInPlace;
    if (!FlushFile(file, error)) return Step::Flush;
    return Step::None;
}

AtomicFileWriter::~AtomicFileWriter() {
    Discard();
}

bool AtomicFileWriter::Fail(Step step, Cause cause, int code) noexcept {
    if (_failure.step == Step::None) {
        _failure.step = step;
        _failure.cause = cause;
        _failure.code = code;
    }
    return false;
}

std::string AtomicFileWriter::FailureMessage() const {
    const std::string reason = Reason(_failure);
    const std::string file = "The file " + std::string(_path.data(), _path.size());
    switch (_failure.step) {
    case Step::None: return std::string();
    case Step::Open: return file + " cannot be written: " + reason;
    case Step::Write: return file + " could not be written: " + reason;
    case Step::Reserve: return file + " could not be written: " + reason + " while reserving its new size";
    case Step::WriteInPlace:
        return file + " could not be written: " + reason +
               " while rewriting it in place; it may be cut short";
    case Step::Flush: return file + " could not be written: " + reason + " while flushing it to the disk";
    case Step::Replace: return file + " could not be written: " + reason + " while replacing it";
    }
    return file + " could not be written";
}

bool AtomicFileWriter::Write(const char* data, std::size_t size) {
    if (!_open || _failure.step != Step::None) return false;
    if (_inPlace) {
        // Gathered: the file's new size must be known before its first byte
        // is overwritten.
        try {
            _pending.append(data, size);
        } catch (...) {
            return Fail(Step::Write, Cause::OutOfMemory);
        }
        return true;
    }
    int error = 0;
    if (!WriteFileAt(_file, _written, data, size, error)) return FailSystem(Step::Write, error);
    _written += size;
    return true;
}

bool AtomicFileWriter::CommitInPlace() {
    bool ok = _failure.step == Step::None;
    int error = 0;
    if (ok) {
        const Step failed = RewriteInPlace(_file, _pending, error);
        if (failed != Step::None) ok = FailSystem(failed, error);
    }
    if (!CloseFile(_file, error) && ok) ok = FailSystem(Step::Flush, error);
    _open = false;
    CountedString().swap(_pending);
    return ok;
}

// The rename was refused, but the file itself may be written: its new text,
// whole in the temporary file, is read back and goes into the file in place;
// the temporary file goes.
bool AtomicFileWriter::FallBackToInPlace() {
    FileHandle temporary{};
    int error = 0;
    bool outOfMemory = false;
    bool read = OpenForReading(_temporary, temporary, error);
    if (read) {
        read = ReadWholeFile(temporary, _pending, error, outOfMemory);
        int ignored = 0;
        (void)CloseFile(temporary, ignored);
    }
    RemoveFile(_temporary);
    _temporary.clear();
    if (!read)
        return outOfMemory ? Fail(Step::Replace, Cause::OutOfMemory) : FailSystem(Step::Replace, error);
    if (!OpenInPlace()) {
        CountedString().swap(_pending);
        return false;
    }
    return CommitInPlace();
}

void AtomicFileWriter::Discard() noexcept {
    if (_open) {
        int ignored = 0;
        (void)CloseFile(_file, ignored);
        _open = false;
    }
    if (!_temporary.empty()) {
        RemoveFile(_temporary);
        _temporary.clear();
    }
}

#ifdef _WIN32

bool AtomicFileWriter::Open(const std::string& path) {
    _failure = SaveFailure{};
    _path.assign(path.data(), path.size());
    if (path.empty() || path.find('\0') != std::string::npos) return Fail(Step::Open, Cause::InvalidName);
    const WidePathString wide = WidePath(path);
    if (wide.empty()) return Fail(Step::Open, Cause::NameNotUtf8);
    _target = _path;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists) {
        // A missing folder on the way is told when the file cannot be made.
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)
            return FailSystem(Step::Open, static_cast<int>(code));
    } else {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Fail(Step::Open, Cause::IsFolder);
        if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return Fail(Step::Open, Cause::NotRegularFile);
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return Fail(Step::Open, Cause::WriteProtected);
        if (HasOtherNames(wide)) return OpenInPlace();
    }
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const CountedString temporary = TemporaryName(FolderOf(path), attempt);
        HANDLE h = CreateFileW(WidePath(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            _file = h;
            _open = true;
            _temporary = temporary;
            return true;
        }
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
        // A folder that takes no new file may still hold a file this
        // process may write.
        if (exists && code == ERROR_ACCESS_DENIED) return OpenInPlace();
        return FailSystem(Step::Open, static_cast<int>(code));
    }
    return FailSystem(Step::Open, ERROR_FILE_EXISTS);
}

bool AtomicFileWriter::OpenInPlace() {
    HANDLE h = CreateFileW(WidePath(_target).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FailSystem(Step::Open, LastSystemError());
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return Fail(Step::Open, Cause::NotRegularFile);
    }
    _file = h;
    _open = true;
    _inPlace = true;
    return true;
}

bool AtomicFileWriter::CanRewriteInPlace() const {
    const DWORD attributes = GetFileAttributesW(WidePath(_target).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY)) == 0;
}

bool AtomicFileWriter::Commit() {
    if (!_open) return false;
    if (_inPlace) return CommitInPlace();
    bool ok = _failure.step == Step::None;
    int error = 0;
    if (ok && !FlushFile(_file, error)) ok = FailSystem(Step::Flush, error);
    if (!CloseFile(_file, error) && ok) ok = FailSystem(Step::Write, error);
    _open = false;
    if (ok && !MoveFileExW(WidePath(_temporary).c_str(), WidePath(_target).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        if (code == ERROR_ACCESS_DENIED && CanRewriteInPlace()) return FallBackToInPlace();
        ok = FailSystem(Step::Replace, static_cast<int>(code));
    }
    if (!ok) RemoveFile(_temporary);
    _temporary.clear();
    return ok;
}

#else

bool AtomicFileWriter::Open(const std::string& path) {
    _failure = SaveFailure{};
    _path.assign(path.data(), path.size());
    if (path.empty() || path.find('\0') != std::string::npos) return Fail(Step::Open, Cause::InvalidName);
    int error = 0;
    if (!FollowLinks(path, _target, error)) return FailSystem(Step::Open, error);
    struct stat st {};
    const bool exists = ::stat(_target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return FailSystem(Step::Open, errno);
    const CountedString folder = FolderOf(_target);
    if (exists) {
        // Renaming over a folder, a device or a pipe would replace it, not
        // write to it: only regular files are replaced, and nothing else is
        // ever opened for writing (a FIFO would wait for a reader). A
        // write-protected one is refused, as the rename onto it fails on
        // Windows, whoever runs the save.
        if (S_ISDIR(st.st_mode)) return Fail(Step::Open, Cause::IsFolder);
        if (!S_ISREG(st.st_mode)) return Fail(Step::Open, Cause::NotRegularFile);
        if ((st.st_mode & 0222) == 0) return Fail(Step::Open, Cause::WriteProtected);
        if (::access(_target.c_str(), W_OK) != 0) return FailSystem(Step::Open, errno);
        // Other names of the file, or a folder this process may not add a
        // file to: the file itself is rewritten, so that it stays the one
        // file all its names and its owner know.
        const CountedString dir = folder.empty() ? CountedString(".") : folder;
        if (st.st_nlink > 1 || ::access(dir.c_str(), W_OK | X_OK) != 0) return OpenInPlace();
    }
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const CountedString temporary = TemporaryName(folder, attempt);
        const int fd = OpenPath(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            // An existing target keeps its permissions, and its owner and
            // group where this process may set them; a new one gets the
            // umask's and ours.
            if (exists) {
                (void)::fchown(fd, st.st_uid, st.st_gid);
                (void)::fchmod(fd, st.st_mode & 07777);
            }
            _file = fd;
            _open = true;
            _temporary = temporary;
            return true;
        }
        error = errno;
        if (error == EEXIST) continue;
        // A folder that refuses the new file although the check above let
        // it through (an access list, a security module) may still hold a
        // file this process may write.
        if (exists && (error == EACCES || error == EPERM)) return OpenInPlace();
        return FailSystem(Step::Open, error);
    }
    return FailSystem(Step::Open, EEXIST);
}

bool AtomicFileWriter::OpenInPlace() {
    // Non-blocking, should the path have become a FIFO since it was looked
    // at; with read access where the file grants it, which glibc's
    // posix_fallocate needs on file systems without fallocate.
    int fd = OpenPath(_target.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0 && errno == EACCES) fd = OpenPath(_target.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return FailSystem(Step::Open, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Fail(Step::Open, Cause::NotRegularFile);
    }
    _file = fd;
    _open = true;
    _inPlace = true;
    return true;
}

bool AtomicFileWriter::CanRewriteInPlace() const {
    struct stat st {};
    return ::stat(_target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 &&
           ::access(_target.c_str(), W_OK) == 0;
}

bool AtomicFileWriter::Commit() {
    if (!_open) return false;
    if (_inPlace) return CommitInPlace();
    bool ok = _failure.step == Step::None;
    int error = 0;
    if (ok && !FlushFile(_file, error)) ok = FailSystem(Step::Flush, error);
    if (!CloseFile(_file, error) && ok) ok = FailSystem(Step::Write, error);
    _open = false;
    if (ok && ::rename(_temporary.c_str(), _target.c_str()) != 0) {
        const int code = errno;
        // Another user's file in a sticky folder: the folder refuses to let
        // its name go to a new file, though the file may be written.
        if ((code == EPERM || code == EACCES) && CanRewriteInPlace()) return FallBackToInPlace();
        ok = FailSystem(Step::Replace, code);
    }
    if (!ok) RemoveFile(_temporary);
    _temporary.clear();
    if (ok) {
        // The rename lives in the folder: flush it too, so that a crash
        // right after a successful save cannot lose it. The file is in place
        // either way; a file system that cannot flush folders is no failure,
        // and neither is memory that runs out for the folder's name.
        try {
            const CountedString folder = FolderOf(_target);
            const int dir = OpenPath(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
            if (dir >= 0) {
                (void)::fsync(dir);
                ::close(dir);
            }
        } catch (...) {}
    }
    return ok;
}

#endif

}  // namespace qel_detail
