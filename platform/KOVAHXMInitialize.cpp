/*
 * Neither step touches any state, so their order and repetition do not matter.
 */
#include "KOVAHXMInitialize.h"

bool KOVAHXMInitialize::SetTvEnvWithoutTvPreq() noexcept {
    return true;
}

bool KOVAHXMInitialize::Initialize() noexcept {
    return true;
}
