// Adding 10^5 People-shaped records to a fresh data file with a TriggerManager set
// up on it (empty triggers, SAVEPREVIOUSBUFFER 1), against the same adds with no
// trigger. Each repetition makes its file in a temporary folder outside the timed
// part; the two cases run interleaved, and the program ends with the ratio of
// their median times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/files/file.h"
#include "platform/files/sqlite_driver.h"
#include "platform/files/test_people.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/record_fields.h"
#include "tolvane/utility/utility.h"

namespace {

constexpr int kRecords = 100'000;

using Person = files::testing::PersonRecord;
using People = files::testing::PeopleFileBase;

std::filesystem::path g_dir;
int g_round = 0;

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "trigger_bench: %s\n", why.c_str());
    std::exit(1);
}

// A new, empty, open data file.
std::unique_ptr<People> freshFile() {
    const auto path = g_dir / ("PEOPLE" + std::to_string(++g_round));
    std::filesystem::remove(path);
    auto p = std::make_unique<People>(path.string());
    if (!p->file.open(files::kDefaultOpenMode, true))
        die("cannot make the file: " + p->file.errorText());
    return p;
}

void addAll(People& p) {
    for (int i = 1; i <= kRecords; ++i) {
        p.rec.id = i;
        p.rec.firstName = "First";
        p.rec.lastName = (i % 7) ? "Smith" : "Adams";
        p.rec.gender = (i % 3) ? "M" : "F";
        if (!p.file.add()) die("add failed: " + p.file.errorText());
    }
}

void run(benchmark::State& state, bool withTrigger) {
    for (auto _ : state) {
        state.PauseTiming();
        auto p = freshFile();
        std::unique_ptr<TriggerManager> trigger;
        if (withTrigger) {
            trigger = TriggerManager::make<TriggerManager>();
            trigger->SAVEPREVIOUSBUFFER = 1;
            trigger->Setup(p->file, &p->rec, sizeof p->rec);
        }
        state.ResumeTiming();
        addAll(*p);
        state.PauseTiming();
        if (p->file.records() != kRecords) die("the file does not hold every record");
        trigger.reset();
        p.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Adds_WithTriggerManager(benchmark::State& state) {
    run(state, true);
}
BENCHMARK(BM_Adds_WithTriggerManager)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_Adds_Plain(benchmark::State& state) {
    run(state, false);
}
BENCHMARK(BM_Adds_Plain)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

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
    std::string tmpl = (std::filesystem::temp_directory_path() / "trigger-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) die("cannot make a temporary folder");
    g_dir = tmpl;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double with = reporter.time("BM_Adds_WithTriggerManager");
    const double plain = reporter.time("BM_Adds_Plain");
    if (with > 0 && plain > 0)
        std::printf("adds with a trigger manager / plain adds: %.3fx (goal: at most 1.10x)\n",
                    with / plain);
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
    return 0;
}
