/*
 * Gives the format version as numbers, text or display name, and the product version as text. The
 * stored identifier indexes both kVersionNumbers and the display-name table, so both must keep the
 * order of the enum. The names are objects built in raw static storage: they exist only between
 * BuildVersionDisplayNames and DestroyVersionDisplayNames, and g_displayNames is non-null just for
 * that time.
 */
#include "HXMXmlVersion.h"

#include "HXMXmlVersionNames.h"

#include <array>
#include <cstdio>
#include <new>

namespace {

struct VersionNumbers {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t patch;
};

// Indexed by HXMXmlVersionID.
constexpr VersionNumbers kVersionNumbers[] = {
    {0, 0, 0},   // Unknown
    {0, 0, 0},   // Current
    {0, 0, 0},   // NotPublished
    {10, 0, 0},  // 10_0_0
};

// Both product version strings are formatted from these four numbers: 2021, 1, 0 and 1 give "2021
// 1.0.1".
constexpr int kProductYear = 2021;
constexpr int kProductMajor = 1;
constexpr int kProductMinor = 0;
constexpr int kProductPatch = 1;

using DisplayNameTable = std::array<QELUnicodeString, 4>;

// The table lives in static storage that has no destructor of its own, so
// that only the module's load and unload hooks decide when it exists,
// whatever order the C++ runtime runs the library's static objects in.
alignas(DisplayNameTable) unsigned char g_displayNameStorage[sizeof(DisplayNameTable)];
DisplayNameTable* g_displayNames = nullptr;

}  // namespace

namespace hxmxml_detail {

void BuildVersionDisplayNames() {
    if (g_displayNames != nullptr) return;
    // The pointer is set only after all four names are built; if building one throws, it stays
    // null and a later call can try again.
    g_displayNames = ::new (static_cast<void*>(g_displayNameStorage))
        DisplayNameTable{QELUnicodeString("Unknown"), QELUnicodeString("Current"),
                         QELUnicodeString("Not Published"), QELUnicodeString("10.0.0")};
}

void DestroyVersionDisplayNames() noexcept {
    if (g_displayNames == nullptr) return;
    // An object made by placement new needs its destructor called by hand. The null pointer then
    // lets a later build start afresh and makes a second destroy do nothing.
    g_displayNames->~DisplayNameTable();
    g_displayNames = nullptr;
}

}  // namespace hxmxml_detail

HXMXmlVersion::HXMXmlVersion() noexcept : _versionID(HXMXmlVersion_10_0_0) {}

// The constructors store 3 and copying takes over a stored value, so `_versionID` stays inside the
// four-entry tables and the lookups below need no range check.
HXMXmlVersion::HXMXmlVersion(HXMXmlVersionID /*versionID*/) noexcept : _versionID(HXMXmlVersion_10_0_0) {}

HXMXmlVersion::HXMXmlVersion(const HXMXmlVersion& other) noexcept = default;

HXMXmlVersion& HXMXmlVersion::operator=(const HXMXmlVersion& other) noexcept {
    if (this != &other) _versionID = other._versionID;
    return *this;
}

HXMXmlVersion::~HXMXmlVersion() = default;

KOVAResult HXMXmlVersion::GetVersion(unsigned int& major, unsigned int& minor,
                                     unsigned int& patch) const noexcept {
    const VersionNumbers& numbers = kVersionNumbers[_versionID];
    major = numbers.major;
    minor = numbers.minor;
    patch = numbers.patch;
    return KOVA_S_OK;
}

QELUnicodeString HXMXmlVersion::GetVersionAsString() const {
    const VersionNumbers& numbers = kVersionNumbers[_versionID];
    // Three ints of at most 11 characters each and two dots need 36 bytes with the terminator, so
    // nothing is cut off.
    char buffer[96] = {};
    std::snprintf(buffer, sizeof buffer, "%d.%d.%d", static_cast<int>(numbers.major),
                  static_cast<int>(numbers.minor), static_cast<int>(numbers.patch));
    return QELUnicodeString(buffer);
}

QELUnicodeString HXMXmlVersion::GetVersionDisplayName() const {
    if (g_displayNames == nullptr) return QELUnicodeString();
    return (*g_displayNames)[_versionID];
}

HXMXmlVersion::HXMXmlVersionID HXMXmlVersion::GetVersionID() const noexcept {
    return _versionID;
}

QELUnicodeString HXMXmlVersion::GetCurrentProductVersionAsString() {
    char buffer[128] = {};
    std::snprintf(buffer, sizeof buffer, "%d %d.%d.%d", kProductYear, kProductMajor, kProductMinor,
                  kProductPatch);
    return QELUnicodeString(buffer);
}

QELUnicodeString HXMXmlVersion::GetCurrentProductVersionDisplayString() {
    char buffer[128] = {};
    std::snprintf(buffer, sizeof buffer, "Ulmarc 3D Bridgeon Velaport %d %d.%d.%d", kProductYear,
                  kProductMajor, kProductMinor, kProductPatch);
    return QELUnicodeString(buffer);
}
