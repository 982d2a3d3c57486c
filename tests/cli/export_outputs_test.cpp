// psicloud-export's outputs when the system refuses them: a full disk, a
// device or pipe as the target, a run with several outputs of which one
// fails. Nothing old is lost, nothing half-made is left, and the one line on
// standard error says which file and why.
#include "support/run_program.h"
#include "support/special_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

namespace {

// The program under test; PSICLOUD_EXPORT_UNDER_TEST may name another build
// of it (to see these tests fail on an older one).
QString program() {
    const QByteArray other = qgetenv("PSICLOUD_EXPORT_UNDER_TEST");
    return other.isEmpty() ? QStringLiteral(PSICLOUD_EXPORT_PATH) : QString::fromLocal8Bit(other);
}

using test_support::ProgramRun;
using test_support::read_file;

ProgramRun run(const QStringList& args, const QString& dir) {
    return test_support::run_program(program(), args, dir);
}

// Runs the program with its standard output sent to the file `out`, as a
// shell's `>> out` (append) or `> out` does.
ProgramRun run_into(const QStringList& args, const QString& dir, const QString& out, bool append) {
    test_support::RunSetup setup;
    setup.out_file = out;
    setup.append = append;
    return test_support::run_program(program(), args, dir, setup);
}

// Runs the program as the user nobody (uid and gid 65534); needs root.
ProgramRun run_as_nobody(const QStringList& args, const QString& dir) {
    test_support::RunSetup setup;
    setup.in_child = [] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(99);
    };
    return test_support::run_program(program(), args, dir, setup);
}

std::string local(const QString& path) {
    return path.toLocal8Bit().toStdString();
}

// How many files in `folder` (named or not) the process `pid` has open.
int open_files_in(pid_t pid, const std::string& folder) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = ::opendir(fds.c_str());
    if (!d) return 0;
    int open = 0;
    while (const dirent* e = ::readdir(d)) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink((fds + "/" + e->d_name).c_str(), target, sizeof target);
        open +=
            n > 0 && std::string(target, static_cast<std::size_t>(n)).rfind(folder + "/", 0) == 0;
    }
    ::closedir(d);
    return open;
}

ino_t inode_of(const QString& path) {
    struct stat info {};
    return ::stat(local(path).c_str(), &info) == 0 ? info.st_ino : 0;
}

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList entries(const QString& dir) {
    QStringList e =
        QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    e.sort();
    return e;
}

// A 256 kB tmpfs over a fresh folder, or nothing when not root.
struct SmallDisk {
    QTemporaryDir dir;
    bool mounted = false;
    SmallDisk() {
        mounted =
            ::mount("tmpfs", dir.path().toLocal8Bit().constData(), "tmpfs", 0, "size=256k") == 0;
    }
    ~SmallDisk() {
        if (mounted && ::umount2(dir.path().toLocal8Bit().constData(), MNT_DETACH) != 0)
            std::perror("umount");
    }
    QString path() const { return dir.path(); }
    // Fills the disk up to about `room` free bytes.
    void leave(qint64 room) {
        put(dir.filePath("filler"), QByteArray(256 * 1024 - 16 * 1024 - room, 'f'));
    }
};

// Each kind of output, made too large for the disk.
struct Kind {
    const char* name;
    QStringList args;
};
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> k{
        {"o.csv", {"--resolution", "8", "--table", "o.csv"}},
        {"o.cube", {"--resolution", "8", "--cube", "o.cube"}},
        {"o.stl", {"--orbital", "4f_xyz", "--resolution", "12", "--mesh", "o.stl"}},
        {"o.png", {"--orbital", "3d_z2", "--dpi", "150", "o.png"}},
        {"o.tif", {"--orbital", "3d_z2", "--dpi", "150", "o.tif"}},
        {"o.jpg", {"--orbital", "3d_z2", "--dpi", "150", "o.jpg"}},
        {"o.pdf", {"--orbital", "3d_z2", "o.pdf"}},
        {"o.svg", {"--orbital", "3d_z2", "--view", "xy", "o.svg"}},
    };
    return k;
}

