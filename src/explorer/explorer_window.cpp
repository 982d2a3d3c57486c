/*
 * Runs the explorer's window: controls become one request, a worker pipeline draws it, and the
 * figure and readouts come back by signals. The state has one source, its text: the orbital,
 * quantum number, hybrid and table controls write text, which is parsed, copied back into the
 * controls and followed by refresh(). The drawing's controls go to refresh() directly, which also
 * checks the memory before it asks for a picture. syncing_ marks changes made by code, so that
 * they do not start this round again. While playing, an arrived picture starts the timer that
 * moves the time slider on.
 */
#include "explorer/explorer_window.h"

#include "core/memory_guard.h"
#include "core/version.h"
#include "explorer/pipeline.h"
#include "explorer/saving.h"
#include "explorer/settings_file.h"
#include "explorer/terms_table.h"
#include "orbitals/general_orbital.h"
#include "orbitals/hybrid.h"
#include "orbitals/orbital.h"
#include "orbitals/state_grids.h"
#include "orbitals/state_numbers.h"
#include "orbitals/state_parse.h"
#include "plot/axes3d.h"
#include "plot/figure.h"
#include "plot_widgets/figure_canvas.h"
#include "views/animation.h"
#include "views/views.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

namespace explorer {

namespace {

// The start values: the desktop program's, so that a first picture here
// is the one psicloud and psicloud-export draw.
constexpr const char* start_state = "1s";
// The slider holds whole steps, not a time: time_shown scales them by the state's period, so the
// same position means another time in another state.
constexpr int slider_steps = 1000; // the time slider's steps over the animation's period
// Playing runs that period in 5 seconds, a new frame as soon as the
// last is shown, but not more often than every 30 ms (33 frames a second):
// the eye gains nothing from more, and the machine stays free.
constexpr int play_period_ms = 5000;
constexpr int play_interval_ms = 30;

// Play and Pause. Not Space: that presses the focused button or check box.
QKeySequence play_key() {
    return QKeySequence(Qt::CTRL | Qt::Key_Space);
}

// Row numbers of the View box, in the order in which build_panel adds its entries. store_settings
// writes the number itself, so a new view belongs at the end: put elsewhere, it would shift what a
// remembered number means.
enum ViewIndex { dot_view, surface_view, xy_view, yz_view, xz_view, radial_view };

// radial_view has no ViewKind of its own and falls to dot. refresh sets the drawing's radial flag
// beside it, and that flag tells the curve from the dot cloud.
core::ViewKind kind_of(int index) {
    switch (index) {
    case surface_view:
        return core::ViewKind::surface;
    case xy_view:
        return core::ViewKind::xy;
    case yz_view:
        return core::ViewKind::yz;
    case xz_view:
        return core::ViewKind::xz;
    default:
        return core::ViewKind::dot;
    }
}

// A field's fault shown at the field: red text under it, and the field's
// frame marked.
void show_fault(QLabel* label, QWidget* field, const QString& fault) {
    // Unchanged, nothing is done: a new style sheet polishes the widget anew.
    if (label->text() == fault && field->property("fault").toBool() == !fault.isEmpty()) return;
    label->setText(fault);
    label->setVisible(!fault.isEmpty());
    // The property is this function's own record of the mark, read by the early return above.
    field->setProperty("fault", !fault.isEmpty());
    field->setStyleSheet(fault.isEmpty() ? QString()
                                         : QStringLiteral("border: 1px solid #d03030;"));
    // with_tip keeps the plain tooltip in plain_tip, from where it comes back when the fault goes.
    field->setToolTip(fault.isEmpty() ? field->property("plain_tip").toString() : fault);
}

// Starts hidden, so that a field without a fault shows no text under it; show_fault makes it
// visible. It has no parent until a layout takes it over.
QLabel* fault_label() {
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #d03030;"));
    label->setVisible(false);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The tip is stored a second time as plain_tip because show_fault replaces the tooltip by the
// fault's text and needs the first one to put back. The widget is returned as its own type, so
// that a call can wrap the new expression.
template <class W> W* with_tip(W* w, const QString& tip) {
    w->setToolTip(tip);
    w->setProperty("plain_tip", tip);
    w->setWhatsThis(tip);
    return w;
}

// A state longer than the State line takes, said in one line.
QString state_too_long() {
    return QStringLiteral("The state is too long: the State line takes up to %1 characters")
        .arg(QLocale(QLocale::English).toString(max_state_chars));
}

// "view", "view and level kind", "view, level and dpi".
QString listed(const QStringList& names) {
    // With one name or none there is no "and" to place: the join gives the name itself or an empty
    // text. Of three names the first two are joined by a comma, and the last follows the "and".
    if (names.size() < 2) return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           names.back();
}

// Why the settings were not all read, at the left of the status bar. It
// stays beside the passing messages (Sampling, Ready, Saved) until it is
// dismissed: read once and gone, it would be missed.
void show_settings_note(QMainWindow* window, const QString& text, const QString& more) {
    // The note has no parent here; insertWidget at the end hands it to the status bar, which then
    // owns it with the widgets in its row. Dismissing it hides it and does not delete it.
    auto* note = new QWidget;
    auto* row = new QHBoxLayout(note);
    row->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel;
    const int side = window->style()->pixelMetric(QStyle::PM_SmallIconSize);
    icon->setPixmap(window->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(side, side));
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("settings_note"));
    label->setToolTip(text + QLatin1Char(' ') + more);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long path must not widen the window: the text is cut at the bar's
    // end, and the tooltip has it whole.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* dismiss = new QToolButton;
    dismiss->setObjectName(QStringLiteral("dismiss_settings_note"));
    dismiss->setAutoRaise(true);
    dismiss->setIcon(window->style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    dismiss->setToolTip(QStringLiteral("Dismiss this note"));
    QObject::connect(dismiss, &QToolButton::clicked, note, &QWidget::hide);
    row->addWidget(icon);
    row->addWidget(label, 1);
    row->addWidget(dismiss);
    // Place 0 is to the left of the status text added by build_panel, and the stretch of 3 against
    // that label's 1 gives the note the larger part of the free width.
    window->statusBar()->insertWidget(0, note, 3);
}

QLabel* readout() {
    // The dash stands until readouts_arrived writes a value. Wrapped text grows downward, so a
    // long value does not widen the panel.
    auto* label = new QLabel(QStringLiteral("\u2013"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

} // namespace

// The order matters. The canvas must exist before build_menus adds actions to it, and the panel
// before load_settings fills its boxes and restores the dock's place. A state given by the caller
// is set after the remembered one and so wins. The controls are connected after all this filling,
// so that none of it asks for a picture; the closing apply_state_text asks for the first one.
ExplorerWindow::ExplorerWindow(Dialogs& dialogs, const QString& state, bool remember,
                               QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), remember_(remember) {
    setWindowTitle(QStringLiteral("Psicloud Explorer"));
    setObjectName(QStringLiteral("explorer"));
    canvas_ = new plot::FigureCanvas(this);
    canvas_->setObjectName(QStringLiteral("canvas"));
    canvas_->setMinimumSize(320, 240);
    canvas_->setFocusPolicy(Qt::StrongFocus);
    canvas_->setAccessibleName(QStringLiteral("Figure"));
    canvas_->setToolTip(QStringLiteral("Drag to turn a 3D view, wheel to zoom; arrow keys turn, "
                                       "+ and - zoom"));
    setCentralWidget(canvas_);
    canvas_->installEventFilter(this);
    // The window's Ctrl shortcuts are taken back from text fields (eventFilter).
    qApp->installEventFilter(this);
    // A new size gets its picture from the worker (eventFilter); the canvas
    // stretches the last one meanwhile.
    canvas_->set_render_on_resize(false);
    pipeline_ = new Pipeline(this);
    // Single shot: picture_arrived starts it again after a frame, so ticks cannot pile up behind a
    // slow one.
    play_timer_ = new QTimer(this);
    play_timer_->setInterval(play_interval_ms);
    play_timer_->setSingleShot(true);
    // A resize step starts the 150 ms anew, so steps that follow each other faster than that ask
    // for one picture, after the last of them.
    resize_timer_ = new QTimer(this);
    resize_timer_->setSingleShot(true);
    resize_timer_->setInterval(150);

    build_panel();
    build_menus();
    resize(1280, 860);
    if (remember_) load_settings();
    if (!state.isEmpty()) c_.state->setText(state);
    connect_controls();
    apply_state_text(c_.state->text());
}

ExplorerWindow::~ExplorerWindow() = default;

// Builds the boxes from top to bottom with their start values and keeps the pointers in c_.
// Nothing is connected yet, so setting a value here starts nothing. Most widgets are made without
// a parent; the layouts, the scroll area and the dock take them over, and the dock belongs to the
// window.
void ExplorerWindow::build_panel() {
    // Each Alt+letter reaches one control at the first press: a letter shared
    // with another control or with a menu (File F, View V, Help H) makes Qt
    // cycle between them. The letters run out before the controls do, so
    // Level, Opacity and Plane offset go without one (Tab reaches them).
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);

    // --- State ---------------------------------------------------------------
    auto* state_box = new QGroupBox(QStringLiteral("State"));
    auto* sf = new QFormLayout(state_box);
    c_.orbital = with_tip(new QComboBox, QStringLiteral("One of the 30 named real orbitals, "
                                                        "grouped by shell"));
    auto* model = new QStandardItemModel(c_.orbital);
    // A shell is a header row followed by the orbitals of that n, found by going through the whole
    // table once per shell. The header has no item flags, so it cannot be chosen.
    for (int shell = 1; shell <= 4; ++shell) {
        auto* header = new QStandardItem(QStringLiteral("Shell n = %1").arg(shell));
        header->setFlags(Qt::NoItemFlags);
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
        model->appendRow(header);
        for (const auto& o : orbitals::orbital_table()) {
            if (orbitals::nlm_of_named(o.number).n != shell) continue;
            auto* item = new QStandardItem(
                QStringLiteral("   ") +
                QString::fromUtf8(o.label.data(), static_cast<int>(o.label.size())));
            // The number travels with the row because the header rows make row and orbital number
            // differ. named_changed reads it back, and show_state_in_controls finds the row by it.
            item->setData(o.number, Qt::UserRole);
            model->appendRow(item);
        }
    }
    c_.orbital->setModel(model);
    // Shown while the index is -1, which show_state_in_controls sets for a superposition, a hybrid
    // or a state without a name.
    c_.orbital->setPlaceholderText(QStringLiteral("(another state)"));
    c_.orbital->setMaxVisibleItems(20);
    sf->addRow(QStringLiteral("Or&bital:"), c_.orbital);

    auto* nlm = new QWidget;
    auto* nlm_row = new QHBoxLayout(nlm);
    nlm_row->setContentsMargins(0, 0, 0, 0);
    c_.n = with_tip(new QSpinBox, QStringLiteral("Principal quantum number n, 1 to 30"));
    c_.n->setRange(1, orbitals::max_general_n);
    // l and m get their ranges from show_state_in_controls and nlm_changed, as they depend on the
    // n and l shown.
    c_.l = with_tip(new QSpinBox, QStringLiteral("Angular quantum number l, 0 to n - 1"));
    c_.m = with_tip(new QSpinBox, QStringLiteral("Magnetic quantum number m, -l to l; for a real "
                                                 "orbital m > 0 is the cos(m phi) one, m < 0 "
                                                 "the sin(|m| phi) one"));
    // QFormLayout ties a row's label to the field it is given, here a plain container that takes
    // no focus. So each box gets a label and a buddy of its own, and Alt+N, Alt+L and Alt+M reach
    // the boxes.
    for (const auto& [label, box] :
         {std::pair{"&n", c_.n}, std::pair{"&l", c_.l}, std::pair{"&m", c_.m}}) {
        auto* l = new QLabel(QString::fromLatin1(label));
        l->setBuddy(box);
        nlm_row->addWidget(l);
        nlm_row->addWidget(box, 1);
    }
    sf->addRow(QStringLiteral("Quantum numbers:"), nlm);
    c_.complex = with_tip(new QCheckBox(QStringLiteral("&Complex eigenstate |n,l,m\u27e9")),
                          QStringLiteral("R_nl Y_l^m with e^{i m phi} (Condon-Shortley phase), "
                                         "drawn in phase colour; off: the real orbital"));
    sf->addRow(QString(), c_.complex);

    auto* hybrid = new QWidget;
    auto* hybrid_row = new QHBoxLayout(hybrid);
    hybrid_row->setContentsMargins(0, 0, 0, 0);
    c_.hybrid_set =
        with_tip(new QComboBox, QStringLiteral("A hybrid set: sp along z, sp\u00b2 "
                                               "in the xy plane, sp\u00b3 to a "
                                               "tetrahedron, sp\u00b3d, sp\u00b3d\u00b2"));
    // "none" holds row 0 and carries no data. show_state_in_controls counts on a kind standing at
    // its enum value plus 1, so hybrid_kinds must run in the enum's order from 0.
    c_.hybrid_set->addItem(QStringLiteral("none"));
    for (const auto kind : orbitals::hybrid_kinds) {
        // The label of member 1 is cut at its first space to get the set's name alone. Without a
        // space, find gives npos and substr keeps the whole label.
        const std::string label = orbitals::hybrid_label({kind, 1});
        const auto space = label.find(' ');
        c_.hybrid_set->addItem(QString::fromStdString(label.substr(0, space)),
                               static_cast<int>(kind));
    }
    c_.hybrid_member = with_tip(new QSpinBox, QStringLiteral("The member of the hybrid set"));
    // A first range; hybrid_changed and show_state_in_controls set it to the size of the chosen
    // set.
    c_.hybrid_member->setRange(1, 2);
    c_.hybrid_member->setPrefix(QStringLiteral("member "));
    hybrid_row->addWidget(c_.hybrid_set, 1);
    hybrid_row->addWidget(c_.hybrid_member, 1);
    auto* hybrid_label = new QLabel(QStringLiteral("H&ybrid:"));
    hybrid_label->setBuddy(c_.hybrid_set);
    sf->addRow(hybrid_label, hybrid);

    c_.charge = with_tip(new QSpinBox, QStringLiteral("The nucleus's charge Z: 1 hydrogen, more "
                                                      "for a hydrogen-like ion (lengths / Z, "
                                                      "energies \u00d7 Z\u00b2)"));
    c_.charge->setRange(1, orbitals::max_charge);
    sf->addRow(QStringLiteral("Charge &Z:"), c_.charge);

    c_.state =
        with_tip(new QLineEdit, QStringLiteral("Any state as psicloud-export --state takes it: "
                                               "2p_z, (3,2,-1), |3,2,-1>, 0.6*1s + 0.8*2p_z, "
                                               "(0.6+0.8i)*|2,1,1>, 0.7@90*2p_x, sp3:2; "
                                               "normalised automatically"));
    c_.state->setClearButtonEnabled(true);
    // One more than the longest state taken: a longer one (pasted, say) is
    // refused as too long, never cut to a shorter one that may read.
    c_.state->setMaxLength(max_state_chars + 1);
    c_.state->setText(QString::fromLatin1(start_state));
    c_.state_error = fault_label();
    sf->addRow(QStringLiteral("&State:"), c_.state);
    sf->addRow(QString(), c_.state_error);
    c_.terms = new TermsTable;
    sf->addRow(c_.terms);
    column->addWidget(state_box);

    // --- Time ----------------------------------------------------------------
    auto* time_box = new QGroupBox(QStringLiteral("Time"));
    auto* tf = new QHBoxLayout(time_box);
    c_.play = with_tip(new QPushButton, QStringLiteral("Play or pause the state's motion (%1)")
                                            .arg(play_key().toString(QKeySequence::NativeText)));
    c_.play->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    c_.play->setText(QStringLiteral("&Play"));
    c_.time = with_tip(new QSlider(Qt::Horizontal),
                       QStringLiteral("Time through one period of the state's density"));
    c_.time->setRange(0, slider_steps);
    // Page Up and Page Down move 50 of the 1000 steps, a twentieth of the period.
    c_.time->setPageStep(slider_steps / 20);
    c_.time->setAccessibleName(QStringLiteral("Time"));
    c_.time_text = new QLabel(QStringLiteral("t = 0"));
    // The least width keeps the slider beside it from changing length as the digits of the time
    // change.
    c_.time_text->setMinimumWidth(110);
    tf->addWidget(c_.play);
    tf->addWidget(c_.time, 1);
    tf->addWidget(c_.time_text);
    column->addWidget(time_box);

    // --- View ----------------------------------------------------------------
    auto* view_box = new QGroupBox(QStringLiteral("View"));
    auto* vf = new QFormLayout(view_box);
    c_.view = with_tip(new QComboBox, QStringLiteral("How the state is drawn"));
    c_.view->addItems({QStringLiteral("Dot cloud"), QStringLiteral("Surfaces"),
                       QStringLiteral("xy plane"), QStringLiteral("yz plane"),
                       QStringLiteral("xz plane"), QStringLiteral("Radial distribution")});
    vf->addRow(QStringLiteral("Vie&w:"), c_.view);
    c_.density = with_tip(new QCheckBox(QStringLiteral("&Density |\u03c8|\u00b2")),
                          QStringLiteral("Plane views: the probability density through a "
                                         "sequential colour map, in place of the sign or phase"));
    vf->addRow(QString(), c_.density);
    c_.max_r = with_tip(new QDoubleSpinBox, QStringLiteral("Half the width of the sampled cube, "
                                                           "Bohr radii"));
    // The lower end keeps the value above 0, as core::field::max_r_ok asks; with one decimal, 0.1
    // is the smallest such value the box can show.
    c_.max_r->setRange(0.1, 100000);
    c_.max_r->setDecimals(1);
    c_.max_r->setSuffix(QStringLiteral(" a\u2080"));
    c_.max_r->setValue(core::start::max_r);
    vf->addRow(QStringLiteral("Data &range:"), c_.max_r);
    c_.resolution = with_tip(new QSpinBox, QStringLiteral("Grid steps from the centre to the "
                                                          "edge: (2R+1)\u00b3 samples"));
    // The upper end is just a wide limit for typing; refresh decides by the memory at hand which
    // resolution is drawn.
    c_.resolution->setRange(1, 1000000);
    c_.resolution->setValue(core::start::resolution);
    // With tracking on, typing 120 would send 1, 12 and 120 in turn and start a sampling for each.
    // Now a typed value is sent once, on Enter or when the field is left.
    c_.resolution->setKeyboardTracking(false);
    c_.resolution_error = fault_label();
    vf->addRow(QStringLiteral("Resol&ution:"), c_.resolution);
    vf->addRow(QString(), c_.resolution_error);
    auto* level = new QWidget;
    auto* level_row = new QHBoxLayout(level);
    level_row->setContentsMargins(0, 0, 0, 0);
    c_.level_kind = with_tip(new QComboBox, QStringLiteral("Isovalue: the smallest value shown, "
                                                           "percent of the largest; Encloses: "
                                                           "the surfaces holding a share of "
                                                           "the probability"));
    c_.level_kind->addItems({QStringLiteral("Isovalue"), QStringLiteral("Encloses")});
    c_.level = with_tip(new QDoubleSpinBox, QStringLiteral("Percent"));
    c_.level->setSuffix(QStringLiteral(" %"));
    c_.level->setDecimals(1);
    // This range belongs to "Isovalue", the row chosen at first. The handler of the level kind and
    // load_settings change it to 1 to 99.9 for "Encloses".
    c_.level->setRange(core::field::isovalue.lo, core::field::isovalue.hi);
    c_.level->setValue(core::start::isovalue);
    level_row->addWidget(c_.level_kind, 1);
    level_row->addWidget(c_.level, 1);
    auto* level_label = new QLabel(QStringLiteral("Level:"));
    level_label->setBuddy(c_.level_kind);
    vf->addRow(level_label, level);
    c_.dot_size = with_tip(new QDoubleSpinBox, QStringLiteral("Dot area, tenths of a point "
                                                              "squared"));
    c_.dot_size->setRange(core::field::dot_size.lo, core::field::dot_size.hi);
    c_.dot_size->setSingleStep(0.1);
    c_.dot_size->setValue(core::start::dot_size);
    vf->addRow(QStringLiteral("Dot s&ize:"), c_.dot_size);
    c_.opacity = with_tip(new QSpinBox, QStringLiteral("Opacity of the surfaces"));
    c_.opacity->setRange(0, 100);
    c_.opacity->setSuffix(QStringLiteral(" %"));
    c_.opacity->setValue(core::start::opacity);
    vf->addRow(QStringLiteral("Opacity:"), c_.opacity);
    c_.offset = with_tip(new QDoubleSpinBox, QStringLiteral("The plane's offset along the third "
                                                            "axis, Bohr radii (snapped to the "
                                                            "grid)"));
    // A start range; refresh fits it to the data range.
    c_.offset->setRange(-core::start::max_r, core::start::max_r);
    c_.offset->setDecimals(2);
    c_.offset->setSuffix(QStringLiteral(" a\u2080"));
    vf->addRow(QStringLiteral("Plane offset:"), c_.offset);
    auto* toggles = new QWidget;
    auto* toggle_row = new QHBoxLayout(toggles);
    toggle_row->setContentsMargins(0, 0, 0, 0);
    c_.grid = with_tip(new QCheckBox(QStringLiteral("&Grid")),
                       QStringLiteral("Grid lines, ticks and axis letters"));
    c_.axis = with_tip(new QCheckBox(QStringLiteral("A&xes")),
                       QStringLiteral("Yellow axis lines through the origin"));
    c_.axis->setChecked(core::start::axis_flag == 1);
    c_.title = with_tip(new QCheckBox(QStringLiteral("&Title")),
                        QStringLiteral("The state's name over the picture"));
    c_.title->setChecked(true);
    toggle_row->addWidget(c_.grid);
    toggle_row->addWidget(c_.axis);
    toggle_row->addWidget(c_.title);
    vf->addRow(QString(), toggles);
    c_.dpi = with_tip(new QSpinBox, QStringLiteral("Dots per inch of saved pictures"));
    c_.dpi->setRange(10, 1200);
    c_.dpi->setValue(static_cast<int>(core::start::save_dpi));
    c_.dpi->setSuffix(QStringLiteral(" dpi"));
    vf->addRow(QStringLiteral("Save at:"), c_.dpi);
    column->addWidget(view_box);

    // --- Readouts ------------------------------------------------------------
    auto* numbers = new QGroupBox(QStringLiteral("Numbers"));
    auto* nf = new QFormLayout(numbers);
    c_.energy = readout();
    c_.mean_r = readout();
    c_.nodes = readout();
    c_.beats = readout();
    c_.grid_share = readout();
    nf->addRow(QStringLiteral("Energy:"), c_.energy);
    nf->addRow(QStringLiteral("\u27e8r\u27e9:"), c_.mean_r);
    nf->addRow(QStringLiteral("Nodes:"), c_.nodes);
    nf->addRow(QStringLiteral("Beat periods:"), c_.beats);
    nf->addRow(QStringLiteral("In the box:"), c_.grid_share);
    column->addWidget(numbers);
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setWidget(panel);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The horizontal bar is off, so the right edge of a panel wider than the view could not be
    // reached. The minimum is the panel's own width and 24 pixels to spare for what stands beside
    // it, such as the vertical bar.
    scroll->setMinimumWidth(panel->sizeHint().width() + 24);
    auto* dock = new QDockWidget(QStringLiteral("Controls"), this);
    dock->setObjectName(QStringLiteral("controls"));
    dock->setWidget(scroll);
    // DockWidgetClosable is left out: the panel can be moved and floated but not closed, and no
    // menu entry here would bring it back. Its object name, set above, is what restoreState finds
    // it by.
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::LeftDockWidgetArea, dock);

    c_.status = new QLabel;
    c_.progress = new QProgressBar;
    c_.progress->setRange(0, 100);
    c_.progress->setMaximumWidth(220);
    c_.progress->setVisible(false);
    // Shown and hidden, it keeps its place: the status bar, and so the
    // canvas above it, keep their size.
    QSizePolicy keep = c_.progress->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    c_.progress->setSizePolicy(keep);
    c_.cancel_save = with_tip(new QPushButton(QStringLiteral("Cancel")),
                              QStringLiteral("Stop the save; nothing is written (Esc)"));
    c_.cancel_save->setVisible(false);
    statusBar()->addWidget(c_.status, 1);
    statusBar()->addPermanentWidget(c_.progress);
    statusBar()->addPermanentWidget(c_.cancel_save);
}

// The save, export and animation actions are kept in c_, so that update_enabled can grey them out.
// The Ctrl shortcuts set here are the ones owns_shortcut takes back from text fields.
void ExplorerWindow::build_menus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    c_.save_picture =
        file->addAction(QStringLiteral("&Save Picture\u2026"), this, &ExplorerWindow::save_picture);
    c_.save_picture->setShortcut(QKeySequence::Save);
    c_.save_picture->setToolTip(QStringLiteral("The picture as PNG, JPEG, TIFF, PDF or SVG"));
    c_.export_data = file->addAction(QStringLiteral("&Export Data or Model\u2026"), this,
                                     &ExplorerWindow::export_data);
    c_.export_data->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    file->addAction(QStringLiteral("Save &Turntable GIF\u2026"), this,
                    &ExplorerWindow::save_turntable);
    c_.save_animation = file->addAction(QStringLiteral("Save &Animation GIF\u2026"), this,
                                        &ExplorerWindow::save_animation);
    c_.save_animation->setToolTip(
        QStringLiteral("The state moving through one period of its density, %1 frames")
            .arg(animation_frames));
    file->addSeparator();
    c_.reset = file->addAction(QStringLiteral("&Reset to Defaults"), this,
                               &ExplorerWindow::reset_to_defaults);
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("&Quit"), this, &QWidget::close);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    QAction* play =
        view->addAction(QStringLiteral("&Play or Pause"), this, &ExplorerWindow::toggle_play);
    play->setShortcut(play_key());
    view->addSeparator();
    // Degrees for one press, azimuth before elevation: the left key adds 5 to the azimuth, the
    // right key takes 5 away.
    const struct {
        const char* text;
        Qt::Key key;
        double azimuth, elevation;
    } turns[] = {{"Turn &Left", Qt::Key_Left, 5, 0},
                 {"Turn &Right", Qt::Key_Right, -5, 0},
                 {"Turn &Up", Qt::Key_Up, 0, 5},
                 {"Turn &Down", Qt::Key_Down, 0, -5}};
    for (const auto& t : turns) {
        QAction* a = view->addAction(QString::fromLatin1(t.text));
        a->setShortcut(QKeySequence(t.key));
        // The arrow keys belong to the control that has the focus (a number
        // field, a spin box, the time slider); they turn the picture only
        // when the canvas has it. The menu entries turn it from anywhere.
        a->setShortcutContext(Qt::WidgetShortcut);
        // A widget shortcut works through a widget that holds the action, so the canvas has to
        // hold it as well as the menu.
        canvas_->addAction(a);
        // Copied by value, because the lambda outlives the loop and its array.
        const double az = t.azimuth, el = t.elevation;
        connect(a, &QAction::triggered, this, [this, az, el] { turn(az, el); });
    }
    QAction* zoom_in = view->addAction(QStringLiteral("Zoom &In"));
    // The equals key is taken too: on many keyboards plus is the same key with Shift. The factors
    // 1.1 and 1 / 1.1 are reciprocal, so a step in and a step out multiply to 1.
    zoom_in->setShortcuts(
        {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal), QKeySequence::ZoomIn});
    connect(zoom_in, &QAction::triggered, this, [this] { zoom(1.1); });
    QAction* zoom_out = view->addAction(QStringLiteral("Zoom &Out"));
    zoom_out->setShortcuts({QKeySequence(Qt::Key_Minus), QKeySequence::ZoomOut});
    connect(zoom_out, &QAction::triggered, this, [this] { zoom(1 / 1.1); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("&State Grammar"), this, [this] {
        QMessageBox::information(
            this, QStringLiteral("State grammar"),
            QStringLiteral(
                "A state is a sum of up to 16 terms, each a coefficient times a basis state:\n\n"
                "  basis: a named orbital (2p_z, 3d_z2), a real (n,l,m) such as (5,4,-2),\n"
                "         a complex eigenstate |n,l,m> (Condon-Shortley phase),\n"
                "         a hybrid sp, sp2, sp3, sp3d, sp3d2 with its member: sp3:2\n"
                "  coefficient: 0.6, 0.8i, (0.6+0.8i), 0.7@90 (magnitude and phase in "
                "degrees);\n"
                "         the * may be left out\n\n"
                "Examples: 0.6*1s + 0.8*2p_z   (0.6+0.8i)*|2,1,1>   0.7@90*2p_x   sp3:1 + "
                "sp3:2\n\nThe state is normalised automatically. Time runs in atomic units "
                "(24.19 as)."));
    });
    help->addAction(QStringLiteral("&About Psicloud Explorer"), this, [this] {
        QMessageBox::about(this, QStringLiteral("About Psicloud Explorer"),
                           QStringLiteral("Psicloud Explorer %1\n\nHydrogen and hydrogen-like "
                                          "states in one window: any n up to 30, complex and "
                                          "superposed states in time, hybrids and ions.")
                               .arg(QString::fromLatin1(core::version)));
    });
}

// Called once, after the controls hold their first values. The handlers of the controls that make
// up a state end in apply_state_text; those of the drawing go through on_change to refresh.
void ExplorerWindow::connect_controls() {
    connect(pipeline_, &Pipeline::drawn, this, &ExplorerWindow::picture_arrived);
    connect(pipeline_, &Pipeline::readouts_ready, this, &ExplorerWindow::readouts_arrived);
    connect(pipeline_, &Pipeline::progress, this, [this](int percent) {
        c_.progress->setVisible(true);
        c_.progress->setValue(percent);
        // The text must begin with "Sampling": picture_arrived knows by that word that it may
        // write "Ready" over it.
        c_.status->setText(
            QStringLiteral("Sampling at resolution %1\u2026").arg(request_.resolution));
    });
    connect(pipeline_, &Pipeline::failed, this, [this](const QString& message) {
        c_.progress->setVisible(false);
        // No picture will come for this request, so the flag is cleared as picture_arrived would.
        // Left set, it would keep the play timer's handler waiting for a frame that does not come.
        frame_in_flight_ = false;
        if (playing()) toggle_play(); // a state that cannot be drawn does not play on
        c_.status->setText(message);
        // ask_picture takes the red away again with the next request.
        c_.status->setStyleSheet(QStringLiteral("color: #d03030;"));
    });
    connect(pipeline_, &Pipeline::save_progress, this, [this](int percent) {
        c_.progress->setVisible(true);
        c_.progress->setValue(percent);
    });
    connect(pipeline_, &Pipeline::saved, this, &ExplorerWindow::save_finished);
    connect(c_.cancel_save, &QPushButton::clicked, pipeline_, &Pipeline::cancel_save);
    connect(canvas_, &plot::FigureCanvas::view_changed, this, &ExplorerWindow::keep_camera);

    // The text is read 300 ms after the last key, so that a state is not marked as a fault at
    // every letter while it is being typed. textEdited comes from the user and not from setText,
    // so text written by the other controls does not start this timer.
    auto* state_timer = new QTimer(this);
    state_timer->setSingleShot(true);
    state_timer->setInterval(300);
    connect(c_.state, &QLineEdit::textEdited, state_timer, qOverload<>(&QTimer::start));
    connect(state_timer, &QTimer::timeout, this, &ExplorerWindow::state_text_edited);
    // Enter reads the text at once. The timer is stopped first, or it would read the same text
    // again and put the time back to 0.
    connect(c_.state, &QLineEdit::returnPressed, this, [this, state_timer] {
        state_timer->stop();
        state_text_edited();
    });
    // The new state came from the table, so from_table_ keeps show_state_in_controls from filling
    // the table again under the user's hands. setText alone starts nothing; the text is applied in
    // the next step.
    connect(c_.terms, &TermsTable::edited, this, [this](const QString& text) {
        from_table_ = true;
        c_.state->setText(text);
        apply_state_text(text);
        from_table_ = false;
    });
    connect(c_.orbital, &QComboBox::currentIndexChanged, this, &ExplorerWindow::named_changed);
    for (QSpinBox* box : {c_.n, c_.l, c_.m})
        connect(box, &QSpinBox::valueChanged, this, &ExplorerWindow::nlm_changed);
    connect(c_.complex, &QCheckBox::toggled, this, &ExplorerWindow::nlm_changed);
    connect(c_.hybrid_set, &QComboBox::currentIndexChanged, this, &ExplorerWindow::hybrid_changed);
    connect(c_.hybrid_member, &QSpinBox::valueChanged, this, &ExplorerWindow::hybrid_changed);
    connect(c_.time, &QSlider::valueChanged, this, &ExplorerWindow::time_changed);
    connect(c_.play, &QPushButton::clicked, this, &ExplorerWindow::toggle_play);
    connect(play_timer_, &QTimer::timeout, this, [this] {
        // A frame still being made is not overtaken: the next one is asked
        // when it arrives (picture_arrived). The time follows the clock, one
        // period in play_period_ms however fast the frames come.
        if (frame_in_flight_ || !playing_) return;
        // Started before the slider moves, because the move asks for the frame through
        // time_changed. picture_arrived then reads from this clock how long the frame took.
        next_frame_clock_.start();
        // One step takes 5 ms, a thousandth of 5000. Started at 900, the slider after 1500 ms is
        // at 900 + 300 = 1200, which wraps to 200. Playing does not show step 1000 itself, as the
        // wrap makes it 0.
        const qint64 steps = play_clock_total_.elapsed() * slider_steps / play_period_ms;
        c_.time->setValue(static_cast<int>((play_start_value_ + steps) % slider_steps));
    });
    connect(resize_timer_, &QTimer::timeout, this, &ExplorerWindow::ask_picture);

    // For the controls that leave the state's text alone. refresh reads them all anew, so no
    // handler has to say which one changed.
    const auto on_change = [this] {
        if (!syncing_) refresh();
    };
    connect(c_.charge, &QSpinBox::valueChanged, this, on_change);
    connect(c_.view, &QComboBox::currentIndexChanged, this, on_change);
    connect(c_.density, &QCheckBox::toggled, this, on_change);
    connect(c_.max_r, &QDoubleSpinBox::valueChanged, this, on_change);
    connect(c_.resolution, &QSpinBox::valueChanged, this, on_change);
    connect(c_.level_kind, &QComboBox::currentIndexChanged, this, [this] {
        // An isovalue runs from 1 to 10 percent of the largest value; an
        // enclosed share from 1 to 99.9 percent of the probability.
        syncing_ = true;
        // The range goes before the value: with 1 to 10 still in force, 90 would be clamped to 10.
        // Both steps can send signals, which syncing_ holds back, so that the new kind is drawn by
        // the one refresh below.
        if (c_.level_kind->currentIndex() == 1) {
            c_.level->setRange(1, 99.9);
            c_.level->setValue(90);
        } else {
            c_.level->setRange(core::field::isovalue.lo, core::field::isovalue.hi);
            c_.level->setValue(core::start::isovalue);
        }
        syncing_ = false;
        refresh();
    });
    connect(c_.level, &QDoubleSpinBox::valueChanged, this, on_change);
    connect(c_.dot_size, &QDoubleSpinBox::valueChanged, this, on_change);
    connect(c_.opacity, &QSpinBox::valueChanged, this, on_change);
    connect(c_.offset, &QDoubleSpinBox::valueChanged, this, on_change);
    for (QCheckBox* box : {c_.grid, c_.axis, c_.title})
        connect(box, &QCheckBox::toggled, this, on_change);
}

void ExplorerWindow::state_text_edited() {
    apply_state_text(c_.state->text());
}

// Each way to a new state comes through here. If the text does not parse, the request keeps its
// last state, the fault is shown at the field and the last picture stays on the canvas. If it
// does, the request takes the state and its text, the controls follow, and refresh asks for a
// picture.
void ExplorerWindow::apply_state_text(const QString& text) {
    // The length is tested before parsing. An empty StateParse holds no state, so a text that is
    // too long and one that does not read leave by the same branch, each with its own message.
    const bool too_long = text.size() > max_state_chars;
    const orbitals::StateParse parsed =
        too_long ? orbitals::StateParse{} : orbitals::parse_state(text.toStdString());
    if (!parsed.state) {
        state_ok_ = false;
        show_fault(c_.state_error, c_.state,
                   too_long ? state_too_long() : QString::fromStdString(parsed.error));
        // This also stops a running play, since a state that does not parse counts as one that
        // does not move.
        update_enabled();
        return;
    }
    state_ok_ = true;
    show_fault(c_.state_error, c_.state, {});
    request_.state = *parsed.state;
    request_.state_text = text.toStdString();
    show_state_in_controls(*parsed.state);
    // A new state starts at time 0.
    syncing_ = true;
    // The jump to 0 would ask for a picture of its own; held back, it leaves that to the refresh
    // below. time_changed still writes the new time beside the slider.
    c_.time->setValue(0);
    syncing_ = false;
    refresh();
    if (!parsed.was_normalised)
        c_.status->setText(QStringLiteral("The coefficients were scaled so that the state is "
                                          "normalised"));
}

// Writes the state back into the controls. They can show just a single term whose coefficient is
// exactly 1. For a superposition b is null: the orbital box goes to its placeholder, the hybrid
// box to "none", and n, l and m keep the numbers they had.
void ExplorerWindow::show_state_in_controls(const orbitals::State& s) {
    if (!from_table_) c_.terms->show_state(s);
    // A plain flag, not a count: it is false when this function returns, whatever it was before. A
    // caller that needs it afterwards has to set it again, as apply_state_text does for the time.
    syncing_ = true;
    const bool one = s.terms.size() == 1 && s.terms.front().coefficient == 1.0;
    const orbitals::Basis* b = one ? &s.terms.front().basis : nullptr;
    int named_index = -1;
    if (b && b->kind != orbitals::BasisKind::hybrid) {
        c_.n->setValue(b->q.n);
        // A range comes before its value, and n before l before m. Going from 1s to (3,2,-1), l
        // must first be allowed 0 to 2 and then m -2 to 2, or the boxes would clamp both to the 0
        // they had.
        c_.l->setRange(0, b->q.n - 1);
        c_.l->setValue(b->q.l);
        c_.m->setRange(-b->q.l, b->q.l);
        c_.m->setValue(b->q.m);
        // At m = 0 the factor e^{i m phi} is 1, so the complex and the real orbital are the same
        // function. The box is then left off, and a name is looked up for either kind.
        c_.complex->setChecked(b->kind == orbitals::BasisKind::complex && b->q.m != 0);
        if (b->kind == orbitals::BasisKind::real || b->q.m == 0)
            if (const auto no = orbitals::named_orbital_of(b->q))
                named_index = c_.orbital->findData(*no, Qt::UserRole);
    }
    c_.orbital->setCurrentIndex(named_index);
    if (b && b->kind == orbitals::BasisKind::hybrid) {
        c_.hybrid_set->setCurrentIndex(static_cast<int>(b->hybrid.kind) + 1);
        c_.hybrid_member->setRange(1, orbitals::hybrid_count(b->hybrid.kind));
        c_.hybrid_member->setValue(b->hybrid.member);
    } else {
        c_.hybrid_set->setCurrentIndex(0);
    }
    // Done for a state the boxes do not show as well, so that the numbers left in them still offer
    // an l below n and |m| up to l.
    c_.l->setRange(0, c_.n->value() - 1);
    c_.m->setRange(-c_.l->value(), c_.l->value());
    syncing_ = false;
}

// A header row and the index -1 hold no number and end this early. The orbital's save_name serves
// as the state text, so it has to be one that parse_state reads; from there the state goes the
// same way as typed text.
void ExplorerWindow::named_changed() {
    if (syncing_) return;
    const QVariant no = c_.orbital->currentData(Qt::UserRole);
    if (!no.isValid()) return;
    const auto* o = orbitals::find_orbital(no.toInt());
    if (!o) return;
    const QString text =
        QString::fromUtf8(o->save_name.data(), static_cast<int>(o->save_name.size()));
    c_.state->setText(text);
    apply_state_text(text);
}

// Serves n, l, m and the complex box alike: whichever changed, all four are read. Going from
// (3,2,1) to n = 1 cuts l to the range 0 to 0 and then m to 0 to 0, so the state built is (1,0,0).
void ExplorerWindow::nlm_changed() {
    if (syncing_) return;
    // Only allowed values are offered: l below n, |m| up to l.
    syncing_ = true;
    // setRange can change l or m and send valueChanged, which would enter this function again with
    // the numbers half adjusted; syncing_ stops that. m comes second because its range is taken
    // from the l just cut.
    c_.l->setRange(0, c_.n->value() - 1);
    c_.m->setRange(-c_.l->value(), c_.l->value());
    syncing_ = false;
    orbitals::Basis b;
    b.q = {c_.n->value(), c_.l->value(), c_.m->value()};
    b.kind = c_.complex->isChecked() ? orbitals::BasisKind::complex : orbitals::BasisKind::real;
    const QString text = QString::fromStdString(orbitals::basis_text(b));
    c_.state->setText(text);
    apply_state_text(text);
}

// Row 0, "none", starts nothing: it says that the state is not a hybrid and names no other. For a
// set, the member is first brought within that set's count, so that going from a larger set to a
// smaller one does not ask for a member that is not there.
void ExplorerWindow::hybrid_changed() {
    if (syncing_) return;
    const int set = c_.hybrid_set->currentIndex();
    if (set <= 0) return;
    const auto kind = static_cast<orbitals::HybridKind>(c_.hybrid_set->currentData().toInt());
    syncing_ = true;
    c_.hybrid_member->setRange(1, orbitals::hybrid_count(kind));
    syncing_ = false;
    const QString text = QString::fromStdString(
        orbitals::hybrid_text(orbitals::Hybrid{kind, c_.hybrid_member->value()}));
    c_.state->setText(text);
    apply_state_text(text);
}

// In atomic units. With a period of 200 and the slider at 250 of 1000 this is 50; a state without
// a period is at time 0 wherever the slider stands.
double ExplorerWindow::time_shown() const {
    return beat_period_ > 0 ? beat_period_ * c_.time->value() / slider_steps : 0.0;
}

bool ExplorerWindow::playing() const {
    return playing_;
}

// The label is written even while syncing_ is set, so that it agrees with the slider after a jump
// made by code; just the picture is held back. Femtoseconds are for the label alone, as the
// request holds atomic units.
void ExplorerWindow::time_changed() {
    const double t = time_shown();
    c_.time_text->setText(
        QStringLiteral("t = %1 fs").arg(t * orbitals::fs_per_atomic_time, 0, 'f', 3));
    if (!syncing_) refresh();
}

// Starting needs a state that parses and has a period; without one, playing_ stays false and the
// button keeps its Play face. Stopping leaves the slider and the last frame where they are.
void ExplorerWindow::toggle_play() {
    if (playing_) {
        playing_ = false;
        play_timer_->stop();
    } else if (beat_period_ > 0 && state_ok_) {
        // Set before refresh, which asks playing() whether to draw the state as a moving one, even
        // with the slider at 0.
        playing_ = true;
        // Two clocks: play_clock_ is started again about every second for the frame rate, while
        // play_clock_total_ runs on and gives the position, counted from the slider's value at the
        // start.
        play_clock_.start();
        play_clock_total_.start();
        play_start_value_ = c_.time->value();
        frames_this_second_ = 0;
        refresh(); // a moving state, drawn from its term grids
        play_timer_->start();
    }
    c_.play->setIcon(
        style()->standardIcon(playing_ ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    c_.play->setText(playing_ ? QStringLiteral("&Pause") : QStringLiteral("&Play"));
}

// Greys out what has no effect in the view or state shown. It relies on beat_period_, state_ok_
// and refusing_, so refresh brings the period and the refusal up to date before it calls this.
void ExplorerWindow::update_enabled() {
    const int view = c_.view->currentIndex();
    const bool plane = view == xy_view || view == yz_view || view == xz_view;
    c_.density->setEnabled(plane);
    c_.dot_size->setEnabled(view == dot_view);
    c_.opacity->setEnabled(view == surface_view);
    c_.offset->setEnabled(plane);
    c_.level_kind->setEnabled(view != radial_view);
    c_.level->setEnabled(view != radial_view);
    c_.resolution->setEnabled(view != radial_view);
    const bool moves = beat_period_ > 0 && state_ok_;
    c_.time->setEnabled(moves);
    c_.play->setEnabled(moves);
    // When it stops, toggle_play does not call refresh, so the two functions cannot go round in a
    // circle.
    if (!moves && playing_) toggle_play();
    c_.save_picture->setEnabled(state_ok_ && !refusing_);
    c_.export_data->setEnabled(state_ok_ && !refusing_);
    // An animation moves the 3D and plane pictures; the radial curve stands still.
    c_.save_animation->setEnabled(state_ok_ && !refusing_ && view != radial_view);
}

// Reads the controls into request_ and asks for a picture unless something speaks against it. The
// order counts: the period before moving and time, the offset's range before its value, the memory
// before ask_picture. The request is filled even when the picture is then refused, which is why
// the saves test refusing_ as well.
void ExplorerWindow::refresh() {
    if (!state_ok_) return;
    Request& r = request_;
    r.charge = c_.charge->value();
    r.max_r = c_.max_r->value();
    r.resolution = c_.resolution->value();
    const bool enclose = c_.level_kind->currentIndex() == 1;
    // 0 says that the isovalue sets the level. A share from the box is at least 1, so the two
    // cannot be confused. While a share is in use the box holds no isovalue, and the drawing gets
    // the start value further down.
    r.enclose = enclose ? c_.level->value() : 0.0;
    views::Drawing& d = r.drawing;
    const int view = c_.view->currentIndex();
    d.radial = view == radial_view;
    d.view = kind_of(view);
    // The box may stay ticked while another view is shown; it counts for the planes alone.
    d.density = c_.density->isChecked() && core::is_plane(d.view);
    d.drange = r.max_r;
    d.isovalue = enclose ? core::start::isovalue : c_.level->value();
    d.dot_size = c_.dot_size->value();
    d.opacity = c_.opacity->value();
    // The plane offset stays within the data range.
    syncing_ = true;
    // A data range cut from 30 to 10 moves an offset of 25 to 10. That change would call refresh
    // from within refresh, which syncing_ prevents; the offset is read after it.
    c_.offset->setRange(-r.max_r, r.max_r);
    syncing_ = false;
    d.third_axis = c_.offset->value();
    d.grid = c_.grid->isChecked();
    d.axis = c_.axis->isChecked();
    d.title = c_.title->isChecked();

    // Z is set on a copy: the request keeps the state as it was typed, with the charge beside it.
    // The period must be that of the charged state, because the energies, and with them the beats,
    // grow with the square of Z.
    orbitals::State charged = r.state;
    charged.charge = r.charge;
    const auto beats = orbitals::beats(charged);
    // The period psicloud-export's --animate and the animation save run over.
    beat_period_ = beats.empty() ? 0.0 : views::animation_period(charged);
    // A state that could move counts as still at time 0, which spares it the term grids. While it
    // plays it counts as moving at time 0 too, so that the way of drawing does not change as the
    // slider wraps.
    r.moving = beat_period_ > 0 && (c_.time->value() > 0 || playing());
    // The time to four digits, so that the title names it as it is drawn.
    r.time = r.moving ? std::strtod(QString::number(time_shown(), 'g', 4).toLatin1().constData(),
                                    nullptr)
                      : 0.0;

    // The memory is asked before anything is allocated: a resolution it
    // cannot hold is refused at its field, and the last picture stays. A
    // complex state holds its term grids and its imaginary part besides.
    std::string refusal;
    // The radial view takes no resolution, and its box is greyed out, so no memory is asked for
    // it.
    if (!d.radial) {
        std::uint64_t available = core::bytes_available();
        if (r.moving || !orbitals::is_real(charged)) {
            const auto grids = orbitals::StateGrids::grid_bytes(charged, r.resolution);
            const auto table = core::sample_table_bytes(r.resolution);
            // If either size cannot be given, the largest number stands in and leaves 0 bytes in
            // the next step. There the comparison comes before the subtraction because the numbers
            // are unsigned: 3 - 5 would wrap to a huge amount of memory.
            const std::uint64_t extra = grids && table ? *grids + *table : UINT64_MAX;
            available = available > extra ? available - extra : 0;
        }
        refusal = core::memory_refusal(r.resolution, available);
    }
    refusing_ = !refusal.empty();
    show_fault(c_.resolution_error, c_.resolution, QString::fromStdString(refusal));
    update_enabled();
    // Why nothing new is drawn stays in the status bar until the cause goes.
    const auto tell = [this](const QString& why) {
        // The notice is cleared if it is still the text shown; a later message, such as that of a
        // save, stays.
        if (why.isEmpty() && c_.status->text() == standing_notice_) c_.status->clear();
        if (!why.isEmpty()) c_.status->setText(why);
        standing_notice_ = why;
    };
    if (refusing_) {
        tell(QString::fromStdString(refusal));
        return;
    }
    if (d.radial && !orbitals::eigen_subshell(charged)) {
        tell(QStringLiteral("The radial view is of one subshell's R_nl; this state "
                            "is not of one (n, l)"));
        return;
    }
    tell(QString());
    ask_picture();
}

// The test is repeated because the resize timer and save_finished come here without refresh,
// perhaps after the state has become unreadable or too large. frame_in_flight_ stays set until
// picture_arrived or the handler of a failure clears it.
void ExplorerWindow::ask_picture() {
    if (!state_ok_ || refusing_) return;
    frame_in_flight_ = true;
    c_.status->setStyleSheet(QString());
    // The canvas size is in logical pixels; the ratio beside it gives the screen's own pixels on a
    // display that is scaled.
    pipeline_->show(request_, canvas_->size(), canvas_->devicePixelRatioF());
}

void ExplorerWindow::picture_arrived(std::shared_ptr<plot::Figure> figure, const QImage& picture) {
    // The figure shown until now may hold the last grid's values (a dot
    // cloud shares them): hundreds of megabytes at a high resolution, whose
    // release would hold up the window. It is let go on another thread.
    std::shared_ptr<plot::Figure> old = canvas_->figure();
    canvas_->set_figure(std::move(figure), picture);
    if (old)
        QThreadPool::globalInstance()->start([old = std::move(old)]() mutable { old.reset(); });
    ++drawn_;
    // Cleared before the timer is started below, whose handler returns at once while the flag is
    // set.
    frame_in_flight_ = false;
    c_.progress->setVisible(false);
    if (playing()) {
        // The next frame is asked a frame's interval after this one was, at
        // once when this one took longer.
        const qint64 spent = next_frame_clock_.isValid() ? next_frame_clock_.elapsed() : 0;
        // A frame that took 12 ms is followed by a wait of 18 ms, one that took 45 ms by none, as
        // the maximum keeps the wait from going below 0. Before the first timed frame the clock
        // has not run and counts as 0.
        play_timer_->start(std::max<int>(0, play_interval_ms - static_cast<int>(spent)));
        // The frame rate, told once a second.
        ++frames_this_second_;
        const qint64 ms = play_clock_.elapsed();
        // 42 frames in 1050 ms give 1000 * 42 / 1050 = 40.0. The time measured is used and not a
        // flat second, because a frame seldom ends just on it.
        if (ms >= 1000) {
            c_.status->setText(QStringLiteral("Playing: %1 frames a second")
                                   .arg(1000.0 * frames_this_second_ / ms, 0, 'f', 1));
            frames_this_second_ = 0;
            play_clock_.restart();
        }
        // While playing, the status line belongs to the frame rate, so "Ready" is not written.
        return;
    }
    // "Ready" replaces the sampling message or an empty line; another text, such as "Saved" or a
    // notice of refresh, stays to be read.
    if (c_.status->text().startsWith(QStringLiteral("Sampling")) || c_.status->text().isEmpty())
        c_.status->setText(QStringLiteral("Ready"));
}

void ExplorerWindow::readouts_arrived(const Readouts& r) {
    c_.energy->setText(r.energy);
    c_.mean_r->setText(r.mean_r);
    c_.nodes->setText(r.nodes);
    c_.beats->setText(r.beats);
    c_.grid_share->setText(r.grid_share);
}

// Copies the camera of the shown 3D figure into the request, so that the next picture is drawn
// from the same side. Axes of another type leave the stored camera as it is, and a return to a 3D
// view finds it again.
void ExplorerWindow::keep_camera() {
    const auto fig = canvas_->figure();
    if (!fig) return;
    if (const auto* ax = dynamic_cast<const plot::Axes3D*>(fig->axes())) {
        request_.drawing.elevation = ax->camera().elevation_deg;
        request_.drawing.azimuth = ax->camera().azimuth_deg;
        request_.zoom = ax->camera().zoom;
    }
}

// Turns the figure that is already on the canvas and draws it again here, without asking the
// worker. Axes that cannot turn are left alone. keep_camera comes last, so that it stores the
// angles after the turn.
void ExplorerWindow::turn(double d_azimuth, double d_elevation) {
    const auto fig = canvas_->figure();
    if (!fig || !fig->axes() || !fig->axes()->can_turn()) return;
    fig->axes()->turn(d_azimuth, d_elevation);
    canvas_->redraw();
    keep_camera();
}

// Works as turn does, and asks can_turn too: axes that cannot be turned are not zoomed from the
// menu either.
void ExplorerWindow::zoom(double factor) {
    const auto fig = canvas_->figure();
    if (!fig || !fig->axes() || !fig->axes()->can_turn()) return;
    fig->axes()->zoom(factor);
    canvas_->redraw();
    keep_camera();
}

// The name is made from the state and the view. The radial curve gives the word "radial" in the
// view's place, because kind_of maps it to dot and would name it as a dot cloud.
QString ExplorerWindow::suggested_name(const QString& ending) const {
    const views::Chosen c = views::chosen_of(asked_of(request_));
    const std::string name = request_.drawing.radial
                                 ? views::save_name(c.save_name, std::string_view("radial"))
                                 : views::save_name(c.save_name, request_.drawing.view);
    // Tried in turn: the folder of the last save, the Pictures folder, the home folder. The first
    // two are tested with isDir, since a remembered folder may have been deleted or lie on a drive
    // that is not there now.
    QString folder = save_folder_;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    return QDir(folder).filePath(QString::fromStdString(name) + ending);
}

QString ExplorerWindow::ask_save_path(const QString& title, const QString& ending,
                                      const QStringList& filters) {
    const QString path = dialogs_.save_file(this, title, suggested_name(ending), filters);
    // A cancelled dialog gives an empty path and leaves the folder as it was. store_settings
    // writes the folder, so it lasts beyond this run.
    if (!path.isEmpty()) save_folder_ = QFileInfo(path).absolutePath();
    return path;
}

void ExplorerWindow::save_picture() {
    if (!state_ok_ || refusing_) return;
    // The suggested ending and the first filter have to agree, .png here, because the dialog opens
    // with the first filter chosen.
    const QString path = ask_save_path(
        QStringLiteral("Save Picture"), QStringLiteral(".png"),
        {QStringLiteral("PNG picture (*.png)"), QStringLiteral("JPEG picture (*.jpg *.jpeg)"),
         QStringLiteral("TIFF picture (*.tif *.tiff)"), QStringLiteral("PDF document (*.pdf)"),
         QStringLiteral("SVG drawing (*.svg)")});
    if (!path.isEmpty()) save_to(path);
}

void ExplorerWindow::export_data() {
    if (!state_ok_ || refusing_) return;
    // save_to judges the path by its ending, not by the filter picked here, so a picture's ending
    // typed into this dialog is taken too.
    const QString path = ask_save_path(
        QStringLiteral("Export Data or Model"), QStringLiteral(".cube"),
        {QStringLiteral("Gaussian cube file (*.cube)"),
         QStringLiteral("Sample table or radial curve, CSV (*.csv)"),
         QStringLiteral("glTF binary model (*.glb)"), QStringLiteral("PLY model (*.ply)"),
         QStringLiteral("OBJ model (*.obj)"), QStringLiteral("STL solid (*.stl)")});
    if (!path.isEmpty()) save_to(path);
}

void ExplorerWindow::save_turntable() {
    // update_enabled does not grey this menu entry out, so this test is what stops it for a state
    // that cannot be read or is refused.
    if (!state_ok_ || refusing_) return;
    const QString path = ask_save_path(QStringLiteral("Save Turntable GIF"), QStringLiteral(".gif"),
                                       {QStringLiteral("GIF (*.gif)")});
    if (!path.isEmpty()) save_to(path);
}

void ExplorerWindow::save_animation() {
    if (!state_ok_ || refusing_) return;
    const QString path =
        ask_save_path(QStringLiteral("Save Animation GIF"), QStringLiteral("_animated.gif"),
                      {QStringLiteral("GIF (*.gif)")});
    if (path.isEmpty()) return;
    // save_to lets each known ending pass, and a .png would go to the pipeline with a frame count.
    // So an animation is held to .gif here, before any save begins.
    if (file_kind(path.toStdString()) != FileKind::gif) {
        dialogs_.error(this, QStringLiteral("Error"),
                       QStringLiteral("Cannot save \"%1\": an animation is a .gif")
                           .arg(QFileInfo(path).fileName()));
        return;
    }
    // Both the turntable and the animation are .gif files; the frame count tells them apart.
    save_to(path, animation_frames);
}

// Tests the ending before anything is changed, then puts the window into its saving state and
// hands the request to the pipeline. save_finished undoes that state when the pipeline reports the
// end.
void ExplorerWindow::save_to(const QString& path, int animate) {
    if (file_kind(path.toStdString()) == FileKind::unknown) {
        dialogs_.error(this, QStringLiteral("Error"),
                       QStringLiteral("Cannot save \"%1\": use .png, .jpg, .tif, .pdf or .svg for "
                                      "a picture, .cube or .csv for data, .glb, .ply, .obj or "
                                      ".stl for a model, .gif for a turntable")
                           .arg(QFileInfo(path).fileName()));
        return;
    }
    // One save at a time: a second would share the progress bar and the Cancel button, and the
    // first to end would clear saving_ for both.
    if (saving_) return;
    saving_ = true;
    // Playing would go on asking for frames from the worker that the save needs.
    if (playing_) toggle_play();
    c_.status->setText(
        QStringLiteral("Saving %1\u2026 (Esc cancels)").arg(QFileInfo(path).fileName()));
    c_.progress->setValue(0);
    c_.progress->setVisible(true);
    // The Esc action lives for one save: deleteLater removes it when saved comes, and Esc is free
    // again for other uses. The pipeline therefore has to send saved after a cancelled or failed
    // save too, or the action and saving_ would stay.
    auto* esc = new QAction(this);
    esc->setObjectName(QStringLiteral("cancel_save"));
    esc->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(esc);
    connect(esc, &QAction::triggered, pipeline_, &Pipeline::cancel_save);
    c_.cancel_save->setVisible(true);
    connect(pipeline_, &Pipeline::saved, esc, &QObject::deleteLater);
    pipeline_->save(path.toStdString(), request_, c_.dpi->value(), animate);
}

// An empty error is a success. The text in cancelled marks the user's own stop, which is told in
// the status bar and opens no box; other errors are shown in one.
void ExplorerWindow::save_finished(const QString& path, const QString& error) {
    // The window is put back in order before the error box opens, because that box waits for the
    // user.
    saving_ = false;
    c_.progress->setVisible(false);
    c_.cancel_save->setVisible(false);
    if (error == QLatin1String(cancelled)) {
        c_.status->setText(QStringLiteral("Save cancelled; nothing was written"));
    } else if (!error.isEmpty()) {
        c_.status->setText(QStringLiteral("Not saved"));
        dialogs_.error(this, QStringLiteral("Error"), error);
    } else {
        c_.status->setText(QStringLiteral("Saved %1").arg(path));
    }
    // The save took the worker: the picture it may have displaced is asked again.
    if (frame_in_flight_) ask_picture();
}

// Installed on the application, this sees the events of the whole program, so it has to be quick
// and pass on what it does not use. The type is tested before owns_shortcut is called, since that
// function casts the event.
bool ExplorerWindow::eventFilter(QObject* watched, QEvent* event) {
    // A line edit (the state line, a spin box's text) claims some Ctrl keys
    // for editing: Ctrl+E is the end of the line in the X11 and GNOME key
    // schemes. The window's own Ctrl shortcuts (Ctrl+S, Ctrl+E, ...) win
    // over them, so that they work wherever the focus is in this window;
    // the End key still ends the line.
    if (event->type() == QEvent::ShortcutOverride && owns_shortcut(watched, event)) {
        // Ignored and not passed on: the field gets no chance to accept the key as its own, and Qt
        // goes on to look for a shortcut.
        event->ignore();
        return true;
    }
    // A canvas of a new size gets a picture of its size from the worker, a
    // moment after the last resize step.
    if (watched == canvas_ && event->type() == QEvent::Resize && state_ok_ && !refusing_)
        resize_timer_->start();
    return QMainWindow::eventFilter(watched, event);
}

// To be called for a ShortcutOverride event, which is a QKeyEvent; the cast does not check this.
// True when the watched widget lies in this window and an enabled action with window context has
// the pressed keys.
bool ExplorerWindow::owns_shortcut(QObject* watched, QEvent* event) const {
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Keys without Ctrl stay with the field, so that + and - can be typed in a state although they
    // are zoom shortcuts as well.
    if (!(key->modifiers() & Qt::ControlModifier)) return false;
    // In this window, a floating Controls panel too.
    const auto* w = qobject_cast<const QWidget*>(watched);
    // An object that is no widget gives null in the cast above, skips the walk and ends in false,
    // as does a widget whose chain of parents does not lead to this window.
    while (w && w != this)
        w = w->parentWidget();
    if (!w) return false;
    const QKeySequence pressed(key->keyCombination());
    for (const QAction* a : findChildren<QAction*>()) {
        // A disabled action does not own its keys, so the field may use them meanwhile. The arrow
        // actions have widget context and are passed over.
        if (!a->isEnabled() || a->shortcutContext() != Qt::WindowShortcut) continue;
        for (const QKeySequence& s : a->shortcuts())
            if (s == pressed) return true;
    }
    return false;
}

// Playing stops first, so that its timer asks for no more frames while the window closes. Without
// remember_ the settings file is neither read at the start nor written here.
void ExplorerWindow::closeEvent(QCloseEvent* event) {
    if (playing_) toggle_play();
    if (remember_) store_settings();
    event->accept();
}

// Fills the boxes before connect_controls is called, so none of them asks for a picture. A missing
// key gives the start value without a word; a value that does not read gives it too and is named
// in the note. The order counts where a range hangs on another box: the level kind before the
// level, the data range before the offset.
void ExplorerWindow::load_settings() {
    // Only the one file is read (no system-wide fallbacks), and only when it
    // is a regular file of a size settings can have: anything else is left
    // as it is, and the window starts on its defaults.
    const QString path = settings_path();
    if (path.isEmpty()) return;
    // The file as the user knows it: ~/.config/psicloud/psicloud-explorer.conf.
    QString shown_path = QDir::toNativeSeparators(path);
    // The separator is part of home, so that with the home folder /home/a a path in /home/ab is
    // not shortened.
    const QString home = QDir::toNativeSeparators(QDir::homePath()) + QDir::separator();
    if (shown_path.startsWith(home))
        shown_path = QStringLiteral("~") + QDir::separator() + shown_path.mid(home.size());
    if (const QString why = settings_refusal(path); !why.isEmpty()) {
        show_settings_note(
            this, QStringLiteral("The settings file %1 was not read: it %2.").arg(shown_path, why),
            QStringLiteral("The window started on the defaults, and the file is left as it is."));
        return;
    }
    QSettings s(path, QSettings::IniFormat);
    // A remembered value that does not read as one its box can hold (a file
    // edited by hand, say) gives way to the box's start value, never to a
    // blank or clamped box; the note at the end names it.
    QStringList unread;
    // A missing key leaves ok true and x at the start value. A 2.5 for a whole number's box is
    // refused, and so is a nan, which fails both comparisons. The range is tested here because
    // setValue would clamp a value outside it without telling.
    const auto number = [&](auto* box, const char* key, double start, const char* name) {
        const QVariant v = s.value(QLatin1String(key));
        bool ok = !v.isValid();
        double x = start;
        if (v.isValid()) {
            x = v.toDouble(&ok);
            // A whole number's box takes whole numbers only.
            ok = ok && x >= box->minimum() && x <= box->maximum() &&
                 (!std::is_same_v<decltype(box->value()), int> || x == std::floor(x));
        }
        if (!ok) unread << QLatin1String(name);
        box->setValue(static_cast<decltype(box->value())>(ok ? x : start));
    };
    // An ini file gives a stored flag back as the word true or false. Another text, such as yes or
    // 1, is refused and named, where QVariant's own toBool would take it for true.
    const auto flag = [&](QCheckBox* box, const char* key, bool start, const char* name) {
        const QVariant v = s.value(QLatin1String(key));
        const QString text = v.toString();
        const bool ok =
            !v.isValid() || text == QLatin1String("true") || text == QLatin1String("false");
        if (!ok) unread << QLatin1String(name);
        box->setChecked(ok && v.isValid() ? text == QLatin1String("true") : start);
    };
    // Returns false just when a stored value did not read; a missing key counts as read and gives
    // row 0. The level further down depends on this answer.
    const auto listed_index = [&](QComboBox* box, const char* key, const char* name) {
        const QVariant v = s.value(QLatin1String(key));
        bool ok = !v.isValid();
        int index = 0;
        if (v.isValid()) {
            index = v.toInt(&ok);
            ok = ok && index >= 0 && index < box->count();
        }
        if (!ok) unread << QLatin1String(name);
        box->setCurrentIndex(ok ? index : 0);
        return ok;
    };

    const QVariant geometry = s.value(QStringLiteral("window/geometry"));
    // The geometry is a block of bytes that Qt alone reads, so its own verdict decides. After a
    // refusal the window keeps the size the constructor gave it.
    if (geometry.isValid() && !restoreGeometry(geometry.toByteArray()))
        unread << QStringLiteral("window size and place");
    const QVariant layout = s.value(QStringLiteral("window/state"));
    if (layout.isValid() && !restoreState(layout.toByteArray()))
        unread << QStringLiteral("place of the controls");
    // The state is checked whole, before it meets the State line: a longer
    // one than the line takes would be cut there, to a state that may read.
    const QVariant state = s.value(QStringLiteral("state/text"));
    if (state.isValid()) {
        const QString remembered = state.toString();
        if (remembered.size() > max_state_chars)
            unread << QStringLiteral("state (%1 characters, too long)")
                          .arg(QLocale(QLocale::English).toString(remembered.size()));
        else if (!orbitals::parse_state(remembered.toStdString()).state)
            unread << QStringLiteral("state");
        else
            c_.state->setText(remembered);
    }
    number(c_.charge, "state/charge", 1, "charge");
    listed_index(c_.view, "view/kind", "view");
    flag(c_.density, "view/density", false, "density");
    number(c_.max_r, "view/range", core::start::max_r, "data range");
    number(c_.resolution, "view/resolution", core::start::resolution, "resolution");
    // The level's meaning follows its kind: when the kind does not read,
    // the level starts anew too.
    const bool kind_read = listed_index(c_.level_kind, "view/level_kind", "level kind");
    const bool enclose = c_.level_kind->currentIndex() == 1;
    // The range goes first, because number tests the value against it: a remembered 90 would fail
    // against 1 to 10.
    if (enclose) c_.level->setRange(1, 99.9);
    const double level_start = enclose ? 90.0 : double(core::start::isovalue);
    if (kind_read)
        number(c_.level, "view/level", level_start, "level");
    else
        c_.level->setValue(level_start);
    number(c_.dot_size, "view/dot_size", core::start::dot_size, "dot size");
    number(c_.opacity, "view/opacity", core::start::opacity, "opacity");
    // The same holds here: with a data range of 100, a remembered offset of 80 passes, while the
    // range the box was built with ends at 30.
    c_.offset->setRange(-c_.max_r->value(), c_.max_r->value());
    number(c_.offset, "view/offset", 0.0, "plane offset");
    flag(c_.grid, "view/grid", core::start::grid_flag == 1, "grid");
    flag(c_.axis, "view/axis", core::start::axis_flag == 1, "axes");
    flag(c_.title, "view/title", true, "title");
    number(c_.dpi, "save/dpi", core::start::save_dpi, "dpi");
    // Taken as it stands; suggested_name tests the folder whenever it is used.
    save_folder_ = s.value(QStringLiteral("save/folder")).toString();
    if (!unread.isEmpty())
        show_settings_note(
            this,
            QStringLiteral("Could not read the %1 in %2; the defaults are used.")
                .arg(listed(unread), shown_path),
            QStringLiteral("The settings file is written anew when the window closes."));
}

// Writes the values under the keys that load_settings reads, so a key changed in one function has
// to be changed in the other.
void ExplorerWindow::store_settings() const {
    // A file that may not be read is not written either: QSettings reads it
    // again before it writes, and would wait on a named pipe as the window
    // closes.
    const QString path = settings_path();
    if (path.isEmpty() || !settings_refusal(path).isEmpty()) return;
    QSettings s(path, QSettings::IniFormat);
    s.setValue(QStringLiteral("window/geometry"), saveGeometry());
    s.setValue(QStringLiteral("window/state"), saveState());
    // A text that does not parse is left out, and the state already in the file stays for the next
    // start.
    if (state_ok_) s.setValue(QStringLiteral("state/text"), c_.state->text());
    s.setValue(QStringLiteral("state/charge"), c_.charge->value());
    s.setValue(QStringLiteral("view/kind"), c_.view->currentIndex());
    s.setValue(QStringLiteral("view/density"), c_.density->isChecked());
    s.setValue(QStringLiteral("view/range"), c_.max_r->value());
    s.setValue(QStringLiteral("view/resolution"), c_.resolution->value());
    s.setValue(QStringLiteral("view/level_kind"), c_.level_kind->currentIndex());
    s.setValue(QStringLiteral("view/level"), c_.level->value());
    s.setValue(QStringLiteral("view/dot_size"), c_.dot_size->value());
    s.setValue(QStringLiteral("view/opacity"), c_.opacity->value());
    s.setValue(QStringLiteral("view/offset"), c_.offset->value());
    s.setValue(QStringLiteral("view/grid"), c_.grid->isChecked());
    s.setValue(QStringLiteral("view/axis"), c_.axis->isChecked());
    s.setValue(QStringLiteral("view/title"), c_.title->isChecked());
    s.setValue(QStringLiteral("save/dpi"), c_.dpi->value());
    if (!save_folder_.isEmpty()) s.setValue(QStringLiteral("save/folder"), save_folder_);
}

// Puts back the controls, the camera and the settings file, then applies the start state, which
// brings the orbital, hybrid and table controls into line and asks for the picture. The camera has
// no control of its own, so it is set in the request directly.
void ExplorerWindow::reset_to_defaults() {
    if (playing_) toggle_play();
    syncing_ = true;
    c_.charge->setValue(1);
    c_.view->setCurrentIndex(dot_view);
    c_.density->setChecked(false);
    c_.max_r->setValue(core::start::max_r);
    c_.resolution->setValue(core::start::resolution);
    c_.level_kind->setCurrentIndex(0);
    c_.level->setRange(core::field::isovalue.lo, core::field::isovalue.hi);
    c_.level->setValue(core::start::isovalue);
    c_.dot_size->setValue(core::start::dot_size);
    c_.opacity->setValue(core::start::opacity);
    c_.offset->setValue(0);
    c_.grid->setChecked(core::start::grid_flag == 1);
    c_.axis->setChecked(core::start::axis_flag == 1);
    c_.title->setChecked(true);
    c_.dpi->setValue(static_cast<int>(core::start::save_dpi));
    syncing_ = false;
    request_.drawing.elevation = core::start::elevation;
    request_.drawing.azimuth = core::start::azimuth;
    request_.zoom = 1.0;
    if (remember_) {
        const QString path = settings_path();
        // The same test as for reading: a file that load_settings would refuse is not cleared
        // either.
        if (!path.isEmpty() && settings_refusal(path).isEmpty())
            QSettings(path, QSettings::IniFormat).clear();
    }
    c_.state->setText(QString::fromLatin1(start_state));
    apply_state_text(c_.state->text());
}

} // namespace explorer
