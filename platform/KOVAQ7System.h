// The modeler kind that the host product runs in. The host (and tests) tell
// it with SetSystemType; it is 0 until then. Safe to use from any thread.
#pragma once

#include "KOVAPlatformExport.h"

class KOVA_PLATFORM_API KOVAQ7System {
public:
    // The modeler kinds the library tells apart.
    static constexpr int kTelm = 1;
    static constexpr int kHxm = 2;
    static constexpr int kFerromold = 3;

    static int GetSystemType() noexcept;
    static void SetSystemType(int systemType) noexcept;
};
