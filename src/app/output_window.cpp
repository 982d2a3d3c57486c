/*
 * Lets the user draw the sampled orbital in five views, save the picture shown, and leave with a
 * choice of another pass or the end. Each view button hands the raw field texts to run_view, which
 * has them checked, builds a figure and puts it on a fresh canvas. The shared State carries the
 * values between these steps, the figure that save() writes, and the RetryFlag that tells the
 * caller how the window was left. run_output_window owns the window and blocks until finish() has
 * been called.
 */
#include "app/output_window.h"

#include "app/dialogs.h"
#include "app/palette.h"
#include "app/state.h"
#include "plot/figure.h"
#include "plot_widgets/figure_canvas.h"
#include "views/views.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <new>
#include <stdexcept>

namespace app {

namespace {
QString q(const std::string& s) {
    return QString::fromStdString(s);
}
const QString tilde = QString(QChar(0xff5e)); // fullwidth tilde of the unit labels
} // namespace

OutputWindow::OutputWindow(State& state, Dialogs& dialogs) : state_(state), dialogs_(dialogs) {
    using namespace palette;
    setup_window(this, QStringLiteral("Atomic Orbital"), 600, 750, 80, 40);
    // Drops the figure of an earlier pass, so "Save Fig" does nothing until this window has drawn
    // a view of its own.
    state_.current_fig.reset();

    const QString max_r = q(number_text(state.max_r));
    // The integer mark is carried over with the negated value, so both ends of the 3rd Axis range
    // are written in the same style.
    const QString minus_max_r = q(number_text(Number{-state.max_r.value, state.max_r.integer}));
    // A missing remembered Data Range (the first condition window closed
    // before any press) shows the data range of the pass.
    const Number drange = state.drange_last.value_or(state.max_r);

    drange_label = label(this, QStringLiteral("Data Range ="), 30, 13);
    drange_in = entry(this, q(number_text(drange)), 114, 10);
    drange_unit_label =
        label(this, QStringLiteral("( ") + tilde + max_r + QStringLiteral(" )"), 154, 13);
    isovalue_label = label(this, QStringLiteral("min.Isovalue ="), 30, 43);
    isovalue_in = entry(this, q(number_text(state.isovalue_last)), 114, 40);
    isovalue_unit_label =
        label(this, QStringLiteral("(1") + tilde + QStringLiteral("10 % vs.max)"), 154, 43);
    radiobuttonG_label = label(this, QStringLiteral("Grid Line :"), 350, 13);
    // The button ids are the flag values themselves, 1 for On and 0 for Off, so checkedId() can be
    // stored as the flag without a translation. The Axis group below works the same way.
    selectionG = new QButtonGroup(this);
    grid_button1 = radio(this, selectionG, 1, QStringLiteral("On"), 435, 13);
    grid_button2 = radio(this, selectionG, 0, QStringLiteral("Off"), 495, 13);
    radiobuttonA_label = label(this, QStringLiteral("Axis :"), 350, 43);
    selectionA = new QButtonGroup(this);
    axis_button1 = radio(this, selectionA, 1, QStringLiteral("On"), 435, 43);
    axis_button2 = radio(this, selectionA, 0, QStringLiteral("Off"), 495, 43);
    separator1 = rule(this, 30, 73, 540);
    threed_button = button(this, QStringLiteral("3D (dot)"), 30, 85, 10);
    dot_size_label = label(this, QStringLiteral("Dot Size ="), 135, 88);
    dot_size_in = entry(this, q(number_text(state.dot_size_last)), 200, 85);
    dot_size_unit_label =
        label(this, QStringLiteral("(0.1") + tilde + QStringLiteral("10)"), 240, 88);
    threes_button = button(this, QStringLiteral("3D (surface)"), 344, 85, 10);
    opacity_label = label(this, QStringLiteral("Opacity ="), 449, 88);
    opacity_in = entry(this, q(number_text(state.opacity_last)), 510, 85);
    opacity_unit_label = label(this, QStringLiteral("(%)"), 550, 88);
    separator2 = rule(this, 30, 124, 540);
    xy_button = button(this, QStringLiteral("xy-plane"), 30, 138, 10);
    yz_button = button(this, QStringLiteral("yz-plane"), 130, 138, 10);
    xz_button = button(this, QStringLiteral("xz-plane"), 230, 138, 10);
    third_axis_label = label(this, QStringLiteral("3rd Axis ="), 350, 141);
    third_axis_in = entry(this, q(number_text(state.third_axis_last)), 410, 138);
    third_axis_unit_label = label(
        this, QStringLiteral("(") + minus_max_r + tilde + max_r + QStringLiteral(")"), 450, 141);
    save_button = button(this, QStringLiteral("Save Fig"), 344, 703, 8);
    retry_button = button(this, QStringLiteral("ReTry"), 438, 703, 5);
    quit_button = button(this, QStringLiteral("QUIT"), 514, 703, 5);

    // button() returns null for a flag that matches no id. The group then starts with nothing
    // checked, which run_view reads as 0.
    if (auto* b = selectionG->button(state.grid_flag)) b->setChecked(true);
    if (auto* b = selectionA->button(state.axis_flag)) b->setChecked(true);

    connect(threed_button, &QPushButton::clicked, this, [this] { threed_visual(); });
    connect(threes_button, &QPushButton::clicked, this, [this] { threes_visual(); });
    connect(xy_button, &QPushButton::clicked, this, [this] { xy_visual(); });
    connect(yz_button, &QPushButton::clicked, this, [this] { yz_visual(); });
    connect(xz_button, &QPushButton::clicked, this, [this] { xz_visual(); });
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    connect(retry_button, &QPushButton::clicked, this, [this] { retry(); });
    connect(quit_button, &QPushButton::clicked, this, [this] { end(); });
}

// In a window 750 high the top edge is 0.24 * 750 = 180 and the bottom edge 0.916 * 750 = 687, so
// the figure is 507 high and ends above the bottom row of buttons at 703. A change to the
// fractions or to the button rows has to keep that gap.
QRect OutputWindow::figure_area() const {
    // Fractions of the window; each edge rounded to the nearest pixel.
    const double w = width(), h = height();
    const int left = static_cast<int>(std::lround(0.0775 * w));
    const int top = static_cast<int>(std::lround(0.24 * h));
    const int right = static_cast<int>(std::lround((0.0775 + 0.845) * w));
    const int bottom = static_cast<int>(std::lround((0.24 + 0.676) * h));
    return QRect(left, top, right - left, bottom - top);
}

void OutputWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize can arrive before any view has been drawn, when there is no canvas to move.
    if (canvas_) canvas_->setGeometry(figure_area());
}

