#include "app/condition_window.h"

#include "app/dialogs.h"
#include "app/palette.h"
#include "app/state.h"
#include "core/memory_guard.h"
#include "core/view_fields.h"
#include "orbitals/orbital.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace app {

using core::beyond_int64;
using core::bytes_available;
using core::memory_refusal;

namespace {

struct ButtonPlace {
    int x, y;
};

// Seven columns with a row pitch of 25 pixels; in the d columns z² stands at
// the top and xy at the bottom, and in the f column yz² above xz².
constexpr std::array<ButtonPlace, 30> button_places{{
    {30, 80},                                                  // 1s
    {90, 80},   {90, 105},  {90, 130},  {90, 155},             // 2s, 2p
    {170, 80},  {170, 105}, {170, 130}, {170, 155},            // 3s, 3p
    {240, 192}, {240, 117}, {240, 142}, {240, 167}, {240, 92}, // 3d xy yz zx x²-y² z²
    {330, 80},  {330, 105}, {330, 130}, {330, 155},            // 4s, 4p
    {400, 192}, {400, 117}, {400, 142}, {400, 167}, {400, 92}, // 4d
    {490, 105}, {490, 155}, {490, 130}, {490, 180}, {490, 205}, {490, 230}, {490, 255}, // 4f
}};

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

ConditionWindow::ConditionWindow(State& state, Dialogs& dialogs)
    : available_memory(bytes_available), state_(state), dialogs_(dialogs) {
    using namespace palette;
    setup_window(this, QStringLiteral("Psicloud"), 620, 460, 50, 20);

    Title_label = label(this, QStringLiteral("Psicloud"), 205, 10, LabelKind::title);
    radiobutton_label = label(this, QStringLiteral("Orbital Type"), 20, 50, LabelKind::heading);
    selection = new QButtonGroup(this);
    for (const auto& o : orbitals::orbital_table()) {
        const auto& p = button_places[static_cast<std::size_t>(o.number - 1)];
        type_buttons[static_cast<std::size_t>(o.number - 1)] =
            radio(this, selection, o.number,
                  QString::fromUtf8(o.label.data(), static_cast<int>(o.label.size())), p.x, p.y);
    }
    if (auto* b = selection->button(state.orbital_No)) b->setChecked(true);
    parameter_label =
        label(this, QStringLiteral("Visualizing Conditions"), 20, 295, LabelKind::heading);
    max_r_label = label(this, QStringLiteral("Data Range ="), 40, 338);
    max_r_in = entry(this, q(number_text(state.max_r_last)), 120, 335);
    max_r_unit_label = label(this, QStringLiteral("( \u00d7 Bohr Radius )"), 165, 338);
    resolution_label = label(this, QStringLiteral("Resolution ="), 40, 368);
    resolution_in = entry(this, q(number_text(state.resolution_last)), 120, 365);
    calculation_button = button(this, QStringLiteral("Calculation"), 40, 413);
    connect(calculation_button, &QPushButton::clicked, this, [this] { get_condition(); });
}

void ConditionWindow::get_condition() {
    State& s = state_;
    // 1-2: the orbital, its label and save name, before any field is read.
    const int chosen = selection->checkedId();
    s.orbital_No = chosen;
    if (const auto* o = orbitals::find_orbital(s.orbital_No)) {
        s.orbital_type = std::string(o->label);
        s.orbital_type_save = std::string(o->save_name);
    }
    // 3-4: the data range, remembered at once, also for the output window.
    const auto max_r = parse_real(max_r_in->text().toStdString());
    if (!max_r) return;
    s.max_r = Number::of_real(*max_r);
    s.max_r_last = s.max_r;
    s.drange_last = s.max_r;
    // 5-6: the resolution.
    const auto resolution = parse_int(resolution_in->text().toStdString());
    if (!resolution) return;
    s.resolution = *resolution;
    s.resolution_last = s.resolution;
    // 7: the range check.
    if (!core::field::max_r_ok(s.max_r.value) || s.resolution < core::field::min_resolution) {
        out_of_range(dialogs_, this);
        return;
    }
    // A resolution this machine cannot hold is refused before anything is
    // allocated, with how much it would need.
    const std::string typed = resolution_in->text().trimmed().toStdString();
    const std::string refusal = memory_refusal(s.resolution, available_memory(),
                                               beyond_int64(typed) ? std::string_view(typed) : "");
    if (!refusal.empty()) {
        dialogs_.error(this, QStringLiteral("Error"), q(refusal));
        return;
    }
    // 8: accepted; the window goes and the pass goes on to sampling.
    accepted_ = true;
    close();
}

void ConditionWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (!finished_) {
        finished_ = true;
        emit finished();
    }
}

ConditionOutcome run_condition_window(State& state, Dialogs& dialogs) {
    auto* window = new ConditionWindow(state, dialogs);
    QEventLoop loop;
    QObject::connect(window, &ConditionWindow::finished, &loop, &QEventLoop::quit);
    window->show();
    loop.exec();
    const bool accepted = window->accepted();
    delete window;
    return accepted ? ConditionOutcome::accepted : ConditionOutcome::closed;
}

} // namespace app
