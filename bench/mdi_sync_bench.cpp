// 50 MDI children opened at once by 50 threads in the headless frame, each
// through MDISynchronization (one at a time, each active before the next), against
// the same 50 opened without it. A case's time runs from the threads' start until
// every child has done its opening work; closing and joining are outside it. The
// program ends with the ratio of the median times, the longest any thread waited
// for the lock, and how many waits gave up at the timeout.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/display/headless/headless_display.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "tolvane/utility/utility.h"

namespace {

constexpr int kChildren = 50;

std::shared_ptr<const rt::WindowDef> childDef() {
    static auto def = std::make_shared<const rt::WindowDef>(
        rt::WindowBuilder("CHILD", "Child").kind(rt::WindowKind::MdiChild).size(100, 60).build());
    return def;
}

struct Round {
    std::mutex mutex;
    std::condition_variable changed;
    int opened = 0;
    std::atomic<std::int64_t> longestWaitNs{0};
    std::atomic<int> timeouts{0};
    void openDone() {
        std::lock_guard lock(mutex);
        ++opened;
        changed.notify_all();
    }
};

// One child's thread: (the lock), its window, its loop until its opening work is
// done; then it closes its window and ends.
void child(Round& round, bool synchronised) {
    std::unique_ptr<MDISynchronization> sync;
    if (synchronised) {
        const auto start = std::chrono::steady_clock::now();
        sync = std::make_unique<MDISynchronization>();
        const auto waited = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
        std::int64_t longest = round.longestWaitNs.load();
        while (waited > longest && !round.longestWaitNs.compare_exchange_weak(longest, waited)) {
        }
        if (!sync->LOCKED) ++round.timeouts;
    }
    const rt::WindowHandle w = rt::openWindow(childDef());
    rt::runEventLoop(w, [&](const rt::Event& e) {
        if (sync && sync->TakeEvent()) return rt::LoopAction::Cycle;
        if (e.number != rt::kEventOpenWindow) return rt::LoopAction::Continue;
        round.openDone();  // the host's opening work
        return rt::LoopAction::Break;
    });
    rt::closeWindow(w);
}

std::int64_t g_longestWaitNs = 0;
int g_timeouts = 0;

void openChildren(benchmark::State& state, bool synchronised) {
    const rt::WindowHandle frame = rt::openWindow(std::make_shared<const rt::WindowDef>(
        rt::WindowBuilder("FRAME", "Frame").kind(rt::WindowKind::MdiFrame).build()));
    for (auto _ : state) {
        Round round;
        std::vector<rt::LONG> threads;
        for (int i = 0; i < kChildren; ++i)
            threads.push_back(
                rt::startThread([&round, synchronised] { child(round, synchronised); }));
        {
            std::unique_lock lock(round.mutex);
            round.changed.wait(lock, [&] { return round.opened == kChildren; });
        }
        state.PauseTiming();
        for (rt::LONG t : threads) rt::joinThread(t);
        g_longestWaitNs = std::max(g_longestWaitNs, round.longestWaitNs.load());
        g_timeouts += round.timeouts.load();
        state.ResumeTiming();
    }
    rt::closeWindow(frame);
    state.SetItemsProcessed(state.iterations() * kChildren);
}

void BM_OpenChildren_Synchronised(benchmark::State& state) {
    openChildren(state, true);
}
BENCHMARK(BM_OpenChildren_Synchronised)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(5);

void BM_OpenChildren_Plain(benchmark::State& state) {
    openChildren(state, false);
}
BENCHMARK(BM_OpenChildren_Plain)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    // The two cases run in turns, so that a busy machine weighs on both alike.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(args.begin(), args.end(), [](const char* a) {
            return std::strstr(a, "random_interleaving") != nullptr;
        }))
        args.push_back(interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double with = reporter.time("BM_OpenChildren_Synchronised");
    const double plain = reporter.time("BM_OpenChildren_Plain");
    if (with > 0 && plain > 0)
        std::printf("50 children through MDISynchronization / without: %.3fx (goal: at most 2x)\n",
                    with / plain);
    std::printf("longest wait for the lock: %.2f ms (timeout %lld ms); waits that gave up: %d\n",
                static_cast<double>(g_longestWaitNs) / 1e6,
                static_cast<long long>(MDISynchronization::kWaitTimeout.count()), g_timeouts);
    benchmark::Shutdown();
    return 0;
}
