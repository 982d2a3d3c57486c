// psicloud-explorer's window, driven through its controls: a state chosen
// is drawn, the time moves the picture, its files are psicloud-export's
// bytes, and a save that fails or is cancelled leaves the old file alone.
#include "explorer/explorer_window.h"
#include "explorer/pipeline.h"
#include "explorer/terms_table.h"
#include "plot_widgets/figure_canvas.h"
#include "support/run_program.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

using test_support::read_file;
using test_support::run_program;

// Answers the window's dialogs: the save dialog gives `path`, error boxes
// are counted.
class FakeDialogs : public explorer::Dialogs {
  public:
    QString path;
    QStringList errors;
    void error(QWidget*, const QString&, const QString& message) override { errors << message; }
    QString save_file(QWidget*, const QString&, const QString&, const QStringList&) override {
        return path;
    }
};

struct Window {
    FakeDialogs dialogs;
    explorer::ExplorerWindow window;
    explicit Window(const QString& state = QStringLiteral("1s"))
        : window(dialogs, state, /*remember=*/false) {
        window.resize(900, 700);
        window.show();
        EXPECT_TRUE(next_picture(0));
    }
    const explorer::Controls& c() const { return window.controls(); }
    // Waits until more than `before` pictures have arrived.
    bool next_picture(int before) {
        return QTest::qWaitFor([&] { return window.pictures_drawn() > before; }, 60000);
    }
    // Does `change`, then waits for the picture it asks; the picture shown.
    QImage after(const std::function<void()>& change) {
        const int before = window.pictures_drawn();
        change();
        EXPECT_TRUE(next_picture(before));
        window.pipeline().wait_idle();
        QCoreApplication::processEvents();
        return shown();
    }
    // The canvas as it is on the screen.
    QImage shown() const { return window.canvas()->grab().toImage(); }
    // Saves `path` through the File menu's way and waits for the end
    // (`animate` frames of the animation, for a GIF of it).
    QString save(const QString& file, int animate = 0) {
        QSignalSpy saved(&window.pipeline(), &explorer::Pipeline::saved);
        window.save_to(file, animate);
        EXPECT_TRUE(saved.wait(120000));
        return saved.isEmpty() ? QStringLiteral("no answer") : saved.front().at(1).toString();
    }
};

// Pixels of the picture in the colour of a positive lobe (magenta: red and
// blue well above green).
int magenta_pixels(const QImage& img) {
    int count = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            count += c.red() > c.green() + 60 && c.blue() > c.green() + 60;
        }
    return count;
}

// Each way of choosing a state draws that state, and a new picture.
TEST(ExplorerWindow, ChoosingAStateDrawsIt) {
    Window w(QStringLiteral("3d_z2"));
    QImage last = w.shown();
    ASSERT_FALSE(last.isNull());
    ASSERT_GT(magenta_pixels(last), 100) << "3d_z2 has positive lobes";
    struct Case {
        const char* what;
        std::function<void(const explorer::Controls&)> choose;
        const char* state; // the state line afterwards
    };
    const Case cases[] = {
        {"named orbital",
         [](const auto& c) {
             c.orbital->setCurrentIndex(c.orbital->findText(QStringLiteral("   2p_z")));
         },
         "2p_z"},
        {"n, l, m",
         [](const auto& c) {
             c.n->setValue(5);
             c.l->setValue(4);
             c.m->setValue(-2);
         },
         "(5,4,-2)"},
        {"complex", [](const auto& c) { c.complex->setChecked(true); }, "|5,4,-2>"},
        {"hybrid",
         [](const auto& c) {
             c.hybrid_set->setCurrentIndex(3);
             c.hybrid_member->setValue(2);
         },
         "sp3:2"},
        {"typed",
         [](const auto& c) {
             c.state->setText(QStringLiteral("0.6*1s + 0.8*2p_z"));
             emit c.state->returnPressed();
         },
         "0.6*1s + 0.8*2p_z"},
    };
    for (const Case& k : cases) {
        const QImage now = w.after([&] { k.choose(w.c()); });
        EXPECT_EQ(w.c().state->text().toStdString(), k.state) << k.what;
        EXPECT_EQ(w.window.request().state_text, k.state) << k.what;
        EXPECT_NE(now, last) << k.what << ": the picture did not change";
        last = now;
    }
}

