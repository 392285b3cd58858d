/*
 * Checks the result type around a long code: a default result and KOVA_S_OK count as success,
 * codes can be assigned and compared, and &= folds a chain of results into one.
 */
#include "KOVAResult.h"

#include <gtest/gtest.h>

namespace {

TEST(KOVAResult, SuccessAndFailureCodes) {
    EXPECT_TRUE(KOVAResult().IsSuccess());
    EXPECT_TRUE(KOVAResult(KOVA_S_OK).IsSuccess());
    EXPECT_FALSE(KOVAResult(KOVA_E_FAIL).IsSuccess());
    KOVAResult r;
    r = KOVA_E_FAIL;
    EXPECT_EQ(r.GetCode(), KOVA_E_FAIL);
    EXPECT_EQ(r, KOVAResult(KOVA_E_FAIL));
    EXPECT_NE(r, KOVAResult(KOVA_S_OK));
}

TEST(KOVAResult, GatheringKeepsTheFirstFailure) {
    struct Case {
        const char* name;
        long left;
        long right;
        long expected;
    };
    const Case cases[] = {
        {"ok and ok", KOVA_S_OK, KOVA_S_OK, KOVA_S_OK},
        {"ok then failure", KOVA_S_OK, KOVA_E_FAIL, KOVA_E_FAIL},
        {"failure then ok", KOVA_E_FAIL, KOVA_S_OK, KOVA_E_FAIL},
        {"failure then failure", KOVA_E_FAIL, KOVA_E_FAIL, KOVA_E_FAIL},
        {"first failure code wins", KOVA_E_FAIL, 0x1000002L, KOVA_E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KOVAResult r(c.left);
        // A failure on the left stays, so KOVA_E_FAIL with 0x1000002 gives KOVA_E_FAIL; a success
        // on the left takes the right code.
        r &= KOVAResult(c.right);
        EXPECT_EQ(r.GetCode(), c.expected);
    }

    // A chain of steps in which one in the middle fails.
    KOVAResult gathered;
    int stepsRun = 0;
    for (const long step : {KOVA_S_OK, KOVA_E_FAIL, KOVA_S_OK}) {
        gathered &= KOVAResult(step);
        ++stepsRun;
    }
    // Folding does not cut the loop short: the step after the failure runs too, and its KOVA_S_OK
    // must not clear the failure.
    EXPECT_EQ(stepsRun, 3);
    EXPECT_FALSE(gathered.IsSuccess());
}

}  // namespace
