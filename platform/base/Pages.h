// Internal: whole pages of the system's, for the memory of documents (the
// arena's chunks and large tables) and of parses (the parser's stack).
// Taking them from the system rather than from the heap keeps what a parse
// costs independent of what the host's heap holds. A thread keeps some of
// the pages given back, up to a limit, for its next requests of the same
// size (see Pages.cpp), so the sizes asked for are best few and repeated:
// powers of two.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel_detail {

// The unit of WholePages: the smallest page of the systems we run on. A
// document's node pages are this size too (see DomStorage.h).
constexpr std::size_t kPageSize = 4096;

// The sizes of regular chunks: a document's arena and the parser's stack
// both start with the first and double up to the largest, so the pages
// either gives back serve the other.
constexpr std::size_t kFirstChunk = 16 * 1024;
constexpr std::size_t kLargestChunk = 4 * 1024 * 1024;
// From this size memory that grows as it fills (the builder's stacks, the
// parser's buffers) is whole pages rather than heap: a block this large
// that the heap gives back to the system costs the next parse a fault per
// page again.
constexpr std::size_t kPagesFrom = 64 * 1024;

// `size` rounded up to whole pages.
constexpr std::size_t WholePages(std::size_t size) noexcept {
    return (size + kPageSize - 1) & ~(kPageSize - 1);
}

// Huge pages (2 MiB on Linux where it has them) come with one fault instead
// of 512 and spare TLB misses, but each may take milliseconds to come where
// the system first assembles one from scattered free pages (compaction), or
// where a virtual machine's host has taken back the free blocks they are
// made of (free page reporting) and gives them back only at the first
// touch; small pages come from smaller free blocks, which neither touches.
// Only an owner that holds kHugePagesFrom bytes already (a large document)
// asks for them, where the faults they spare are many; a small one never
// waits for them, and loses less than a millisecond.
constexpr std::size_t kHugePageSize = 2 * 1024 * 1024;
constexpr std::size_t kHugePagesFrom = 8 * 1024 * 1024;
// Whether `size` more bytes for an owner that holds `held` bytes are asked
// for as huge pages.
constexpr bool AsksForHugePages(std::size_t size, std::size_t held) noexcept {
    return size >= kHugePageSize && held >= kHugePagesFrom;
}

// `size` bytes, a whole number of pages: pages this thread gave back of
// exactly that size when it has them (`reused` then set; their content is
// whatever was left there), else fresh ones, zeroed, as huge pages where
// `huge` and the system has them (see AsksForHugePages); nullptr when the
// request is refused (see FailChunkRequestsFrom) or the system has none.
char* TakePages(std::size_t size, bool& reused, bool huge = false) noexcept;
// Pages from TakePages, with the same `size`: kept by this thread for its
// next requests while it has room, else given back to the system.
void GivePages(char* pages, std::size_t size) noexcept;
// Fresh pages about to be filled at once, when they are many, asked for in
// one call instead of a fault at each first touch.
void Prefault(char* pages, std::size_t size) noexcept;

// A block of whole pages for one long run of bytes that grows as it fills
// (a long text of a document), to give back with GivePages. Growing it
// copies nothing where the system can put the pages elsewhere in the
// address space (Linux remaps them) or has room reserved after it (Windows
// commits more of a reservation, and copies only once that is used up), so
// a run and its copy are not in memory together. Pages this thread gave
// back of exactly the size asked for are taken first, and copied into when
// growing: those are the process's memory already, and cost no fault. The
// sizes are best powers of two, as for chunks. Each is refused like a chunk
// (see FailChunkRequestsFrom); nullptr when refused or when the system has
// none. Where `huge`, fresh pages are advised as huge ones (see
// AsksForHugePages).
char* TakeGrowingPages(std::size_t size, bool huge = false) noexcept;
// `pages`, of `size` bytes, from TakePages, TakeGrowingPages or this, grown to
// `newSize` (more, and a whole number of pages): the same address or
// another, with the content kept and the old address no longer valid, the
// pages gained advised as huge ones where `huge`. nullptr, with `pages`
// unchanged, when refused or when the system has no memory.
char* GrowPages(char* pages, std::size_t size, std::size_t newSize, bool huge = false) noexcept;

// Below this size a block is carved from pages of the thread's (see
// SmallBlocks.h); from it on, it is pages of its own. Neither is the C
// heap's: glibc merges the small blocks freed before (a host's tree of
// millions of nodes) at the first large request or the first release of a
// block beside its free space, and whoever does that first pays for all of
// them.
constexpr std::size_t kSmallBlocksBelow = 1024;

// `block` (nullptr for a new one) of `size` bytes resized to `newSize`,
// not zeroed, its content kept up to the smaller size: a small block below
// kSmallBlocksBelow, which only the thread that took it may resize or free,
// else pages (see TakePages). Precondition (asserted): `size` is 0 exactly
// when `block` is nullptr, and `newSize` is not 0. Refused like a chunk
// (see FailChunkRequestsFrom); nullptr, with `block` unchanged, when
// refused or when the system has no memory.
void* ResizeBlock(void* block, std::size_t size, std::size_t newSize) noexcept;
// `block` of `size` bytes, from ResizeBlock; nullptr does nothing.
void FreeBlock(void* block, std::size_t size) noexcept;

// How many bytes of the pages given back a thread keeps unless told
// otherwise.
constexpr std::size_t kDefaultKeptPages = std::size_t{64} << 20;
// The calling thread keeps at most `bytes` of the pages given back from
// now; what it keeps beyond goes back to the system at once.
void SetKeptPagesLimit(std::size_t bytes) noexcept;
std::size_t KeptPagesLimit() noexcept;
// The bytes the calling thread keeps now.
std::size_t KeptPages() noexcept;
// Everything the calling thread keeps, back to the system now; the limit
// stays.
void GiveBackKeptPages() noexcept;
// The bytes all threads keep together. For tests: a thread that ends takes
// its share with it.
std::size_t KeptPagesOfAllThreads() noexcept;

// Whether this thread's current request for memory is to fail, as the
// following function arranges; counts the request.
bool ChunkRequestRefused() noexcept;
// For tests of allocation failure: the `n`-th request for a chunk that
// this thread makes from now (1: the next one), and every request after
// it, fails as if the system had no memory left; 0 lets every request
// through again. Tables of their own, scratch memory and the parser's
// stack count as chunk requests too, so this reaches every place a parse
// can run out.
// Internal: only code built with the platform's objects can call it.
void FailChunkRequestsFrom(std::uint64_t n) noexcept;

}  // namespace qel_detail
