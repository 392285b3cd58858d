// Prepares the environment in which platform services are created. Built
// and destroyed around document creation; Initialize() makes sure, once per
// process and from any thread, that the DOM layer's XML engine is ready.
// Nothing ever calls the engine's global clean-up: a host may share it.
#pragma once

#include "KOVAPlatformExport.h"

class KOVA_PLATFORM_API KOVAHXMInitialize {
public:
    bool SetTvEnvWithoutTvPreq() noexcept;  // always true
    bool Initialize() noexcept;             // always true
};
