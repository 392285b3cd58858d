/*
 * Checks KOVA_ASSERT in whichever form the build selects: fatal with the condition's text, or
 * leaving the condition unevaluated.
 */
#include "Assert.h"

#include <gtest/gtest.h>

// Sanitizer builds check invariants whatever their build type.
#if (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)) && !defined(KOVA_ASSERTIONS)
#  error "sanitizer builds must assert invariants"
#endif

namespace {

#if defined(KOVA_ASSERTIONS)

TEST(Assert, ABrokenInvariantStopsTheProcessNamingIt) {
    // The death check's child runs this test afresh instead of continuing from a bare fork, which
    // other threads could upset.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int parts = 2;
    KOVA_ASSERT(parts == 2);
    EXPECT_DEATH(KOVA_ASSERT(parts == 3), "broken invariant: parts == 3");
}

#else

TEST(Assert, ReleaseBuildsDoNotEvaluateTheCondition) {
    int evaluated = 0;
    // Evaluating this would leave 1 in the counter.
    KOVA_ASSERT(++evaluated == 0);
    EXPECT_EQ(evaluated, 0);
}

#endif

}  // namespace