// The superposition table and the state line say the same: a typed state
// fills the rows, an edited row writes the line and draws that state, and
// a basis that is not one is shown at its field.
TEST(ExplorerWindow, TermsTableAndStateLineAgree) {
    Window w(QStringLiteral("0.6*1s + 0.8*2p_z"));
    explorer::TermsTable& t = *w.c().terms;
    ASSERT_EQ(t.row_count(), 2);
    EXPECT_EQ(t.row(0).basis->text(), QStringLiteral("1s"));
    EXPECT_EQ(t.row(1).basis->text(), QStringLiteral("2p_z"));
    EXPECT_DOUBLE_EQ(t.row(1).a->value(), 0.8);
    EXPECT_DOUBLE_EQ(t.row(1).b->value(), 0.0);

    // The phase of 2p_z turned by 90 degrees: another state, another picture.
    const QImage before = w.shown();
    const QImage turned = w.after([&] { t.row(1).b->setValue(90); });
    EXPECT_EQ(w.c().state->text(), QStringLiteral("0.6*1s + 0.8@90*2p_z"));
    const auto& terms = w.window.request().state.terms;
    ASSERT_EQ(terms.size(), 2u);
    EXPECT_NEAR(terms[1].coefficient.real(), 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(terms[1].coefficient.imag(), 0.8);
    EXPECT_NE(turned, before);

    // The same coefficients as real and imaginary parts: the state stays.
    t.form_switch()->setCurrentIndex(1);
    EXPECT_NEAR(t.row(1).a->value(), 0.0, 1e-6);
    EXPECT_DOUBLE_EQ(t.row(1).b->value(), 0.8);
    EXPECT_EQ(w.c().state->text(), QStringLiteral("0.6*1s + 0.8@90*2p_z"));

    // A third term, written by the rows in the grammar of --state.
    QTest::mouseClick(t.add_button(), Qt::LeftButton);
    ASSERT_EQ(t.row_count(), 3);
    t.row(2).basis->setText(QStringLiteral("|3,2,-1>"));
    w.after([&] { t.row(2).a->setValue(-0.5); });
    EXPECT_EQ(w.c().state->text(), QStringLiteral("0.6*1s + 0.8i*2p_z - 0.5*|3,2,-1>"));
    EXPECT_EQ(w.window.request().state.terms.size(), 3u);

    // Not one basis state: the fault at its field, the line unchanged.
    t.row(2).basis->setText(QStringLiteral("0.5 2s"));
    emit t.row(2).basis->editingFinished();
    EXPECT_TRUE(t.fault()->isVisibleTo(&w.window));
    EXPECT_TRUE(t.fault()->text().startsWith(QStringLiteral("Term 3: one basis state")))
        << t.fault()->text().toStdString();
    EXPECT_EQ(t.row(2).basis->toolTip(), t.fault()->text().mid(8));
    EXPECT_EQ(w.c().state->text(), QStringLiteral("0.6*1s + 0.8i*2p_z - 0.5*|3,2,-1>"));

    // Removing the faulty row writes the two others again.
    t.row(2).basis->setFocus();
    w.after([&] { QTest::mouseClick(t.remove_button(), Qt::LeftButton); });
    EXPECT_EQ(t.row_count(), 2);
    EXPECT_FALSE(t.fault()->isVisibleTo(&w.window));
    EXPECT_EQ(w.c().state->text(), QStringLiteral("0.6*1s + 0.8i*2p_z"));

    // A state typed in the line fills the rows anew.
    w.after([&] {
        w.c().state->setText(QStringLiteral("sp3:1 - 0.5*(5,4,-2)"));
        emit w.c().state->returnPressed();
    });
    ASSERT_EQ(t.row_count(), 2);
    EXPECT_EQ(t.row(0).basis->text(), QStringLiteral("sp3:1"));
    EXPECT_EQ(t.row(1).basis->text(), QStringLiteral("(5,4,-2)"));
    EXPECT_LT(t.row(1).a->value(), 0.0);
}

// A fault in the state line is shown at the field, and the last picture stays.
TEST(ExplorerWindow, BadStateIsShownAtTheField) {
    Window w;
    const int drawn = w.window.pictures_drawn();
    w.c().state->setText(QStringLiteral("0.6*1s + 0.8*2q_z"));
    emit w.c().state->returnPressed();
    EXPECT_TRUE(w.c().state_error->isVisibleTo(&w.window));
    EXPECT_TRUE(w.c().state_error->text().startsWith(QStringLiteral("column 14:")))
        << w.c().state_error->text().toStdString();
    w.window.pipeline().wait_idle();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.window.pictures_drawn(), drawn);
}

// A superposition of two shells moves: two times, two pictures.
TEST(ExplorerWindow, TimeSliderChangesThePicture) {
    Window w(QStringLiteral("0.6*1s + 0.8*2p_z"));
    ASSERT_TRUE(w.c().time->isEnabled());
    const QImage quarter = w.after([&] { w.c().time->setValue(250); });
    EXPECT_TRUE(w.window.request().moving);
    const double t1 = w.window.request().time;
    const QImage half = w.after([&] { w.c().time->setValue(500); });
    EXPECT_GT(w.window.request().time, t1);
    EXPECT_NE(quarter, half);
    // One orbital does not move: no time to choose.
    w.after(
        [&] { w.c().orbital->setCurrentIndex(w.c().orbital->findText(QStringLiteral("   2s"))); });
    EXPECT_FALSE(w.c().time->isEnabled());
}

