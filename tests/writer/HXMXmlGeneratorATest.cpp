/*
 * Runs generators against a real HXMXmlDocWriter and checks the DOM they leave behind. Generate
 * asks the generator for a name, settles which element it is to fill and passes that element to
 * GenerateElement, which writes back through the forwarding operations the generator inherits.
 * Those operations need a writer, given either by UseSharedDocWriter or by running Generate, so
 * tests that call them directly attach one first. The writer in turn needs Initialize before
 * Generate, because new elements hang from its root.
 */
#include "HXMXmlGeneratorA.h"

#include "HXMXmlDocWriter.h"
#include "QELNullReferenceError.h"

#include "DomInspection.h"
#include "ParsedXml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Writes one value element "Count" holding the number of calls so far, and
// records the element it was handed.
class CountingGenerator : public HXMXmlGeneratorA {
public:
    // The answer comes back from GenerateElement whatever happened inside it, so a test can pick a
    // code and follow it through Generate.
    explicit CountingGenerator(const char* name, KOVAResult answer = KOVA_S_OK)
        : _name(name), _answer(answer) {}

    QELUnicodeString GetElementName() override {
        ++nameCalls;
        return _name;
    }
    KOVAResult GenerateElement(QELIDOMElement_var& element) override {
        // Recorded before the value is written, so the size already includes the current call: the
        // first call writes "1", the second "2".
        handed.push_back(element);
        QELIDOMElement_var value;
        // EXPECT rather than ASSERT, since a fatal gtest assertion needs a function returning
        // void. A failed write therefore marks the test but does not change the answer.
        EXPECT_TRUE(
            AddValueNode(element, QELUnicodeString("Count"), AsString(static_cast<int>(handed.size())), value)
                .IsSuccess());
        return _answer;
    }

    using HXMXmlGeneratorA::KOVAStringToQELUnicodeString;

    int nameCalls = 0;
    std::vector<QELIDOMElement_var> handed;

private:
    QELUnicodeString _name;
    KOVAResult _answer;
};

// A writer ready for use together with its root. The root is declared after the writer, so it is
// released first.
struct InitializedWriter {
    explicit InitializedWriter(const char* rootName = "Product") {
        // With false the root starts without children, which the tests comparing complete child
        // lists depend on.
        EXPECT_TRUE(writer.Initialize(QELUnicodeString(rootName), false).IsSuccess());
        root = writer.GetRoot();
    }
    HXMXmlDocWriter writer;
    QELIDOMElement_var root;
};

TEST(HXMXmlGeneratorA, GeneratorNamedLikeTheRootFillsTheRootItself) {
    InitializedWriter w("Product");
    CountingGenerator generator("Product");
    ASSERT_EQ(w.writer.Generate(generator).GetCode(), KOVA_S_OK);
    // Checked with ASSERT because the next line indexes the vector.
    ASSERT_EQ(generator.handed.size(), 1u);
    EXPECT_EQ(generator.handed[0], w.root);
    EXPECT_EQ(generator.nameCalls, 1);
    // "Count" sits directly under the root: no second "Product" element was put in between.
    EXPECT_EQ(dom::ChildNames(w.root), (Names{"Count"}));
}

TEST(HXMXmlGeneratorA, OtherNamesGetANewChildOnEveryGenerate) {
    InitializedWriter w("Product");
    QELIDOMElement_var existing;
    EXPECT_TRUE(w.writer.AddNode(w.root, QELUnicodeString("Existing"), existing).IsSuccess());
    // Tags compare exactly: a name differing only in case is another name.
    CountingGenerator generator("product");
    ASSERT_EQ(w.writer.Generate(generator).GetCode(), KOVA_S_OK);
    ASSERT_EQ(w.writer.Generate(generator).GetCode(), KOVA_S_OK);
    EXPECT_EQ(dom::ChildNames(w.root), (Names{"Existing", "product", "product"}));
    const std::vector<QELIDOMElement_var> children = dom::ChildElements(w.root);
    // "Existing" takes index 0 among the children, so the two generated elements are at 1 and 2,
    // in the order of the calls.
    ASSERT_EQ(generator.handed.size(), 2u);
    EXPECT_EQ(generator.handed[0], children[1]);
    EXPECT_EQ(generator.handed[1], children[2]);
    // The second element holds "2", which shows that each call filled its own new element and not
    // the first one again.
    EXPECT_EQ(dom::ValueText(dom::Child(children[2], "Count")), "2");
}

