/*
 * Drives a document writer into failures and checks the diagnosis it keeps: a kind, and a message
 * naming the step and the reason. Initialize is tried with an incomplete header or a refused root
 * name, Save with paths that cannot be written, and a later success must clear what an earlier
 * failure left. Files live in a temporary folder that is removed with its contents, and cases that
 * depend on POSIX permissions, links or mounting are compiled only where they apply. The last test
 * compares SaveToString with the bytes Save puts in a file.
 */
#include "HXMXmlDocReader.h"
#include "HXMXmlDocWriter.h"

#include "DomInspection.h"
#include "SmallDisk.h"
#include "TempXmlFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace {

using Kind = HXMXmlDiagnosis::Kind;

HXMXmlDocumentInfo Info() {
    return HXMXmlDocumentInfo::BuildXMLTestInfoFromString(QELUnicodeString("Diagnosis test"));
}

// Looks for a part of the message, so that a test pins the telling words and not the whole
// sentence.
bool Says(const HXMXmlDiagnosis& diagnosis, const char* text) {
    return diagnosis.GetMessage().Str().find(text) != std::string::npos;
}

// Which step failed, for each way Initialize and Save can fail.
TEST(HXMXmlDocWriterDiagnosis, InitializeNamesTheStepThatFailed) {
    {
        SCOPED_TRACE("header without document information");
        HXMXmlDocWriter writer;
        // The header is asked for without a SetDocumentInfo call, so there is no name for its
        // version element. The kind is HeaderIncomplete, and the message names the setter that was
        // left out.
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
        // The setter only stores its values and succeeds; the control characters are refused when
        // Initialize builds the header. Both values are bad, and the message must name the element
        // of the first.
        ASSERT_TRUE(
            writer.SetProductInfo(QELUnicodeString("bad\x01text"), QELUnicodeString("also\x02")).IsSuccess());
        EXPECT_FALSE(writer.Initialize(QELUnicodeString("Product"), true).IsSuccess());
        EXPECT_EQ(writer.GetDiagnosis().GetKind(), Kind::HeaderIncomplete);
        EXPECT_TRUE(Says(writer.GetDiagnosis(), "<ProductName>")) << writer.GetDiagnosis().GetMessage().Str();
    }
    {
        SCOPED_TRACE("a root name that is no XML name");
        HXMXmlDocWriter writer;
        // Without a header the root name is the only thing left to fail: an XML name can neither
        // start with a digit nor contain a blank.
        EXPECT_FALSE(writer.Initialize(QELUnicodeString("1 bad"), false).IsSuccess());
        EXPECT_EQ(writer.GetDiagnosis().GetKind(), Kind::RefusedByDom);
        EXPECT_TRUE(Says(writer.GetDiagnosis(), "\"1 bad\" is not an XML name"));
    }
    {
        SCOPED_TRACE("a success clears an earlier failure");
        HXMXmlDocWriter writer;
        // The same writer is used again after its failed Initialize; the second call must succeed
        // and leave an empty message with kind None.
        EXPECT_FALSE(writer.Initialize(QELUnicodeString(""), false).IsSuccess());
        EXPECT_TRUE(writer.GetDiagnosis().IsFailure());
        EXPECT_TRUE(writer.Initialize(QELUnicodeString("Product"), false).IsSuccess());
        EXPECT_EQ(writer.GetDiagnosis().GetKind(), Kind::None);
        EXPECT_TRUE(writer.GetDiagnosis().GetMessage().IsEmpty());
    }
}

TEST(HXMXmlDocWriterDiagnosis, SaveNamesTheStepThatFailed) {
    HXMXmlDocWriter writer;
    // A failed SaveToString must leave the caller's text as it was, which is checked below.
    std::string text = "untouched";
    EXPECT_FALSE(writer.Save(QELUnicodeString("never.xml")).IsSuccess());
    EXPECT_EQ(writer.GetDiagnosis().GetKind(), Kind::NotInitialized);
    EXPECT_TRUE(Says(writer.GetDiagnosis(), "Save:"));
    EXPECT_FALSE(writer.SaveToString(text).IsSuccess());
    EXPECT_EQ(writer.GetDiagnosis().GetKind(), Kind::NotInitialized);
    EXPECT_EQ(text, "untouched");

    ASSERT_TRUE(writer.Initialize(QELUnicodeString("Product"), false).IsSuccess());
    const std::string missingFolder =
        (std::filesystem::temp_directory_path() / "kova-no-such-folder" / "out.xml").u8string();
    EXPECT_FALSE(writer.Save(missingFolder.c_str()).IsSuccess());
    EXPECT_EQ(writer.GetDiagnosis().GetKind(), Kind::CannotWrite);
    EXPECT_TRUE(Says(writer.GetDiagnosis(), missingFolder.c_str()));
    // An empty path has its own kind, InvalidArgument, apart from the CannotWrite of a path that
    // was tried.
    EXPECT_FALSE(writer.Save(QELUnicodeString("")).IsSuccess());
    EXPECT_EQ(writer.GetDiagnosis().GetKind(), Kind::InvalidArgument);

    // The failed saves above leave the document intact: the same writer now saves it, and the
    // diagnosis returns to None.
    const TempXmlFile file("");
    EXPECT_TRUE(writer.Save(file.Path().c_str()).IsSuccess());
    EXPECT_EQ(writer.GetDiagnosis().GetKind(), Kind::None);
}

