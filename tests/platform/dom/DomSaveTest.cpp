#include "DomFixture.h"
#include "QELXMLDOMService.h"
#include "SmallDisk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifndef _WIN32
#  include <csignal>
#  include <sys/resource.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

class DomSave : public DomFixture {
protected:
    void SetUp() override {
        _document = NewDocument("saved");
        _dir = Folder();
    }

    int Save(const std::string& path) {
        QELListValQELUnicodeString names, values;
        SaveOptions(names, values, true);
        return _builder->write(_document, path.c_str(), names, values);
    }
    // Anything left beside the target: a failed save must leave no
    // temporary file behind.
    std::size_t EntriesIn(const fs::path& dir) {
        std::size_t n = 0;
        for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++n;
        return n;
    }
    // What Save writes, byte for byte.
    std::string Saved() {
        QELListValQELUnicodeString names, values;
        SaveOptions(names, values, true);
        std::string text;
        EXPECT_EQ(_builder->writeToString(_document, text, names, values), QEL_OK);
        return text;
    }
    std::string WhyNot() { return _builder->GetLastWriteErrorMessage().Str(); }
    // About `count` kilobytes of text.
    void MakeLarge(int count = 3000) {
        QELIDOMElement_var root;
        _document->getDocumentElement(root);
        const std::string value(1000, 'x');
        for (int i = 0; i < count; ++i) {
            QELIDOMElement_var e;
            QELIDOMText_var t;
            ASSERT_EQ(_document->createElement("v", e), QEL_OK);
            ASSERT_EQ(_document->createTextNode(value.c_str(), t), QEL_OK);
            e->appendChild(t);
            root->appendChild(e);
        }
    }

    QELIDOMDocument_var _document;
    fs::path _dir;
};

