// Who wrote a document: the generator's name, its version text, the tag of
// the element that carries that text, and the format version. A plain
// value that owns its strings; copies are independent.
#pragma once

#include "HXMXmlExport.h"
#include "HXMXmlVersion.h"
#include "KOVAResult.h"
#include "QELUnicodeString.h"

// <windows.h> maps GetUserName to GetUserNameA/W; it does not define
// GetUserNameW itself, but should anything else do so our member's name
// would be rewritten, so the member name wins here.
#ifdef GetUserNameW
#  undef GetUserNameW
#endif

class KOVAHXMXML_API HXMXmlDocumentInfo {
public:
    // Empty strings and the current format version.
    HXMXmlDocumentInfo();
    // Keeps the strings as given, empty ones included; the version is built
    // from `xmlDocumentVersion`, which HXMXmlVersion always settles on 10.0.0.
    HXMXmlDocumentInfo(const QELUnicodeString& generatorName, const QELUnicodeString& generatorVersionString,
                       const QELUnicodeString& generatorVersionTagName,
                       HXMXmlVersion::HXMXmlVersionID xmlDocumentVersion);
    HXMXmlDocumentInfo(const HXMXmlDocumentInfo& other);
    HXMXmlDocumentInfo& operator=(const HXMXmlDocumentInfo& other);
    virtual ~HXMXmlDocumentInfo();

    QELUnicodeString GetGeneratorName() const;
    QELUnicodeString GetGeneratorVersionString() const;
    QELUnicodeString GetGeneratorVersionTagName() const;
    HXMXmlVersion GetXMLDocumentVersion() const;

    // The record of the multi-process conversion: the host modeler's prefix
    // (empty for an unknown host) and "Multi-Process Conversion", the product
    // version text, version tag "BridgeonVersion".
    static HXMXmlDocumentInfo BuildXMLMProcInfoFromString();
    // The same record for the generator `name` (an empty name gives the
    // modeler prefix alone).
    static HXMXmlDocumentInfo BuildXMLTestInfoFromString(const QELUnicodeString& name);

    // Today's local date as "YYYY-MM-DD"; always KOVA_S_OK.
    static KOVAResult GetDate(QELUnicodeString& date);
    // The environment variable USERNAME, empty when it is not set; always
    // KOVA_S_OK.
    static KOVAResult GetUserNameW(QELUnicodeString& userName);

private:
    // "HXM ", "TELM " or "Ferromold " by the host's system type, else empty.
    static QELUnicodeString GetModelerString();

    QELUnicodeString _generatorName;
    QELUnicodeString _generatorVersionString;
    QELUnicodeString _generatorVersionTagName;
    HXMXmlVersion _xmlDocumentVersion;
};
