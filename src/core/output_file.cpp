#include "core/output_file.h"

#include "core/text.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sys/random.h>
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

// --- The list of hidden names ------------------------------------------------------
//
// A signal handler may call only async-signal-safe functions: it cannot take
// a lock or touch memory that another thread may be freeing. So the names
// live in a fixed table of lock-free atomic pointers, each to a record that
// is made and freed outside the handler. A record taken out of the table
// while a handler is reading the table is not freed (the process is ending
// anyway): the handler counts itself in before it reads, and whoever takes a
// record out looks at that count only after the record is out, so one of
// the two always sees the other.

struct Listed {
    std::unique_ptr<char[]> path;    // removed by remove_temporary_files
    std::unique_ptr<char[]> restore; // when set, `path` is first renamed to it
};

// More than any run holds at once: 300 turntable frames, each with a
// temporary file and an old file kept aside, and the other outputs.
constexpr int listing_slots = 4096;
std::atomic<Listed*> listed[listing_slots];
std::atomic<int> listing_hint{0};
std::atomic<int> clearing{0};
std::atomic<bool> unnamed_allowed{true};

std::unique_ptr<char[]> copy_of(const std::string& text) {
    auto out = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(out.get(), text.c_str(), text.size() + 1);
    return out;
}

// Lists `path` (to be removed, or renamed to `restore` first); the slot, or
// -1 when the table is full (the name then goes unlisted: an interrupt
// would leave it behind, and nothing worse).
int list_name(const std::string& path, const std::string& restore = {}) {
    auto record = std::make_unique<Listed>();
    record->path = copy_of(path);
    if (!restore.empty()) record->restore = copy_of(restore);
    const int hint = listing_hint.load(std::memory_order_relaxed);
    for (int k = 0; k < listing_slots; ++k) {
        const int slot = (hint + k) % listing_slots;
        Listed* none = nullptr;
        if (listed[slot].compare_exchange_strong(none, record.get())) {
            record.release();
            listing_hint.store((slot + 1) % listing_slots, std::memory_order_relaxed);
            return slot;
        }
    }
    return -1;
}

void unlist(int& slot) {
    if (slot < 0) return;
    Listed* record = listed[slot].exchange(nullptr);
    slot = -1;
    if (clearing.load() == 0) delete record;
}

// Six letters or digits, new for every call: the end of a hidden name.
std::string random_letters() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet this early after boot: the time and a count are
        // unique enough, as every name is made with "must not exist".
        static std::atomic<unsigned> count{0};
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) ^
                                 (static_cast<unsigned long long>(::getpid()) << 32) ^
                                 (static_cast<unsigned long long>(count++) * 0x9e3779b97f4a7c15ull);
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(mix);
            mix >>= 8;
        }
    }
    std::string out;
    for (const unsigned char b : bytes)
        out += letters[b % (sizeof letters - 1)];
    return out;
}

// ".NAME." beside `target`, the name shortened where the six letters after it
// would pass the longest name the folder's file system takes (255 bytes on
// most), so that a name of up to that length can still be written.
std::string hidden_prefix(const std::string& target) {
    const std::string folder = folder_of(target);
    long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest <= 0) longest = NAME_MAX;
    const std::size_t room = longest > 9 ? static_cast<std::size_t>(longest) - 8 : 1;
    return (folder == "/" ? std::string() : folder) + "/." + name_of(target).substr(0, room) + ".";
}