TEST_F(DomSave, ReplacesAnExistingFileAndKeepsItsPermissions) {
    const fs::path target = _dir / "doc.xml";
    WriteFile(target, "old content that is longer than the new document, by quite a bit");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    ASSERT_EQ(Save(target.u8string()), QEL_OK);
    EXPECT_EQ(ReadFile(target), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<saved/>\n");
#ifndef _WIN32  // Windows keeps no group or other permission bits
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
    EXPECT_EQ(EntriesIn(_dir), 1u);
}

TEST_F(DomSave, AnyNameTheFolderTakesCanBeSaved) {
    // The temporary file's name must fit wherever the target's does.
    const std::string name = std::string(230, 'n') + ".xml";
    ASSERT_EQ(Save((_dir / name).u8string()), QEL_OK);
    EXPECT_TRUE(fs::is_regular_file(_dir / name));
    EXPECT_EQ(EntriesIn(_dir), 1u);
}

TEST_F(DomSave, ADocumentWithoutARootIsRefused) {
    // The root moved under a detached element: the file would hold only the
    // XML declaration, which reads back as nothing.
    QELIDOMElement_var root;
    QELIDOMElement_var holder;
    ASSERT_EQ(_document->getDocumentElement(root), QEL_OK);
    ASSERT_EQ(_document->createElement("holder", holder), QEL_OK);
    ASSERT_EQ(holder->appendChild(root), QEL_OK);
    QELIDOMElement_var none;
    _document->getDocumentElement(none);
    ASSERT_EQ(none, nullptr);
    const fs::path target = _dir / "doc.xml";
    EXPECT_EQ(Save(target.u8string()), QEL_E_HIERARCHY);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(DomSave, UnicodePath) {
    const std::string name = "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.xml";
    ASSERT_EQ(Save((_dir / fs::u8path(name)).u8string()), QEL_OK);
    EXPECT_TRUE(fs::is_regular_file(_dir / fs::u8path(name)));
}

TEST_F(DomSave, FailuresCreateNothing) {
    fs::create_directories(_dir / "folder");
    WriteFile(_dir / "plain", "x");
    struct Case {
        const char* label;
        std::string path;
    } cases[] = {
        {"empty path", ""},
        {"missing folder", (_dir / "missing" / "doc.xml").u8string()},
        {"parent is a file", (_dir / "plain" / "doc.xml").u8string()},
        {"target is a folder", (_dir / "folder").u8string()},
        {"target is a folder, trailing slash", (_dir / "folder").u8string() + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_LT(Save(c.path), 0);
    }
    EXPECT_EQ(EntriesIn(_dir), 2u);
    EXPECT_TRUE(fs::is_directory(_dir / "folder"));
    EXPECT_EQ(EntriesIn(_dir / "folder"), 0u);
    EXPECT_EQ(ReadFile(_dir / "plain"), "x");
}

#ifndef _WIN32

TEST_F(DomSave, DeviceIsNeverReplaced) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    EXPECT_EQ(Save("/dev/full"), QEL_E_IO);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(DomSave, AWriteProtectedFileIsRefused) {
    // Refused by its permission bits, so for root too, as on Windows.
    const fs::path target = _dir / "doc.xml";
    WriteFile(target, "precious");
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    EXPECT_EQ(Save(target.u8string()), QEL_E_IO);
    EXPECT_EQ(ReadFile(target), "precious");
    EXPECT_EQ(EntriesIn(_dir), 1u);
}

TEST_F(DomSave, SymbolicLinksAreFollowedAndStay) {
    const std::string saved = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<saved/>\n";
    fs::create_directories(_dir / "real");
    WriteFile(_dir / "real" / "target.xml", "old");
    fs::create_symlink(fs::path("real") / "target.xml", _dir / "link.xml");
    fs::create_symlink("link.xml", _dir / "chain.xml");
    fs::create_symlink(fs::path("real") / "missing.xml", _dir / "dangling.xml");
    for (const char* name : {"link.xml", "chain.xml"}) {
        SCOPED_TRACE(name);
        WriteFile(_dir / "real" / "target.xml", "old");
        ASSERT_EQ(Save((_dir / name).u8string()), QEL_OK);
        EXPECT_TRUE(fs::is_symlink(_dir / name));
        EXPECT_EQ(ReadFile(_dir / "real" / "target.xml"), saved);
    }
    ASSERT_EQ(Save((_dir / "dangling.xml").u8string()), QEL_OK);
    EXPECT_TRUE(fs::is_symlink(_dir / "dangling.xml"));
    EXPECT_EQ(ReadFile(_dir / "real" / "missing.xml"), saved);
    EXPECT_EQ(EntriesIn(_dir / "real"), 2u);  // no temporary left in either folder
    EXPECT_EQ(EntriesIn(_dir), 4u);

    fs::create_symlink("loop-b.xml", _dir / "loop-a.xml");
    fs::create_symlink("loop-a.xml", _dir / "loop-b.xml");
    EXPECT_EQ(Save((_dir / "loop-a.xml").u8string()), QEL_E_IO);
}

TEST_F(DomSave, HardLinksAndOwnersAreKept) {
    const fs::path target = _dir / "doc.xml";
    WriteFile(target, "old");
    fs::create_hard_link(target, _dir / "other-name.xml");
    const bool root = ::geteuid() == 0;
    // Root may give the file away; a later save must keep that owner.
    if (root) {
        ASSERT_EQ(::chown(target.c_str(), 4321, 4321), 0);
    }
    ASSERT_EQ(Save(target.u8string()), QEL_OK);
    EXPECT_EQ(ReadFile(_dir / "other-name.xml"), ReadFile(target));
    EXPECT_EQ(fs::hard_link_count(target), 2u);

    fs::remove(_dir / "other-name.xml");
    ASSERT_EQ(Save(target.u8string()), QEL_OK);  // replaced by rename now
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4321u);
    } else {
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
    EXPECT_EQ(EntriesIn(_dir), 1u);
}

TEST_F(DomSave, FailedWriteLeavesTargetUntouched) {
    // A file size limit makes the writes fail part way, as a full disk does,
    // and it applies to root too.
    MakeLarge();
    const fs::path target = _dir / "doc.xml";
    WriteFile(target, "precious");
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int status = Save(target.u8string());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(status, QEL_E_IO);
    EXPECT_EQ(ReadFile(target), "precious");
    EXPECT_EQ(EntriesIn(_dir), 1u);
    // And with the limit gone the same save goes through.
    ASSERT_EQ(Save(target.u8string()), QEL_OK);
    EXPECT_GT(fs::file_size(target), 3000u * 1000u);
}

#endif

#ifdef __linux__

// A folder the saver may not add a file to: the file in it is rewritten in
// place. Root may write into any folder whatever its mode, so as root the
// save runs as another user, who owns the folder and the file.
TEST_F(DomSave, AFileInAReadOnlyFolderIsRewrittenInPlace) {
    const fs::path folder = _dir / "read-only";
    fs::create_directories(folder);
    const fs::path target = folder / "doc.xml";
    WriteFile(target, "old text");
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(folder.c_str(), 4322, 4322), 0);
        ASSERT_EQ(::chown(target.c_str(), 4322, 4322), 0);
    }
    const auto save = [&] {
        std::string said;
        const auto attempt = [&] {
            return Save(target.u8string()) == QEL_OK ? std::string("saved") : WhyNot();
        };
        if (root) {
            EXPECT_TRUE(RunAsUser(4322, attempt, said)) << said;
        } else {
            said = attempt();
        }
        return said;
    };
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
    EXPECT_EQ(save(), "saved");
    EXPECT_EQ(ReadFile(target), Saved());
    EXPECT_EQ(EntriesIn(folder), 1u);
    // Without write permission on the file either, nothing can be done.
    ASSERT_EQ(::chmod(target.c_str(), 0400), 0);
    EXPECT_EQ(save(), "The file " + target.u8string() + " cannot be written: the file is write-protected");
    EXPECT_EQ(ReadFile(target), Saved());
    ::chmod(folder.c_str(), 0700);
}

