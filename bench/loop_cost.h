#pragma once
// What the timed loop costs besides its time: page faults (on the virtual
// machines we measure on a fault costs several microseconds, so memory that
// an iteration gives back and asks for again shows up here first) and the
// CPU time of every thread of the process (the benchmark's own CPU column
// counts the main thread's only, while much of the work is shared with a
// second thread). Both are reported per iteration, as the counters "faults"
// and "cpu_ms"; with other programs busy on the machine the CPU time varies
// far less than the wall clock.

#include <benchmark/benchmark.h>
#include <ctime>
#include <sys/resource.h>

namespace bench {

// Minor faults of the whole process (every thread) so far.
inline long minor_faults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// CPU seconds of the whole process (every thread) so far.
inline double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Counts from its making to report(). Make it just before the timed loop.
class LoopCost {
  public:
    LoopCost() : faults_(minor_faults()), cpu_(process_cpu_seconds()) {}
    void report(benchmark::State& st) const {
        const double cpu_ms = 1e3 * (process_cpu_seconds() - cpu_);
        st.counters["faults"] = benchmark::Counter(static_cast<double>(minor_faults() - faults_),
                                                   benchmark::Counter::kAvgIterations);
        st.counters["cpu_ms"] = benchmark::Counter(cpu_ms, benchmark::Counter::kAvgIterations);
    }

  private:
    long faults_;
    double cpu_;
};

} // namespace bench
