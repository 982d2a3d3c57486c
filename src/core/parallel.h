#pragma once
// Sharing one job among a few threads, the same way everywhere.
//
// A job is cut into `parts` consecutive pieces; part 0 runs on the calling
// thread and every other part on a thread of its own. The pieces must write
// disjoint results, so the result is the same for any number of parts: a
// caller can always ask for one part (Threads::one) to check that. Thread
// creation costs some tens of microseconds, so callers cut a job only above
// a named threshold of work.
//
// Safe to call from several threads at once; holds no state between calls,
// except a PartPool, which belongs to its caller.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace core {

// Whether a job may use more than one thread. `one` is for tests that check
// that the threads change nothing, and for callers that are already parallel.
enum class Threads { automatic, one };

// The number of parts for `work` units: 1 below `threshold` (or for
// Threads::one, or on a one-core machine), else up to `most` and no more
// than the cores.
inline std::size_t parts_for(std::size_t work, std::size_t threshold,
                             Threads threads = Threads::automatic, std::size_t most = 2) {
    if (threads == Threads::one || work < threshold) return 1;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::max<std::size_t>(1, std::min(most, cores));
}

// Runs job(0) .. job(parts - 1) and returns when all are done. An exception
// from any part is thrown here once every part has ended.
inline void parallel_parts(std::size_t parts, const std::function<void(std::size_t)>& job) {
    if (parts <= 1) {
        job(0);
        return;
    }
    std::vector<std::exception_ptr> errors(parts);
    std::vector<std::thread> others;
    others.reserve(parts - 1);
    for (std::size_t p = 1; p < parts; ++p)
        others.emplace_back([&, p] {
            try {
                job(p);
            } catch (...) {
                errors[p] = std::current_exception();
            }
        });
    try {
        job(0);
    } catch (...) {
        errors[0] = std::current_exception();
    }
    for (auto& t : others)
        t.join();
    for (const auto& e : errors)
        if (e) std::rethrow_exception(e);
}

// The first and one-past-last index of part p of n items cut into `parts`.
inline std::pair<std::size_t, std::size_t> part_range(std::size_t n, std::size_t parts,
                                                      std::size_t p) {
    return {n * p / parts, n * (p + 1) / parts};
}

// A second thread kept for a job that runs many times in a row (the sampler
// runs one per slice), so that the thread is made once and not per run.
// run(job) runs job(0) here and job(1) on the kept thread, and returns when
// both are done; exceptions as in parallel_parts. Belongs to one caller.
class PartPool {
  public:
    PartPool() : thread_([this] { loop(); }) {}
    ~PartPool() {
        {
            const std::lock_guard lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    PartPool(const PartPool&) = delete;
    PartPool& operator=(const PartPool&) = delete;

    void run(const std::function<void(std::size_t)>& job) {
        {
            const std::lock_guard lock(m_);
            job_ = &job;
            done_ = false;
            error_ = nullptr;
        }
        cv_.notify_all();
        std::exception_ptr mine;
        try {
            job(0);
        } catch (...) {
            mine = std::current_exception();
        }
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return done_; });
        if (mine) std::rethrow_exception(mine);
        if (error_) std::rethrow_exception(error_);
    }

  private:
    void loop() {
        std::unique_lock lock(m_);
        for (;;) {
            cv_.wait(lock, [this] { return stop_ || job_ != nullptr; });
            if (stop_) return;
            const auto* job = job_;
            job_ = nullptr;
            lock.unlock();
            std::exception_ptr error;
            try {
                (*job)(1);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            error_ = error;
            done_ = true;
            cv_.notify_all();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    const std::function<void(std::size_t)>* job_ = nullptr;
    std::exception_ptr error_;
    bool done_ = true;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace core