// Every kind of file the explorer saves has the bytes psicloud-export
// writes for the same state, view and time: pictures, data, meshes (a
// complex state's too), the turntable and the animation.
TEST(ExplorerWindow, SavesTheBytesOfPsicloudExport) {
    QTemporaryDir dir;
    struct Case {
        const char* state;
        int view; // index in the View list
        int time; // the time slider's value; 0 for none
        const char* file;
        QStringList options; // of psicloud-export, besides the state, resolution and range
        int animate = 0;     // frames of the animation GIF; 0 for any other file
        int range = 0;       // the data range; 0 for the start value
    };
    const Case cases[] = {
        {"3d_z2", 0, 0, "dots.png", {"--dpi", "60"}},
        {"2p_x", 1, 0, "surfaces.jpg", {"--view", "surface", "--dpi", "60"}},
        {"|3,2,1>", 2, 0, "phase.svg", {"--view", "xy", "--dpi", "60"}},
        {"sp3:1", 3, 0, "sp3.tif", {"--view", "yz", "--dpi", "60"}},
        {"4d_z2", 5, 0, "radial.png", {"--view", "radial", "--dpi", "60"}},
        {"0.6*1s + 0.8*2p_z", 0, 300, "moving.png", {"--dpi", "60"}},
        {"0.6*1s + 0.8*2p_z", 0, 0, "sum.cube", {}},
        {"(0.6+0.8i)*|2,1,1>", 0, 0, "complex.cube", {}},
        {"4f_xyz", 0, 0, "table.csv", {}},
        {"3d_z2", 1, 0, "lobes.ply", {}},
        {"(5,4,-2)", 1, 0, "lobes.glb", {}},
        {"(0.6+0.8i)*|3,2,1>", 1, 0, "complex.ply", {}},
        {"3d_z2", 1, 0, "turn.gif", {"--view", "surface", "--turntable", "36"}},
        {"0.6 1s + 0.8 2p_z", 0, 0, "dots.gif", {}, 6, 10},
        {"0.6 1s + 0.8 2p_z", 0, 300, "later.gif", {}, 6, 10},
        {"0.7@90*2p_x + 0.7 3d_xy", 2, 0, "plane.gif", {"--view", "xy"}, 6, 10},
        {"2p_z", 0, 0, "one_shell.gif", {}, 6, 10},
    };
    for (const Case& k : cases) {
        Window w(QString::fromUtf8(k.state));
        w.after([&] { w.c().resolution->setValue(12); });
        if (k.range != 0) w.after([&] { w.c().max_r->setValue(k.range); });
        w.c().dpi->setValue(60);
        if (k.view != 0) w.after([&] { w.c().view->setCurrentIndex(k.view); });
        if (k.time != 0) w.after([&] { w.c().time->setValue(k.time); });
        const QString mine = dir.filePath(QStringLiteral("explorer-") + k.file);
        ASSERT_EQ(w.save(mine, k.animate), QString()) << k.file;

        QStringList args{"--state", k.state, "--resolution", "12"};
        if (k.range != 0) args << "--range" << QString::number(k.range);
        args << k.options;
        if (k.time != 0)
            args << "--time" << QString::fromStdString(explorer::shortest(w.window.request().time));
        const QString theirs = dir.filePath(QStringLiteral("export-") + k.file);
        const bool picture = QString(k.file).contains(QRegularExpression("\\.(png|jpg|svg|tif)$"));
        const QString ext = QFileInfo(theirs).suffix();
        args << (k.animate > 0   ? QStringList{"--animate", QString::number(k.animate), theirs}
                 : picture       ? QStringList{theirs}
                 : ext == "gif"  ? QStringList{theirs}
                 : ext == "cube" ? QStringList{"--cube", theirs}
                 : ext == "csv"  ? QStringList{"--table", theirs}
                                 : QStringList{"--mesh", theirs});
        const auto run = run_program(PSICLOUD_EXPORT_PATH, args, dir.path());
        ASSERT_EQ(run.status, 0) << k.file << ": " << run.err.toStdString();
        // A complex state's cube file is two files, its real and imaginary parts.
        const QStringList parts = QString(k.file) == "complex.cube"
                                      ? QStringList{"_re.cube", "_im.cube"}
                                      : QStringList{"." + ext};
        for (const QString& part : parts) {
            const QString a = mine.chopped(ext.size() + 1) + part;
            const QString b = theirs.chopped(ext.size() + 1) + part;
            const QByteArray bytes = read_file(a);
            EXPECT_FALSE(bytes.isEmpty()) << a.toStdString();
            EXPECT_TRUE(bytes == read_file(b))
                << k.file << ": " << a.toStdString() << " differs from " << b.toStdString();
        }
    }
}

