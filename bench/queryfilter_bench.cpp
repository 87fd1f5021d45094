// The query filter list's GetFilter over 10 and 100 rows, in both syntaxes, against a
// plain reference in the same run: the same templates filled by std::string
// find-and-replace, the operators and columns looked up in hash maps. Rows use
// one-letter columns and one-digit values, so 100 of them are about what fits in
// the 1024 characters of an expression. Each GetFilter case first checks that it
// gives the expression its reference gives.
//
// Watched, and printed at the end: GetFilter within 1.5 times the reference at 100
// rows, and at most 12 times as long for 100 rows as for 10; measured both from the
// cases' medians and in paired rounds (below), which a busy machine disturbs less.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/ratio_reporter.h"
#include "tolvane/queryfilter/cfilterlist.h"

namespace {

constexpr int kSQL = 1;
constexpr int kRecordFilter = 0;

struct Row {
    std::string column;
    std::string op;
    std::string value;
    std::string connector;
};

// Columns A to Z in turn, three comparisons and the digits in turn, AND and OR in
// turn, DONE last.
std::vector<Row> rows(int count) {
    static constexpr const char* kOperators[] = {"Equal", "Greater Than", "Less Than"};
    std::vector<Row> out;
    for (int i = 0; i < count; ++i) {
        out.push_back({std::string(1, static_cast<char>('A' + i % 26)), kOperators[i % 3],
                       std::to_string(i % 10),
                       i + 1 == count ? "DONE" : (i % 2 == 0 ? "AND" : "OR")});
    }
    return out;
}

std::unique_ptr<CFilterList> filterList(int syntax, const std::vector<Row>& filter) {
    auto f = std::make_unique<CFilterList>();
    f->UseSQL = static_cast<rt::BYTE>(syntax);
    f->Init(0, 0);
    for (char c = 'A'; c <= 'Z'; ++c) {
        const std::string name(1, c);
        f->IFilter->AddCol(name, name, 1, "@n6", 0);
    }
    for (const Row& r : filter) {
        f->FilterQ->buffer.Column = r.column;
        f->FilterQ->buffer.Operator = r.op;
        f->FilterQ->buffer.Value = r.value;
        f->FilterQ->buffer.Connection = r.connector;
        f->FilterQ->add();
    }
    return f;
}

// ---- reference ------------------------------------------------------------------------

struct Reference {
    std::unordered_map<std::string, std::string> templates;   // operator name -> template
    std::unordered_map<std::string, std::string> columns;     // display name -> name
    std::unordered_map<std::string, std::string> connectors;  // connector -> text appended
};

Reference reference(int syntax) {
    Reference r;
    if (syntax == kSQL) {
        r.templates = {{"Equal", "[Col] = [Val]"},
                       {"Greater Than", "[Col] > [Val]"},
                       {"Less Than", "[Col] < [Val]"}};
    } else {
        r.templates = {{"Equal", "[COL] = [VAL]"},
                       {"Greater Than", "[COL] > [VAL]"},
                       {"Less Than", "[COL] < [VAL]"}};
    }
    for (char c = 'A'; c <= 'Z'; ++c) r.columns.emplace(std::string(1, c), std::string(1, c));
    r.connectors = {{"AND", " AND"}, {"OR", " OR"}, {"DONE", ""}};
    return r;
}

void replaceAll(std::string& s, std::string_view find, std::string_view by) {
    for (std::size_t p = 0; (p = s.find(find, p)) != std::string::npos; p += by.size())
        s.replace(p, find.size(), by);
}

std::string referenceFilter(const Reference& ref, const std::vector<Row>& filter) {
    std::string out = "(";
    out.reserve(1024);
    for (const Row& r : filter) {
        std::string condition = ref.templates.at(r.op);
        const std::string& column = ref.columns.at(r.column);
        replaceAll(condition, "[COL]", column);
        replaceAll(condition, "[Col]", column);
        replaceAll(condition, "[VAL]", r.value);
        replaceAll(condition, "[Val]", r.value);
        out += ' ';
        out += condition;
        out += ref.connectors.at(r.connector);
    }
    out += ')';
    return out;
}

// ---- cases ------------------------------------------------------------------------------

std::string_view clip(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

void GetFilterTolvane(benchmark::State& state, int syntax, int count) {
    const std::vector<Row> filter = rows(count);
    const auto f = filterList(syntax, filter);
    const std::string want = referenceFilter(reference(syntax), filter);
    if (clip(f->IFilter->GetFilter()) != want) {
        state.SkipWithError("GetFilter does not give the reference's expression");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(f->IFilter->GetFilter());
    state.SetItemsProcessed(state.iterations() * count);
}

void GetFilterReference(benchmark::State& state, int syntax, int count) {
    const std::vector<Row> filter = rows(count);
    const Reference ref = reference(syntax);
    for (auto _ : state) benchmark::DoNotOptimize(referenceFilter(ref, filter));
    state.SetItemsProcessed(state.iterations() * count);
}

std::string caseName(int syntax, int count, const char* who) {
    return std::string("BM_GetFilter_") + (syntax == kSQL ? "SQL" : "RecordFilter") + "_" +
           std::to_string(count) + "_" + who;
}

}  // namespace

// ---- paired rounds ---------------------------------------------------------------------
// A busy neighbour on the shared machine slows whichever case runs while it is busy.
// So the ratios are also measured in rounds: each round runs every case for a short
// slice, in a different order each round, and gives one ratio per round; the median
// of the rounds holds still where absolute times drift.

template <class F>
double nanosecondsPerCall(F&& call, std::chrono::milliseconds slice) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    long calls = 0;
    do {
        for (int i = 0; i < 8; ++i) benchmark::DoNotOptimize(call());
        calls += 8;
    } while (Clock::now() - start < slice);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
           static_cast<double>(calls);
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

void pairedRounds(int syntax, int rounds, std::chrono::milliseconds slice) {
    const std::vector<Row> ten = rows(10), hundred = rows(100);
    const auto f10 = filterList(syntax, ten);
    const auto f100 = filterList(syntax, hundred);
    const Reference ref = reference(syntax);
    std::vector<double> againstReference, scaling;
    for (int r = 0; r < rounds; ++r) {
        double t10 = 0, t100 = 0, tRef = 0;
        const std::function<void()> cases[] = {
            [&] { t10 = nanosecondsPerCall([&] { return f10->IFilter->GetFilter(); }, slice); },
            [&] { t100 = nanosecondsPerCall([&] { return f100->IFilter->GetFilter(); }, slice); },
            [&] {
                tRef = nanosecondsPerCall([&] { return referenceFilter(ref, hundred); }, slice);
            },
        };
        for (int k = 0; k < 3; ++k) cases[(r + k) % 3]();
        againstReference.push_back(t100 / tRef);
        scaling.push_back(t100 / t10);
    }
    const char* name = syntax == kSQL ? "SQL" : "record filter";
    std::printf(
        "%s, 100 rows, GetFilter / reference: %.2fx, 10th to 90th percentile %.2f-%.2fx "
        "(goal: at most 1.50x)\n",
        name, percentile(againstReference, 0.5), percentile(againstReference, 0.1),
        percentile(againstReference, 0.9));
    std::printf(
        "%s, GetFilter 100 rows / 10 rows: %.2fx, 10th to 90th percentile %.2f-%.2fx "
        "(goal: at most 12x)\n",
        name, percentile(scaling, 0.5), percentile(scaling, 0.1), percentile(scaling, 0.9));
}

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int syntax : {kSQL, kRecordFilter}) {
        for (int count : {10, 100}) {
            // Paired, repeated, and read by their medians: the machine is shared.
            benchmark::RegisterBenchmark(caseName(syntax, count, "Tolvane").c_str(),
                                         GetFilterTolvane, syntax, count)
                ->Repetitions(5);
            benchmark::RegisterBenchmark(caseName(syntax, count, "Ref").c_str(), GetFilterReference,
                                         syntax, count)
                ->Repetitions(5);
        }
    }
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int syntax : {kSQL, kRecordFilter}) {
        const double ours = reporter.time(caseName(syntax, 100, "Tolvane"));
        const double plain = reporter.time(caseName(syntax, 100, "Ref"));
        if (ours > 0 && plain > 0)
            std::printf("%s, 100 rows, GetFilter / reference from the medians above: %.2fx\n",
                        syntax == kSQL ? "SQL" : "record filter", ours / plain);
    }
    std::printf("paired rounds: 31 rounds of 10 ms per case\n");
    for (int syntax : {kSQL, kRecordFilter})
        pairedRounds(syntax, 31, std::chrono::milliseconds(10));
    benchmark::Shutdown();
    return 0;
}
