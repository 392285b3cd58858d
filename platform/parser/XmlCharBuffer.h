// Internal: a growable run of bytes for the parser's names and for the
// values, comments and processing instructions it gathers. The append is
// inline: names are appended once per element and attribute, where
// std::string's out-of-line append costs more than the copy itself. A large
// buffer is whole pages that the thread keeps for its next parses (see
// Pages.h), so a long value costs the same whatever the heap holds.
#pragma once

#include "Assert.h"
#include "Bytes.h"
#include "Pages.h"

#include <cstddef>
#include <string_view>

namespace qel_detail::xml {

class CharBuffer {
public:
    CharBuffer() noexcept = default;
    ~CharBuffer() { FreeBlock(_data, _capacity); }
    CharBuffer(const CharBuffer&) = delete;
    CharBuffer& operator=(const CharBuffer&) = delete;

    [[nodiscard]] std::size_t size() const noexcept { return _size; }
    [[nodiscard]] bool empty() const noexcept { return _size == 0; }
    [[nodiscard]] const char* data() const noexcept { return _data; }
    [[nodiscard]] char* begin() noexcept { return _data; }
    [[nodiscard]] char* end() noexcept { return _data + _size; }
    char& operator[](std::size_t i) noexcept {
        KOVA_ASSERT(i < _size);
        return _data[i];
    }
    [[nodiscard]] std::string_view View(std::size_t offset, std::size_t n) const noexcept {
        KOVA_ASSERT(offset <= _size && n <= _size - offset);
        return {_data + offset, n};
    }
    [[nodiscard]] std::string_view View() const noexcept { return {_data, _size}; }
    operator std::string_view() const noexcept { return View(); }

    void clear() noexcept { _size = 0; }
    // Keeps the first `size` bytes, no more than there are.
    void resize(std::size_t size) noexcept {
        KOVA_ASSERT(size <= _size);
        _size = size;
    }
    // These throw std::bad_alloc when memory runs out, as std::string does.
    void append(const char* p, std::size_t n) {
        if (n > _capacity - _size) Grow(n);
        qel_detail::CopyBytes(_data + _size, p, n);
        _size += n;
    }
    void assign(const char* p, std::size_t n) {
        _size = 0;
        append(p, n);
    }
    CharBuffer& operator+=(char c) {
        if (_size == _capacity) Grow(1);
        _data[_size++] = c;
        return *this;
    }
    CharBuffer& operator+=(std::string_view text) {
        append(text.data(), text.size());
        return *this;
    }

private:
    void Grow(std::size_t n);

    char* _data = nullptr;
    std::size_t _size = 0;
    std::size_t _capacity = 0;
};

}  // namespace qel_detail::xml
