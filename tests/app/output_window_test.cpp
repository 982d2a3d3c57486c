#include "app/condition_window.h"
#include "app/output_window.h"
#include "app/progress_window.h"
#include "app/retry_loop.h"
#include "app/state.h"
#include "fake_dialogs.h"
#include "plot/axes3d.h"
#include "plot_widgets/figure_canvas.h"
#include "sampled_state.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace app;

namespace {

// A state as it is after "Calculation" with the default texts and sampling.

template <class W> W* find_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<W*>(w); t && t->isVisible()) return t;
    return nullptr;
}

// Runs `steps` one after the other from the event loops the program runs;
// each step is retried until it returns true. A step that finds nothing to act
// on for `patience`, or a program still running that long after the last step,
// fails the test; the driver then ends the program (no further pass, every
// window closed), so a window that never comes cannot hang the run.
struct Driver {
    using Clock = std::chrono::steady_clock;
    State& state;
    std::deque<std::function<bool()>> steps;
    const std::size_t total;
    const std::chrono::milliseconds patience;
    Clock::time_point deadline;
    bool gave_up = false;
    QTimer timer;
    Driver(State& s, std::deque<std::function<bool()>> st,
           std::chrono::milliseconds patience = std::chrono::seconds(60))
        : state(s), steps(std::move(st)), total(steps.size()), patience(patience),
          deadline(Clock::now() + patience) {
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
        timer.start(5);
    }

    void tick() {
        if (gave_up) return end_program();
        if (!steps.empty() && steps.front()()) {
            steps.pop_front();
            deadline = Clock::now() + patience;
            return;
        }
        if (Clock::now() < deadline) return;
        if (steps.empty())
            ADD_FAILURE() << "every step ran, but the program was still running "
                          << patience.count() << " ms after the last";
        else
            ADD_FAILURE() << "step " << total - steps.size() + 1 << " of " << total
                          << " found nothing to act on for " << patience.count() << " ms";
        gave_up = true;
        end_program();
    }

    // No pass after this one, conditions that sample at once should the
    // condition window be open, and every window closed: the close request is
    // QUIT for the output window and cancels the progress window's sampling.
    void end_program() {
        state.RetryFlag = 0;
        state.max_r = Number::of_int(1);
        state.resolution = 1;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) w->close();
    }
};

} // namespace

TEST(OutputWindow, LayoutAndFirstFields) {
    State s = sampled_state();
    FakeDialogs d;
    OutputWindow w(s, d);
    EXPECT_EQ(w.windowTitle(), "Atomic Orbital");
    EXPECT_EQ(w.size(), QSize(600, 750));
    EXPECT_EQ(w.drange_in->text(), "30.0");
    EXPECT_EQ(w.isovalue_in->text(), "2");
    EXPECT_EQ(w.dot_size_in->text(), "0.5");
    EXPECT_EQ(w.opacity_in->text(), "30");
    EXPECT_EQ(w.third_axis_in->text(), "0");
    EXPECT_EQ(w.drange_unit_label->text(), QString::fromUtf8("( \uff5e30.0 )"));
    EXPECT_EQ(w.third_axis_unit_label->text(), QString::fromUtf8("(-30.0\uff5e30.0)"));
    EXPECT_EQ(w.isovalue_unit_label->text(), QString::fromUtf8("(1\uff5e10 % vs.max)"));
    EXPECT_EQ(w.dot_size_unit_label->text(), QString::fromUtf8("(0.1\uff5e10)"));
    EXPECT_EQ(w.selectionG->checkedId(), 0);
    EXPECT_EQ(w.selectionA->checkedId(), 1);
    EXPECT_EQ(w.threes_button->pos(), QPoint(344, 85));
    EXPECT_EQ(w.quit_button->pos(), QPoint(514, 703));
    EXPECT_EQ(w.separator2->geometry(), QRect(30, 124, 540, 1));
    EXPECT_EQ(w.third_axis_in->pos(), QPoint(410, 138));
    EXPECT_EQ(w.figure_area(), QRect(47, 180, 507, 507));
    EXPECT_EQ(s.current_fig, nullptr);
}

