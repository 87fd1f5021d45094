// Tests of provet as its users see it: each case runs the program as a child process
// on one of the fixture libraries and checks its output and exit status.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// What one child process left behind. If it could not be started, status keeps its -1, which
// matches none of the statuses the tests expect.
struct Outcome {
    int status = -1;  // exit status, or minus the signal that ended the child
    std::string out;
    std::string err;
};

// Runs `exe args...` to its end, collecting both output streams.
Outcome run(const std::string& exe, const std::vector<std::string>& args) {
    Outcome o;
    // In each pair, [0] is the end to read from and [1] the end to write to.
    int outPipe[2];
    int errPipe[2];
    // With O_CLOEXEC the child loses the original pipe ends when it starts the program. The copies
    // made by dup2 below do not carry the flag, so it keeps just its stdout and stderr.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2: " << std::strerror(errno);
        return o;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    // Holds the texts that argv points into, with the program's path as argument 0. It must
    // outlive the spawn.
    std::vector<std::string> argvText{exe};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once all the texts are in place, because a growing vector would move
    // them. posix_spawn wants writable char pointers and a null at the end.
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number itself and need not set errno, hence strerror(spawned)
    // below. It takes exe as a path and does not search PATH; the child gets the environment of
    // the test.
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write ends. A pipe reports its end only when no writer is left,
    // so the loop below would otherwise wait forever after the child has gone.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        ADD_FAILURE() << "posix_spawn " << exe << ": " << std::strerror(spawned);
        close(outPipe[0]);
        close(errPipe[0]);
        return o;
    }
    // Both pipes are drained together so that neither can fill up and stall the child.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    // Same order as fds, so index i picks both the pipe and the text it goes to.
    std::string* sinks[2] = {&o.out, &o.err};
    int openPipes = 2;
    while (openPipes > 0) {
        // Waits without a time limit, so a child that never ends also holds up the test. An
        // interrupted wait is simply repeated.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            ADD_FAILURE() << "poll: " << std::strerror(errno);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN: a pipe whose writer has gone may report
            // only a hang-up, and the read then returns 0. A closed entry has fd -1, which poll
            // skips.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            // Takes at most one buffer for each round. Anything beyond 4096 bytes stays in the
            // pipe and makes the next poll return at once.
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // End of output or a real error both finish this stream. An interrupted read does
                // neither and is tried again in the next round.
                close(fds[i].fd);
                fds[i].fd = -1;
                --openPipes;
            }
        }
    }
    // Finds something to close only if poll failed and the loop was left early.
    for (const pollfd& p : fds) {
        if (p.fd >= 0) close(p.fd);
    }
    int wstatus = 0;
    // The child is collected after its output has been read to the end. Waiting first could block
    // for good, with the child stuck on a full pipe.
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    // An exit with status 2 gives 2, while an end by signal 11 gives -11, so a crash cannot be
    // mistaken for an ordinary failure status.
    o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
    return o;
}

Outcome provet(const std::vector<std::string>& args) {
    return run(PROVET_EXE, args);
}

// Ends every line with a newline, the last one too: lines({"a", "b"}) is "a\nb\n". Expected output
// is compared exactly, so this matters.
std::string lines(std::initializer_list<std::string> ls) {
    std::string text;
    for (const std::string& l : ls) text += l + '\n';
    return text;
}

const std::string kMixed = FIXTURE_MIXED;

// Every line the mixed library gives when all its tests run once, in list order.
const std::vector<std::string> kMixedRun = {
    "PASS  Alpha  Passes_Verify",
    "FAIL  Alpha  Fails_Verify  expected 2, was 3",
    "FAIL  Beta  Missing_Export  no exported procedure MISSING_EXPORT",
    "FAIL  Beta  ReturnsOne_Verify  returned 1",
    "FAIL  Beta  StoresNothing_Verify  stored no result address",
    "FAIL  Gamma  PassedTwo_Verify",
    "FAIL  Gamma  Multiline_Verify  first line second line  third",
    "FAIL  Gamma  Unterminated_Verify  " + std::string(1000, 'x'),
};

// The summary is written out by hand and must follow kMixedRun: eight lines, of which one is a
// PASS.
std::string mixedRun() {
    std::string text;
    for (const std::string& l : kMixedRun) text += l + '\n';
    return text + "1 passed, 7 failed\n";
}

