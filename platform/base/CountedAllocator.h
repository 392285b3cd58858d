// Internal: the standard containers over the counted allocator (ResizeBlock
// and FreeBlock, see Pages.h), for the parser's and the serializer's own
// strings, arrays and maps. Each block they take is refused like a chunk
// under FailChunkRequestsFrom, and from kSmallBlocksBelow on it is pages rather than
// the host's heap, so what they cost does not depend on what the host freed
// before. Running out throws std::bad_alloc, as the standard allocator does:
// a parse and a save catch it at their edge and report running out of
// memory, and nothing of it leaves the library.
#pragma once

#include "NameHash.h"
#include "Pages.h"

#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qel_detail {

template <class T>
class CountedAllocator {
public:
    using value_type = T;

    CountedAllocator() noexcept = default;
    template <class U>
    CountedAllocator(const CountedAllocator<U>&) noexcept {}

    [[nodiscard]] T* allocate(std::size_t n) {
        static_assert(alignof(T) <= alignof(std::max_align_t), "the heap aligns no further");
        if (n > ~std::size_t{0} / sizeof(T)) throw std::bad_alloc();
        void* block = ResizeBlock(nullptr, 0, n == 0 ? 1 : n * sizeof(T));
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t n) noexcept { FreeBlock(block, n == 0 ? 1 : n * sizeof(T)); }

    template <class U>
    bool operator==(const CountedAllocator<U>&) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const CountedAllocator<U>&) const noexcept {
        return false;
    }
};

// A base for the classes of ours that are made with new (std::nothrow) and
// destroyed with delete: their memory is the counted allocator's too.
struct CountedNew {
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
        return ResizeBlock(nullptr, 0, size == 0 ? 1 : size);
    }
    static void operator delete(void* block, std::size_t size) noexcept {
        FreeBlock(block, size == 0 ? 1 : size);
    }
};

using CountedString = std::basic_string<char, std::char_traits<char>, CountedAllocator<char>>;

template <class T>
using CountedVector = std::vector<T, CountedAllocator<T>>;

// Keyed by name, hashed with the key of when the map was made (see
// NameHash.h): a document fills these with names of its choosing.
template <class T>
using CountedNameMap = std::unordered_map<CountedString, T, NameHasher, std::equal_to<CountedString>,
                                          CountedAllocator<std::pair<const CountedString, T>>>;

}  // namespace qel_detail