namespace fs = std::filesystem;

// An empty folder for one test, removed with what it holds.
class Folder {
public:
    Folder() {
        // create_directories accepts a folder that already exists, so the name itself must keep
        // two runs apart; it joins a clock count with a random number.
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        _path = fs::temp_directory_path() /
                ("kova-save-" + std::to_string(stamp) + "-" + std::to_string(std::random_device{}()));
        fs::create_directories(_path);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() {
        std::error_code ignored;
        // One test takes the write permission from "locked"; without it an ordinary user could not
        // delete anything inside. The error_code overloads keep the destructor from throwing, also
        // when "locked" was never created.
        fs::permissions(_path / "locked", fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(_path, ignored);
    }
    const fs::path& Path() const { return _path; }

private:
    fs::path _path;
};

// One path that Save must refuse. The reason is the end of the message, compared as a whole after
// the fixed text and the path.
struct SaveCase {
    const char* label;
    fs::path path;
    const char* reason;
    bool asAnotherUser;  // root runs the save as another user, to whom the permissions apply
};

// The reason a save failed, in the words the reader uses; for every case
// here nothing was written, so the file "cannot be" written.
TEST(HXMXmlDocWriterDiagnosis, AFailedSaveSaysWhy) {
    HXMXmlDocWriter writer;
    ASSERT_TRUE(writer.Initialize(QELUnicodeString("Product"), false).IsSuccess());
    // Declared before the files placed in it, so it is destroyed after them.
    const Folder folder;
    const fs::path& dir = folder.Path();
    fs::create_directories(dir / "folder");
    std::vector<SaveCase> cases = {
        {"a missing folder", dir / "missing" / "out.xml", "no such folder", false},
        {"a folder", dir / "folder", "is a folder", false},
    };
#ifndef _WIN32
    const TempXmlFile plain(dir / "plain", "x");
    const TempXmlFile protectedFile(dir / "protected.xml", "precious");
    // Leaves no write permission at all. This case is expected to fail without a change of user,
    // even for root, whom the permission bits alone would not stop.
    fs::permissions(protectedFile.Path(), fs::perms::owner_read | fs::perms::group_read,
                    fs::perm_options::replace);
    // Each link leads to the other, so resolving either name never reaches a file.
    fs::create_symlink("loop-b.xml", dir / "loop-a.xml");
    fs::create_symlink("loop-a.xml", dir / "loop-b.xml");
    // Opening a FIFO for writing normally blocks until someone reads from it, so a Save that
    // simply opened it would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
    fs::create_directories(dir / "locked");
    // Others may still list and enter the folder, because under root the save runs as another
    // user; nobody is granted the right to create a file in it.
    fs::permissions(dir / "locked",
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    // The long name has 304 characters with its extension, above the 255 bytes that common file
    // systems allow for one name.
    cases.insert(
        cases.end(),
        {
            {"a folder on the way is a file", dir / "plain" / "out.xml",
             "a folder on the way is not a folder", false},
            {"a write-protected file", dir / "protected.xml", "the file is write-protected", false},
            {"a loop of symbolic links", dir / "loop-a.xml", "too many symbolic links", false},
            {"a name too long for the folder", dir / (std::string(300, 'n') + ".xml"), "the name is too long",
             false},
            {"a device", "/dev/null", "not a regular file", false},
            {"a FIFO, never waited on", dir / "fifo", "not a regular file", false},
            {"a folder that takes no new file", dir / "locked" / "out.xml", "permission denied", true},
        });
#endif
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = c.path.u8string();
        std::string said;
#ifndef _WIN32
        // Root ignores the folder's permissions, so the save runs as user 4322 and its message
        // comes back in `said`. A save that wrongly succeeds returns "saved", which fails the
        // comparison below.
        if (c.asAnotherUser && ::geteuid() == 0) {
            ASSERT_TRUE(RunAsUser(
                4322,
                [&] {
                    return writer.Save(path.c_str()).IsSuccess() ? std::string("saved")
                                                                 : writer.GetDiagnosis().GetMessage().Str();
                },
                said))
                << said;
        } else
#endif
        {
            EXPECT_FALSE(writer.Save(path.c_str()).IsSuccess());
            EXPECT_EQ(writer.GetDiagnosis().GetKind(), Kind::CannotWrite);
            said = writer.GetDiagnosis().GetMessage().Str();
        }
        EXPECT_EQ(said, "Save: the file " + path + " cannot be written: " + c.reason);
    }
#ifndef _WIN32
    // A refused save must not have truncated the protected file, nor put a regular file in the
    // FIFO's place.
    EXPECT_EQ(dom::ReadBytes(protectedFile.Path()), "precious");
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
#endif
}

#ifdef __linux__

// A full disk is told as such, and where the file was to be rewritten in
// place (it has a second name), as the step that found it.
TEST(HXMXmlDocWriterDiagnosis, AFullDiskSaysSo) {
    // The folder is declared before the disk mounted inside it, so the disk is destroyed first.
    const Folder folder;
    const SmallDisk disk(folder.Path() / "disk", 64 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.WhyNot();
    HXMXmlDocWriter writer;
    ASSERT_TRUE(writer.Initialize(QELUnicodeString("Product"), false).IsSuccess());
    // More than the page the old text takes.
    QELIDOMElement_var root = writer.GetRoot();
    QELIDOMElement_var note;
    ASSERT_TRUE(writer
                    .AddValueNode(root, QELUnicodeString("Note"),
                                  QELUnicodeString(std::string(10000, 'n').c_str()), note)
                    .IsSuccess());
    const fs::path at = folder.Path() / "disk";
    // This file must exist before Fill uses up the space. The second name forces a rewrite in
    // place: a new file moved over one name would leave the other with the old text.
    const TempXmlFile linked(at / "linked.xml", "old");
    fs::create_hard_link(at / "linked.xml", at / "second-name.xml");
    ASSERT_TRUE(disk.Fill("filler"));
    struct {
        const char* label;
        std::string path;
        const char* says;
    } cases[] = {
        {"a new file", (at / "new.xml").u8string(), " could not be written: no space left"},
        {"rewritten in place", linked.Path(),
         " could not be written: no space left while reserving its new size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(writer.Save(c.path.c_str()).IsSuccess());
        EXPECT_EQ(writer.GetDiagnosis().GetKind(), Kind::CannotWrite);
        EXPECT_EQ(writer.GetDiagnosis().GetMessage().Str(), "Save: the file " + c.path + c.says);
    }
    // The missing space is found while the new size is being reserved, before the old text is
    // touched.
    EXPECT_EQ(dom::ReadBytes(linked.Path()), "old");
}

#endif

// The string holds the file's bytes exactly, and reads back into the tree
// that was written.
TEST(HXMXmlDocWriterDiagnosis, SaveToStringGivesTheFilesBytes) {
    HXMXmlDocWriter writer;
    ASSERT_TRUE(writer.SetDocumentInfo(Info()).IsSuccess());
    ASSERT_TRUE(writer.Initialize(QELUnicodeString("Product"), true).IsSuccess());
    QELIDOMElement_var root = writer.GetRoot();
    QELIDOMElement_var part;
    ASSERT_TRUE(writer.AddNode(root, QELUnicodeString("Part"), part).IsSuccess());
    // The markup characters and quotes here, and the blanks, line break and tab in the note below,
    // need care in the output, which makes the byte comparison more telling.
    ASSERT_TRUE(
        writer.AddNodeAttribute(part, QELUnicodeString("name"), QELUnicodeString("a<b & \"c\"")).IsSuccess());
    QELIDOMElement_var value;
    ASSERT_TRUE(writer.AddValueNode(part, QELUnicodeString("Note"), QELUnicodeString("  two\nlines\t"), value)
                    .IsSuccess());

    const TempXmlFile file("");
    ASSERT_TRUE(writer.Save(file.Path().c_str()).IsSuccess());
    // The earlier content must be replaced, not appended to.
    std::string text = "replaced";
    ASSERT_TRUE(writer.SaveToString(text).IsSuccess());
    EXPECT_EQ(text, dom::ReadBytes(file.Path()));

    HXMXmlDocReader reader;
    ASSERT_TRUE(reader.InitializeFromMemory(text.data(), text.size()).IsSuccess());
    std::string again;
    // Copied after the tree was built, so the copy has to carry the document itself and not just
    // the header settings.
    HXMXmlDocWriter copy = writer;
    ASSERT_TRUE(copy.SaveToString(again).IsSuccess());
    EXPECT_EQ(again, text) << "a copy writes the same document";
}

}  // namespace
