// Brenmar's BuildQueue over 10^5 People records on the real clock, as a person
// waits for it: from starting the program until the progress window has closed
// and the list holds every person and the totals. The reference, in the same
// run, walks the same file in id order through a plain view and adds the same
// queue rows (the person rows, the three totals kept up to date, the sort by id).
// The ratio of their medians is what we watch. Writing the file takes a while on a
// disk (a transaction per record): TMPDIR=/dev/shm makes it seconds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "brenmar/dictionary.h"
#include "brenmar/procedures.h"
#include "frame/program_frame.h"
#include "platform/classes/message_sink.h"
#include "platform/display/headless/headless_display.h"
#include "platform/files/sqlite_driver.h"
#include "platform/files/view.h"
#include "platform/runtime/window.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr rt::LONG kPeople = 100000;
constexpr rt::LONG kTotals = 3;  // one row each for M, F and the other gender
constexpr auto kPatience = std::chrono::seconds(120);

// Writes People through the file layer in the current folder; false on failure.
bool writePeople() {
    brenmar::PeopleFile f;
    f.file.bind(files::sqliteDriver());
    if (!f.file.open(files::kDefaultOpenMode, true)) return false;
    static constexpr const char* kGenders[] = {"M", "F", "X"};
    for (rt::LONG id = 1; id <= kPeople; ++id) {
        f.rec.ID = id;
        f.rec.FIRSTNAME = "First" + std::to_string(id);
        // Last names count down as the ids count up: id 1 gets Last99999 and id 100000 gets Last0.
        // No two records share a name, and the file is not filled in name order.
        f.rec.LASTNAME = "Last" + std::to_string(kPeople - id);
        // The remainder picks the gender: id 1 gives "F", id 2 "X", id 3 "M". All three therefore
        // occur, which the three total rows in kTotals depend on.
        f.rec.GENDER = kGenders[id % 3];
        if (!f.file.add()) return false;
    }
    f.file.close();
    return true;
}

// The open window with this structure label; 0 when none is open.
rt::WindowHandle openWindow(std::string_view label) {
    for (rt::WindowHandle w : rt::openWindows()) {
        const auto def = rt::windowDef(w);
        if (def && def->label == label) return w;
    }
    return 0;
}

// Waits, polling briefly, until `done` holds; false after the patience.
template <class F>
bool await(F&& done) {
    const auto until = Clock::now() + kPatience;
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The plain walk: the rows BuildQueue adds, built over a view of the same file.
// Returns the number of rows.
rt::LONG plainBuild() {
    brenmar::PeopleFile f;
    f.file.bind(files::sqliteDriver());
    if (!f.file.open(files::kDefaultOpenMode, false)) return -1;
    brenmar::PeopleQueue q;
    rt::LONG lastID = 0;
    if (f.file.setEnd(f.KEYID) && f.file.previous()) lastID = f.rec.ID;
    std::array<rt::LONG, 3> totalRow{};
    std::array<std::int64_t, 3> count{};
    static constexpr std::array<const char*, 3> kTexts = {"   Total Males", "   Total Females",
                                                          "   Total Other Gender"};
    f.file.send("QUICKSCAN=on");  // as BuildQueue reads: a page at a time
    files::View view(f.file);
    view.setOrder(&f.KEYID);
    view.open();
    view.setStart();
    while (view.next()) {
        q.buffer.KW_ID = f.rec.ID;
        q.buffer.KW_FIRSTNAME = f.rec.FIRSTNAME.view();
        q.buffer.KW_LASTNAME = f.rec.LASTNAME.view();
        q.buffer.KW_GENDER = f.rec.GENDER.view();
        q.add();
        const std::size_t g = f.rec.GENDER.view() == "M" ? 0 : f.rec.GENDER.view() == "F" ? 1 : 2;
        const std::string text = std::to_string(++count[g]);
        if (!totalRow[g]) {
            q.buffer.KW_ID = brenmar::TotalID(lastID, rt::LONG(10 + g));
            q.buffer.KW_FIRSTNAME = kTexts[g];
            q.buffer.KW_LASTNAME = text;
            q.buffer.KW_GENDER = "";
            q.add();
            totalRow[g] = q.records();
        } else if (q.get(totalRow[g])) {
            q.buffer.KW_LASTNAME = text;
            q.put();
        }
    }
    view.close();
    f.file.close();
    std::vector<brenmar::PeopleQueueRecord> rows;
    rows.reserve(std::size_t(q.records()));
    for (rt::LONG n = 1; n <= q.records(); ++n) rows.push_back(q.row(n));
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.KW_ID < b.KW_ID; });
    q.free();
    for (auto& r : rows) q.push(r);
    return q.records();
}

