// Failing disks and damaged files: a save that cannot complete gives
// KOVA_E_FAIL and leaves what was at the path untouched; a document cut off
// at any byte either fails to load or loads completely; a reader whose file
// goes away keeps the document it has.
#include "HXMXmlChildIterator.h"
#include "HXMXmlDocReader.h"
#include "HXMXmlDocWriter.h"
#include "HXMXmlDocumentInfo.h"
#include "HXMXmlGeneratorA.h"
#include "HXMXmlRestoratorA.h"

#include "TempXmlFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#  include <csignal>
#  include <sys/resource.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// The literal is split because a hex escape takes in every hex digit that follows: without the
// break, the letter e would become part of \x9f.
const char* const kAssemblyName = "Getriebe Stra\xc3\x9f"
                                  "e \xe9\x83\xa8\xe5\x93\x81";
// Holds the characters that XML text or attributes must escape, the sequence "]]>", and a
// character of four UTF-8 bytes.
const char* const kNote = "a < b && c > \"d\" 'e' ]]> \xf0\x9f\x98\x80";

// A document as a module writes one: header with product and reference
// values, attributes of every text form, nested parts and value elements.
class AssemblyGenerator : public HXMXmlGeneratorA {
public:
    // The number of parts sets the size of the document: the tests use a handful for quick runs
    // and 400 to get past a file size limit.
    explicit AssemblyGenerator(int parts) : _parts(parts) {}
    QELUnicodeString GetElementName() override { return "Assembly"; }
    // A new part handle is made on every pass, while element is shared by the note and the labels
    // because nothing reads it afterwards.
    KOVAResult GenerateElement(QELIDOMElement_var& assembly) override {
        KOVAResult result = KOVA_S_OK;
        result &= AddNodeAttribute(assembly, "name", kAssemblyName);
        result &= AddNodeAttribute(assembly, "count", AsString(_parts));
        result &= AddNodeAttribute(assembly, "scale", AsString(2.5));
        result &= AddNodeAttribute(assembly, "origin", AsExactString(12345.678));
        result &= AddNodeAttribute(assembly, "visible", AsString(true));
        result &= AddNodeAttribute(assembly, "colour", ColorAsString(255, 0, 128, 10));
        QELIDOMElement_var element;
        result &= AddValueNode(assembly, "Note", kNote, element);
        for (int id = 0; id < _parts; ++id) {
            QELIDOMElement_var part;
            result &= AddNode(assembly, "Part", part);
            result &= AddNodeAttribute(part, "id", AsString(id));
            // A product such as 3 * 0.1 is not exactly 0.3 in binary. The restorator compares with
            // the same product, so the text must give back the identical double.
            result &= AddNodeAttribute(part, "mass", AsExactString(id * 0.1));
            result &= AddValueNode(part, "Label", ("P-" + std::to_string(id)).c_str(), element);
        }
        return result;
    }

private:
    int _parts;
};

// Reads back everything AssemblyGenerator wrote; Complete() tells whether
// every value was there and right.
class AssemblyRestorator : public HXMXmlRestoratorA {
public:
    // Must be given the same number of parts as the generator, as it is compared with both the
    // "count" attribute and the number of Part elements.
    explicit AssemblyRestorator(int parts) : _parts(parts) {}
    QELUnicodeString GetElementName() override { return "Assembly"; }
    // Once one check fails, ok short-circuits all later reads, so a damaged document is not
    // examined beyond its first wrong value.
    KOVAResult RestoreElement(QELIDOMElement_var& assembly) override {
        bool ok = true;
        QELUnicodeString name;
        int count = -1;
        double scale = 0.0;
        double origin = 0.0;
        bool visible = false;
        QELUnicodeString colour;
        ok = ok && GetNodeAttribute(assembly, "name", name) && name == kAssemblyName;
        ok = ok && GetNodeAttribute(assembly, "count", count) && count == _parts;
        ok = ok && GetNodeAttribute(assembly, "scale", scale) && scale == 2.5;
        ok = ok && GetNodeAttribute(assembly, "origin", origin) && origin == 12345.678;
        ok = ok && GetNodeAttribute(assembly, "visible", visible) && visible;
        // The four channels are written as two hex digits each: 255, 0, 128, 10 become FF, 00, 80,
        // 0A.
        ok = ok && GetNodeAttribute(assembly, "colour", colour) && colour == "#FF00800A";
        QELIDOMElement_var element;
        QELUnicodeString text;
        ok = ok && GetNode(assembly, "Note", element) && GetValueNode(element, text) && text == kNote;
        int seen = 0;
        HXMXmlChildIterator parts(assembly, "Part");
        // ok is tested before Next(), so the walk ends at the first bad part. seen is the id
        // expected next, which also pins the order of the parts.
        while (ok && parts.Next()) {
            QELIDOMElement_var part = parts.Current();
            int id = -1;
            double mass = -1.0;
            ok = GetNodeAttribute(part, "id", id) && id == seen && GetNodeAttribute(part, "mass", mass) &&
                 mass == seen * 0.1 && GetNode(part, "Label", element) && GetValueNode(element, text) &&
                 text.Str() == "P-" + std::to_string(seen);
            ++seen;
        }
        // Without the count, a document whose last parts were missing would pass, since the loop
        // checks only the parts it meets.
        _complete = ok && seen == _parts;
        return _complete ? KOVA_S_OK : KOVA_E_FAIL;
    }
    bool Complete() const noexcept { return _complete; }

private:
    int _parts;
    // Stays false until RestoreElement has run to its end, so a Restore that reports success
    // without calling it is still noticed.
    bool _complete = false;
};

