// Brenmar's BuildQueue over 10^5 People records, headless: from starting Main until
// the progress window has closed and the list holds every person and the totals.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "brenmar/dictionary.h"
#include "brenmar/procedures.h"
#include "frame/program_frame.h"
#include "platform/classes/message_sink.h"
#include "platform/display/headless/scripted_user.h"
#include "platform/files/sqlite_driver.h"
#include "platform/runtime/window.h"

namespace {

namespace fs = std::filesystem;

constexpr rt::LONG kPeople = 100000;
constexpr rt::LONG kTotals = 3;  // one row each for M, F and the other gender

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

// The program runs on its own thread while this one plays the user. Closing the windows and
// joining come after the clock has stopped, so they are not measured.
void BM_BuildQueue(benchmark::State& state) {
    app::CapturingSink sink;  // keeps any message box from waiting for a person
    display::ScriptedUser user(std::chrono::seconds(60));
    bool checked = false;
    rt::LONG rows = 0, events = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::thread program([] { frame::ProcessEntry(); });
        const rt::WindowHandle main = user.window("P1$WINDOW");
        user.window("P6$PROGRESSWINDOW");
        // One timer event per advance; the bound only stops a build that never ends.
        rt::LONG i = 0;
        for (; i < 4 * kPeople && user.isOpen("P6$PROGRESSWINDOW"); ++i) user.advance(10);
        // Read before the clock stops, so fetching the list is part of the measured time.
        const rt::LONG total = user.list(main, "?LIST1").total;
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        rows = total;
        events = i;

        const bool open = user.isOpen("P6$PROGRESSWINDOW");
        // A build that hit the bound still has its progress window up, so that one is closed first
        // and the main window after it, if it is still there.
        user.close(open ? user.window("P6$PROGRESSWINDOW") : main);
        if (user.isOpen("P1$WINDOW")) user.close(user.window("P1$WINDOW"));
        // Join before leaving the loop by either break: destroying a std::thread that is still
        // joinable ends the process.
        program.join();
        if (open) {
            state.SkipWithError("the progress window never closed");
            break;
        }
        if (!checked) {
            checked = true;
            // 100000 people and 3 totals make 100003 rows.
            if (total != kPeople + kTotals) {
                state.SkipWithError(("the list holds " + std::to_string(total) + " rows, not " +
                                     std::to_string(kPeople + kTotals))
                                        .c_str());
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kPeople);
    state.counters["rows"] = double(rows);
    state.counters["timer_events"] = double(events);
}
BENCHMARK(BM_BuildQueue)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // mkdtemp replaces the X's in place, so the string must be writable, and afterwards it holds
    // the real folder name.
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
    } else {
        std::fprintf(stderr, "could not write the People file\n");
        rc = 1;
    }
    benchmark::Shutdown();
    // Leave the folder before deleting it. The error_code overload keeps a failed removal from
    // throwing.
    fs::current_path(previous);
    std::error_code ec;
    fs::remove_all(tmpl, ec);
    return rc;
}
