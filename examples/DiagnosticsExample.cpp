// Handles the failures a module meets when it loads and saves documents:
// every result is checked, and on failure the reader or the writer is asked
// why. The same document also travels through memory, saved to a string and
// read back without a file.

#include "HXMXmlDiagnosis.h"
#include "HXMXmlDocReader.h"
#include "HXMXmlDocWriter.h"
#include "HXMXmlDocumentInfo.h"
#include "HXMXmlRestoratorA.h"

#include <cstdio>
#include <string>

namespace {

// Reads <Settings Units=".."/>.
class SettingsRestorator : public HXMXmlRestoratorA {
public:
    QELUnicodeString GetElementName() override { return QELUnicodeString("Settings"); }
    KOVAResult RestoreElement(QELIDOMElement_var& element) override {
        return GetNodeAttribute(element, "Units", units) ? KOVA_S_OK : KOVA_E_FAIL;
    }
    QELUnicodeString units;
};

// What a module would log: the kind, where, and the message.
void Report(const char* what, const HXMXmlDiagnosis& diagnosis) {
    std::printf("%s: %s", what, HXMXmlDiagnosis::KindName(diagnosis.GetKind()));
    if (diagnosis.GetLine() > 0) std::printf(" at %d:%d", diagnosis.GetLine(), diagnosis.GetColumn());
    std::printf(": %s\n", diagnosis.GetMessage().ConvertToChar());
}

// The example fails unless each step failed, or succeeded, as it should.
bool Expect(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "example_diagnostics: %s\n", what);
    return ok;
}

}  // namespace

int main() {
    using Kind = HXMXmlDiagnosis::Kind;
    bool ok = true;

    // A file that is not there: the kind to act on, the system's reason in
    // the message.
    HXMXmlDocReader reader;
    bool done = reader.Initialize(QELUnicodeString("no_such_settings.xml")).IsSuccess();
    if (!done) Report("Reading no_such_settings.xml", reader.GetDiagnosis());
    ok &= Expect(!done && reader.GetDiagnosis().GetKind() == Kind::FileNotFound,
                 "a missing file is FileNotFound");

    // A document that is not well-formed, from memory: where the parser
    // stopped and why.
    const std::string broken = "<Project>\n  <Settings Units=\"mm\">\n</Project>\n";
    done = reader.InitializeFromMemory(broken.data(), broken.size()).IsSuccess();
    if (!done) Report("Reading the broken document", reader.GetDiagnosis());
    ok &= Expect(!done && reader.GetDiagnosis().GetKind() == Kind::NotWellFormed &&
                     reader.GetDiagnosis().GetLine() == 3,
                 "a mismatched end tag is NotWellFormed at line 3");

    // The writer names the step that failed: a header without document
    // information has no version element to write.
    HXMXmlDocWriter writer;
    done = writer.Initialize(QELUnicodeString("Project"), true).IsSuccess();
    if (!done) Report("Initialize without document information", writer.GetDiagnosis());
    ok &= Expect(!done && writer.GetDiagnosis().GetKind() == Kind::HeaderIncomplete,
                 "the header is incomplete");

    // Done right: the record first, then Initialize, then content; saved to a
    // string and read back from it.
    KOVAResult result = writer.SetDocumentInfo(
        HXMXmlDocumentInfo::BuildXMLTestInfoFromString(QELUnicodeString("Diagnostics Example")));
    result &= writer.Initialize(QELUnicodeString("Project"), true);
    QELIDOMElement_var root = writer.GetRoot();
    QELIDOMElement_var settings;
    result &= writer.AddNode(root, QELUnicodeString("Settings"), settings);
    result &= writer.AddNodeAttribute(settings, QELUnicodeString("Units"), QELUnicodeString("mm"));
    std::string text;
    result &= writer.SaveToString(text);
    if (!result.IsSuccess()) {
        Report("Writing the settings", writer.GetDiagnosis());
        return 1;
    }
    std::printf("Saved to a string (%lu bytes):\n%s", static_cast<unsigned long>(text.size()), text.c_str());

    SettingsRestorator restorator;
    result = reader.InitializeFromMemory(text.data(), text.size());
    if (!result.IsSuccess()) Report("Reading the settings back", reader.GetDiagnosis());
    if (result.IsSuccess()) result = reader.Restore(restorator);
    ok &= Expect(result.IsSuccess() && restorator.units == "mm", "the settings read back");
    std::printf("Read back: Units = %s\n", restorator.units.ConvertToChar());
    return ok ? 0 : 1;
}
