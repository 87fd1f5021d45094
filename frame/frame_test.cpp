// The program frame's order of hooks, driven through a recording deliverable.
#include "frame/program_frame.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Hooks log from the main thread and from the thread that Main starts, so note takes this lock for
// each append. The test reads g_log without it, which works because ProcessEntry has returned and
// the started thread was joined by then.
std::mutex g_mutex;
std::vector<std::string> g_log;

void note(const std::string& s) {
    std::lock_guard lock(g_mutex);
    g_log.push_back(s);
}
std::string tn() {
    return std::to_string(rt::threadNumber());
}
// Formats the calling thread's own request, response and VCR values, so a thread that has set none
// of them logs 0/0/0.
std::string cells() {
    return std::to_string(GlobalRequest) + "/" + std::to_string(GlobalResponse) + "/" +
           std::to_string(VCRRequest);
}

}  // namespace

const frame::Deliverable frame::kDeliverable{
    .iniFile = ".\\Frame.INI",
    .moduleInitAdditions =
        [] {
            // Each hook records the state of a frame object along with its name, so the expected
            // log pins object lifetimes as well as call order.
            note(std::string("module additions, errors ") +
                 (ProgramErrors.live() ? "live" : "not yet"));
        },
    .moduleKillAdditions =
        [] {
            note(std::string("module kill additions, ini ") +
                 (ProgramIni.live() ? "live" : "gone"));
        },
    .createFileManagers = [] { note("create " + tn()); },
    .initFileManagers = [] { note("init " + tn()); },
    .killFileManagers = [] { note("kill " + tn()); },
    .bindThreadFiles = [] { note("bind " + tn()); },
    .destroyThreadFiles =
        [] { note("destroy files " + tn() + (ProgramErrorStatus.live() ? " (status live)" : "")); },
    .procedureThreadKill = [] { note("procedures end " + tn()); },
};

void Main() {
    note("Main " + tn() + " cells " + cells());
    // Set before the thread starts: the body still logs 0/0/0 instead of 1/2/7, which proves that
    // a new thread neither shares nor inherits these values.
    GlobalRequest = 1;
    GlobalResponse = 2;
    VCRRequest = 7;
    const rt::LONG n = rt::startThread([] { note("body " + tn() + " cells " + cells()); }, 25000);
    // Without this wait, thread 2's closing hooks could interleave with thread 1's and the log
    // would have no fixed order.
    rt::joinThread(n);
    ProgramIni->Update("Main", "XPos", "10");
}

namespace {

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("frame_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        old_ = std::filesystem::current_path();
        // The ini path is relative, so the current folder decides where Frame.INI is written and
        // where the test finds it.
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        // Step out of the folder before deleting it, so the process is not left in a removed
        // directory.
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_, old_;
};

TEST_F(FrameTest, ProgramRunsItsHooksInTheFramesOrder) {
    ASSERT_EQ(frame::ProcessEntry(), 0);
    const std::vector<std::string> want = {
        "module additions, errors not yet",
        "bind 1",
        "create 1",  // from the program body, once the managers are ready
        "init 1",
        "Main 1 cells 0/0/0",
        "bind 2",
        "create 2",  // from the dictionary hook on every other thread
        "init 2",
        "body 2 cells 0/0/0",
        "procedures end 2",
        "kill 2",
        "destroy files 2",
        "procedures end 1",
        "kill 1",
        "destroy files 1",
        "module kill additions, ini gone",
    };
    // Comparing whole vectors makes an extra, missing or moved hook fail, and a "(status live)"
    // suffix too.
    EXPECT_EQ(g_log, want);
    EXPECT_FALSE(ProgramErrors.live());
    EXPECT_TRUE(ProgramFuzzyMatcher.live()) << "the fuzzy matcher is never destroyed";

    std::ifstream ini(dir_ / "Frame.INI");
    std::stringstream text;
    text << ini.rdbuf();
    EXPECT_NE(text.str().find("XPos"), std::string::npos) << text.str();
}

}  // namespace
