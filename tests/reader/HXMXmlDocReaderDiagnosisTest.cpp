/*
 * Checks the diagnosis a document reader keeps after each load: its kind, message, line and
 * column. A table of refused documents goes through both the file and the memory entry, and the
 * two results are compared with the table and with each other. File-system and argument errors
 * follow, then the reader's state across several loads, where the last load decides the diagnosis
 * while a failed one leaves the earlier document usable.
 */
#include "HXMXmlDocReader.h"
#include "HXMXmlRestoratorA.h"

#include "TempXmlFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifndef _WIN32
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace {

using Kind = HXMXmlDiagnosis::Kind;

class NameRestorator : public HXMXmlRestoratorA {
public:
    explicit NameRestorator(const char* tag) : _tag(tag) {}
    QELUnicodeString GetElementName() override { return _tag; }
    KOVAResult RestoreElement(QELIDOMElement_var& element) override {
        // A missing attribute becomes a failure code, so a successful Restore also proves that the
        // name was found.
        return GetNodeAttribute(element, "name", name) ? KOVA_S_OK : KOVA_E_FAIL;
    }
    QELUnicodeString name;

private:
    QELUnicodeString _tag;
};

// Builds a document of less than a kilobyte whose text would expand enormously. e0 holds 11
// characters and each later entity refers ten times to the one before, so e9 stands for 10^9
// copies of e0, about 11 billion characters.
std::string Laughs() {
    std::string xml = "<!DOCTYPE r [<!ENTITY e0 \"laugh laugh\">";
    for (int i = 1; i < 10; ++i) {
        xml += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) xml += "&e" + std::to_string(i - 1) + ";";
        xml += "\">";
    }
    return xml + "]><r>&e9;</r>";
}

// Documents refused for what they hold: a file and the same bytes in memory
// give the same diagnosis. The parser gives each cause a text of its own,
// so the whole text names the cause.
struct BadDocument {
    const char* name;
    std::string xml;
    Kind kind;
    const char* message;
    int line;
    int column;
};

// In the bad UTF-8 row the column is that of the offending byte: <r> takes columns 1 to 3, so it
// stands at 4.
std::vector<BadDocument> BadDocuments() {
    return {
        {"mismatched tag", "<a>\n<b>\n</a>\n", Kind::NotWellFormed,
         "The end tag </a> does not match the start tag <b> on line 2", 3, 5},
        {"empty", "", Kind::NotWellFormed, "The document is empty", 1, 1},
        {"text, not XML", "hello\n", Kind::NotWellFormed, "Text is not allowed before the root element", 1,
         1},
        {"bad UTF-8", "<r>\xff</r>", Kind::Undecodable, "The text is not valid UTF-8", 1, 4},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-no-such-code\"?><r/>",
         Kind::UnsupportedEncoding, "The encoding x-no-such-code is not supported", 0, 0},
        {"entity expansion", Laughs(), Kind::TooLarge,
         "Entity expansion produces too much text for the size of the document", 0, 0},
        {"external entity", "<!DOCTYPE r [<!ENTITY e SYSTEM \"e.xml\">]><r>&e;</r>", Kind::ExternalEntity,
         "The document refers to the external entity e, which is never read", 0, 0},
    };
}

void ExpectDiagnosis(const HXMXmlDiagnosis& d, const BadDocument& c) {
    EXPECT_EQ(d.GetKind(), c.kind) << HXMXmlDiagnosis::KindName(d.GetKind());
    EXPECT_TRUE(d.IsFailure());
    EXPECT_EQ(d.GetMessage().Str(), c.message);
    // Rows without a position skip this check, which is why the caller also compares the positions
    // from file and memory directly.
    if (c.line != 0) {
        EXPECT_EQ(d.GetLine(), c.line);
        EXPECT_EQ(d.GetColumn(), c.column);
    }
}

TEST(HXMXmlDocReaderDiagnosis, RefusedDocumentsSayWhyAndWhereFromFileAndMemory) {
    for (const BadDocument& c : BadDocuments()) {
        SCOPED_TRACE(c.name);
        const TempXmlFile file(c.xml);
        HXMXmlDocReader fromFile;
        EXPECT_FALSE(fromFile.Initialize(file.Path().c_str()).IsSuccess());
        ExpectDiagnosis(fromFile.GetDiagnosis(), c);

        HXMXmlDocReader fromMemory;
        EXPECT_FALSE(fromMemory.InitializeFromMemory(c.xml.data(), c.xml.size()).IsSuccess());
        ExpectDiagnosis(fromMemory.GetDiagnosis(), c);
        EXPECT_EQ(fromMemory.GetDiagnosis().GetMessage().Str(), fromFile.GetDiagnosis().GetMessage().Str());
        EXPECT_EQ(fromMemory.GetDiagnosis().GetLine(), fromFile.GetDiagnosis().GetLine());
        EXPECT_EQ(fromMemory.GetDiagnosis().GetColumn(), fromFile.GetDiagnosis().GetColumn());
    }
}

