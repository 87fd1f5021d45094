// provet, the unit-test runner: loads a test library, reads its list of tests through
// the list entry and runs the listed test procedures one after another, printing one
// line per run and a summary. The records it reads are declared in
// tolvane/provet_records.h; what a test checks is the library's business.
#include <dlfcn.h>
#include <fnmatch.h>

#include <charconv>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/runtime/text.h"
#include "tolvane/provet_records.h"

namespace {

constexpr int kAllPassed = 0;
constexpr int kSomeFailed = 1;  // also when the filter selects nothing
constexpr int kCannotRun = 2;   // wrong arguments, or a library we cannot read

constexpr std::string_view kUsage =
    "usage: provet [--list] [--filter NAME] [--repeat N] [LIBRARY]\n";
constexpr std::string_view kHelp =
    "Runs the tests of LIBRARY (default: libtolvane.so beside provet).\n"
    "  --list         print the selected tests instead of running them\n"
    "  --filter NAME  select the tests whose name or group matches NAME\n"
    "                 (shell wildcards, case-insensitive)\n"
    "  --repeat N     run the selected tests N times (N >= 1)\n"
    "  -h, --help     print this help\n";

struct Options {
    bool help = false;
    bool list = false;
    std::optional<std::string> filter;
    std::optional<long> repeat;
    std::optional<std::string> library;
};

// The options, or in `error` why the command line is wrong.
struct ParsedOptions {
    Options options;
    std::string error;
};

std::optional<long> wholeNumberFromOne(std::string_view s) {
    long n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size() || n < 1) return std::nullopt;
    return n;
}

ParsedOptions parseOptions(std::span<char* const> args) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    auto fail = [&parsed](std::string why) {
        parsed.error = std::move(why);
        return parsed;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "-h" || arg == "--help") {
            o.help = true;
        } else if (arg == "--list") {
            o.list = true;
        } else if (arg == "--filter" || arg == "--repeat") {
            if (i + 1 == args.size()) return fail(std::string(arg) + " needs a value");
            const std::string_view value = args[++i];
            if (arg == "--filter") {
                if (o.filter) return fail("--filter given twice");
                o.filter = std::string(value);
            } else {
                if (o.repeat) return fail("--repeat given twice");
                o.repeat = wholeNumberFromOne(value);
                if (!o.repeat) {
                    return fail("--repeat needs a whole number of at least 1, not '" +
                                std::string(value) + "'");
                }
            }
        } else if (arg.starts_with("-") && arg != "-") {
            return fail("unknown option '" + std::string(arg) + "'");
        } else {
            if (o.library) return fail("more than one LIBRARY given");
            o.library = std::string(arg);
        }
    }
    return parsed;
}

// Our build puts every library beside the programs, so the default is found from
// where provet is, not from the current directory.
std::optional<std::string> defaultLibrary(std::string& error) {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        error = "cannot find provet's own directory: " + ec.message();
        return std::nullopt;
    }
    return (exe.parent_path() / "libtolvane.so").string();
}

// dlerror's text without the "<path>: " it usually opens with, since our line
// names the path already.
std::string loaderReason(const std::string& path, const char* text) {
    std::string_view reason = text ? text : "unknown dynamic loader error";
    const std::string prefix = path + ": ";
    if (reason.starts_with(prefix)) reason.remove_prefix(prefix.size());
    return std::string(reason);
}

// The export `name`, or null when the library has none.
ProvetEntry findEntry(void* library, const std::string& name) {
    dlerror();
    void* symbol = dlsym(library, name.c_str());
    if (dlerror() != nullptr || symbol == nullptr) return nullptr;
    return reinterpret_cast<ProvetEntry>(symbol);
}

struct ListedTest {
    std::string group;
    std::string name;
};

// A loaded library with its test list, or in `error` why it cannot be used.
struct TestLibrary {
    void* handle = nullptr;
    std::vector<ListedTest> tests;
    std::string error;
};

