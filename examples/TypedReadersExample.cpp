// Every typed reader of HXMXmlRestoratorA, each on the text form the
// generator writes for its type, and what the readers refuse: a reader
// gives false and leaves a number as it was unless the whole text is one
// value of its type.

#include "HXMXmlDocReader.h"
#include "HXMXmlDocWriter.h"
#include "HXMXmlGeneratorA.h"
#include "HXMXmlRestoratorA.h"

#include <cstdio>
#include <string>

namespace {

// Writes one <Sample> element holding a text for each check in SampleRestorator. The two classes
// share nothing but literals, so an attribute or element name, or a value, changed here has to be
// changed there as well.
class SampleGenerator : public HXMXmlGeneratorA {
public:
    QELUnicodeString GetElementName() override { return QELUnicodeString("Sample"); }

    KOVAResult GenerateElement(QELIDOMElement_var& element) override {
        KOVAResult result = KOVA_S_OK;
        // The argument's type picks the AsString overload, so the type of each literal below
        // matters as well as its value.
        result &= AddNodeAttribute(element, QELUnicodeString("Offset"), AsString(-12));
        result &= AddNodeAttribute(element, QELUnicodeString("Port"), AsString(8080));
        result &= AddNodeAttribute(element, QELUnicodeString("Scale"), AsString(0.75));
        // Comes out as 3.14159, since AsString keeps six significant digits of a double; the
        // restorator compares with that shorter number.
        result &= AddNodeAttribute(element, QELUnicodeString("Mass"), AsString(3.14159265358979));
        // Has eight significant digits, so six would give 12345.7 and lose the last two.
        result &= AddNodeAttribute(element, QELUnicodeString("X"), AsExactString(12345.678));
        result &= AddNodeAttribute(element, QELUnicodeString("Purchased"), AsString(true));
        result &= AddNodeAttribute(element, QELUnicodeString("Color"), ColorAsString(255, 128, 0, 255));
        // The blanks at both ends are there to be stripped by the attribute readers; the Comment
        // element below has blanks that must survive.
        result &= AddNodeAttribute(element, QELUnicodeString("Label"), QELUnicodeString("  left bracket  "));
        // The escape keeps the source file in plain ASCII, so the text does not depend on the
        // encoding the compiler assumes.
        result &= AddNodeAttribute(element, "Supplier", KOVAString(u"Bauteil \u00e4"));
        // 64-bit values keep every digit, past what a double holds exactly.
        result &= AddNodeAttribute(element, QELUnicodeString("Serial"), AsString(9007199254740993LL));
        // This is 2^64 - 1, the largest value of the type; a signed 64-bit integer could not hold
        // it.
        result &= AddNodeAttribute(element, QELUnicodeString("Checksum"), AsString(18446744073709551615ULL));
        // Texts that the converting readers refuse.
        result &= AddNodeAttribute(element, QELUnicodeString("Trailing"), QELUnicodeString("12abc"));
        result &= AddNodeAttribute(element, QELUnicodeString("Comma"), QELUnicodeString("2,5"));
        // A valid int, but above 65535, so it is refused only because the restorator reads it into
        // an unsigned short.
        result &= AddNodeAttribute(element, QELUnicodeString("Huge"), QELUnicodeString("70000"));
        // AddValueNode needs somewhere to put the new element's handle. The calls share this one,
        // as none of the elements is used again.
        QELIDOMElement_var value;
        result &= AddValueNode(element, QELUnicodeString("Comment"), QELUnicodeString(" as is, blanks kept "),
                               value);
        result &= AddValueNode(element, QELUnicodeString("Quantity"), AsString(250), value);
        result &= AddValueNode(element, "Wide", KOVAString(u"\u90e8\u54c1"), value);
        result &= AddValueNode(element, QELUnicodeString("Density"), AsExactString(7.85), value);
        result &= AddValueNode(element, QELUnicodeString("Active"), AsString(false), value);
        // This is 2^32, one more than 32 bits can hold, so a reader that went through a 32-bit
        // type would lose it.
        result &= AddValueNode(element, QELUnicodeString("Stock"), AsString(4294967296ULL), value);
        return result;
    }
};

// Counts the checks that fail, naming each.
struct Checks {
    int failed = 0;
    // Silent on a pass; a failure is printed and counted but ends nothing, so one run names every
    // check that fails.
    void operator()(bool passed, const char* what) {
        if (passed) return;
        std::fprintf(stderr, "example_typed_readers: %s\n", what);
        ++failed;
    }
};

class SampleRestorator : public HXMXmlRestoratorA {
public:
    QELUnicodeString GetElementName() override { return QELUnicodeString("Sample"); }

