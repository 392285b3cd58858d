// Internal: replaces a file safely. Bytes go to a fresh temporary file in the
// target's folder, which is flushed to disk, closed and then renamed over the
// target; until Commit succeeds the target is untouched, and a writer that
// is dropped or fails removes its temporary file.
#pragma once

#include "DomSerializer.h"
#include "FileSystem.h"

#include <cstddef>
#include <string>

namespace qel_detail {

// Where a save failed and why, kept so that the failure can be told.
struct SaveFailure {
    enum class Step : unsigned char {
        None,
        Open,          // checking the path and making the file to write: nothing written yet
        Write,         // writing the new file
        Reserve,       // taking the new text's space before rewriting in place: the file is unchanged
        WriteInPlace,  // the file's own bytes were being overwritten: it may be cut
        Flush,         // flushing the new text to the disk
        Replace,       // renaming the new file over the old one
    };
    enum class Cause : unsigned char {
        System,  // `code` says why
        IsFolder,
        NotRegularFile,  // a device, a FIFO, a socket
        WriteProtected,  // its permission bits (its read-only attribute) refuse every writer
        InvalidName,     // empty, or with an embedded NUL
        NameNotUtf8,     // Windows, whose file API takes UTF-16
        OutOfMemory,
    };
    Step step = Step::None;
    Cause cause = Cause::System;
    int code = 0;  // errno, or GetLastError() on Windows
};

using SpaceReserver = Reservation (*)(FileHandle file, unsigned long long size, int& error) noexcept;

// Overwrites the open file with `text`. Its new size is taken on the disk
// (by `reserve`) before the first old byte is overwritten, so that a full
// disk fails the rewrite at Step::Reserve while the file still holds its old
// text; the length is set and everything flushed after. Where the file
// system reserves nothing, the part beyond the old end is written first,
// which takes the new space the same way (an overwrite needs no new space
// but on copy-on-write file systems). Step::None, or the step that failed
// with `error` set.
SaveFailure::Step RewriteInPlace(FileHandle file, std::string_view text, int& error,
                                 SpaceReserver reserve = ReserveFileSpace) noexcept;

class AtomicFileWriter final : public ByteSink {
public:
    AtomicFileWriter() = default;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter() override;

    // Creates the temporary file for `path` (UTF-8). False for an empty
    // path, a path naming anything but a regular file (a folder, a device,
    // a FIFO: never opened, so never waited on), a write-protected file, or
    // a folder that cannot take a new file. On POSIX a symbolic link is
    // followed to the file it names, which is replaced in its own folder,
    // the link staying. A file with other hard links, or in a folder this
    // process may not write, is rewritten in place instead, so that it stays
    // the same file: its new size is reserved on the disk before its first
    // byte is overwritten, at Commit.
    bool Open(const std::string& path);
    bool Write(const char* data, std::size_t size) override;
    // Flushes, closes and renames (then flushes the folder on POSIX);
    // false (and the temporary removed) when any step failed, including an
    // earlier Write. A rename the system refuses over a file this process
    // may write (another user's file in a sticky folder) falls back to the
    // rewrite in place.
    bool Commit();

    const SaveFailure& Failure() const noexcept { return _failure; }
    // The failure in one sentence: the path given to Open, the step and the
    // system's reason ("The file a.xml cannot be written: no such folder").
    // Empty when nothing failed.
    std::string FailureMessage() const;

private:
    bool Fail(SaveFailure::Step step, SaveFailure::Cause cause, int code = 0) noexcept;
    bool FailSystem(SaveFailure::Step step, int code) noexcept {
        return Fail(step, SaveFailure::Cause::System, code);
    }
    bool OpenInPlace();
    bool CanRewriteInPlace() const;
    bool FallBackToInPlace();
    bool CommitInPlace();
    void Discard() noexcept;

    // Memory of the counted allocator (see CountedAllocator.h): Open and
    // Commit throw std::bad_alloc when it runs out.
    CountedString _path;  // as given, for the message
    CountedString _target;
    CountedString _temporary;
    CountedString _pending;  // the text of an in-place rewrite
    FileHandle _file{};
    bool _open = false;  // `_file` is open
    bool _inPlace = false;
    unsigned long long _written = 0;  // the bytes in the temporary file
    SaveFailure _failure;
};

}  // namespace qel_detail
