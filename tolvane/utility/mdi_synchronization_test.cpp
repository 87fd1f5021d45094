// MDISynchronization through the public header: threads open MDI children in the
// headless frame, each with its object handed every event of its loop as a host
// does. The journal, written only by the thread that holds the lock, shows who held
// it and when; each thread's own log shows what its host got to handle. Runs under
// ThreadSanitizer too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/classes/error_class.h"
#include "platform/display/headless/scripted_user.h"
#include "platform/runtime/events.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "tolvane/tolvane_module.h"
#include "tolvane/utility/utility.h"

namespace {

using namespace std::chrono_literals;
using rt::LONG;
using rt::LoopAction;

// The test's error manager, handed to Tolvane once for the whole program.
app::ErrorStatusClass g_status;
app::ErrorClass g_errors;
struct AdoptErrors : ::testing::Environment {
    void SetUp() override {
        g_errors.Init(g_status);
        TolvaneInit(&g_errors, nullptr);
    }
};
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new AdoptErrors);

std::shared_ptr<const rt::WindowDef> window(const std::string& label, rt::WindowKind kind) {
    return std::make_shared<const rt::WindowDef>(
        rt::WindowBuilder(label, label).kind(kind).size(100, 60).build());
}

bool activeOrMinimised(rt::WindowHandle w) {
    return rt::getPropertyLong(w, 0, rt::prop::kActive) ||
           rt::getPropertyLong(w, 0, rt::prop::kIconize);
}

// What a child's thread does besides handing its events over.
struct Plan {
    bool stealOnOpen = false;     // the frame takes the activation as the child opens
    bool minimiseOnOpen = false;  // and the child is minimised then
    bool stealAlways = false;     // the frame takes it back before every notification
};

// One child: what its host handled, and what its object did with the lock.
struct Child {
    Plan plan;
    LONG thread = 0;
    rt::WindowHandle window = 0;
    std::vector<LONG> handled;      // events the host handled (TakeEvent false)
    int holds = 0;                  // times the object took the lock
    int releases = 0;               // times it let go
    bool releasedInactive = false;  // let go with its window neither active nor minimised
    bool openWorkDone = false;      // the host did its opening work (515 passed)
    std::chrono::steady_clock::time_point released;
};

// Shared by the threads. Written by a thread only while it holds the lock, or
// under `mutex`.
struct Journal {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, int>> holding;  // (child, hold) seen while holding
    int opened = 0;                            // children whose opening work is done
    void note(int child, int hold) {
        std::lock_guard lock(mutex);
        if (holding.empty() || holding.back() != std::make_pair(child, hold))
            holding.emplace_back(child, hold);
    }
    void openDone() {
        std::lock_guard lock(mutex);
        ++opened;
        changed.notify_all();
    }
    bool waitOpened(int n, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return opened >= n; });
    }
};

// Each (child, hold) appears in one run: no two holders overlapped.
bool oneAtATime(const std::vector<std::pair<int, int>>& holding) {
    std::vector<std::pair<int, int>> seen;
    for (const auto& h : holding) {
        if (std::find(seen.begin(), seen.end(), h) != seen.end()) return false;
        seen.push_back(h);
    }
    return true;
}

class MdiSyncTest : public ::testing::Test {
protected:
    void SetUp() override { frame_ = rt::openWindow(window("FRAME", rt::WindowKind::MdiFrame)); }
    void TearDown() override {
        for (LONG t : threads_) rt::joinThread(t);
        rt::closeWindow(frame_);
    }

    // Starts child i's thread: it constructs its object (taking the lock), opens
    // its window and runs its loop until it closes.
    void start(int i) {
        Child* c = &children_[static_cast<std::size_t>(i)];
        const LONG t = rt::startThread([this, c, i] { runChild(*c, i); });
        ASSERT_NE(t, 0);
        threads_.push_back(t);
    }

    void runChild(Child& c, int i) {
        c.thread = rt::threadNumber();
        MDISynchronization sync;
        bool locked = sync.LOCKED;
        auto track = [&] {
            if (sync.LOCKED && !locked) ++c.holds;
            if (!sync.LOCKED && locked) ++c.releases;
            locked = sync.LOCKED;
            if (locked) journal_.note(i, c.holds);
        };
        if (locked) c.holds = 1;
        track();
        c.window = rt::openWindow(window("CHILD" + std::to_string(i), rt::WindowKind::MdiChild));
        bool stolen = false;
        rt::runEventLoop(c.window, [&](const rt::Event& e) {
            track();
            if (e.number == rt::kEventOpenWindow && !stolen && c.plan.stealOnOpen) {
                stolen = true;
                rt::setProperty(frame_, 0, rt::prop::kActive, LONG{1});
                if (c.plan.minimiseOnOpen)
                    rt::setProperty(c.window, 0, rt::prop::kIconize, LONG{1});
            }
            if (e.number == rt::kEventNotify && c.plan.stealAlways)
                rt::setProperty(frame_, 0, rt::prop::kActive, LONG{1});
            const bool before = activeOrMinimised(c.window);
            const bool wasLocked = sync.LOCKED;
            const bool taken = sync.TakeEvent();
            if (wasLocked && !sync.LOCKED) {
                if (!before) c.releasedInactive = true;
                c.released = std::chrono::steady_clock::now();
            }
            track();
            if (taken) return LoopAction::Cycle;
            c.handled.push_back(e.number);
            if (e.number == rt::kEventOpenWindow) {
                c.openWorkDone = true;
                journal_.openDone();
            }
            return LoopAction::Continue;
        });
        rt::closeWindow(c.window);
    }

