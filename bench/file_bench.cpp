// Walking a data file through a view against a raw sqlite3 loop over the same
// database: 10^6 People-shaped records (LONG id, 30-character first and last
// names, 1-character gender) read in last-name key order. Both sides read every
// record into a record of that shape; before timing, both walks are checked to
// yield the same ids in the same order. The file is made once per run in a
// temporary folder (created by the driver, filled through SQLite in one
// transaction, which is set-up and not timed) and removed at the end. Repetitions
// of the two walks run interleaved. The program ends with the ratio of the two
// walks' times.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/files/file.h"
#include "platform/files/sqlite_driver.h"
#include "platform/files/test_people.h"
#include "platform/files/view.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/record_fields.h"

namespace {

constexpr int kRecords = 1'000'000;

using Person = files::testing::PersonRecord;
using People = files::testing::PeopleFileBase;

// The walk the raw loop does, written as a careful SQLite programmer would.
constexpr const char* kRawWalk =
    "SELECT rowid, \"PEO:ID\", \"PEO:FIRSTNAME\", \"PEO:LASTNAME\", \"PEO:GENDER\" "
    "FROM records ORDER BY \"PEO:LASTNAME\" COLLATE NOCASE, rowid";

std::filesystem::path g_dir;
std::string g_path;

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "file_bench: %s\n", why.c_str());
    std::exit(1);
}

std::string randomName(std::mt19937& rng) {
    std::uniform_int_distribution<int> length(4, 12), letter(0, 25), upper(0, 3);
    std::string s(static_cast<std::size_t>(length(rng)), ' ');
    // Each letter is a capital one time in four, independently of its neighbours, so the names mix
    // case and the case-blind order has real work to do. A letter of 2 gives 'C' or 'c'.
    for (char& c : s) c = static_cast<char>((upper(rng) == 0 ? 'A' : 'a') + letter(rng));
    return s;
}

void makeDataFile() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "file-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) die("cannot make a temporary folder");
    g_dir = tmpl;
    g_path = (g_dir / "PEOPLE").string();
    {
        People p(g_path);
        if (!p.file.create()) die("cannot create the data file: " + p.file.errorText());
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(g_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        die("cannot open the data file");
    sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO records(\"PEO:ID\", \"PEO:FIRSTNAME\", \"PEO:LASTNAME\", "
                       "\"PEO:GENDER\") VALUES(?1, ?2, ?3, ?4)",
                       -1, &ins, nullptr);
    std::mt19937 rng(2024);
    std::vector<std::string> surnames(20'000);
    for (auto& s : surnames) s = randomName(rng);
    std::uniform_int_distribution<std::size_t> pick(0, surnames.size() - 1);
    for (int i = 1; i <= kRecords; ++i) {
        const std::string first = randomName(rng);
        const std::string& last = surnames[pick(rng)];
        sqlite3_bind_int(ins, 1, i);
        sqlite3_bind_text(ins, 2, first.data(), static_cast<int>(first.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 3, last.data(), static_cast<int>(last.size()), SQLITE_STATIC);
        sqlite3_bind_text(ins, 4, (i % 3) ? "M" : "F", 1, SQLITE_STATIC);
        if (sqlite3_step(ins) != SQLITE_DONE) die(sqlite3_errmsg(db));
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
    sqlite3_close(db);
}

// An order-sensitive digest of the ids a walk yields, and how many it yields.
struct Digest {
    std::uint64_t hash = 1469598103934665603ull;
    std::int64_t count = 0;
    void add(rt::LONG id) {
        // Mixing in the id before multiplying makes each step depend on all earlier ones, so the
        // same ids in another order give a different chain. The product wraps, as unsigned
        // arithmetic may.
        hash = (hash ^ static_cast<std::uint32_t>(id)) * 1099511628211ull;
        ++count;
    }
    bool operator==(const Digest&) const = default;
};

// `rec` must be the record that the view's file was built on: next() fills it, and nothing is
// passed back here directly. setStart() lets one open view be walked again in each iteration.
Digest walkView(files::View& view, const Person& rec) {
    Digest d;
    view.setStart();
    while (view.next()) d.add(rec.id);
    // next() returning false ends the loop for a failure as well as for the end of the file; the
    // error code tells them apart.
    if (view.error() != files::kEndOfFile) die("view walk failed: " + view.errorText());
    return d;
}

void copyText(rt::FixedString<30>& to, sqlite3_stmt* st, int col) {
    // Braced arguments are evaluated left to right, so the text is fetched before its length.
    // SQLite wants that order, as fetching the text may convert the value and change its byte
    // count.
    to.assign({reinterpret_cast<const char*>(sqlite3_column_text(st, col)),
               static_cast<std::size_t>(sqlite3_column_bytes(st, col))});
}

Digest walkRaw(sqlite3_stmt* st, Person& rec) {
    Digest d;
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Column 0 is the rowid, so the record's own fields start at 1.
        rec.id = sqlite3_column_int(st, 1);
        copyText(rec.firstName, st, 2);
        copyText(rec.lastName, st, 3);
        rec.gender.assign({reinterpret_cast<const char*>(sqlite3_column_text(st, 4)),
                           static_cast<std::size_t>(sqlite3_column_bytes(st, 4))});
        d.add(rec.id);
    }
    // Rewinds the prepared statement so that the next iteration can step it from the first row.
    sqlite3_reset(st);
    return d;
}

struct Raw {
    Raw() {
        if (sqlite3_open_v2(g_path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            die("raw open failed");
        if (sqlite3_prepare_v2(db, kRawWalk, -1, &st, nullptr) != SQLITE_OK)
            die(sqlite3_errmsg(db));
    }
    ~Raw() {
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
};

// `people` is declared before `view` because the view is built on its file; destruction runs in
// reverse, so the view goes first.
struct Walker {
    Walker() : people(g_path), view(people.file) {
        if (!people.file.open(files::kReadOnly | files::kDenyNone))
            die("open failed: " + people.file.errorText());
        people.file.send("QUICKSCAN=on");
        view.setOrder(&people.keyLastName);
        if (!view.open()) die("view open failed: " + view.errorText());
    }
    People people;
    files::View view;
};

void BM_LastNameWalk_View(benchmark::State& state) {
    // Opening happens ahead of the loop, so only the walks are timed.
    Walker w;
    for (auto _ : state) {
        const Digest d = walkView(w.view, w.people.rec);
        benchmark::DoNotOptimize(d.hash);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_LastNameWalk_View)->Unit(benchmark::kMillisecond);

void BM_LastNameWalk_RawSqlite(benchmark::State& state) {
    Raw raw;
    Person rec{};
    for (auto _ : state) {
        const Digest d = walkRaw(raw.st, rec);
        benchmark::DoNotOptimize(d.hash);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_LastNameWalk_RawSqlite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The two walks run in turns, so that a busy machine weighs on both alike.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(args.begin(), args.end(), [](const char* a) {
            return std::strstr(a, "random_interleaving") != nullptr;
        }))
        args.push_back(interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    makeDataFile();
    {
        Walker w;
        Raw raw;
        Person rec{};
        const Digest view = walkView(w.view, w.people.rec);
        const Digest direct = walkRaw(raw.st, rec);
        if (view.count != kRecords || !(view == direct))
            die("the view and the raw loop do not yield the same records in the same order");
    }
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double view = reporter.time("BM_LastNameWalk_View");
    const double raw = reporter.time("BM_LastNameWalk_RawSqlite");
    if (view > 0 && raw > 0)
        std::printf("view walk / raw sqlite3 loop: %.2fx (goal: at most 1.50x)\n", view / raw);
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
    return 0;
}