void OutputWindow::threed_visual() {
    run_view(ViewKind::dot);
}
void OutputWindow::threes_visual() {
    run_view(ViewKind::surface);
}
void OutputWindow::xy_visual() {
    run_view(ViewKind::xy);
}
void OutputWindow::yz_visual() {
    run_view(ViewKind::yz);
}
void OutputWindow::xz_visual() {
    run_view(ViewKind::xz);
}

// All five view buttons end here. The fields are read afresh on each press, and leaving early at
// any point keeps the earlier picture on screen and in current_fig.
void OutputWindow::run_view(ViewKind kind) {
    ViewFields f;
    f.drange = drange_in->text();
    f.isovalue = isovalue_in->text();
    f.dot_size = dot_size_in->text();
    f.opacity = opacity_in->text();
    f.third_axis = third_axis_in->text();
    // checkedId() is -1 when no button is checked; that counts as Off.
    f.selectionG = selectionG->checkedId() < 0 ? 0 : selectionG->checkedId();
    f.selectionA = selectionA->checkedId() < 0 ? 0 : selectionA->checkedId();
    const auto drange = run_view_frame(state_, kind, f, dialogs_, this);
    // Without a data range nothing is drawn. The values below are taken from state_ only after
    // this call, which receives both the state and the field texts.
    if (!drange) return;

    // The window's pictures always have their title and start at the start camera.
    views::ViewParams params;
    params.drange = *drange;
    params.isovalue = state_.isovalue.value;
    params.grid_flag = state_.grid_flag;
    params.axis_flag = state_.axis_flag;
    params.orbital_type = q(state_.orbital_type);

    views::OwnValues own;
    own.dot_size = state_.dot_size.value;
    own.opacity = state_.opacity.value;
    own.third_axis_rev = state_.third_axis_rev;
    // The retry loop makes the pass's scale; a state made without one gets it here.
    if (!state_.colour_scale) state_.colour_scale = views::make_colour_scale();

    std::shared_ptr<plot::Figure> fig;
    // Drawing may need much memory besides the samples, so running out is told to the user and the
    // window stays usable for another view. bad_alloc has to be caught first, because it is itself
    // a std::exception.
    try {
        fig = views::make_figure(state_.array, kind, own, params, *state_.colour_scale);
    } catch (const std::bad_alloc&) {
        dialogs_.error(this, QStringLiteral("Error"),
                       QStringLiteral("Not enough memory to draw this view."));
        return;
    } catch (const std::exception& e) {
        dialogs_.error(this, QStringLiteral("Error"), QString::fromUtf8(e.what()));
        return;
    }
    // Stored only once the figure is complete. The state and the canvas share it, so the state's
    // copy must be made before the pointer is moved on.
    state_.current_fig = fig;
    show_figure(std::move(fig));
}

