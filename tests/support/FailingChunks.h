// For tests of running out of memory: while one lives, this thread's
// requests for memory fail from the n-th on (1: the next one), as if the
// system had none left; when it goes, every request is let through again,
// even if the test fails in between.
#pragma once

#include "Pages.h"

#include <cstdint>

class FailingChunks {
public:
    explicit FailingChunks(std::uint64_t n) noexcept { qel_detail::FailChunkRequestsFrom(n); }
    ~FailingChunks() { qel_detail::FailChunkRequestsFrom(0); }
    FailingChunks(const FailingChunks&) = delete;
    FailingChunks& operator=(const FailingChunks&) = delete;
};
