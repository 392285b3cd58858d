/*
 * Checks the Header block that a document writer puts under its root. The setters only store the
 * document record, product and reference values; Initialize turns them into elements when its
 * second argument is true, in the fixed order version, generator, date, product container,
 * reference container. A container appears only if its setter was called. The tests read the
 * resulting tree through the dom helpers and cover refused values, repeated Initialize calls,
 * setters called too late, and copies of a writer.
 */
#include "HXMXmlDocWriter.h"

#include "HXMXmlDocumentInfo.h"
#include "KOVAQ7System.h"

#include "DomInspection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Fills the record directly instead of through a factory, so the generator name carries no host
// prefix and does not depend on the system type in force.
HXMXmlDocumentInfo ExporterInfo() {
    return HXMXmlDocumentInfo(QELUnicodeString("Exporter"), QELUnicodeString("2021 1.0.1"),
                              QELUnicodeString("BridgeonVersion"), HXMXmlVersion::HXMXmlVersion_10_0_0);
}

// Asks the library for the date, so these tests check where the date lands in the header, not how
// it is formed.
std::string Today() {
    QELUnicodeString date;
    EXPECT_TRUE(HXMXmlDocumentInfo::GetDate(date).IsSuccess());
    return date.Str();
}

// Looks the header up anew on each call, so after another Initialize it gives the current one; the
// result is null when the root has no Header.
QELIDOMElement_var HeaderOf(HXMXmlDocWriter& writer) {
    return dom::Child(writer.GetRoot(), "Header");
}

TEST(HXMXmlDocWriterHeader, RecordAloneGivesVersionGeneratorAndDate) {
    HXMXmlDocWriter writer;
    ASSERT_EQ(writer.SetDocumentInfo(ExporterInfo()).GetCode(), KOVA_S_OK);
    ASSERT_EQ(writer.Initialize(QELUnicodeString("Product"), true).GetCode(), KOVA_S_OK);
    EXPECT_EQ(dom::ChildNames(writer.GetRoot()), (Names{"Header"}));
    EXPECT_EQ(dom::AttributeCount(writer.GetRoot()), 0u);

    QELIDOMElement_var header = HeaderOf(writer);
    // The version element takes its name from the record's third argument and its text from the
    // second, so another record gives another element name here.
    EXPECT_EQ(dom::ChildNames(header), (Names{"BridgeonVersion", "Generator", "Created"}));
    EXPECT_EQ(dom::ValueText(dom::Child(header, "BridgeonVersion")), "2021 1.0.1");
    EXPECT_EQ(dom::ValueText(dom::Child(header, "Generator")), "Exporter");
    EXPECT_EQ(dom::ValueText(dom::Child(header, "Created")), Today());
    EXPECT_EQ(dom::AttributeCount(header), 0u);

    // Later content follows the header.
    QELIDOMElement_var root = writer.GetRoot();
    QELIDOMElement_var part;
    EXPECT_TRUE(writer.AddNode(root, QELUnicodeString("Part"), part).IsSuccess());
    EXPECT_EQ(dom::ChildNames(root), (Names{"Header", "Part"}));
}

TEST(HXMXmlDocWriterHeader, ProductAndReferenceContainersInTheirOrder) {
    HXMXmlDocWriter writer;
    EXPECT_TRUE(writer.SetDocumentInfo(ExporterInfo()).IsSuccess());
    // The order of the setters does not matter, only the block's layout.
    ASSERT_EQ(writer
                  .SetReferenceInfo(QELUnicodeString("Bracket.1"), QELUnicodeString("Bracket.part"),
                                    QELUnicodeString("Part"), 42)
                  .GetCode(),
              KOVA_S_OK);
    ASSERT_EQ(writer.SetProductInfo(QELUnicodeString("Bracket"), QELUnicodeString("C:/models/bracket.part"))
                  .GetCode(),
              KOVA_S_OK);
    ASSERT_EQ(writer.Initialize(QELUnicodeString("Product"), true).GetCode(), KOVA_S_OK);

    QELIDOMElement_var header = HeaderOf(writer);
    EXPECT_EQ(dom::ChildNames(header),
              (Names{"BridgeonVersion", "Generator", "Created", "ProductStrutureInfo", "PartReferenceInfo"}));
    QELIDOMElement_var product = dom::Child(header, "ProductStrutureInfo");
    EXPECT_EQ(dom::ChildNames(product), (Names{"ProductName", "ProductSourceFilePath"}));
    EXPECT_EQ(dom::ValueText(dom::Child(product, "ProductName")), "Bracket");
    EXPECT_EQ(dom::ValueText(dom::Child(product, "ProductSourceFilePath")), "C:/models/bracket.part");
    QELIDOMElement_var reference = dom::Child(header, "PartReferenceInfo");
    EXPECT_EQ(dom::ChildNames(reference),
              (Names{"ReferenceName", "ReferenceStorageName", "ReferenceType", "ReferenceUniqueID"}));
    EXPECT_EQ(dom::ValueText(dom::Child(reference, "ReferenceName")), "Bracket.1");
    EXPECT_EQ(dom::ValueText(dom::Child(reference, "ReferenceStorageName")), "Bracket.part");
    EXPECT_EQ(dom::ValueText(dom::Child(reference, "ReferenceType")), "Part");
    EXPECT_EQ(dom::ValueText(dom::Child(reference, "ReferenceUniqueID")), "42");
}

