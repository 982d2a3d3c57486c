// psicloud-explorer from the keyboard: arrow keys move the value of the
// control that has the focus and turn the picture only from the canvas;
// every Alt+letter reaches one control or menu at the first press; Space
// presses the focused button; the window's Ctrl shortcuts work from a
// text field.
#include "explorer/explorer_window.h"
#include "explorer/terms_table.h"
#include "plot_widgets/figure_canvas.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

class NoDialogs : public explorer::Dialogs {
  public:
    void error(QWidget*, const QString&, const QString&) override {}
    QString save_file(QWidget*, const QString&, const QString&, const QStringList&) override {
        return {};
    }
};

// A moving state (two terms), so that the time slider and Play are live,
// in an active window: window shortcuts and mnemonics need one.
struct Window {
    NoDialogs dialogs;
    explorer::ExplorerWindow window;
    Window() : window(dialogs, QStringLiteral("0.6*1s + 0.8*2p_z"), /*remember=*/false) {
        window.resize(900, 700);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.pictures_drawn() > 0; }, 60000));
    }
    const explorer::Controls& c() const { return window.controls(); }
    std::pair<double, double> camera() const {
        return {window.request().drawing.azimuth, window.request().drawing.elevation};
    }
    // Focuses `w` and waits until it has the focus.
    void focus(QWidget* w) {
        w->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(QTest::qWaitFor([&] { return w->hasFocus(); }, 5000));
    }
};

// The mnemonic letter of a text ("Re&move" -> 'M'; "&&" is a plain '&'),
// or a null QChar when it has none.
QChar mnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return {};
}

// An arrow key in a value field moves its value and leaves the picture as it
// is; on the canvas it turns the picture.
TEST(ExplorerKeys, ArrowKeysMoveTheFocusedValue) {
    struct Case {
        const char* what;
        std::function<QWidget*(const explorer::Controls&)> widget;
        std::function<double(const explorer::Controls&)> value;
        Qt::Key key;
    };
    const Case cases[] = {
        {"Resolution, Up", [](auto& c) { return c.resolution; },
         [](auto& c) { return double(c.resolution->value()); }, Qt::Key_Up},
        {"Resolution, Down", [](auto& c) { return c.resolution; },
         [](auto& c) { return double(c.resolution->value()); }, Qt::Key_Down},
        {"Data range, Up", [](auto& c) { return c.max_r; },
         [](auto& c) { return c.max_r->value(); }, Qt::Key_Up},
        {"n, Up", [](auto& c) { return c.n; }, [](auto& c) { return double(c.n->value()); },
         Qt::Key_Up},
        {"time slider, Right", [](auto& c) { return c.time; },
         [](auto& c) { return double(c.time->value()); }, Qt::Key_Right},
        {"time slider, Up", [](auto& c) { return c.time; },
         [](auto& c) { return double(c.time->value()); }, Qt::Key_Up},
        {"view, Down", [](auto& c) { return c.view; },
         [](auto& c) { return double(c.view->currentIndex()); }, Qt::Key_Down},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Window w;
        // A time inside the period: Left or Right may move it either way.
        w.c().time->setValue(300);
        QWidget* target = k.widget(w.c());
        w.focus(target);
        const double before = k.value(w.c());
        const auto camera = w.camera();
        QTest::keyClick(target, k.key);
        QCoreApplication::processEvents();
        EXPECT_NE(k.value(w.c()), before);
        EXPECT_EQ(w.camera(), camera) << "the picture turned";
    }

    // The canvas keeps its keys: Left and Up turn the picture.
    Window w;
    w.focus(w.window.canvas());
    for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Up}) {
        const auto camera = w.camera();
        QTest::keyClick(w.window.canvas(), key);
        EXPECT_NE(w.camera(), camera) << "key " << key;
    }
}

// Every control's and menu's letter is its own: no Alt+letter is shared, so
// each reaches its control at the first press.
TEST(ExplorerKeys, NoTwoControlsShareAMnemonic) {
    Window w;
    std::map<QChar, QString> owner;
    QStringList doubled;
    const auto take = [&](const QString& text) {
        const QChar letter = mnemonic(text);
        if (letter.isNull()) return;
        const auto [at, fresh] = owner.emplace(letter, text);
        if (!fresh)
            doubled << QStringLiteral("%1: \"%2\" and \"%3\"").arg(letter, at->second, text);
    };
    for (QAction* menu : w.window.menuBar()->actions())
        take(menu->text());
    for (QWidget* child : w.window.findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(child); label && label->buddy())
            take(label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(child))
            take(button->text());
        else if (auto* box = qobject_cast<QGroupBox*>(child))
            take(box->title());
    }
    EXPECT_TRUE(doubled.isEmpty()) << doubled.join(QStringLiteral("; ")).toStdString();
    // Play turns into Pause: the letter stays.
    EXPECT_EQ(mnemonic(w.c().play->text()), QLatin1Char('P'));
    w.c().play->click();
    ASSERT_TRUE(w.window.playing());
    EXPECT_EQ(mnemonic(w.c().play->text()), QLatin1Char('P'));
    w.window.toggle_play();
}