// --- Runs and listings of the mixed library ------------------------------------

struct RunCase {
    // Becomes part of the test's name, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char* label;
    std::vector<std::string> args;  // the library path is appended
    // 0 when all selected tests pass or are just listed, 1 when one fails or the filter selects
    // nothing.
    int status;
    std::string out;
    std::string err;
};

// GoogleTest finds this by the argument's type and prints the label in its reports; otherwise it
// would dump the bytes of the struct.
void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.label;
}

class ProvetRunTest : public testing::TestWithParam<RunCase> {};

TEST_P(ProvetRunTest, PrintsExpectedLinesAndStatus) {
    const RunCase& c = GetParam();
    std::vector<std::string> args = c.args;
    // The library comes last, after all options. This works because --filter and --repeat each
    // consume the word that follows them.
    args.push_back(kMixed);
    const Outcome o = provet(args);
    // Both streams are compared whole, so a stray line fails the case as surely as a missing one.
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, c.status);
}

// These repeat the first two lines of kMixedRun, and a change to the fixture's Alpha tests has to
// be made in both places.
const std::string kPass = "PASS  Alpha  Passes_Verify";
const std::string kFail = "FAIL  Alpha  Fails_Verify  expected 2, was 3";

// Filters are tried against name and group, ignoring case, and must match the whole text.
// "*ES_VERIFY" fits Passes_Verify but not Fails_Verify, which ends in "ls_verify". "[fp]a?ls_*"
// fits Fails_Verify, while "Passes" has no l in fourth place. A repeat runs the whole selection
// again, so two rounds over Alpha give pass, fail, pass, fail and not each test twice in a row.
INSTANTIATE_TEST_SUITE_P(
    Mixed, ProvetRunTest,
    testing::Values(RunCase{"EveryOutcome", {}, 1, mixedRun(), ""},
                    RunCase{"FilterByGroupIgnoresCase",
                            {"--filter", "alpha"},
                            1,
                            lines({kPass, kFail, "1 passed, 1 failed"}),
                            ""},
                    RunCase{"FilterByNameWithWildcard",
                            {"--filter", "*ES_VERIFY"},
                            0,
                            lines({kPass, "1 passed, 0 failed"}),
                            ""},
                    RunCase{"FilterWithCharacterClass",
                            {"--filter", "[fp]a?ls_*"},
                            1,
                            lines({kFail, "0 passed, 1 failed"}),
                            ""},
                    RunCase{"RepeatCountsEveryRun",
                            {"--repeat", "3", "--filter", "passes_verify"},
                            0,
                            lines({kPass, kPass, kPass, "3 passed, 0 failed"}),
                            ""},
                    RunCase{"RepeatKeepsListOrder",
                            {"--filter", "Alpha", "--repeat", "2"},
                            1,
                            lines({kPass, kFail, kPass, kFail, "2 passed, 2 failed"}),
                            ""},
                    RunCase{"FilterMatchingNothing",
                            {"--filter", "nothing*"},
                            1,
                            "",
                            "provet: no test matches nothing*\n"},
                    RunCase{"ListEveryRow",
                            {"--list"},
                            0,
                            lines({"Alpha  Passes_Verify", "Alpha  Fails_Verify",
                                   "Beta  Missing_Export", "Beta  ReturnsOne_Verify",
                                   "Beta  StoresNothing_Verify", "Gamma  PassedTwo_Verify",
                                   "Gamma  Multiline_Verify", "Gamma  Unterminated_Verify"}),
                            ""},
                    RunCase{"ListFilteredByGroup",
                            {"--list", "--filter", "BETA"},
                            0,
                            lines({"Beta  Missing_Export", "Beta  ReturnsOne_Verify",
                                   "Beta  StoresNothing_Verify"}),
                            ""},
                    RunCase{"ListFilteredByName",
                            {"--filter", "*two*", "--list"},
                            0,
                            lines({"Gamma  PassedTwo_Verify"}),
                            ""},
                    RunCase{"ListMatchingNothing",
                            {"--list", "--filter", "Delta"},
                            1,
                            "",
                            "provet: no test matches Delta\n"}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.label); });

// --- Libraries provet cannot use -------------------------------------------------

