/*
 * Pushes the windows to their limits: presses queued faster than they are handled, resolutions at
 * and beyond the memory bound, and data ranges from 1e-6 to 1e6. The windows work on one State:
 * the condition window stores the inputs, run_sampler fills s.array, and the output window turns
 * that array into s.current_fig. FakeDialogs collects the boxes, so a test can tell an expected
 * refusal from an unexpected error.
 */
#include "app/condition_window.h"
#include "app/output_window.h"
#include "app/progress_window.h"
#include "app/retry_loop.h"
#include "app/state.h"
#include "core/memory_guard.h"
#include "fake_dialogs.h"
#include "plot/figure.h"
#include "plot_widgets/figure_canvas.h"
#include "sampled_state.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

using namespace app;
using core::bytes_needed;
using core::memory_refusal;

namespace {

// The same 100.0 goes to pixel_size and to render, so the image has the size of what is drawn into
// it.
QImage render(const plot::Figure& fig) {
    QImage img(fig.pixel_size(100.0), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    fig.render(p, 100.0);
    return img;
}

// The mask drops the alpha byte, so only pure white counts: the title's colour does, while the
// grey 0x999999 and yellow 0xcccc00 of the 3D axes do not.
bool has_white(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xffffff) == 0xffffff) return true;
    return false;
}

} // namespace

TEST(Faults, ViewButtonsPressedOverAndOver) {
    State s = sampled_state(5, 20.0, 12);
    FakeDialogs d;
    OutputWindow w(s, d);
    w.show();
    // Presses queued faster than the pictures are drawn run one after the
    // other; the last one's picture is the one shown, and old canvases go.
    QPushButton* buttons[] = {w.threed_button, w.threes_button, w.xy_button, w.yz_button,
                              w.xz_button};
    // Queued clicks only wait in the event queue; all 20 of them, and the one after the loop, run
    // inside processEvents below.
    for (int round = 0; round < 4; ++round)
        for (auto* b : buttons)
            QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
    // The loop ends on the xz view, so this extra click is what makes "3D" the expected kind at
    // the end.
    QMetaObject::invokeMethod(w.threes_button, "click", Qt::QueuedConnection);
    QApplication::processEvents();
    // processEvents leaves the events of deleteLater waiting. Sending them here removes the
    // replaced canvases before the count below.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(d.boxes.empty());
    EXPECT_EQ(s.visual_type, "3D");
    ASSERT_NE(s.current_fig, nullptr);
    EXPECT_EQ(w.canvas()->figure(), s.current_fig);
    EXPECT_EQ(w.findChildren<plot::FigureCanvas*>().size(), 1);
}

TEST(Faults, ResolutionBeyondThisMachineIsRefusedBeforeAllocating) {
    State s;
    FakeDialogs d;
    ConditionWindow w(s, d); // the real amount of memory
    w.resolution_in->setText("100000");
    w.calculation_button->click();
    EXPECT_FALSE(w.accepted());
    ASSERT_EQ(d.boxes.size(), 1u);
    EXPECT_EQ(d.boxes[0].title, "Error");
    // What it would need is known; what this machine has free is not.
    const std::string message = d.boxes[0].message.toStdString();
    // rfind from position 0 matches only at the start of the message. The size follows from
    // 200001^3 points, about 8.0e15, at some 32 bytes each: 256 PB.
    EXPECT_EQ(message.rfind("Resolution 100000 needs about 256 PB of memory, but only ", 0), 0u)
        << message;
    EXPECT_TRUE(message.ends_with(" is available. Please choose a smaller resolution.")) << message;
    EXPECT_TRUE(s.array.empty());
}