TEST(HXMXmlDocWriterHeader, UniqueIdIsWrittenAsASigned32BitNumber) {
    // The 32 bits are read as a signed number, so identifiers from 2147483648 upwards lose
    // 4294967296: 2147483648 becomes -2147483648 and 4294967295 becomes -1. Code that reads the
    // file has to expect negative texts.
    const struct {
        unsigned int id;
        const char* text;
    } cases[] = {{0u, "0"},
                 {42u, "42"},
                 {2147483647u, "2147483647"},
                 {2147483648u, "-2147483648"},
                 {4294967295u, "-1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        HXMXmlDocWriter writer;
        EXPECT_TRUE(writer.SetDocumentInfo(ExporterInfo()).IsSuccess());
        EXPECT_TRUE(
            writer.SetReferenceInfo(QELUnicodeString("n"), QELUnicodeString("s"), QELUnicodeString("t"), c.id)
                .IsSuccess());
        ASSERT_TRUE(writer.Initialize(QELUnicodeString("Product"), true).IsSuccess());
        QELIDOMElement_var reference = dom::Child(HeaderOf(writer), "PartReferenceInfo");
        EXPECT_EQ(dom::ValueText(dom::Child(reference, "ReferenceUniqueID")), c.text);
    }
}

TEST(HXMXmlDocWriterHeader, OnlyReferenceInfoFollowsCreatedDirectly) {
    HXMXmlDocWriter writer;
    EXPECT_TRUE(writer.SetDocumentInfo(ExporterInfo()).IsSuccess());
    // The three texts are empty, yet the container must appear: what counts is that the setter was
    // called, not what it was given.
    EXPECT_TRUE(writer.SetReferenceInfo(QELUnicodeString(""), QELUnicodeString(""), QELUnicodeString(""), 7)
                    .IsSuccess());
    ASSERT_TRUE(writer.Initialize(QELUnicodeString("Product"), true).IsSuccess());
    EXPECT_EQ(dom::ChildNames(HeaderOf(writer)),
              (Names{"BridgeonVersion", "Generator", "Created", "PartReferenceInfo"}));
}

TEST(HXMXmlDocWriterHeader, EmptyProductStringsGiveTheContainerWithEmptyValues) {
    HXMXmlDocWriter writer;
    EXPECT_TRUE(writer.SetDocumentInfo(ExporterInfo()).IsSuccess());
    EXPECT_TRUE(writer.SetProductInfo(QELUnicodeString(""), QELUnicodeString("")).IsSuccess());
    ASSERT_EQ(writer.Initialize(QELUnicodeString("Product"), true).GetCode(), KOVA_S_OK);
    QELIDOMElement_var product = dom::Child(HeaderOf(writer), "ProductStrutureInfo");
    // Has to stop the test on null, since the next step calls through this pointer.
    ASSERT_NE(product, nullptr);
    const std::vector<QELIDOMElement_var> values = dom::ChildElements(product);
    ASSERT_EQ(values.size(), 2u);
    // ValueText returns an empty text only if the element holds exactly one text node. An element
    // with no child would give "<not a value element>", so the writer must add a text node even
    // for an empty value.
    for (const QELIDOMElement_var& value : values) EXPECT_EQ(dom::ValueText(value), "");
}

// A default record names no version element, which the DOM refuses: the
// header then fails, keeps going, and its containers stay empty.
TEST(HXMXmlDocWriterHeader, DefaultRecordFailsButKeepsTheRestOfTheBlock) {
    HXMXmlDocWriter writer;
    EXPECT_TRUE(
        writer.SetProductInfo(QELUnicodeString("Bracket"), QELUnicodeString("bracket.part")).IsSuccess());
    EXPECT_TRUE(
        writer.SetReferenceInfo(QELUnicodeString("n"), QELUnicodeString("s"), QELUnicodeString("t"), 1)
            .IsSuccess());
    // The call reports failure but still leaves a root and a header, which the checks below look
    // into.
    EXPECT_EQ(writer.Initialize(QELUnicodeString("Product"), true).GetCode(), KOVA_E_FAIL);

    ASSERT_NE(writer.GetRoot(), nullptr);
    QELIDOMElement_var header = HeaderOf(writer);
    EXPECT_EQ(dom::ChildNames(header),
              (Names{"Generator", "Created", "ProductStrutureInfo", "PartReferenceInfo"}));
    // The generator name of a default record is empty, but its element is written with an empty
    // text node like any other value.
    EXPECT_EQ(dom::ValueText(dom::Child(header, "Generator")), "");
    EXPECT_EQ(dom::ValueText(dom::Child(header, "Created")), Today());
    // The containers are created but not filled, although both setters were given values. This
    // differs from empty texts, where the value elements are present.
    EXPECT_TRUE(dom::ChildNodes(dom::Child(header, "ProductStrutureInfo")).empty());
    EXPECT_TRUE(dom::ChildNodes(dom::Child(header, "PartReferenceInfo")).empty());

    // The document is still usable.
    QELIDOMElement_var root = writer.GetRoot();
    QELIDOMElement_var part;
    EXPECT_TRUE(writer.AddNode(root, QELUnicodeString("Part"), part).IsSuccess());
}

TEST(HXMXmlDocWriterHeader, ASecondInitializeWritesTheBlocksAgain) {
    // The stored values stay: nothing is cleared once a header is built.
    HXMXmlDocWriter writer;
    EXPECT_TRUE(writer.SetDocumentInfo(ExporterInfo()).IsSuccess());
    EXPECT_TRUE(
        writer.SetProductInfo(QELUnicodeString("Bracket"), QELUnicodeString("bracket.part")).IsSuccess());
    EXPECT_TRUE(writer
                    .SetReferenceInfo(QELUnicodeString("Bracket.1"), QELUnicodeString("s"),
                                      QELUnicodeString("Part"), 3)
                    .IsSuccess());
    // Both rounds expect the same list, so the second Initialize must neither add its blocks to
    // the first header nor find the stored values used up.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(writer.Initialize(QELUnicodeString("Product"), true).IsSuccess());
        EXPECT_EQ(dom::ChildNames(HeaderOf(writer)), (Names{"BridgeonVersion", "Generator", "Created",
                                                            "ProductStrutureInfo", "PartReferenceInfo"}));
        EXPECT_EQ(dom::ValueText(
                      dom::Child(dom::Child(HeaderOf(writer), "PartReferenceInfo"), "ReferenceUniqueID")),
                  "3");
    }
}