TEST(OutputWindow, FigureAreaFollowsTheWindowControlsStay) {
    State s = sampled_state();
    FakeDialogs d;
    OutputWindow w(s, d);
    w.show();
    w.threed_visual();
    ASSERT_NE(w.canvas(), nullptr);
    w.resize(800, 1000);
    EXPECT_EQ(w.figure_area(), QRect(62, 240, 676, 676));
    EXPECT_EQ(w.canvas()->geometry(), w.figure_area());
    EXPECT_EQ(w.quit_button->pos(), QPoint(514, 703));
}

TEST(OutputWindow, RefusedViewKeepsPictureAndFigure) {
    State s = sampled_state();
    FakeDialogs d;
    OutputWindow w(s, d);
    w.xy_visual();
    const auto plane = s.current_fig;
    ASSERT_NE(plane, nullptr);
    auto* canvas = w.canvas();
    w.opacity_in->setText("150");
    w.threes_visual();
    EXPECT_TRUE(d.out_of_range_shown());
    EXPECT_EQ(s.current_fig, plane);
    EXPECT_EQ(w.canvas(), canvas);
    EXPECT_EQ(s.visual_type, "3D");
}

TEST(RetryLoop, PassesRememberWhatWasReadAndQuitEnds) {
    State s;
    FakeDialogs d;
    int passes = 0;
    Driver drive(s, {
                        [&] { // first condition window: defaults shown, a small resolution
                            auto* w = find_window<ConditionWindow>();
                            if (!w) return false;
                            EXPECT_EQ(w->max_r_in->text(), "30");
                            w->resolution_in->setText("8");
                            w->calculation_button->click();
                            return true;
                        },
                        [&] { // first output window: the dot cloud was drawn at opening
                            auto* w = find_window<OutputWindow>();
                            if (!w) return false;
                            ++passes;
                            EXPECT_EQ(s.visual_type, "3D");
                            EXPECT_NE(s.current_fig, nullptr);
                            EXPECT_EQ(w->drange_in->text(), "30.0");
                            EXPECT_EQ(w->isovalue_in->text(), "2");
                            w->dot_size_in->setText("20"); // refused, but remembered
                            w->threed_visual();
                            w->grid_button1->setChecked(true); // chosen but never read
                            w->retry_button->click();
                            return true;
                        },
                        [&] {
                            auto* w = find_window<ConditionWindow>();
                            if (!w) return false;
                            EXPECT_EQ(w->max_r_in->text(), "30.0");
                            EXPECT_EQ(w->resolution_in->text(), "8");
                            w->calculation_button->click();
                            return true;
                        },
                        [&] { // opening dot cloud refused by the remembered Dot Size
                            auto* w = find_window<OutputWindow>();
                            if (!w) return false;
                            ++passes;
                            EXPECT_EQ(w->dot_size_in->text(), "20.0");
                            EXPECT_EQ(w->isovalue_in->text(), "2.0");
                            EXPECT_EQ(w->selectionG->checkedId(), 0);
                            EXPECT_EQ(s.current_fig, nullptr);
                            EXPECT_TRUE(d.out_of_range_shown());
                            w->close(); // the close request is QUIT
                            return true;
                        },
                    });
    run_program(s, d);
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(s.RetryFlag, 0);
    EXPECT_TRUE(drive.steps.empty());
}

TEST(RetryLoop, ConditionWindowClosedByItsFrame) {
    // Before any press: the pass goes on with the start values. After a
    // refused press: the window opens again instead of sampling them.
    State s;
    FakeDialogs d;
    int condition_windows = 0;
    Driver drive(s, {
                        [&] {
                            auto* w = find_window<ConditionWindow>();
                            if (!w) return false;
                            ++condition_windows;
                            w->resolution_in->setText("4");
                            w->close(); // typed but never pressed: dropped
                            return true;
                        },
                        [&] {
                            auto* w = find_window<OutputWindow>();
                            if (!w) return false;
                            EXPECT_EQ(s.resolution, 50);
                            EXPECT_EQ(w->drange_in->text(), "30");
                            EXPECT_EQ(s.orbital_type_save, "1s");
                            w->retry_button->click();
                            return true;
                        },
                        [&] {
                            auto* w = find_window<ConditionWindow>();
                            if (!w) return false;
                            ++condition_windows;
                            w->max_r_in->setText("-5");
                            w->calculation_button->click(); // refused with the box
                            w->close();
                            return true;
                        },
                        [&] {
                            auto* w = find_window<ConditionWindow>();
                            if (!w) return false;
                            ++condition_windows;
                            EXPECT_EQ(w->max_r_in->text(), "-5.0");
                            w->max_r_in->setText("10");
                            w->resolution_in->setText("3");
                            w->calculation_button->click();
                            return true;
                        },
                        [&] {
                            auto* w = find_window<OutputWindow>();
                            if (!w) return false;
                            EXPECT_EQ(s.array.n(), 7u);
                            w->quit_button->click();
                            return true;
                        },
                    });
    run_program(s, d);
    EXPECT_EQ(condition_windows, 3);
    EXPECT_TRUE(drive.steps.empty());
}

