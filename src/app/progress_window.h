#pragma once
// The window that counts the finished x-slices while the samples are taken.

#include <QWidget>
#include <cstdint>

class QLabel;
class QProgressBar;

namespace app {

class ProgressWindow : public QWidget {
    Q_OBJECT
  public:
    // For resolution R: the bar's maximum is 2R+1.
    explicit ProgressWindow(std::int64_t R);

    // After x-slice i of 0 .. two_r: bar value, label text and style, then one
    // round of the window system's pending events. Returns false once the user
    // has closed the window, which cancels the sampling.
    bool slice_done(std::int64_t i, std::int64_t two_r);

    QLabel* label() const { return label_; }
    QProgressBar* bar() const { return bar_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QLabel* label_;
    QProgressBar* bar_;
    bool closed_ = false;
};

} // namespace app
