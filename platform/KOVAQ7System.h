// The modeler kind that the host product runs in. The host (and tests) tell
// it with SetSystemType; it is 0 until then. Safe to use from any thread.
#pragma once

#include "KOVAPlatformExport.h"

class KOVA_PLATFORM_API KOVAQ7System {
public:
    static int GetSystemType() noexcept;
    static void SetSystemType(int systemType) noexcept;
};