TEST(HXMXmlGeneratorA, GenerateHandsBackTheClientsResultUnchanged) {
    InitializedWriter w;
    // Codes other than the usual constants, so a Generate that mapped results to plain success or
    // failure would be noticed.
    const long unusualFailure = 0x1000042L;
    CountingGenerator failing("Part", unusualFailure);
    EXPECT_EQ(w.writer.Generate(failing).GetCode(), unusualFailure);
    CountingGenerator odd("Part", 7L);
    EXPECT_EQ(w.writer.Generate(odd).GetCode(), 7L);
}

TEST(HXMXmlGeneratorA, ElementTheWriterRefusesIsNeverHandedToTheClient) {
    InitializedWriter w;
    // Spaces are not allowed in an XML name, so no element can be made. The client must not be
    // called and the root must stay empty.
    CountingGenerator generator("not a name");
    EXPECT_EQ(w.writer.Generate(generator).GetCode(), KOVA_E_FAIL);
    EXPECT_TRUE(generator.handed.empty());
    EXPECT_TRUE(dom::ChildNodes(w.root).empty());
}

TEST(HXMXmlGeneratorA, GenerateWithoutARootRaisesTheNullReferenceError) {
    HXMXmlDocWriter writer;
    CountingGenerator generator("Part");
    // A missing root is reported by an exception, not by a result code, and it is raised before
    // the client is called.
    EXPECT_THROW((void)writer.Generate(generator), QELNullReferenceError);
    EXPECT_TRUE(generator.handed.empty());
}

// Every forwarding operation, applied with the generator as it is; gives
// how many succeeded and checks `out` after each.
int ForwardAll(HXMXmlGeneratorA& generator, QELIDOMElement_var& parent, QELIDOMElement_var& out,
               const QELIDOMElement_var& expectedOutOnFailure) {
    int succeeded = 0;
    // Captures by reference, so it sees `out` as the operation left it. Attribute operations have
    // no output element and pass false for fillsOut.
    const auto tally = [&](KOVAResult result, bool fillsOut) {
        if (result.IsSuccess()) {
            ++succeeded;
        } else {
            EXPECT_EQ(result.GetCode(), KOVA_E_FAIL);
            if (fillsOut) {
                // A failing operation has to leave `out` as the caller expects; a caller that
                // passes in a known element can tell whether it was reset or replaced.
                EXPECT_EQ(out, expectedOutOnFailure);
            }
        }
    };
    // Five calls with distinct names, three for elements and two for attributes, so full success
    // gives 5.
    tally(generator.AddNode(parent, QELUnicodeString("Node"), out), true);
    tally(generator.AddValueNode(parent, QELUnicodeString("Value"), QELUnicodeString("v"), out), true);
    tally(generator.AddValueNode(parent, "WideValue", KOVAString(u"w"), out), true);
    tally(generator.AddNodeAttribute(parent, QELUnicodeString("a"), QELUnicodeString("1")), false);
    tally(generator.AddNodeAttribute(parent, "b", KOVAString(u"2")), false);
    return succeeded;
}

TEST(HXMXmlGeneratorA, WithoutAWriterEveryForwardingOperationFails) {
    InitializedWriter w;
    CountingGenerator neverGiven("Part");
    CountingGenerator takenAway("Part");
    ASSERT_EQ(takenAway.UseSharedDocWriter(&w.writer).GetCode(), KOVA_S_OK);
    // Passing null is accepted and detaches the writer, which leaves the generator in the same
    // state as one that never had any.
    ASSERT_EQ(takenAway.UseSharedDocWriter(nullptr).GetCode(), KOVA_S_OK);

    for (CountingGenerator* generator : {&neverGiven, &takenAway}) {
        QELIDOMElement_var sentinel;
        EXPECT_TRUE(w.writer.AddNode(w.root, QELUnicodeString("Sentinel"), sentinel).IsSuccess());
        // Starts out as a real element, so a failing call that cleared or overwrote it would show
        // up in ForwardAll.
        QELIDOMElement_var out = sentinel;
        EXPECT_EQ(ForwardAll(*generator, w.root, out, sentinel), 0);
    }
    // Each pass of the loop adds one sentinel through the writer itself. Two sentinels and no
    // attributes mean the generators added nothing.
    EXPECT_EQ(dom::ChildNames(w.root), (Names{"Sentinel", "Sentinel"}));
    EXPECT_EQ(dom::AttributeCount(w.root), 0u);
}