    std::vector<LONG> handledExceptNotify(const Child& c) {
        std::vector<LONG> out;
        for (LONG n : c.handled)
            if (n != rt::kEventNotify) out.push_back(n);
        return out;
    }

    rt::WindowHandle frame_ = 0;
    Journal journal_;
    std::vector<Child> children_ = std::vector<Child>(4);
    std::vector<LONG> threads_;
    display::ScriptedUser user_;
};

// Three threads at once: one holder at a time, each window active when its thread
// lets go, open work only after that, and the close passed through.
TEST_F(MdiSyncTest, ThreeThreadsOpenOneAtATimeEachActiveWhenItLetsGo) {
    children_[1].plan.stealOnOpen = true;  // one of them must win its activation back
    for (int i = 0; i < 3; ++i) start(i);
    ASSERT_TRUE(journal_.waitOpened(3, 20s));
    ASSERT_TRUE(rt::waitIdle(10s));
    EXPECT_TRUE(oneAtATime(journal_.holding));
    std::set<int> holders;
    for (const auto& h : journal_.holding) holders.insert(h.first);
    EXPECT_EQ(holders.size(), 3u) << "each thread held the lock";
    for (int i = 0; i < 3; ++i) {
        const Child& c = children_[static_cast<std::size_t>(i)];
        EXPECT_EQ(c.holds, 1) << "child " << i;
        EXPECT_EQ(c.releases, 1) << "child " << i;
        EXPECT_FALSE(c.releasedInactive) << "child " << i;
        // The first gain of focus passes at once; opening work waits for the lock's
        // release and the 515 posted again.
        EXPECT_EQ(handledExceptNotify(c),
                  (std::vector<LONG>{rt::kEventGainFocus, rt::kEventOpenWindow}))
            << "child " << i;
    }
    // Close: notified first, then posted again and passed once.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(rt::input::closeRequest(children_[static_cast<std::size_t>(i)].window));
    for (LONG t : threads_) EXPECT_TRUE(rt::joinThread(t));
    threads_.clear();
    for (int i = 0; i < 3; ++i) {
        const Child& c = children_[static_cast<std::size_t>(i)];
        EXPECT_EQ(handledExceptNotify(c).back(), rt::kEventCloseWindow);
        EXPECT_FALSE(rt::isOpen(c.window));
    }
}

// Two threads: the second waits until the first's window is active; a later gain
// of focus takes the lock again and lets go once the window is active.
TEST_F(MdiSyncTest, ALaterGainOfFocusTakesTheLockAgainUntilActive) {
    start(0);
    ASSERT_TRUE(journal_.waitOpened(1, 10s));
    start(1);
    ASSERT_TRUE(journal_.waitOpened(2, 10s));
    ASSERT_TRUE(rt::waitIdle(10s));
    Child& first = children_[0];
    EXPECT_TRUE(rt::input::activate(first.window));
    ASSERT_TRUE(rt::waitIdle(10s));
    EXPECT_EQ(first.holds, 2);
    EXPECT_EQ(first.releases, 2);
    EXPECT_FALSE(first.releasedInactive);
    EXPECT_EQ(handledExceptNotify(first),
              (std::vector<LONG>{rt::kEventGainFocus, rt::kEventOpenWindow, rt::kEventGainFocus}));
    EXPECT_EQ(rt::getPropertyLong(first.window, 0, rt::prop::kActive), 1);
    EXPECT_TRUE(oneAtATime(journal_.holding));
    for (int i = 0; i < 2; ++i)
        rt::input::closeRequest(children_[static_cast<std::size_t>(i)].window);
}

