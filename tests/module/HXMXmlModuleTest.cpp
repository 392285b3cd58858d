#include "HXMXmlVersion.h"

#include <gtest/gtest.h>

#include <cstring>

#ifdef _WIN32
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

extern "C" int TOLVERA_PLX2_INTERNAL_KOVAHxmXML();

namespace {

using Marker = int (*)();

// The host finds the marker by name in the loaded library, not through a
// header, so look it up the same way.
Marker FindMarker() {
#ifdef _WIN32
    HMODULE library = GetModuleHandleA("KOVAHxmXML.dll");
    if (library == nullptr) library = GetModuleHandleA("libKOVAHxmXML.dll");
    if (library == nullptr) return nullptr;
    return reinterpret_cast<Marker>(
        reinterpret_cast<void*>(GetProcAddress(library, "TOLVERA_PLX2_INTERNAL_KOVAHxmXML")));
#else
    void* symbol = dlsym(RTLD_DEFAULT, "TOLVERA_PLX2_INTERNAL_KOVAHxmXML");
    Marker marker = nullptr;
    static_assert(sizeof marker == sizeof symbol);
    std::memcpy(&marker, &symbol, sizeof marker);
    return marker;
#endif
}

TEST(HXMXmlModule, MarkerIsExportedByNameAndGivesOne) {
    const Marker marker = FindMarker();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker(), 1);
    EXPECT_EQ(TOLVERA_PLX2_INTERNAL_KOVAHxmXML(), 1);
}

// The display names exist from the library's load on, before any other
// call into it.
TEST(HXMXmlModule, LoadingBuildsTheVersionDisplayNames) {
    EXPECT_EQ(HXMXmlVersion().GetVersionDisplayName().Str(), "10.0.0");
}

}  // namespace
