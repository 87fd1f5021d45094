// How windows and threads end with the program: an MDI frame's children close
// before it, each on the thread that owns it, and a program's end waits for the
// threads it started before its modules end. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/events.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"

namespace {

using namespace std::chrono_literals;
using rt::LONG;
using rt::LoopAction;

std::shared_ptr<const rt::WindowDef> windowOf(const char* label, rt::WindowKind kind) {
    return std::make_shared<const rt::WindowDef>(
        rt::WindowBuilder(label, label).size(100, 40).kind(kind).build());
}

// What the threads saw, in order.
class Log {
public:
    void add(std::string s) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(s));
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Runs `w`'s loop until the close-down event; logs it with whether `frame` was
// still open, then closes `w`.
void runUntilCloseDown(rt::WindowHandle w, rt::WindowHandle frame, const std::string& name,
                       Log& log) {
    rt::runEventLoop(w, [&](const rt::Event& e) {
        if (e.number != rt::kEventCloseDown) return LoopAction::Cycle;
        log.add(name + (rt::isOpen(frame) ? " closes, frame open" : " closes, frame gone"));
        return LoopAction::Break;
    });
    rt::closeWindow(w);
}

bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 10000 && !done(); ++i) std::this_thread::sleep_for(1ms);
    return done();
}

TEST(MdiFrame, ClosingItClosesItsChildrenFirstEachOnItsOwnThread) {
    Log log;
    const rt::WindowHandle frame = rt::openWindow(windowOf("FRAME", rt::WindowKind::MdiFrame));
    const rt::WindowHandle ownChild = rt::openWindow(windowOf("OWN", rt::WindowKind::MdiChild));
    std::atomic<rt::WindowHandle> browse{0}, form{0};
    // A browse thread: its child window, and a form opened from it, whose loop runs
    // when the frame closes.
    const LONG thread = rt::startThread([&] {
        const rt::WindowHandle b = rt::openWindow(windowOf("BROWSE", rt::WindowKind::MdiChild));
        browse = b;
        rt::runEventLoop(b, [&](const rt::Event& e) {
            if (e.number == rt::kEventOpenWindow) {
                const rt::WindowHandle f =
                    rt::openWindow(windowOf("FORM", rt::WindowKind::MdiChild));
                form = f;
                runUntilCloseDown(f, frame, "form", log);
                return LoopAction::Cycle;
            }
            if (e.number != rt::kEventCloseDown) return LoopAction::Cycle;
            log.add(std::string("browse closes, frame ") + (rt::isOpen(frame) ? "open" : "gone"));
            return LoopAction::Break;
        });
        rt::closeWindow(b);
    });
    ASSERT_TRUE(eventually([&] { return form != 0; }));
    ASSERT_TRUE(rt::waitIdle(10s));

    rt::closeWindow(frame);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"form closes, frame open", "browse closes, frame open"}));
    EXPECT_FALSE(rt::isOpen(browse));
    EXPECT_FALSE(rt::isOpen(form));
    EXPECT_FALSE(rt::isOpen(ownChild)) << "the frame thread's own child closes with it";
    EXPECT_FALSE(rt::isOpen(frame));
    EXPECT_TRUE(rt::joinThread(thread));
}

TEST(MdiFrame, WindowsOfAnotherFrameAndPlainWindowsStayOpen) {
    const rt::WindowHandle first = rt::openWindow(windowOf("FIRST", rt::WindowKind::MdiFrame));
    const rt::WindowHandle childOfFirst = rt::openWindow(windowOf("C1", rt::WindowKind::MdiChild));
    const rt::WindowHandle second = rt::openWindow(windowOf("SECOND", rt::WindowKind::MdiFrame));
    const rt::WindowHandle childOfSecond = rt::openWindow(windowOf("C2", rt::WindowKind::MdiChild));
    const rt::WindowHandle plain = rt::openWindow(windowOf("PLAIN", rt::WindowKind::Plain));

    rt::closeWindow(second);
    EXPECT_FALSE(rt::isOpen(childOfSecond));
    EXPECT_TRUE(rt::isOpen(childOfFirst)) << "a child of the other frame";
    EXPECT_TRUE(rt::isOpen(plain)) << "a plain window opened later is no child";
    EXPECT_TRUE(rt::isOpen(first));
    rt::closeWindow(first);
    EXPECT_FALSE(rt::isOpen(childOfFirst));
    rt::closeWindow(plain);
    EXPECT_TRUE(rt::openWindows().empty());
}

// A program's body that starts a thread and returns at once: the thread's end,
// its thread-end hooks included, comes before the modules' end.
namespace ending {
Log log;
std::atomic<LONG> worker{0};
const rt::ModuleEntry kTable[] = {{"ending", nullptr, [] { log.add("module end"); }, nullptr,
                                   [] {
                                       if (rt::threadNumber() == worker) log.add("worker end");
                                   },
                                   nullptr}};
}  // namespace ending

TEST(ProgramEnd, WaitsForTheThreadsItStartedBeforeTheModulesEnd) {
    std::thread program([] {
        rt::runProgram(ending::kTable, [] {
            ending::worker = rt::startThread([] { std::this_thread::sleep_for(100ms); });
            return 0;
        });
    });
    program.join();
    EXPECT_EQ(ending::log.lines(), (std::vector<std::string>{"worker end", "module end"}));
    EXPECT_TRUE(rt::joinThread(ending::worker)) << "a join after the wait still succeeds";
}

}  // namespace