// Returns void because the ASSERT macros leave the enclosing function with a plain return. The
// writer belongs to the caller, and the tests save it several times.
void BuildDocument(HXMXmlDocWriter& writer, int parts) {
    EXPECT_TRUE(
        writer.SetDocumentInfo(HXMXmlDocumentInfo::BuildXMLTestInfoFromString("Fault test")).IsSuccess());
    EXPECT_TRUE(writer.SetProductInfo("Gear box", "C:\\models\\gear box.prt").IsSuccess());
    EXPECT_TRUE(writer.SetReferenceInfo("Shaft", "shaft.prt", "Part", 42).IsSuccess());
    AssemblyGenerator generator(parts);
    ASSERT_TRUE(writer.Initialize("Document", true).IsSuccess());
    ASSERT_TRUE(writer.Generate(generator).IsSuccess());
}

// u8string() gives a std::string in C++17 and a std::u8string in C++20; copying by iterators
// compiles with both.
std::string Utf8(const fs::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Binary mode keeps line ends as they are, so lengths and comparisons hold byte for byte. A file
// that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream closes when it goes out of scope, so the content has been handed to the system before
// the caller goes on.
void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// With the error_code form, a path that is missing or no folder gives an empty set instead of an
// exception. Some save cases have such a parent. Being sorted, two listings can be compared
// whatever order the system returns.
std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(Utf8(entry.path().filename()));
    return names;
}

// The effective user id is asked for because that is the one permission checks go by.
bool RunningAsRoot() {
#ifdef _WIN32
    return false;
#else
    return geteuid() == 0;
#endif
}

// A fresh folder per test, removed afterwards whatever the test did to it.
class FaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        _scratch = fs::temp_directory_path() / ("kova-fault-" + std::to_string(stamp));
        fs::create_directories(_scratch);
    }
    // One test takes write permission away from a folder, which would keep the file inside from
    // being removed, so the owner's rights are added back first. Errors go into a code, so
    // cleaning up does not throw.
    void TearDown() override {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(_scratch, error)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
        fs::remove_all(_scratch, error);
    }
    const fs::path& Scratch() const noexcept { return _scratch; }

private:
    fs::path _scratch;
};

const char* const kOldContent = "<Old>kept byte for byte</Old>\n";

