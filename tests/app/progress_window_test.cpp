// The progress bar keeps up with its label: after every reported slice the
// bar has been painted at that slice's value, not a chunk behind it.
#include "app/progress_window.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace {
// Remembers the bar's value at each of its paints.
class PaintWatch : public QObject {
  public:
    explicit PaintWatch(QProgressBar* bar) : bar_(bar) { bar->installEventFilter(this); }
    int painted = -1;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == bar_ && event->type() == QEvent::Paint) painted = bar_->value();
        return false;
    }

  private:
    QProgressBar* bar_;
};
} // namespace

TEST(ProgressWindow, TheBarIsPaintedAtEverySlice) {
    const std::int64_t R = 250; // 501 slices on a 300 pixel bar: under a pixel a slice
    app::ProgressWindow w(R);
    w.show();
    PaintWatch watch(w.bar());
    for (std::int64_t i = 0; i <= 2 * R; ++i) {
        ASSERT_TRUE(w.slice_done(i, 2 * R));
        ASSERT_EQ(w.bar()->value(), i);
        ASSERT_EQ(watch.painted, i) << "label " << w.label()->text().toStdString();
    }
}
