/*
 * Doubles the block behind the inline appends, so that repeated small ones seldom reallocate.
 */
#include "XmlCharBuffer.h"

#include <new>

namespace qel_detail::xml {

void CharBuffer::Grow(std::size_t n) {
    // This bound keeps the doublings below from wrapping round.
    if (n > ~std::size_t{0} / 4 - _size) throw std::bad_alloc();
    // With 64 bytes full and 100 more wanted, 128 falls short and 256 is taken.
    std::size_t capacity = _capacity < 64 ? 64 : _capacity * 2;
    while (capacity - _size < n) capacity *= 2;
    void* grown = ResizeBlock(_data, _capacity, capacity);
    if (grown == nullptr) throw std::bad_alloc();
    _data = static_cast<char*>(grown);
    _capacity = capacity;
    KOVA_ASSERT(_capacity - _size >= n);
}

}  // namespace qel_detail::xml
