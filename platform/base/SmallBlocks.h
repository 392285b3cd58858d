// Internal: the blocks below kSmallBlocksBelow that ResizeBlock gives (see
// Pages.h), carved from whole pages by the thread that asks: the parser's
// and the serializer's names, small arrays and map nodes. None comes from
// the C heap, whose first release of a block beside its free space merges
// every small block the host freed before (glibc's consolidation), so what
// a parse costs does not depend on what the host did. A block is freed by
// the thread that took it. Once a thread holds none, its pages go back (see
// GivePages), so nothing stays between one parse and the next but what the
// page cache keeps.
#pragma once

#include <cstddef>

namespace qel_detail {

// `size` bytes (below kSmallBlocksBelow, not zero) of this thread's, not zeroed;
// nullptr when the system has no pages left. Not counted as a request (see
// ChunkRequestRefused): ResizeBlock counts it.
void* TakeSmallBlock(std::size_t size) noexcept;
// `block` of `size` bytes from TakeSmallBlock resized to `newSize` (both
// below kSmallBlocksBelow), its content kept up to the smaller size; nullptr, with
// `block` unchanged, when the system has no pages left.
void* ResizeSmallBlock(void* block, std::size_t size, std::size_t newSize) noexcept;
// `block` from TakeSmallBlock or ResizeSmallBlock, on the thread that took
// it; nullptr does nothing.
void FreeSmallBlock(void* block) noexcept;
// The blocks this thread holds now, and the pages they are carved from: for
// tests.
std::size_t SmallBlocksHeld() noexcept;
std::size_t SmallBlockPagesHeld() noexcept;

}  // namespace qel_detail
