#pragma once
// Devices and pipes for tests of writers, made so that a faulty writer can
// neither hang a test nor harm the machine: a writer that replaced /dev/null
// would replace it for everyone, so tests use device nodes of their own.

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace test_support {

// What the named pipe `path` receives until its writer closes it, reading for
// at most a minute: a program that replaced the pipe instead of writing into
// it must fail the test, not hang it.
inline std::string read_pipe(const std::string& path) {
    std::string got;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    bool seen_writer = false;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[65536];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            got.append(buf, static_cast<std::size_t>(n));
            seen_writer = true;
        } else if (n == 0 && (seen_writer || (p.revents & POLLHUP))) {
            break; // the writer has closed its end
        }
    }
    ::close(fd);
    return got;
}

// Makes `path` a character device like /dev/null ("null") or /dev/full
// ("full"). Needs root; false when it cannot be made.
inline bool make_device(const std::string& path, const std::string& like) {
    const unsigned minor = like == "full" ? 7 : 3;
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
}

// True when the file system of `folder` makes unnamed files (O_TMPFILE), with
// which a writer can leave nothing behind even when it is killed.
inline bool offers_unnamed_files(const std::string& folder) {
#ifdef O_TMPFILE
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
#else
    (void)folder;
    return false;
#endif
}

// While it lives, files of this process and of the programs it starts may
// grow to `bytes` at most: a write beyond fails (EFBIG) as one to a full disk
// does (ENOSPC), without root and without a full disk.
struct FileSizeLimit {
    rlimit old{};
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit l = old;
        l.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};

} // namespace test_support