TEST(HXMXmlGeneratorA, ForwardingReachesTheWriterWithWideStringsConverted) {
    InitializedWriter w;
    CountingGenerator generator("Part");
    EXPECT_TRUE(generator.UseSharedDocWriter(&w.writer).IsSuccess());
    QELIDOMElement_var out;
    // The empty handle is only compared when an operation fails, so it plays no part when all five
    // succeed.
    EXPECT_EQ(ForwardAll(generator, w.root, out, QELIDOMElement_var()), 5);
    EXPECT_EQ(dom::ChildNames(w.root), (Names{"Node", "Value", "WideValue"}));
    EXPECT_EQ(dom::Attribute(w.root, "a"), "1");
    EXPECT_EQ(dom::Attribute(w.root, "b"), "2");

    QELIDOMElement_var wide;
    ASSERT_TRUE(
        generator.AddValueNode(w.root, "Label", KOVAString(u"Gr\u00F6\u00DFe \U0001F529"), wide).IsSuccess());
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the "e" would be read as part of \x9F. The text is UTF-8, so U+00F6 becomes C3 B6 and
    // U+1F529, a surrogate pair in UTF-16, becomes the four bytes F0 9F 94 A9.
    EXPECT_EQ(dom::ValueText(wide), "Gr\xC3\xB6\xC3\x9F"
                                    "e \xF0\x9F\x94\xA9");
    ASSERT_TRUE(generator.AddNodeAttribute(wide, "Unit", KOVAString(u"\u00B5m")).IsSuccess());
    EXPECT_EQ(dom::Attribute(wide, "Unit"), "\xC2\xB5m");

    // A null narrow name is the empty name, which the writer refuses.
    EXPECT_EQ(generator.AddNodeAttribute(wide, nullptr, KOVAString(u"x")).GetCode(), KOVA_E_FAIL);
    EXPECT_EQ(generator.AddValueNode(wide, nullptr, KOVAString(u"x"), out).GetCode(), KOVA_E_FAIL);
    // Only "Unit" is there; the refused call left no attribute behind.
    EXPECT_EQ(dom::AttributeCount(wide), 1u);
}

TEST(HXMXmlGeneratorA, DrivingWriterReplacesTheSharedOneForGood) {
    InitializedWriter a("A");
    InitializedWriter b("B");
    CountingGenerator generator("Part");
    EXPECT_TRUE(generator.UseSharedDocWriter(&a.writer).IsSuccess());
    // Generate gives the generator B's writer in place of A's, and the generator keeps it after
    // the call returns.
    ASSERT_TRUE(b.writer.Generate(generator).IsSuccess());

    QELIDOMElement_var out;
    QELIDOMElement_var bRoot = b.root;
    ASSERT_TRUE(generator.AddNode(bRoot, QELUnicodeString("Later"), out).IsSuccess());
    // "Part" comes from Generate and "Later" from the direct call, so both went to B.
    EXPECT_EQ(dom::ChildNames(b.root), (Names{"Part", "Later"}));
    EXPECT_TRUE(dom::ChildNodes(a.root).empty());

    // Were A still in use this would succeed; B's document makes the
    // element, and A's root refuses a node of another document.
    QELIDOMElement_var aRoot = a.root;
    EXPECT_FALSE(generator.AddNode(aRoot, QELUnicodeString("Stranger"), out).IsSuccess());
    EXPECT_TRUE(dom::ChildNodes(a.root).empty());
}

TEST(HXMXmlGeneratorA, CopyWorksThroughTheSameWriter) {
    InitializedWriter w;
    CountingGenerator original("Part");
    EXPECT_TRUE(original.UseSharedDocWriter(&w.writer).IsSuccess());
    CountingGenerator copy(original);
    CountingGenerator assigned("Other");
    // The assigned generator had no writer of its own, so its AddNode below can only succeed if
    // assignment carries the writer over.
    assigned = original;

    QELIDOMElement_var out;
    EXPECT_TRUE(copy.AddNode(w.root, QELUnicodeString("FromCopy"), out).IsSuccess());
    EXPECT_TRUE(assigned.AddNode(w.root, QELUnicodeString("FromAssigned"), out).IsSuccess());
    EXPECT_EQ(dom::ChildNames(w.root), (Names{"FromCopy", "FromAssigned"}));
}

TEST(HXMXmlGeneratorA, MemberConversionFromWideString) {
    CountingGenerator generator("Part");
    // A default-constructed wide string and an empty one both convert to the empty string. The
    // conversion works without a writer attached.
    EXPECT_TRUE(generator.KOVAStringToQELUnicodeString(KOVAString()).IsEmpty());
    EXPECT_TRUE(generator.KOVAStringToQELUnicodeString(KOVAString(u"")).IsEmpty());
    EXPECT_EQ(generator.KOVAStringToQELUnicodeString(KOVAString(u"Bracket")).Str(), "Bracket");
    EXPECT_EQ(generator.KOVAStringToQELUnicodeString(KOVAString(u"\u00E9t\u00E9 \U0001F529")).Str(),
              "\xC3\xA9t\xC3\xA9 \xF0\x9F\x94\xA9");
}

}  // namespace