TEST_F(FaultTest, ASaveThatCannotBeDoneFailsAndLeavesThePathAsItWas) {
    // A case that leaves kept empty has no old file to compare; only the listings are checked
    // then.
    struct Case {
        const char* name;
        // Prepares the scratch folder; gives the path to save to and the
        // file (if any) that must keep kOldContent.
        std::function<void(const fs::path& scratch, fs::path& target, fs::path& kept)> prepare;
        bool needsNonRoot;
        bool posixOnly;
    };
    const Case cases[] = {
        {"missing folder",
         [](const fs::path& scratch, fs::path& target, fs::path&) {
             target = scratch / "missing" / "doc.xml";
         },
         false, false},
        // Fails for root too: no file can be made below a regular file.
        {"parent is a regular file",
         [](const fs::path& scratch, fs::path& target, fs::path& kept) {
             kept = scratch / "plain";
             WriteFile(kept, kOldContent);
             target = kept / "doc.xml";
         },
         false, false},
        {"target is a folder",
         [](const fs::path& scratch, fs::path& target, fs::path& kept) {
             target = scratch / "folder.xml";
             // The folder has a file in it, so the test also shows that a failed save does not
             // clear a folder out of the way.
             fs::create_directory(target);
             kept = target / "inside.xml";
             WriteFile(kept, kOldContent);
         },
         false, false},
        // Root ignores permissions, so this case runs for other users only.
        {"read-only folder",
         [](const fs::path& scratch, fs::path& target, fs::path& kept) {
             const fs::path folder = scratch / "readonly";
             fs::create_directory(folder);
             // Here the old file is the target itself. The file stays writable and only its folder
             // refuses new entries, so expecting a failure also means that the writer must not
             // write straight into the old file.
             kept = target = folder / "doc.xml";
             WriteFile(kept, kOldContent);
             // Must come last: with the write permission gone, doc.xml could no longer be created.
             fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
         },
         true, true},
        {"a full device", [](const fs::path&, fs::path& target, fs::path&) { target = "/dev/full"; }, false,
         true},
    };

    // One writer goes through all the cases, so a save is also tried after earlier ones have
    // failed.
    HXMXmlDocWriter writer;
    BuildDocument(writer, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef _WIN32
        if (c.posixOnly) continue;
#endif
        if (c.needsNonRoot && RunningAsRoot()) continue;
        fs::path target;
        fs::path kept;
        c.prepare(Scratch(), target, kept);
        const fs::path folder = target.parent_path();
        // Both listings are taken after prepare and before Save, so any difference is the work of
        // Save. The folder of the target may lie outside the scratch folder, as /dev does, or may
        // not exist, so the scratch folder is listed as well.
        const std::set<std::string> before = Listing(folder);
        const std::set<std::string> scratchBefore = Listing(Scratch());

        EXPECT_EQ(writer.Save(Utf8(target).c_str()).GetCode(), KOVA_E_FAIL);

        if (!kept.empty()) {
            EXPECT_EQ(ReadFile(kept), kOldContent);
        }
        EXPECT_EQ(Listing(folder), before) << "no file may be left beside the target";
        EXPECT_EQ(Listing(Scratch()), scratchBefore);
        EXPECT_FALSE(fs::exists(Scratch() / "missing")) << "no folder may be created";
    }
#ifndef _WIN32
    // A writer that put a finished file in place by renaming it would turn the device into a
    // regular file; the file type shows that this did not happen.
    struct stat device {};
    ASSERT_EQ(stat("/dev/full", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode)) << "the device must not be replaced";
#endif
}

#ifndef _WIN32
// The process may write no file beyond a few kilobytes for the length of
// one call, which the writer meets as a full disk. SIGXFSZ, which would end
// the process, is ignored meanwhile.
class FileSizeLimit {
public:
    // The signal is ignored before the limit drops, so no write can meet the limit with the
    // default action still set.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &_previous);
        _previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = _previous;
        // Only the soft limit is lowered. The hard limit keeps its value, so the destructor can
        // raise the soft one again without special rights.
        limit.rlim_cur = bytes;
        _active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Undone in reverse: the limit is lifted before the old signal handler returns.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &_previous);
        std::signal(SIGXFSZ, _previousHandler);
    }
    bool Active() const noexcept { return _active; }

private:
    rlimit _previous{};
    void (*_previousHandler)(int) = SIG_DFL;
    bool _active = false;
};

TEST_F(FaultTest, ADiskThatFillsUpDuringTheSaveFailsAndKeepsTheOldFile) {
    HXMXmlDocWriter writer;
    BuildDocument(writer, 400);  // tens of kilobytes
    const fs::path target = Scratch() / "doc.xml";
    WriteFile(target, kOldContent);
    const std::set<std::string> before = Listing(Scratch());

    // Declared outside the block so that the checks run after the limit is lifted. The limit holds
    // for the whole process, and a test report written to a file would be subject to it too.
    KOVAResult result = KOVA_S_OK;
    {
        // 4096 bytes are far fewer than 400 parts need, so the save starts writing and runs out
        // partway.
        const FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Active());
        result = writer.Save(Utf8(target).c_str());
    }

    EXPECT_EQ(result.GetCode(), KOVA_E_FAIL);
    EXPECT_EQ(ReadFile(target), kOldContent);
    EXPECT_EQ(Listing(Scratch()), before) << "the partial file must be removed";

    // With room again the same writer saves the whole document.
    ASSERT_TRUE(writer.Save(Utf8(target).c_str()).IsSuccess());
    HXMXmlDocReader reader;
    AssemblyRestorator restorator(400);
    ASSERT_TRUE(reader.Initialize(Utf8(target).c_str()).IsSuccess());
    EXPECT_TRUE(reader.Restore(restorator).IsSuccess());
}
#endif

