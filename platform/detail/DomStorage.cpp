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
#if defined(__SANITIZE_ADDRESS__)
#  include <sanitizer/asan_interface.h>
#  define KOVA_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#  define KOVA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    include <sanitizer/asan_interface.h>
#    define KOVA_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#    define KOVA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#  endif
#endif
#ifndef KOVA_POISON
#  define KOVA_POISON(p, n) static_cast<void>(0)
#  define KOVA_UNPOISON(p, n) static_cast<void>(0)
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

// `size` a whole number of the system's pages, which come zeroed.
char* FreshPages(std::size_t size) noexcept {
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

void ReleasePages(char* pages, std::size_t size) noexcept {
#ifdef _WIN32
    (void)size;
    VirtualFree(pages, 0, MEM_RELEASE);
#else
    munmap(pages, size);
#endif
}

// The chunks and large tables of the documents a thread has freed, kept for
// the next ones it builds. Fresh pages cost a system call to map, one to
// unmap (with its TLB flush), and a fault and a zeroing per page at first
// touch: for a document of a few hundred kilobytes, as much as its whole
// parse. Sizes go up in powers of two, so the next document of a similar
// size asks for the same sizes again. Each thread keeps its own, so no lock
// is taken and no chunk crosses threads; what a thread keeps goes back to
// the system when it ends. Plain data, so that it is still there, marked
// closed, for a document freed after the thread's destructors have run.
struct ChunkCache {
    // The chunks of a document double in size, so a few dozen of them add
    // up to kBytes.
    static constexpr std::size_t kCount = 32;
    // The most a thread keeps.
    static constexpr std::size_t kBytes = 8 * 1024 * 1024;
    char* chunks[kCount];
    std::size_t sizes[kCount];
    std::size_t count;
    std::size_t bytes;
    bool closed;
};
thread_local ChunkCache tChunkCache{};

struct ChunkCacheCloser {
    ChunkCacheCloser() noexcept = default;
    ChunkCacheCloser(const ChunkCacheCloser&) = delete;
    ChunkCacheCloser& operator=(const ChunkCacheCloser&) = delete;
    ~ChunkCacheCloser() {
        ChunkCache& cache = tChunkCache;
        cache.closed = true;
        while (cache.count != 0) {
            --cache.count;
            KOVA_UNPOISON(cache.chunks[cache.count], cache.sizes[cache.count]);
            ReleasePages(cache.chunks[cache.count], cache.sizes[cache.count]);
        }
        cache.bytes = 0;
    }
};
thread_local ChunkCacheCloser tChunkCacheCloser;

// Whether the cache took `chunk`, which a document no longer uses.
bool KeepChunk(char* chunk, std::size_t size) noexcept {
    ChunkCache& cache = tChunkCache;
    if (cache.closed || cache.count == ChunkCache::kCount || size > ChunkCache::kBytes - cache.bytes)
        return false;
    // A thread that frees documents it did not build arms the release here.
    static_cast<void>(&tChunkCacheCloser);
#if defined(KOVA_ASSERTIONS)
    // What a document reads after its free, or expects zeroed, shows.
    std::memset(chunk, 0xA5, size);
#endif
    KOVA_POISON(chunk, size);
    cache.chunks[cache.count] = chunk;
    cache.sizes[cache.count] = size;
    ++cache.count;
    cache.bytes += size;
    return true;
}

// A kept chunk of exactly `size` bytes, not zeroed; nullptr when none.
char* ReuseChunk(std::size_t size) noexcept {
    // Armed as soon as the thread asks for memory, rather than first while
    // the thread's destructors run (where a thread that only frees
    // documents may still arm it, in KeepChunk).
    static_cast<void>(&tChunkCacheCloser);
    ChunkCache& cache = tChunkCache;
    // The latest first: its pages are the likeliest still in the caches.
    for (std::size_t i = cache.count; i-- != 0;) {
        if (cache.sizes[i] != size) continue;
        char* chunk = cache.chunks[i];
        --cache.count;
        cache.chunks[i] = cache.chunks[cache.count];
        cache.sizes[i] = cache.sizes[cache.count];
        cache.bytes -= size;
        KOVA_UNPOISON(chunk, size);
        return chunk;
    }
    return nullptr;
}

// Which of the eight bytes of `word`, in memory order, holds its lowest set
// bit; `word` is not zero.
unsigned ByteOfLowestBit(std::uint64_t word) noexcept {
    const unsigned byte = LowestSetBit(word) / 8;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return 7 - byte;
#else
    return byte;
#endif
}

// Whole pages for a chunk or a large table: a kept chunk of exactly that
// size when the thread has one (`reused` then set), else fresh ones;
// nullptr when the request is refused or the system has none.
char* TakePages(std::size_t size, bool& reused) noexcept {
    reused = false;
    if (ChunkRequestRefused()) return nullptr;
    if (char* kept = ReuseChunk(size)) {
        reused = true;
        return kept;
    }
    return FreshPages(size);
}

}  // namespace

