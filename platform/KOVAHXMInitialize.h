// Prepares the environment in which platform services are created. Built
// and destroyed around document creation. The DOM layer needs no global
// set-up (its parser keeps no state between parses), so both steps only
// report success.
#pragma once

#include "KOVAPlatformExport.h"

class KOVA_PLATFORM_API KOVAHXMInitialize {
public:
    bool SetTvEnvWithoutTvPreq() noexcept;  // always true
    bool Initialize() noexcept;             // always true
};