// A child minimised as it opens lets go without being activated.
TEST_F(MdiSyncTest, AMinimisedWindowReleasesWithoutBeingActivated) {
    children_[0].plan.stealOnOpen = true;
    children_[0].plan.minimiseOnOpen = true;
    start(0);
    ASSERT_TRUE(journal_.waitOpened(1, 10s));
    ASSERT_TRUE(rt::waitIdle(10s));
    const Child& c = children_[0];
    EXPECT_EQ(c.releases, 1);
    EXPECT_EQ(rt::getPropertyLong(frame_, 0, rt::prop::kActive), 1) << "not activated";
    EXPECT_EQ(rt::getPropertyLong(c.window, 0, rt::prop::kIconize), 1);
    rt::input::closeRequest(c.window);
}

// Another thread's notifications pass untouched: no flag, no post, no lock.
TEST_F(MdiSyncTest, AForeignNotificationIsIgnored) {
    start(0);
    ASSERT_TRUE(journal_.waitOpened(1, 10s));
    ASSERT_TRUE(rt::waitIdle(10s));
    Child& c = children_[0];
    const std::size_t before = c.handled.size();
    for (LONG code : {LONG{515}, LONG{518}, LONG{513}}) rt::notify(code, c.thread, 0);
    ASSERT_TRUE(rt::waitIdle(10s));
    EXPECT_EQ(c.handled.size(), before + 3);
    for (std::size_t i = before; i < c.handled.size(); ++i)
        EXPECT_EQ(c.handled[i], rt::kEventNotify) << "handed to the host unchanged";
    EXPECT_EQ(c.holds, 1);
    EXPECT_TRUE(rt::isOpen(c.window)) << "the foreign 513 closed nothing";
    // The window's own close still goes through its notification.
    EXPECT_TRUE(rt::input::closeRequest(c.window));
    ASSERT_TRUE(rt::joinThread(threads_.back()));
    threads_.pop_back();
    EXPECT_EQ(handledExceptNotify(c).back(), rt::kEventCloseWindow);
}

// A holder whose window never opens: the next thread waits about 2 s, goes on
// without the lock and says so once, benign.
TEST_F(MdiSyncTest, AHolderThatNeverOpensItsWindowHoldsNobodyUpForLong) {
    std::promise<void> holding, letGo;
    auto letGoFuture = letGo.get_future().share();
    const LONG stuck = rt::startThread([&] {
        MDISynchronization sync;  // takes the lock and never opens a window
        holding.set_value();
        letGoFuture.wait();
    });
    ASSERT_NE(stuck, 0);
    holding.get_future().wait();
    const int errorsBefore = g_status.LastCode();
    const auto start = std::chrono::steady_clock::now();
    this->start(0);
    ASSERT_TRUE(journal_.waitOpened(1, 10s));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 1900ms);
    EXPECT_LT(waited, 8s);
    ASSERT_TRUE(rt::waitIdle(10s));
    EXPECT_EQ(children_[0].holds, 0) << "it went on unlocked";
    EXPECT_EQ(g_status.LastCode(), MDISynchronization::kMsgWaitTimedOut);
    EXPECT_NE(errorsBefore, MDISynchronization::kMsgWaitTimedOut);
    EXPECT_FALSE(user_.message()) << "benign: no box";
    letGo.set_value();
    EXPECT_TRUE(rt::joinThread(stuck));
    rt::input::closeRequest(children_[0].window);
}

// Something keeps taking the activation: after about 2 s of notifying again the
// object lets go as if the window were active, and the next thread goes on.
TEST_F(MdiSyncTest, AWindowThatNeverBecomesActiveLetsGoAfterAWhile) {
    children_[0].plan.stealOnOpen = true;
    children_[0].plan.stealAlways = true;
    const auto start = std::chrono::steady_clock::now();
    this->start(0);
    ASSERT_TRUE(journal_.waitOpened(1, 10s));
    EXPECT_GE(children_[0].released - start, 1900ms);
    EXPECT_EQ(children_[0].releases, 1);
    this->start(1);
    ASSERT_TRUE(journal_.waitOpened(2, 10s));
    EXPECT_EQ(children_[1].holds, 1) << "the lock was free again";
    ASSERT_TRUE(rt::waitIdle(10s));
    for (int i = 0; i < 2; ++i)
        rt::input::closeRequest(children_[static_cast<std::size_t>(i)].window);
}