void expect_refused_and_kept(const ProgramRun& r, const QString& dir, const char* name,
                             const char* reason, const QStringList& others) {
    EXPECT_EQ(r.status, 1) << name << ": " << r.err.toStdString();
    EXPECT_EQ(r.err.toStdString(), QStringLiteral("psicloud-export: cannot write \"%1\": %2\n")
                                       .arg(name, reason)
                                       .toStdString());
    EXPECT_EQ(read_file(QDir(dir).filePath(name)), "old") << name;
    QStringList want = others;
    want << name;
    want.sort();
    EXPECT_EQ(entries(dir), want) << name;
}

} // namespace

// A write the system refuses half-way (here: beyond a file size limit, which
// needs no root) fails the run with the reason, and the old file stays.
TEST(ExportOutputs, ARefusedWriteFailsAndKeepsTheOldFile) {
    for (const Kind& k : kinds()) {
        QTemporaryDir dir;
        put(dir.filePath(k.name), "old");
        ProgramRun r;
        {
            const test_support::FileSizeLimit limit(16 * 1024);
            r = run(k.args, dir.path());
        }
        expect_refused_and_kept(r, dir.path(), k.name, "File too large", {});
    }
}

// The same on a real full disk (a small tmpfs; needs root).
TEST(ExportOutputs, AFullDiskFailsAndKeepsTheOldFile) {
    for (const Kind& k : kinds()) {
        // (A cube file's size is known in advance: one too large for the
        // disk is refused before it is begun, as the bad input tests show.)
        if (k.name == std::string("o.cube")) continue;
        SmallDisk disk;
        if (!disk.mounted)
            GTEST_SKIP() << "mounting a small tmpfs needs root; the file size limit test stands in";
        put(QDir(disk.path()).filePath(k.name), "old");
        disk.leave(4 * 1024);
        const ProgramRun r = run(k.args, disk.path());
        expect_refused_and_kept(r, disk.path(), k.name, "No space left on device", {"filler"});
    }
}

// --all on a disk that fills up: the pictures put in place are exactly the
// ones it names, and no partial or temporary file is left.
TEST(ExportOutputs, AllOnAFullDiskNamesWhatItWrote) {
    SmallDisk disk;
    if (!disk.mounted) GTEST_SKIP() << "mounting a small tmpfs needs root";
    disk.leave(60 * 1024);
    const ProgramRun r = run({"--all", ".", "--dpi", "100"}, disk.path());
    EXPECT_EQ(r.status, 1);
    QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 1);
    const QString last = lines.takeLast();
    EXPECT_TRUE(last.contains("No space left on device")) << last.toStdString();
    EXPECT_TRUE(
        last.contains(QStringLiteral("%1 pictures listed above were written").arg(lines.size())) ||
        (lines.size() == 1 && last.contains("only the picture listed above")) ||
        (lines.empty() && last.contains("no picture was written")))
        << last.toStdString();
    QStringList named{"filler"};
    for (const QString& line : lines)
        named << line.section(' ', 1);
    named.sort();
    EXPECT_EQ(entries(disk.path()), named);
}

// A stream fails last: a run whose table goes to a full device writes no
// picture either, and says why in one line.
TEST(ExportOutputs, AFailedStreamPublishesNothingElse) {
    QTemporaryDir dir;
    if (!test_support::make_device(dir.filePath("full").toStdString(), "full"))
        GTEST_SKIP() << "making a device node needs root";
    const ProgramRun r =
        run({"--range", "8", "--resolution", "4", "--dpi", "30", "o.png", "--table", "full"},
            dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.toStdString(),
              "psicloud-export: cannot write \"full\": No space left on device\n");
    EXPECT_EQ(entries(dir.path()), QStringList{"full"});
    // The warning about cut lobes (weighed while the outputs are written)
    // still comes first, then the failure.
    const ProgramRun cut = run({"--orbital", "2p_z", "--range", "8", "--resolution", "20", "--dpi",
                                "30", "o.png", "--table", "full"},
                               dir.path());
    EXPECT_EQ(cut.status, 1);
    const std::string err = cut.err.toStdString();
    const auto warned = err.find("so lobes are cut"), failed = err.find("cannot write \"full\"");
    EXPECT_NE(warned, std::string::npos) << err;
    EXPECT_NE(failed, std::string::npos) << err;
    EXPECT_LT(warned, failed) << err;
}

