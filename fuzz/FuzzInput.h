// Takes the fuzzer's bytes apart into the small decisions a target makes:
// numbers, choices and strings. Running out of bytes is normal and gives
// zeros and empty strings, so every input, however short, is a valid plan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kova_fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) noexcept : _data(data), _size(size) {}

    bool Empty() const noexcept { return _offset >= _size; }

    std::uint8_t Byte() noexcept { return Empty() ? 0 : _data[_offset++]; }

    std::uint32_t U32() noexcept {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = (value << 8) | Byte();
        return value;
    }

    std::uint64_t U64() noexcept { return (static_cast<std::uint64_t>(U32()) << 32) | U32(); }

    // A value in [0, count); count must be positive.
    std::size_t Choice(std::size_t count) noexcept { return Byte() % count; }

    bool Flag() noexcept { return (Byte() & 1) != 0; }

    // Up to `maxLength` raw bytes: a length byte, then the bytes.
    std::string Bytes(std::size_t maxLength) {
        std::size_t length = Byte() % (maxLength + 1);
        if (length > _size - _offset) length = _size - _offset;
        std::string text(reinterpret_cast<const char*>(_data + _offset), length);
        _offset += length;
        return text;
    }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _offset = 0;
};

}  // namespace kova_fuzz
