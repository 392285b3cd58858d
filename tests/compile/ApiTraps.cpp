// Code that compiled and did the wrong thing must not compile any more. The
// build checks this file as it stands (it must compile, so that a failure
// below is the trap's and not a typo's) and once with each trap switched on
// (each must fail).
#include "HXMXmlDocWriter.h"
#include "HXMXmlGeneratorA.h"
#include "HXMXmlVersion.h"
#include "KOVAResult.h"
#include "QELUnicodeString.h"

class Generator : public HXMXmlGeneratorA {
public:
    QELUnicodeString GetElementName() override { return QELUnicodeString("G"); }
    KOVAResult GenerateElement(QELIDOMElement_var&) override { return KOVA_S_OK; }

    static QELUnicodeString Written(const QELUnicodeString& text) {
        QELUnicodeString out = AsString(true) + text + AsString(3);
#ifdef KOVA_TRAP_AS_STRING_OF_POINTER
        out = AsString(&text);  // was written "True"
#endif
        return out;
    }
};

KOVAResult Gathered(bool ok) {
    KOVAResult result = KOVA_S_OK;
    result &= ok ? KOVA_S_OK : KOVA_E_FAIL;
#ifdef KOVA_TRAP_RESULT_FROM_BOOL
    result &= false;  // kept a success
#endif
    return result;
}

QELUnicodeString Shifted(const QELUnicodeString& text) {
    QELUnicodeString out = text + "x";
#ifdef KOVA_TRAP_STRING_ARITHMETIC
    out = QELUnicodeString("Header") + 1;  // gave "eader"
#endif
#ifdef KOVA_TRAP_ENUMERATOR_ARITHMETIC
    out = QELUnicodeString("Header") + HXMXmlVersion::HXMXmlVersion_10_0_0;  // gave "der"
#endif
    return out;
}

// Built with unused results as errors: a failed Save went unnoticed.
bool Saved(HXMXmlDocWriter& writer) {
#ifdef KOVA_TRAP_IGNORED_RESULT
    writer.Save(QELUnicodeString("lost.xml"));
    return true;
#else
    return writer.Save(QELUnicodeString("kept.xml")).IsSuccess();
#endif
}