void OutputWindow::show_figure(std::shared_ptr<plot::Figure> figure) {
    // A new canvas over the figure area: the new picture replaces the old one.
    auto* canvas = new plot::FigureCanvas(this);
    canvas->setGeometry(figure_area());
    canvas->set_figure(std::move(figure));
    canvas->show();
    // The old canvas is deleted when control is back in the event loop. Until then it lies beneath
    // the new one, which is already shown, so the area is not left blank in between.
    if (canvas_) canvas_->deleteLater();
    canvas_ = canvas;
}

void OutputWindow::save() {
    // This copy of the pointer keeps the figure alive while the save dialog runs its own event
    // loop, whatever happens to current_fig meanwhile.
    const auto fig = state_.current_fig;
    if (!fig) return;
    // With no save name remembered for the orbital, the suggested name is built from an empty one
    // and the view type.
    const QString name =
        q(views::save_name(state_.orbital_type_save.value_or(std::string()), state_.visual_type));
    const QStringList filters{
        QStringLiteral("PNG files (*.png)"), QStringLiteral("JPEG files (*.jpg)"),
        QStringLiteral("TIFF files (*.tif)"), QStringLiteral("All files (*.*)")};
    QString path =
        dialogs_.save_file(this, QStringLiteral("Save Fig"), name, QStringLiteral(".png"), filters);
    if (path.isEmpty()) return;
    // A name typed without an extension is a PNG file.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".png");
    // A failed write is said, never passed over as if it had worked.
    const QString error = plot::write_figure(*fig, path, core::start::save_dpi);
    if (!error.isEmpty()) dialogs_.error(this, QStringLiteral("Error"), error);
}

void OutputWindow::retry() {
    finish(1);
}
void OutputWindow::end() {
    finish(0);
}

// Leaves the window with 1 for another pass or 0 for the end. It hides the window instead of
// closing it, so no close event follows that could turn a 1 into a 0.
void OutputWindow::finish(int retry_flag) {
    state_.RetryFlag = retry_flag;
    // finished() is emitted at most once, but the flag above is stored on every call, so the last
    // caller decides it.
    if (finished_) return;
    finished_ = true;
    hide();
    emit finished();
}

void OutputWindow::closeEvent(QCloseEvent* event) {
    // The close request is "QUIT".
    event->accept();
    // A close request that comes after "ReTry" must not reach end(), which would overwrite the 1
    // in RetryFlag with 0.
    if (!finished_) end();
}

// The result is left in state.RetryFlag. Deleting the window also deletes its canvas, while the
// last figure lives on through state.current_fig.
void run_output_window(State& state, Dialogs& dialogs) {
    auto* window = new OutputWindow(state, dialogs);
    QEventLoop loop;
    QObject::connect(window, &OutputWindow::finished, &loop, &QEventLoop::quit);
    window->show();
    // The dot view is drawn at once, so the window opens with a picture.
    window->threed_visual();
    // An error box during that first drawing runs its own event loop, in which the window may
    // already be finished. quit() has no effect on a loop that is not yet running, so entering it
    // then would wait for a signal that has already passed. The hidden window is the sign of this.
    if (!window->isHidden()) loop.exec();
    delete window;
}

} // namespace app
