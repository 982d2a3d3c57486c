#pragma once
// The explorer's work off the window's thread: sampling, building the
// figure and rendering its picture, and saving files. One worker thread
// takes one job at a time; a new picture asked for cancels the one in
// flight (the sampler is told to stop at its next slice) and drops any that
// waited, so the last change wins and the window never waits. Results come
// back to the window's thread as signals, only for the newest request.

#include "explorer/saving.h"
#include "explorer/scene.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace plot {
class Figure;
}

namespace explorer {

class Pipeline : public QObject {
    Q_OBJECT
  public:
    explicit Pipeline(QObject* parent = nullptr);
    // Cancels what is in flight and waits for the worker to stop.
    ~Pipeline() override;

    // Draws `r` for a canvas of `logical` pixels (`ratio` physical ones
    // each), cancelling the picture in flight.
    void show(const Request& r, QSize logical, double ratio);

    // Saves `path` from the newest sampled state, drawn as `r` asks.
    // Cancels the picture in flight (it is asked again after the save).
    // `animate` > 0: a GIF is the state's animation in that many frames.
    void save(const std::string& path, const Request& r, double dpi, int animate = 0);
    // Stops the save in flight; its file is not written.
    void cancel_save() { save_cancelled_ = true; }

    // The state last sampled, or null.
    std::shared_ptr<const Sampled> sampled() const;
    // True while a job runs or waits.
    bool busy() const { return pool_.activeThreadCount() > 0; }
    // Waits until the worker is idle (the results still arrive as events).
    void wait_idle() { pool_.waitForDone(); }

  signals:
    // Sampling progress of the newest request, 0 .. 100.
    void progress(int percent);
    void drawn(std::shared_ptr<plot::Figure> figure, QImage picture);
    void readouts_ready(const explorer::Readouts& readouts);
    void failed(const QString& message);
    void save_progress(int percent);
    // Empty when saved; else why not ("cancelled" when cancelled).
    void saved(const QString& path, const QString& error);

  private:
    void run(std::uint64_t generation, const Request& r, QSize logical, double ratio);
    // The newest samples when they fit `r`, else new ones; null when `go_on`
    // said stop during the sampling.
    std::shared_ptr<Sampled> sampled_for(std::uint64_t generation, const Request& r,
                                         const std::function<bool()>& go_on);
    // Runs `f` on this object's thread, if `generation` is still the newest.
    template <class F> void post(std::uint64_t generation, F f);

    QThreadPool pool_;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<bool> save_cancelled_{false};
    mutable std::mutex mutex_;
    std::shared_ptr<Sampled> cache_;
    views::ColourScale scale_;
};

} // namespace explorer
