// Internal: the file-system calls that reading a document and saving one
// share, so that both take a path the same way: UTF-8 everywhere, the wide
// API on Windows, close-on-exec descriptors elsewhere. Each call below has
// one meaning on both systems; the error codes they give are the system's
// own (errno values, or GetLastError() codes on Windows).
#pragma once

#include "CountedAllocator.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qel_detail {

#ifdef _WIN32
// A path for the wide file API, in memory of the counted allocator.
using WidePathString = std::basic_string<wchar_t, std::char_traits<wchar_t>, CountedAllocator<wchar_t>>;
// `utf8` in UTF-16 for the wide file API; empty when `utf8` is empty, is not
// valid UTF-8 or is too long for the API. An embedded NUL converts: callers
// that must refuse it check before. Throws std::bad_alloc when memory runs
// out.
WidePathString WidePath(std::string_view utf8);

using FileHandle = void*;  // a HANDLE
#else
// open(2) of `path` with close-on-exec added to `flags`, retried while a
// signal interrupts it: the descriptor, or -1 with errno set.
int OpenPath(const char* path, int flags, unsigned mode = 0) noexcept;

using FileHandle = int;
#endif

// The code of the calling thread's last failed system call.
int LastSystemError() noexcept;

// The size of the open file, or false with `error` set.
bool FileSizeOf(FileHandle file, unsigned long long& size, int& error) noexcept;

enum class Reservation : unsigned char {
    Done,         // the file's blocks up to `size` exist: writing there cannot run out of space
    Unsupported,  // the file system reserves nothing ahead of the writes
    Failed,       // `error` says why (no space left, mostly)
};
// Makes the file take the disk space of its first `size` bytes before they
// are written. A file longer than `size` keeps its length and its bytes; a
// shorter one may have grown to `size` (of zeros) once this returns, even on
// failure. posix_fallocate on POSIX systems; the allocation size on Windows.
Reservation ReserveFileSpace(FileHandle file, unsigned long long size, int& error) noexcept;

// Writes all of `data` at `offset`, retrying short writes; false with
// `error` set at the first failure.
bool WriteFileAt(FileHandle file, unsigned long long offset, const char* data, std::size_t size,
                 int& error) noexcept;

// Cuts or extends the file to `size` bytes.
bool SetFileLength(FileHandle file, unsigned long long size, int& error) noexcept;

// Flushes the file's bytes and length to the disk.
bool FlushFile(FileHandle file, int& error) noexcept;

// Reads the whole open file from its start into `text` (replaced). False
// with `error` set, or with `outOfMemory` when `text` could not hold it.
bool ReadWholeFile(FileHandle file, CountedString& text, int& error, bool& outOfMemory) noexcept;

}  // namespace qel_detail
