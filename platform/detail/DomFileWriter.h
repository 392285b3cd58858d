// Internal: replaces a file safely. Bytes go to a fresh temporary file in the
// target's folder, which is flushed to disk, closed and then renamed over the
// target; until Commit succeeds the target is untouched, and a writer that
// is dropped or fails removes its temporary file.
#pragma once

#include "DomSerializer.h"

#include <cstddef>
#include <string>

namespace qel_detail {

class AtomicFileWriter final : public ByteSink {
public:
    AtomicFileWriter() = default;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter() override;

    // Creates the temporary file for `path` (UTF-8). False for an empty
    // path, a path naming anything but a regular file (a folder, a device),
    // a write-protected file, or a folder that cannot take a new file. On
    // POSIX a symbolic link is followed to the file it names, which is
    // replaced in its own folder, the link staying; a file with other hard
    // links, or in a folder this process may not write, is rewritten in
    // place instead (truncated, written and flushed at Commit), so that it
    // stays the same file.
    bool Open(const std::string& path);
    bool Write(const char* data, std::size_t size) override;
    // Flushes, closes and renames (then flushes the folder on POSIX);
    // false (and the temporary removed) when any step failed, including an
    // earlier Write.
    bool Commit();

private:
    void Discard() noexcept;

    std::string _target;
    std::string _temporary;
#ifdef _WIN32
    void* _handle = nullptr;
#else
    bool WriteAll(const char* data, std::size_t size);

    int _fd = -1;
    std::string _pending;  // the text of an in-place rewrite
    bool _inPlace = false;
#endif
    bool _failed = false;
};

}  // namespace qel_detail
