// Named queries: 200 queries of 20 rows saved by CFilterList.Save (CurrentQuery set,
// so no dialog) and read back by IniClass.FetchQ, against the same keys written and
// read with SimpleIni directly, in the same run. Both sides do the same work per
// query: one load of the file, the change, one atomic save (a temporary file
// flushed to disk, renamed over the file, the folder flushed), and for reading one
// load and the rows split into their fields. Ours also takes the file's lock and
// keeps every line it does not write.
//
// Printed at the end: ours / SimpleIni, from paired rounds (each round runs both, in
// turn first), which a busy neighbour on the shared machine disturbs less; the goal
// is at most 1.5 times.
// Plain text, no character conversion: the build of Debian's library.
#define SI_NO_CONVERSION
#include <SimpleIni.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/classes/ini_class.h"
#include "tolvane/queryfilter/cfilterlist.h"

namespace {

namespace fs = std::filesystem;

constexpr int kQueries = 200;
constexpr int kRows = 20;

struct Row {
    std::string column, op, value, connection;
};

// Twenty rows: a text and a range in turn (the range's value needs brackets),
// AND between them and DONE last.
std::vector<Row> rows(int query) {
    std::vector<Row> out;
    for (int i = 0; i < kRows; ++i) {
        const bool range = i % 2 == 1;
        out.push_back({range ? "NUM" : "NAME", range ? "Between" : "Begins With",
                       range ? std::to_string(i) + "," + std::to_string(query)
                             : "smi" + std::to_string(query),
                       i + 1 == kRows ? "DONE" : "AND"});
    }
    return out;
}

// A fresh folder in the current directory (a real disk, where a flush costs what
// it costs a person), removed at the end.
class Folder {
public:
    Folder() : path_(fs::absolute("named_queries_bench." + std::to_string(::getpid()))) {
        fs::remove_all(path_);
        fs::create_directory(path_);
    }
    ~Folder() { fs::remove_all(path_); }
    fs::path file() const { return path_ / "Q.INI"; }

private:
    fs::path path_;
};

// ---- ours ---------------------------------------------------------------------------

void saveAndReadOurs(const std::vector<std::vector<Row>>& queries) {
    Folder folder;
    app::IniClass ini;
    ini.Init(folder.file().string());
    CFilterList f;
    f.UseSQL = 1;
    f.Init(0, 0);
    f.InitINI(ini);
    f.AppName = "APP";
    f.ProcName = "BROWSE";
    for (int q = 0; q < kQueries; ++q) {
        f.FilterQ->free();
        for (const Row& r : queries[static_cast<std::size_t>(q)]) {
            f.FilterQ->buffer.Column = r.column;
            f.FilterQ->buffer.Operator = r.op;
            f.FilterQ->buffer.Value = r.value;
            f.FilterQ->buffer.Connection = r.connection;
            f.FilterQ->add();
        }
        f.CurrentQuery = "Q" + std::to_string(q);
        f.Save();
    }
    rt::Queue<FilterQueue> back;
    for (int q = 0; q < kQueries; ++q) {
        ini.FetchQ("APP_BROWSE_Q" + std::to_string(q), back);
        if (back.records() != kRows) std::abort();
        benchmark::DoNotOptimize(back.row(kRows).Value);
    }
}

// ---- SimpleIni ------------------------------------------------------------------------

std::string field(const std::string& text) {
    return text.find(',') != std::string::npos || text.starts_with('[') ? "[" + text + "]" : text;
}

std::vector<std::string> split(std::string_view v) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t comma;
        const std::size_t close = v.find(']', pos);
        if (pos < v.size() && v[pos] == '[' && close != std::string_view::npos) {
            out.emplace_back(v.substr(pos + 1, close - pos - 1));
            comma = v.find(',', close + 1);
        } else {
            comma = v.find(',', pos);
            out.emplace_back(v.substr(pos, comma == v.npos ? v.npos : comma - pos));
        }
        if (comma == std::string_view::npos) return out;
        pos = comma + 1;
    }
}

void writeAtomically(const fs::path& file, const std::string& data) {
    const fs::path temp = file.parent_path() / ("." + file.filename().string() + ".tmp");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()) ||
        ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), file.c_str()) != 0) {
        std::abort();
    }
    const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
}

