// What a generator writes through the writer, a restorator reads back
// through the reader: a record of every kind of value, under the classic
// and a comma-decimal locale. Exact reals and the header block are checked
// in writer/WriteReadRoundTripTest.
#include "HXMXmlAttributeIterator.h"
#include "HXMXmlChildIterator.h"
#include "HXMXmlDocReader.h"
#include "HXMXmlDocWriter.h"
#include "HXMXmlDocumentInfo.h"
#include "HXMXmlGeneratorA.h"
#include "HXMXmlRestoratorA.h"

#include "CommaDecimalLocale.h"
#include "TempXmlFile.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Writes one value of each kind for AssemblyRestorator to read back. Names and values are repeated
// there and in WriteAndReadBack, so a change here needs the same change in both.
class AssemblyGenerator : public HXMXmlGeneratorA {
public:
    QELUnicodeString GetElementName() override { return "Assembly"; }
    KOVAResult GenerateElement(QELIDOMElement_var& assembly) override {
        // Results are gathered instead of returned at once, so the later steps still run after one
        // has failed.
        KOVAResult result = KOVA_S_OK;
        result &= AddNodeAttribute(assembly, "count", AsString(-12));
        result &= AddNodeAttribute(assembly, "scale", AsString(2.5));
        result &= AddNodeAttribute(assembly, "visible", AsString(true));
        result &= AddNodeAttribute(assembly, "hidden", AsString(false));
        result &= AddNodeAttribute(assembly, "colour", ColorAsString(255, 0, 128, 10));
        // The literal is split so that the 'e' is not read as part of the hexadecimal escape.
        result &= AddNodeAttribute(assembly, "name",
                                   "Stra\xc3\x9f"
                                   "e");
        result &= AddNodeAttribute(assembly, "port", AsString(8080));

        QELIDOMElement_var value;
        result &= AddValueNode(assembly, "Quantity", AsString(42), value);
        // The outer blanks are there to be kept. As an attribute this text would come back
        // stripped.
        result &= AddValueNode(assembly, "Note", "  kept as written  ", value);

        for (int id = 1; id <= 3; ++id) {
            QELIDOMElement_var part;
            result &= AddNode(assembly, "Part", part);
            result &= AddNodeAttribute(part, "id", AsString(id));
        }
        return result;
    }
};

// Reads the record into public members, which the test compares after Restore returns.
class AssemblyRestorator : public HXMXmlRestoratorA {
public:
    QELUnicodeString GetElementName() override { return "Assembly"; }
    KOVAResult RestoreElement(QELIDOMElement_var& assembly) override {
        bool ok = true;
        ok &= GetNodeAttribute(assembly, "count", count);
        ok &= GetNodeAttribute(assembly, "scale", scale);
        ok &= GetNodeAttribute(assembly, "visible", visible);
        ok &= GetNodeAttribute(assembly, "hidden", hidden);
        QELUnicodeString colourText;
        ok &= GetNodeAttribute(assembly, "colour", colourText);
        ok &= ColorFromString(colourText, colour[0], colour[1], colour[2], colour[3]).IsSuccess();
        ok &= GetNodeAttribute(assembly, "name", name);
        ok &= GetNodeAttribute(assembly, "port", port);
        // Counts the attributes themselves, so one written but not read by name would still show.
        attributeCount = HXMXmlAttributeIterator(assembly).GetAllChildrenCount();

        QELIDOMElement_var element;
        // The && matters: after a failed GetNode, element still holds the previous child, and its
        // value would be read in place of the missing one.
        ok &= GetNode(assembly, "Quantity", element) && GetValueNode(element, quantity);
        ok &= GetNode(assembly, "Note", element) && GetValueNode(element, note);

        for (QELIDOMElement_var part : HXMXmlChildIterator(assembly, "Part")) {
            int id = 0;
            ok &= GetNodeAttribute(part, "id", id);
            // An id that could not be read is stored as 0, so the list still has one entry per
            // Part.
            partIds.push_back(id);
        }
        return ok ? KOVA_S_OK : KOVA_E_FAIL;
    }

    // The starting values differ from the written ones, hence hidden starts true, so a member that
    // was never read fails its check.
    int count = 0;
    double scale = 0;
    bool visible = false;
    bool hidden = true;
    int colour[4] = {};
    QELUnicodeString name;
    unsigned short port = 0;
    int attributeCount = 0;
    int quantity = 0;
    QELUnicodeString note;
    std::vector<int> partIds;
};

// Must stay a void function, because ASSERT_TRUE leaves it with a plain return.
void WriteAndReadBack() {
    const TempXmlFile file("");
    {
        // The writer lives only in this block, so it is destroyed before the reader opens the
        // file.
        HXMXmlDocWriter writer;
        EXPECT_TRUE(
            writer.SetDocumentInfo(HXMXmlDocumentInfo::BuildXMLTestInfoFromString("Round trip")).IsSuccess());
        ASSERT_TRUE(writer.Initialize("Document", true).IsSuccess());
        AssemblyGenerator generator;
        ASSERT_TRUE(writer.Generate(generator).IsSuccess());
        ASSERT_TRUE(writer.Save(file.Path().c_str()).IsSuccess());
    }

    HXMXmlDocReader reader;
    ASSERT_TRUE(reader.Initialize(file.Path().c_str()).IsSuccess());
    AssemblyRestorator restorator;
    // Not fatal, so after a failed restore the checks below still tell which value went wrong.
    EXPECT_TRUE(reader.Restore(restorator).IsSuccess());
    EXPECT_EQ(restorator.count, -12);
    EXPECT_EQ(restorator.scale, 2.5);
    EXPECT_TRUE(restorator.visible);
    EXPECT_FALSE(restorator.hidden);
    EXPECT_EQ(std::vector<int>(restorator.colour, restorator.colour + 4),
              (std::vector<int>{255, 0, 128, 10}));
    EXPECT_EQ(restorator.name, "Stra\xc3\x9f"
                               "e");
    EXPECT_EQ(restorator.port, 8080);
    // The seven AddNodeAttribute calls on the Assembly element; those on the Part elements do not
    // count.
    EXPECT_EQ(restorator.attributeCount, 7);
    EXPECT_EQ(restorator.quantity, 42);
    EXPECT_EQ(restorator.note, "  kept as written  ");
    EXPECT_EQ(restorator.partIds, (std::vector<int>{1, 2, 3}));
}

TEST(HXMXmlRoundTrip, ARestoratorReadsBackWhatAGeneratorWrote) {
    WriteAndReadBack();
}

class HXMXmlRoundTripLocale : public CommaDecimalLocale {};

// Writing and reading both run under the comma locale, and the file must still give 2.5 for the
// scale.
TEST_F(HXMXmlRoundTripLocale, ACommaDecimalLocaleChangesNothing) {
    WriteAndReadBack();
}

}  // namespace
