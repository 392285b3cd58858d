#include "XmlCharBuffer.h"

#include "detail/Pages.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace qel_detail::xml {

namespace {
// From this size the buffer is pages: a block this large that the heap
// gives back to the system costs the next parse a fault per page again.
constexpr std::size_t kPagesFrom = 64 * 1024;
}  // namespace

void CharBuffer::Grow(std::size_t n) {
    if (n > ~std::size_t{0} / 4 - _size) throw std::bad_alloc();
    std::size_t capacity = _capacity < 64 ? 64 : _capacity * 2;
    while (capacity - _size < n) capacity *= 2;
    char* grown = nullptr;
    if (capacity < kPagesFrom) {
        grown = ChunkRequestRefused() ? nullptr : static_cast<char*>(std::malloc(capacity));
    } else {
        bool reused = false;
        grown = TakePages(capacity, reused);
    }
    if (grown == nullptr) throw std::bad_alloc();
    if (_size != 0) std::memcpy(grown, _data, _size);
    Free(_data, _capacity);
    _data = grown;
    _capacity = capacity;
}

void CharBuffer::Free(char* data, std::size_t capacity) noexcept {
    if (data == nullptr) return;
    if (capacity < kPagesFrom) {
        std::free(data);
    } else {
        GivePages(data, capacity);
    }
}

}  // namespace qel_detail::xml
