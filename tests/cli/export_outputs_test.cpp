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
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The program under test; PSICLOUD_EXPORT_UNDER_TEST may name another build
// of it (to see these tests fail on an older one).
QString program() {
    const QByteArray other = qgetenv("PSICLOUD_EXPORT_UNDER_TEST");
    return other.isEmpty() ? QStringLiteral(PSICLOUD_EXPORT_PATH) : QString::fromLocal8Bit(other);
}

struct Outcome {
    int status = -1;
    QByteArray out;
    QString err;
};

Outcome run(const QStringList& args, const QString& dir) {
    const auto run = test_support::run_program(program(), args, dir);
    return {run.status, run.out, run.err};
}

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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

void expect_refused_and_kept(const Outcome& r, const QString& dir, const char* name,
                             const char* reason, const QStringList& others) {
    EXPECT_EQ(r.status, 1) << name << ": " << r.err.toStdString();
    EXPECT_EQ(r.err.toStdString(), QStringLiteral("psicloud-export: cannot write \"%1\": %2\n")
                                       .arg(name, reason)
                                       .toStdString());
    EXPECT_EQ(read_all(QDir(dir).filePath(name)), "old") << name;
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
        Outcome r;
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
        const Outcome r = run(k.args, disk.path());
        expect_refused_and_kept(r, disk.path(), k.name, "No space left on device", {"filler"});
    }
}

// --all on a disk that fills up: the pictures put in place are exactly the
// ones it names, and no partial or temporary file is left.
TEST(ExportOutputs, AllOnAFullDiskNamesWhatItWrote) {
    SmallDisk disk;
    if (!disk.mounted) GTEST_SKIP() << "mounting a small tmpfs needs root";
    disk.leave(60 * 1024);
    const Outcome r = run({"--all", ".", "--dpi", "100"}, disk.path());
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
    const Outcome r =
        run({"--resolution", "4", "--dpi", "30", "o.png", "--table", "full"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.toStdString(),
              "psicloud-export: cannot write \"full\": No space left on device\n");
    EXPECT_EQ(entries(dir.path()), QStringList{"full"});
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
    const QByteArray table = read_all(dir.filePath("t.csv"));
    const QByteArray cube = read_all(dir.filePath("c.cube"));

    Outcome r = run({"--orbital", "2p_z", "--resolution", "3", "--table", "-"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, table);
    r = run({"--orbital", "2p_z", "--resolution", "3", "--cube", "-"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, cube);
    r = run({"--orbital", "2p_z", "--resolution", "3", "--table", "/dev/stdout"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, table);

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

// Two names of one file are refused before anything is written.
TEST(ExportOutputs, NamesOfOneFileAreRefused) {
    QTemporaryDir dir;
    put(dir.filePath("a.csv"), "old");
    ASSERT_EQ(::link(dir.filePath("a.csv").toLocal8Bit().constData(),
                     dir.filePath("hard").toLocal8Bit().constData()),
              0);
    ASSERT_EQ(::symlink("a.csv", dir.filePath("soft").toLocal8Bit().constData()), 0);
    QDir(dir.path()).mkdir("sub");
    for (const QStringList& names :
         {QStringList{"a.csv", "hard"}, QStringList{"a.csv", "soft"},
          QStringList{"a.csv", "sub/../a.csv"}, QStringList{"new", "./new"}}) {
        const Outcome r =
            run({"--resolution", "3", "--table", names[0], "--cube", names[1]}, dir.path());
        EXPECT_EQ(r.status, 2) << names.join(' ').toStdString();
        EXPECT_EQ(r.err.toStdString(),
                  QStringLiteral("psicloud-export: \"%1\" and \"%2\" are the same file; give "
                                 "each output a file of its own\n")
                      .arg(names[1], names[0])
                      .toStdString());
        EXPECT_EQ(read_all(dir.filePath("a.csv")), "old");
    }
    EXPECT_EQ(entries(dir.path()), (QStringList{"a.csv", "hard", "soft", "sub"}));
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
    EXPECT_EQ(read_all(dir.filePath("err.txt")), "");
    EXPECT_EQ(entries(dir.path()), QStringList{"err.txt"});
}
