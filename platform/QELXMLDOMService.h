// The DOM service's entry point: creates document builders by class
// identifier.
#pragma once

#include "KOVAPlatformExport.h"
#include "QELIXMLDOMDocumentBuilder.h"

struct QELCLSID {
    unsigned long long high;
    unsigned long long low;
    friend constexpr bool operator==(const QELCLSID& a, const QELCLSID& b) noexcept {
        return a.high == b.high && a.low == b.low;
    }
};

// The DOM implementation of this platform.
inline constexpr QELCLSID CLSID_XML4C_DOM{0x4b4f5641584d4c34ULL, 0x43444f4d00000001ULL};

// Fills `builder` with a new builder; an unknown identifier gives a negative
// status and leaves `builder` unchanged.
KOVA_PLATFORM_API int CreateQELIXMLDOMDocumentBuilder(const QELCLSID& classID,
                                                      QELIXMLDOMDocumentBuilder_var& builder);
