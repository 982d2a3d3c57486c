// Output files: nothing lost when the disk refuses, devices and pipes written
// into rather than replaced, links kept, names passed on as bytes.
#include "core/output_file.h"
#include "support/special_files.h"

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
    EXPECT_EQ(core::file_identity("-"), "standard output");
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