// A save the system refuses part-way (a full disk, here a file size
// limit) shows the error box and leaves the old file as it was; so does a
// folder that is not there.
TEST(ExplorerWindow, RefusedSaveShowsTheBoxAndKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old picture");
    }
    Window w(QStringLiteral("3d_z2"));
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{4096, before.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    const QString error = w.save(path);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);
    ASSERT_EQ(w.dialogs.errors.size(), 1);
    EXPECT_EQ(error, w.dialogs.errors.front());
    EXPECT_TRUE(error.contains(QStringLiteral("File too large"))) << error.toStdString();
    EXPECT_EQ(read_file(path), QByteArray("the old picture"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    const QString nowhere = dir.filePath(QStringLiteral("no such folder/picture.png"));
    w.save(nowhere);
    ASSERT_EQ(w.dialogs.errors.size(), 2);
    EXPECT_TRUE(w.dialogs.errors.back().contains(QStringLiteral("no such folder")));
}

// A long save cancelled leaves no file, not even a hidden temporary one:
// the turntable, and the animation of a moving state.
TEST(ExplorerWindow, CancelledSaveLeavesNoFile) {
    for (const int animate : {0, explorer::animation_frames}) {
        QTemporaryDir dir;
        Window w(QStringLiteral("0.6*1s + 0.8*3d_z2"));
        w.after([&] { w.c().resolution->setValue(30); });
        QSignalSpy saved(&w.window.pipeline(), &explorer::Pipeline::saved);
        w.window.save_to(dir.filePath(QStringLiteral("turn.gif")), animate);
        ASSERT_TRUE(w.c().cancel_save->isVisibleTo(&w.window));
        w.c().cancel_save->click();
        ASSERT_TRUE(saved.wait(120000)) << animate;
        EXPECT_EQ(saved.front().at(1).toString(), QStringLiteral("cancelled")) << animate;
        EXPECT_TRUE(w.dialogs.errors.isEmpty()) << animate;
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << animate;
        EXPECT_FALSE(w.c().cancel_save->isVisibleTo(&w.window)) << animate;
    }
}

// A resolution beyond the memory is refused at its field before anything
// is sampled: no work starts and the last picture stays.
TEST(ExplorerWindow, ResolutionBeyondTheMemoryIsRefused) {
    Window w(QStringLiteral("2p_z"));
    w.window.pipeline().wait_idle();
    const int drawn = w.window.pictures_drawn();
    const auto figure = w.window.canvas()->figure();
    w.c().resolution->setValue(200000);
    EXPECT_FALSE(w.window.pipeline().busy());
    EXPECT_TRUE(w.c().resolution_error->isVisibleTo(&w.window));
    EXPECT_TRUE(
        w.c().resolution_error->text().startsWith(QStringLiteral("Resolution 200000 needs about ")))
        << w.c().resolution_error->text().toStdString();
    EXPECT_FALSE(w.c().save_picture->isEnabled());
    QTest::qWait(100);
    EXPECT_EQ(w.window.pictures_drawn(), drawn);
    EXPECT_EQ(w.window.canvas()->figure(), figure);
    // Back within the memory, it draws again.
    w.after([&] { w.c().resolution->setValue(20); });
    EXPECT_FALSE(w.c().resolution_error->isVisibleTo(&w.window));
    // ... and the status bar no longer tells of the refusal.
    EXPECT_EQ(w.c().status->text(), QStringLiteral("Ready"));
}

} // namespace

// The time slider runs over the period the animation GIF loops over: the
// time after which the density repeats, one slowest beat for two shells
// (1s + 2p_z: 2 pi / (3/8)), five for 1s + 2s + 3s (its beats meet after
// five of the 2-3 beat's 2 pi / (1/8 - 1/18)). Halfway is half of it, to
// the four digits the window names times by.
TEST(ExplorerWindow, TheTimeSliderRunsOverTheLoopOfTheAnimation) {
    struct Case {
        const char* state;
        double period;
    };
    const double pi = 3.14159265358979323846;
    const Case cases[] = {
        {"0.6 1s + 0.8 2p_z", 2 * pi / (3.0 / 8)},
        {"1s + 2s + 3s", 5 * 2 * pi / (1.0 / 8 - 1.0 / 18)},
    };
    for (const Case& k : cases) {
        Window w(QString::fromUtf8(k.state));
        w.after([&] { w.c().resolution->setValue(8); });
        w.after([&] { w.c().time->setValue(w.c().time->maximum() / 2); });
        EXPECT_NEAR(w.window.request().time, k.period / 2, 1e-3 * k.period) << k.state;
    }
}
