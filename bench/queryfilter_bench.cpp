// The query filter list's GetFilter over 10 and 100 rows, in both syntaxes, against a
// plain reference in the same run: the same templates filled by std::string
// find-and-replace, the operators and columns looked up in hash maps. Rows use
// one-letter columns and one-digit values, so 100 of them are about what fits in
// the 1024 characters of an expression. Each GetFilter case first checks that it
// gives the expression its reference gives.
//
// Watched: GetFilter within 1.5 times the reference at 100 rows, and at most 12
// times as long for 100 rows as for 10.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

void BM_GetFilter_Tolvane(benchmark::State& state) {
    const int syntax = static_cast<int>(state.range(0));
    const std::vector<Row> filter = rows(static_cast<int>(state.range(1)));
    const auto f = filterList(syntax, filter);
    const std::string want = referenceFilter(reference(syntax), filter);
    if (clip(f->IFilter->GetFilter()) != want) {
        state.SkipWithError("GetFilter does not give the reference's expression");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(f->IFilter->GetFilter());
    state.SetItemsProcessed(state.iterations() * state.range(1));
}

void BM_GetFilter_Ref(benchmark::State& state) {
    const int syntax = static_cast<int>(state.range(0));
    const std::vector<Row> filter = rows(static_cast<int>(state.range(1)));
    const Reference ref = reference(syntax);
    for (auto _ : state) benchmark::DoNotOptimize(referenceFilter(ref, filter));
    state.SetItemsProcessed(state.iterations() * state.range(1));
}

void Shapes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"sql", "rows"});
    for (int syntax : {kSQL, kRecordFilter})
        for (int n : {10, 100}) b->Args({syntax, n});
}

}  // namespace

BENCHMARK(BM_GetFilter_Tolvane)->Apply(Shapes);
BENCHMARK(BM_GetFilter_Ref)->Apply(Shapes);

BENCHMARK_MAIN();
