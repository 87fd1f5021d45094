// Importing a comma-separated file of 10^6 lines into the customer queue: Veskel's
// own import (through the driver into a SharedQueue of CUS:RECORD: read, clear,
// test the number, copy the names, add), against a plain libcsv parse of the same
// file straight into a std::vector of the same records. Before timing, both are
// checked to hold the same rows. Then memory, counted by this program's operator
// new: the bytes the queue holds and the import's peak, each against the bytes of a
// std::vector holding exactly those records. The program ends with the ratios.
#include <csv.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/alloc_count.h"
#include "bench/ratio_reporter.h"
#include "platform/files/csv_driver.h"
#include "platform/files/file.h"
#include "platform/runtime/shared_queue.h"
#include "veskel/import.h"
#include "veskel/records.h"

namespace {

using veskel::CustomerRecord;
using veskel::ImportRecord;

constexpr int kLines = 1'000'000;
std::filesystem::path g_dir;
std::string g_path;

[[noreturn]] void die(const char* why) {
    std::fprintf(stderr, "csv_import_bench: %s\n", why);
    std::exit(1);
}

// A header line, then customers; every 50th line has number 0 and is not
// imported, every 10th company is quoted with a comma inside.
void makeFile() {
    g_dir = std::filesystem::temp_directory_path() / ("csv-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_dir);
    g_path = (g_dir / "IMPORT1.CSV").string();
    std::ofstream out(g_path, std::ios::binary);
    out << "NUMBER,COMPANY,FIRSTNAME,LASTNAME,ADDRESS,CITY,STATE,ZIP\r\n";
    static const char* kFirst[] = {"Ann", "Bartholomew", "Cecilia", "Dag", "Eva", "Frode"};
    static const char* kLast[] = {"Hansen", "Olsen-Marcussen-Brekke", "Berg", "Dahl", "Lie"};
    for (int i = 1; i < kLines; ++i) {
        const int number = i % 50 == 0 ? 0 : i;
        out << number << ',';
        if (i % 10 == 0) {
            out << "\"Works " << i << ", Ltd\",";
        } else {
            out << "Company " << i << ',';
        }
        out << kFirst[i % 6] << ' ' << (i % 997) << ',' << kLast[i % 5] << ' ' << (i % 313) << ','
            << (i % 400) << " Main Street,Trondheim,TR," << (10000 + i % 9000) << "\r\n";
    }
}

// ---- through the driver -----------------------------------------------------------

void importThroughDriver(rt::SharedQueue<CustomerRecord>& testQ) {
    files::CsvDriver driver("/ALWAYSQUOTE=off");
    ImportRecord imp{};
    files::File importFile(g_path, imp);
    importFile.bind(driver);
    const std::string fault = veskel::ImportCustomers(importFile, imp, testQ);
    if (!importFile.isOpen()) die("the driver cannot open the file");
    if (!fault.empty()) die(fault.c_str());
}

// ---- a plain libcsv parse ---------------------------------------------------------

struct Plain {
    std::vector<CustomerRecord> rows;
    CustomerRecord rec{};
    int field = 0;
    bool number = false;
};

void plainField(void* s, std::size_t len, void* data) {
    auto& p = *static_cast<Plain*>(data);
    const auto* text = static_cast<const char*>(s);
    switch (p.field++) {
        case 0: {
            int v = 0;
            auto [end, ec] = std::from_chars(text, text + len, v);
            p.number = ec == std::errc() && end == text + len && v != 0;
            break;
        }
        case 2:
            p.rec.FIRSTNAME = std::string_view(text, std::min<std::size_t>(len, 20));
            break;
        case 3:
            p.rec.LASTNAME = std::string_view(text, std::min<std::size_t>(len, 20));
            break;
        default:
            break;
    }
}

void plainRecord(int, void* data) {
    auto& p = *static_cast<Plain*>(data);
    if (p.number) {
        p.rec.CUSTOMERNUMBER = static_cast<rt::LONG>(p.rows.size()) + 1;
        p.rows.push_back(p.rec);
    }
    p.rec = CustomerRecord{};
    p.field = 0;
    p.number = false;
}

void importPlain(Plain& p) {
    csv_parser parser;
    csv_init(&parser, CSV_STRICT);
    std::FILE* in = std::fopen(g_path.c_str(), "rb");
    if (!in) die("cannot open the file");
    std::vector<char> chunk(64 * 1024);
    for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0;) {
        if (csv_parse(&parser, chunk.data(), n, plainField, plainRecord, &p) != n)
            die("libcsv failed");
    }
    csv_fini(&parser, plainField, plainRecord, &p);
    csv_free(&parser);
    std::fclose(in);
}

void BM_Import_DriverIntoSharedQueue(benchmark::State& state) {
    for (auto _ : state) {
        rt::SharedQueue<CustomerRecord> testQ;
        importThroughDriver(testQ);
        benchmark::DoNotOptimize(testQ.records());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_Import_DriverIntoSharedQueue)->Unit(benchmark::kMillisecond);

void BM_Import_PlainLibcsvIntoVector(benchmark::State& state) {
    for (auto _ : state) {
        Plain p;
        importPlain(p);
        benchmark::DoNotOptimize(p.rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_Import_PlainLibcsvIntoVector)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    makeFile();

    // Both hold the same rows; and what the import costs in memory.
    const long long before = bench::held();
    bench::resetPeak();
    long long holds = 0, importPeak = 0;
    std::size_t rows = 0;
    {
        rt::SharedQueue<CustomerRecord> testQ;
        importThroughDriver(testQ);
        importPeak = bench::peak() - before;
        holds = bench::held() - before;
        rows = static_cast<std::size_t>(testQ.records());
        Plain p;
        importPlain(p);
        if (p.rows.size() != rows) die("the two imports hold different numbers of rows");
        for (rt::LONG n = 1; n <= testQ.records(); ++n) {
            testQ.get(n);
            if (std::memcmp(&testQ.buffer(), &p.rows[static_cast<std::size_t>(n) - 1],
                            sizeof(CustomerRecord)) != 0)
                die("the two imports hold different rows");
        }
    }
    const double vectorBytes = static_cast<double>(rows * sizeof(CustomerRecord));

    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double driver = reporter.time("BM_Import_DriverIntoSharedQueue");
    const double plain = reporter.time("BM_Import_PlainLibcsvIntoVector");
    if (driver > 0 && plain > 0)
        std::printf("import through the driver / plain libcsv parse: %.2fx (goal: at most 1.30x)\n",
                    driver / plain);
    std::printf(
        "shared queue of %zu rows holds %.1f MB, a vector of them %.1f MB: %.2fx "
        "(goal: at most 1.50x)\n",
        rows, holds / 1e6, vectorBytes / 1e6, holds / vectorBytes);
    std::printf("import peak %.1f MB against the vector's %.1f MB: %.2fx (goal: at most 1.50x)\n",
                importPeak / 1e6, vectorBytes / 1e6, importPeak / vectorBytes);
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
    return 0;
}
