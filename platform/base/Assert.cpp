/*
 * Prints the place and text of a failed KOVA_ASSERT, then aborts; compiled only where
 * KOVA_ASSERTIONS is defined.
 */
#include "Assert.h"

#if defined(KOVA_ASSERTIONS)
#  include <cstdio>
#  include <cstdlib>

namespace qel_detail {

void AssertionFailed(const char* condition, const char* file, int line) noexcept {
    std::fprintf(stderr, "%s:%d: broken invariant: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

}  // namespace qel_detail
#endif