TEST(HXMXmlDocWriterHeader, AFailingReferenceValueStillGetsTheOthers) {
    // A control character the DOM refuses in the first value: that element
    // stays empty, the call fails, and every later value is still written.
    HXMXmlDocWriter writer;
    EXPECT_TRUE(writer.SetDocumentInfo(ExporterInfo()).IsSuccess());
    EXPECT_TRUE(writer
                    .SetReferenceInfo(QELUnicodeString("bad\x01name"), QELUnicodeString("s"),
                                      QELUnicodeString("Part"), 9)
                    .IsSuccess());
    // A refused value fails the call but costs only its own text: its element stays in the list
    // below and the later ones are filled. A refused version element, by contrast, leaves the
    // containers empty.
    EXPECT_EQ(writer.Initialize(QELUnicodeString("Product"), true).GetCode(), KOVA_E_FAIL);
    QELIDOMElement_var reference = dom::Child(HeaderOf(writer), "PartReferenceInfo");
    EXPECT_EQ(dom::ChildNames(reference),
              (Names{"ReferenceName", "ReferenceStorageName", "ReferenceType", "ReferenceUniqueID"}));
    EXPECT_EQ(dom::ChildNames(dom::Child(reference, "ReferenceName")), Names{});
    EXPECT_EQ(dom::ValueText(dom::Child(reference, "ReferenceType")), "Part");
    EXPECT_EQ(dom::ValueText(dom::Child(reference, "ReferenceUniqueID")), "9");
}

TEST(HXMXmlDocWriterHeader, NoHeaderUnlessAskedFor) {
    HXMXmlDocWriter writer;
    EXPECT_TRUE(writer.SetDocumentInfo(ExporterInfo()).IsSuccess());
    EXPECT_TRUE(
        writer.SetProductInfo(QELUnicodeString("Bracket"), QELUnicodeString("bracket.part")).IsSuccess());
    ASSERT_EQ(writer.Initialize(QELUnicodeString("Product"), false).GetCode(), KOVA_S_OK);
    // Counts nodes of every type, so stray text under the root would fail the test as well.
    EXPECT_TRUE(dom::ChildNodes(writer.GetRoot()).empty());
}

