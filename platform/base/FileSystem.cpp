/*
 * Implements one set of operations on open files twice, over Win32 handles and over POSIX
 * descriptors, with ReadWholeFile shared on top. That function takes a starting size from
 * FileSizeOf and then calls the private ReadAt until it gives 0. Reads and writes carry explicit
 * offsets, so none of them depends on the file's current position. The calls that take `error`
 * write it only when they fail, so a caller must look at the result first.
 */
#include "FileSystem.h"

#include <limits>
#include <new>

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

// One system call moves at most this much, which keeps the sizes within the
// types of both APIs.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

}  // namespace

#ifdef _WIN32

WidePathString WidePath(std::string_view utf8) {
    // The API takes the length as an int, and a length of 0 is an error to it, so both cases end
    // here.
    if (utf8.empty() || utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return WidePathString();
    const int size = static_cast<int>(utf8.size());
    // This first call only measures. The length is explicit, so no terminator is counted: the two
    // bytes of "é" give n = 1. Invalid UTF-8 gives 0 because of MB_ERR_INVALID_CHARS.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (n <= 0) return WidePathString();
    WidePathString wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, &wide[0], n);
    return wide;
}

// Read it straight after the failing call, since a later system call may replace the code.
int LastSystemError() noexcept {
    return static_cast<int>(GetLastError());
}

bool FileSizeOf(FileHandle file, unsigned long long& size, int& error) noexcept {
    LARGE_INTEGER length;
    if (!GetFileSizeEx(static_cast<HANDLE>(file), &length)) {
        error = LastSystemError();
        return false;
    }
    size = static_cast<unsigned long long>(length.QuadPart);
    return true;
}

Reservation ReserveFileSpace(FileHandle file, unsigned long long size, int& error) noexcept {
    unsigned long long current = 0;
    if (!FileSizeOf(file, current, error)) return Reservation::Failed;
    // An allocation below the file's length would cut the file.
    if (size <= current) return Reservation::Done;
    // AllocationSize is signed, so a larger value would turn negative in the cast below.
    if (size > static_cast<unsigned long long>(std::numeric_limits<LONGLONG>::max())) {
        error = ERROR_FILE_TOO_LARGE;
        return Reservation::Failed;
    }
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (SetFileInformationByHandle(static_cast<HANDLE>(file), FileAllocationInfo, &allocation,
                                   sizeof allocation))
        return Reservation::Done;
    const DWORD code = GetLastError();
    // These codes mean that the request is not supported here, not that space ran out; `error`
    // stays untouched and the caller can still write.
    if (code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION)
        return Reservation::Unsupported;
    error = static_cast<int>(code);
    return Reservation::Failed;
}

bool WriteFileAt(FileHandle file, unsigned long long offset, const char* data, std::size_t size,
                 int& error) noexcept {
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(size > kMaxChunk ? kMaxChunk : size);
        // The OVERLAPPED carries only the position, split in two halves: offset 0x100000010 gives
        // Offset 0x10 and OffsetHigh 1. The handle must be a synchronous one, as a pending write
        // would count as a failure here.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(file), data, chunk, &written, &at)) {
            error = LastSystemError();
            return false;
        }
        // A success that moved nothing would repeat this loop forever, so it becomes an error.
        if (written == 0) {
            error = ERROR_WRITE_FAULT;
            return false;
        }
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

// Takes the new length as a value, so the file pointer is neither used nor moved.
bool SetFileLength(FileHandle file, unsigned long long size, int& error) noexcept {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (SetFileInformationByHandle(static_cast<HANDLE>(file), FileEndOfFileInfo, &end, sizeof end))
        return true;
    error = LastSystemError();
    return false;
}

bool FlushFile(FileHandle file, int& error) noexcept {
    if (FlushFileBuffers(static_cast<HANDLE>(file))) return true;
    error = LastSystemError();
    return false;
}

namespace {

long long ReadAt(FileHandle file, unsigned long long offset, char* to, std::size_t size,
                 int& error) noexcept {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(file), to, static_cast<DWORD>(size > kMaxChunk ? kMaxChunk : size),
                  &got, &at)) {
        const DWORD code = GetLastError();
        // A positioned read at or past the end fails with this code; giving 0 makes it look like
        // pread at the end of a file, which ReadWholeFile relies on to stop.
        if (code == ERROR_HANDLE_EOF) return 0;
        error = static_cast<int>(code);
        return -1;
    }
    return got;
}

}  // namespace

#else

