// psicloud-explorer at start, with what it remembers: settings are read only
// from a regular file of a size settings can have, a long state is drawn
// whole, and a remembered value that does not read gives way to its start
// value. Whatever was not read, the status bar says so; nothing hangs.
// The settings live in a folder of this test's own ($XDG_CONFIG_HOME),
// never in the real home.
#include "core/view_fields.h"
#include "explorer/explorer_window.h"
#include "explorer/pipeline.h"
#include "explorer/settings_file.h"
#include "support/special_files.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

class FakeDialogs : public explorer::Dialogs {
  public:
    QStringList errors;
    void error(QWidget*, const QString&, const QString& message) override { errors << message; }
    QString save_file(QWidget*, const QString&, const QString&, const QStringList&) override {
        return {};
    }
};

// The one config folder of this test program. $XDG_CONFIG_HOME points there
// before the first window reads its settings and stays so: Qt keeps the
// folder it found first, so every row writes the one file at this path.
QString config_folder() {
    static QTemporaryDir dir;
    static const bool pointed = qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    EXPECT_TRUE(pointed);
    return dir.path();
}

std::string settings_file() {
    return (config_folder() + QStringLiteral("/psicloud/psicloud-explorer.conf")).toStdString();
}

// A first start: no settings file, its folder there.
void forget() {
    fs::remove_all(settings_file());
    fs::create_directories(fs::path(settings_file()).parent_path());
}

using Values = std::vector<std::pair<QString, QVariant>>;

// Remembered values, written as the explorer writes them.
void remember(const Values& values) {
    QSettings s(QString::fromStdString(settings_file()), QSettings::IniFormat);
    for (const auto& [key, value] : values)
        s.setValue(key, value);
}

// The window as the program opens it: it reads and writes its settings.
struct Started {
    FakeDialogs dialogs;
    explorer::ExplorerWindow window;
    explicit Started(const QString& state = {}) : window(dialogs, state, /*remember=*/true) {
        window.show();
    }
    const explorer::Controls& c() const { return window.controls(); }
    bool drawn() {
        return QTest::qWaitFor([&] { return window.pictures_drawn() > 0; }, 60000);
    }
    // The status bar's word on the settings; empty when there is none.
    QString note() const {
        const auto* label = window.findChild<QLabel*>(QStringLiteral("settings_note"));
        return label && label->isVisibleTo(&window) ? label->text() : QString();
    }
    // Closes the window as the user does, which stores its settings.
    void close() {
        window.pipeline().wait_idle();
        window.close();
    }
};

// Stands by a named pipe while it lives. Whoever opens the pipe to read is
// counted and let go at once (the pipe is opened for writing and closed, so
// the reader finds it empty): a window that reads its settings from the pipe
// fails the test instead of hanging it.
class PipeWatch {
  public:
    explicit PipeWatch(std::string path) : path_(std::move(path)), thread_([this] { watch(); }) {}
    ~PipeWatch() {
        stop_ = true;
        thread_.join();
    }
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;
    int readers() const { return readers_; }