// Makes a new hidden name beside `target` by `make` (which gets the name and
// fails with EEXIST when it is taken) and lists it in `slot`, to be renamed
// to `restore` when that is given; the name, or empty with errno set.
template <typename Make>
std::string make_hidden(const std::string& target, int& slot, Make make,
                        const std::string& restore = {}) {
    const std::string prefix = hidden_prefix(target);
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = prefix + random_letters();
        if (make(name)) {
            slot = list_name(name, restore);
            return name;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

// Unnamed temporary files need O_TMPFILE (Linux 3.11, most local file
// systems) and /proc, through which one is given its name at the end.
int open_unnamed(const std::string& folder) {
#ifdef O_TMPFILE
    static const bool proc = ::access("/proc/self/fd", X_OK) == 0;
    if (!proc || !unnamed_allowed.load()) return -1;
    return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
    (void)folder;
    return -1;
#endif
}

// The open descriptor "/dev/fd/N", "/proc/self/fd/N" (or thread-self, or
// this process's number) names, -1 for any other path.
int descriptor_in(const std::string& path) {
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
    for (const std::string& folder : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                      std::string("/proc/thread-self/fd/"), own}) {
        if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) continue;
        const std::string digits = path.substr(folder.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        const int fd = std::atoi(digits.c_str());
        return ::fcntl(fd, F_GETFL) != -1 ? fd : -1;
    }
    return -1;
}

// The descriptor of this process that `path` stands for, else -1: "-" and
// any name of the file the standard output is open on are the standard
// output; a name that leads, link by link, into /dev/fd or /proc/self/fd
// (/dev/stdout, /dev/stderr) is that descriptor. Following such a name
// instead would find the file behind the descriptor and replace it, losing
// what the shell put there before (`>> log.txt`).
int descriptor_named(const std::string& path) {
    if (path == "-") return STDOUT_FILENO;
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        if (const int fd = descriptor_in(at); fd >= 0) return fd;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), link, sizeof link);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof link) break;
        const std::string to(link, static_cast<std::size_t>(n));
        at = to[0] == '/' ? to : folder_of(at) + "/" + to;
    }
    struct stat out {
    }, named{};
    if (::fstat(STDOUT_FILENO, &out) == 0 && ::stat(path.c_str(), &named) == 0 &&
        out.st_dev == named.st_dev && out.st_ino == named.st_ino)
        return STDOUT_FILENO;
    return -1;
}

// Where writing `path` ends up: a symbolic link resolved, so the link stays.
// A dangling link is replaced by the file, as a new name would be.
std::string resolved(const std::string& path) {
    struct stat link_info {};
    if (::lstat(path.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode))
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string out = real;
            std::free(real);
            return out;
        }
    return path;
}

// replace_problem for a resolved target that is not a stream.
std::string target_problem(const std::string& target) {
    const std::string folder = folder_of(target);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return reason(errno);
    // In a folder with the sticky bit only the owner of a file (or of the
    // folder, or root) may rename over it, while anyone who may write there
    // can make the temporary file: found out only at the rename, after the
    // other outputs were put in place, if it were not asked here.
    struct stat dir {
    }, file{};
    const uid_t me = ::geteuid();
    if (::stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) && me != 0 &&
        dir.st_uid != me && ::lstat(target.c_str(), &file) == 0 && file.st_uid != me) {
        std::string shown = folder;
        if (char* real = ::realpath(folder.c_str(), nullptr)) {
            shown = real;
            std::free(real);
        }
        return "it belongs to another user, and only its owner may replace it in the folder \"" +
               one_line(shown) + "\"";
    }
    return {};
}

} // namespace

void use_unnamed_temporary_files(bool use) {
    unnamed_allowed = use;
}

void remove_temporary_files() noexcept {
    clearing.fetch_add(1);
    for (auto& slot : listed) {
        const Listed* record = slot.load();
        if (!record) continue;
        // A name kept aside goes back; renaming a hard link over its other
        // name does nothing, so it is removed in any case.
        if (record->restore) ::rename(record->path.get(), record->restore.get());
        ::unlink(record->path.get());
    }
    clearing.fetch_sub(1);
}

namespace {
extern "C" void clear_and_end(int signal) {
    remove_temporary_files();
    // The handler was reset to the default on entry (SA_RESETHAND) and the
    // signal is blocked while it runs: raised again, it ends the process as
    // soon as the handler returns, with the status the signal gives.
    ::raise(signal);
}
} // namespace

void remove_temporary_files_on_signals() {
    struct sigaction act {};
    act.sa_handler = clear_and_end;
    sigemptyset(&act.sa_mask);
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&act.sa_mask, s);
    act.sa_flags = SA_RESETHAND;
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(s, &act, nullptr);
    }
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    if (path_.empty()) {
        error_ = "the name is empty";
        return;
    }
    if (const int fd = descriptor_named(path_); fd >= 0) {
        stream_ = true;
        owns_fd_ = false;
        fd_ = fd;
        return;
    }
    target_ = resolved(path_);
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
    const std::string folder = folder_of(target_);
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest > 0 && name_of(target_).size() > static_cast<std::size_t>(longest)) {
        // Found now rather than at the rename, after all the work.
        errno = ENAMETOOLONG;
        set_error_from_errno();
        return;
    }
    if (std::string problem = target_problem(target_); !problem.empty()) {
        fail(std::move(problem));
        return;
    }
    fd_ = open_unnamed(folder);
    unnamed_ = fd_ >= 0;
    if (!unnamed_) {
        temp_ = make_hidden(target_, temp_entry_, [&](const std::string& name) {
            fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            return fd_ >= 0;
        });
        if (fd_ < 0) {
            set_error_from_errno();
            return;
        }
    }
    // The temporary file is private (0600) and this process's; it gets the
    // owner, group and mode the old file had, as far as the process may give
    // them (a user may give a file a group of their own, not another owner),
    // or the mode any new file of this user gets. The mode comes last, as a
    // change of owner clears the set-user-ID bit.
    if (exists) {
        struct stat mine {};
        if (::fstat(fd_, &mine) == 0 && (mine.st_uid != info.st_uid || mine.st_gid != info.st_gid))
            if (::fchown(fd_, info.st_uid, info.st_gid) != 0) {
                // Not allowed to give the owner: the group alone, where the
                // user belongs to it; failing that the file stays the user's.
                const int kept_owner = ::fchown(fd_, static_cast<uid_t>(-1), info.st_gid);
                static_cast<void>(kept_owner);
            }
    }
    mode_ = exists ? (info.st_mode & 07777) : new_file_mode();
    if (::fchmod(fd_, mode_) != 0) set_error_from_errno();
}

