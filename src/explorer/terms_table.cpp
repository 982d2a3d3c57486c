/*
 * Turns rows of number boxes and basis fields into one state text, and fills them again from a
 * parsed state. An edit in a row reaches changed(), which has state_text() check and join the rows
 * and emits edited() only when that gives a text. Filling goes the other way through show_state(),
 * with filling_ raised so that nothing is emitted. Two records of the coefficient form are kept:
 * the switch says which is wanted, shown_form_ which one the boxes hold, and they differ only
 * while form_changed() converts the values.
 */
#include "explorer/terms_table.h"

#include "explorer/scene.h"
#include "orbitals/state_parse.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <complex>
#include <numbers>

namespace explorer {

namespace {

// Shown with six decimals: a coefficient typed in the state line with more
// keeps its own digits there until a row is edited.
constexpr int decimals = 6;
// The bound on a magnitude and on either part; a spin box pulls a value set beyond its range back
// to the nearest end.
constexpr double largest = 1000.0;

// The boxes hold values rounded to six decimals, so the shortest text that reads back stays brief:
// 0.7 gives "0.7", not "0.700000".
QString number(double v) {
    return QString::fromStdString(shortest(v));
}

constexpr const char* fault_style = "border: 1px solid #d03030;";

} // namespace

// Brings the sign out only where the whole coefficient can carry it. In polar form 0.7 at 270
// degrees folds to -90 and gives "0.7@-90", while 0.7 at 180 gives minus and "0.7". In cartesian
// form (0, -0.8) gives minus and "0.8i", but (-0.6, 0.8) has two signs to keep and gives
// "(-0.6+0.8i)" with minus false.
CoefficientText coefficient_text(double a, double b, TermsTable::Form form) {
    if (form == TermsTable::Form::polar) {
        // A negative magnitude is the opposite phase.
        if (a < 0) {
            a = -a;
            b += 180.0;
        }
        const double turned = std::remainder(b, 360.0); // -180 .. 180
        if (turned == 0.0) return {false, number(a)};
        // Either end can come out of the remainder, 180 from 180 and -180 from 540, and both mean
        // a subtracted term.
        if (std::abs(turned) == 180.0) return {true, number(a)};
        return {false, number(a) + QLatin1Char('@') + number(turned)};
    }
    if (b == 0.0) return {a < 0, number(std::abs(a))};
    if (a == 0.0) return {b < 0, number(std::abs(b)) + QLatin1Char('i')};
    return {false, QLatin1Char('(') + number(a) + (b < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
                       number(std::abs(b)) + QStringLiteral("i)")};
}

TermsTable::TermsTable(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    form_ = new QComboBox;
    form_->addItem(QStringLiteral("Magnitude and phase (\u00b0)"));
    form_->addItem(QStringLiteral("Real and imaginary parts"));
    form_->setToolTip(QStringLiteral("How the coefficients are written: magnitude and phase in "
                                     "degrees (0.7@90), or real and imaginary parts (0.7i)"));
    form_->setAccessibleName(QStringLiteral("Coefficient form"));
    auto* form_row = new QHBoxLayout;
    auto* form_label = new QLabel(QStringLiteral("C&oefficients as:"));
    form_label->setBuddy(form_);
    form_row->addWidget(form_label);
    form_row->addWidget(form_, 1);
    column->addLayout(form_row);

    grid_ = new QGridLayout;
    grid_->setContentsMargins(0, 0, 0, 0);
    a_head_ = new QLabel;
    b_head_ = new QLabel;
    grid_->addWidget(a_head_, 0, 0);
    grid_->addWidget(b_head_, 0, 1);
    grid_->addWidget(new QLabel(QStringLiteral("Basis state")), 0, 2);
    grid_->setColumnStretch(2, 1);
    column->addLayout(grid_);

    fault_ = new QLabel;
    fault_->setWordWrap(true);
    fault_->setStyleSheet(QStringLiteral("color: #d03030;"));
    fault_->setVisible(false);
    column->addWidget(fault_);

    auto* buttons = new QHBoxLayout;
    add_ = new QPushButton(QStringLiteral("&Add Term"));
    add_->setToolTip(QStringLiteral("A new row for one more term of the superposition (up to %1)")
                         .arg(orbitals::max_state_terms));
    remove_ = new QPushButton(QStringLiteral("R&emove Term"));
    remove_->setToolTip(QStringLiteral("Removes the row being edited, or else the last row"));
    // The focus stays in the row being edited when the mouse presses these.
    add_->setFocusPolicy(Qt::TabFocus);
    remove_->setFocusPolicy(Qt::TabFocus);
    buttons->addWidget(add_);
    buttons->addWidget(remove_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    connect(add_, &QPushButton::clicked, this, &TermsTable::add_row);
    connect(remove_, &QPushButton::clicked, this, &TermsTable::remove_row);
    // Connected only after the items are in: adding the first item to an empty combo box changes
    // its index, which would run form_changed() before the column heads exist.
    connect(form_, &QComboBox::currentIndexChanged, this, &TermsTable::form_changed);
    form_changed();
    // Comes last because set_rows() uses the grid, the switch and both buttons.
    set_rows(1);
}

TermsTable::Form TermsTable::form() const {
    return form_->currentIndex() == 1 ? Form::cartesian : Form::polar;
}

// Grows or shrinks at the end only, so the rows that stay keep their widgets and values. The new
// row's boxes start at 0 and its basis field empty, which state_text() passes over.
void TermsTable::set_rows(int count) {
    while (row_count() > count) {
        const Row r = rows_.back();
        rows_.pop_back();
        for (QWidget* w : {static_cast<QWidget*>(r.a), static_cast<QWidget*>(r.b),
                           static_cast<QWidget*>(r.basis)}) {
            grid_->removeWidget(w);
            // Deleted once control is back in the event loop, as this may run inside a signal or a
            // focus change that still involves the widget.
            w->deleteLater();
        }
    }
    while (row_count() < count) {
        // Grid row 0 holds the heads, so the term number counted from 1 is also its grid row.
        const int k = row_count() + 1;
        Row r;
        r.a = new QDoubleSpinBox;
        r.b = new QDoubleSpinBox;
        for (QDoubleSpinBox* box : {r.a, r.b}) {
            box->setDecimals(decimals);
            // With tracking off, valueChanged waits for Enter, a step or the loss of focus, so a
            // half-typed number is not sent out as a state.
            box->setKeyboardTracking(false);
            box->setRange(-largest, largest);
            connect(box, &QDoubleSpinBox::valueChanged, this, &TermsTable::changed);
        }
        r.basis = new QLineEdit;
        r.basis->setPlaceholderText(QStringLiteral("2p_z"));
        r.basis->setToolTip(QStringLiteral("The basis state of term %1: 2p_z, (3,2,-1), |3,2,-1> "
                                           "or sp3:2")
                                .arg(k));
        // state_text() puts a fault in place of the tool tip; this copy is what it and
        // show_state() restore.
        r.basis->setProperty("plain_tip", r.basis->toolTip());
        r.basis->setAccessibleName(QStringLiteral("Basis state %1").arg(k));
        connect(r.basis, &QLineEdit::editingFinished, this, &TermsTable::changed);
        grid_->addWidget(r.a, k, 0);
        grid_->addWidget(r.b, k, 1);
        grid_->addWidget(r.basis, k, 2);
        rows_.push_back(r);
        form_changed(); // the new row's ranges and tips
    }
    // The keyboard goes through the rows in order, then to the buttons.
    QWidget* previous = form_;
    for (const Row& r : rows_)
        for (QWidget* w : {static_cast<QWidget*>(r.a), static_cast<QWidget*>(r.b),
                           static_cast<QWidget*>(r.basis)}) {
            setTabOrder(previous, w);
            previous = w;
        }
    setTabOrder(previous, add_);
    setTabOrder(add_, remove_);
    update_buttons();
}

void TermsTable::update_buttons() {
    add_->setEnabled(row_count() < orbitals::max_state_terms);
    remove_->setEnabled(row_count() > 1);
}

// Goes by shown_form_, not form(): when the switch has just moved, form() already names the new
// form while the boxes still hold the old one.
std::complex<double> TermsTable::coefficient(const Row& r) const {
    if (shown_form_ == Form::cartesian) return {r.a->value(), r.b->value()};
    return std::polar(r.a->value(), r.b->value() * std::numbers::pi / 180.0);
}

// Writes in the form of the switch, so the boxes must already have that form's ranges. The signals
// are blocked because one coefficient takes two setValue calls, and the first would otherwise send
// out a state with half of it.
void TermsTable::set_coefficient(const Row& r, std::complex<double> c) const {
    const QSignalBlocker ba(r.a), bb(r.b);
    if (form() == Form::cartesian) {
        r.a->setValue(c.real());
        r.b->setValue(c.imag());
    } else {
        r.a->setValue(std::abs(c));
        // Zero is taken apart because std::arg of a zero with a negative real part gives pi, which
        // would show a phase of 180 for nothing.
        r.b->setValue(c == 0.0 ? 0.0 : std::arg(c) * 180.0 / std::numbers::pi);
    }
}

// Runs when the switch moves and also for each new row, where it only renews heads, ranges and
// tips and returns before converting.
void TermsTable::form_changed() {
    const Form now = form();
    // Read before any range changes, since setRange clamps: going to polar, -0.6 + 0.8i would have
    // its -0.6 raised to 0. Kept whole, it becomes 1 at 126.869898 degrees.
    std::vector<std::complex<double>> kept;
    for (const Row& r : rows_)
        kept.push_back(coefficient(r));
    const bool polar = now == Form::polar;
    a_head_->setText(polar ? QStringLiteral("Magnitude") : QStringLiteral("Re"));
    b_head_->setText(polar ? QStringLiteral("Phase (\u00b0)") : QStringLiteral("Im"));
    for (std::size_t k = 0; k < rows_.size(); ++k) {
        const Row& r = rows_[k];
        const QSignalBlocker ba(r.a), bb(r.b);
        r.a->setRange(polar ? 0.0 : -largest, largest);
        // A full turn either way, so 270 and -90 can both be typed; coefficient_text() folds them
        // to the same text.
        r.b->setRange(polar ? -360.0 : -largest, polar ? 360.0 : largest);
        r.a->setToolTip(polar
                            ? QStringLiteral("The size of term %1's coefficient").arg(k + 1)
                            : QStringLiteral("The real part of term %1's coefficient").arg(k + 1));
        r.b->setToolTip(
            polar ? QStringLiteral("The phase of term %1's coefficient, in degrees").arg(k + 1)
                  : QStringLiteral("The imaginary part of term %1's coefficient").arg(k + 1));
        r.a->setAccessibleName(r.a->toolTip());
        r.b->setAccessibleName(r.b->toolTip());
    }
    // The same coefficients in the new form: the state does not change.
    if (now == shown_form_) return;
    shown_form_ = now;
    for (std::size_t k = 0; k < rows_.size(); ++k)
        set_coefficient(rows_[k], kept[k]);
}

void TermsTable::show_state(const orbitals::State& s) {
    // While this is set changed() returns at once, so a state being shown is not sent back as an
    // edit.
    filling_ = true;
    set_rows(std::max<int>(1, static_cast<int>(s.terms.size())));
    for (std::size_t k = 0; k < s.terms.size(); ++k) {
        const Row& r = rows_[k];
        set_coefficient(r, s.terms[k].coefficient);
        r.basis->setText(QString::fromStdString(orbitals::basis_text(s.terms[k].basis)));
        r.basis->setStyleSheet(QString());
        r.basis->setToolTip(r.basis->property("plain_tip").toString());
    }
    fault_->setVisible(false);
    filling_ = false;
}

// Runs the full state parser on one field, then refuses what is more than a bare basis: "2p_x +
// 2p_y" has two terms, and a factor belongs in the number boxes. `fault` is written only on
// refusal, so the caller must pass it empty.
std::optional<orbitals::Basis> TermsTable::basis_of(const QString& text, QString& fault) const {
    const orbitals::StateParse parsed = orbitals::parse_state(text.toStdString());
    if (!parsed.state) {
        fault = QString::fromStdString(parsed.error);
        return std::nullopt;
    }
    const auto& terms = parsed.state->terms;
    if (terms.size() != 1 || terms.front().coefficient != 1.0 || !parsed.was_normalised) {
        fault = QStringLiteral("one basis state, such as 2p_z, (3,2,-1), |3,2,-1> or sp3:2; its "
                               "coefficient goes in the row's number fields");
        return std::nullopt;
    }
    return terms.front().basis;
}

// Although const, this also repaints the fields, tips and fault label. It goes on past a faulty
// row so that each bad field is marked, while the label names the first. For example, 0.7 at 90
// with 2p_x and 0.7 at 180 with 3d_xy write "0.7@90*2p_x - 0.7*3d_xy".
std::optional<QString> TermsTable::state_text() const {
    QString text, first_fault;
    bool any = false;
    for (std::size_t k = 0; k < rows_.size(); ++k) {
        const Row& r = rows_[k];
        const QString basis = r.basis->text().trimmed();
        // A magnitude of 0 is zero at any phase; in cartesian form both parts must be 0.
        const bool zero = r.a->value() == 0.0 && (form() == Form::polar || r.b->value() == 0.0);
        QString fault;
        if (basis.isEmpty()) {
            // An empty field is a fault only beside a coefficient, so a freshly added row raises
            // none. A basis that is typed is checked even when its coefficient is 0.
            if (!zero) fault = QStringLiteral("type a basis state, such as 2p_z");
        } else {
            basis_of(basis, fault);
        }
        r.basis->setStyleSheet(fault.isEmpty() ? QString() : QString::fromLatin1(fault_style));
        r.basis->setToolTip(fault.isEmpty() ? r.basis->property("plain_tip").toString() : fault);
        if (!fault.isEmpty() && first_fault.isEmpty())
            first_fault = QStringLiteral("Term %1: %2").arg(k + 1).arg(fault);
        if (!fault.isEmpty() || zero) continue; // a row of coefficient 0 adds nothing
        const CoefficientText c = coefficient_text(r.a->value(), r.b->value(), form());
        if (any)
            text += c.minus ? QStringLiteral(" - ") : QStringLiteral(" + ");
        else if (c.minus)
            text += QLatin1Char('-');
        text += c.text + QLatin1Char('*') + basis;
        any = true;
    }
    if (first_fault.isEmpty() && !any)
        first_fault = QStringLiteral("every coefficient is 0: give one term a coefficient");
    fault_->setText(first_fault);
    fault_->setVisible(!first_fault.isEmpty());
    if (!first_fault.isEmpty()) return std::nullopt;
    return text;
}

void TermsTable::changed() {
    if (filling_) return;
    if (const auto text = state_text()) emit edited(*text);
}

void TermsTable::add_row() {
    // Also guarded here, not just by the disabled button, because this is a public slot.
    if (row_count() >= orbitals::max_state_terms) return;
    set_rows(row_count() + 1);
    rows_.back().a->setFocus();
}

void TermsTable::remove_row() {
    if (row_count() <= 1) return;
    // The last row, unless a widget of another has the focus. Reaching the button with the Tab key
    // moves the focus out of the rows, so then the last one goes.
    std::size_t gone = rows_.size() - 1;
    for (std::size_t k = 0; k < rows_.size(); ++k)
        for (QWidget* w : {static_cast<QWidget*>(rows_[k].a), static_cast<QWidget*>(rows_[k].b),
                           static_cast<QWidget*>(rows_[k].basis)})
            if (w->hasFocus()) gone = k;
    // The rows below move up by one: their values, not their widgets.
    for (std::size_t k = gone; k + 1 < rows_.size(); ++k) {
        // Without the blockers each copied number would run changed() on half-moved rows. The
        // basis field needs none, as setText does not emit editingFinished. With three rows and
        // the second removed, row 3 is copied into row 2 and the last widgets go.
        const QSignalBlocker ba(rows_[k].a), bb(rows_[k].b);
        rows_[k].a->setValue(rows_[k + 1].a->value());
        rows_[k].b->setValue(rows_[k + 1].b->value());
        rows_[k].basis->setText(rows_[k + 1].basis->text());
    }
    set_rows(row_count() - 1);
    // One signal for the whole move; its check also redraws the fault marks, which stayed with the
    // widgets while the values moved.
    changed();
}

} // namespace explorer
