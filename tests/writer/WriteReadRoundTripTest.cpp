// What the writing side stores, the reading side must find: the header
// block's layout and the text forms of values, through a saved file.
#include "HXMXmlChildIterator.h"
#include "HXMXmlDocReader.h"
#include "HXMXmlDocWriter.h"
#include "HXMXmlGeneratorA.h"
#include "HXMXmlRestoratorA.h"

#include "CommaDecimalLocale.h"
#include "TempXmlFile.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Reads the whole header block back into name -> text, with paths such as
// "PartReferenceInfo/ReferenceUniqueID" for the containers' values.
class HeaderRestorator : public HXMXmlRestoratorA {
public:
    // Restore looks for the element of this name, which is how the header block is reached.
    QELUnicodeString GetElementName() override { return QELUnicodeString("Header"); }
    // Returns success even when entries are absent. A value that cannot be read simply leaves no
    // key, and the test notices this when it compares the whole map.
    KOVAResult RestoreElement(QELIDOMElement_var& header) override {
        ReadValue(header, "BridgeonVersion", "BridgeonVersion");
        ReadValue(header, "Generator", "Generator");
        ReadValue(header, "Created", "Created");
        QELIDOMElement_var product;
        // A lookup that yields the header itself counts as not found; otherwise the header's own
        // children would be read as if they belonged to the container.
        if (GetNode(header, "ProductStrutureInfo", product) && product != header) {
            ReadValue(product, "ProductName", "ProductStrutureInfo/ProductName");
            ReadValue(product, "ProductSourceFilePath", "ProductStrutureInfo/ProductSourceFilePath");
        }
        QELIDOMElement_var reference;
        if (GetNode(header, "PartReferenceInfo", reference) && reference != header) {
            for (const char* name : {"ReferenceName", "ReferenceStorageName", "ReferenceType"}) {
                ReadValue(reference, name, std::string("PartReferenceInfo/") + name);
            }
            QELIDOMElement_var idElement;
            // Read through the int overload rather than as text, so the test sees what a reader
            // asking for a number receives.
            if (GetNode(reference, "ReferenceUniqueID", idElement) && GetValueNode(idElement, uniqueID)) {
                values["PartReferenceInfo/ReferenceUniqueID"] = std::to_string(uniqueID);
            }
        }
        return KOVA_S_OK;
    }

    std::map<std::string, std::string> values;
    int uniqueID = 0;

private:
    // Stores an entry only if the element is found, is not the parent itself and has a readable
    // value.
    void ReadValue(QELIDOMElement_var& parent, const char* tag, const std::string& key) {
        QELIDOMElement_var element;
        QELUnicodeString text;
        if (GetNode(parent, tag, element) && element != parent && GetValueNode(element, text))
            values[key] = text.Str();
    }
};

