// Sizes of the very large and hostile documents. The ordinary run uses the
// smallest size that still shows what a test checks; the tests labelled
// "stress" run the same programs with KOVA_STRESS set, at the full size
// that shows what only size shows (a recursion that would overflow the
// stack, a cost that would grow faster than the input).
#pragma once

#include <cstdlib>
#include <cstring>

inline bool StressRun() {
    const char* value = std::getenv("KOVA_STRESS");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

template <class T>
T StressSize(T ordinary, T stress) {
    return StressRun() ? stress : ordinary;
}