int OpenPath(const char* path, int flags, unsigned mode) noexcept {
#  ifdef O_CLOEXEC
    // Keeps the descriptor from leaking into programs started by exec, without a gap between
    // opening and marking it.
    flags |= O_CLOEXEC;
#  endif
    int fd;
    do {
        fd = ::open(path, flags, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int LastSystemError() noexcept {
    return errno;
}

bool FileSizeOf(FileHandle file, unsigned long long& size, int& error) noexcept {
    struct stat st {};
    if (::fstat(file, &st) != 0) {
        error = errno;
        return false;
    }
    size = static_cast<unsigned long long>(st.st_size);
    return true;
}

Reservation ReserveFileSpace(FileHandle file, unsigned long long size, int& error) noexcept {
    // posix_fallocate refuses a length of 0 with EINVAL, which the test below would take for
    // Unsupported.
    if (size == 0) return Reservation::Done;
    // Keeps the cast to off_t from overflowing; unlike on Windows, no look at the current length
    // is needed, since posix_fallocate never shortens a file.
    if (size > static_cast<unsigned long long>(std::numeric_limits<off_t>::max())) {
        error = EFBIG;
        return Reservation::Failed;
    }
#  ifdef __APPLE__
    (void)file;
    return Reservation::Unsupported;
#  else
    int code;
    do {
        code = ::posix_fallocate(file, 0, static_cast<off_t>(size));  // gives its error; errno is untouched
    } while (code == EINTR);
    if (code == 0) return Reservation::Done;
    // glibc writes a byte into each block itself where the file system has
    // no fallocate; what still refuses (another C library, a file system
    // glibc cannot emulate on) reserves nothing. EINVAL is how older
    // systems say the same, the arguments being valid here.
    if (code == EOPNOTSUPP || code == ENOTSUP || code == ENOSYS || code == EINVAL)
        return Reservation::Unsupported;
    error = code;
    return Reservation::Failed;
#  endif
}

bool WriteFileAt(FileHandle file, unsigned long long offset, const char* data, std::size_t size,
                 int& error) noexcept {
    // Each pass advances by what was really written: 2.5 GiB takes at least three calls, of at
    // most 1 GiB each. A size of 0 succeeds without a call.
    while (size > 0) {
        const ssize_t n =
            ::pwrite(file, data, size > kMaxChunk ? kMaxChunk : size, static_cast<off_t>(offset));
        if (n < 0) {
            // Nothing was written, so the same range is tried again.
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        // No errno comes with a count of 0, so a code is chosen here, and the loop cannot spin.
        if (n == 0) {
            error = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<unsigned long long>(n);
    }
    return true;
}

bool SetFileLength(FileHandle file, unsigned long long size, int& error) noexcept {
    int result;
    do {
        // The length is absolute, so repeating an interrupted call gives the same result.
        result = ::ftruncate(file, static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    if (result == 0) return true;
    error = errno;
    return false;
}

bool FlushFile(FileHandle file, int& error) noexcept {
    if (::fsync(file) == 0) return true;
    error = errno;
    return false;
}

namespace {

// Gives the bytes read, 0 at the end of the file, or -1 with `error` set. A short read is passed
// on as it is, and the caller asks again from the new offset.
long long ReadAt(FileHandle file, unsigned long long offset, char* to, std::size_t size,
                 int& error) noexcept {
    for (;;) {
        const ssize_t n = ::pread(file, to, size > kMaxChunk ? kMaxChunk : size, static_cast<off_t>(offset));
        if (n >= 0) return n;
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

}  // namespace

#endif

// The size is only a first guess; the end is where a read gives 0, so a file that grows or reports
// size 0 is still read through. `text` holds the document only when this returns true, as a
// failure can leave it partly filled.
bool ReadWholeFile(FileHandle file, CountedString& text, int& error, bool& outOfMemory) noexcept {
    outOfMemory = false;
    unsigned long long size = 0;
    if (!FileSizeOf(file, size, error)) return false;
    try {
        text.clear();
        // Also guards the cast to size_t below where that type is narrower than the file size.
        if (size > text.max_size()) throw std::bad_alloc();
        // One more byte than the file holds, so that the read that finds its
        // end needs no growth.
        text.resize(static_cast<std::size_t>(size) + 1);
        std::size_t got = 0;
        for (;;) {
            // A full buffer would ask for 0 bytes and take the answer for the end of the file.
            // With 10 bytes reported the buffer is 11: a read of 10 leaves room for the one that
            // finds the end, while an 11th byte makes it grow to 22.
            if (got == text.size()) text.resize(text.size() * 2);
            const long long n = ReadAt(file, got, &text[got], text.size() - got, error);
            if (n < 0) return false;
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        // Drops the spare bytes, so that the length is what was read.
        text.resize(got);
    } catch (const std::exception&) {
        outOfMemory = true;
        return false;
    }
    return true;
}

}  // namespace qel_detail