TEST(WriteReadRoundTrip, HeaderBlockIsFoundByARestoratorForHeader) {
    HXMXmlDocWriter writer;
    EXPECT_TRUE(writer
                    .SetDocumentInfo(HXMXmlDocumentInfo(
                        QELUnicodeString("TELM Exporter"), QELUnicodeString("2021 1.0.1"),
                        QELUnicodeString("BridgeonVersion"), HXMXmlVersion::HXMXmlVersion_10_0_0))
                    .IsSuccess());
    EXPECT_TRUE(writer.SetProductInfo(QELUnicodeString("Gear box"), QELUnicodeString("D:/data/gear box.prt"))
                    .IsSuccess());
    EXPECT_TRUE(writer
                    .SetReferenceInfo(QELUnicodeString("Shaft.1"), QELUnicodeString("Shaft.prt"),
                                      QELUnicodeString("Part"), 4294967295u)
                    .IsSuccess());
    // The product, reference and document details are set beforehand; true asks for the header
    // block that carries them.
    ASSERT_EQ(writer.Initialize(QELUnicodeString("ProductStructure"), true).GetCode(), KOVA_S_OK);
    // Has to stay in scope until the reader has loaded the saved file.
    TempXmlFile file("");
    ASSERT_TRUE(writer.Save(QELUnicodeString(file.Path().c_str())).IsSuccess());

    // Taken from GetDate instead of a literal, so the expectation holds on whatever day the test
    // runs.
    QELUnicodeString today;
    EXPECT_TRUE(HXMXmlDocumentInfo::GetDate(today).IsSuccess());
    HXMXmlDocReader reader;
    ASSERT_EQ(reader.Initialize(QELUnicodeString(file.Path().c_str())).GetCode(), KOVA_S_OK);
    HeaderRestorator restorator;
    ASSERT_EQ(reader.Restore(restorator).GetCode(), KOVA_S_OK);
    const std::map<std::string, std::string> expected = {
        {"BridgeonVersion", "2021 1.0.1"},
        {"Generator", "TELM Exporter"},
        {"Created", today.Str()},
        {"ProductStrutureInfo/ProductName", "Gear box"},
        {"ProductStrutureInfo/ProductSourceFilePath", "D:/data/gear box.prt"},
        {"PartReferenceInfo/ReferenceName", "Shaft.1"},
        {"PartReferenceInfo/ReferenceStorageName", "Shaft.prt"},
        {"PartReferenceInfo/ReferenceType", "Part"},
        {"PartReferenceInfo/ReferenceUniqueID", "-1"},
    };
    // Comparing complete maps catches unexpected entries as well as missing ones.
    EXPECT_EQ(restorator.values, expected);
    // The ID was given as 4294967295 and is read into a signed int as -1. Converting back to 32
    // unsigned bits restores the number, so nothing is lost.
    EXPECT_EQ(static_cast<std::uint32_t>(restorator.uniqueID), 4294967295u);
}

// Writes each value as the attribute "Value" of its own element "Real",
// in the exact form or in the six-digit form.
class RealsGenerator : public HXMXmlGeneratorA {
public:
    RealsGenerator(const std::vector<double>& values, bool exact) : _values(values), _exact(exact) {}
    QELUnicodeString GetElementName() override { return QELUnicodeString("Reals"); }
    KOVAResult GenerateElement(QELIDOMElement_var& element) override {
        KOVAResult result = KOVA_S_OK;
        // The loop does not stop at a failed step; the results are combined and returned at the
        // end. Elements are added in the order of the values, which lets the reading side be
        // compared by index.
        for (double value : _values) {
            QELIDOMElement_var real;
            result &= AddNode(element, QELUnicodeString("Real"), real);
            result &= AddNodeAttribute(real, QELUnicodeString("Value"),
                                       _exact ? AsExactString(value) : AsString(value));
        }
        return result;
    }

private:
    // A reference, not a copy: the vector must outlive the generator. In RoundTrip it belongs to
    // the caller, so it does.
    const std::vector<double>& _values;
    bool _exact;
};

class RealsRestorator : public HXMXmlRestoratorA {
public:
    QELUnicodeString GetElementName() override { return QELUnicodeString("Reals"); }
    KOVAResult RestoreElement(QELIDOMElement_var& element) override {
        KOVAResult result = KOVA_S_OK;
        for (QELIDOMElement_var real : HXMXmlChildIterator(element, QELUnicodeString("Real"))) {
            // Declared inside the loop, so each element starts from zero and not from the previous
            // element's number.
            double asDouble = 0;
            float asFloat = 0;
            // The same attribute is read twice; the type of the last argument selects the double
            // or the float conversion.
            if (!GetNodeAttribute(real, "Value", asDouble) || !GetNodeAttribute(real, "Value", asFloat)) {
                result = KOVA_E_FAIL;
            }
            // Stored even after a failed read, so both vectors keep one entry per element and the
            // indexes stay aligned.
            doubles.push_back(asDouble);
            floats.push_back(asFloat);
        }
        return result;
    }
    std::vector<double> doubles;
    std::vector<float> floats;
};