OutputFile::~OutputFile() {
    discard();
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)), target_(std::move(other.target_)),
      temp_(std::exchange(other.temp_, {})), kept_(std::exchange(other.kept_, {})),
      error_(std::move(other.error_)), errno_(other.errno_), fd_(std::exchange(other.fd_, -1)),
      temp_entry_(std::exchange(other.temp_entry_, -1)),
      kept_entry_(std::exchange(other.kept_entry_, -1)), stream_(other.stream_),
      owns_fd_(other.owns_fd_), unnamed_(other.unnamed_), committed_(other.committed_),
      published_(other.published_), mode_(other.mode_) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        discard();
        path_ = std::move(other.path_);
        target_ = std::move(other.target_);
        temp_ = std::exchange(other.temp_, {});
        kept_ = std::exchange(other.kept_, {});
        error_ = std::move(other.error_);
        errno_ = other.errno_;
        fd_ = std::exchange(other.fd_, -1);
        temp_entry_ = std::exchange(other.temp_entry_, -1);
        kept_entry_ = std::exchange(other.kept_entry_, -1);
        stream_ = other.stream_;
        owns_fd_ = other.owns_fd_;
        unnamed_ = other.unnamed_;
        committed_ = other.committed_;
        published_ = other.published_;
        mode_ = other.mode_;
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
        // Writing may clear the set-user-ID and set-group-ID bits (it does
        // for a file of another owner), so they are given back at the end.
        if ((mode_ & (S_ISUID | S_ISGID)) && ::fchmod(fd_, mode_) != 0) set_error_from_errno();
        // Both checked: a file system may report a failed write only here.
        // An unnamed file stays open: it is given its name through its
        // descriptor when it is put in place.
        if (::fsync(fd_) != 0) set_error_from_errno();
        if (!unnamed_) {
            if (::close(fd_) != 0 && errno != EINTR) set_error_from_errno();
            fd_ = -1;
        }
    }
    committed_ = !failed();
    return committed_;
}

// An unnamed temporary file gets its hidden name beside the target, so that
// a rename can put it in place (a link straight to the target could not
// replace an old file); then it is closed.
bool OutputFile::name_temp() {
    if (!unnamed_ || !temp_.empty()) return true;
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    temp_ = make_hidden(target_, temp_entry_, [&](const std::string& name) {
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
    if (temp_.empty()) {
        set_error_from_errno();
        return false;
    }
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) {
        set_error_from_errno();
        return false;
    }
    return true;
}

bool OutputFile::put_in_place() {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        set_error_from_errno();
        return false;
    }
    temp_.clear();
    unlist(temp_entry_);
    published_ = true;
    return true;
}

bool OutputFile::publish() {
    if (failed()) return false;
    if (!committed_ && !commit()) return false;
    if (published_ || stream_) {
        published_ = true;
        return true;
    }
    if (!name_temp() || !put_in_place()) return false;
    if (const int err = sync_folder(folder_of(target_)); err != 0) {
        errno = err;
        set_error_from_errno();
        return false;
    }
    return true;
}