TEST(RetryLoop, ClosingTheProgressWindowGoesBackToTheConditions) {
    State s;
    FakeDialogs d;
    int condition_windows = 0;
    Driver drive(s, {
                        [&] {
                            auto* w = find_window<ConditionWindow>();
                            if (!w) return false;
                            ++condition_windows;
                            w->selection->button(5)->setChecked(true);
                            // Long enough to be caught mid-way. The window is told there is
                            // memory to spare: only the slices sampled before the close are
                            // ever touched, so this runs alike on any machine.
                            w->available_memory = [] { return std::uint64_t{1} << 40; };
                            w->resolution_in->setText("200");
                            w->calculation_button->click();
                            EXPECT_TRUE(w->accepted());
                            EXPECT_TRUE(d.boxes.empty());
                            return true;
                        },
                        [&] {
                            auto* p = find_window<ProgressWindow>();
                            if (!p) return false;
                            EXPECT_EQ(p->windowTitle(), "Progress");
                            EXPECT_EQ(p->bar()->maximum(), 401);
                            EXPECT_TRUE(p->label()->text().startsWith("Calculating....("));
                            p->close();
                            return true;
                        },
                        [&] {
                            auto* w = find_window<ConditionWindow>();
                            if (!w) return false;
                            ++condition_windows;
                            EXPECT_EQ(w->selection->checkedId(), 5);
                            EXPECT_EQ(w->resolution_in->text(), "200");
                            w->resolution_in->setText("2");
                            w->calculation_button->click();
                            return true;
                        },
                        [&] {
                            auto* w = find_window<OutputWindow>();
                            if (!w) return false;
                            w->end();
                            return true;
                        },
                    });
    run_program(s, d);
    EXPECT_EQ(condition_windows, 2);
    EXPECT_TRUE(drive.steps.empty());
}

namespace {
// A drive whose one step never finds anything to act on, and one whose program
// goes on after its last step; each gives up after a fifth of a second.
void drive_a_step_that_never_acts() {
    State s;
    FakeDialogs d;
    Driver drive(s, {[] { return false; }}, std::chrono::milliseconds(200));
    run_program(s, d);
}
void drive_past_the_last_step() {
    State s;
    FakeDialogs d;
    Driver drive(s, {[] { return find_window<ConditionWindow>() != nullptr; }},
                 std::chrono::milliseconds(200));
    run_program(s, d);
}
} // namespace

TEST(RetryLoop, AStalledDriveFailsTheTestAndEndsTheProgram) {
    EXPECT_NONFATAL_FAILURE(drive_a_step_that_never_acts(), "step 1 of 1 found nothing to act on");
    EXPECT_NONFATAL_FAILURE(drive_past_the_last_step(),
                            "every step ran, but the program was still running");
}

TEST(OutputWindow, DraggingTurnsTheThreeDPictureThatSaveWrites) {
    State s = sampled_state(5, 20.0, 8);
    FakeDialogs d;
    OutputWindow w(s, d);
    w.show();
    w.threes_visual();
    auto* ax = dynamic_cast<plot::Axes3D*>(s.current_fig->axes());
    ASSERT_NE(ax, nullptr);
    const plot::Camera before = ax->camera();
    QWidget* canvas = w.canvas();
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(canvas, QPoint(160, 130));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(160, 130));
    EXPECT_NE(ax->camera(), before); // the current figure itself turned
    // A plane picture does not turn.
    w.xy_visual();
    const QImage still = w.canvas()->grab().toImage();
    QTest::mousePress(w.canvas(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(w.canvas(), QPoint(200, 200));
    QTest::mouseRelease(w.canvas(), Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_EQ(w.canvas()->grab().toImage(), still);
}
