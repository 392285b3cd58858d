#include "SmallBlocks.h"

#include "Assert.h"
#include "Pages.h"

#if defined(__SANITIZE_ADDRESS__)
#  include <sanitizer/asan_interface.h>
#  define KOVA_SMALL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#  define KOVA_SMALL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    include <sanitizer/asan_interface.h>
#    define KOVA_SMALL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#    define KOVA_SMALL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#  endif
#endif
#ifndef KOVA_SMALL_POISON
#  define KOVA_SMALL_POISON(p, n) static_cast<void>(0)
#  define KOVA_SMALL_UNPOISON(p, n) static_cast<void>(0)
#endif

#include <cstdint>
#include <cstring>

namespace qel_detail {

namespace {

// Blocks of 16, 32, ..., 1024 bytes, each behind a header of its own. The
// sizes asked for double as the containers grow, so a class fits them.
constexpr unsigned kClasses = 7;
constexpr std::size_t kSmallest = 16;
static_assert((kSmallest << (kClasses - 1)) >= kSmallBlocksBelow, "every small block has a class");

// The class, and the thread's pool, which a free checks in debug builds:
// the blocks are this thread's alone.
struct Header {
    std::uint32_t sizeClass;
    std::uint32_t unused;
    const void* owner;
};
static_assert(sizeof(Header) == 16, "blocks keep the heap's alignment");

// At the start of each run of pages the blocks are carved from.
struct Run {
    Run* previous;
    std::size_t size;
};
static_assert(sizeof(Run) == 16, "blocks keep the heap's alignment");

constexpr std::size_t kFirstRun = 16 * 1024;
constexpr std::size_t kLargestRun = 256 * 1024;

// Plain data, so that it needs no destructor at thread end: by then the
// thread holds no block, and so no page.
struct Pool {
    char* free[kClasses];  // freed blocks of each class, linked through their first bytes
    char* cur;             // the rest of the newest run
    char* end;
    Run* runs;
    std::size_t pages;
    std::size_t nextRun;
    std::size_t live;
};
thread_local Pool tPool{};

unsigned ClassOf(std::size_t size) noexcept {
    unsigned c = 0;
    while ((kSmallest << c) < size) ++c;
    return c;
}

constexpr std::size_t BlockBytes(unsigned sizeClass) noexcept {
    return sizeof(Header) + (kSmallest << sizeClass);
}

bool NewRun(Pool& pool) noexcept {
    const std::size_t size = pool.nextRun == 0 ? kFirstRun : pool.nextRun;
    bool reused = false;
    char* pages = TakePages(size, reused);
    if (pages == nullptr) return false;
    auto* run = reinterpret_cast<Run*>(pages);
    run->previous = pool.runs;
    run->size = size;
    pool.runs = run;
    pool.pages += size;
    pool.cur = pages + sizeof(Run);
    pool.end = pages + size;
    KOVA_SMALL_POISON(pool.cur, size - sizeof(Run));
    pool.nextRun = size < kLargestRun ? size * 2 : kLargestRun;
    return true;
}

// Every run back, once no block is left in any.
void ReleaseRuns(Pool& pool) noexcept {
    while (pool.runs != nullptr) {
        Run* run = pool.runs;
        pool.runs = run->previous;
        const std::size_t size = run->size;
        KOVA_SMALL_UNPOISON(run, size);
        GivePages(reinterpret_cast<char*>(run), size);
    }
    pool = Pool{};
}

}  // namespace

void* TakeSmallBlock(std::size_t size) noexcept {
    KOVA_ASSERT(size != 0 && size < kSmallBlocksBelow);
    Pool& pool = tPool;
    const unsigned c = ClassOf(size);
    const std::size_t bytes = BlockBytes(c);
    char* block = pool.free[c];
    if (block != nullptr) {
        KOVA_SMALL_UNPOISON(block, bytes);
        std::memcpy(&pool.free[c], block + sizeof(Header), sizeof(char*));
    } else {
        if (static_cast<std::size_t>(pool.end - pool.cur) < bytes && !NewRun(pool)) return nullptr;
        block = pool.cur;
        pool.cur += bytes;
        KOVA_SMALL_UNPOISON(block, bytes);
    }
    const Header header{c, 0, &pool};
    std::memcpy(block, &header, sizeof header);
    ++pool.live;
    return block + sizeof(Header);
}

void* ResizeSmallBlock(void* block, std::size_t size, std::size_t newSize) noexcept {
    if (block == nullptr) return TakeSmallBlock(newSize);
    Header header;
    std::memcpy(&header, static_cast<char*>(block) - sizeof(Header), sizeof header);
    if (ClassOf(newSize) == header.sizeClass) return block;
    void* resized = TakeSmallBlock(newSize);
    if (resized == nullptr) return nullptr;
    std::memcpy(resized, block, size < newSize ? size : newSize);
    FreeSmallBlock(block);
    return resized;
}

void FreeSmallBlock(void* block) noexcept {
    if (block == nullptr) return;
    Pool& pool = tPool;
    char* start = static_cast<char*>(block) - sizeof(Header);
    Header header;
    std::memcpy(&header, start, sizeof header);
    KOVA_ASSERT(header.owner == &pool && header.sizeClass < kClasses && pool.live != 0);
    std::memcpy(start + sizeof(Header), &pool.free[header.sizeClass], sizeof(char*));
    pool.free[header.sizeClass] = start;
    KOVA_SMALL_POISON(start, BlockBytes(header.sizeClass));
    if (--pool.live == 0) ReleaseRuns(pool);
}

std::size_t SmallBlocksHeld() noexcept {
    return tPool.live;
}

std::size_t SmallBlockPagesHeld() noexcept {
    return tPool.pages;
}

}  // namespace qel_detail
