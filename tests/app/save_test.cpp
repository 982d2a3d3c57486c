/*
 * Drives saving from the output window down to the files on disk, with FakeDialogs in place of the
 * real dialogs. A test samples orbital 13 into a State, presses a view so that current_fig holds a
 * picture, puts the chosen path in save_answer and calls save(). What the user would see is then
 * read from d.saves and d.boxes, and the result on disk from a temporary folder.
 */
#include "app/output_window.h"
#include "app/state.h"
#include "fake_dialogs.h"
#include "sampled_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace app;

namespace {
// Returns at most the first n bytes, and an empty array when the file cannot be opened, so a
// missing file fails the comparison with its expected bytes.
QByteArray head(const QString& path, int n) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(n);
}
} // namespace

TEST(Save, NothingWithoutACurrentFigure) {
    State s = sampled_state(13, 30.0, 8);
    FakeDialogs d;
    OutputWindow w(s, d);
    w.save();
    EXPECT_TRUE(d.saves.empty());
    EXPECT_TRUE(d.boxes.empty());
}

// The suggested name joins the orbital's save name with visual_type in brackets. A refused view
// still changes visual_type, so after 99 is turned down for a range of 30 the name says xz while
// the figure is still the xy one.
TEST(Save, DialogSuggestsTheLastViewPressed) {
    State s = sampled_state(13, 30.0, 8);
    FakeDialogs d;
    OutputWindow w(s, d);
    w.xy_visual();
    const auto xy = s.current_fig;
    w.save(); // cancelled: empty answer
    ASSERT_EQ(d.saves.size(), 1u);
    EXPECT_EQ(d.saves[0].title, "Save Fig");
    EXPECT_EQ(d.saves[0].initial_name, "3d_x2-y2(xy)");
    EXPECT_EQ(d.saves[0].default_suffix, ".png");
    EXPECT_EQ(d.saves[0].filters, (QStringList{"PNG files (*.png)", "JPEG files (*.jpg)",
                                               "TIFF files (*.tif)", "All files (*.*)"}));
    w.third_axis_in->setText("99"); // refused: the picture stays, the name follows
    w.xz_visual();
    w.save();
    EXPECT_EQ(d.saves.back().initial_name, "3d_x2-y2(xz)");
    EXPECT_EQ(s.current_fig, xy);
    w.threes_visual();
    w.save();
    EXPECT_EQ(d.saves.back().initial_name, "3d_x2-y2(3D)");
}

TEST(Save, WritesTheFormatOfTheExtensionAt400Dpi) {
    State s = sampled_state(13, 30.0, 8);
    FakeDialogs d;
    OutputWindow w(s, d);
    w.yz_visual();
    QTemporaryDir dir;
    struct Case {
        const char* name;
        const char* written;
        QByteArray magic;
    };
    // Lengths are given because the TIFF mark ends in a zero byte, which a plain C string would
    // drop.
    const Case cases[] = {
        {"a.png", "a.png", QByteArray("\x89PNG", 4)},
        {"b.jpg", "b.jpg", QByteArray("\xff\xd8\xff", 3)},
        {"c.tif", "c.tif", QByteArray("II*\0", 4)},
        {"noext", "noext.png", QByteArray("\x89PNG", 4)},
    };
    for (const auto& c : cases) {
        d.save_answer = dir.filePath(c.name);
        w.save();
        const QString path = dir.filePath(c.written);
        EXPECT_EQ(head(path, c.magic.size()), c.magic) << c.name;
        QImageReader reader(path);
        const QImage img = reader.read();
        ASSERT_FALSE(img.isNull()) << c.name;
        // Qt keeps the resolution as whole dots per metre: 400 dpi is 15748.03, held as 15748,
        // which comes back as 399.999, hence the tolerance.
        EXPECT_NEAR(img.dotsPerMeterX() * 0.0254, 400.0, 1.0) << c.name;
    }
    EXPECT_TRUE(d.boxes.empty());
}

TEST(Save, FailedWriteShowsWhyAndLeavesNoFile) {
    State s = sampled_state(13, 30.0, 8);
    FakeDialogs d;
    OutputWindow w(s, d);
    w.threed_visual();
    QTemporaryDir dir;
    const QString locked = dir.filePath("locked");
    QDir().mkpath(locked);
    chmod(locked.toLocal8Bit().constData(), 0555);
    const bool root = geteuid() == 0; // root writes into read-only folders anyway
    struct Case {
        QString path;
        bool fails;
        QString says;
    };
    const Case cases[] = {
        {dir.filePath("picture.xyz"), true,
         QStringLiteral("Cannot save as \".xyz\": use .png, .jpg, .tif, .pdf or .svg.")},
        {dir.filePath("missing/folder/picture.png"), true,
         QStringLiteral("Cannot save \"picture.png\": the folder \"%1\" does not exist.")
             .arg(dir.filePath("missing/folder"))},
        {locked + "/picture.png", !root,
         QStringLiteral("Cannot write \"%1/picture.png\": Permission denied").arg(locked)},
        // No one may write there.
        {QStringLiteral("/proc/psicloud-picture.png"), true,
         QStringLiteral("Cannot write \"/proc/psicloud-picture.png\": No such file or directory")},
    };
    for (const auto& c : cases) {
        d.boxes.clear();
        d.save_answer = c.path;
        w.save();
        if (!c.fails) continue;
        ASSERT_EQ(d.boxes.size(), 1u) << c.path.toStdString();
        EXPECT_EQ(d.boxes[0].title, "Error");
        EXPECT_EQ(d.boxes[0].message.toStdString(), c.says.toStdString());
        EXPECT_FALSE(QFileInfo::exists(c.path));
    }
    // Lists plain files at the top level only, so neither the locked folder nor a picture root
    // writes inside it is counted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

// A disk that refuses the picture half-way (a PDF grows past a file size
// limit, as on a full disk) shows the system's reason, and the picture saved
// there before stays exactly as it was, with nothing beside it.
TEST(Save, ARefusedWriteShowsTheReasonAndKeepsTheOldFile) {
    State s = sampled_state(13, 30.0, 8);
    FakeDialogs d;
    OutputWindow w(s, d);
    w.threed_visual();
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.pdf");
    {
        // The block closes the file, which flushes the old bytes to disk before save() runs.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old picture");
    }
    // Going past the size limit raises SIGXFSZ, which ends the process by default; when it is
    // ignored the write fails with EFBIG instead, the "File too large" in the box.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    d.save_answer = path;
    w.save();
    // Restored before the first ASSERT, which could leave the test early with the limit still in
    // force.
    setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_EQ(d.boxes.size(), 1u);
    EXPECT_EQ(d.boxes[0].title, "Error");
    EXPECT_EQ(d.boxes[0].message, QStringLiteral("Cannot write \"%1\": File too large").arg(path));
    EXPECT_EQ(head(path, 100), "old picture");
    // Hidden entries are listed too, so a leftover temporary file with a dotted name would show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"picture.pdf"});
}
