// What the queue and import benches share: a reporter that keeps each case's time
// for the ratios printed at the end, and a count of the bytes the program holds
// through operator new, with its peak. Include it in one source file per program:
// it replaces the global allocation functions.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace bench {

// The console output, plus each case's time per iteration: the mean when the run
// was repeated, else the last run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const std::string& name = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "mean") {
                means_[name] = r.GetAdjustedRealTime();
            } else if (r.run_type == Run::RT_Iteration) {
                times_[name] = r.GetAdjustedRealTime();
            }
        }
    }
    double time(const std::string& name) const {
        if (auto m = means_.find(name); m != means_.end()) return m->second;
        auto t = times_.find(name);
        return t == times_.end() ? 0 : t->second;
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, double> means_;
};

// Bytes held through operator new (as the allocator counts them) and the most held
// since the last resetPeak().
inline std::atomic<long long> g_held{0};
inline std::atomic<long long> g_peak{0};
inline std::atomic<long long> g_allocations{0};
// Allocations made while the calling thread has `t_watching` set.
inline thread_local bool t_watching = false;
inline std::atomic<long long> g_watchedAllocations{0};

inline long long held() {
    return g_held.load();
}
inline long long peak() {
    return g_peak.load();
}
inline void resetPeak() {
    g_peak.store(g_held.load());
}
inline long long allocations() {
    return g_allocations.load();
}

inline void* counted(void* p) {
    if (!p) throw std::bad_alloc();
    const long long now = g_held.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                          static_cast<long long>(malloc_usable_size(p));
    long long top = g_peak.load();
    while (now > top && !g_peak.compare_exchange_weak(top, now)) {
    }
    g_allocations.fetch_add(1);
    if (t_watching) g_watchedAllocations.fetch_add(1);
    return p;
}
inline void uncounted(void* p) noexcept {
    if (!p) return;
    g_held.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}

}  // namespace bench

void* operator new(std::size_t n) {
    return bench::counted(std::malloc(n ? n : 1));
}
void* operator new[](std::size_t n) {
    return bench::counted(std::malloc(n ? n : 1));
}
void* operator new(std::size_t n, std::align_val_t a) {
    const auto al = static_cast<std::size_t>(a);
    return bench::counted(std::aligned_alloc(al, (n + al - 1) / al * al));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return operator new(n, a);
}
void operator delete(void* p) noexcept {
    bench::uncounted(p);
}
void operator delete[](void* p) noexcept {
    bench::uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept {
    bench::uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    bench::uncounted(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    bench::uncounted(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    bench::uncounted(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    bench::uncounted(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    bench::uncounted(p);
}
