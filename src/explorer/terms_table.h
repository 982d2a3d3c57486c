#pragma once
// The superposition table of the State group: one row a term, its
// coefficient (as magnitude and phase in degrees, or as real and imaginary
// parts, one switch for the table) and its basis state (one basis of the
// state grammar: 2p_z, (3,2,-1), |3,2,-1>, sp3:2). The rows write a state
// text in that grammar, "0.7@90*2p_x + 0.7*3d_xy", which the window puts in
// its state line; a state typed there fills the rows.

#include "orbitals/state.h"

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace explorer {

class TermsTable : public QWidget {
    Q_OBJECT
  public:
    // The two ways of writing a coefficient, as the switch offers them.
    enum class Form { polar = 0, cartesian = 1 };
    struct Row {
        QDoubleSpinBox* a = nullptr; // the magnitude, or the real part
        QDoubleSpinBox* b = nullptr; // the phase in degrees, or the imaginary part
        QLineEdit* basis = nullptr;
    };

    explicit TermsTable(QWidget* parent = nullptr);

    // The rows from `s` (one a term, the coefficients as they stand), without
    // a signal.
    void show_state(const orbitals::State& s);
    // The state the rows write, in the state grammar; empty while a basis
    // field holds a fault (shown at that field).
    std::optional<QString> state_text() const;

    int row_count() const { return static_cast<int>(rows_.size()); }
    const Row& row(int k) const { return rows_[static_cast<std::size_t>(k)]; }
    QComboBox* form_switch() const { return form_; }
    QPushButton* add_button() const { return add_; }
    QPushButton* remove_button() const { return remove_; }
    QLabel* fault() const { return fault_; }
    Form form() const;

  public slots:
    // A row after the last (coefficient 0 and the basis 1s: the state is
    // unchanged until it is given a coefficient), up to 16.
    void add_row();
    // The row holding the keyboard focus, or else the last; one row stays.
    void remove_row();

  signals:
    // A row was edited (or added or removed) and the rows write a state.
    void edited(const QString& state_text);

  private:
    void set_rows(int count);
    void set_coefficient(const Row& r, std::complex<double> c) const;
    std::complex<double> coefficient(const Row& r) const;
    void form_changed();
    void changed();
    // The basis of `text`, or why not (shown at the field).
    std::optional<orbitals::Basis> basis_of(const QString& text, QString& fault) const;
    void update_buttons();

    QComboBox* form_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QLabel* a_head_ = nullptr;
    QLabel* b_head_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    QLabel* fault_ = nullptr;
    std::vector<Row> rows_;
    Form shown_form_ = Form::polar; // the form the spin boxes hold now
    bool filling_ = false;          // rows being set from a state: no signal
};

// A coefficient in the state grammar, without the sign that joins its term
// (returned apart: true when the term is subtracted): "0.6", "0.8i",
// "(0.6+0.8i)", "0.7@90". In the polar form a phase of 0 or 180 degrees
// writes a plain number.
struct CoefficientText {
    bool minus = false;
    QString text;
};
CoefficientText coefficient_text(double a, double b, TermsTable::Form form);

} // namespace explorer