TEST_F(FaultTest, ADocumentCutOffAtAnyByteFailsOrReadsInFull) {
    constexpr int kParts = 12;
    HXMXmlDocWriter writer;
    BuildDocument(writer, kParts);
    const fs::path whole = Scratch() / "whole.xml";
    ASSERT_TRUE(writer.Save(Utf8(whole).c_str()).IsSuccess());
    const std::string bytes = ReadFile(whole);
    // Everything up to the end of the closing root tag is needed. If the file had 1000 bytes with
    // one line end after the tag, the tag would start at 988 and complete would be 988 + 11 = 999.
    const std::size_t rootEnd = bytes.rfind("</Document>");
    ASSERT_NE(rootEnd, std::string::npos);
    const std::size_t complete = rootEnd + std::string("</Document>").size();

    const fs::path cut = Scratch() / "cut.xml";
    std::vector<std::size_t> wrong;
    std::size_t refused = 0;
    std::size_t read = 0;
    // Runs from the empty file up to one byte less than the whole.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        WriteFile(cut, bytes.substr(0, length));
        // A new reader for every length, since a reader that fails to load keeps its earlier
        // document and could pass that off as this one.
        HXMXmlDocReader reader;
        if (!reader.Initialize(Utf8(cut).c_str()).IsSuccess()) {
            ++refused;
            if (length >= complete) wrong.push_back(length);  // only blanks were cut
            continue;
        }
        ++read;
        AssemblyRestorator restorator(kParts);
        // Loading a document that was cut short would be a partial result
        // presented as whole.
        if (length < complete || !reader.Restore(restorator).IsSuccess() || !restorator.Complete()) {
            wrong.push_back(length);
        }
    }
    // The message is built only when the expectation fails, and then wrong has at least one entry
    // for front() to return.
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " lengths misread, the first " << wrong.front() << " of "
                               << bytes.size();
    RecordProperty("lengths_tried", static_cast<int>(bytes.size()));
    RecordProperty("lengths_refused", static_cast<int>(refused));
    // Lengths 0 to complete - 1 must be refused, which is exactly complete of them; the rest must
    // load. With 1000 bytes and complete at 999, that is 999 refused and 1 read.
    EXPECT_EQ(refused, complete);
    EXPECT_EQ(read, bytes.size() - complete);
}

TEST_F(FaultTest, AFileThatGoesAwayLeavesTheReaderAsItWas) {
    struct Case {
        const char* name;
        // Runs after the reader has loaded the file, and changes the file on disk only.
        std::function<void(const fs::path& file)> damage;
    };
    const Case cases[] = {
        {"removed", [](const fs::path& file) { fs::remove(file); }},
        {"cut in half",
         [](const fs::path& file) {
             // The bytes must be read first, because WriteFile empties the file as it opens it.
             const std::string bytes = ReadFile(file);
             WriteFile(file, bytes.substr(0, bytes.size() / 2));
         }},
        {"emptied", [](const fs::path& file) { WriteFile(file, ""); }},
        {"replaced by a folder",
         [](const fs::path& file) {
             // The file has to go first, since a folder cannot be created under a name already
             // taken by a file.
             fs::remove(file);
             fs::create_directory(file);
         }},
    };
    HXMXmlDocWriter writer;
    BuildDocument(writer, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Named after the case, so the folder left by the last one does not stand in the way of
        // another save.
        const fs::path file = Scratch() / (std::string(c.name) + ".xml");
        ASSERT_TRUE(writer.Save(Utf8(file).c_str()).IsSuccess());
        HXMXmlDocReader reader;
        ASSERT_TRUE(reader.Initialize(Utf8(file).c_str()).IsSuccess());

        c.damage(file);

        // The same reader is asked to load the damaged path again. It must refuse, and the Restore
        // below must still find all 5 parts of the document loaded before.
        EXPECT_EQ(reader.Initialize(Utf8(file).c_str()).GetCode(), KOVA_E_FAIL);
        AssemblyRestorator restorator(5);
        EXPECT_TRUE(reader.Restore(restorator).IsSuccess());
        // Checked besides the result of Restore, to prove that the values themselves were read and
        // matched.
        EXPECT_TRUE(restorator.Complete());
    }
}

}  // namespace