// The table on one thread, event by event: the open and the close are notified
// first and come back; once the close has come back through its notification,
// every event passes, further closes included.
TEST(MdiSyncEdges, TheTableRowByRowUntilTheCloseComesBack) {
    MDISynchronization sync;
    EXPECT_EQ(sync.LOCKED, 1);
    EXPECT_EQ(sync.GAINFLAG, 1);
    const rt::WindowHandle w = rt::openWindow(window("EDGE", rt::WindowKind::MdiChild));
    rt::post(rt::kEventCloseWindow);
    struct Seen {
        LONG number;
        LONG code;  // of a notification, else 0
        int taken;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    auto run = [&](std::size_t until) {
        rt::runEventLoop(w, [&](const rt::Event& e) {
            LONG code = 0, thread = 0, parameter = 0;
            rt::notification(code, thread, parameter);
            seen.push_back({e.number, code, sync.TakeEvent()});
            return seen.size() >= until ? LoopAction::Break : LoopAction::Cycle;
        });
    };
    run(7);
    const std::vector<Seen> expected{
        {515, 0, 1},    // notified
        {518, 0, 0},    // GAINFLAG from the constructor: passes once
        {513, 0, 1},    // notified
        {522, 515, 0},  // active: released, 515 posted again, OPENFLAG
        {522, 513, 1},  // CLOSEFLAG, 513 posted again
        {515, 0, 0},    // from here on everything passes
        {513, 0, 0},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(sync.LOCKED, 0);
    EXPECT_EQ(sync.CLOSEFLAG, 1);
    EXPECT_EQ(sync.OPENFLAG, 1) << "the posted 515 passed through CLOSEFLAG's row";
    seen.clear();
    rt::post(rt::kEventCloseWindow);
    rt::post(rt::kEventGainFocus);
    rt::notify(rt::kEventOpenWindow);
    run(3);
    for (const Seen& s : seen) EXPECT_EQ(s.taken, 0) << s.number;
    rt::closeWindow(w);
}

// A window opened from inside another one's loop on the same thread, while the
// outer object still holds the lock (its first gain of focus passes before it
// lets go): the inner object enters at once, and both let go in the end.
TEST(MdiSyncEdges, ANestedWindowOnTheSameThreadEntersAtOnce) {
    struct Seen {
        rt::BYTE innerLocked = 0, outerHeld = 0;
        std::chrono::steady_clock::duration innerWait{};
        bool innerOpened = false;
        rt::BYTE outerLockedAfter = 1, innerLockedAfter = 1;
    } seen;
    const LONG t = rt::startThread([&] {
        MDISynchronization outer;
        const rt::WindowHandle w = rt::openWindow(window("OUTER", rt::WindowKind::MdiChild));
        bool nested = false;
        rt::runEventLoop(w, [&](const rt::Event& e) {
            if (outer.TakeEvent()) return LoopAction::Cycle;
            if (e.number == rt::kEventGainFocus && !nested) {
                nested = true;  // still holding: the first gain passes before the release
                seen.outerHeld = outer.LOCKED;
                const auto start = std::chrono::steady_clock::now();
                MDISynchronization inner;
                seen.innerWait = std::chrono::steady_clock::now() - start;
                seen.innerLocked = inner.LOCKED;
                const rt::WindowHandle v =
                    rt::openWindow(window("INNER", rt::WindowKind::MdiChild));
                rt::runEventLoop(v, [&](const rt::Event& ie) {
                    if (inner.TakeEvent()) return LoopAction::Cycle;
                    if (ie.number != rt::kEventOpenWindow) return LoopAction::Cycle;
                    seen.innerOpened = true;
                    return LoopAction::Break;
                });
                seen.innerLockedAfter = inner.LOCKED;
                rt::closeWindow(v);
            }
            return e.number == rt::kEventOpenWindow ? LoopAction::Break : LoopAction::Cycle;
        });
        seen.outerLockedAfter = outer.LOCKED;
        rt::closeWindow(w);
    });
    ASSERT_NE(t, 0);
    ASSERT_TRUE(rt::joinThread(t));
    EXPECT_EQ(seen.outerHeld, 1);
    EXPECT_EQ(seen.innerLocked, 1);
    EXPECT_LT(seen.innerWait, std::chrono::milliseconds(500)) << "no wait for its own thread";
    EXPECT_TRUE(seen.innerOpened);
    EXPECT_EQ(seen.innerLockedAfter, 0);
    EXPECT_EQ(seen.outerLockedAfter, 0);
    // Nothing is left held: another thread takes the lock at once.
    rt::BYTE other = 0;
    const LONG u = rt::startThread([&] {
        MDISynchronization next;
        other = next.LOCKED;
    });
    ASSERT_TRUE(rt::joinThread(u));
    EXPECT_EQ(other, 1);
}

// An object that holds nothing: destroying it changes nothing for the next one.
TEST(MdiSyncEdges, ReleaseAndDestroyWithoutTheLockChangeNothing) {
    {
        MDISynchronization sync;
        sync.Release();
        EXPECT_EQ(sync.LOCKED, 0);
        sync.Release();
    }
    std::atomic<bool> got{false};
    const LONG t = rt::startThread([&] {
        MDISynchronization other;
        got = other.LOCKED == 1;
    });
    ASSERT_TRUE(rt::joinThread(t));
    EXPECT_TRUE(got.load()) << "at once, not after a timeout";
}

}  // namespace
