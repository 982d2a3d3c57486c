#include "app/progress_window.h"

#include "app/palette.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace app {

namespace {
int clamp_to_int(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<int>::max()));
}
} // namespace

ProgressWindow::ProgressWindow(std::int64_t R) {
    palette::setup_window(this, QStringLiteral("Progress"), 400, 100, 100, 100);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    label_ = new QLabel(this);
    label_->setContentsMargins(0, 10, 0, 10);
    bar_ = new QProgressBar(this);
    bar_->setFixedWidth(300);
    bar_->setTextVisible(false);
    bar_->setRange(0, clamp_to_int(2 * R + 1));
    bar_->setValue(0);
    layout->addWidget(label_, 0, Qt::AlignHCenter);
    layout->addWidget(bar_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

bool ProgressWindow::slice_done(std::int64_t i, std::int64_t two_r) {
    if (closed_) return false;
    bar_->setValue(clamp_to_int(i));
    // QProgressBar repaints itself only once the fill has grown by a whole
    // style chunk, so on a long run the bar would trail its label by up to a
    // chunk. It is asked to repaint at every slice instead; the round of
    // events below paints it.
    bar_->update();
    label_->setText(QStringLiteral("Calculating....(%1 / %2)").arg(i).arg(two_r));
    // The label's colours and font are made what they must be at every
    // slice, but set only where they differ: setting a style sheet, even the
    // one the label has, parses it again and restyles the label, which took
    // longer than sampling the slice (a second of a press at resolution 200).
    const QString sheet =
        QStringLiteral("QLabel { background-color: %1; color: %2; }")
            .arg(QLatin1String(palette::background), QLatin1String(palette::text_colour));
    if (label_->styleSheet() != sheet) label_->setStyleSheet(sheet);
    QFont f(QString::fromLatin1(palette::font_family));
    f.setPointSize(12);
    f.setBold(true);
    if (label_->font() != f) label_->setFont(f);
    QCoreApplication::processEvents();
    return !closed_;
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    // Closing the window stops the sampling; the pass starts over at the
    // condition window with every condition as it was.
    closed_ = true;
    event->accept();
}

} // namespace app
