#include "Pages.h"

#include "Assert.h"
#include "SmallBlocks.h"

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
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qel_detail {

namespace {

// A chunk this large is about to be filled, by nodes or by one long text:
// on Linux its pages are asked for in one call rather than by a fault at
// each first touch. Kernels before 5.14
// and pages larger than the chunk alignment refuse the advice, which then
// changes nothing; elsewhere the pages come at first touch as usual.
constexpr std::size_t kPrefaultFrom = 256 * 1024;

}  // namespace

void Prefault(char* chunk, std::size_t size) noexcept {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (size >= kPrefaultFrom) (void)madvise(chunk, size & ~(kPageSize - 1), MADV_POPULATE_WRITE);
#else
    (void)chunk;
    (void)size;
#endif
}

namespace {

// Requests left before the failing one; 0 when none fails.
thread_local std::uint64_t tChunkRequestsBeforeFailure = 0;

#if defined(__linux__) && defined(MADV_HUGEPAGE)
// Pages asked for as huge ones where the kernel has them to give
// (transparent huge pages "always" or "madvise"), see kHugePageSize. Only
// whole aligned huge pages can be huge, so they are placed at their
// alignment. Where huge pages are off the advice changes nothing.
char* HugeAlignedPages(std::size_t size) noexcept {
    if (size > ~std::size_t{0} - kHugePageSize) return nullptr;
    const std::size_t padded = size + kHugePageSize;
    void* p = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + kHugePageSize - 1) & ~(kHugePageSize - 1);
    // Both ends that stick out go back; `size` is a whole number of pages.
    if (aligned != start) (void)munmap(p, aligned - start);
    const std::size_t tail = start + padded - (aligned + size);
    if (tail != 0) (void)munmap(reinterpret_cast<void*>(aligned + size), tail);
    (void)madvise(reinterpret_cast<void*>(aligned), size & ~(kHugePageSize - 1), MADV_HUGEPAGE);
    return reinterpret_cast<char*>(aligned);
}
#endif

// `size` a whole number of the system's pages, which come zeroed; huge
// ones where `huge` and the system has them.
char* FreshPages(std::size_t size, bool huge) noexcept {
#ifdef _WIN32
    // Large pages there are locked in memory and need a privilege.
    (void)huge;
    return static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
#else
#  if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (huge && size >= kHugePageSize) return HugeAlignedPages(size);
#  else
    (void)huge;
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

// Tells the system that `pages` hold nothing of value: it may take them
// back whenever it needs memory, and until it does they cost no fault, no
// zeroing and no mapping to use again. False where it has no such advice.
bool AdviseDiscardable(char* pages, std::size_t size) noexcept {
#ifdef _WIN32
    return VirtualAlloc(pages, size, MEM_RESET, PAGE_READWRITE) != nullptr;
#elif defined(__linux__) && defined(MADV_FREE)
    return madvise(pages, size, MADV_FREE) == 0;
#else
    (void)pages;
    (void)size;
    return false;
#endif
}

// Bytes kept by all threads together; for tests, which check that a thread
// that ends leaves nothing behind.
std::atomic<std::size_t> gKeptBytes{0};

// A kept chunk back to the system.
void Release(char* chunk, std::size_t size) noexcept {
    gKeptBytes.fetch_sub(size, std::memory_order_relaxed);
    KOVA_UNPOISON(chunk, size);
    ReleasePages(chunk, size);
}

// Chunks of any size, oldest first. Plain data (see ChunkCache).
template <std::size_t kCapacity>
struct Shelf {
    char* chunks[kCapacity];
    std::size_t sizes[kCapacity];
    std::size_t count;
    std::size_t bytes;

    bool Fits(std::size_t size, std::size_t limit) const noexcept {
        return count < kCapacity && bytes <= limit && size <= limit - bytes;
    }
    void Add(char* chunk, std::size_t size) noexcept {
        chunks[count] = chunk;
        sizes[count] = size;
        ++count;
        bytes += size;
    }
    // Where a chunk of exactly `size` lies, the latest first (its pages are
    // the likeliest still in the caches); count when none.
    std::size_t Find(std::size_t size) const noexcept {
        for (std::size_t i = count; i-- != 0;) {
            if (sizes[i] == size) return i;
        }
        return count;
    }
    std::size_t Largest() const noexcept {
        std::size_t largest = 0;
        for (std::size_t i = 1; i < count; ++i) {
            if (sizes[i] > sizes[largest]) largest = i;
        }
        return largest;
    }
    // The others keep their order, oldest first.
    char* Remove(std::size_t i) noexcept {
        char* chunk = chunks[i];
        bytes -= sizes[i];
        --count;
        std::memmove(chunks + i, chunks + i + 1, (count - i) * sizeof chunks[0]);
        std::memmove(sizes + i, sizes + i + 1, (count - i) * sizeof sizes[0]);
        return chunk;
    }
    void ReleaseOldest() noexcept {
        const std::size_t size = sizes[0];
        Release(Remove(0), size);
    }
    void ReleaseLargest() noexcept {
        const std::size_t largest = Largest();
        const std::size_t size = sizes[largest];
        Release(Remove(largest), size);
    }
    void ReleaseAll() noexcept {
        while (count != 0) {
            --count;
            bytes -= sizes[count];
            Release(chunks[count], sizes[count]);
        }
    }
};

// The pages a thread has given back (chunks and large tables of the
// documents it freed, segments of its parses' stacks), kept for its next
// requests. Fresh pages cost a system call to map, one to unmap (with its
// TLB flush), and a fault and a zeroing per page at first touch; where the
// host takes freed memory back (virtual machines that report free pages),
// a fault in the host too. Sizes go up in powers of two, so the next
// document of a similar size asks for the same sizes again.
//
// What a thread keeps is resident memory of the process, so it is bounded
// by `limit` (KOVAMemory sets it), 64 MiB unless the host says otherwise:
// enough for a document of up to about 18 MB of XML to find all its memory
// again, little beside what a larger one used. Two shelves
// share it: `warm` keeps up to 8 MiB, the smaller sizes first, as they
// are; `spare` keeps the rest, oldest given back first, advised
// discardable, so that the system may take it back when it runs short
// (then a page comes back zeroed, as fresh ones do); until it does, the
// system still counts it as the process's.
//
// Each thread keeps its own, so no lock is taken and no chunk crosses
// threads; what a thread keeps goes back to the system when it ends (see
// CacheOfThisThread).
struct ChunkCache {
    // The chunks of a document double in size, so a few dozen of them add
    // up to kWarmBytes.
    static constexpr std::size_t kWarmCount = 32;
    static constexpr std::size_t kWarmBytes = 8 * 1024 * 1024;
    // A document's largest chunks are 4 MiB: 1 GiB of them.
    static constexpr std::size_t kSpareCount = 256;
    Shelf<kWarmCount> warm;
    Shelf<kSpareCount> spare;
    std::size_t limit = kDefaultKeptPages;

    std::size_t WarmLimit() const noexcept { return limit < kWarmBytes ? limit : kWarmBytes; }
    // Whether `size` more bytes stay within the limit.
    bool Room(std::size_t size) const noexcept {
        const std::size_t kept = warm.bytes + spare.bytes;
        return kept <= limit && size <= limit - kept;
    }
    // Gives back, the spare chunks first, until the kept bytes are within
    // the limit.
    void Trim() noexcept {
        while (spare.count != 0 && !Room(0)) spare.ReleaseOldest();
        while (warm.count != 0 && !Room(0)) warm.ReleaseLargest();
    }
    void ReleaseAll() noexcept {
        warm.ReleaseAll();
        spare.ReleaseAll();
    }
};

#ifdef _WIN32
// Found through the system's slots rather than a thread_local: the MinGW
// runtime frees its thread_local storage before it runs the thread's
// destructors, which would then find a fresh, empty cache and leave the
// kept pages mapped. The callback of a fiber-local slot gets the cache
// when the thread ends, before the DLLs hear of it; a thread-local slot,
// which lasts as long as the thread, then marks the thread as ended, so
// that a document freed later in its end (by a DLL's thread detach, or a
// runtime's thread_local destructors run after it) gives its pages
// straight back instead of opening a cache that nobody closes. The cache
// itself takes pages of its own.
ChunkCache* const kEnded = reinterpret_cast<ChunkCache*>(alignof(ChunkCache));
constexpr std::size_t kCachePages = WholePages(sizeof(ChunkCache));

// FLS_OUT_OF_INDEXES before the first use, where the system has no slot
// left, and once the process (or the library, when it is unloaded) ends.
std::atomic<DWORD> gFiberSlot{FLS_OUT_OF_INDEXES};
std::atomic<DWORD> gThreadSlot{TLS_OUT_OF_INDEXES};

void WINAPI CloseCache(void* data) noexcept {
    auto* cache = static_cast<ChunkCache*>(data);
    if (cache == nullptr || cache == kEnded) return;
    const DWORD thread = gThreadSlot.load(std::memory_order_relaxed);
    if (thread != TLS_OUT_OF_INDEXES) (void)TlsSetValue(thread, kEnded);
    cache->ReleaseAll();
    ReleasePages(reinterpret_cast<char*>(cache), kCachePages);
}

struct CacheSlotsOwner {
    CacheSlotsOwner() noexcept {
        const DWORD fiber = FlsAlloc(&CloseCache);
        const DWORD thread = TlsAlloc();
        if (fiber == FLS_OUT_OF_INDEXES || thread == TLS_OUT_OF_INDEXES) {
            if (fiber != FLS_OUT_OF_INDEXES) FlsFree(fiber);
            if (thread != TLS_OUT_OF_INDEXES) TlsFree(thread);
            return;
        }
        gThreadSlot.store(thread, std::memory_order_relaxed);
        gFiberSlot.store(fiber, std::memory_order_release);
    }
    CacheSlotsOwner(const CacheSlotsOwner&) = delete;
    CacheSlotsOwner& operator=(const CacheSlotsOwner&) = delete;
    // Every thread's cache goes back with the fiber slot (its callback
    // runs for each); what is freed after that goes straight back.
    ~CacheSlotsOwner() {
        const DWORD fiber = gFiberSlot.exchange(FLS_OUT_OF_INDEXES, std::memory_order_acq_rel);
        if (fiber == FLS_OUT_OF_INDEXES) return;
        FlsFree(fiber);
        TlsFree(gThreadSlot.exchange(TLS_OUT_OF_INDEXES, std::memory_order_relaxed));
    }
};

// This thread's cache, made when `make` and there is none; nullptr when
// there is none (or the thread is ending, or no cache can be made): then
// nothing is kept.
ChunkCache* CacheOfThisThread(bool make) noexcept {
    static CacheSlotsOwner owner;
    const DWORD fiber = gFiberSlot.load(std::memory_order_acquire);
    if (fiber == FLS_OUT_OF_INDEXES) return nullptr;
    const DWORD thread = gThreadSlot.load(std::memory_order_relaxed);
    auto* cache = static_cast<ChunkCache*>(TlsGetValue(thread));
    if (cache == kEnded) return nullptr;
    if (cache != nullptr || !make) return cache;
    char* pages = FreshPages(kCachePages, false);
    if (pages == nullptr) return nullptr;
    cache = ::new (pages) ChunkCache{};
    if (!FlsSetValue(fiber, cache) || !TlsSetValue(thread, cache)) {
        (void)FlsSetValue(fiber, nullptr);
        ReleasePages(pages, kCachePages);
        return nullptr;
    }
    return cache;
}
#else
// Plain data, so that it is still there, marked closed, for a document
// freed after the thread's destructors have run.
struct ThreadCache {
    ChunkCache cache;
    bool closed;
};
thread_local ThreadCache tChunkCache{};

struct ChunkCacheCloser {
    ChunkCacheCloser() noexcept = default;
    ChunkCacheCloser(const ChunkCacheCloser&) = delete;
    ChunkCacheCloser& operator=(const ChunkCacheCloser&) = delete;
    ~ChunkCacheCloser() {
        ThreadCache& mine = tChunkCache;
        mine.closed = true;
        mine.cache.ReleaseAll();
    }
};
thread_local ChunkCacheCloser tChunkCacheCloser;

// This thread's cache; nullptr once the thread's destructors have run,
// when nothing is kept. `make` arms the release at the thread's end: a
// thread that only frees documents it did not build arms it as it keeps
// their pages, one that builds them as soon as it asks for memory rather
// than first while its destructors run.
ChunkCache* CacheOfThisThread(bool make) noexcept {
    ThreadCache& mine = tChunkCache;
    if (mine.closed) return nullptr;
    if (make) static_cast<void>(&tChunkCacheCloser);
    return &mine.cache;
}
#endif

// `chunk` (poisoned, counted) on the spare shelf, else back to the system.
// A full shelf gives back what it has kept longest, so sizes that no
// document asks for again do not stay.
void Spare(ChunkCache& cache, char* chunk, std::size_t size) noexcept {
    Shelf<ChunkCache::kSpareCount>& spare = cache.spare;
    if (cache.warm.bytes > cache.limit || size > cache.limit - cache.warm.bytes) {
        Release(chunk, size);
        return;
    }
    while (spare.count == ChunkCache::kSpareCount || !cache.Room(size)) spare.ReleaseOldest();
    // Where the system has no such advice the chunk is kept as it is: the
    // limit bounds it all the same.
    (void)AdviseDiscardable(chunk, size);
    spare.Add(chunk, size);
}

// Keeps `chunk`, which a document no longer uses, or gives it back to the
// system. A full warm shelf makes room by moving larger chunks than this
// one to the spare shelf: every document starts with the small sizes, so
// they serve whatever comes next (a small document after a large one
// would otherwise find the shelf full of the large one's sizes, and map
// and unmap its own chunks at every parse).
void KeepChunk(char* chunk, std::size_t size) noexcept {
    ChunkCache* const kept = CacheOfThisThread(true);
    if (kept == nullptr || size > kept->limit) {
        ReleasePages(chunk, size);
        return;
    }
    ChunkCache& cache = *kept;
    gKeptBytes.fetch_add(size, std::memory_order_relaxed);
#if defined(KOVA_ASSERTIONS)
    // What a document reads after its free, or expects zeroed, shows.
    if (size <= ChunkCache::kWarmBytes) std::memset(chunk, 0xA5, size);
#endif
    KOVA_POISON(chunk, size);
    Shelf<ChunkCache::kWarmCount>& warm = cache.warm;
    const std::size_t warmLimit = cache.WarmLimit();
    while (size <= warmLimit && !warm.Fits(size, warmLimit)) {
        const std::size_t largest = warm.Largest();
        if (warm.sizes[largest] <= size) break;
        const std::size_t largestSize = warm.sizes[largest];
        Spare(cache, warm.Remove(largest), largestSize);
    }
    if (warm.Fits(size, warmLimit)) {
        // The warm shelf is within the limit, so giving back spare chunks
        // makes room.
        while (!cache.Room(size)) cache.spare.ReleaseOldest();
        warm.Add(chunk, size);
    } else {
        Spare(cache, chunk, size);
    }
}

// A kept chunk of exactly `size` bytes, not zeroed; nullptr when none.
char* ReuseChunk(std::size_t size) noexcept {
    ChunkCache* const kept = CacheOfThisThread(true);
    if (kept == nullptr) return nullptr;
    ChunkCache& cache = *kept;
    char* chunk = nullptr;
    const std::size_t warm = cache.warm.Find(size);
    if (warm != cache.warm.count) {
        chunk = cache.warm.Remove(warm);
    } else {
        const std::size_t spare = cache.spare.Find(size);
        if (spare == cache.spare.count) return nullptr;
        chunk = cache.spare.Remove(spare);
    }
    gKeptBytes.fetch_sub(size, std::memory_order_relaxed);
    KOVA_UNPOISON(chunk, size);
    return chunk;
}

}  // namespace

bool ChunkRequestRefused() noexcept {
    if (tChunkRequestsBeforeFailure == 0 || --tChunkRequestsBeforeFailure != 0) return false;
    tChunkRequestsBeforeFailure = 1;
    return true;
}

void FailChunkRequestsFrom(std::uint64_t n) noexcept {
    tChunkRequestsBeforeFailure = n;
}

char* TakePages(std::size_t size, bool& reused, bool huge) noexcept {
    KOVA_ASSERT(size != 0 && size == WholePages(size));
    reused = false;
    if (ChunkRequestRefused()) return nullptr;
    if (char* kept = ReuseChunk(size)) {
        reused = true;
        return kept;
    }
    return FreshPages(size, huge);
}

void GivePages(char* pages, std::size_t size) noexcept {
    KOVA_ASSERT(pages != nullptr && size != 0 && size == WholePages(size));
    KeepChunk(pages, size);
}

void* ResizeBlock(void* block, std::size_t size, std::size_t newSize) noexcept {
    // A new block comes with no size, one to resize with the size it has;
    // a block of no bytes is never asked for.
    KOVA_ASSERT((block == nullptr) == (size == 0) && newSize != 0);
    if (newSize < kSmallBlocksBelow && size < kSmallBlocksBelow)
        return ChunkRequestRefused() ? nullptr : ResizeSmallBlock(block, size, newSize);
    char* resized = nullptr;
    if (newSize < kSmallBlocksBelow) {
        // Shrunk below pages: FreeBlock takes a block of that size as small.
        resized = ChunkRequestRefused() ? nullptr : static_cast<char*>(TakeSmallBlock(newSize));
    } else if (size >= kSmallBlocksBelow && WholePages(newSize) > WholePages(size)) {
        // Pages that grow (a long value in the parser's buffer, the
        // builder's stack of a wide element) keep their place or move
        // whole rather than being copied, where the system can. One block
        // that grows to a huge page's worth is the work of a large
        // document already (an element of a hundred thousand children):
        // huge from then on.
        return GrowPages(static_cast<char*>(block), WholePages(size), WholePages(newSize),
                         newSize >= kHugePageSize);
    } else {
        // Not prefaulted: a block that has just doubled may never fill its
        // second half.
        bool reused = false;
        resized = TakePages(WholePages(newSize), reused);
    }
    if (resized == nullptr) return nullptr;
    if (size != 0) std::memcpy(resized, block, size < newSize ? size : newSize);
    FreeBlock(block, size);
    return resized;
}

#ifdef _WIN32
namespace {

// A growing block reserves this many times its size, and at least
// kLeastReserve: address space costs nothing until it is committed, and
// each time a reservation is used up the block is copied once.
constexpr std::size_t kReserveFactor = 16;
constexpr std::size_t kLeastReserve = std::size_t{256} << 20;

// `size` bytes committed at the start of a reservation for growth; nullptr
// when the system has no memory.
char* ReservedPages(std::size_t size) noexcept {
    std::size_t reserve = size <= ~std::size_t{0} / kReserveFactor ? size * kReserveFactor : size;
    if (reserve < kLeastReserve) reserve = kLeastReserve;
    void* base = VirtualAlloc(nullptr, reserve, MEM_RESERVE, PAGE_READWRITE);
    // Less address space than asked for still holds the block itself.
    if (base == nullptr) base = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_READWRITE);
    if (base == nullptr) return nullptr;
    if (VirtualAlloc(base, size, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        VirtualFree(base, 0, MEM_RELEASE);
        return nullptr;
    }
    return static_cast<char*>(base);
}

}  // namespace
#endif

#ifndef _WIN32
namespace {

// A growing block is not prefaulted, which would make all its room
// resident while the run fills half of it; a fault per page costs about
// as much again as the copy that growing in place saves. Huge pages, where
// asked for and the kernel gives them, take a fault per 2 MiB instead, and
// cost at most one partly filled huge page beyond the run. Only the whole
// aligned huge pages in it can be huge: the advice after each growth takes
// in those the block has gained.
void AdviseGrowingHuge(char* pages, std::size_t size, bool huge) noexcept {
#  if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (huge && size >= kHugePageSize) (void)madvise(pages, size, MADV_HUGEPAGE);
#  else
    (void)pages;
    (void)size;
    (void)huge;
#  endif
}

}  // namespace
#endif

char* TakeGrowingPages(std::size_t size, bool huge) noexcept {
    KOVA_ASSERT(size != 0 && size == WholePages(size));
    if (ChunkRequestRefused()) return nullptr;
    if (char* kept = ReuseChunk(size)) return kept;
#ifdef _WIN32
    (void)huge;
    return ReservedPages(size);
#else
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    AdviseGrowingHuge(static_cast<char*>(p), size, huge);
    return static_cast<char*>(p);
#endif
}

char* GrowPages(char* pages, std::size_t size, std::size_t newSize, bool huge) noexcept {
    KOVA_ASSERT(pages != nullptr && size == WholePages(size) && newSize == WholePages(newSize) &&
                newSize > size);
    if (ChunkRequestRefused()) return nullptr;
    if (char* kept = ReuseChunk(newSize)) {
        std::memcpy(kept, pages, size);
        KeepChunk(pages, size);
        return kept;
    }
#if defined(_WIN32)
    (void)huge;
    // The reservation's pages after the block, when there are enough.
    MEMORY_BASIC_INFORMATION after{};
    if (VirtualQuery(pages + size, &after, sizeof after) == sizeof after && after.AllocationBase == pages &&
        after.State == MEM_RESERVE && after.RegionSize >= newSize - size) {
        return VirtualAlloc(pages + size, newSize - size, MEM_COMMIT, PAGE_READWRITE) != nullptr ? pages
                                                                                                 : nullptr;
    }
    char* moved = ReservedPages(newSize);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, pages, size);
    ReleasePages(pages, size);
    return moved;
#elif defined(__linux__)
    // The pages themselves move, not their bytes.
    void* p = mremap(pages, size, newSize, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) return nullptr;
    AdviseGrowingHuge(static_cast<char*>(p), newSize, huge);
    return static_cast<char*>(p);
#else
    (void)huge;
    void* p = mmap(nullptr, newSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    std::memcpy(p, pages, size);
    ReleasePages(pages, size);
    return static_cast<char*>(p);
#endif
}

void SetKeptPagesLimit(std::size_t bytes) noexcept {
    ChunkCache* const cache = CacheOfThisThread(true);
    if (cache == nullptr) return;
    cache->limit = bytes;
    cache->Trim();
}

std::size_t KeptPagesLimit() noexcept {
    const ChunkCache* const cache = CacheOfThisThread(false);
    return cache == nullptr ? kDefaultKeptPages : cache->limit;
}

std::size_t KeptPages() noexcept {
    const ChunkCache* const cache = CacheOfThisThread(false);
    return cache == nullptr ? 0 : cache->warm.bytes + cache->spare.bytes;
}

void GiveBackKeptPages() noexcept {
    if (ChunkCache* const cache = CacheOfThisThread(false)) cache->ReleaseAll();
}

std::size_t KeptPagesOfAllThreads() noexcept {
    return gKeptBytes.load(std::memory_order_relaxed);
}

void FreeBlock(void* block, std::size_t size) noexcept {
    if (block == nullptr) return;
    if (size < kSmallBlocksBelow) {
        FreeSmallBlock(block);
    } else {
        GivePages(static_cast<char*>(block), WholePages(size));
    }
}

}  // namespace qel_detail
