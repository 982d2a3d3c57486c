#include "explorer/pipeline.h"

#include "plot/figure.h"

#include <QMetaObject>
#include <chrono>
#include <new>

namespace explorer {

Pipeline::Pipeline(QObject* parent) : QObject(parent), scale_(views::make_colour_scale()) {
    // One job at a time: a second sampling beside the first would only halve
    // the speed of both and double the memory.
    pool_.setMaxThreadCount(1);
    qRegisterMetaType<explorer::Readouts>();
}

Pipeline::~Pipeline() {
    ++generation_;
    save_cancelled_ = true;
    pool_.clear();
    pool_.waitForDone();
}

template <class F> void Pipeline::post(std::uint64_t generation, F f) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, f = std::move(f)]() mutable {
            if (generation == generation_) f();
        },
        Qt::QueuedConnection);
}

std::shared_ptr<const Sampled> Pipeline::sampled() const {
    std::lock_guard lock(mutex_);
    return cache_;
}

void Pipeline::show(const Request& r, QSize logical, double ratio) {
    const std::uint64_t generation = ++generation_;
    pool_.clear();
    pool_.start([this, generation, r, logical, ratio] {
        try {
            run(generation, r, logical, ratio);
        } catch (const std::bad_alloc&) {
            post(generation, [this, res = r.resolution] {
                emit failed(QStringLiteral("not enough memory for resolution %1; please choose a "
                                           "smaller resolution")
                                .arg(res));
            });
        } catch (const std::exception& e) {
            post(generation,
                 [this, what = QString::fromStdString(e.what())] { emit failed(what); });
        }
    });
}

std::shared_ptr<Sampled> Pipeline::sampled_for(std::uint64_t generation, const Request& r,
                                               const std::function<bool()>& go_on) {
    {
        std::lock_guard lock(mutex_);
        if (cache_ && same_samples(cache_->request, r) &&
            (r.drawing.radial || !cache_->table.empty()))
            return cache_;
        // The old tables go before the new are made: the memory guard
        // counted one table, not two.
        cache_.reset();
    }
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    post(generation, [this] { emit progress(0); });
    auto s = sample_request(r, [&](std::int64_t i, std::int64_t two_r) {
        if (!go_on()) return false;
        const auto now = clock::now();
        if (now - last > std::chrono::milliseconds(40)) {
            last = now;
            const int percent = static_cast<int>(100 * (i + 1) / (two_r + 1));
            post(generation, [this, percent] { emit progress(percent); });
        }
        return true;
    });
    if (!s) return nullptr;
    std::lock_guard lock(mutex_);
    cache_ = s;
    return s;
}

void Pipeline::run(std::uint64_t generation, const Request& r, QSize logical, double ratio) {
    if (generation != generation_) return;
    const std::shared_ptr<Sampled> s =
        sampled_for(generation, r, [this, generation] { return generation == generation_; });
    if (!s || generation != generation_) return;
    set_time(*s, r);
    if (!s->problem.empty()) {
        post(generation, [this, what = QString::fromStdString(s->problem)] { emit failed(what); });
    }
    std::shared_ptr<plot::Figure> fig = build_figure(*s, r, scale_);
    if (generation != generation_) return;
    fig->set_size_inches(QSizeF(logical.width() / 100.0, logical.height() / 100.0));
    const QSize physical(std::max(1, static_cast<int>(std::lround(logical.width() * ratio))),
                         std::max(1, static_cast<int>(std::lround(logical.height() * ratio))));
    QImage picture = render_picture(*fig, physical, ratio);
    if (generation != generation_) return;
    // A figure may hold the grid's values (a dot cloud shares them), so a
    // picture that arrives too late is let go on another thread, never on
    // the window's, where freeing hundreds of megabytes would hold it up.
    QMetaObject::invokeMethod(
        this,
        [this, generation, fig = std::move(fig), picture = std::move(picture)]() mutable {
            if (generation == generation_) {
                emit drawn(fig, picture);
                return;
            }
            QThreadPool::globalInstance()->start([f = std::move(fig)]() mutable { f.reset(); });
        },
        Qt::QueuedConnection);
    // The numbers weigh the grid, which is not cut short: a newer request
    // waiting goes first.
    if (generation != generation_) return;
    if (!s->grid_share) s->grid_share = weigh_grid(*s);
    const Readouts numbers = readouts_of(r, s.get());
    post(generation, [this, numbers] { emit readouts_ready(numbers); });
}

void Pipeline::save(const std::string& path, const Request& r, double dpi, int animate) {
    // The picture in flight is dropped; the save samples what it needs.
    const std::uint64_t generation = ++generation_;
    pool_.clear();
    save_cancelled_ = false;
    pool_.start([this, generation, path, r, dpi, animate] {
        QString error;
        try {
            std::shared_ptr<Sampled> s =
                sampled_for(generation, r, [this] { return !save_cancelled_; });
            if (!s) {
                error = QString::fromUtf8(cancelled);
            } else {
                set_time(*s, r);
                const std::string e = explorer::save(
                    path, *s, r, dpi,
                    [this](int done, int total) {
                        if (total > 0) {
                            const int percent = 100 * done / total;
                            QMetaObject::invokeMethod(
                                this, [this, percent] { emit save_progress(percent); },
                                Qt::QueuedConnection);
                        }
                        return !save_cancelled_;
                    },
                    animate);
                error = QString::fromStdString(e);
            }
        } catch (const std::bad_alloc&) {
            error = QStringLiteral("not enough memory for resolution %1").arg(r.resolution);
        } catch (const std::exception& e) {
            error = QString::fromStdString(e.what());
        }
        // A save always reports, whatever came after it.
        QMetaObject::invokeMethod(
            this, [this, p = QString::fromStdString(path), error] { emit saved(p, error); },
            Qt::QueuedConnection);
    });
}

} // namespace explorer
