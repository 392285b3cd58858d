// Internal: where a parse gets its bytes, block by block: a regular file
// or the caller's memory. Neither keeps more than one block.
#pragma once

#include "XmlParser.h"

#include <cstddef>
#include <memory>
#include <string>

namespace qel_detail::xml {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Writes up to `want` next bytes at `to` and their number to `got`;
    // gives false on a read error. Nothing written means the end.
    virtual bool Read(char* to, std::size_t want, std::size_t& got) = 0;
    // True, with all the bytes, for a source already in memory: they are
    // then decoded where they are, without a copy.
    virtual bool Whole(const char*& data, std::size_t& size) const noexcept {
        (void)data;
        (void)size;
        return false;
    }
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const char* data, std::size_t size) noexcept
        : _data(data), _size(data != nullptr ? size : 0) {}
    bool Read(char* to, std::size_t want, std::size_t& got) override;
    bool Whole(const char*& data, std::size_t& size) const noexcept override {
        data = _data;
        size = _size;
        return true;
    }

private:
    const char* _data;
    std::size_t _size;
    std::size_t _offset = 0;
};

// A regular file opened for reading. Opening never blocks: a FIFO, a
// folder or a device is refused before anything is read.
class FileSource final : public ByteSource {
public:
    FileSource() = default;
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // Gives None, or why the file cannot be read, with the whole message
    // (the path and the system's reason) in `message`.
    XmlMessage Open(const std::string& utf8Path, std::string& message);
    bool Read(char* to, std::size_t want, std::size_t& got) override;

private:
    // What one system call gives: a count, 0 at the end, -1 on an error.
    long long ReadSome(char* to, std::size_t size) noexcept;

#ifdef _WIN32
    void* _handle = nullptr;
#else
    int _fd = -1;
#endif
};

}  // namespace qel_detail::xml
