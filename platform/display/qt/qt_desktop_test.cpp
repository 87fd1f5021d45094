// The session's end under the Qt display, offscreen: every open window is asked on
// its own thread without the GUI thread blocking, one refusal or one window that
// does not answer in time calls the end off, and the windows asked hear the
// outcome. Also: offscreen there is no notification area.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/display/qt/qt_desktop.h"
#include "platform/display/qt/qt_test_support.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "platform/winapi/window_messages.h"

namespace {

using namespace std::chrono_literals;
using rt::LONG;

constexpr LONG kStop = 900;
constexpr LONG kBusy = 901;

// One window on its own thread, answering the session query as told and keeping
// what it was sent.
struct Answering {
    std::atomic<int> answer{1};
    std::mutex mutex;
    std::vector<std::pair<winapi::UINT, winapi::WPARAM>> got;
    std::promise<void> busyUntil;
    rt::WindowHandle window = 0;
    LONG thread = 0;

    size_t endsWith(winapi::WPARAM w) {
        std::lock_guard lock(mutex);
        size_t n = 0;
        for (auto& [m, p] : got) n += m == winapi::WM_ENDSESSION && p == w;
        return n;
    }
};

void run(Answering& a, std::promise<void>& ready) {
    const std::int32_t proc = winapi::RegisterWindowProc(
        [&a](winapi::HWND, winapi::UINT m, winapi::WPARAM w, winapi::LPARAM) {
            {
                std::lock_guard lock(a.mutex);
                a.got.emplace_back(m, w);
            }
            return m == winapi::WM_QUERYENDSESSION ? a.answer.load() : 0;
        });
    a.window = rt::openWindow(std::make_shared<const rt::WindowDef>(
        rt::WindowBuilder("ASKED", "Asked").size(80, 40).build()));
    rt::setProperty(a.window, 0, rt::prop::kWindowProc, LONG{proc});
    ready.set_value();
    rt::runEventLoop(a.window, [&](const rt::Event& e) {
        if (e.number == kBusy) a.busyUntil.get_future().wait();  // not at its loop
        return e.number == kStop ? rt::LoopAction::Break : rt::LoopAction::Continue;
    });
    rt::closeWindow(a.window);
    winapi::UnregisterWindowProc(proc);
}

TEST(QtSession, EveryWindowIsAskedAndOneRefusalOrSilenceCallsTheEndOff) {
    Answering a, b;
    std::vector<bool> outcomes;
    bool trayAvailable = true;
    const int rc = display::testing::runQt([&] {
        std::promise<void> readyA, readyB;
        a.thread = rt::startThread([&] { run(a, readyA); });
        b.thread = rt::startThread([&] { run(b, readyB); });
        readyA.get_future().wait();
        readyB.get_future().wait();
        auto ask = [&](std::chrono::milliseconds patience) {
            std::promise<bool> done;
            display::testing::onGui([&] {
                display::QtDesktop desktop;
                trayAvailable = desktop.trayAvailable();
                done.set_value(desktop.askSessionEnd(patience));
            });
            return done.get_future().get();
        };
        b.answer = 0;
        outcomes.push_back(ask(5s));
        b.answer = 1;
        outcomes.push_back(ask(5s));
        rt::postToWindow(b.window, kBusy);
        outcomes.push_back(ask(300ms));
        b.busyUntil.set_value();
        for (Answering* x : {&a, &b}) rt::postToWindow(x->window, kStop);
        rt::joinThread(a.thread);
        rt::joinThread(b.thread);
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(trayAvailable) << "offscreen has no notification area";
    EXPECT_EQ(outcomes, (std::vector<bool>{false, true, false}));
    // a: asked three times; told called off twice and going ahead once.
    EXPECT_EQ(a.endsWith(0), 2u);
    EXPECT_EQ(a.endsWith(1), 1u);
    // b answered late the third time; it still heard the outcome once back at its loop.
    EXPECT_EQ(b.endsWith(0), 2u);
    EXPECT_EQ(b.endsWith(1), 1u);
    std::lock_guard lock(a.mutex);
    ASSERT_FALSE(a.got.empty());
    EXPECT_EQ(a.got.front().first, winapi::WM_QUERYENDSESSION);
}

}  // namespace
