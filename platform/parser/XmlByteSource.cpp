#include "XmlByteSource.h"

#include "FileSystem.h"
#include "XmlMessages.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#  include "WindowsApi.h"
#else
#  include <cerrno>
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace qel_detail::xml {

namespace {

// The whole message goes into `reason`; its code is the result.
XmlMessage Refuse(XmlMessage message, const std::string& path, std::string& reason,
                  std::string_view detail = {}) {
    reason = FormatXmlMessage(message, path, detail);
    return message;
}

}  // namespace

bool MemorySource::Read(char* to, std::size_t want, std::size_t& got) {
    got = std::min(want, _size - _offset);
    if (got != 0) std::memcpy(to, _data + _offset, got);
    _offset += got;
    return true;
}

#ifdef _WIN32

namespace {

XmlMessage OpenFailure(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return XmlMessage::FileNotFound;
    case ERROR_ACCESS_DENIED: return XmlMessage::FilePermissionDenied;
    case ERROR_SHARING_VIOLATION: return XmlMessage::FileInUse;
    // Names Windows refuses get words, as on POSIX systems, instead of a
    // bare number.
    case ERROR_INVALID_NAME: return XmlMessage::FileNameRefused;
    case ERROR_FILENAME_EXCED_RANGE: return XmlMessage::FileNameTooLong;
    default: return XmlMessage::FileSystemErrorNumber;
    }
}

}  // namespace

FileSource::~FileSource() {
    if (_handle != nullptr) CloseHandle(_handle);
}

XmlMessage FileSource::Open(const std::string& utf8Path, std::string& reason) {
    const WidePathString wide = WidePath(utf8Path);
    if (wide.empty()) return Refuse(XmlMessage::FileNameNotUtf8, utf8Path, reason);
    // A folder cannot be opened this way at all (that needs backup
    // semantics), and the type check below turns away pipes and devices.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return Refuse(XmlMessage::FileIsFolder, utf8Path, reason);
        return Refuse(OpenFailure(code), utf8Path, reason, std::to_string(code));
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return Refuse(XmlMessage::FileNotRegular, utf8Path, reason);
    }
    _handle = h;
    return XmlMessage::None;
}

long long FileSource::ReadSome(char* to, std::size_t size) noexcept {
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(_handle, to, ask, &got, nullptr)) return -1;
    return got;
}

#else

namespace {

XmlMessage OpenFailure(int code) {
    switch (code) {
    case ENOENT: return XmlMessage::FileNotFound;
    case EACCES:
    case EPERM: return XmlMessage::FilePermissionDenied;
    case ENOTDIR: return XmlMessage::FilePathNotFolder;
    case ENAMETOOLONG: return XmlMessage::FileNameTooLong;
    case ELOOP: return XmlMessage::FileLinkLoop;
    default: return XmlMessage::FileSystemError;
    }
}

}  // namespace

FileSource::~FileSource() {
    if (_fd >= 0) close(_fd);
}

XmlMessage FileSource::Open(const std::string& utf8Path, std::string& reason) {
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait
    // forever. It changes nothing for the regular files read afterwards.
    const int fd = OpenPath(utf8Path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        const int code = errno;
        return Refuse(OpenFailure(code), utf8Path, reason, std::strerror(code));
    }
    struct stat info;
    const bool known = fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        // Without the file's status its type is unknown, not a folder.
        const bool folder = known && S_ISDIR(info.st_mode);
        close(fd);
        return Refuse(folder ? XmlMessage::FileIsFolder : XmlMessage::FileNotRegular, utf8Path, reason);
    }
    _fd = fd;
    return XmlMessage::None;
}

long long FileSource::ReadSome(char* to, std::size_t size) noexcept {
    for (;;) {
        const ssize_t got = read(_fd, to, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

#endif

// A short count is not the end (pipes and some file systems give less than
// asked): only nothing read is.
bool FileSource::Read(char* to, std::size_t want, std::size_t& got) {
    got = 0;
    while (got < want) {
        const long long n = ReadSome(to + got, want - got);
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace qel_detail::xml