  private:
    void watch() {
        while (!stop_) {
            struct stat st {};
            if (::lstat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
                // Opened without waiting only while someone has it open to read.
                const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ++readers_;
                    ::close(fd);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<int> readers_{0};
    std::thread thread_;
};

// What a file is: its type, size and time of change, to see that it was
// left as it was.
struct Look {
    fs::file_type type = fs::file_type::none;
    std::uintmax_t size = 0;
    fs::file_time_type changed{};
    bool operator==(const Look&) const = default;
};
Look look(const std::string& path) {
    Look l;
    std::error_code e;
    l.type = fs::symlink_status(path, e).type();
    if (l.type == fs::file_type::regular) {
        l.size = fs::file_size(path, e);
        l.changed = fs::last_write_time(path, e);
    }
    return l;
}

// A settings file that is no regular file of a size settings can have is
// neither read nor written: the window opens at once on the defaults, the
// status bar names the file and why, and the file is left as it was.
TEST(ExplorerStart, SettingsThatAreNoSmallFileAreLeftAlone) {
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> make; // false: cannot be made here
        const char* why;                              // in the status bar's note
    };
    const Case cases[] = {
        {"named pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
         "is a named pipe"},
        {"device", [](const std::string& p) { return test_support::make_device(p, "null"); },
         "is a device"},
        {"folder", [](const std::string& p) { return fs::create_directory(p); }, "is a folder"},
        {"symbolic link to itself",
         [](const std::string& p) {
             fs::create_symlink(fs::path(p).filename(), p);
             return true;
         },
         "symbolic links"},
        {"one byte too large",
         [](const std::string& p) {
             remember({{QStringLiteral("view/kind"), 2}});
             fs::resize_file(p, explorer::max_settings_bytes + 1);
             return true;
         },
         "is larger than 16 MB"},
    };
    for (const Case& k : cases) {
        forget();
        if (!k.make(settings_file())) {
            std::printf("%s: cannot be made here, not tried\n", k.what);
            continue;
        }
        const Look before = look(settings_file());
        PipeWatch watch(settings_file());
        {
            Started w;
            EXPECT_TRUE(w.drawn()) << k.what;
            EXPECT_EQ(w.c().state->text(), QStringLiteral("1s")) << k.what;
            EXPECT_EQ(w.c().view->currentIndex(), 0) << k.what;
            const QString note = w.note();
            EXPECT_TRUE(note.contains(QString::fromStdString(settings_file()))) << k.what;
            EXPECT_TRUE(note.contains(QString::fromLatin1(k.why)))
                << k.what << ": " << note.toStdString();
            w.close();
        }
        EXPECT_EQ(watch.readers(), 0) << k.what << ": opened to be read";
        EXPECT_TRUE(look(settings_file()) == before) << k.what << ": changed";
    }
    // A file just within the size is read, and tells nothing.
    forget();
    remember({{QStringLiteral("view/kind"), 2}});
    fs::resize_file(settings_file(), explorer::max_settings_bytes);
    Started w;
    EXPECT_EQ(w.c().view->currentIndex(), 2);
    EXPECT_EQ(w.note(), QString());
}

// The note on the settings can be put away.
TEST(ExplorerStart, SettingsNoteCanBeDismissed) {
    forget();
    fs::create_directory(settings_file());
    Started w;
    ASSERT_FALSE(w.note().isEmpty());
    auto* dismiss = w.window.findChild<QAbstractButton*>(QStringLiteral("dismiss_settings_note"));
    ASSERT_NE(dismiss, nullptr);
    dismiss->click();
    EXPECT_EQ(w.note(), QString());
}

// A remembered value that does not read as one its box can hold gives way to
// the box's start value, never a blank box, and the status bar names it;
// values that read are taken as they are.
TEST(ExplorerStart, RememberedValuesThatDoNotReadStartOnTheirStartValues) {
    using C = explorer::Controls;
    struct Case {
        const char* what;
        Values values;
        std::function<bool(const C&)> shown; // the boxes afterwards
        const char* named;                   // named by the note; nullptr: no note
    };
    const auto isovalue_start = [](const C& c) {
        return c.level_kind->currentIndex() == 0 && c.level->value() == core::start::isovalue &&
               c.level->maximum() == core::field::isovalue.hi;
    };
    const Case cases[] = {
        {"view beyond the list",
         {{"view/kind", 99}},
         [](const C& c) { return c.view->currentIndex() == 0; },
         "view"},
        {"view below the list",
         {{"view/kind", -1}},
         [](const C& c) { return c.view->currentIndex() == 0; },
         "view"},
        {"view in words",
         {{"view/kind", "surfaces"}},
         [](const C& c) { return c.view->currentIndex() == 0; },
         "view"},
        {"level kind beyond the list",
         {{"view/level_kind", 2}, {"view/level", 5}},
         isovalue_start,
         "level kind"},
        {"level kind below the list", {{"view/level_kind", -1}}, isovalue_start, "level kind"},
        {"enclosed share beyond its range",
         {{"view/level_kind", 1}, {"view/level", 0.5}},
         [](const C& c) { return c.level_kind->currentIndex() == 1 && c.level->value() == 90; },
         "level"},
        {"resolution in words",
         {{"view/resolution", "fine"}},
         [](const C& c) { return c.resolution->value() == core::start::resolution; },
         "resolution"},
        {"negative data range",
         {{"view/range", -5}},
         [](const C& c) { return c.max_r->value() == core::start::max_r; },
         "data range"},
        {"opacity beyond its range",
         {{"view/opacity", 150}},
         [](const C& c) { return c.opacity->value() == core::start::opacity; },
         "opacity"},
        {"dpi not a number",
         {{"save/dpi", "nan"}},
         [](const C& c) { return c.dpi->value() == core::start::save_dpi; },
         "dpi"},
        {"charge of no nucleus",
         {{"state/charge", 0}},
         [](const C& c) { return c.charge->value() == 1; },
         "charge"},
        {"grid neither on nor off",
         {{"view/grid", "maybe"}},
         [](const C& c) { return c.grid->isChecked() == (core::start::grid_flag == 1); },
         "grid"},
        {"state that does not read",
         {{"state/text", "0.6*1s + 0.8*2q_z"}},
         [](const C& c) { return c.state->text() == QStringLiteral("1s"); },
         "state"},
        {"two at once",
         {{"view/kind", 17}, {"view/level_kind", "isovalue"}},
         [](const C& c) {
             return c.view->currentIndex() == 0 && c.level_kind->currentIndex() == 0;
         },
         "view and level kind"},
        // Values that read.
        {"values as the explorer writes them",
         {{"view/kind", 3},
          {"view/level_kind", 1},
          {"view/level", 95.5},
          {"view/resolution", 40},
          {"view/range", 12.5},
          {"view/offset", -2.25},
          {"view/grid", true},
          {"state/text", "sp3:2"},
          {"state/charge", 2}},
         [](const C& c) {
             return c.view->currentIndex() == 3 && c.level_kind->currentIndex() == 1 &&
                    c.level->value() == 95.5 && c.resolution->value() == 40 &&
                    c.max_r->value() == 12.5 && c.offset->value() == -2.25 && c.grid->isChecked() &&
                    c.state->text() == QStringLiteral("sp3:2") && c.charge->value() == 2;
         },
         nullptr},
    };
    for (const Case& k : cases) {
        forget();
        remember(k.values);
        Started w;
        EXPECT_TRUE(k.shown(w.c())) << k.what;
        EXPECT_TRUE(w.drawn()) << k.what;
        const QString note = w.note();
        if (!k.named) {
            EXPECT_EQ(note, QString()) << k.what;
            continue;
        }
        EXPECT_TRUE(note.startsWith(
            QStringLiteral("Could not read the %1 in ").arg(QString::fromLatin1(k.named))))
            << k.what << ": " << note.toStdString();
        EXPECT_TRUE(note.contains(QString::fromStdString(settings_file())))
            << k.what << ": " << note.toStdString();
    }
}

// A state longer than a line usually holds is drawn whole, from --state and
// remembered, and remembered whole; one longer than the State line takes is
// refused in one line that says so, and a remembered one gives way to the
// start state with a note. Never is a state cut to a shorter one.
TEST(ExplorerStart, LongStatesAreDrawnWholeOrRefused) {
    const int most = explorer::max_state_chars;
    // 2p_z, its coefficient 1 written with 130000 zeros.
    const QString long_one = QStringLiteral("1.") + QString(130000, u'0') + QStringLiteral(" 2p_z");
    // A superposition after a megabyte of white space.
    const QString padded = QString(1000000, u' ') + QStringLiteral("0.6*1s + 0.8*2p_z");
    // 3d_z2 as its label writes it, padded with tabs to the longest state taken:
    // the characters that take the most room in the settings file.
    const QString longest = QStringLiteral("3d_z\u00b2") + QString(most - 5, u'\t');
    const QString too_long = QStringLiteral("2p_z") + QString(most, u' ');
    const QString too_long_note = QStringLiteral("state (%1 characters, too long)");

    struct Case {
        const char* what;
        QString argument;                  // --state
        std::optional<QString> remembered; // state/text
        QString shown;                     // in the State line; empty: the argument
        bool refused;                      // at the State line, as too long
        bool start_note;                   // the remembered state is named in the note
        QString orbital;                   // in the Orbital box; empty: not looked at
    };
    const Case cases[] = {
        {"130 kB --state", long_one, std::nullopt, {}, false, false, QStringLiteral("   2p_z")},
        {"remembered megabyte", {}, padded, padded, false, false, {}},
        {"remembered longest", {}, longest, longest, false, false, QStringLiteral("   3d_z\u00b2")},
        {"remembered too long", {}, too_long, QStringLiteral("1s"), false, true, {}},
        {"--state too long", too_long, std::nullopt, too_long.left(most + 1), true, false, {}},
    };
    for (const Case& k : cases) {
        forget();
        if (k.remembered) remember({{QStringLiteral("state/text"), *k.remembered}});
        const QString shown = k.shown.isEmpty() ? k.argument : k.shown;
        Started w(k.argument);
        EXPECT_EQ(w.c().state->text().size(), shown.size()) << k.what;
        EXPECT_TRUE(w.c().state->text() == shown) << k.what;
        EXPECT_EQ(w.c().state_error->isVisibleTo(&w.window), k.refused) << k.what;
        if (k.refused) {
            EXPECT_TRUE(
                w.c().state_error->text().startsWith(QStringLiteral("The state is too long")))
                << k.what << ": " << w.c().state_error->text().left(200).toStdString();
            EXPECT_FALSE(w.c().save_picture->isEnabled()) << k.what;
            continue;
        }
        EXPECT_TRUE(w.drawn()) << k.what;
        EXPECT_EQ(w.window.request().state_text.size(),
                  static_cast<std::size_t>(shown.toUtf8().size()))
            << k.what;
        if (k.start_note) {
            EXPECT_TRUE(w.note().contains(
                too_long_note.arg(QLocale(QLocale::English).toString(k.remembered->size()))))
                << k.what << ": " << w.note().toStdString();
        } else {
            EXPECT_EQ(w.note(), QString()) << k.what;
        }
        if (!k.orbital.isEmpty()) {
            EXPECT_EQ(w.c().orbital->currentText(), k.orbital) << k.what;
        }
        // Remembered whole: the next start opens on the same state.
        w.close();
        Started again;
        EXPECT_TRUE(again.c().state->text() == shown) << k.what << ": not remembered whole";
        EXPECT_EQ(again.note(), QString()) << k.what;
    }
}

// A state typed or pasted into the State line that is longer than the line
// takes is refused as too long, never cut to one that reads; the last
// picture stays.
TEST(ExplorerStart, StateTypedTooLongIsRefused) {
    forget();
    Started w(QStringLiteral("2s"));
    ASSERT_TRUE(w.drawn());
    w.window.pipeline().wait_idle();
    const int drawn = w.window.pictures_drawn();
    w.c().state->setText(QStringLiteral("2p_z") + QString(explorer::max_state_chars, u' '));
    emit w.c().state->returnPressed();
    EXPECT_TRUE(w.c().state_error->isVisibleTo(&w.window));
    EXPECT_TRUE(w.c().state_error->text().startsWith(QStringLiteral("The state is too long")))
        << w.c().state_error->text().left(200).toStdString();
    w.window.pipeline().wait_idle();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.window.pictures_drawn(), drawn);
    EXPECT_EQ(w.window.request().state_text, "2s");
}

} // namespace