    // Each check first asks whether the reader succeeded and only then, through &&, compares the
    // value. The variables start with values other than the expected ones, so a reader that
    // reported success without storing anything would be caught.
    KOVAResult RestoreElement(QELIDOMElement_var& element) override {
        int offset = 0;
        check(GetNodeAttribute(element, "Offset", offset) && offset == -12, "int attribute");
        unsigned short port = 0;
        check(GetNodeAttribute(element, "Port", port) && port == 8080, "unsigned short attribute");
        float scale = 0.0f;
        // 0.75 is exact in binary, so the float can be compared with ==.
        check(GetNodeAttribute(element, "Scale", scale) && scale == 0.75f, "float attribute");
        // AsString(double) keeps six significant digits; AsExactString all.
        double mass = 0.0;
        // The expected number is the six-digit text, not the 3.14159265358979 given to the
        // generator.
        check(GetNodeAttribute(element, "Mass", mass) && mass == 3.14159, "double attribute, six digits");
        double x = 0.0;
        check(GetNodeAttribute(element, "X", x) && x == 12345.678, "double attribute, exact");
        bool purchased = false;
        check(GetNodeAttribute(element, "Purchased", purchased) && purchased, "bool attribute");
        QELUnicodeString color;
        int red = 0, green = 0, blue = 0, alpha = 0;
        // The colour takes two steps: the attribute is read as text, then ColorFromString splits
        // it into four ints.
        check(GetNodeAttribute(element, "Color", color) &&
                  ColorFromString(color, red, green, blue, alpha).IsSuccess() && red == 255 && green == 128 &&
                  blue == 0 && alpha == 255,
              "colour attribute");
        // The string attribute readers strip the blanks around the text.
        QELUnicodeString label;
        check(GetNodeAttribute(element, "Label", label) && label == "left bracket", "string attribute");
        Gk_ROString narrow;
        // The same attribute as the check before, read into another string type, with the blanks
        // stripped here too.
        check(GetNodeAttribute(element, "Label", narrow) && narrow == Gk_ROString("left bracket"),
              "Gk_ROString attribute");
        KOVAString wide;
        check(GetNodeAttribute(element, "Supplier", wide) && wide == KOVAString(u"Bauteil \u00e4"),
              "KOVAString attribute");
        long long serial = 0;
        // This is 2^53 + 1; a detour through a double would give 9007199254740992 and fail the
        // comparison.
        check(GetNodeAttribute(element, "Serial", serial) && serial == 9007199254740993LL,
              "long long attribute");
        unsigned long long checksum = 0;
        check(GetNodeAttribute(element, "Checksum", checksum) && checksum == 18446744073709551615ULL,
              "unsigned long long attribute");

        // Refused: the whole text must be one number in range. The variables
        // keep what they held.
        int number = 7;
        // A reader that stopped at the first letter would store 12, so the 7 still being there
        // shows that nothing was written.
        check(!GetNodeAttribute(element, "Trailing", number) && number == 7, "12abc is no int");
        double real = 7.0;
        // The comma does not count as a decimal point; reading only as far as the comma would have
        // given 2.
        check(!GetNodeAttribute(element, "Comma", real) && real == 7.0, "2,5 is no double");
        unsigned short small = 7;
        // Cut down to 16 bits, 70000 would become 4464; the reader refuses it instead of wrapping.
        check(!GetNodeAttribute(element, "Huge", small) && small == 7, "70000 is no unsigned short");
        // Reuses number, which still holds 7 only if the Trailing check above left it alone.
        check(!GetNodeAttribute(element, "Missing", number) && number == 7, "a missing attribute");

        // Value elements: the text is taken as it is, blanks and all.
        QELIDOMElement_var value;
        QELUnicodeString comment;
        // A value element takes two calls, GetNode for the handle and GetValueNode for its text;
        // && keeps the second from running on a handle that was not found.
        check(GetNode(element, "Comment", value) && GetValueNode(value, comment) &&
                  comment == " as is, blanks kept ",
              "string value");
        int quantity = 0;
        check(GetNode(element, "Quantity", value) && GetValueNode(value, quantity) && quantity == 250,
              "int value");
        KOVAString wideValue;
        check(GetNode(element, "Wide", value) && GetValueNode(value, wideValue) &&
                  wideValue == KOVAString(u"\u90e8\u54c1"),
              "KOVAString value");
        // The value readers have the attribute readers' types.
        double density = 0.0;
        check(GetNode(element, "Density", value) && GetValueNode(value, density) && density == 7.85,
              "double value");
        // Starts as true because the document holds false, so the check passes only if the reader
        // really stores the value.
        bool active = true;
        check(GetNode(element, "Active", value) && GetValueNode(value, active) && !active, "bool value");
        unsigned long long stock = 0;
        check(GetNode(element, "Stock", value) && GetValueNode(value, stock) && stock == 4294967296ULL,
              "unsigned long long value");
        check(!GetNode(element, "Absent", value), "a missing element");

        // %.8g shows X as 12345.678, where plain %g would round it to 12345.7.
        std::printf("Offset %d, Port %u, Scale %g, Mass %g, X %.8g, Purchased %s\n", offset, port, scale,
                    mass, x, purchased ? "yes" : "no");
        std::printf("Color %d %d %d %d, Label \"%s\", Comment \"%s\", Quantity %d\n", red, green, blue, alpha,
                    label.ConvertToChar(), comment.ConvertToChar(), quantity);
        // Turns the count of failed checks into the one result that Restore passes on to main.
        return check.failed == 0 ? KOVA_S_OK : KOVA_E_FAIL;
    }

    Checks check;
};

int Fail(const char* what) {
    std::fprintf(stderr, "example_typed_readers: %s\n", what);
    return 1;
}

}  // namespace

int main() {
    const QELUnicodeString path("typed_values.xml");
    HXMXmlDocWriter writer;
    if (!writer.Initialize(QELUnicodeString("Values"), false).IsSuccess()) return Fail("Initialize failed");
    SampleGenerator generator;
    if (!writer.Generate(generator).IsSuccess()) return Fail("Generate failed");
    if (!writer.Save(path).IsSuccess()) return Fail("Save failed");

    HXMXmlDocReader reader;
    if (!reader.Initialize(path).IsSuccess()) return Fail("reading typed_values.xml failed");
    SampleRestorator restorator;
    // The checks have already named each failure on stderr, so this line only sums up and sets the
    // exit code to 1.
    if (!reader.Restore(restorator).IsSuccess()) return Fail("a typed reader gave an unexpected result");
    return 0;
}
