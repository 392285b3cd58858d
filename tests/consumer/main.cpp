// Writes a small record through the installed library and reads it back.
// Usage: consumer OUTPUT.xml; exit status 0 when the record comes back whole.
#include "HXMXmlDocReader.h"
#include "HXMXmlDocWriter.h"
#include "HXMXmlDocumentInfo.h"
#include "HXMXmlGeneratorA.h"
#include "HXMXmlRestoratorA.h"

#include <cstdio>

namespace {

// The defaults of 0 and 0.0 differ from the 12 and 40.5 written in main, so a field the read
// leaves untouched shows up in the final comparison.
struct Bolt {
    QELUnicodeString name;
    int count = 0;
    double length = 0.0;
};

class BoltGenerator : public HXMXmlGeneratorA {
public:
    explicit BoltGenerator(const Bolt& bolt) : _bolt(bolt) {}
    ~BoltGenerator() override = default;

    QELUnicodeString GetElementName() override { return "Bolt"; }

    // Every call runs whatever the earlier ones returned, since &= does not short-circuit; the
    // results are folded into one. The name becomes an attribute, the two numbers become child
    // elements. The child handle is only an output slot and is reused.
    KOVAResult GenerateElement(QELIDOMElement_var& element) override {
        QELIDOMElement_var child;
        KOVAResult result = AddNodeAttribute(element, QELUnicodeString("Name"), _bolt.name);
        result &= AddValueNode(element, "Count", AsString(_bolt.count), child);
        result &= AddValueNode(element, "Length", AsString(_bolt.length), child);
        return result;
    }

private:
    Bolt _bolt;
};

class BoltRestorator : public HXMXmlRestoratorA {
public:
    ~BoltRestorator() override = default;

    QELUnicodeString GetElementName() override { return "Bolt"; }

    // The && chain stops at the first value that is missing or unreadable, so bolt may be partly
    // filled when this returns KOVA_E_FAIL. The length is fetched as text and parsed here; a zero
    // from ConvertToNum counts as failure.
    KOVAResult RestoreElement(QELIDOMElement_var& element) override {
        QELIDOMElement_var count;
        QELIDOMElement_var length;
        QELUnicodeString lengthText;
        const bool read = GetNodeAttribute(element, "Name", bolt.name) && GetNode(element, "Count", count) &&
                          GetValueNode(count, bolt.count) && GetNode(element, "Length", length) &&
                          GetValueNode(length, lengthText) &&
                          lengthText.ConvertToNum(bolt.length, "%le") != 0;
        return read ? KOVAResult(KOVA_S_OK) : KOVAResult(KOVA_E_FAIL);
    }

    // Public so that main can compare it once Restore has succeeded.
    Bolt bolt;
};

int Fail(const char* what) {
    std::fprintf(stderr, "consumer: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Fail("usage: consumer OUTPUT.xml");
    const QELUnicodeString path(argv[1]);

    Bolt written;
    written.name = "M8 x 40";
    written.count = 12;
    // 40.5 has an exact binary form (81/2), so the plain != on the double further down needs no
    // tolerance.
    written.length = 40.5;

    HXMXmlDocWriter writer;
    // Both header results are folded together and tested once, before the document is started.
    KOVAResult header = writer.SetDocumentInfo(HXMXmlDocumentInfo::BuildXMLTestInfoFromString("Consumer"));
    header &= writer.SetProductInfo("Gearbox", "gearbox.asm");
    if (!header.IsSuccess()) return Fail("the header values were refused");
    if (!writer.Initialize("Fasteners", true).IsSuccess()) return Fail("Initialize failed");
    BoltGenerator generator(written);
    if (!writer.Generate(generator).IsSuccess()) return Fail("Generate failed");
    if (!writer.Save(path).IsSuccess()) return Fail("Save failed");

    HXMXmlDocReader reader;
    if (!reader.Initialize(path).IsSuccess()) return Fail("reading the saved file failed");
    BoltRestorator restorator;
    if (!reader.Restore(restorator).IsSuccess()) return Fail("Restore failed");
    // Success codes alone would not show a wrong value, so all three fields are compared.
    if (restorator.bolt.name != written.name || restorator.bolt.count != written.count ||
        restorator.bolt.length != written.length) {
        return Fail("the record read back differs from the one written");
    }
    std::printf("consumer: wrote and read back %s\n", path.ConvertToChar());
    return 0;
}