TestLibrary loadTestLibrary(const std::string& path) {
    TestLibrary lib;
    // A bare file name means the file in the current directory, not a library
    // that the loader would look for along its search path.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    lib.handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle) {
        lib.error = loaderReason(path, dlerror());
        return lib;
    }
    dlerror();
    void* symbol = dlsym(lib.handle, kProvetListEntry);
    if (const char* e = dlerror(); e != nullptr || symbol == nullptr) {
        lib.error = e ? loaderReason(path, e) : std::string("no exported ") + kProvetListEntry;
        return lib;
    }
    const auto entry = reinterpret_cast<ProvetEntry>(symbol);
    ProvetCell cell = nullptr;
    if (const rt::LONG rc = entry(&cell); rc != 0) {
        lib.error = std::string(kProvetListEntry) + " returned " + std::to_string(rc);
        return lib;
    }
    if (cell == nullptr) {
        lib.error = std::string(kProvetListEntry) + " stored no address";
        return lib;
    }
    const rt::QueueBase* list = static_cast<const TestProcedureList*>(cell)->LIST;
    if (list == nullptr) {
        lib.error = "the test list has no queue (LIST is null)";
        return lib;
    }
    // Rows are read as raw bytes: the library's queue type is its own, only the
    // row layout is shared.
    const rt::LONG rows = list->records();
    for (rt::LONG n = 1; n <= rows; ++n) {
        const std::string_view bytes = list->recordText(n);
        if (bytes.size() != sizeof(TestProceduresQueue)) {
            lib.error = "test list row " + std::to_string(n) + " is " +
                        std::to_string(bytes.size()) + " bytes, expected " +
                        std::to_string(sizeof(TestProceduresQueue));
            lib.tests.clear();
            return lib;
        }
        TestProceduresQueue row;
        std::memcpy(&row, bytes.data(), sizeof row);
        lib.tests.push_back({row.TESTGROUP.str(), row.TESTNAME.str()});
    }
    return lib;
}

bool matches(const std::string& pattern, const std::string& text) {
    return fnmatch(pattern.c_str(), text.c_str(), FNM_CASEFOLD) == 0;
}

std::vector<ListedTest> selectTests(const std::vector<ListedTest>& tests,
                                    const std::optional<std::string>& filter) {
    if (!filter) return tests;
    std::vector<ListedTest> chosen;
    for (const ListedTest& t : tests) {
        if (matches(*filter, t.name) || matches(*filter, t.group)) chosen.push_back(t);
    }
    return chosen;
}

struct Outcome {
    bool passed = false;
    std::string message;
};

// A message keeps to its test's line.
std::string onOneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return line;
}

Outcome runTest(void* library, const ListedTest& test) {
    const std::string exportName = rt::upper(test.name);
    const ProvetEntry procedure = findEntry(library, exportName);
    if (!procedure) return {false, "no exported procedure " + exportName};
    // A fresh cell per call, so a test that stores nothing cannot pass on the
    // result of the one before.
    ProvetCell cell = nullptr;
    if (const rt::LONG rc = procedure(&cell); rc != 0) {
        return {false, "returned " + std::to_string(rc)};
    }
    if (cell == nullptr) return {false, "stored no result address"};
    const auto* result = static_cast<const UnitTestResult*>(cell);
    if (result->PASSED == 1) return {true, {}};
    return {false, onOneLine(result->MESSAGE.view())};
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedOptions parsed = parseOptions(std::span<char* const>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::cerr << "provet: " << parsed.error << '\n' << kUsage;
        return kCannotRun;
    }
    const Options& options = parsed.options;
    if (options.help) {
        std::cout << kUsage << kHelp;
        return kAllPassed;
    }

    std::string error;
    const std::optional<std::string> path =
        options.library ? options.library : defaultLibrary(error);
    if (!path) {
        std::cerr << "provet: " << error << '\n';
        return kCannotRun;
    }
    // Stays loaded until exit: the results we read live in the library.
    const TestLibrary library = loadTestLibrary(*path);
    if (!library.error.empty()) {
        std::cerr << "provet: " << *path << ": " << library.error << '\n';
        return kCannotRun;
    }

    const std::vector<ListedTest> selected = selectTests(library.tests, options.filter);
    if (selected.empty() && options.filter) {
        std::cerr << "provet: no test matches " << *options.filter << '\n';
        return kSomeFailed;
    }
    if (options.list) {
        for (const ListedTest& t : selected) std::cout << t.group << "  " << t.name << '\n';
        return kAllPassed;
    }

    unsigned long long passed = 0;
    unsigned long long failed = 0;
    const long rounds = options.repeat.value_or(1);
    for (long round = 0; round < rounds; ++round) {
        for (const ListedTest& t : selected) {
            const Outcome outcome = runTest(library.handle, t);
            if (outcome.passed) {
                ++passed;
                std::cout << "PASS  " << t.group << "  " << t.name << '\n';
            } else {
                ++failed;
                std::cout << "FAIL  " << t.group << "  " << t.name;
                if (!outcome.message.empty()) std::cout << "  " << outcome.message;
                std::cout << '\n';
            }
            // Flushed per test, so a test that crashes the process leaves the
            // lines of those before it.
            std::cout.flush();
        }
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    return failed == 0 ? kAllPassed : kSomeFailed;
}
