// Test helpers for code over data files: a temporary folder per test, a
// People-shaped record with its field table and keys, byte-level file reads, the
// key order written out for models, and the sqlite3 shell as another program.
// Tests only; nothing of the product includes this.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file.h"
#include "platform/files/sqlite_driver.h"
#include "platform/files/test_people.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/record_fields.h"

namespace files::testing {

// A fresh folder that is removed with everything in it when the test ends.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "files-test-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A fresh folder that is the current directory while the object lives.
class TempCwd {
public:
    TempCwd() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir_.path());
    }
    ~TempCwd() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }
    TempCwd(const TempCwd&) = delete;
    TempCwd& operator=(const TempCwd&) = delete;

    const std::filesystem::path& path() const { return dir_.path(); }

private:
    TempDir dir_;
    std::filesystem::path previous_;
};

inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The order of string key values as a data file keeps it, for models: both
// without their trailing spaces, byte by byte (ASCII letters folded to lower case
// when the key is case-insensitive), a value before its longer extensions.
inline int compareKeyText(std::string_view a, std::string_view b, bool noCase) {
    auto clip = [](std::string_view s) {
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
        return s;
    };
    a = clip(a);
    b = clip(b);
    auto fold = [noCase](char c) {
        auto u = static_cast<unsigned char>(c);
        if (noCase && u >= 'A' && u <= 'Z') u = static_cast<unsigned char>(u - 'A' + 'a');
        return u;
    };
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// The sqlite3 shell: spawned with its arguments, standard output and error read
// through one pipe, standard input a pipe the caller may feed.
class Shell {
public:
    explicit Shell(std::vector<std::string> args) {
        int out[2], in[2];
        if (::pipe(out) != 0 || ::pipe(in) != 0) {
            ADD_FAILURE() << "no pipe for the sqlite3 shell";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1]})
            posix_spawn_file_actions_addclose(&actions, fd);
        args.insert(args.begin(), {"sqlite3", "-batch"});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "sqlite3", &actions, nullptr, argv.data(), environ) != 0) {
            ADD_FAILURE() << "the sqlite3 shell cannot be started (scripts/install-deps.sh)";
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~Shell() { finish(); }
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    void send(std::string_view text) {
        while (!text.empty() && input_ >= 0) {
            const ssize_t n = ::write(input_, text.data(), text.size());
            if (n <= 0) break;
            text.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // Reads what the shell prints until `marker` has appeared; false on a timeout or
    // when the shell ended first.
    bool waitFor(std::string_view marker,
                 std::chrono::milliseconds patience = std::chrono::seconds(10)) {
        const auto until = std::chrono::steady_clock::now() + patience;
        while (printed_.find(marker) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) return false;
        }
        return true;
    }
    // Closes its input, reads the rest and waits for it: its exit status.
    int finish() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
        while (output_ >= 0 && readSome(10000)) {
        }
        if (output_ >= 0) ::close(output_);
        output_ = -1;
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pid_ = -1;
        }
        return status_;
    }
    const std::string& printed() const { return printed_; }

private:
    bool readSome(int timeoutMs) {
        pollfd p{output_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(output_, buf, sizeof buf);
        if (n <= 0) return false;
        printed_.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int status_ = -1;
    std::string printed_;
};

// What the sqlite3 shell answers to one statement (or dot command) on a file.
struct ShellAnswer {
    int status;
    std::string output;
};
inline ShellAnswer sqliteShell(const std::string& file, const std::string& sql) {
    Shell shell({file, sql});
    const int status = shell.finish();
    return {status, shell.printed()};
}

// A People file whose adds fail the test when they fail.
struct PeopleFile : PeopleFileBase {
    using PeopleFileBase::PeopleFileBase;

    // Adds a person; the test fails if the add does.
    void add(rt::LONG id, std::string_view first, std::string_view last,
             std::string_view gender = "M") {
        set(id, first, last, gender);
        EXPECT_TRUE(file.add()) << file.errorText();
    }
};

}  // namespace files::testing