TEST(HXMXmlDocReaderDiagnosis, FilesThatCannotBeOpenedGiveTheSystemsReason) {
    const auto missing = std::filesystem::temp_directory_path() / "kova-diagnosis-no-such-file.xml";
    const std::string folder = std::filesystem::temp_directory_path().u8string();
    // The messages quote the path in full, so the rows for the temporary folder build their text
    // at run time. The one-character and empty paths are argument errors, not missing files.
    const struct {
        std::string path;
        Kind kind;
        std::string message;
    } cases[] = {
        {missing.u8string(), Kind::FileNotFound,
         "The file " + missing.u8string() + " cannot be read: no such file"},
        {folder, Kind::IsFolder, "The file " + folder + " cannot be read: is a folder"},
        {"x", Kind::InvalidArgument, "The path \"x\" is too short to name a file"},
        {"", Kind::InvalidArgument, "The path \"\" is too short to name a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HXMXmlDocReader reader;
        EXPECT_FALSE(reader.Initialize(c.path.c_str()).IsSuccess());
        const HXMXmlDiagnosis d = reader.GetDiagnosis();
        EXPECT_EQ(d.GetKind(), c.kind) << HXMXmlDiagnosis::KindName(d.GetKind());
        EXPECT_EQ(d.GetMessage().Str(), c.message);
        EXPECT_EQ(d.GetLine(), 0);
    }
}

#ifndef _WIN32
TEST(HXMXmlDocReaderDiagnosis, AFileWithoutReadPermissionSaysSo) {
    // Permission bits do not stop root, so the load would succeed and the test would fail there.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const TempXmlFile file("<r/>");
    ASSERT_EQ(::chmod(file.Path().c_str(), 0), 0);
    HXMXmlDocReader reader;
    EXPECT_FALSE(reader.Initialize(file.Path().c_str()).IsSuccess());
    EXPECT_EQ(reader.GetDiagnosis().GetKind(), Kind::PermissionDenied);
    EXPECT_EQ(reader.GetDiagnosis().GetMessage().Str(),
              "The file " + file.Path() + " cannot be read: permission denied");
}
#endif

TEST(HXMXmlDocReaderDiagnosis, SuccessClearsItFailureKeepsTheDocumentAndSaysWhy) {
    HXMXmlDocReader reader;
    EXPECT_EQ(reader.GetDiagnosis().GetKind(), Kind::None);
    EXPECT_TRUE(reader.GetDiagnosis().GetMessage().IsEmpty());

    EXPECT_FALSE(reader.InitializeFromMemory("<a>", 3).IsSuccess());
    EXPECT_EQ(reader.GetDiagnosis().GetKind(), Kind::NotWellFormed);
    // Taken while the diagnosis is still a failure, so that the next load on reader can show
    // whether the two share it.
    const HXMXmlDocReader copy = reader;

    const std::string good = "<r><Part name=\"bolt\"/></r>";
    ASSERT_TRUE(reader.InitializeFromMemory(good.data(), good.size()).IsSuccess());
    EXPECT_EQ(reader.GetDiagnosis().GetKind(), Kind::None);
    EXPECT_EQ(copy.GetDiagnosis().GetKind(), Kind::NotWellFormed) << "a copy keeps its own";

    // The size of 4 covers the three characters of <r> and the byte FF, without the terminating
    // NUL.
    EXPECT_FALSE(reader.InitializeFromMemory("<r>\xff", 4).IsSuccess());
    EXPECT_EQ(reader.GetDiagnosis().GetKind(), Kind::Undecodable);
    NameRestorator restorator("Part");
    ASSERT_TRUE(reader.Restore(restorator).IsSuccess()) << "the earlier document stays";
    EXPECT_EQ(restorator.name.Str(), "bolt");
}

TEST(HXMXmlDocReaderDiagnosis, MemoryGivesTheTreeAFileGives) {
    // A byte order mark, CR LF line ends, an entity and a default attribute:
    // the memory form decodes and expands as the file form does.
    const std::string xml = "\xEF\xBB\xBF<!DOCTYPE r [<!ENTITY n \"nut\"><!ATTLIST Part name CDATA \"&n;\">]>"
                            "\r\n<r>\r\n<Part/>\r\n</r>\r\n";
    const TempXmlFile file(xml);
    HXMXmlDocReader fromFile;
    HXMXmlDocReader fromMemory;
    ASSERT_TRUE(fromFile.Initialize(file.Path().c_str()).IsSuccess());
    ASSERT_TRUE(fromMemory.InitializeFromMemory(xml.data(), xml.size()).IsSuccess());
    NameRestorator a("Part");
    NameRestorator b("Part");
    ASSERT_TRUE(fromFile.Restore(a).IsSuccess());
    ASSERT_TRUE(fromMemory.Restore(b).IsSuccess());
    // Part carries no name in the document. The value comes from the attribute default &n;, which
    // the entity turns into nut, so both declarations must have been applied.
    EXPECT_EQ(a.name.Str(), "nut");
    EXPECT_EQ(b.name.Str(), a.name.Str());
}

TEST(HXMXmlDocReaderDiagnosis, NullDataIsAnEmptyDocumentOnlyWithoutASize) {
    HXMXmlDocReader reader;
    EXPECT_FALSE(reader.InitializeFromMemory(nullptr, 0).IsSuccess());
    EXPECT_EQ(reader.GetDiagnosis().GetKind(), Kind::NotWellFormed);
    EXPECT_EQ(reader.GetDiagnosis().GetMessage().Str(), "The document is empty");
    // A null pointer with a size promises 5 bytes that are not there, so the argument is blamed
    // and not the document.
    EXPECT_FALSE(reader.InitializeFromMemory(nullptr, 5).IsSuccess());
    EXPECT_EQ(reader.GetDiagnosis().GetKind(), Kind::InvalidArgument);
}

}  // namespace
