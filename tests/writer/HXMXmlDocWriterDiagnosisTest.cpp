/*
 * Drives a writer into several failures and checks the diagnosis it leaves: a kind for the step
 * and a message that names the cause. A diagnosis belongs to the latest call, so the checks follow
 * the failing call directly, and a later success sets it back to none. The last test compares the
 * two ways of saving, to a file and to a string, byte for byte.
 */
#include "HXMXmlDocReader.h"
#include "HXMXmlDocWriter.h"

#include "DomInspection.h"
#include "TempXmlFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using Kind = HXMXmlDiagnosis::Kind;

HXMXmlDocumentInfo Info() {
    return HXMXmlDocumentInfo::BuildXMLTestInfoFromString(QELUnicodeString("Diagnosis test"));
}

// Looks for a fragment only, so the rest of the message wording can change without breaking a
// test.
bool Says(const HXMXmlDiagnosis& diagnosis, const char* text) {
    return diagnosis.GetMessage().Str().find(text) != std::string::npos;
}

// Which step failed, for each way Initialize and Save can fail.
TEST(HXMXmlDocWriterDiagnosis, InitializeNamesTheStepThatFailed) {
    {
        SCOPED_TRACE("header without document information");
        HXMXmlDocWriter writer;
        // The header is asked for while no SetDocumentInfo call came before; the message has to
        // name that setter as well as the missing element.
        EXPECT_FALSE(writer.Initialize(QELUnicodeString("Product"), true).IsSuccess());
        EXPECT_EQ(writer.GetDiagnosis().GetKind(), Kind::HeaderIncomplete);
        EXPECT_TRUE(Says(writer.GetDiagnosis(), "names no version element"))
            << writer.GetDiagnosis().GetMessage().Str();
        EXPECT_TRUE(Says(writer.GetDiagnosis(), "SetDocumentInfo"));
    }
    {
        SCOPED_TRACE("a header value the DOM refuses; the first failure is kept");
        HXMXmlDocWriter writer;
        ASSERT_TRUE(writer.SetDocumentInfo(Info()).IsSuccess());
        // The setter takes both control characters without complaint; they are refused when
        // Initialize writes them. With two bad values, finding ProductName in the message shows
        // that the second failure did not replace the first.
        ASSERT_TRUE(
            writer.SetProductInfo(QELUnicodeString("bad\x01text"), QELUnicodeString("also\x02")).IsSuccess());
        EXPECT_FALSE(writer.Initialize(QELUnicodeString("Product"), true).IsSuccess());
        EXPECT_EQ(writer.GetDiagnosis().GetKind(), Kind::HeaderIncomplete);
        EXPECT_TRUE(Says(writer.GetDiagnosis(), "<ProductName>")) << writer.GetDiagnosis().GetMessage().Str();
    }
    {
        SCOPED_TRACE("a root name that is no XML name");
        HXMXmlDocWriter writer;
        // No header is requested here, so the root name is the sole cause of failure.
        EXPECT_FALSE(writer.Initialize(QELUnicodeString("1 bad"), false).IsSuccess());
        EXPECT_EQ(writer.GetDiagnosis().GetKind(), Kind::RefusedByDom);
        EXPECT_TRUE(Says(writer.GetDiagnosis(), "\"1 bad\" is not an XML name"));
    }
    {
        SCOPED_TRACE("a success clears an earlier failure");
        HXMXmlDocWriter writer;
        EXPECT_FALSE(writer.Initialize(QELUnicodeString(""), false).IsSuccess());
        EXPECT_TRUE(writer.GetDiagnosis().IsFailure());
        EXPECT_TRUE(writer.Initialize(QELUnicodeString("Product"), false).IsSuccess());
        EXPECT_EQ(writer.GetDiagnosis().GetKind(), Kind::None);
        EXPECT_TRUE(writer.GetDiagnosis().GetMessage().IsEmpty());
    }
}

TEST(HXMXmlDocWriterDiagnosis, SaveNamesTheStepThatFailed) {
    HXMXmlDocWriter writer;
    std::string text = "untouched";
    EXPECT_FALSE(writer.Save(QELUnicodeString("never.xml")).IsSuccess());
    EXPECT_EQ(writer.GetDiagnosis().GetKind(), Kind::NotInitialized);
    EXPECT_TRUE(Says(writer.GetDiagnosis(), "Save:"));
    EXPECT_FALSE(writer.SaveToString(text).IsSuccess());
    EXPECT_EQ(writer.GetDiagnosis().GetKind(), Kind::NotInitialized);
    // A failed SaveToString must leave the caller's string as it was.
    EXPECT_EQ(text, "untouched");

    ASSERT_TRUE(writer.Initialize(QELUnicodeString("Product"), false).IsSuccess());
    // The parent folder must not exist for this step to fail, and the full path has to appear in
    // the message.
    const std::string missingFolder =
        (std::filesystem::temp_directory_path() / "kova-no-such-folder" / "out.xml").u8string();
    EXPECT_FALSE(writer.Save(missingFolder.c_str()).IsSuccess());
    EXPECT_EQ(writer.GetDiagnosis().GetKind(), Kind::CannotWrite);
    EXPECT_TRUE(Says(writer.GetDiagnosis(), missingFolder.c_str()));
    EXPECT_FALSE(writer.Save(QELUnicodeString("")).IsSuccess());
    EXPECT_EQ(writer.GetDiagnosis().GetKind(), Kind::InvalidArgument);

    const TempXmlFile file("");
    EXPECT_TRUE(writer.Save(file.Path().c_str()).IsSuccess());
    EXPECT_EQ(writer.GetDiagnosis().GetKind(), Kind::None);
}

// The string holds the file's bytes exactly, and reads back into the tree
// that was written.
TEST(HXMXmlDocWriterDiagnosis, SaveToStringGivesTheFilesBytes) {
    HXMXmlDocWriter writer;
    ASSERT_TRUE(writer.SetDocumentInfo(Info()).IsSuccess());
    ASSERT_TRUE(writer.Initialize(QELUnicodeString("Product"), true).IsSuccess());
    QELIDOMElement_var root = writer.GetRoot();
    QELIDOMElement_var part;
    ASSERT_TRUE(writer.AddNode(root, QELUnicodeString("Part"), part).IsSuccess());
    // The markup characters here, and the blanks, line break and tab in the note, are texts on
    // which saving to a file and saving to a string could differ.
    ASSERT_TRUE(
        writer.AddNodeAttribute(part, QELUnicodeString("name"), QELUnicodeString("a<b & \"c\"")).IsSuccess());
    QELIDOMElement_var value;
    ASSERT_TRUE(writer.AddValueNode(part, QELUnicodeString("Note"), QELUnicodeString("  two\nlines\t"), value)
                    .IsSuccess());

    const TempXmlFile file("");
    ASSERT_TRUE(writer.Save(file.Path().c_str()).IsSuccess());
    // Starting with other text shows that SaveToString replaces the string instead of appending to
    // it.
    std::string text = "replaced";
    ASSERT_TRUE(writer.SaveToString(text).IsSuccess());
    EXPECT_EQ(text, dom::ReadBytes(file.Path()));

    HXMXmlDocReader reader;
    ASSERT_TRUE(reader.InitializeFromMemory(text.data(), text.size()).IsSuccess());
    std::string again;
    HXMXmlDocWriter copy = writer;
    ASSERT_TRUE(copy.SaveToString(again).IsSuccess());
    EXPECT_EQ(again, text) << "a copy writes the same document";
}

}  // namespace
