#pragma once
// The first window of every pass: the orbital, the data range and the
// resolution, taken by "Calculation".

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace app {

class Dialogs;
struct State;

class ConditionWindow : public QWidget {
    Q_OBJECT
  public:
    ConditionWindow(State& state, Dialogs& dialogs);

    // The command of "Calculation": stores the choice, checks it, and closes
    // the window when it passes.
    void get_condition();
    bool accepted() const { return accepted_; }

    // How much memory this machine can give; tests replace it.
    std::function<std::uint64_t()> available_memory;

    QLabel* Title_label;
    QLabel* radiobutton_label;
    std::array<QRadioButton*, 30> type_buttons{}; // type_button1 .. type_button30
    QButtonGroup* selection;
    QLabel* parameter_label;
    QLabel* max_r_label;
    QLineEdit* max_r_in;
    QLabel* max_r_unit_label;
    QLabel* resolution_label;
    QLineEdit* resolution_in;
    QPushButton* calculation_button;

  signals:
    void finished();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    State& state_;
    Dialogs& dialogs_;
    bool accepted_ = false;
    bool finished_ = false;
};

enum class ConditionOutcome { accepted, closed };

// Builds the window, runs its event loop until "Calculation" is accepted or the
// window is closed by its frame, and destroys it.
ConditionOutcome run_condition_window(State& state, Dialogs& dialogs);

} // namespace app