// One start of Brenmar, timed until BuildQueue's window has closed; -1 on failure.
double timeBuildQueue(rt::LONG& rows) {
    const auto start = Clock::now();
    std::thread program([] { frame::ProcessEntry(); });
    rt::WindowHandle main = 0;
    bool built = await([&] { return (main = openWindow("P1$WINDOW")) != 0; }) &&
                 await([] { return openWindow("P6$PROGRESSWINDOW") != 0; }) &&
                 await([] { return openWindow("P6$PROGRESSWINDOW") == 0; });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The list as Main shows it once the build has returned.
    const auto shown = display::HeadlessDisplay::instance();
    built = built && await([&] {
                const auto w = shown->window(main);
                return w && w->lists.count(1) && w->lists.at(1).total > 0;
            });
    if (const auto w = shown->window(main); w && w->lists.count(1)) rows = w->lists.at(1).total;
    await([&] { return !rt::isOpen(main) || rt::input::closeRequest(main); });
    program.join();
    return built ? seconds : -1;
}

// Each repetition times the plain walk and then a start of Brenmar, so that a busy
// neighbour on the machine weighs on both alike; main prints their medians' ratio.
std::vector<double> g_build, g_plain;

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_BuildQueue(benchmark::State& state) {
    app::CapturingSink sink;  // keeps any message box from waiting for a person
    rt::LONG rows = 0, plainRows = 0;
    for (auto _ : state) {
        const auto from = Clock::now();
        plainRows = plainBuild();
        const double plain = std::chrono::duration<double>(Clock::now() - from).count();
        const double build = timeBuildQueue(rows);
        if (build < 0) {
            state.SkipWithError("the progress window never closed or the list never came up");
            return;
        }
        g_plain.push_back(plain);
        g_build.push_back(build);
        state.SetIterationTime(build);
    }
    if (rows != kPeople + kTotals || plainRows != rows) {
        state.SkipWithError(("the list holds " + std::to_string(rows) + " rows, the plain walk " +
                             std::to_string(plainRows) + ", not " +
                             std::to_string(kPeople + kTotals))
                                .c_str());
        return;
    }
    state.SetItemsProcessed(state.iterations() * kPeople);
    state.counters["plain_walk_ms"] = g_plain.back() * 1e3;
}
BENCHMARK(BM_BuildQueue)
    ->Iterations(1)
    ->Repetitions(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    std::string tmpl = (fs::temp_directory_path() / "buildqueue_bench.XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path previous = fs::current_path();
    fs::current_path(tmpl);
    int rc = 0;
    if (writePeople()) {
        benchmark::RunSpecifiedBenchmarks();
        const double build = median(g_build), plain = median(g_plain);
        if (build > 0 && plain > 0)
            std::printf(
                "BuildQueue %.1f ms, plain view walk %.1f ms (medians): %.2fx (goal: at most "
                "1.50x)\n",
                build * 1e3, plain * 1e3, build / plain);
    } else {
        std::fprintf(stderr, "could not write the People file\n");
        rc = 1;
    }
    benchmark::Shutdown();
    fs::current_path(previous);
    std::error_code ec;
    fs::remove_all(tmpl, ec);
    return rc;
}
