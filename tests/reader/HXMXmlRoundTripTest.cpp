// What a generator writes through the writer, a restorator reads back
// through the reader.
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

constexpr double kCoordinate = 12345.678;
const double kExactValues[] = {kCoordinate, 0.1, -0.0, 5e-324, DBL_MIN, DBL_MAX, -DBL_MAX, 1.0 / 3.0};

class AssemblyGenerator : public HXMXmlGeneratorA {
public:
    QELUnicodeString GetElementName() override { return "Assembly"; }
    KOVAResult GenerateElement(QELIDOMElement_var& assembly) override {
        KOVAResult result = KOVA_S_OK;
        result &= AddNodeAttribute(assembly, "count", AsString(-12));
        result &= AddNodeAttribute(assembly, "scale", AsString(2.5));
        result &= AddNodeAttribute(assembly, "visible", AsString(true));
        result &= AddNodeAttribute(assembly, "hidden", AsString(false));
        result &= AddNodeAttribute(assembly, "colour", ColorAsString(255, 0, 128, 10));
        result &= AddNodeAttribute(assembly, "name",
                                   "Stra\xc3\x9f"
                                   "e");
        result &= AddNodeAttribute(assembly, "port", AsString(8080));

        QELIDOMElement_var value;
        result &= AddValueNode(assembly, "Quantity", AsString(42), value);
        result &= AddValueNode(assembly, "Note", "  kept as written  ", value);

        QELIDOMElement_var frame;
        result &= AddNode(assembly, "Frame", frame);
        for (std::size_t i = 0; i < std::size(kExactValues); ++i) {
            result &=
                AddNodeAttribute(frame, ("x" + std::to_string(i)).c_str(), AsExactString(kExactValues[i]));
        }

        for (int id = 1; id <= 3; ++id) {
            QELIDOMElement_var part;
            result &= AddNode(assembly, "Part", part);
            result &= AddNodeAttribute(part, "id", AsString(id));
        }
        return result;
    }
};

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
        attributeCount = HXMXmlAttributeIterator(assembly).GetAllChildrenCount();

        QELIDOMElement_var element;
        ok &= GetNode(assembly, "Quantity", element) && GetValueNode(element, quantity);
        ok &= GetNode(assembly, "Note", element) && GetValueNode(element, note);

        QELIDOMElement_var frame;
        ok &= GetNode(assembly, "Frame", frame);
        for (std::size_t i = 0; i < std::size(kExactValues); ++i) {
            double value = 0;
            ok &= GetNodeAttribute(frame, ("x" + std::to_string(i)).c_str(), value);
            exact.push_back(value);
        }

        for (QELIDOMElement_var part : HXMXmlChildIterator(assembly, "Part")) {
            int id = 0;
            ok &= GetNodeAttribute(part, "id", id);
            partIds.push_back(id);
        }
        return ok ? KOVA_S_OK : KOVA_E_FAIL;
    }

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
    std::vector<double> exact;
    std::vector<int> partIds;
};

class HeaderRestorator : public HXMXmlRestoratorA {
public:
    QELUnicodeString GetElementName() override { return "Header"; }
    KOVAResult RestoreElement(QELIDOMElement_var& header) override {
        QELIDOMElement_var element;
        const bool ok = GetNode(header, "Generator", element) && GetValueNode(element, generator);
        return ok ? KOVA_S_OK : KOVA_E_FAIL;
    }
    QELUnicodeString generator;
};

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void WriteAndReadBack() {
    const TempXmlFile file("");
    {
        HXMXmlDocWriter writer;
        writer.SetDocumentInfo(HXMXmlDocumentInfo::BuildXMLTestInfoFromString("Round trip"));
        ASSERT_TRUE(writer.Initialize("Document", true).IsSuccess());
        AssemblyGenerator generator;
        ASSERT_TRUE(writer.Generate(generator).IsSuccess());
        ASSERT_TRUE(writer.Save(file.Path().c_str()).IsSuccess());
    }

    HXMXmlDocReader reader;
    ASSERT_TRUE(reader.Initialize(file.Path().c_str()).IsSuccess());
    AssemblyRestorator restorator;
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
    EXPECT_EQ(restorator.attributeCount, 7);
    EXPECT_EQ(restorator.quantity, 42);
    EXPECT_EQ(restorator.note, "  kept as written  ");
    ASSERT_EQ(restorator.exact.size(), std::size(kExactValues));
    for (std::size_t i = 0; i < std::size(kExactValues); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(SameBits(restorator.exact[i], kExactValues[i])) << restorator.exact[i];
    }
    EXPECT_EQ(restorator.partIds, (std::vector<int>{1, 2, 3}));

    HeaderRestorator header;
    EXPECT_TRUE(reader.Restore(header).IsSuccess());
    const std::string generator = header.generator.Str();
    const std::string name = "Round trip";  // after the modeler's prefix, if any
    EXPECT_TRUE(generator.size() >= name.size() &&
                generator.compare(generator.size() - name.size(), name.size(), name) == 0)
        << generator;
}

TEST(HXMXmlRoundTrip, ARestoratorReadsBackWhatAGeneratorWrote) {
    WriteAndReadBack();
}

class HXMXmlRoundTripLocale : public CommaDecimalLocale {};

TEST_F(HXMXmlRoundTripLocale, ACommaDecimalLocaleChangesNothing) {
    WriteAndReadBack();
}

}  // namespace
