// The version of the XML format that a document follows, and the version of
// the product that writes the documents. A plain value: it owns nothing and
// copies are independent.
#pragma once

#include "HXMXmlExport.h"
#include "KOVAResult.h"
#include "QELUnicodeString.h"

#include <cstdint>

class KOVAHXMXML_API HXMXmlVersion {
public:
    enum HXMXmlVersionID : std::uint32_t {
        HXMXmlVersion_Unknown = 0,
        HXMXmlVersion_Current = 1,
        HXMXmlVersion_NotPublished = 2,
        HXMXmlVersion_10_0_0 = 3,
    };

    // Every constructor settles on HXMXmlVersion_10_0_0: the only format this
    // product writes. An identifier given to the constructor is not kept.
    // The one from an identifier is implicit, so that
    // `HXMXmlVersion v = HXMXmlVersion::HXMXmlVersion_10_0_0;` builds.
    HXMXmlVersion() noexcept;
    HXMXmlVersion(HXMXmlVersionID versionID) noexcept;
    HXMXmlVersion(const HXMXmlVersion& other) noexcept;
    HXMXmlVersion& operator=(const HXMXmlVersion& other) noexcept;
    virtual ~HXMXmlVersion();

    // Fills major, minor and patch of the version; always KOVA_S_OK.
    KOVAResult GetVersion(unsigned int& major, unsigned int& minor, unsigned int& patch) const noexcept;
    // "major.minor.patch", e.g. "10.0.0".
    QELUnicodeString GetVersionAsString() const;
    // The version's display name, e.g. "10.0.0". The names are a table that
    // exists while the library is loaded; outside that time (a call from
    // another library's static destructor, say) this gives the empty string.
    QELUnicodeString GetVersionDisplayName() const;
    HXMXmlVersionID GetVersionID() const noexcept;

    // The product version, "2021 1.0.1".
    static QELUnicodeString GetCurrentProductVersionAsString();
    // The product's display version, its name followed by the version.
    static QELUnicodeString GetCurrentProductVersionDisplayString();

private:
    HXMXmlVersionID _versionID;
};
