// Output files: nothing lost when the disk refuses, devices and pipes written
// into rather than replaced, links kept, names passed on as bytes.
#include "core/output_file.h"
#include "support/special_files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A fresh folder of its own, removed with everything in it.
struct Folder {
    std::string path;
    Folder() {
        char name[] = "/tmp/psicloud-out-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    // Every entry, hidden ones included.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        DIR* d = ::opendir(path.c_str());
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                out.emplace_back(e->d_name);
        ::closedir(d);
        return out;
    }
};

// Both kinds of temporary file: unnamed ones where the file system makes
// them, hidden names where it does not (or where they are turned off).
struct TempKind {
    const char* name;
    bool unnamed;
};
constexpr TempKind temp_kinds[] = {{"unnamed", true}, {"hidden names", false}};

struct UseUnnamed {
    explicit UseUnnamed(bool use) { core::use_unnamed_temporary_files(use); }
    ~UseUnnamed() { core::use_unnamed_temporary_files(true); }
};

// Runs `body` in a child process and returns its wait status: for what
// changes the whole process (its standard output, its user, its signals).
template <typename Body> int in_child(Body body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    return status;
}

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

TEST(OutputFile, ReplacesTheTargetOnlyWhenPublished) {
    Folder dir;
    put(dir / "o.csv", "old");
    core::OutputFile f(dir / "o.csv");
    ASSERT_FALSE(f.failed()) << f.error();
    EXPECT_TRUE(f.write("new"));
    EXPECT_TRUE(f.commit());
    EXPECT_EQ(read(dir / "o.csv"), "old"); // committed, not yet in place
    EXPECT_TRUE(f.publish());
    EXPECT_EQ(read(dir / "o.csv"), "new");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"o.csv"});
}

TEST(OutputFile, DiscardedOrDestroyedLeavesTheOldFileAndNoOther) {
    Folder dir;
    put(dir / "o.csv", "old");
    {
        core::OutputFile f(dir / "o.csv");
        f.write("half");
    }
    core::OutputFile g(dir / "o.csv");
    g.write("half");
    g.fail("the encoder gave up");
    EXPECT_FALSE(g.commit());
    EXPECT_FALSE(g.publish());
    EXPECT_EQ(g.error(), "the encoder gave up");
    g.discard();
    EXPECT_EQ(read(dir / "o.csv"), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"o.csv"});
}

// A disk that refuses the data: the failure is reported with the system's
// reason and the old file stays exactly as it was, with no other file beside.
TEST(OutputFile, AWriteTheDiskRefusesIsReportedAndLosesNothing) {
    Folder dir;
    put(dir / "o.pdf", "old picture");
    const std::string big(1 << 20, 'x');
    {
        const test_support::FileSizeLimit limit(64 * 1024);
        core::OutputFile f(dir / "o.pdf");
        ASSERT_FALSE(f.failed());
        EXPECT_FALSE(f.write(big));
        EXPECT_FALSE(f.commit());
        EXPECT_FALSE(f.publish());
        EXPECT_EQ(f.error(), "File too large");
    }
    EXPECT_EQ(read(dir / "o.pdf"), "old picture");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"o.pdf"});
}

// The same on a real full disk: a small tmpfs, which needs root.
TEST(OutputFile, AFullDiskIsReportedAndLosesNothing) {
    Folder dir;
    if (::mount("tmpfs", dir.path.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root; the file size limit test stands in";
    struct Unmount {
        std::string p;
        ~Unmount() { ::umount(p.c_str()); }
    } unmount{dir.path};
    put(dir / "o.csv", "old table");
    core::OutputFile f(dir / "o.csv");
    ASSERT_FALSE(f.failed()) << f.error();
    f.write(std::string(300 * 1024, 'x'));
    EXPECT_FALSE(f.commit());
    EXPECT_FALSE(f.publish());
    EXPECT_EQ(f.error(), "No space left on device");
    f.discard();
    EXPECT_EQ(read(dir / "o.csv"), "old table");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"o.csv"});
}

// A device that is always full, written into directly: refused too.
TEST(OutputFile, AFullDeviceIsReported) {
    Folder dir;
    if (!test_support::make_device(dir / "full", "full"))
        GTEST_SKIP() << "making a device node needs root";
    core::OutputFile full(dir / "full");
    ASSERT_TRUE(full.is_stream());
    EXPECT_FALSE(full.write("x") && full.commit());
    EXPECT_EQ(full.error(), "No space left on device");
}

