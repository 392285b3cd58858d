#include "DomStorage.h"

#include "Assert.h"
#include "Bytes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef _WIN32
#  include "WindowsApi.h"
#else
#  include <sys/mman.h>
#endif

namespace qel_detail {

namespace {
constexpr std::size_t kMaxChunk = 4 * 1024 * 1024;
// From this size a table is pages of its own (see Arena::AllocateTable).
constexpr std::size_t kOwnTableFrom = 64 * 1024;
// A page begins with its owner; nodes follow at their 8-byte alignment.
constexpr std::size_t kPageHeader = 8;
static_assert(sizeof(const RefOwner*) <= kPageHeader);

// A chunk this large is about to be filled, by nodes or by one long text:
// on Linux its pages are asked for in one call, far cheaper than a fault at
// each first touch (about an eighth of a large parse). Kernels before 5.14
// and pages larger than the chunk alignment refuse the advice, which then
// changes nothing; elsewhere the pages come at first touch as usual.
constexpr std::size_t kPrefaultFrom = 256 * 1024;

void Prefault(char* chunk, std::size_t size) noexcept {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (size >= kPrefaultFrom) (void)madvise(chunk, size & ~(kNodePageSize - 1), MADV_POPULATE_WRITE);
#else
    (void)chunk;
    (void)size;
#endif
}

// Requests left before the failing one; 0 when none fails.
thread_local std::uint64_t tChunkRequestsBeforeFailure = 0;

bool ChunkRequestRefused() noexcept {
    if (tChunkRequestsBeforeFailure == 0 || --tChunkRequestsBeforeFailure != 0) return false;
    tChunkRequestsBeforeFailure = 1;
    return true;
}

#if defined(__linux__) && defined(MADV_HUGEPAGE)
// The largest chunks are asked for as huge pages where the kernel has them
// to give (transparent huge pages "always" or "madvise"): a large parse
// then takes a few hundred page faults instead of thousands, and far fewer
// TLB misses on the random reads of its tables. Only whole aligned huge
// pages can be huge, so such a chunk is placed at their alignment. Where
// huge pages are off the advice changes nothing; where the host's defrag
// setting has advised faults compact memory first, a fault may wait for
// that, once per 2 MiB instead of once per page.
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

char* HugeAlignedPages(std::size_t size) noexcept {
    if (size > ~std::size_t{0} - kHugePage) return nullptr;
    const std::size_t padded = size + kHugePage;
    void* p = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    // Both ends that stick out go back; `size` is a whole number of pages.
    if (aligned != start) (void)munmap(p, aligned - start);
    const std::size_t tail = start + padded - (aligned + size);
    if (tail != 0) (void)munmap(reinterpret_cast<void*>(aligned + size), tail);
    (void)madvise(reinterpret_cast<void*>(aligned), size & ~(kHugePage - 1), MADV_HUGEPAGE);
    return reinterpret_cast<char*>(aligned);
}
#endif

std::size_t WholePages(std::size_t size) noexcept {
    return (size + kNodePageSize - 1) & ~(kNodePageSize - 1);
}

// `size` a whole number of the system's pages.
char* SystemPages(std::size_t size) noexcept {
    if (ChunkRequestRefused()) return nullptr;
#ifdef _WIN32
    return static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
#else
#  if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (size >= kHugePage) return HugeAlignedPages(size);
#  endif
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
#endif
}

}  // namespace

void FailChunkRequestsFrom(std::uint64_t n) noexcept {
    tChunkRequestsBeforeFailure = n;
}

void Arena::ChunkFree::operator()(char* chunk) const noexcept {
#ifdef _WIN32
    (void)size;
    VirtualFree(chunk, 0, MEM_RELEASE);
#else
    munmap(chunk, size);
#endif
}

char* Arena::AddChunk(std::size_t size) noexcept {
    // Whole pages: the last one would be wasted anyway.
    size = WholePages(size);
    std::unique_ptr<char, ChunkFree> chunk(SystemPages(size), ChunkFree{size});
    if (!chunk) {
        _ranOut = true;
        return nullptr;
    }
    char* base = chunk.get();
    // Node pages find their document by masking their address.
    KOVA_ASSERT((reinterpret_cast<std::uintptr_t>(base) & (kNodePageSize - 1)) == 0);
    try {
        _chunks.push_back(std::move(chunk));
    } catch (...) {
        _ranOut = true;
        return nullptr;
    }
    _reserved += size;
    Prefault(base, size);
    return base;
}

// A chunk of `size` bytes when that is large (so that the current chunk's
// remainder is not wasted), else one of the next regular size, which
// `chunkSize` then gives; nullptr when memory runs out.
char* Arena::NewChunk(std::size_t size, std::size_t& chunkSize) noexcept {
    const bool own = size > _nextChunk / 4;
    chunkSize = own ? size : _nextChunk;
    char* base = AddChunk(chunkSize);
    if (base != nullptr && !own) _nextChunk = std::min(kMaxChunk, _nextChunk * 2);
    return base;
}

void* Arena::AllocateInPageSlow(std::size_t size) noexcept {
    if (size > kNodePageSize - kPageHeader) return nullptr;
    if (_pagesNext == _pagesEnd) {
        char* chunk = AddChunk(_nextPageChunk);
        if (chunk == nullptr) return nullptr;
        _pagesNext = chunk;
        _pagesEnd = chunk + _nextPageChunk;
        _nextPageChunk = std::min(kMaxChunk, _nextPageChunk * 2);
    }
    char* page = _pagesNext;
    _pagesNext += kNodePageSize;
    new (page) const RefOwner*(_owner);
    _pageCur = page + kPageHeader + size;
    _pageEnd = page + kNodePageSize;
    return page + kPageHeader;
}

void* Arena::AllocateSlow(std::size_t size, std::size_t align) noexcept {
    const std::size_t need = size + align;
    std::size_t chunkSize = 0;
    char* base = NewChunk(need, chunkSize);
    if (base == nullptr) return nullptr;
    std::uintptr_t p = (reinterpret_cast<std::uintptr_t>(base) + (align - 1)) & ~(align - 1);
    if (chunkSize != need) {
        _cur = reinterpret_cast<char*>(p + size);
        _end = base + chunkSize;
    }
    return reinterpret_cast<void*>(p);
}

const char* Arena::CopyBytesSlow(std::string_view bytes) noexcept {
    if (bytes.empty()) return "";
    char* p = _bytesCur;
    if (static_cast<std::size_t>(_bytesEnd - _bytesCur) >= bytes.size()) {
        _bytesCur += bytes.size();
    } else {
        std::size_t chunkSize = 0;
        p = NewChunk(bytes.size(), chunkSize);
        if (p == nullptr) return nullptr;
        if (chunkSize != bytes.size()) {
            _bytesCur = p + bytes.size();
            _bytesEnd = p + chunkSize;
        }
    }
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

bool Arena::ExtendBytes(const char* run, std::size_t size, std::string_view more) noexcept {
    if (run + size != _bytesCur || more.size() > static_cast<std::size_t>(_bytesEnd - _bytesCur))
        return false;
    qel_detail::CopyBytes(_bytesCur, more.data(), more.size());
    _bytesCur += more.size();
    return true;
}

void* Arena::AllocateTable(std::size_t size) noexcept {
    if (size < kOwnTableFrom) {
        // From the heap: the tables a small document outgrows go back to it
        // rather than staying in the document's chunks.
        void* table = ChunkRequestRefused() ? nullptr : std::calloc(1, size);
        if (table == nullptr) _ranOut = true;
        return table;
    }
    // Fresh pages are zero already, and large tables are filled at random:
    // they are asked for whole like a large chunk.
    size = WholePages(size);
    char* table = SystemPages(size);
    if (table == nullptr) {
        _ranOut = true;
        return nullptr;
    }
    Prefault(table, size);
    return table;
}

void Arena::ReleaseTable(void* table, std::size_t size) noexcept {
    if (table == nullptr) return;
    if (size < kOwnTableFrom) {
        std::free(table);
    } else {
        ChunkFree{WholePages(size)}(static_cast<char*>(table));
    }
}

void* Arena::ResizeScratch(void* block, std::size_t size) noexcept {
    void* resized = ChunkRequestRefused() ? nullptr : std::realloc(block, size);
    if (resized == nullptr) _ranOut = true;
    return resized;
}

void Arena::FreeScratch(void* block) noexcept {
    std::free(block);
}

std::uint64_t AtomTable::Hash(std::string_view text) noexcept {
    return HashBytes(text);
}

AtomTable::~AtomTable() {
    if (_slots != nullptr) _arena.ReleaseTable(_slots, (_mask + 1) * sizeof(Slot));
}

const Atom* AtomTable::FindSlow(std::string_view text) const noexcept {
    if (_slots == nullptr) return nullptr;
    const std::uint64_t h = Hash(text);
    for (std::size_t i = h & _mask;; i = (i + 1) & _mask) {
        const Slot& slot = _slots[i];
        if (slot.atom == nullptr) return nullptr;
        if (slot.hash == h && SameBytes(slot.atom->View(), text)) return slot.atom;
    }
}

bool AtomTable::Grow() noexcept {
    // Small at first: most documents use a few dozen names.
    const std::size_t size = _slots == nullptr ? 32 : (_mask + 1) * 2;
    auto* fresh = static_cast<Slot*>(_arena.AllocateTable(size * sizeof(Slot)));
    if (fresh == nullptr) return false;
    const std::size_t mask = size - 1;
    if (_slots != nullptr) {
        for (std::size_t j = 0; j <= _mask; ++j) {
            const Slot& slot = _slots[j];
            if (slot.atom == nullptr) continue;
            std::size_t i = slot.hash & mask;
            while (fresh[i].atom != nullptr) i = (i + 1) & mask;
            fresh[i] = slot;
        }
        _arena.ReleaseTable(_slots, (_mask + 1) * sizeof(Slot));
    }
    _slots = fresh;
    _mask = mask;
    return true;
}

void AtomTable::ClearAttributeMarks() noexcept {
    if (_slots == nullptr) return;
    for (std::size_t i = 0; i <= _mask; ++i) {
        if (_slots[i].atom != nullptr) _slots[i].atom->attributeMark = 0;
    }
}

const Atom* AtomTable::InternSlow(std::string_view text) noexcept {
    const Atom*& recent = _recent[RecentSlot(text)];
    if (text.size() > 0xFFFFFFFFu) return nullptr;
    if ((_slots == nullptr || (_used + 1) * 2 > _mask + 1) && !Grow()) return nullptr;
    const std::uint64_t h = Hash(text);
    std::size_t i = h & _mask;
    for (;; i = (i + 1) & _mask) {
        const Slot& slot = _slots[i];
        if (slot.atom == nullptr) break;
        if (slot.hash == h && SameBytes(slot.atom->View(), text)) {
            recent = slot.atom;
            return slot.atom;
        }
    }
    void* mem = _arena.Allocate(sizeof(Atom) + text.size(), alignof(Atom));
    if (mem == nullptr) return nullptr;
    Atom* atom = static_cast<Atom*>(mem);
    atom->size = static_cast<std::uint32_t>(text.size());
    atom->checkedName = 0;
    atom->attributeMark = 0;
    if (!text.empty()) std::memcpy(atom + 1, text.data(), text.size());
    _slots[i] = Slot{h, atom};
    ++_used;
    recent = atom;
    return atom;
}

}  // namespace qel_detail