TEST(HXMXmlDocWriterHeader, ValuesAreReadByInitializeOnly) {
    HXMXmlDocWriter writer;
    EXPECT_TRUE(writer.SetDocumentInfo(ExporterInfo()).IsSuccess());
    ASSERT_TRUE(writer.Initialize(QELUnicodeString("Product"), true).IsSuccess());
    // The setters still succeed after Initialize but only store their values; the header already
    // in the tree must not change, as the three names and "Exporter" below show.
    EXPECT_TRUE(writer.SetProductInfo(QELUnicodeString("Late"), QELUnicodeString("late.part")).IsSuccess());
    EXPECT_TRUE(
        writer.SetReferenceInfo(QELUnicodeString("n"), QELUnicodeString("s"), QELUnicodeString("t"), 1)
            .IsSuccess());
    EXPECT_TRUE(writer
                    .SetDocumentInfo(HXMXmlDocumentInfo(QELUnicodeString("Other"), QELUnicodeString("9"),
                                                        QELUnicodeString("OtherVersion"),
                                                        HXMXmlVersion::HXMXmlVersion_10_0_0))
                    .IsSuccess());
    QELIDOMElement_var header = HeaderOf(writer);
    EXPECT_EQ(dom::ChildNames(header), (Names{"BridgeonVersion", "Generator", "Created"}));
    EXPECT_EQ(dom::ValueText(dom::Child(header, "Generator")), "Exporter");

    // ...and the next Initialize uses them, second values replacing first.
    EXPECT_TRUE(writer.SetProductInfo(QELUnicodeString("Later"), QELUnicodeString("later.part")).IsSuccess());
    // This round uses what was stored last: the version element is now OtherVersion, both
    // containers appear, and "Later" has replaced "Late".
    ASSERT_TRUE(writer.Initialize(QELUnicodeString("Product"), true).IsSuccess());
    // The header must be fetched again, as the handle held so far was taken from the tree before
    // this Initialize.
    header = HeaderOf(writer);
    EXPECT_EQ(dom::ChildNames(header),
              (Names{"OtherVersion", "Generator", "Created", "ProductStrutureInfo", "PartReferenceInfo"}));
    EXPECT_EQ(dom::ValueText(dom::Child(dom::Child(header, "ProductStrutureInfo"), "ProductName")), "Later");
}

TEST(HXMXmlDocWriterHeader, CopiesCarryTheHeaderValues) {
    HXMXmlDocWriter source;
    EXPECT_TRUE(source.SetDocumentInfo(ExporterInfo()).IsSuccess());
    EXPECT_TRUE(
        source.SetProductInfo(QELUnicodeString("Bracket"), QELUnicodeString("bracket.part")).IsSuccess());
    // Both copies are taken before any Initialize, so only the stored values can reach them. No
    // reference values were set, hence there is no PartReferenceInfo in the expected list.
    HXMXmlDocWriter copy(source);
    HXMXmlDocWriter assigned;
    assigned = source;
    for (HXMXmlDocWriter* writer : {&copy, &assigned}) {
        ASSERT_TRUE(writer->Initialize(QELUnicodeString("Product"), true).IsSuccess());
        EXPECT_EQ(dom::ChildNames(HeaderOf(*writer)),
                  (Names{"BridgeonVersion", "Generator", "Created", "ProductStrutureInfo"}));
    }
}

TEST(HXMXmlDocWriterHeader, FactoryRecordNamesTheModeler) {
    // The type matters when the factory builds the record: type 2 puts "HXM " before the generator
    // name.
    KOVAQ7System::SetSystemType(2);
    HXMXmlDocWriter writer;
    EXPECT_TRUE(writer.SetDocumentInfo(HXMXmlDocumentInfo::BuildXMLMProcInfoFromString()).IsSuccess());
    // Back to 0, which has no prefix, before Initialize runs. The header must still say "HXM
    // Multi-Process Conversion", so the prefix belongs to the record and is not looked up while
    // writing.
    KOVAQ7System::SetSystemType(0);
    ASSERT_TRUE(writer.Initialize(QELUnicodeString("Product"), true).IsSuccess());
    QELIDOMElement_var header = HeaderOf(writer);
    EXPECT_EQ(dom::ValueText(dom::Child(header, "BridgeonVersion")), "2021 1.0.1");
    EXPECT_EQ(dom::ValueText(dom::Child(header, "Generator")), "HXM Multi-Process Conversion");
}

}  // namespace
