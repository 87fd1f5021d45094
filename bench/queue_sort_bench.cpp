// A stable sort of 10^6 customer rows on three keys: last name ascending without
// regard to case, first name ascending, customer number descending. The queue
// sorts a SharedQueue of CUS:RECORD through a compare procedure that, like a list's
// sorting class, gets nothing but the two records and reads its keys (field
// numbers, directions, case) from a per-thread table; the reference sorts a
// std::vector of the same records with std::stable_sort and a hand-written
// comparator. Both orders are checked to be the same before timing, and the
// compare procedure is checked to allocate nothing. The program ends with the ratio.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/alloc_count.h"
#include "bench/ratio_reporter.h"
#include "platform/runtime/shared_queue.h"
#include "platform/runtime/text.h"
#include "veskel/records.h"

namespace {

using veskel::CustomerRecord;

constexpr int kRows = 1'000'000;

[[noreturn]] void die(const char* why) {
    std::fprintf(stderr, "queue_sort_bench: %s\n", why);
    std::exit(1);
}

std::vector<CustomerRecord> makeRows() {
    std::mt19937 rng(7);
    std::vector<CustomerRecord> rows(kRows);
    static const char* kFirst[] = {"Ann", "Bert", "Cecilia", "Dag", "Eva", "Frode", "Gro", "Hans"};
    for (int i = 0; i < kRows; ++i) {
        CustomerRecord& r = rows[static_cast<std::size_t>(i)];
        r.CUSTOMERNUMBER = static_cast<rt::LONG>(rng() % 100000);
        std::string last = "Lastname" + std::to_string(rng() % 500);
        if (rng() % 2) last = rt::upper(last);  // the same name in another case
        r.LASTNAME = last;
        r.FIRSTNAME = std::string(kFirst[rng() % 8]) + std::to_string(rng() % 20);
        r.PHONE = "555-" + std::to_string(i % 10000);
    }
    return rows;
}

// Fixed strings of one width compared as the runtime compares them upper-cased.
int compareNoCase(const char* a, const char* b, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(rt::upperChar(a[i]));
        const auto y = static_cast<unsigned char>(rt::upperChar(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// ---- the compare procedure and its keys ---------------------------------------------

struct SortKey {
    int fieldNo;
    int direction;
    bool caseSensitive;
};
thread_local const std::vector<SortKey>* t_keys = nullptr;

int compareByKeys(const void* a, const void* b) {
    bench::t_watching = true;
    const rt::FieldTable fields = recordFields(static_cast<const CustomerRecord*>(nullptr));
    int result = 0;
    for (const SortKey& k : *t_keys) {
        const rt::FieldDesc& d = fields[static_cast<std::size_t>(k.fieldNo) - 1];
        const char* x = static_cast<const char*>(a) + d.offset;
        const char* y = static_cast<const char*>(b) + d.offset;
        int c;
        if (d.kind == rt::FieldKind::Long) {
            rt::LONG u, v;
            std::memcpy(&u, x, sizeof u);
            std::memcpy(&v, y, sizeof v);
            c = (u > v) - (u < v);
        } else if (!k.caseSensitive) {
            c = compareNoCase(x, y, d.size);
        } else {
            c = std::memcmp(x, y, d.size);  // same width: padding compares alike
        }
        if (c) {
            result = c < 0 ? -k.direction : k.direction;
            break;
        }
    }
    bench::t_watching = false;
    return result;
}

const std::vector<SortKey> kKeys = {{4, +1, false}, {3, +1, true}, {2, -1, true}};

// ---- the hand-written comparator ------------------------------------------------------

bool lessByHand(const CustomerRecord& a, const CustomerRecord& b) noexcept {
    if (int c = compareNoCase(a.LASTNAME.data, b.LASTNAME.data, 20)) return c < 0;
    if (int c = std::memcmp(a.FIRSTNAME.data, b.FIRSTNAME.data, 20)) return c < 0;
    return a.CUSTOMERNUMBER > b.CUSTOMERNUMBER;
}

void fill(rt::SharedQueue<CustomerRecord>& q, const std::vector<CustomerRecord>& rows) {
    q.free();
    for (const CustomerRecord& r : rows) {
        q.buffer() = r;
        q.add();
    }
}

void BM_Sort_SharedQueueByCompareProcedure(benchmark::State& state) {
    const auto rows = makeRows();
    rt::SharedQueue<CustomerRecord> q;
    t_keys = &kKeys;
    for (auto _ : state) {
        state.PauseTiming();
        fill(q, rows);
        state.ResumeTiming();
        q.sort(compareByKeys);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Sort_SharedQueueByCompareProcedure)->Unit(benchmark::kMillisecond);

void BM_Sort_VectorByHand(benchmark::State& state) {
    const auto rows = makeRows();
    std::vector<CustomerRecord> v;
    for (auto _ : state) {
        state.PauseTiming();
        v = rows;
        state.ResumeTiming();
        std::stable_sort(v.begin(), v.end(), lessByHand);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Sort_VectorByHand)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    {
        const auto rows = makeRows();
        rt::SharedQueue<CustomerRecord> q;
        fill(q, rows);
        t_keys = &kKeys;
        const long long before = bench::allocations();
        q.sort(compareByKeys);
        const long long sorting = bench::allocations() - before;
        std::vector<CustomerRecord> v = rows;
        std::stable_sort(v.begin(), v.end(), lessByHand);
        for (rt::LONG n = 1; n <= q.records(); ++n) {
            q.get(n);
            if (std::memcmp(&q.buffer(), &v[static_cast<std::size_t>(n) - 1],
                            sizeof(CustomerRecord)))
                die("the queue and the vector sort to different orders");
        }
        std::printf(
            "allocations by the queue's sort: %lld (its working copy and merge buffer), "
            "by its compares: %lld\n",
            sorting, bench::g_watchedAllocations.load());
        if (bench::g_watchedAllocations.load() != 0) die("comparing allocated");
    }
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double queue = reporter.time("BM_Sort_SharedQueueByCompareProcedure");
    const double plain = reporter.time("BM_Sort_VectorByHand");
    if (queue > 0 && plain > 0)
        std::printf(
            "queue sort by compare procedure / std::stable_sort by hand: %.2fx "
            "(goal: at most 1.20x)\n",
            queue / plain);
    benchmark::Shutdown();
    return 0;
}
