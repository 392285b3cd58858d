#include "Pages.h"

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
#include <cstring>

namespace qel_detail {

namespace {

// A chunk this large is about to be filled, by nodes or by one long text:
// on Linux its pages are asked for in one call, far cheaper than a fault at
// each first touch (about an eighth of a large parse). Kernels before 5.14
// and pages larger than the chunk alignment refuse the advice, which then
// changes nothing; elsewhere the pages come at first touch as usual.
constexpr std::size_t kPrefaultFrom = 256 * 1024;

}  // namespace

void Prefault(char* chunk, std::size_t size) noexcept {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (size >= kPrefaultFrom) (void)madvise(chunk, size & ~(kNodePageSize - 1), MADV_POPULATE_WRITE);
#else
    (void)chunk;
    (void)size;
#endif
}

namespace {

// Requests left before the failing one; 0 when none fails.
thread_local std::uint64_t tChunkRequestsBeforeFailure = 0;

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

// The pages a thread has given back (chunks and large tables of the
// documents it freed, segments of its parses' stacks), kept for
// its next ones. Fresh pages cost a system call to map, one to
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

// Gives the kept chunk at `i` back to the system.
void DropChunk(ChunkCache& cache, std::size_t i) noexcept {
    KOVA_UNPOISON(cache.chunks[i], cache.sizes[i]);
    ReleasePages(cache.chunks[i], cache.sizes[i]);
    cache.bytes -= cache.sizes[i];
    --cache.count;
    cache.chunks[i] = cache.chunks[cache.count];
    cache.sizes[i] = cache.sizes[cache.count];
}

// Whether the cache took `chunk`, which a document no longer uses. A full
// cache makes room by giving back larger chunks than this one: every
// document starts with the small sizes, so they serve whatever comes next
// (a small document after a large one would otherwise find the cache full
// of the large one's sizes, and map and unmap its own chunks at every
// parse), while the largest are the cheapest to take fresh for what they
// hold. A document larger than the cache then keeps its first chunks warm
// from one parse to the next.
bool KeepChunk(char* chunk, std::size_t size) noexcept {
    ChunkCache& cache = tChunkCache;
    if (cache.closed || size > ChunkCache::kBytes) return false;
    while (cache.count == ChunkCache::kCount || size > ChunkCache::kBytes - cache.bytes) {
        std::size_t largest = 0;
        for (std::size_t i = 1; i < cache.count; ++i) {
            if (cache.sizes[i] > cache.sizes[largest]) largest = i;
        }
        if (cache.sizes[largest] <= size) return false;
        DropChunk(cache, largest);
    }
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

}  // namespace

bool ChunkRequestRefused() noexcept {
    if (tChunkRequestsBeforeFailure == 0 || --tChunkRequestsBeforeFailure != 0) return false;
    tChunkRequestsBeforeFailure = 1;
    return true;
}

void FailChunkRequestsFrom(std::uint64_t n) noexcept {
    tChunkRequestsBeforeFailure = n;
}

char* TakePages(std::size_t size, bool& reused) noexcept {
    reused = false;
    if (ChunkRequestRefused()) return nullptr;
    if (char* kept = ReuseChunk(size)) {
        reused = true;
        return kept;
    }
    return FreshPages(size);
}

void GivePages(char* pages, std::size_t size) noexcept {
    if (!KeepChunk(pages, size)) ReleasePages(pages, size);
}

}  // namespace qel_detail
