// File-system situations a test sets up for itself where the system lets it
// (Linux, as root): a small disk that can be filled up, and a save run as
// another user. Each says why it cannot where it cannot, for GTEST_SKIP.
#pragma once

#ifdef __linux__

#  include <cerrno>
#  include <cstddef>
#  include <cstring>
#  include <filesystem>
#  include <functional>
#  include <string>

#  include <fcntl.h>
#  include <grp.h>
#  include <sched.h>
#  include <sys/mount.h>
#  include <sys/wait.h>
#  include <unistd.h>

// A tmpfs of `bytes` mounted on the folder `at` (made here), in a mount
// namespace of this test program's own, so that nothing of it is seen
// outside and nothing outlives the program; unmounted on destruction.
class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& at, std::size_t bytes) : _at(at) {
        if (::geteuid() != 0) {
            _whyNot = "not running as root: only root may mount the small file system this needs";
            return;
        }
        if (!PrivateMounts(_whyNot)) return;
        std::error_code error;
        std::filesystem::create_directories(at, error);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("kova-test", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            _whyNot = std::string("mounting a tmpfs failed: ") + std::strerror(errno);
            return;
        }
        _mounted = true;
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk() {
        if (_mounted) ::umount2(_at.c_str(), MNT_DETACH);
    }

    bool Mounted() const { return _mounted; }
    const std::string& WhyNot() const { return _whyNot; }

    // Writes `name` on the disk until no byte more fits: true when the disk
    // then said it was full.
    bool Fill(const std::string& name) const {
        const int fd = ::open((_at / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const std::string block(4096, 'f');
        int error = 0;
        for (;;) {
            if (::write(fd, block.data(), block.size()) < 0) {
                error = errno;
                break;
            }
        }
        // What is left is less than a block: a byte at a time takes it.
        while (error == ENOSPC && ::write(fd, "f", 1) == 1) {}
        ::close(fd);
        return error == ENOSPC;
    }

private:
    static bool PrivateMounts(std::string& whyNot) {
        static const std::string failure = [] {
            if (::unshare(CLONE_NEWNS) != 0)
                return std::string("unshare(CLONE_NEWNS) failed: ") + std::strerror(errno);
            // Mounts made here must not reach the namespace this one came from.
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return std::string("making the mounts private failed: ") + std::strerror(errno);
            return std::string();
        }();
        whyNot = failure;
        return failure.empty();
    }

    std::filesystem::path _at;
    bool _mounted = false;
    std::string _whyNot;
};

// Runs `body` in a child process as user and group `id`, and hands back the
// text it gave. False, with the reason in `text`, when this program is not
// root (it could not change users) or the child failed.
inline bool RunAsUser(unsigned id, const std::function<std::string()>& body, std::string& text) {
    text.clear();
    if (::geteuid() != 0) {
        text = "not running as root: only root may run a step as another user";
        return false;
    }
    int ends[2];
    if (::pipe(ends) != 0) {
        text = std::string("pipe failed: ") + std::strerror(errno);
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        text = std::string("fork failed: ") + std::strerror(errno);
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (child == 0) {
        ::close(ends[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) ::_exit(2);
        const std::string said = body();
        std::size_t done = 0;
        while (done < said.size()) {
            const ssize_t n = ::write(ends[1], said.data() + done, said.size() - done);
            if (n <= 0) ::_exit(3);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    char buffer[512];
    ssize_t n;
    while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        text = "the child running as user " + std::to_string(id) + " failed (status " +
               std::to_string(status) + ")";
        return false;
    }
    return true;
}

#endif