// Finds the bound by asking the guard directly, then checks that the window refuses one step above
// it and accepts the bound itself, and that sampling and all five views work at that size.
TEST(Faults, LargestResolutionThatFitsWorks) {
    // With 120 MB to spare for the table and the views' share.
    const std::uint64_t available = 120'000'000;
    // Counted up to a bound: a guard that never refuses fails here instead of
    // counting on for ever.
    std::int64_t largest = 1;
    // Stops at the last resolution whose successor is refused. At roughly 32 bytes a point that is
    // near 77: 155^3 points take about 119 MB, while 157^3 for 78 take about 124 MB.
    while (largest < 10000 && memory_refusal(largest + 1, available).empty())
        ++largest;
    ASSERT_LT(largest, 10000) << "120 MB was never too little";
    EXPECT_LE(*bytes_needed(largest), available);
    EXPECT_GT(*bytes_needed(largest + 1), available);
    EXPECT_GE(*bytes_needed(largest), 8 * std::pow(2 * largest + 1, 3)); // at least the table

    State s;
    FakeDialogs d;
    {
        ConditionWindow w(s, d);
        w.available_memory = [=] { return available; };
        w.resolution_in->setText(QString::number(largest + 1));
        w.calculation_button->click();
        EXPECT_FALSE(w.accepted());
        ASSERT_EQ(d.boxes.size(), 1u);
        const std::string message = d.boxes[0].message.toStdString();
        const std::string opening = "Resolution " + std::to_string(largest + 1) + " needs about ";
        EXPECT_EQ(message.rfind(opening, 0), 0u) << message;
        EXPECT_TRUE(message.ends_with(
            " of memory, but only 120 MB is available. Please choose a smaller resolution."))
            << message;
        w.resolution_in->setText(QString::number(largest));
        w.calculation_button->click();
        EXPECT_TRUE(w.accepted());
    }
    // Drops the expected refusal, so that the check at the end covers only the sampling and the
    // views.
    d.boxes.clear();
    // The progress moves slice by slice to the end.
    std::vector<QString> texts;
    // run_sampler returns only when the sampling is over, so its progress window can be watched
    // only from events handled meanwhile. A timer of interval 0 fires whenever the event loop gets
    // a turn.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<ProgressWindow*>(t); p && p->isVisible())
                texts.push_back(p->label()->text());
    });
    poll.start(0);
    ASSERT_EQ(run_sampler(s, d), SamplingOutcome::done);
    poll.stop();
    EXPECT_EQ(s.array.n(), static_cast<std::size_t>(2 * largest + 1));
    ASSERT_GT(texts.size(), 10u);
    // Both places take the same number. The count ends at 2 * largest, one less than the samples
    // on an axis: a resolution of 77 would end on 154 / 154 with 155 samples.
    EXPECT_EQ(texts.back(), QStringLiteral("Calculating....(%1 / %1)").arg(2 * largest));
    // Every view answers.
    s.colour_scale = views::make_colour_scale();
    OutputWindow w(s, d);
    for (auto view :
         {&OutputWindow::threed_visual, &OutputWindow::threes_visual, &OutputWindow::xy_visual,
          &OutputWindow::yz_visual, &OutputWindow::xz_visual}) {
        // Cleared before each view, so a figure left by the previous one cannot pass for this
        // one's.
        s.current_fig.reset();
        (w.*view)();
        EXPECT_NE(s.current_fig, nullptr);
    }
    EXPECT_TRUE(d.boxes.empty());
}

TEST(Faults, ExtremeDataRangesDrawWithoutNanAndWithTitles) {
    // All three ranges lie above the 1e-30 below which the 3D views change their units, so they
    // are drawn as plain numbers.
    for (const double max_r : {1e-6, 1.0, 1e6}) {
        SCOPED_TRACE(max_r);
        State s = sampled_state(5, max_r, 10);
        for (double v : s.array.values())
            ASSERT_TRUE(std::isfinite(v));
        FakeDialogs d;
        OutputWindow w(s, d);
        for (const char* third : {"-1", "1", "0"}) {
            // The 3rd Axis at its bounds, -max_r and max_r, and the middle.
            w.third_axis_in->setText(QString::fromStdString(number_text(std::atof(third) * max_r)));
            for (auto view :
                 {&OutputWindow::threed_visual, &OutputWindow::threes_visual,
                  &OutputWindow::xy_visual, &OutputWindow::yz_visual, &OutputWindow::xz_visual}) {
                s.current_fig.reset();
                (w.*view)();
                ASSERT_NE(s.current_fig, nullptr);
                EXPECT_TRUE(has_white(render(*s.current_fig))); // the title
            }
            EXPECT_TRUE(std::isfinite(s.third_axis_rev));
        }
        // The offsets -max_r and max_r themselves count as within range: no view answered them
        // with a box.
        EXPECT_TRUE(d.boxes.empty());
    }
}
