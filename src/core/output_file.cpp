#include "core/output_file.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace core {

namespace {

std::string reason(int err) {
    char buf[256];
    // The GNU strerror_r returns its text, which may or may not be in buf.
    return ::strerror_r(err, buf, sizeof buf);
}

// The mode a new file gets from open(): 0666 less the process's umask. Read
// from /proc rather than by setting the umask and back, which would race
// with other threads creating files.
mode_t new_file_mode() {
    static const mode_t mode = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("Umask:", 0) == 0)
                return static_cast<mode_t>(0666 & ~std::strtoul(line.c_str() + 6, nullptr, 8));
        static std::mutex m;
        const std::lock_guard lock(m);
        const mode_t mask = ::umask(022);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

std::string folder_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A rename is only on the disk once the folder that holds the name is.
// Some file systems cannot sync a folder (EINVAL); the data itself is safe
// by then, so that is not a failure.
int sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    int err = 0;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) err = errno;
    ::close(fd);
    return err;
}

} // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    if (path_.empty()) {
        error_ = "the name is empty";
        return;
    }
    if (path_ == "-") {
        stream_ = true;
        owns_fd_ = false;
        fd_ = STDOUT_FILENO;
        return;
    }
    target_ = path_;
    struct stat link_info {};
    if (::lstat(path_.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
        // Write where the link points and keep the link. A dangling link is
        // replaced by the file, as a new name would be.
        if (char* real = ::realpath(path_.c_str(), nullptr)) {
            target_ = real;
            std::free(real);
        }
    }
    struct stat info {};
    const bool exists = ::stat(target_.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        error_ = "it is a folder";
        return;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        // A device or a pipe: written into, never replaced.
        stream_ = true;
        fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) set_error_from_errno();
        return;
    }
    std::string pattern = folder_of(target_) + "/." + name_of(target_) + ".XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd_ < 0) {
        set_error_from_errno();
        return;
    }
    temp_ = temp.data();
    // mkostemp makes the file private (0600); the file gets the mode the
    // old one had, or the mode any new file of this user gets.
    const mode_t mode = exists ? (info.st_mode & 07777) : new_file_mode();
    if (::fchmod(fd_, mode) != 0) set_error_from_errno();
}

OutputFile::~OutputFile() {
    discard();
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)), target_(std::move(other.target_)),
      temp_(std::move(other.temp_)), error_(std::move(other.error_)), errno_(other.errno_),
      fd_(std::exchange(other.fd_, -1)), stream_(other.stream_), owns_fd_(other.owns_fd_),
      committed_(other.committed_), published_(other.published_) {
    other.temp_.clear();
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        discard();
        path_ = std::move(other.path_);
        target_ = std::move(other.target_);
        temp_ = std::exchange(other.temp_, {});
        error_ = std::move(other.error_);
        errno_ = other.errno_;
        fd_ = std::exchange(other.fd_, -1);
        stream_ = other.stream_;
        owns_fd_ = other.owns_fd_;
        committed_ = other.committed_;
        published_ = other.published_;
    }
    return *this;
}

void OutputFile::set_error_from_errno() {
    if (!error_.empty()) return;
    errno_ = errno;
    error_ = reason(errno_);
}

void OutputFile::fail(std::string why) {
    if (error_.empty())
        error_ = why.empty() ? std::string("the content could not be made") : std::move(why);
}

bool OutputFile::write(const void* data, std::size_t size) {
    if (failed()) return false;
    if (fd_ < 0 || committed_) {
        fail("the file is already closed");
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            set_error_from_errno();
            return false;
        }
        if (n == 0) { // no progress and no reason: a full device on some systems
            errno = ENOSPC;
            set_error_from_errno();
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void OutputFile::close_fd() {
    if (fd_ >= 0 && owns_fd_) ::close(fd_);
    fd_ = -1;
}

bool OutputFile::commit() {
    if (failed()) return false;
    if (committed_) return true;
    if (fd_ < 0) {
        fail("the file is not open");
        return false;
    }
    if (stream_) {
        // Pipes and terminals cannot be synced (EINVAL); a disk behind a
        // device can, and should report what did not reach it.
        if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
            set_error_from_errno();
        if (owns_fd_ && ::close(fd_) != 0 && errno != EINTR) set_error_from_errno();
        fd_ = -1;
    } else {
        // Both checked: a file system may report a failed write only here.
        if (::fsync(fd_) != 0) set_error_from_errno();
        if (::close(fd_) != 0 && errno != EINTR) set_error_from_errno();
        fd_ = -1;
    }
    committed_ = !failed();
    return committed_;
}

bool OutputFile::publish() {
    if (failed()) return false;
    if (!committed_ && !commit()) return false;
    if (published_ || stream_) {
        published_ = true;
        return true;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        set_error_from_errno();
        return false;
    }
    temp_.clear();
    published_ = true;
    if (const int err = sync_folder(folder_of(target_)); err != 0) {
        errno = err;
        set_error_from_errno();
        return false;
    }
    return true;
}

void OutputFile::discard() {
    close_fd();
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

std::string write_whole_file(const std::string& path, std::string_view bytes) {
    OutputFile file(path);
    if (file.write(bytes) && file.commit() && file.publish()) return {};
    return file.error();
}

std::string file_identity(const std::string& path) {
    if (path == "-") return "standard output";
    auto id = [](const struct stat& s) {
        return std::to_string(s.st_dev) + ":" + std::to_string(s.st_ino);
    };
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return id(info);
    if (::stat(folder_of(path).c_str(), &info) == 0) return id(info) + "/" + name_of(path);
    return {};
}

std::string byte_size_text(double bytes) {
    if (!(bytes >= 0) || !std::isfinite(bytes)) return "an unknown size";
    if (bytes < 1000)
        return std::to_string(static_cast<long long>(bytes)) + (bytes == 1 ? " byte" : " bytes");
    static const char* units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    double v = bytes / 1000;
    std::size_t u = 0;
    // Rounded to three digits first, so 999.96 kB reads 1.00 MB, not 1000 kB.
    char buf[64];
    for (;;) {
        std::snprintf(buf, sizeof buf, "%.3g", v);
        if (std::strtod(buf, nullptr) < 1000 || u + 1 == std::size(units)) break;
        v /= 1000;
        ++u;
    }
    // Three significant digits, trailing zeros kept: 1.20 TB, 45.0 MB.
    const int decimals = v >= 99.95 ? 0 : v >= 9.995 ? 1 : 2;
    std::snprintf(buf, sizeof buf, "%.*f %s", decimals, v, units[u]);
    return buf;
}

} // namespace core
