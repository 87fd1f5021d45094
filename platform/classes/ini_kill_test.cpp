// INI saves killed at random points. A writer process saves round after round of
// one state into a file; the test kills it with SIGKILL, then checks that Python's
// configparser reads what is left as one complete round, that the lines the writer
// does not own are still there byte for byte, that the killed save left at most
// its own temporary file, and that the next save removes it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/classes/ini_class.h"
#include "platform/files/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kTrials = 20;
constexpr std::size_t kFillerSize = 256 * 1024;  // a save then takes a few milliseconds
constexpr int kMaxDelayMs = 50;
constexpr const char* kFile = "Kill.INI";

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A child process whose standard output (and, if asked, error) comes through a
// pipe; killed and reaped when the object goes, if still running.
class Child {
public:
    Child(const std::vector<std::string>& args, bool withErrors) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        if (withErrors) posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int err = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
        if (err != 0) {
            ADD_FAILURE() << "cannot start " << args[0] << ": " << std::strerror(err);
            pid_ = -1;
        }
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (out_ >= 0) ::close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    // Waits up to 60 s for one byte of output; false when none came.
    bool awaitByte() {
        pollfd p{out_, POLLIN, 0};
        char c;
        return ::poll(&p, 1, 60'000) == 1 && ::read(out_, &c, 1) == 1;
    }
    std::string readToEnd() {
        std::string text;
        char buf[4096];
        for (ssize_t n; (n = ::read(out_, buf, sizeof buf)) != 0;) {
            if (n > 0)
                text.append(buf, static_cast<std::size_t>(n));
            else if (errno != EINTR)
                break;
        }
        return text;
    }
    void kill() { ::kill(pid_, SIGKILL); }
    // The wait status.
    int wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

std::vector<std::string> temporaries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.starts_with("." + std::string(kFile) + ".") && n.ends_with(".tmp")) {
            names.push_back(n);
        }
    }
    return names;
}

TEST(IniKillTest, AKilledSaveLeavesOneCompleteStateAndTheNextSaveClearsItsTemporaryFile) {
    files::testing::TempCwd cwd;
    const std::string filler(kFillerSize, 'f');
    // Lines no round writes: a comment, spaced keys, a duplicate section and key.
    const std::string kept =
        "; every round saves [State]; these lines stay as they are\n"
        "[Other]\n"
        "Name = kept ; not a comment in a value\n"
        "\n"
        "# a second [Other], which configparser takes without strict\n"
        "[Other]\n"
        "name=second\n"
        "\n";
    {
        std::ofstream out(kFile, std::ios::binary);
        out << kept << "[State]\nRound=0\nCheck=0\nFiller=0:" << filler << "\nEnd=0\n";
    }

    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayMs(0, kMaxDelayMs);
    SCOPED_TRACE("random seed " + std::to_string(seed));

    long long onFile = 0;  // the round the file holds
    int cutOff = 0, advanced = 0;
    for (int trial = 1; trial <= kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const long long base = trial * 1'000'000'000LL;
        {
            Child writer(
                {INI_KILL_WRITER, kFile, std::to_string(base), std::to_string(kFillerSize)}, false);
            ASSERT_TRUE(writer.started());
            ASSERT_TRUE(writer.awaitByte()) << "the writer did not start";
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(rng)));
            writer.kill();
            const int status = writer.wait();
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                << "the writer ended before it was killed, status " << status;
        }

        const std::vector<std::string> left = temporaries(cwd.path());
        EXPECT_LE(left.size(), 1u) << "a killed save leaves at most its own temporary file";
        if (!left.empty()) ++cutOff;

        Child check({INI_KILL_PYTHON, INI_KILL_CHECK, kFile, std::to_string(kFillerSize)}, true);
        ASSERT_TRUE(check.started());
        const std::string said = check.readToEnd();
        const int status = check.wait();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
        const long long round = std::stoll(said);
        EXPECT_TRUE(round == onFile || round >= base)
            << "round " << round << " is neither the earlier state " << onFile
            << " nor one this writer saved (from " << base << ")";
        if (round != onFile) ++advanced;
        onFile = round;
        EXPECT_TRUE(readAll(kFile).starts_with(kept)) << "a line the writer does not own changed";

        app::IniClass next;
        next.Init(kFile);
        next.Update("Trials", "Last", std::to_string(trial));
        EXPECT_EQ(temporaries(cwd.path()), std::vector<std::string>{})
            << "the next save removes the temporary file of a writer that no longer runs";
    }
    std::cout << kTrials << " writers killed: " << cutOff << " in the middle of a save (left "
              << "a temporary file), " << advanced << " after saving at least one round\n";
    RecordProperty("cut_off", cutOff);
    RecordProperty("advanced", advanced);
}

}  // namespace
