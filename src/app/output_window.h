#pragma once
// The last window of every pass: the controls of the five views, the figure
// area where their pictures show, and "Save Fig", "ReTry" and "QUIT".

#include "app/view_frame.h"

#include <QWidget>
#include <memory>

class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace plot {
class Figure;
class FigureCanvas;
} // namespace plot

namespace app {

class Dialogs;
struct State;

class OutputWindow : public QWidget {
    Q_OBJECT
  public:
    // Builds the window and its controls, with `current_fig` cleared first.
    // It does not draw: run_output_window draws the first dot cloud.
    OutputWindow(State& state, Dialogs& dialogs);

    // The commands of the buttons.
    void threed_visual();
    void threes_visual();
    void xy_visual();
    void yz_visual();
    void xz_visual();
    void save();
    void retry();
    void end();

    // The figure area: fractions of the window, rounded to whole pixels.
    QRect figure_area() const;
    plot::FigureCanvas* canvas() const { return canvas_; }

    QLabel* drange_label;
    QLineEdit* drange_in;
    QLabel* drange_unit_label;
    QLabel* isovalue_label;
    QLineEdit* isovalue_in;
    QLabel* isovalue_unit_label;
    QLabel* radiobuttonG_label;
    QButtonGroup* selectionG;
    QRadioButton* grid_button1;
    QRadioButton* grid_button2;
    QLabel* radiobuttonA_label;
    QButtonGroup* selectionA;
    QRadioButton* axis_button1;
    QRadioButton* axis_button2;
    QFrame* separator1;
    QPushButton* threed_button;
    QLabel* dot_size_label;
    QLineEdit* dot_size_in;
    QLabel* dot_size_unit_label;
    QPushButton* threes_button;
    QLabel* opacity_label;
    QLineEdit* opacity_in;
    QLabel* opacity_unit_label;
    QFrame* separator2;
    QPushButton* xy_button;
    QPushButton* yz_button;
    QPushButton* xz_button;
    QLabel* third_axis_label;
    QLineEdit* third_axis_in;
    QLabel* third_axis_unit_label;
    QPushButton* save_button;
    QPushButton* retry_button;
    QPushButton* quit_button;

  signals:
    void finished();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void run_view(ViewKind kind);
    void show_figure(std::shared_ptr<plot::Figure> figure);
    void finish(int retry_flag);

    State& state_;
    Dialogs& dialogs_;
    plot::FigureCanvas* canvas_ = nullptr;
    bool finished_ = false;
};

// Builds the window, draws the dot cloud at once, runs the window's event loop
// until "ReTry", "QUIT" or its close request, and destroys it.
void run_output_window(State& state, Dialogs& dialogs);

} // namespace app