struct LibraryCase {
    // Used as the test's name, under the same limits as in RunCase.
    const char* label;
    std::string path;
    std::string reason;  // part of the one stderr line
};

void PrintTo(const LibraryCase& c, std::ostream* os) {
    *os << c.label;
}

class ProvetLibraryTest : public testing::TestWithParam<LibraryCase> {};

// For each of these libraries provet must stop before running a test: status 2, nothing on stdout
// and a single line on stderr.
TEST_P(ProvetLibraryTest, NamesTheFileAndExitsTwo) {
    const LibraryCase& c = GetParam();
    const Outcome o = provet({c.path});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    // The path must appear exactly as it was given on the command line.
    const std::string prefix = "provet: " + c.path + ": ";
    EXPECT_TRUE(o.err.starts_with(prefix)) << "stderr: " << o.err;
    // Only a part of the line is compared, since some reasons come from the dynamic loader, which
    // puts words of its own around them.
    EXPECT_NE(o.err.find(c.reason), std::string::npos) << "stderr: " << o.err;
    // The first newline has to be the last character. With empty output both sides would be npos
    // and agree, so that case is left to the prefix check above.
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "expected one line, got: " << o.err;
}

// The cases follow the order in which loading proceeds: opening the file, finding the entry,
// calling it, reading its result, then the rows. Rows count from 1, and the last fixture's row is
// one byte shorter than the record that provet expects.
INSTANTIATE_TEST_SUITE_P(
    Unusable, ProvetLibraryTest,
    testing::Values(LibraryCase{"MissingFile", "/nonexistent/libnone.so",
                                "No such file or directory"},
                    LibraryCase{"NotALibrary", NOT_A_LIBRARY, "ELF"},
                    LibraryCase{"NoListEntry", FIXTURE_NO_ENTRY,
                                "undefined symbol: PROVET_GETLISTOFTESTPROCEDURES"},
                    LibraryCase{"EntryReturnsNonZero", FIXTURE_RETURNS_NON_ZERO,
                                "PROVET_GETLISTOFTESTPROCEDURES returned 7"},
                    LibraryCase{"EntryStoresNoAddress", FIXTURE_NO_ADDRESS,
                                "PROVET_GETLISTOFTESTPROCEDURES stored no address"},
                    LibraryCase{"NullList", FIXTURE_NULL_LIST, "LIST is null"},
                    LibraryCase{"RowOfWrongSize", FIXTURE_SHORT_ROW,
                                "test list row 1 is 829 bytes, expected 830"}),
    [](const testing::TestParamInfo<LibraryCase>& info) { return std::string(info.param.label); });

// --- Command lines ---------------------------------------------------------------

struct UsageCase {
    const char* label;
    std::vector<std::string> args;
    // The full first line after "provet: ", not just a part of it as in LibraryCase.
    std::string reason;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.label;
}

class ProvetUsageTest : public testing::TestWithParam<UsageCase> {};

