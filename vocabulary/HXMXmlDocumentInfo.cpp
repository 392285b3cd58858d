/*
 * Holds the generator's identity as three strings and a format version, and gathers the values a
 * document header needs from the host, the environment and the clock. The static builders join a
 * host prefix to a name and take the product version from HXMXmlVersion. The date and user name
 * come through separate static calls and are not stored in the record.
 */
#include "HXMXmlDocumentInfo.h"

#include "HXMStringUtilities.h"
#include "KOVAEnvironment.h"
#include "KOVAQ7System.h"
#include "KOVAString.h"
#include "QELTime.h"

// Although Current is passed, HXMXmlVersion's constructor stores HXMXmlVersion_10_0_0, so
// GetXMLDocumentVersion().GetVersionID() gives 3, not 1.
HXMXmlDocumentInfo::HXMXmlDocumentInfo() : _xmlDocumentVersion(HXMXmlVersion::HXMXmlVersion_Current) {}

HXMXmlDocumentInfo::HXMXmlDocumentInfo(const QELUnicodeString& generatorName,
                                       const QELUnicodeString& generatorVersionString,
                                       const QELUnicodeString& generatorVersionTagName,
                                       HXMXmlVersion::HXMXmlVersionID xmlDocumentVersion)
    : _generatorName(generatorName), _generatorVersionString(generatorVersionString),
      _generatorVersionTagName(generatorVersionTagName), _xmlDocumentVersion(xmlDocumentVersion) {}

HXMXmlDocumentInfo::HXMXmlDocumentInfo(const HXMXmlDocumentInfo& other) = default;

HXMXmlDocumentInfo& HXMXmlDocumentInfo::operator=(const HXMXmlDocumentInfo& other) {
    // The fields are listed by hand here while the copy constructor is defaulted. A new field must
    // be added to this list, or assignment would leave its old value behind.
    if (this != &other) {
        _generatorName = other._generatorName;
        _generatorVersionString = other._generatorVersionString;
        _generatorVersionTagName = other._generatorVersionTagName;
        _xmlDocumentVersion = other._xmlDocumentVersion;
    }
    return *this;
}

HXMXmlDocumentInfo::~HXMXmlDocumentInfo() = default;

QELUnicodeString HXMXmlDocumentInfo::GetGeneratorName() const {
    return _generatorName;
}

QELUnicodeString HXMXmlDocumentInfo::GetGeneratorVersionString() const {
    return _generatorVersionString;
}

QELUnicodeString HXMXmlDocumentInfo::GetGeneratorVersionTagName() const {
    return _generatorVersionTagName;
}

HXMXmlVersion HXMXmlDocumentInfo::GetXMLDocumentVersion() const {
    return _xmlDocumentVersion;
}

HXMXmlDocumentInfo HXMXmlDocumentInfo::BuildXMLMProcInfoFromString() {
    return BuildXMLTestInfoFromString(QELUnicodeString("Multi-Process Conversion"));
}

// On a kTelm host the name "Test" gives the generator name "TELM Test", with version text "2021
// 1.0.1" under the tag "BridgeonVersion". The prefix carries its own trailing space, so the two
// parts are joined without a separator.
HXMXmlDocumentInfo HXMXmlDocumentInfo::BuildXMLTestInfoFromString(const QELUnicodeString& name) {
    return HXMXmlDocumentInfo(GetModelerString() + name, HXMXmlVersion::GetCurrentProductVersionAsString(),
                              QELUnicodeString("BridgeonVersion"), HXMXmlVersion::HXMXmlVersion_Current);
}

QELUnicodeString HXMXmlDocumentInfo::GetModelerString() {
    // The host is asked afresh before each test, so up to three times.
    QELUnicodeString modeler;
    if (KOVAQ7System::GetSystemType() == KOVAQ7System::kHxm) {
        modeler = "HXM ";
    } else if (KOVAQ7System::GetSystemType() == KOVAQ7System::kTelm) {
        modeler = "TELM ";
    } else if (KOVAQ7System::GetSystemType() == KOVAQ7System::kFerromold) {
        modeler = "Ferromold ";
    }
    // A host matching none of the three types leaves the string as constructed, so the generator
    // name then has no prefix.
    return modeler;
}

KOVAResult HXMXmlDocumentInfo::GetDate(QELUnicodeString& date) {
    date = QELTime().ConvertToString("%Y-%m-%d", 0);
    return KOVA_S_OK;
}

KOVAResult HXMXmlDocumentInfo::GetUserNameW(QELUnicodeString& userName) {
    // An unset variable leaves the value empty, which is the answer wanted;
    // the outcome itself adds nothing.
    KOVAString value;
    (void)KOVAEnvironment::GetVariable("USERNAME", value);
    userName = HXMStringUtilities::KOVAStringToQELUnicodeString(value);
    return KOVA_S_OK;
}
