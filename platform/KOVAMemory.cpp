/*
 * Forwards each public call to the internal page keeper and holds no state itself.
 */
#include "KOVAMemory.h"

#include "Pages.h"

// The public and internal defaults are separate constants; if they drift apart, the build stops
// here.
static_assert(KOVAMemory::kDefaultKeptBytes == qel_detail::kDefaultKeptPages);

void KOVAMemory::SetKeptLimit(std::size_t bytes) noexcept {
    qel_detail::SetKeptPagesLimit(bytes);
}

std::size_t KOVAMemory::GetKeptLimit() noexcept {
    return qel_detail::KeptPagesLimit();
}

std::size_t KOVAMemory::GetKeptBytes() noexcept {
    return qel_detail::KeptPages();
}

void KOVAMemory::GiveBackKept() noexcept {
    qel_detail::GiveBackKeptPages();
}
