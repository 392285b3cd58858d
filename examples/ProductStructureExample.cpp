// Writes a small product-structure document, saves it, prints it, and reads
// it back: the first program to read when starting with KOVAHxmXML.
//
// A module that saves data derives a generator (names its element, fills
// it); a module that loads data derives a restorator (names the element,
// reads it). The writer and the reader do the rest.

#include "HXMXmlDocReader.h"
#include "HXMXmlDocWriter.h"
#include "HXMXmlDocumentInfo.h"
#include "HXMXmlGeneratorA.h"
#include "HXMXmlRestoratorA.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

// The record this module keeps for one part of an assembly.
struct Part {
    int id = 0;
    QELUnicodeString partNumber;
    QELUnicodeString description;
    QELUnicodeString material;
    double massKg = 0.0;
    double offsetXmm = 0.0;  // a coordinate: written exactly, not to six digits
    bool purchased = false;
    unsigned int red = 0, green = 0, blue = 0, alpha = 0;
};

// Writes one Part as <Part Id=".." Mass=".." ...> with value elements.
class PartGenerator : public HXMXmlGeneratorA {
public:
    explicit PartGenerator(const Part& part) : _part(part) {}

    QELUnicodeString GetElementName() override { return QELUnicodeString("Part"); }

    KOVAResult GenerateElement(QELIDOMElement_var& element) override {
        KOVAResult result = KOVA_S_OK;
        result &= AddNodeAttribute(element, QELUnicodeString("Id"), AsString(_part.id));
        result &= AddNodeAttribute(element, QELUnicodeString("Mass"), AsString(_part.massKg));
        result &= AddNodeAttribute(element, QELUnicodeString("OffsetX"), AsExactString(_part.offsetXmm));
        result &= AddNodeAttribute(element, QELUnicodeString("Purchased"), AsString(_part.purchased));
        result &= AddNodeAttribute(element, QELUnicodeString("Color"),
                                   ColorAsString(_part.red, _part.green, _part.blue, _part.alpha));
        QELIDOMElement_var value;
        result &= AddValueNode(element, QELUnicodeString("PartNumber"), _part.partNumber, value);
        result &= AddValueNode(element, QELUnicodeString("Description"), _part.description, value);
        result &= AddValueNode(element, QELUnicodeString("Material"), _part.material, value);
        return result;
    }

private:
    const Part& _part;
};

// Reads the <Part> element back into a Part.
class PartRestorator : public HXMXmlRestoratorA {
public:
    QELUnicodeString GetElementName() override { return QELUnicodeString("Part"); }

    KOVAResult RestoreElement(QELIDOMElement_var& element) override {
        bool ok = GetNodeAttribute(element, "Id", part.id);
        ok &= GetNodeAttribute(element, "Mass", part.massKg);
        ok &= GetNodeAttribute(element, "OffsetX", part.offsetXmm);
        ok &= GetNodeAttribute(element, "Purchased", part.purchased);

        QELUnicodeString color;
        int red = 0, green = 0, blue = 0, alpha = 0;
        ok &= GetNodeAttribute(element, "Color", color);
        ok &= ColorFromString(color, red, green, blue, alpha).IsSuccess();
        part.red = static_cast<unsigned int>(red);
        part.green = static_cast<unsigned int>(green);
        part.blue = static_cast<unsigned int>(blue);
        part.alpha = static_cast<unsigned int>(alpha);

        QELIDOMElement_var value;
        ok &= GetNode(element, "PartNumber", value) && GetValueNode(value, part.partNumber);
        ok &= GetNode(element, "Description", value) && GetValueNode(value, part.description);
        ok &= GetNode(element, "Material", value) && GetValueNode(value, part.material);
        return ok ? KOVA_S_OK : KOVA_E_FAIL;
    }

    Part part;
};

int Fail(const char* what) {
    std::cerr << "example_product_structure: " << what << " failed\n";
    return 1;
}

}  // namespace

int main() {
    Part bracket;
    bracket.id = 42;
    bracket.partNumber = "BRK-0042";
    bracket.description = "Mounting bracket, left";
    bracket.material = "S235JR steel";
    bracket.massKg = 0.4375;
    bracket.offsetXmm = 12345.678;
    bracket.purchased = false;
    bracket.red = 255, bracket.green = 128, bracket.blue = 0, bracket.alpha = 255;

    // Write: header values first, then Initialize, then the generators.
    HXMXmlDocWriter writer;
    KOVAResult header = writer.SetDocumentInfo(
        HXMXmlDocumentInfo::BuildXMLTestInfoFromString(QELUnicodeString("Product Structure Example")));
    header &=
        writer.SetProductInfo(QELUnicodeString("Conveyor frame"), QELUnicodeString("conveyor_frame.asm"));
    header &= writer.SetReferenceInfo(QELUnicodeString("Bracket.1"), QELUnicodeString("bracket.prt"),
                                      QELUnicodeString("Part"), 42u);
    if (!header.IsSuccess()) return Fail("setting the header values");
    if (!writer.Initialize(QELUnicodeString("ProductStructure"), true).IsSuccess()) return Fail("Initialize");

    PartGenerator generator(bracket);
    if (!writer.Generate(generator).IsSuccess()) return Fail("Generate");

    const char* path = "product_structure.xml";
    if (!writer.Save(QELUnicodeString(path)).IsSuccess()) return Fail("Save");

    std::cout << "Saved " << path << ":\n";
    std::ifstream saved(path, std::ios::binary);
    std::cout << std::string(std::istreambuf_iterator<char>(saved), std::istreambuf_iterator<char>()) << "\n";

    // Read: Initialize parses the file, Restore hands each restorator its element.
    HXMXmlDocReader reader;
    if (!reader.Initialize(QELUnicodeString(path)).IsSuccess()) return Fail("reading the file");
    PartRestorator restorator;
    if (!reader.Restore(restorator).IsSuccess()) return Fail("Restore");

    const Part& read = restorator.part;
    std::printf("Read back:\n");
    std::printf("  Id          %d\n", read.id);
    std::printf("  PartNumber  %s\n", read.partNumber.ConvertToChar());
    std::printf("  Description %s\n", read.description.ConvertToChar());
    std::printf("  Material    %s\n", read.material.ConvertToChar());
    std::printf("  Mass        %g kg\n", read.massKg);
    std::printf("  OffsetX     %.17g mm (exact: %s)\n", read.offsetXmm,
                read.offsetXmm == bracket.offsetXmm ? "yes" : "no");
    std::printf("  Purchased   %s\n", read.purchased ? "yes" : "no");
    std::printf("  Color       %u %u %u %u\n", read.red, read.green, read.blue, read.alpha);
    return 0;
}