// Each command line names a usable library, so a parser that let the error
// through would run its tests instead.
TEST_P(ProvetUsageTest, RejectsBeforeLoading) {
    const UsageCase& c = GetParam();
    // The arguments go through unchanged. No library is appended, because some cases need an
    // option to be the very last word.
    const Outcome o = provet(c.args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    // The newline pins the end of the reason, so extra words after it would fail. The usage text
    // follows on the lines below.
    EXPECT_TRUE(o.err.starts_with("provet: " + c.reason + "\n")) << "stderr: " << o.err;
    EXPECT_NE(o.err.find("usage: provet"), std::string::npos) << "stderr: " << o.err;
}

// The bad counts fail in different ways. 0 and -1 are numbers but below 1; "1.5" is read up to the
// point and has text left over; "two" and the empty text hold no number; the twenty nines do not
// fit a long. "--repeat=2" is never split at the equals sign, so it counts as an unknown option.
INSTANTIATE_TEST_SUITE_P(
    Wrong, ProvetUsageTest,
    testing::Values(
        UsageCase{"UnknownOption", {"--bogus", kMixed}, "unknown option '--bogus'"},
        UsageCase{"ValueJoinedWithEquals", {"--repeat=2", kMixed}, "unknown option '--repeat=2'"},
        UsageCase{"RepeatZero",
                  {"--repeat", "0", kMixed},
                  "--repeat needs a whole number of at least 1, not '0'"},
        UsageCase{"RepeatNegative",
                  {"--repeat", "-1", kMixed},
                  "--repeat needs a whole number of at least 1, not '-1'"},
        UsageCase{"RepeatFraction",
                  {"--repeat", "1.5", kMixed},
                  "--repeat needs a whole number of at least 1, not '1.5'"},
        UsageCase{"RepeatWord",
                  {"--repeat", "two", kMixed},
                  "--repeat needs a whole number of at least 1, not 'two'"},
        UsageCase{"RepeatEmpty",
                  {"--repeat", "", kMixed},
                  "--repeat needs a whole number of at least 1, not ''"},
        UsageCase{"RepeatTooLarge",
                  {"--repeat", "99999999999999999999", kMixed},
                  "--repeat needs a whole number of at least 1, not '99999999999999999999'"},
        UsageCase{"RepeatWithoutValue", {kMixed, "--repeat"}, "--repeat needs a value"},
        UsageCase{"FilterWithoutValue", {kMixed, "--filter"}, "--filter needs a value"},
        UsageCase{
            "FilterTwice", {"--filter", "a", "--filter", "b", kMixed}, "--filter given twice"},
        UsageCase{
            "RepeatTwice", {"--repeat", "1", "--repeat", "2", kMixed}, "--repeat given twice"},
        UsageCase{"TwoLibraries", {kMixed, kMixed}, "more than one LIBRARY given"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.label); });

TEST(ProvetHelpTest, PrintsUsageToStdoutWithoutLoading) {
    for (const char* flag : {"-h", "--help"}) {
        SCOPED_TRACE(flag);
        // The library does not exist, so status 0 with an empty stderr shows that help is answered
        // before anything is loaded.
        const Outcome o = provet({flag, "/nonexistent/libnone.so"});
        EXPECT_EQ(o.status, 0);
        EXPECT_TRUE(
            o.out.starts_with("usage: provet [--list] [--filter NAME] [--repeat N] "
                              "[LIBRARY]\n"))
            << "stdout: " << o.out;
        EXPECT_EQ(o.err, "");
    }
}

// --- The default library ---------------------------------------------------------

// A copy of provet alone in a fresh directory: the default library must come from
// there, not from the current directory or the loader's search path.
class ProvetDefaultLibraryTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place with a unique ending, so the template has to be a
        // writable string and holds the real path only after the call.
        std::string tmpl = (fs::path(testing::TempDir()) / "provet_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr) << std::strerror(errno);
        dir_ = tmpl;
        // A real copy and not a link: provet finds its directory through /proc/self/exe, which
        // names the actual file, so a link would lead back to the build directory.
        fs::copy_file(PROVET_EXE, dir_ / "provet");
        // The owner needs the right to execute the copy, whatever permissions the copying left.
        fs::permissions(dir_ / "provet", fs::perms::owner_all);
    }
    void TearDown() override {
        std::error_code ec;
        // The form with an error code does not throw, so a failed clean-up does not turn into a
        // failed test.
        fs::remove_all(dir_, ec);
    }
    Outcome runCopy(const std::vector<std::string>& args) {
        // The child keeps the working directory of the test, which is not dir_. Finding the
        // library there therefore proves that the program's own place was used.
        return run((dir_ / "provet").string(), args);
    }

    fs::path dir_;
};

TEST_F(ProvetDefaultLibraryTest, LoadsTolvaneBesideTheProgram) {
    // The mixed fixture under the default name. Seeing its Alpha tests in the listing shows that
    // this copy was the one loaded.
    fs::copy_file(kMixed, dir_ / "libtolvane.so");
    const Outcome o = runCopy({"--list", "--filter", "alpha"});
    EXPECT_EQ(o.out, lines({"Alpha  Passes_Verify", "Alpha  Fails_Verify"}));
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, 0);
}

// Nothing but the program is in the directory. The message must still give the full path that was
// tried, so a user can see where the library was expected.
TEST_F(ProvetDefaultLibraryTest, NamesTheDefaultPathWhenItIsMissing) {
    const Outcome o = runCopy({"--list"});
    const std::string prefix = "provet: " + (dir_ / "libtolvane.so").string() + ": ";
    EXPECT_TRUE(o.err.starts_with(prefix)) << "stderr: " << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.status, 2);
}

}  // namespace