void FailChunkRequestsFrom(std::uint64_t n) noexcept {
    tChunkRequestsBeforeFailure = n;
}

void Arena::ChunkFree::operator()(char* chunk) const noexcept {
    if (!KeepChunk(chunk, size)) ReleasePages(chunk, size);
}

char* Arena::AddChunk(std::size_t size) noexcept {
    // Whole pages: the last one would be wasted anyway.
    size = WholePages(size);
    bool reused = false;
    std::unique_ptr<char, ChunkFree> chunk(TakePages(size, reused), ChunkFree{size});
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
    if (!reused) Prefault(base, size);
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
    // Large tables are filled at random: they are asked for whole like a
    // large chunk. Fresh pages are zero already; kept ones are zeroed here,
    // which costs less than the system's mapping and zeroing of new ones.
    size = WholePages(size);
    bool reused = false;
    char* table = TakePages(size, reused);
    if (table == nullptr) {
        _ranOut = true;
        return nullptr;
    }
    if (reused) {
        std::memset(table, 0, size);
    } else {
        Prefault(table, size);
    }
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
    if (_control != nullptr) _arena.ReleaseTable(_control, TableBytes(_mask + 1));
}

const Atom* AtomTable::FindSlow(std::string_view text) const noexcept {
    if (_control == nullptr) return nullptr;
    const std::uint64_t h = Hash(text);
    const std::uint8_t tag = Tag(h);
    for (std::size_t i = h & _mask;; i = (i + 1) & _mask) {
        const std::uint8_t control = _control[i];
        if (control == 0) return nullptr;
        if (control == tag && _slots[i].hash == h && SameBytes(_slots[i].atom->View(), text))
            return _slots[i].atom;
    }
}

bool AtomTable::Grow() noexcept {
    // Small at first: most documents use a few dozen names.
    const std::size_t size = _control == nullptr ? 32 : (_mask + 1) * 2;
    auto* control = static_cast<std::uint8_t*>(_arena.AllocateTable(TableBytes(size)));
    if (control == nullptr) return false;
    // `size` is a power of two of at least 32, so the slots are aligned.
    auto* slots = reinterpret_cast<Slot*>(control + size);
    const std::size_t mask = size - 1;
    if (_control != nullptr) {
        // Eight control bytes at a time, taking only the filled slots: a
        // test per slot mispredicts at every other one of a half-full table.
        static_assert(kTagBit == 0x80, "a filled slot's control byte has its top bit set");
        for (std::size_t j = 0; j <= _mask; j += 8) {
            std::uint64_t filled;
            std::memcpy(&filled, _control + j, sizeof filled);
            filled &= 0x8080808080808080u;
            for (; filled != 0; filled &= filled - 1) {
                const std::size_t from = j + ByteOfLowestBit(filled);
                const Slot& slot = _slots[from];
                std::size_t i = slot.hash & mask;
                while (control[i] != 0) i = (i + 1) & mask;
                control[i] = _control[from];
                slots[i] = slot;
            }
        }
        _arena.ReleaseTable(_control, TableBytes(_mask + 1));
    }
    _control = control;
    _slots = slots;
    _mask = mask;
    return true;
}

void AtomTable::ClearAttributeMarks() noexcept {
    if (_control == nullptr) return;
    for (std::size_t i = 0; i <= _mask; ++i) {
        if (_control[i] != 0) _slots[i].atom->attributeMark = 0;
    }
}

const Atom* AtomTable::InternSlow(std::string_view text) noexcept {
    const Atom*& recent = _recent[RecentSlot(text)];
    if (text.size() > 0xFFFFFFFFu) return nullptr;
    if ((_control == nullptr || (_used + 1) * 2 > _mask + 1) && !Grow()) return nullptr;
    const std::uint64_t h = Hash(text);
    const std::uint8_t tag = Tag(h);
    std::size_t i = h & _mask;
    for (;; i = (i + 1) & _mask) {
        const std::uint8_t control = _control[i];
        if (control == 0) break;
        if (control == tag && _slots[i].hash == h && SameBytes(_slots[i].atom->View(), text)) {
            recent = _slots[i].atom;
            return _slots[i].atom;
        }
    }
    void* mem = _arena.Allocate(sizeof(Atom) + text.size(), alignof(Atom));
    if (mem == nullptr) return nullptr;
    Atom* atom = static_cast<Atom*>(mem);
    atom->size = static_cast<std::uint32_t>(text.size());
    atom->checkedName = 0;
    atom->attributeMark = 0;
    if (!text.empty()) std::memcpy(atom + 1, text.data(), text.size());
    _control[i] = tag;
    _slots[i] = Slot{h, atom};
    ++_used;
    recent = atom;
    return atom;
}

}  // namespace qel_detail