// Before the new file takes the target's name, the old file gets a second,
// hidden name, so that it can come back; where there is no old file, the
// new one is listed to be removed. Either is undone by take_back, and by
// remove_temporary_files if the process is interrupted.
bool OutputFile::keep_old() {
    struct stat info {};
    if (::lstat(target_.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            set_error_from_errno();
            return false;
        }
        kept_entry_ = list_name(target_);
        return true;
    }
    if (S_ISDIR(info.st_mode)) {
        // A folder took the name since the file was opened: a file cannot
        // replace it (and it is not to be moved aside).
        errno = EISDIR;
        set_error_from_errno();
        return false;
    }
    // Listed with the way back at once: should the process be interrupted,
    // renaming the old file back is right both before the new file takes
    // its name and after.
    const auto link_old = [&](const std::string& name) {
        return ::link(target_.c_str(), name.c_str()) == 0;
    };
    kept_ = make_hidden(target_, kept_entry_, link_old, target_);
    if (kept_.empty() && errno != EEXIST) {
        // Linking may be refused where renaming is not (a file of another
        // user under fs.protected_hardlinks, a file system without hard
        // links): the old file is then moved aside, and for the moment
        // until the new one takes its place the name is free.
        const auto move_old = [&](const std::string& name) {
            return ::renameat2(AT_FDCWD, target_.c_str(), AT_FDCWD, name.c_str(),
                               RENAME_NOREPLACE) == 0;
        };
        kept_ = make_hidden(target_, kept_entry_, move_old, target_);
    }
    if (kept_.empty()) {
        set_error_from_errno();
        return false;
    }
    return true;
}

void OutputFile::take_back() {
    if (!kept_.empty()) {
        // Renaming a hard link over its other name does nothing: the hidden
        // name is removed in any case.
        ::rename(kept_.c_str(), target_.c_str());
        ::unlink(kept_.c_str());
        kept_.clear();
    } else if (published_) {
        ::unlink(target_.c_str());
    }
    unlist(kept_entry_);
    published_ = false;
}

void OutputFile::drop_old() {
    if (!kept_.empty()) {
        ::unlink(kept_.c_str());
        kept_.clear();
    }
    unlist(kept_entry_);
}

OutputFile* OutputFile::publish_all(std::span<OutputFile* const> files) {
    for (OutputFile* f : files)
        if (f->failed()) return f;
    for (OutputFile* f : files)
        if (!f->committed_ && !f->commit()) return f;
    std::vector<OutputFile*> placed;
    for (OutputFile* f : files) {
        if (f->stream_ || f->published_) continue;
        // Asked first, so that a rename that must fail does not come after
        // others are done.
        if (std::string problem = target_problem(f->target_); !problem.empty()) {
            f->fail(std::move(problem));
            return f;
        }
        placed.push_back(f);
    }
    for (OutputFile* f : placed)
        if (!f->name_temp()) return f;
    const auto take_back_all = [&](std::size_t done) {
        while (done > 0)
            placed[--done]->take_back();
    };
    for (std::size_t k = 0; k < placed.size(); ++k) {
        OutputFile* f = placed[k];
        // The last one needs no way back: when its rename fails nothing of it
        // has changed, and after it there is nothing left to fail.
        if (k + 1 < placed.size() && !f->keep_old()) {
            take_back_all(k);
            return f;
        }
        if (!f->put_in_place()) {
            f->take_back();
            take_back_all(k);
            return f;
        }
    }
    OutputFile* failed = nullptr;
    std::set<std::string> folders;
    for (OutputFile* f : placed)
        if (folders.insert(folder_of(f->target_)).second)
            if (const int err = sync_folder(folder_of(f->target_)); err != 0 && !failed) {
                errno = err;
                f->set_error_from_errno();
                failed = f;
            }
    for (OutputFile* f : placed)
        f->drop_old();
    for (OutputFile* f : files)
        f->published_ = true;
    return failed;
}

void OutputFile::discard() {
    if (kept_entry_ >= 0) take_back();
    close_fd();
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    unlist(temp_entry_);
}

std::string write_whole_file(const std::string& path, std::string_view bytes) {
    OutputFile file(path);
    if (file.write(bytes) && file.commit() && file.publish()) return {};
    return file.error();
}

std::string file_identity(const std::string& path) {
    auto id = [](const struct stat& s) {
        return std::to_string(s.st_dev) + ":" + std::to_string(s.st_ino);
    };
    struct stat info {};
    if (path == "-") return ::fstat(STDOUT_FILENO, &info) == 0 ? id(info) : "standard output";
    if (::stat(path.c_str(), &info) == 0) return id(info);
    if (::stat(folder_of(path).c_str(), &info) == 0) return id(info) + "/" + name_of(path);
    return {};
}

bool is_written_into(const std::string& path) {
    struct stat info {};
    return descriptor_named(path) >= 0 ||
           (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode));
}

std::string replace_problem(const std::string& path) {
    if (path.empty() || is_written_into(path)) return {};
    return target_problem(resolved(path));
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