// On a full disk neither way of saving may cost the file a byte: the new
// file beside it fails to grow, and the rewrite in place (the file has a
// second name here) fails to reserve the new size before it overwrites
// anything. Once there is room, both go through.
TEST_F(DomSave, AFullDiskLeavesTheFileAsItWas) {
    MakeLarge(60);
    const std::string text = Saved();
    std::string old;
    for (int i = 0; old.size() < 20011; ++i) old += "old line " + std::to_string(i) + "\n";
    old.resize(20011);
    ASSERT_GT(text.size(), old.size() + 4096);
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "rewritten in place" : "replaced by rename");
        const SmallDisk disk(_dir / "disk", 256 * 1024);
        if (!disk.Mounted()) GTEST_SKIP() << disk.WhyNot();
        const fs::path folder = _dir / "disk";
        const fs::path target = folder / "doc.xml";
        WriteFile(target, old);
        if (inPlace) fs::create_hard_link(target, folder / "other-name.xml");
        ASSERT_TRUE(disk.Fill("filler"));
        const std::size_t entries = EntriesIn(folder);

        EXPECT_EQ(Save(target.u8string()), QEL_E_IO);
        EXPECT_TRUE(ReadFile(target) == old) << "the old text is gone: " << fs::file_size(target) << " bytes";
        EXPECT_EQ(EntriesIn(folder), entries) << "a temporary file was left";
        EXPECT_NE(WhyNot().find(inPlace ? "no space left while reserving its new size" : "no space left"),
                  std::string::npos)
            << WhyNot();

        fs::remove(folder / "filler");
        ASSERT_EQ(Save(target.u8string()), QEL_OK) << WhyNot();
        EXPECT_TRUE(ReadFile(target) == text);
        EXPECT_EQ(fs::hard_link_count(target), inPlace ? 2u : 1u);
        if (inPlace) {
            EXPECT_TRUE(ReadFile(folder / "other-name.xml") == text);
        }
        EXPECT_EQ(EntriesIn(folder), entries - 1);
    }
}

// Another user's file that anyone may write, in a folder where anyone may
// add files but only owners remove theirs (as the system's temporary
// folder): the rename over it is refused, the file itself is rewritten.
TEST_F(DomSave, AnotherUsersFileInAStickyFolderIsRewrittenInPlace) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "not running as root: the file must belong to a user other than the saver";
    const fs::path shared = _dir / "shared";
    fs::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const fs::path target = shared / "doc.xml";
    const std::string text = Saved();
    for (const mode_t mode : {0666, 0644}) {
        SCOPED_TRACE(mode == 0666 ? "anyone may write the file" : "only its owner may write it");
        WriteFile(target, "old text");
        ASSERT_EQ(::chown(target.c_str(), 4321, 4321), 0);
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        std::string said;
        ASSERT_TRUE(RunAsUser(
            4322,
            [&] {
                // The situation itself: a file of the saver's own may not take
                // the name.
                const fs::path mine = shared / "mine.xml";
                WriteFile(mine, "mine");
                const bool renamed = ::rename(mine.c_str(), target.c_str()) == 0;
                const int why = errno;
                ::unlink(mine.c_str());
                if (renamed || why != EPERM) return std::string("the rename was not refused");
                return Save(target.u8string()) == QEL_OK ? std::string("saved") : WhyNot();
            },
            said))
            << said;
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(EntriesIn(shared), 1u);
        if (mode == 0666) {
            EXPECT_EQ(said, "saved");
            EXPECT_EQ(ReadFile(target), text);
        } else {
            EXPECT_EQ(said, "The file " + target.u8string() + " cannot be written: permission denied");
            EXPECT_EQ(ReadFile(target), "old text");
        }
    }
}

#endif

}  // namespace
