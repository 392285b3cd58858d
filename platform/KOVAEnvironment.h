// Access to the process environment (through the wide API on Windows, so
// non-ASCII values survive).
#pragma once

#include "KOVAPlatformExport.h"
#include "KOVAResult.h"
#include "KOVAString.h"

class KOVA_PLATFORM_API KOVAEnvironment {
public:
    // The variable's value and KOVA_S_OK; an empty value and KOVA_E_FAIL when
    // the variable is not set or `name` is null or empty.
    static KOVAResult GetVariable(const char* name, KOVAString& value);
};