// Saves `values` through a generator and reads them back.
RealsRestorator RoundTrip(const std::vector<double>& values, bool exact) {
    // The order matters: the root must exist before Generate, and the file must be saved before
    // the reader opens it. Checks use EXPECT because the function returns a value.
    HXMXmlDocWriter writer;
    // The root is named differently from the generator, so "Reals" becomes a child of "Model".
    EXPECT_TRUE(writer.Initialize(QELUnicodeString("Model"), false).IsSuccess());
    RealsGenerator generator(values, exact);
    EXPECT_TRUE(writer.Generate(generator).IsSuccess());
    TempXmlFile file("");
    EXPECT_TRUE(writer.Save(QELUnicodeString(file.Path().c_str())).IsSuccess());
    HXMXmlDocReader reader;
    EXPECT_TRUE(reader.Initialize(QELUnicodeString(file.Path().c_str())).IsSuccess());
    RealsRestorator restorator;
    EXPECT_TRUE(reader.Restore(restorator).IsSuccess());
    // The restorator holds plain numbers, so it remains usable after the reader and the file are
    // gone.
    return restorator;
}

// Compares representations instead of values, since == would accept 0.0 for -0.0. T may be at most
// eight bytes. A float fills four of them and the rest stay zero, so two floats still compare
// correctly.
template <class T>
std::uint64_t Bits(T value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return bits;
}

void CheckExactReals() {
    using Limits = std::numeric_limits<double>;
    // Edge cases come first: both zeros, the smallest subnormals, the limits of the normal range,
    // and 2.2250738585072009e-308, the largest subnormal, just below Limits::min().
    std::vector<double> values = {0.0,           -0.0,          Limits::denorm_min(),   -Limits::denorm_min(),
                                  Limits::min(), Limits::max(), Limits::lowest(),       12345.678,
                                  0.1,           1.0 / 3.0,     2.2250738585072009e-308};
    // Random bit patterns cover every exponent, subnormals included.
    std::mt19937_64 random(20210305);
    // The seed is fixed, so each run tests the same numbers. Only accepted values count: with 11
    // fixed entries, 389 finite random ones are added.
    while (values.size() < 400) {
        const std::uint64_t bits = random();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        // Patterns with all exponent bits set are infinities or NaNs and are dropped.
        if (std::isfinite(value)) values.push_back(value);
    }

    const RealsRestorator read = RoundTrip(values, true);
    // Must hold before the loop, which uses one index for both sides.
    ASSERT_EQ(read.doubles.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i]);
        EXPECT_EQ(Bits(read.doubles[i]), Bits(values[i]));
        // Narrowing takes the nearest float; beyond the float range, an
        // infinity of the value's sign.
        const double magnitude = std::fabs(values[i]);
        // Up to FLT_MAX the cast to float is defined and gives the expected bits. Values slightly
        // above FLT_MAX may still round down to it while larger ones become infinite, so the
        // infinity check starts at twice that limit.
        if (magnitude <= FLT_MAX) {
            EXPECT_EQ(Bits(read.floats[i]), Bits(static_cast<float>(values[i])));
        } else if (magnitude >= 2.0 * FLT_MAX) {
            EXPECT_TRUE(std::isinf(read.floats[i]));
            // isinf does not tell the two infinities apart, so the sign is checked separately.
            EXPECT_EQ(std::signbit(read.floats[i]), std::signbit(values[i]));
        }
    }
}

TEST(WriteReadRoundTrip, ExactRealsComeBackBitForBit) {
    CheckExactReals();
}

// Writing and reading under a comma-decimal process locale changes nothing.
class WriteReadRoundTripLocale : public CommaDecimalLocale {};

TEST_F(WriteReadRoundTripLocale, ExactRealsComeBackUnderACommaLocale) {
    // If the reading side took the comma as its decimal mark, 12345.678 would stop at the point
    // and come back as 12345.
    CheckExactReals();
}

TEST(WriteReadRoundTrip, SixDigitRealsComeBackToTheDigitsWritten) {
    const std::vector<double> values = {3.14159265, 1234567.0, 0.00001, 12345.678, -2.5};
    // The values after rounding to six significant digits: 12345.678 is stored as "12345.7", and
    // reading that gives the same double as the literal 12345.7. Hence exact equality works here,
    // and -2.5 is unchanged.
    const std::vector<double> written = {3.14159, 1.23457e+06, 1e-05, 12345.7, -2.5};
    const RealsRestorator read = RoundTrip(values, false);
    EXPECT_EQ(read.doubles, written);
}

}  // namespace
