// HXMXmlAttributeIterator: the attributes of one element in the order they
// were set, which a parsed file keeps as document order. Useful for
// elements whose attribute names are data (here, user-defined properties),
// where GetNodeAttribute would need the names in advance.

#include "HXMXmlAttributeIterator.h"
#include "HXMXmlDocReader.h"
#include "HXMXmlDocWriter.h"
#include "HXMXmlGeneratorA.h"
#include "HXMXmlRestoratorA.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace {

using Property = std::pair<QELUnicodeString, QELUnicodeString>;

// The order here is the order the attributes are set in, and main compares the list read back
// entry by entry, so a new or moved entry also needs the literal in main's check of names changed.
// The names must differ, since XML allows an attribute name only once per element.
const std::vector<Property> kProperties = {
    {"Supplier", "Acme Fasteners"}, {"Finish", "zinc plated"}, {"Drawing", "DR-1042 rev. C"}};

class PropertiesGenerator : public HXMXmlGeneratorA {
public:
    QELUnicodeString GetElementName() override { return QELUnicodeString("Properties"); }

    // One attribute per entry, with the entry's first string as its name. A failed call does not
    // stop the loop; &= carries it into the result that main sees through Generate.
    KOVAResult GenerateElement(QELIDOMElement_var& element) override {
        KOVAResult result = KOVA_S_OK;
        for (const Property& property : kProperties)
            result &= AddNodeAttribute(element, property.first, property.second);
        return result;
    }
};

class PropertiesRestorator : public HXMXmlRestoratorA {
public:
    QELUnicodeString GetElementName() override { return QELUnicodeString("Properties"); }

    KOVAResult RestoreElement(QELIDOMElement_var& element) override {
        HXMXmlAttributeIterator attributes(element);
        // Taken before the first Next, so main can compare it with the list's size, 3,
        // independently of how many steps the walk makes.
        count = attributes.GetAllChildrenCount();
        bool ok = true;
        // Next comes before the first Current, because the iterator does not start on an
        // attribute.
        while (attributes.Next()) {
            QELIDOMAttr_var attribute = attributes.Current();
            Property property;
            // The DOM's calls give a negative status on failure.
            ok &= attribute->getName(property.first) >= 0;
            ok &= attribute->getValue(property.second) >= 0;
            read.push_back(property);
        }
        // A range-based walk; Current() is null once Next has passed the end.
        for (QELIDOMAttr_var attribute : HXMXmlAttributeIterator(element)) {
            QELUnicodeString name;
            ok &= attribute->getName(name) >= 0;
            // Each name gets one blank after it, so the finished text ends in a blank, as the
            // literal in main does.
            names += name + " ";
        }
        // This asks the first iterator, which the while loop ran to its end; the range-based loop
        // walked a temporary of its own.
        ok &= attributes.Current().IsNull();
        return ok ? KOVA_S_OK : KOVA_E_FAIL;
    }

    int count = 0;
    std::vector<Property> read;
    QELUnicodeString names;
};

int Fail(const char* what) {
    std::fprintf(stderr, "example_attribute_iterator: %s\n", what);
    return 1;
}

}  // namespace

int main() {
    const QELUnicodeString path("properties.xml");
    HXMXmlDocWriter writer;
    if (!writer.Initialize(QELUnicodeString("Part"), false).IsSuccess()) return Fail("Initialize failed");
    PropertiesGenerator generator;
    if (!writer.Generate(generator).IsSuccess()) return Fail("Generate failed");
    if (!writer.Save(path).IsSuccess()) return Fail("Save failed");

    HXMXmlDocReader reader;
    if (!reader.Initialize(path).IsSuccess()) return Fail("reading properties.xml failed");
    PropertiesRestorator restorator;
    if (!reader.Restore(restorator).IsSuccess()) return Fail("Restore failed");

    if (restorator.count != static_cast<int>(kProperties.size())) return Fail("wrong attribute count");
    // Vectors compare by size and then pair by pair, so a changed order fails here even when every
    // pair is present.
    if (restorator.read != kProperties) return Fail("the attributes read back differ or are out of order");
    if (restorator.names != "Supplier Finish Drawing ") return Fail("the range-based walk differs");
    for (const Property& property : restorator.read)
        std::printf("%-8s = %s\n", property.first.ConvertToChar(), property.second.ConvertToChar());
    return 0;
}
