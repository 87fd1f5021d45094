// The queue process manager over 10^6 rows at 1,000 per timer event, headless on
// the test clock: from the first timer event until the close-window event has
// ended the window's loop. Against a plain loop in the same run that gets each row
// by position, does the same record work and sets the same percentage text and
// progress value on the same window. Both check that they saw every row once. The
// ratio between the two is what we watch; the goal is within 1.3x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/headless/scripted_user.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "tolvane/utility/utility.h"

namespace {

constexpr rt::LONG kRows = 1'000'000;
constexpr rt::LONG kPerCycle = 1'000;
constexpr rt::LONG kTimer = 10;
constexpr rt::LONG kBar = 1, kText = 2, kCancel = 3;

struct Row {
    rt::LONG id;
    rt::LONG amount;
};
using RowQueue = rt::Queue<Row>;

std::shared_ptr<const rt::WindowDef> progressWindow() {
    return std::make_shared<const rt::WindowDef>(rt::WindowBuilder("QB$PROGRESS", "Processing")
                                                     .size(150, 60)
                                                     .progress("?BAR")
                                                     .at(10, 10, 130, 12)
                                                     .text("?PCT")
                                                     .at(10, 25, 130, 10)
                                                     .button("?CANCEL", "Cancel")
                                                     .at(55, 40, 40, 14)
                                                     .build());
}

void fill(RowQueue& q) {
    q.reserve(kRows);
    for (rt::LONG i = 1; i <= kRows; ++i) q.push({i, i % 97});
}

// The record work both sides do: a running digest of the row.
struct Digest {
    std::uint64_t sum = 0;
    rt::LONG count = 0;
    void take(const Row& r) noexcept {
        sum = sum * 31 + std::uint64_t(r.id) * 7 + std::uint64_t(r.amount);
        ++count;
    }
};

Digest expected() {
    Digest d;
    for (rt::LONG i = 1; i <= kRows; ++i) d.take({i, i % 97});
    return d;
}

class Summing : public QueueProcessManagerClass {
public:
    Summing(RowQueue& q, Digest& d) : q_(q), d_(d) {}
    void TakeRecord() override { d_.take(q_.buffer); }

private:
    RowQueue& q_;
    Digest& d_;
};

void BM_QueueProcessManager(benchmark::State& state) {
    display::ScriptedUser user(std::chrono::seconds(60));
    const Digest want = expected();
    for (auto _ : state) {
        RowQueue q;
        fill(q);
        Digest got;
        const rt::LONG thread = rt::startThread([&] {
            const rt::WindowHandle w = rt::openWindow(progressWindow());
            Summing pm(q, got);
            pm.Init(q);
            pm.SetControls("Completed", kBar, kCancel, kText, 0);
            pm.SetProgressLimits(kTimer, kPerCycle);
            pm.Run();
            pm.Open();
            rt::runEventLoop(w, [&](const rt::Event&) {
                pm.TakeEvent();
                return rt::LoopAction::Continue;
            });
            pm.Kill();
            rt::closeWindow(w);
        });
        user.window("QB$PROGRESS");
        const auto start = std::chrono::steady_clock::now();
        rt::LONG events = 0;
        for (; events < 2 * kRows / kPerCycle && user.isOpen("QB$PROGRESS"); ++events)
            user.advance(kTimer);
        const auto stop = std::chrono::steady_clock::now();
        rt::joinThread(thread);
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (got.count != want.count || got.sum != want.sum) {
            state.SkipWithError("the manager did not take every row once, in order");
            break;
        }
        state.counters["timer_events"] = double(events);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_QueueProcessManager)
    ->Iterations(1)
    ->Repetitions(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same rows by hand: get, the record work, the text and the progress value.
void BM_PlainLoop(benchmark::State& state) {
    display::ScriptedUser user(std::chrono::seconds(60));
    const Digest want = expected();
    for (auto _ : state) {
        RowQueue q;
        fill(q);
        Digest got;
        double seconds = 0;
        const rt::LONG thread = rt::startThread([&] {
            const rt::WindowHandle w = rt::openWindow(progressWindow());
            const auto start = std::chrono::steady_clock::now();
            const std::string completed = "Completed";
            for (rt::LONG n = 1; q.get(n); ++n) {
                got.take(q.buffer);
                const int pct = int(std::int64_t(n) * 100 / kRows);
                rt::setProperty(w, kText, rt::prop::kText, std::to_string(pct) + "% " + completed);
                rt::setProperty(w, kBar, rt::prop::kProgress, rt::LONG(pct));
            }
            rt::redisplay(w);
            seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            rt::closeWindow(w);
        });
        rt::joinThread(thread);
        state.SetIterationTime(seconds);
        if (got.count != want.count || got.sum != want.sum) {
            state.SkipWithError("the loop did not take every row once, in order");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PlainLoop)
    ->Iterations(1)
    ->Repetitions(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The console output, plus each case's times for the ratio. The machine is
// shared, so the ratio is taken of the best runs (least disturbed) and of the
// medians.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                times[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
    }
    double best(const std::string& name) const {
        auto t = times.find(name);
        return t == times.end() ? 0 : *std::min_element(t->second.begin(), t->second.end());
    }
    double median(const std::string& name) const {
        auto t = times.find(name);
        if (t == times.end()) return 0;
        std::vector<double> v = t->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string manager = "BM_QueueProcessManager", plain = "BM_PlainLoop";
    if (reporter.best(manager) > 0 && reporter.best(plain) > 0)
        std::printf(
            "queue process manager / plain loop: best %.2fx, median %.2fx (goal: at most 1.30x)\n",
            reporter.best(manager) / reporter.best(plain),
            reporter.median(manager) / reporter.median(plain));
    benchmark::Shutdown();
    return 0;
}