// Devices and pipes are written into and stay what they are; "-" is the
// standard output.
TEST(ExportOutputs, DevicesPipesAndStandardOutputAreWrittenInto) {
    QTemporaryDir dir;
    ASSERT_EQ(
        run({"--orbital", "2p_z", "--resolution", "3", "--table", "t.csv", "--cube", "c.cube"},
            dir.path())
            .status,
        0);
    const QByteArray table = read_file(dir.filePath("t.csv"));
    const QByteArray cube = read_file(dir.filePath("c.cube"));

    ProgramRun r = run({"--orbital", "2p_z", "--resolution", "3", "--table", "-"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, table);
    r = run({"--orbital", "2p_z", "--resolution", "3", "--cube", "-"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, cube);
    r = run({"--orbital", "2p_z", "--resolution", "3", "--table", "/dev/stdout"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, table);

    // The standard output sent to a file (`>> log.txt`, `> log.txt`), under
    // any of its names: written into where the shell opened it, never
    // replaced, so what the log held before stays and the file is the same.
    const QString log = dir.filePath("log.txt");
    ASSERT_EQ(::symlink("/proc/self/fd/1", local(dir.filePath("out")).c_str()), 0);
    struct IntoFile {
        const char* name;
        bool append;
    };
    for (const IntoFile& into :
         {IntoFile{"/dev/stdout", true}, IntoFile{"/dev/fd/1", true}, IntoFile{"out", true},
          IntoFile{"log.txt", true}, IntoFile{"/dev/stdout", false}}) {
        const std::string what = std::string(into.append ? ">> " : "> ") + into.name;
        put(log, "precious\n");
        const ino_t before = inode_of(log);
        r = run_into({"--orbital", "2p_z", "--resolution", "3", "--table", into.name}, dir.path(),
                     log, into.append);
        EXPECT_EQ(r.status, 0) << what << ": " << r.err.toStdString();
        EXPECT_EQ(read_file(log), (into.append ? QByteArray("precious\n") : QByteArray()) + table)
            << what;
        EXPECT_EQ(inode_of(log), before) << what;
    }

    struct stat info {};
    if (test_support::make_device(dir.filePath("null").toStdString(), "null")) {
        r = run({"--resolution", "3", "--cube", "null", "--table", "./null"}, dir.path());
        EXPECT_EQ(r.status, 2); // one device named twice
        EXPECT_EQ(r.err.toStdString(), "psicloud-export: \"null\" and \"./null\" are the same "
                                       "file; give each output a file of its own\n");
        r = run({"--resolution", "3", "--cube", "null"}, dir.path());
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        ASSERT_EQ(::stat(dir.filePath("null").toLocal8Bit().constData(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
    }

    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QByteArray got;
    std::thread reader(
        [&] { got = QByteArray::fromStdString(test_support::read_pipe(fifo.toStdString())); });
    r = run({"--orbital", "2p_z", "--resolution", "3", "--table", "pipe"}, dir.path());
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(got, table);
    ASSERT_EQ(::stat(fifo.toLocal8Bit().constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Two names of one file are refused before anything is written: two
// spellings, hard and symbolic links, the standard output by two names, and
// turntable frames that name another output or meet in one file.
TEST(ExportOutputs, NamesOfOneFileAreRefused) {
    QTemporaryDir dir;
    put(dir.filePath("a.csv"), "old");
    put(dir.filePath("t.csv"), "old");
    ASSERT_EQ(::link(dir.filePath("a.csv").toLocal8Bit().constData(),
                     dir.filePath("hard").toLocal8Bit().constData()),
              0);
    ASSERT_EQ(::symlink("a.csv", dir.filePath("soft").toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink("t.csv", dir.filePath("l1.png").toLocal8Bit().constData()), 0);
    for (const char* sub : {"sub", "x0", "x1", "x2"})
        QDir(dir.path()).mkdir(sub);
    struct Case {
        QStringList args;
        const char* names; // the two names, as the message gives them
    };
    const std::vector<Case> cases{
        {{"--table", "a.csv", "--cube", "hard"}, R"("hard" and "a.csv")"},
        {{"--table", "a.csv", "--cube", "soft"}, R"("soft" and "a.csv")"},
        {{"--table", "a.csv", "--cube", "sub/../a.csv"}, R"("sub/../a.csv" and "a.csv")"},
        {{"--table", "new", "--cube", "./new"}, R"("./new" and "new")"},
        {{"--cube", "-", "--table", "/dev/stdout"}, R"(standard output and "/dev/stdout")"},
        {{"--turntable", "3", "o%d.png", "o1.png"},
         R"("o1.png" and "o1.png" (frame 1 of --turntable))"},
        {{"--turntable", "3", "f%d.png", "--table", "f2.png"},
         R"("f2.png" and "f2.png" (frame 2 of --turntable))"},
        {{"--turntable", "3", "l%d.png", "--table", "t.csv"},
         R"("t.csv" and "l1.png" (frame 1 of --turntable))"},
        {{"--turntable", "3", "x%d/../f.png"},
         R"("x0/../f.png" (frame 0 of --turntable) and "x1/../f.png" (frame 1 of --turntable))"},
    };
    for (const Case& c : cases) {
        const QStringList args = QStringList{"--resolution", "3", "--dpi", "20"} + c.args;
        const ProgramRun r = run(args, dir.path());
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_EQ(r.err.toStdString(), std::string("psicloud-export: ") + c.names +
                                           " are the same file; give each output a file of "
                                           "its own\n");
        EXPECT_TRUE(r.out.isEmpty()) << args.join(' ').toStdString();
        EXPECT_EQ(read_file(dir.filePath("a.csv")), "old");
        EXPECT_EQ(read_file(dir.filePath("t.csv")), "old");
    }
    EXPECT_EQ(entries(dir.path()),
              (QStringList{"a.csv", "hard", "l1.png", "soft", "sub", "t.csv", "x0", "x1", "x2"}));
}

// A run writes all of its files or none, also where the system would refuse
// a rename that puts one in place: in a folder with the sticky bit (/tmp,
// say) only a file's owner may replace it, so a run that would replace
// another user's file there is refused before anything is written, rather
// than failing after the other outputs were put in place. Its own file is
// replaced as ever. Needs root, to make files of two users.
TEST(ExportOutputs, AFileThatCannotBeReplacedIsRefusedFirst) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of another user need root to make";
    struct Case {
        const char* table;
        bool refused;
    };
    for (const Case& c :
         {Case{"root.csv", true}, Case{"link.csv", true}, Case{"mine.csv", false}}) {
        QTemporaryDir dir;
        ASSERT_EQ(::chmod(local(dir.path()).c_str(), 01777), 0);
        put(dir.filePath("root.csv"), "old");
        put(dir.filePath("mine.csv"), "old");
        ASSERT_EQ(::chown(local(dir.filePath("mine.csv")).c_str(), 65534, 65534), 0);
        ASSERT_EQ(::symlink("root.csv", local(dir.filePath("link.csv")).c_str()), 0);
        const ProgramRun r = run_as_nobody(
            {"--resolution", "5", "--dpi", "20", "new.png", "--table", c.table}, dir.path());
        QStringList want{"link.csv", "mine.csv", "root.csv"};
        if (c.refused) {
            EXPECT_EQ(r.status, 2) << c.table << ": " << r.err.toStdString();
            EXPECT_EQ(r.err.toStdString(),
                      QStringLiteral("psicloud-export: cannot write \"%1\": it belongs to another "
                                     "user, and only its owner may replace it in the folder "
                                     "\"%2\"\n")
                          .arg(c.table, QDir(dir.path()).canonicalPath())
                          .toStdString());
            EXPECT_EQ(read_file(dir.filePath("root.csv")), "old") << c.table;
        } else {
            EXPECT_EQ(r.status, 0) << c.table << ": " << r.err.toStdString();
            EXPECT_NE(read_file(dir.filePath(c.table)), "old") << c.table;
            want << "new.png";
        }
        want.sort();
        EXPECT_EQ(entries(dir.path()), want) << c.table;
    }
}

// An interrupt partway through a long run (Ctrl-C, kill, a closed terminal)
// leaves no temporary file of its 300 frames; where the file system makes
// unnamed files, even a kill that cannot be caught leaves none.
TEST(ExportOutputs, AnInterruptLeavesNoTemporaryFile) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        const std::string what = ::strsignal(signal);
        QTemporaryDir dir;
        if (signal == SIGKILL && !test_support::offers_unnamed_files(local(dir.path())))
            GTEST_SKIP() << "the file system of " << local(dir.path()) << " makes no unnamed files";
        QProcess p;
        p.setWorkingDirectory(dir.path());
        // As a shell starts it in the foreground: no signal ignored.
        p.setChildProcessModifier([] {
            for (const int s : {SIGINT, SIGTERM, SIGHUP})
                std::signal(s, SIG_DFL);
        });
        p.start(program(), {"--turntable", "300", "f%03d.png", "--resolution", "40"});
        ASSERT_TRUE(p.waitForStarted()) << what;
        // Every frame's file is opened before the drawing starts: wait for
        // the 300 of them, and a little longer, well within the run.
        const auto pid = static_cast<pid_t>(p.processId());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int open = 0;
        while (open < 300 && std::chrono::steady_clock::now() < deadline &&
               p.state() == QProcess::Running) {
            open = open_files_in(pid, local(dir.path()));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(open, 300) << what;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(pid, signal);
        ASSERT_TRUE(p.waitForFinished(60000)) << what;
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << what;
        const QStringList left = entries(dir.path());
        EXPECT_TRUE(left.isEmpty()) << what << ": " << left.size() << " files left, such as "
                                    << left.value(0).toStdString();
    }
}

// Names up to the longest a file system takes (255 bytes) are written, and
// replaced: the temporary name beside each, longer than the name itself, is
// shortened to fit.
TEST(ExportOutputs, NamesUpToTheLongestAreWritten) {
    const QString g(251, 'g');
    for (const QStringList& args :
         {QStringList{"--mesh", g + ".glb"}, QStringList{"--table", g + ".csv"},
          QStringList{g + ".png"}, QStringList{"--table", g + ".csv", "--mesh", g + ".glb"}}) {
        QTemporaryDir dir;
        QStringList names;
        for (const QString& a : args)
            if (a.startsWith('g')) names << a;
        names.sort();
        for (const char* time : {"new", "replaced"}) {
            const ProgramRun r =
                run(QStringList{"--resolution", "4", "--dpi", "20"} + args, dir.path());
            EXPECT_EQ(r.status, 0)
                << time << " " << args.join(' ').toStdString() << ": " << r.err.toStdString();
            EXPECT_EQ(entries(dir.path()), names) << time;
        }
    }
}

// A replaced file keeps its owner, group and mode, also among several
// outputs. Needs root, to make a file of another user.
TEST(ExportOutputs, AReplacedFileKeepsItsOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of another user need root to make";
    for (const QStringList& args : {QStringList{"--table", "owned.csv"},
                                    QStringList{"--table", "owned.csv", "--cube", "c.cube"}}) {
        QTemporaryDir dir;
        const std::string owned = local(dir.filePath("owned.csv"));
        put(dir.filePath("owned.csv"), "old");
        ASSERT_EQ(::chown(owned.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(owned.c_str(), 0640), 0);
        const ProgramRun r = run(QStringList{"--resolution", "2"} + args, dir.path());
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        struct stat info {};
        ASSERT_EQ(::stat(owned.c_str(), &info), 0);
        EXPECT_NE(read_file(dir.filePath("owned.csv")), "old");
        EXPECT_EQ(info.st_uid, 65534u) << args.join(' ').toStdString();
        EXPECT_EQ(info.st_gid, 65534u) << args.join(' ').toStdString();
        EXPECT_EQ(info.st_mode & 07777, 0640u) << args.join(' ').toStdString();
    }
}

// A file name that is not UTF-8 is written under exactly its bytes.
TEST(ExportOutputs, ANameThatIsNotUtf8KeepsItsBytes) {
    QTemporaryDir dir;
    // Bounded like every other run: a hang fails the test with status 124.
    const std::string command = "cd '" + dir.path().toStdString() + "' && timeout 120 '" +
                                program().toStdString() +
                                "' --resolution 2 --table \"$(printf 'caf\\351.csv')\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string name = dir.path().toStdString() + "/caf\xe9.csv";
    EXPECT_TRUE(std::ifstream(name).good());
    std::remove(name.c_str()); // beyond what the folder's own clean-up can name
}

// A reader that stops early (head, say) ends the run quietly: no complaint
// about a broken pipe, and no file left behind.
TEST(ExportOutputs, AReaderThatStopsEarlyIsNoFault) {
    QTemporaryDir dir;
    const std::string command = "cd '" + dir.path().toStdString() + "' && timeout 120 '" +
                                program().toStdString() +
                                "' --resolution 40 --table - 2>err.txt | head -c 10 >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read_file(dir.filePath("err.txt")), "");
    EXPECT_EQ(entries(dir.path()), QStringList{"err.txt"});
}

// --info is the run's first output: when the standard output cannot take it
// (a full device, a stream the shell closed), the run fails in one line and
// writes nothing else.
TEST(ExportOutputs, InfoThatCannotBeWrittenFailsTheRun) {
    struct Case {
        const char* what;
        test_support::RunSetup setup;
        const char* reason;
    };
    std::vector<Case> cases(2);
    cases[0] = {"> /dev/full", {}, "No space left on device"};
    cases[0].setup.out_file = QStringLiteral("/dev/full");
    cases[1] = {">&-", {}, "Bad file descriptor"};
    cases[1].setup.in_child = [] { ::close(STDOUT_FILENO); };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const ProgramRun r = test_support::run_program(
            program(), {"--orbital", "2p_z", "--resolution", "4", "--dpi", "30", "--info", "o.png"},
            dir.path(), c.setup);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err.toStdString(),
                  std::string("psicloud-export: cannot write standard output: ") + c.reason + "\n")
            << c.what;
        EXPECT_EQ(entries(dir.path()), QStringList{}) << c.what;
    }
}

// --info tells the numbers and still writes every output asked beside it.
TEST(ExportOutputs, InfoWritesEveryOtherOutputToo) {
    const QStringList moving{"--state", "0.6 1s + 0.8 2p_z", "--resolution", "6", "--range", "10"};
    const std::vector<Kind> cases{
        {"o.png", {"--resolution", "6", "--dpi", "30", "o.png"}},
        {"t.gif", {"--resolution", "6", "--turntable", "2", "t.gif"}},
        {"r.csv", {"--radial-csv", "r.csv"}},
        {"a.gif", moving + QStringList{"--animate", "2", "a.gif"}},
        {"f1.png", moving + QStringList{"--dpi", "30", "--animate", "2", "f%d.png"}},
    };
    for (const Kind& k : cases) {
        QTemporaryDir dir;
        const ProgramRun r = run(k.args + QStringList{"--info"}, dir.path());
        EXPECT_EQ(r.status, 0) << k.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("energy")) << k.name;
        EXPECT_FALSE(read_file(dir.filePath(k.name)).isEmpty()) << k.name << " was not written";
    }
}

// A complex state's cube is two files named after FILE: a device or the
// standard output is refused before anything is made, never turned into
// new files beside it ("nul_re", "/dev/stdout_re").
TEST(ExportOutputs, AComplexCubeNeedsAFileName) {
    QTemporaryDir dir;
    QStringList names{"/dev/stdout"};
    if (test_support::make_device(dir.filePath("nul").toStdString(), "null")) names << "nul";
    for (const QString& name : names) {
        const ProgramRun r =
            run({"--state", "|2,1,1>", "--resolution", "3", "--cube", name}, dir.path());
        EXPECT_EQ(r.status, 2) << name.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("is two files, its real and imaginary parts; give it a file "
                                   "name"))
            << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << name.toStdString();
        EXPECT_EQ(entries(dir.path()), names.size() > 1 ? QStringList{"nul"} : QStringList{})
            << name.toStdString();
    }
}

// The two files of a complex cube are weighed against the disk together,
// so that a disk that holds one of them refuses the run before it begins.
TEST(ExportOutputs, AComplexCubeIsWeighedAsTwoFiles) {
    SmallDisk disk;
    if (!disk.mounted) GTEST_SKIP() << "mounting a small tmpfs needs root";
    // Resolution 10: each part some 123 kB, with about 166 kB free.
    disk.leave(150 * 1024);
    const ProgramRun r =
        run({"--state", "|2,1,1>", "--resolution", "10", "--cube", "c.cube"}, disk.path());
    EXPECT_EQ(r.status, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("--cube at resolution 10 needs about 246 kB of disk"))
        << r.err.toStdString();
    EXPECT_EQ(entries(disk.path()), QStringList{"filler"});
}