void saveAndReadSimpleIni(const std::vector<std::vector<Row>>& queries) {
    Folder folder;
    const std::string path = folder.file().string();
    for (int q = 0; q < kQueries; ++q) {
        CSimpleIniA ini;
        ini.LoadFile(path.c_str());  // the first time there is none
        const std::string name = "Q" + std::to_string(q);
        const std::string section = "APP_BROWSE_" + name;
        const long rows = ini.GetLongValue(section.c_str(), "ENTRIES", 0);
        if (rows != 0) std::abort();  // every query is new here, as in ours
        const long listed = ini.GetLongValue("APP_BROWSE_QUERIES", "ENTRIES", 0);
        ini.SetLongValue("APP_BROWSE_QUERIES", "ENTRIES", listed + 1);
        ini.SetValue("APP_BROWSE_QUERIES", ("ENTRY_" + std::to_string(listed + 1)).c_str(),
                     name.c_str());
        const auto& query = queries[static_cast<std::size_t>(q)];
        ini.SetLongValue(section.c_str(), "Entries", static_cast<long>(query.size()));
        for (std::size_t i = 0; i < query.size(); ++i) {
            const Row& r = query[i];
            const std::string value = field(r.column) + "," + field(r.op) + "," + field(r.value) +
                                      "," + field(r.connection);
            ini.SetValue(section.c_str(), ("ENTRY_" + std::to_string(i + 1)).c_str(),
                         value.c_str());
        }
        std::string data;
        ini.Save(data);
        writeAtomically(folder.file(), data);
    }
    for (int q = 0; q < kQueries; ++q) {
        CSimpleIniA ini;
        ini.LoadFile(path.c_str());
        const std::string section = "APP_BROWSE_Q" + std::to_string(q);
        const long count = ini.GetLongValue(section.c_str(), "Entries", 0);
        std::vector<Row> back;
        for (long i = 1; i <= count; ++i) {
            const char* v = ini.GetValue(section.c_str(), ("ENTRY_" + std::to_string(i)).c_str());
            if (!v || !*v) continue;
            std::vector<std::string> p = split(v);
            p.resize(4);
            back.push_back({p[0], p[1], p[2], p[3]});
        }
        if (back.size() != kRows) std::abort();
        benchmark::DoNotOptimize(back.back().value);
    }
}

std::vector<std::vector<Row>> allQueries() {
    std::vector<std::vector<Row>> out;
    for (int q = 0; q < kQueries; ++q) out.push_back(rows(q));
    return out;
}

void Ours(benchmark::State& state) {
    const auto queries = allQueries();
    for (auto _ : state) saveAndReadOurs(queries);
}

void SimpleIni(benchmark::State& state) {
    const auto queries = allQueries();
    for (auto _ : state) saveAndReadSimpleIni(queries);
}

double seconds(void (*run)(const std::vector<std::vector<Row>>&),
               const std::vector<std::vector<Row>>& queries) {
    const auto start = std::chrono::steady_clock::now();
    run(queries);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("NamedQueries/Ours", Ours)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(5);
    benchmark::RegisterBenchmark("NamedQueries/SimpleIni", SimpleIni)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(5);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.time("NamedQueries/Ours");
    const double plain = reporter.time("NamedQueries/SimpleIni");
    if (ours > 0 && plain > 0) {
        std::printf(
            "200 queries of 20 rows saved and read, ours / SimpleIni from the medians "
            "above: %.2fx\n",
            ours / plain);
    }

    const auto queries = allQueries();
    std::vector<double> ratios;
    constexpr int kRounds = 9;
    for (int r = 0; r < kRounds; ++r) {
        double tOurs = 0, tPlain = 0;
        if (r % 2 == 0) {
            tOurs = seconds(saveAndReadOurs, queries);
            tPlain = seconds(saveAndReadSimpleIni, queries);
        } else {
            tPlain = seconds(saveAndReadSimpleIni, queries);
            tOurs = seconds(saveAndReadOurs, queries);
        }
        ratios.push_back(tOurs / tPlain);
    }
    std::printf(
        "paired rounds (%d): ours / SimpleIni %.2fx, 10th to 90th percentile %.2f-%.2fx "
        "(goal: at most 1.50x)\n",
        kRounds, percentile(ratios, 0.5), percentile(ratios, 0.1), percentile(ratios, 0.9));
    benchmark::Shutdown();
    return 0;
}
