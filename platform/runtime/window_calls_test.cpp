// What lower layers need of a window: its status through its life, calls run on
// its own thread at its loop's next turn (never on the caller's, never seen by
// the program's handler), YIELD, the window-procedure property and named icons.
// Runs under ThreadSanitizer too.
#include "platform/runtime/window_calls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/display.h"
#include "platform/runtime/icons.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "platform/runtime/window_internal.h"

namespace {

using namespace std::chrono_literals;
using rt::Event;
using rt::LONG;
using rt::LoopAction;
using rt::WindowBuilder;

// The last event a test posts; handlers break on it. It must stay below 1000, the bound one test
// puts on each number its handler sees.
constexpr LONG kStop = 900;

std::shared_ptr<const rt::WindowDef> def(const char* label) {
    return std::make_shared<const rt::WindowDef>(WindowBuilder(label, label).build());
}

// What a call saw and what its answer said.
struct Answer {
    std::promise<std::pair<bool, LONG>> promise;
    // The returned function holds `this`, so the Answer must outlive the call's answer; the tests
    // see to that by waiting on the future. One Answer serves one call, since a second set_value
    // throws.
    std::function<void(bool, LONG)> done() {
        return [this](bool ran, LONG result) { promise.set_value({ran, result}); };
    }
};

TEST(WindowStatus, FollowsTheWindowThroughItsLife) {
    // Handles start at 1, so 0 is never an open window.
    EXPECT_EQ(rt::windowStatus(0), rt::kWindowNotOpen);
    const rt::WindowHandle w = rt::openWindow(def("W"));
    EXPECT_EQ(rt::windowStatus(w), rt::kWindowOpened) << "open, no loop yet";
    std::vector<int> inLoop;
    // Queued before the loop starts, so the loop is sure to meet its end.
    rt::post(kStop);
    rt::runEventLoop(w, [&](const Event& e) {
        inLoop.push_back(rt::windowStatus(w));
        if (e.number != kStop) return LoopAction::Continue;
        // A later window's loop runs over it: the outer loop still runs.
        const rt::WindowHandle inner = rt::openWindow(def("INNER"));
        rt::post(kStop);
        rt::runEventLoop(inner, [&](const Event& ie) {
            // Packs both statuses into one number: outer 2 and inner 2 give 22, while an outer
            // window wrongly reported as ended would give 32.
            inLoop.push_back(rt::windowStatus(w) * 10 + rt::windowStatus(inner));
            return ie.number == kStop ? LoopAction::Break : LoopAction::Continue;
        });
        rt::closeWindow(inner);
        return LoopAction::Break;
    });
    EXPECT_EQ(rt::windowStatus(w), rt::kWindowLoopEnded);
    // The outer handler records 2 and the inner one 22; other events may arrive before kStop, so
    // the values are checked but not how many there are.
    for (int s : inLoop) EXPECT_TRUE(s == 2 || s == 22) << s;
    rt::closeWindow(w);
    EXPECT_EQ(rt::windowStatus(w), rt::kWindowNotOpen);
}

TEST(WindowStatus, IsFourWhileItsThreadEnds) {
    const rt::WindowHandle w = rt::openWindow(def("ENDING"));
    rt::detail::State& s = rt::detail::state();
    {
        std::lock_guard lock(s.mutex);
        // Puts the thread in the state its end would, without ending it. No loop has run on the
        // window, so without this entry the status would be 1.
        s.ending.insert(rt::threadNumber());
    }
    EXPECT_EQ(rt::windowStatus(w), rt::kWindowThreadEnding);
    {
        std::lock_guard lock(s.mutex);
        // The test's thread lives on, so the mark has to go, or windows it opens later would
        // report 4 as well.
        s.ending.erase(rt::threadNumber());
    }
    rt::closeWindow(w);
}

// Another thread's window: the call runs there, before the loop's next event,
// and the program's handler never sees it.
TEST(WindowCalls, RunOnTheWindowsThreadBeforeItsNextEventOutsideTheProgramsEvents) {
    std::promise<rt::WindowHandle> opened;
    std::promise<void> go;
    std::vector<LONG> handled;
    LONG ownerThread = 0;
    const LONG t = rt::startThread([&] {
        ownerThread = rt::threadNumber();
        const rt::WindowHandle w = rt::openWindow(def("OWNER"));
        rt::runEventLoop(w, [&](const Event& e) {
            if (e.number == 800) {
                opened.set_value(w);
                // Holds the owner inside event 800 until 801 and both calls are queued. Without
                // the hold, the loop could take 801 before the calls existed and the order would
                // prove nothing.
                go.get_future().wait();  // the caller queues its calls meanwhile
            }
            handled.push_back(e.number);
            return e.number == kStop ? LoopAction::Break : LoopAction::Continue;
        });
        rt::closeWindow(w);
    });
    ASSERT_NE(t, 0);
    // Wait for the owner to have a window, then let it reach event 800.
    rt::WindowHandle w = 0;
    // Polls up to 500 times, 2 ms apart, about a second in all. Windows of the test's own thread
    // are passed over, so the one found is the owner's.
    for (int i = 0; i < 500 && w == 0; ++i) {
        for (rt::WindowHandle h : rt::openWindows())
            if (rt::windowThread(h) != rt::threadNumber()) w = h;
        if (!w) std::this_thread::sleep_for(2ms);
    }
    ASSERT_NE(w, 0);
    rt::postToWindow(w, 800);
    ASSERT_EQ(opened.get_future().get(), w);
    rt::postToWindow(w, 801);
    std::vector<int> order;
    // Guards `order` only. The other shared variables are written on the owner's thread and read
    // here after joinThread.
    std::mutex m;
    Answer first, second;
    LONG ranOn = 0, eventSeen = -1;
    ASSERT_TRUE(rt::callOnWindowThread(
        w,
        [&] {
            ranOn = rt::threadNumber();
            // Expected to be 800: the loop has not yet taken 801, and a window call does not
            // become the current event.
            eventSeen = rt::event();  // still the event the loop handled last
            std::lock_guard lock(m);
            order.push_back(1);
            return LONG{41};
        },
        first.done()));
    ASSERT_TRUE(rt::callOnWindowThread(
        w,
        [&] {
            std::lock_guard lock(m);
            order.push_back(2);
            return LONG{42};
        },
        second.done()));
    // Released only now that both calls are in the queue.
    go.set_value();
    EXPECT_EQ(first.promise.get_future().get(), std::make_pair(true, LONG{41}));
    EXPECT_EQ(second.promise.get_future().get(), std::make_pair(true, LONG{42}));
    // Posted after both answers, so 801 is already ahead of it in the queue.
    rt::postToWindow(w, kStop);
    ASSERT_TRUE(rt::joinThread(t));
    EXPECT_EQ(ranOn, ownerThread);
    EXPECT_EQ(eventSeen, 800) << "the call runs outside the program's events";
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // 801 was queued before the calls yet handled after them: calls come first.
    ASSERT_GE(handled.size(), 3u);
    // The list ends 801, 900, so the last but one is 801. Together with eventSeen at 800, this
    // places the calls between events 800 and 801.
    EXPECT_EQ(handled[handled.size() - 2], 801);
    for (LONG e : handled) EXPECT_LT(e, 1000) << "no call reached the handler as an event";
}

TEST(WindowCalls, AreAnsweredNotRunWhenTheWindowClosesOrIsNotOpen) {
    EXPECT_FALSE(rt::callOnWindowThread(987654, [] { return LONG{1}; }));
    const rt::WindowHandle w = rt::openWindow(def("CLOSING"));
    Answer a;
    bool ran = false;
    // Made from the window's own thread, the call is still only queued, not run on the spot; that
    // leaves closeWindow something to answer.
    ASSERT_TRUE(rt::callOnWindowThread(
        w,
        [&] {
            ran = true;
            return LONG{1};
        },
        a.done()));
    rt::closeWindow(w);  // before any loop turn
    EXPECT_EQ(a.promise.get_future().get(), std::make_pair(false, LONG{0}));
    EXPECT_FALSE(ran);
}

TEST(WindowCalls, AreAnsweredNotRunWhenTheThreadEndsFirst) {
    std::promise<rt::WindowHandle> opened;
    std::promise<void> queued;
    const LONG t = rt::startThread([&] {
        opened.set_value(rt::openWindow(def("LEFT")));
        // Keeps the window open until the call is queued. If the thread ended sooner,
        // callOnWindowThread would return false and `done` would never be called.
        queued.get_future().wait();  // ends without running a loop, its window open
    });
    ASSERT_NE(t, 0);
    const rt::WindowHandle w = opened.get_future().get();
    Answer a;
    ASSERT_TRUE(rt::callOnWindowThread(
        w, [] { return LONG{5}; }, a.done()));
    queued.set_value();
    // The answer comes from the thread's end taking its calls out, as no loop ever ran there.
    // Waiting here also keeps `a` alive until then.
    EXPECT_EQ(a.promise.get_future().get(), std::make_pair(false, LONG{0}));
    ASSERT_TRUE(rt::joinThread(t));
}

TEST(WindowCalls, AThrowingCallCountsAsNotRunAndTheLoopGoesOn) {
    const rt::WindowHandle w = rt::openWindow(def("THROWS"));
    Answer a;
    // The lambda needs its `-> LONG`: with only a throw in its body it would be deduced as void
    // and not fit std::function<LONG()>.
    ASSERT_TRUE(rt::callOnWindowThread(
        w, []() -> LONG { throw std::runtime_error("no"); }, a.done()));
    // Calls run before events, so the throw comes first, and reaching kStop shows that the loop
    // survived it.
    rt::post(kStop);
    bool stopped = false;
    rt::runEventLoop(w, [&](const Event& e) {
        stopped = e.number == kStop;
        return stopped ? LoopAction::Break : LoopAction::Continue;
    });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(a.promise.get_future().get(), std::make_pair(false, LONG{0}));
    rt::closeWindow(w);
}

// A thread waiting for a message box still runs calls on its windows.
TEST(WindowCalls, RunWhileTheThreadWaitsForAMessageBox) {
    // Kept so that the last line can put it back; the display is shared by the whole process.
    auto previous = rt::installedDisplay();
    struct Holding final : rt::Display {
        std::promise<int> asked;
        void windowOpened(rt::WindowHandle, std::shared_ptr<const rt::WindowDef>, LONG,
                          const rt::WindowView&) override {}
        void windowChanged(rt::WindowHandle, const rt::WindowView&) override {}
        void controlChanged(rt::WindowHandle, int, const rt::ControlView&) override {}
        void listChanged(rt::WindowHandle, int, const rt::ListView&) override {}
        void windowClosed(rt::WindowHandle) override {}
        void standardAction(rt::WindowHandle, rt::StdAction) override {}
        void clipboardChanged(const std::string&) override {}
        // Records the box's id and leaves it unanswered, so the asking thread stays in its wait.
        // The promise takes one value, so this display serves a single box.
        void askMessage(const rt::MessageRequest& r) override { asked.set_value(r.id); }
        void showPreview(const rt::PreviewRequest&) override {}
        void printPages(std::shared_ptr<const rt::ReportPages>) override {}
    };
    auto holding = std::make_shared<Holding>();
    rt::installDisplay(holding);
    std::promise<rt::WindowHandle> opened;
    const LONG t = rt::startThread([&] {
        const rt::WindowHandle w = rt::openWindow(def("ASKS"));
        opened.set_value(w);
        rt::message("?", "", rt::kButtonOk);
        rt::closeWindow(w);
    });
    ASSERT_NE(t, 0);
    const rt::WindowHandle w = opened.get_future().get();
    // Once the id is here the thread has reached its message box, and it runs no event loop that
    // could take the call instead.
    const int box = holding->asked.get_future().get();
    Answer a;
    ASSERT_TRUE(rt::callOnWindowThread(
        w, [] { return LONG{9}; }, a.done()));
    // Has to come before the box is answered: afterwards the thread closes its window, and the
    // call could be answered false instead of running.
    EXPECT_EQ(a.promise.get_future().get(), std::make_pair(true, LONG{9}));
    EXPECT_TRUE(rt::input::answer(box, rt::kButtonOk));
    ASSERT_TRUE(rt::joinThread(t));
    rt::installDisplay(previous);
}

TEST(WindowProperty, TheWindowProcedureIsZeroUntilSetAndKeptAsSet) {
    const rt::WindowHandle w = rt::openWindow(def("PROC"));
    // Control number 0 addresses the window itself. An unset property reads as the text "0", not
    // as an empty string.
    EXPECT_EQ(rt::getProperty(w, 0, rt::prop::kWindowProc), "0");
    rt::setProperty(w, 0, rt::prop::kWindowProc, LONG{3});
    EXPECT_EQ(rt::getPropertyLong(w, 0, rt::prop::kWindowProc), 3);
    rt::closeWindow(w);
}

TEST(Icons, AreFoundByNameInAnyCaseWhileRegistered) {
    {
        // Held in named variables because a registration lasts only as long as its object; both
        // end at the closing brace below.
        auto file = rt::IconRegistration::fromFile("App_Ico", "/icons/app.png");
        auto bytes = rt::IconRegistration::fromBytes("RAW", {1, 2, 3});
        auto found = rt::findIcon("APP_ICO");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->path, "/icons/app.png");
        // Lookup ignores case, but the name stays spelled as it was registered.
        EXPECT_EQ(found->name, "App_Ico");
        ASSERT_TRUE(rt::findIcon("raw"));
        EXPECT_EQ(rt::findIcon("raw")->bytes, (std::vector<unsigned char>{1, 2, 3}));
        // Differs from "App_Ico" in case alone, so it counts as a duplicate and is refused.
        EXPECT_THROW(rt::IconRegistration::fromFile("app_ico", "/other"), std::logic_error);
        EXPECT_EQ(rt::findIcon("APP_ICO")->path, "/icons/app.png") << "the first one stays";
    }
    EXPECT_FALSE(rt::findIcon("APP_ICO")) << "the registration ended";
    EXPECT_FALSE(rt::findIcon(""));
}

}  // namespace
