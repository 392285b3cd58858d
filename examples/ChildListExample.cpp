// A list of elements: a generator writes one <Bolt> per entry of a parts
// list under <Bolts>, and a restorator reads them back with
// HXMXmlChildIterator, once with Next and Current and once with range-based
// for. A <Washer> between the bolts shows that the iterator visits only the
// tag it is given.

#include "HXMXmlChildIterator.h"
#include "HXMXmlDocReader.h"
#include "HXMXmlDocWriter.h"
#include "HXMXmlGeneratorA.h"
#include "HXMXmlRestoratorA.h"

#include <cstdio>
#include <vector>

namespace {

struct Bolt {
    QELUnicodeString name;
    int count = 0;
};

const std::vector<Bolt> kBolts = {{"M6 x 20", 12}, {"M8 x 40", 4}, {"M10 x 60", 8}};

class BoltsGenerator : public HXMXmlGeneratorA {
public:
    QELUnicodeString GetElementName() override { return QELUnicodeString("Bolts"); }

    KOVAResult GenerateElement(QELIDOMElement_var& bolts) override {
        KOVAResult result = KOVA_S_OK;
        for (const Bolt& entry : kBolts) {
            QELIDOMElement_var bolt;
            result &= AddNode(bolts, QELUnicodeString("Bolt"), bolt);
            result &= AddNodeAttribute(bolt, QELUnicodeString("Name"), entry.name);
            result &= AddNodeAttribute(bolt, QELUnicodeString("Count"), AsString(entry.count));
            if (&entry == &kBolts.front()) {
                QELIDOMElement_var washer;
                result &= AddNode(bolts, QELUnicodeString("Washer"), washer);
            }
        }
        return result;
    }
};

class BoltsRestorator : public HXMXmlRestoratorA {
public:
    QELUnicodeString GetElementName() override { return QELUnicodeString("Bolts"); }

    KOVAResult RestoreElement(QELIDOMElement_var& bolts) override {
        bool ok = true;
        // Next moves to the next <Bolt> and gives false after the last one.
        HXMXmlChildIterator children(bolts, "Bolt");
        while (children.Next()) {
            QELIDOMElement_var element = children.Current();
            Bolt bolt;
            ok &= GetNodeAttribute(element, "Name", bolt.name);
            ok &= GetNodeAttribute(element, "Count", bolt.count);
            read.push_back(bolt);
        }
        // The same walk as a range: each element is a counted reference.
        for (QELIDOMElement_var element : HXMXmlChildIterator(bolts, "Bolt")) {
            int count = 0;
            ok &= GetNodeAttribute(element, "Count", count);
            total += count;
        }
        return ok ? KOVA_S_OK : KOVA_E_FAIL;
    }

    std::vector<Bolt> read;
    int total = 0;
};

int Fail(const char* what) {
    std::fprintf(stderr, "example_child_list: %s\n", what);
    return 1;
}

}  // namespace

int main() {
    const QELUnicodeString path("bolts.xml");
    HXMXmlDocWriter writer;
    if (!writer.Initialize(QELUnicodeString("Fasteners"), false).IsSuccess())
        return Fail("Initialize failed");
    BoltsGenerator generator;
    if (!writer.Generate(generator).IsSuccess()) return Fail("Generate failed");
    if (!writer.Save(path).IsSuccess()) return Fail("Save failed");

    HXMXmlDocReader reader;
    if (!reader.Initialize(path).IsSuccess()) return Fail("reading bolts.xml failed");
    BoltsRestorator restorator;
    if (!reader.Restore(restorator).IsSuccess()) return Fail("Restore failed");

    if (restorator.read.size() != kBolts.size()) return Fail("wrong number of bolts read back");
    int expectedTotal = 0;
    for (std::size_t i = 0; i < kBolts.size(); ++i) {
        const Bolt& bolt = restorator.read[i];
        if (bolt.name != kBolts[i].name || bolt.count != kBolts[i].count)
            return Fail("a bolt read back differs");
        std::printf("%-9s x %d\n", bolt.name.ConvertToChar(), bolt.count);
        expectedTotal += kBolts[i].count;
    }
    if (restorator.total != expectedTotal) return Fail("the range-based walk saw other bolts");
    std::printf("%d bolts in all\n", restorator.total);
    return 0;
}