// A named pipe is written into and stays a pipe; so does a device.
TEST(OutputFile, APipeIsWrittenIntoNotReplaced) {
    Folder dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = test_support::read_pipe(fifo); });
    {
        core::OutputFile f(fifo);
        ASSERT_FALSE(f.failed()) << f.error();
        EXPECT_TRUE(f.is_stream());
        EXPECT_TRUE(f.write("through the pipe"));
        EXPECT_TRUE(f.commit());
        EXPECT_TRUE(f.publish());
    }
    reader.join();
    EXPECT_EQ(got, "through the pipe");
    struct stat info {};
    ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"pipe"});

    if (!test_support::make_device(dir / "null", "null"))
        GTEST_SKIP() << "making a device node needs root";
    core::OutputFile null(dir / "null");
    EXPECT_TRUE(null.is_stream());
    EXPECT_TRUE(null.write("gone") && null.commit() && null.publish());
    ASSERT_EQ(::stat((dir / "null").c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// A symbolic link keeps pointing at the file, which gets the new content and
// keeps its mode; a new file gets the mode of any new file of this user.
TEST(OutputFile, KeepsLinksAndModes) {
    Folder dir;
    put(dir / "real.csv", "old");
    ::chmod((dir / "real.csv").c_str(), 0640);
    ASSERT_EQ(::symlink("real.csv", (dir / "link.csv").c_str()), 0);
    EXPECT_EQ(core::write_whole_file(dir / "link.csv", "new"), "");
    struct stat info {};
    ASSERT_EQ(::lstat((dir / "link.csv").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(read(dir / "real.csv"), "new");
    ASSERT_EQ(::stat((dir / "real.csv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    const mode_t mask = ::umask(022);
    EXPECT_EQ(core::write_whole_file(dir / "fresh.csv", "x"), "");
    ::umask(mask);
    ASSERT_EQ(::stat((dir / "fresh.csv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);
}

// A name is bytes: one that is not UTF-8 is written under exactly those bytes.
TEST(OutputFile, WritesANameThatIsNotUtf8UnderItsBytes) {
    Folder dir;
    const std::string name = "caf\xe9-\xff.csv";
    EXPECT_EQ(core::write_whole_file(dir / name, "x"), "");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{name});
}

TEST(OutputFile, RefusesFoldersAndMissingFolders) {
    Folder dir;
    EXPECT_EQ(core::OutputFile(dir.path).error(), "it is a folder");
    EXPECT_EQ(core::OutputFile(dir / "missing/o.csv").error(), "No such file or directory");
    EXPECT_EQ(core::OutputFile("").error(), "the name is empty");
}

// Two names of one file have one identity: spellings, hard and symbolic links,
// and a file not made yet named two ways.
TEST(FileIdentity, NamesOfOneFileAgree) {
    Folder dir;
    put(dir / "a.csv", "a");
    put(dir / "other.csv", "b");
    ASSERT_EQ(::link((dir / "a.csv").c_str(), (dir / "hard.csv").c_str()), 0);
    ASSERT_EQ(::symlink("a.csv", (dir / "soft.csv").c_str()), 0);
    ::mkdir((dir / "sub").c_str(), 0700);
    const std::string a = core::file_identity(dir / "a.csv");
    ASSERT_FALSE(a.empty());
    for (const std::string& same :
         {dir / "hard.csv", dir / "soft.csv", dir / "sub/../a.csv", dir / "./a.csv"})
        EXPECT_EQ(core::file_identity(same), a) << same;
    EXPECT_NE(core::file_identity(dir / "other.csv"), a);
    EXPECT_EQ(core::file_identity(dir / "new.csv"), core::file_identity(dir / "sub/../new.csv"));
    EXPECT_NE(core::file_identity(dir / "new.csv"), core::file_identity(dir / "new2.csv"));
    // "-" is the file the standard output is open on, whatever its name.
    EXPECT_EQ(core::file_identity("-"), core::file_identity("/dev/stdout"));
}

TEST(ByteSizeText, ThreeSignificantDigitsInAFittingUnit) {
    const std::vector<std::pair<double, std::string>> cases{
        {0, "0 bytes"},      {1, "1 byte"},       {999, "999 bytes"},  {1000, "1.00 kB"},
        {1234, "1.23 kB"},   {45600, "45.6 kB"},  {999400, "999 kB"},  {999600, "1.00 MB"},
        {2.56e17, "256 PB"}, {84.7e9, "84.7 GB"}, {1.2e12, "1.20 TB"}, {5e20, "500 EB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(core::byte_size_text(bytes), text) << bytes;
}

// A reader that stops reading (head, say) is told apart from a failure.
TEST(OutputFile, AReaderThatGoesAwayIsToldApart) {
    std::signal(SIGPIPE, SIG_IGN);
    Folder dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    core::OutputFile f(fifo);
    ASSERT_FALSE(f.failed()) << f.error();
    ::close(reader);
    EXPECT_FALSE(f.write("nobody reads this"));
    EXPECT_TRUE(f.reader_gone());
    EXPECT_EQ(f.error(), "Broken pipe");
    core::OutputFile full(dir / "x");
    full.fail("something else");
    EXPECT_FALSE(full.reader_gone());
}

// The standard output under any of its names is written into, where it is
// open, and never replaced: a shell's `>> log.txt` keeps what the log held
// (the file is not even replaced by a new one).
TEST(OutputFile, StandardOutputUnderAnyNameIsWrittenInto) {
    Folder dir;
    const std::string log = dir / "log.txt";
    put(log, "precious\n");
    ASSERT_EQ(::symlink("/proc/self/fd/1", (dir / "out").c_str()), 0);
    struct stat before {};
    ASSERT_EQ(::stat(log.c_str(), &before), 0);
    const int status = in_child([&] {
        const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(3);
        for (const std::string& name : {std::string("/dev/stdout"), std::string("/dev/fd/1"),
                                        dir / "out", log, std::string("-")}) {
            core::OutputFile f(name);
            if (!f.is_stream() || !f.write(name + "\n") || !f.commit() || !f.publish()) ::_exit(4);
        }
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read(log),
              "precious\n/dev/stdout\n/dev/fd/1\n" + (dir / "out") + "\n" + log + "\n-\n");
    struct stat after {};
    ASSERT_EQ(::stat(log.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ((std::vector<std::string>{"log.txt", "out"}), [&] {
        auto e = dir.entries();
        std::sort(e.begin(), e.end());
        return e;
    }());
}

// A name of up to the longest a file system takes (255 bytes) is written:
// the hidden name of the temporary file, longer than the name itself, is
// shortened to fit. One beyond is refused at once.
TEST(OutputFile, NamesUpToTheLongestAreWritten) {
    for (const TempKind& kind : temp_kinds) {
        const UseUnnamed use(kind.unnamed);
        for (std::size_t length = 248; length <= 255; ++length) {
            Folder dir;
            const std::string name = std::string(length - 4, 'g') + ".csv";
            EXPECT_EQ(core::write_whole_file(dir / name, "first"), "") << kind.name << length;
            EXPECT_EQ(core::write_whole_file(dir / name, "second"), "") << kind.name << length;
            EXPECT_EQ(read(dir / name), "second") << kind.name << length;
            EXPECT_EQ(dir.entries(), std::vector<std::string>{name}) << kind.name << length;
        }
        Folder dir;
        EXPECT_EQ(core::OutputFile(dir / std::string(256, 'g')).error(), "File name too long");
        EXPECT_TRUE(dir.entries().empty()) << kind.name;
    }
}

// A replaced file keeps its owner, group and mode, the set-user-ID and
// set-group-ID bits included, as far as the process may give them: root
// gives any owner; a user gives a group of their own, and the file is then
// theirs.
TEST(OutputFile, AReplacedFileKeepsItsOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of other users need root to make";
    struct Case {
        uid_t uid;
        gid_t gid;
        mode_t mode;
        bool as_nobody; // written by nobody, a member of group 100 too
        uid_t want_uid;
    };
    const Case cases[] = {
        {65534, 65534, 0640, false, 65534},
        {65534, 65534, 04750, false, 65534},
        {65534, 0, 02755, false, 65534},
        {0, 100, 0664, true, 65534},
    };
    for (const TempKind& kind : temp_kinds)
        for (const Case& c : cases) {
            const UseUnnamed use(kind.unnamed);
            Folder dir;
            ::chmod(dir.path.c_str(), 0777);
            const std::string file = dir / "owned.csv";
            put(file, "old");
            ASSERT_EQ(::chown(file.c_str(), c.uid, c.gid), 0);
            ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
            const int status = in_child([&] {
                if (c.as_nobody) {
                    const gid_t groups[] = {65534, 100};
                    if (::setgroups(2, groups) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                        ::_exit(3);
                }
                if (!core::write_whole_file(file, "new").empty()) ::_exit(4);
            });
            const std::string what = std::string(kind.name) + " " + std::to_string(c.mode);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": " << status;
            struct stat info {};
            ASSERT_EQ(::stat(file.c_str(), &info), 0);
            EXPECT_EQ(read(file), "new") << what;
            EXPECT_EQ(info.st_uid, c.want_uid) << what;
            EXPECT_EQ(info.st_gid, c.gid) << what;
            EXPECT_EQ(info.st_mode & 07777, c.mode) << what;
        }
}

// Several files are put in place together or not at all: where one cannot
// be (here its name became a folder after it was opened, so its rename
// fails), the ones already in place are taken back: the old files return,
// new names are removed, and no hidden file is left. A file that failed
// before keeps every file as it was.
TEST(OutputFile, PublishAllPutsEveryFileInPlaceOrNone) {
    const std::string long_name = std::string(251, 'g') + ".csv";
    const std::vector<std::string> names{"a.csv", "b.csv", "c.csv", long_name};
    const std::vector<bool> old{true, false, true, true};
    struct Case {
        int broken; // the file whose name turns into a folder, -1 for none
        int failed; // the file that failed while it was made, -1 for none
    };
    const Case cases[] = {{-1, -1}, {0, -1}, {1, -1}, {2, -1}, {3, -1}, {-1, 2}};
    for (const TempKind& kind : temp_kinds)
        for (const Case& c : cases) {
            const UseUnnamed use(kind.unnamed);
            const std::string what = std::string(kind.name) + " broken " +
                                     std::to_string(c.broken) + " failed " +
                                     std::to_string(c.failed);
            Folder dir;
            for (std::size_t k = 0; k < names.size(); ++k)
                if (old[k]) put(dir / names[k], "old " + std::to_string(k));
            std::vector<core::OutputFile> files;
            files.reserve(names.size());
            for (std::size_t k = 0; k < names.size(); ++k) {
                files.emplace_back(dir / names[k]);
                ASSERT_TRUE(files.back().write("new " + std::to_string(k))) << what;
            }
            if (c.failed >= 0) files[static_cast<std::size_t>(c.failed)].fail("it went wrong");
            if (c.broken >= 0) {
                const std::string name = dir / names[static_cast<std::size_t>(c.broken)];
                ::unlink(name.c_str());
                ASSERT_EQ(::mkdir(name.c_str(), 0700), 0);
                put(name + "/inside", "x");
            }
            std::vector<core::OutputFile*> all;
            for (auto& f : files)
                all.push_back(&f);
            const core::OutputFile* failed = core::OutputFile::publish_all(all);
            const int bad = c.broken >= 0 ? c.broken : c.failed;
            std::vector<std::string> want;
            for (std::size_t k = 0; k < names.size(); ++k) {
                const std::string path = dir / names[k];
                if (bad < 0) {
                    EXPECT_EQ(read(path), "new " + std::to_string(k)) << what << " " << k;
                } else if (static_cast<int>(k) != c.broken) {
                    EXPECT_EQ(read(path), old[k] ? "old " + std::to_string(k) : "")
                        << what << " " << k;
                }
                if (bad < 0 || old[k] || static_cast<int>(k) == c.broken) want.push_back(names[k]);
            }
            if (bad < 0) {
                EXPECT_EQ(failed, nullptr) << what << ": " << (failed ? failed->error() : "");
            } else {
                EXPECT_EQ(failed, &files[static_cast<std::size_t>(bad)]) << what;
                const std::string reason = c.broken >= 0 ? std::strerror(EISDIR) : "it went wrong";
                if (failed) {
                    EXPECT_EQ(failed->error(), reason) << what;
                }
            }
            files.clear();
            auto got = dir.entries();
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want) << what;
        }
}

// An interrupt (Ctrl-C, kill, a closed terminal) removes the temporary files
// and ends the process by the same signal; the old file stays. A signal that
// was ignored when the handlers were set (nohup) stays ignored.
TEST(OutputFile, AnInterruptRemovesTheTemporaryFiles) {
    struct Case {
        int signal;
        bool ignored;
    };
    const Case cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGHUP, true}};
    for (const TempKind& kind : temp_kinds)
        for (const Case& c : cases) {
            const std::string what = std::string(kind.name) + " " + ::strsignal(c.signal) +
                                     (c.ignored ? " (ignored)" : "");
            Folder dir;
            put(dir / "old.csv", "old");
            const int status = in_child([&] {
                core::use_unnamed_temporary_files(kind.unnamed);
                for (const int s : {SIGINT, SIGTERM, SIGHUP})
                    std::signal(s, SIG_DFL);
                if (c.ignored) std::signal(c.signal, SIG_IGN);
                core::remove_temporary_files_on_signals();
                core::OutputFile a(dir / "old.csv");
                core::OutputFile b(dir / "new.csv");
                a.write("new");
                b.write("new");
                a.commit();
                ::raise(c.signal);
                // Only where the signal was ignored: the files are
                // destroyed, which removes them too.
            });
            if (c.ignored)
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << status;
            else
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal)
                    << what << ": " << status;
            EXPECT_EQ(dir.entries(), std::vector<std::string>{"old.csv"}) << what;
            EXPECT_EQ(read(dir / "old.csv"), "old") << what;
        }
}
