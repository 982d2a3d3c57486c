#pragma once
// psicloud-explorer's one window: a panel of controls (state, time, view,
// readouts) beside the figure, a status bar, the menus. Every control writes
// into one Request; each change asks the pipeline for a new picture, which
// comes back from the worker thread while the window stays free. The state
// line is the one written form of the state: the orbital list, the n, l, m
// boxes, the hybrid boxes and the superposition table write it, and a state
// typed there sets them.

#include "explorer/dialogs.h"
#include "explorer/scene.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;

namespace plot {
class Figure;
class FigureCanvas;
} // namespace plot

namespace explorer {

class Pipeline;
class TermsTable;

// The window's controls, named for tests and for the keyboard's focus chain.
struct Controls {
    QComboBox* orbital = nullptr; // the 30 named orbitals, by shell
    QSpinBox* n = nullptr;
    QSpinBox* l = nullptr;
    QSpinBox* m = nullptr;
    QCheckBox* complex = nullptr; // |n,l,m> in place of the real (n,l,m)
    QComboBox* hybrid_set = nullptr;
    QSpinBox* hybrid_member = nullptr;
    QSpinBox* charge = nullptr;
    QLineEdit* state = nullptr;
    TermsTable* terms = nullptr; // the superposition table, one row a term
    QLabel* state_error = nullptr;
    QSlider* time = nullptr;
    QPushButton* play = nullptr;
    QLabel* time_text = nullptr;
    QComboBox* view = nullptr;
    QCheckBox* density = nullptr;
    QDoubleSpinBox* max_r = nullptr;
    QSpinBox* resolution = nullptr;
    QLabel* resolution_error = nullptr;
    QComboBox* level_kind = nullptr; // isovalue or enclosed share
    QDoubleSpinBox* level = nullptr;
    QDoubleSpinBox* dot_size = nullptr;
    QSpinBox* opacity = nullptr;
    QDoubleSpinBox* offset = nullptr;
    QCheckBox* grid = nullptr;
    QCheckBox* axis = nullptr;
    QCheckBox* title = nullptr;
    QSpinBox* dpi = nullptr;
    QLabel* energy = nullptr;
    QLabel* mean_r = nullptr;
    QLabel* nodes = nullptr;
    QLabel* beats = nullptr;
    QLabel* grid_share = nullptr;
    QLabel* status = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* cancel_save = nullptr; // beside the progress while a file is saved
    QAction* save_picture = nullptr;
    QAction* export_data = nullptr;
    QAction* save_animation = nullptr;
    QAction* reset = nullptr;
};

class ExplorerWindow : public QMainWindow {
    Q_OBJECT
  public:
    // `dialogs` outlives the window. `state`, when not empty, is the state
    // to open on (the --state argument); otherwise the last one is restored.
    // `remember`: read and write the settings (tests run without).
    ExplorerWindow(Dialogs& dialogs, const QString& state = {}, bool remember = true,
                   QWidget* parent = nullptr);
    ~ExplorerWindow() override;

    const Controls& controls() const { return c_; }
    plot::FigureCanvas* canvas() const { return canvas_; }
    Pipeline& pipeline() { return *pipeline_; }
    // The request the controls make now.
    const Request& request() const { return request_; }
    // How many pictures have arrived (tests wait for the next one).
    int pictures_drawn() const { return drawn_; }
    // Saves `path` as the File menu does after its dialog.
    // `animate` > 0: a GIF is the state's animation in that many frames.
    void save_to(const QString& path, int animate = 0);
    // The time shown, atomic units.
    double time_shown() const;
    bool playing() const;

  public slots:
    void save_picture();
    void export_data();
    void save_turntable();
    void save_animation();
    void reset_to_defaults();
    void toggle_play();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // `event` (a ShortcutOverride to `watched`) is one of this window's
    // Ctrl shortcuts, pressed in this window.
    bool owns_shortcut(QObject* watched, QEvent* event) const;

  private:
    void build_panel();
    void build_menus();
    void connect_controls();
    // The controls from the state text (without writing it back).
    void show_state_in_controls(const orbitals::State& s);
    void state_text_edited();
    void apply_state_text(const QString& text);
    void nlm_changed();
    void named_changed();
    void hybrid_changed();
    void time_changed();
    // Reads every control into request_ and asks for the picture.
    void refresh();
    void ask_picture();
    void picture_arrived(std::shared_ptr<plot::Figure> figure, const QImage& picture);
    void readouts_arrived(const Readouts& r);
    void save_finished(const QString& path, const QString& error);
    void update_enabled();
    void keep_camera();
    void turn(double d_azimuth, double d_elevation);
    void zoom(double factor);
    void load_settings();
    void store_settings() const;
    // The name offered in the save dialogs (the state's name and `ending`,
    // ".png" say), in the folder saved to last.
    QString suggested_name(const QString& ending) const;
    // Asks where to save; remembers the folder chosen. Empty when dismissed.
    QString ask_save_path(const QString& title, const QString& ending, const QStringList& filters);

    Dialogs& dialogs_;
    bool remember_;
    Controls c_;
    plot::FigureCanvas* canvas_ = nullptr;
    Pipeline* pipeline_ = nullptr;
    QTimer* play_timer_ = nullptr;
    QTimer* resize_timer_ = nullptr;
    Request request_;
    bool syncing_ = false;    // controls being set from the state: no echo
    bool from_table_ = false; // the state comes from the table: its rows stay as edited
    bool state_ok_ = true;
    bool refusing_ = false;  // the resolution does not fit in memory
    double beat_period_ = 0; // the animation's period, atomic units; 0 when nothing moves
    int drawn_ = 0;
    bool saving_ = false;
    bool frame_in_flight_ = false;
    bool playing_ = false;
    QElapsedTimer play_clock_;
    QElapsedTimer next_frame_clock_; // since the newest frame was asked
    QElapsedTimer play_clock_total_; // since playing started
    int play_start_value_ = 0;       // the time slider's value then
    int frames_this_second_ = 0;
    QString save_folder_;     // empty: the user's pictures folder
    QString standing_notice_; // why the picture is not redrawn, while it holds
};

} // namespace explorer