// The superposition table's buttons from the keyboard: by their letters,
// and by Space once Tab has brought the focus to them.
TEST(ExplorerKeys, AddAndRemoveTermFromTheKeyboard) {
    Window w;
    explorer::TermsTable& t = *w.c().terms;
    ASSERT_EQ(t.row_count(), 2);
    const auto letter_key = [](QPushButton* b) {
        const QChar letter = mnemonic(b->text());
        EXPECT_FALSE(letter.isNull()) << b->text().toStdString();
        return Qt::Key(Qt::Key_A + (letter.unicode() - u'A'));
    };

    w.focus(w.c().state);
    QTest::keyClick(&w.window, letter_key(t.add_button()), Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.row_count() == 3; }, 2000)) << "Add Term by letter";
    QTest::keyClick(&w.window, letter_key(t.remove_button()), Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.row_count() == 2; }, 2000))
        << "Remove Term by letter";

    w.focus(t.add_button());
    QTest::keyClick(t.add_button(), Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.row_count() == 3; }, 2000)) << "Space on Add Term";
    w.focus(t.remove_button());
    QTest::keyClick(t.remove_button(), Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.row_count() == 2; }, 2000))
        << "Space on Remove Term";
}

// Space belongs to the focused button or check box; Play and Pause keep a
// key of their own, which works wherever the focus is.
TEST(ExplorerKeys, SpacePressesTheFocusedControl) {
    Window w;
    QCheckBox* grid = w.c().grid;
    const bool was = grid->isChecked();
    w.focus(grid);
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_NE(grid->isChecked(), was);
    EXPECT_FALSE(w.window.playing());

    QAction* play = nullptr;
    for (QAction* a : w.window.findChildren<QAction*>())
        if (a->text().remove(QLatin1Char('&')).startsWith(QStringLiteral("Play")) &&
            !a->shortcut().isEmpty())
            play = a;
    ASSERT_NE(play, nullptr);
    const QKeySequence key = play->shortcut();
    EXPECT_NE(key, QKeySequence(Qt::Key_Space)) << key.toString().toStdString();
    // The button's tip names the key.
    EXPECT_TRUE(w.c().play->toolTip().contains(key.toString(QKeySequence::NativeText)))
        << w.c().play->toolTip().toStdString();
    for (QWidget* at :
         {static_cast<QWidget*>(w.window.canvas()), static_cast<QWidget*>(w.c().state)}) {
        SCOPED_TRACE(at->objectName().toStdString() + " " + at->metaObject()->className());
        w.focus(at);
        const bool playing = w.window.playing();
        QTest::keySequence(at, key);
        EXPECT_NE(w.window.playing(), playing);
    }
    if (w.window.playing()) w.window.toggle_play();
}

// The window's Ctrl shortcuts work while the focus is in a text field.
TEST(ExplorerKeys, WindowShortcutsWorkFromTextFields) {
    struct Case {
        const char* what;
        std::function<QAction*(const explorer::Controls&)> action;
    };
    const Case cases[] = {
        {"Save Picture", [](auto& c) { return c.save_picture; }},
        {"Export Data", [](auto& c) { return c.export_data; }},
    };
    Window w;
    for (QWidget* field :
         {static_cast<QWidget*>(w.c().state), static_cast<QWidget*>(w.c().resolution)}) {
        for (const Case& k : cases) {
            QAction* a = k.action(w.c());
            SCOPED_TRACE(std::string(k.what) + " from " + field->metaObject()->className());
            ASSERT_FALSE(a->shortcut().isEmpty());
            w.focus(field);
            QSignalSpy triggered(a, &QAction::triggered);
            QTest::keySequence(field, a->shortcut());
            EXPECT_EQ(triggered.count(), 1);
        }
    }

    // Which Ctrl keys a line edit keeps for editing depends on the platform's
    // key scheme (Ctrl+E ends the line under X11, not offscreen): a window
    // action on Ctrl+Z, the line edit's Undo everywhere, shows the same
    // contest on any platform.
    auto* contested = new QAction(&w.window);
    contested->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    w.window.addAction(contested);
    w.focus(w.c().state);
    QSignalSpy triggered(contested, &QAction::triggered);
    QTest::keySequence(w.c().state, contested->shortcut());
    EXPECT_EQ(triggered.count(), 1) << "a key the line edit also takes";
}

} // namespace
