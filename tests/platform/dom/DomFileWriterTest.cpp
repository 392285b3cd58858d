#include "DomFileWriter.h"

#include "SmallDisk.h"

#include <gtest/gtest.h>

#include <string>

#ifdef __linux__

#  include <chrono>
#  include <fstream>
#  include <random>
#  include <sstream>
#  include <system_error>

#  include <fcntl.h>
#  include <unistd.h>

namespace fs = std::filesystem;

namespace {

using qel_detail::Reservation;
using Step = qel_detail::SaveFailure::Step;

// A file system that reserves nothing ahead of the writes.
Reservation NothingReserved(qel_detail::FileHandle, unsigned long long, int&) noexcept {
    return Reservation::Unsupported;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Rewriting a file in place on a full disk fails before its first byte is
// overwritten, whether the file system reserves the space ahead or the part
// beyond the old end is written first; with room, the file gets the new
// text, shorter or longer.
TEST(RewriteInPlace, AFullDiskFailsBeforeAnOldByteIsOverwritten) {
    const fs::path base =
        fs::temp_directory_path() /
        ("kova-rewrite-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
         std::to_string(std::random_device{}()));
    struct Way {
        const char* label;
        qel_detail::SpaceReserver reserve;
    } ways[] = {{"reserved ahead", qel_detail::ReserveFileSpace},
                {"the new end written first", NothingReserved}};
    std::string old;
    for (int i = 0; old.size() < 20011; ++i) old += "old line " + std::to_string(i) + "\n";
    old.resize(20011);
    const std::string text(60000, 'n');
    for (const Way& way : ways) {
        SCOPED_TRACE(way.label);
        {
            const SmallDisk disk(base / "disk", 128 * 1024);
            if (!disk.Mounted()) GTEST_SKIP() << disk.WhyNot();
            const fs::path file = base / "disk" / "doc.xml";
            Write(file, old);
            ASSERT_TRUE(disk.Fill("filler"));
            int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            int error = 0;
            EXPECT_EQ(qel_detail::RewriteInPlace(fd, text, error, way.reserve), Step::Reserve);
            EXPECT_EQ(error, ENOSPC);
            ::close(fd);
            EXPECT_TRUE(Read(file) == old) << "the old text is gone: " << fs::file_size(file) << " bytes";

            fs::remove(base / "disk" / "filler");
            for (const std::string& next : {text, std::string("short")}) {
                fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                EXPECT_EQ(qel_detail::RewriteInPlace(fd, next, error, way.reserve), Step::None);
                ::close(fd);
                EXPECT_TRUE(Read(file) == next) << fs::file_size(file) << " bytes";
            }
        }
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
}

}  // namespace

#endif
