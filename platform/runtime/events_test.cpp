// The event loop: queue order, events held for other windows, nested loops and the
// accessors, close handling, POST and NOTIFY between runtime threads, timers on
// the test clock, alert keys and the inputs that turn into events.
#include "platform/runtime/events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/runtime/display.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"

namespace {

using rt::Event;
using rt::LONG;
using rt::LoopAction;
using rt::WindowBuilder;

// The number is none of the runtime's own, so it is delivered as it is. Posted behind the events
// under test, it reaches the handler after them, because a window's events come in posting order.
constexpr LONG kStop = 900;  // an event a test posts to end a loop

// The built definition goes into a shared pointer to const, the form in which these tests hand it
// to openWindow.
std::shared_ptr<const rt::WindowDef> def(const rt::WindowBuilder& b) {
    return std::make_shared<const rt::WindowDef>(b.build());
}

// An event as the tests compare it: number, control, key code.
struct Seen {
    // The control and key default to 0, so an expected log can write {700} for a window event
    // without a key. The defaulted comparison covers the three fields, which means a wrong key
    // code fails a test as surely as a wrong number.
    LONG number;
    LONG control = 0;
    int key = 0;
    friend bool operator==(const Seen&, const Seen&) = default;
    // GoogleTest uses this to print both logs when a comparison fails; without it the entries
    // would show as raw bytes.
    friend std::ostream& operator<<(std::ostream& os, const Seen& s) {
        return os << "{" << s.number << ", " << s.control << ", " << s.key << "}";
    }
};
using Log = std::vector<Seen>;

// Runs w's loop, logging every event but the open and focus events, until kStop.
Log runLogging(rt::WindowHandle w) {
    Log log;
    rt::runEventLoop(w, [&](const Event& e) {
        // The stop event is tested before the logging, so it does not appear in the log. Anything
        // queued behind it stays for a later loop of the same window.
        if (e.number == kStop) return LoopAction::Break;
        // Opening a window queues 515 and 518 by itself. Leaving them out lets the expected logs
        // start with the events a test caused, whether it is the window's first loop or a later
        // one.
        if (e.number != rt::kEventOpenWindow && e.number != rt::kEventGainFocus)
            log.push_back({e.number, e.control, e.keyCode});
        return LoopAction::Continue;
    });
    return log;
}

// Windows opened through open() belong to the test's own thread and are closed after the test
// body, even when an assertion has ended it early. The loop leaves its window open, so a test that
// ends its loop still relies on this closing.
class LoopTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (rt::WindowHandle w : opened) rt::closeWindow(w);
    }
    // The handle is recorded for TearDown. A test whose handler or thread closes the window itself
    // calls rt::openWindow directly instead.
    rt::WindowHandle open(const rt::WindowBuilder& b, const rt::Bindings& bindings = {}) {
        opened.push_back(rt::openWindow(def(b), bindings));
        return opened.back();
    }
    std::vector<rt::WindowHandle> opened;
};

TEST_F(LoopTest, OpenAndFocusComeFirstThenPostedEventsInOrder) {
    const rt::WindowHandle w = open(WindowBuilder("W", "").button("?A", "a"));
    // Posting without a thread number targets the calling thread's current window, which is w
    // since it was just opened. The control number is carried along unchecked: 2 arrives although
    // the window has one button.
    rt::post(700, 1);
    rt::post(701, 2);
    rt::post(702);
    rt::post(kStop);
    std::vector<LONG> numbers;
    rt::runEventLoop(w, [&](const Event& e) {
        // The number is recorded before the stop test, so kStop closes the expected list too.
        numbers.push_back(e.number);
        EXPECT_EQ(e.window, w);
        return e.number == kStop ? LoopAction::Break : LoopAction::Continue;
    });
    EXPECT_EQ(numbers,
              (std::vector<LONG>{rt::kEventOpenWindow, rt::kEventGainFocus, 700, 701, 702, kStop}));
}

TEST_F(LoopTest, CloseWindowEndsTheLoopUnlessCycled) {
    const rt::WindowHandle w = open(WindowBuilder("W", ""));
    rt::post(rt::kEventCloseWindow);
    rt::post(rt::kEventCloseWindow);
    int closes = 0;
    rt::runEventLoop(w, [&](const Event& e) {
        if (e.number != rt::kEventCloseWindow) return LoopAction::Continue;
        // The first 513 is answered with Cycle, which skips the loop's own ending; the second gets
        // Continue and ends it. No kStop is queued, so the count of 2 comes from 513 alone.
        return ++closes == 1 ? LoopAction::Cycle : LoopAction::Continue;
    });
    EXPECT_EQ(closes, 2);
    EXPECT_TRUE(rt::isOpen(w)) << "the loop never closes its window";
}

TEST_F(LoopTest, ALoopEndsWhenItsWindowIsClosed) {
    // Opened without the fixture's open(), because the handler closes this window itself.
    const rt::WindowHandle w = rt::openWindow(def(WindowBuilder("W", "")));
    rt::post(700);
    rt::post(701);
    Log log;
    rt::runEventLoop(w, [&](const Event& e) {
        log.push_back({e.number});
        // Closing w while 700 is being handled ends the loop despite the Continue that follows.
        // 701 is already queued by then, and the last log entry being 700 shows that it was not
        // delivered.
        if (e.number == 700) rt::closeWindow(w);
        return LoopAction::Continue;
    });
    EXPECT_EQ(log.back(), Seen{700});
    // The handle is no longer open here, so the call has to return without running the handler.
    rt::runEventLoop(w, [](const Event&) -> LoopAction {
        ADD_FAILURE() << "a closed window has no loop";
        return LoopAction::Break;
    });
}

TEST_F(LoopTest, NestedLoopsKeepEachWindowsEventsAndTheOuterEvent) {
    const rt::WindowHandle outer = open(WindowBuilder("OUTER", "").button("?GO", "go"));
    // The outer window is the only one open, so 700 and the stop both belong to it. Its queue then
    // reads 515, 518, 700, 900.
    rt::post(700, 1);  // for the outer window
    rt::post(kStop);
    Log innerLog;
    std::vector<LONG> afterInner;
    // The lambda is called on the spot, so the outer log can be const once the loop has ended.
    const Log outerLog = [&] {
        Log log;
        rt::runEventLoop(outer, [&](const Event& e) {
            if (e.number == kStop) return LoopAction::Break;
            if (e.number != 700) return LoopAction::Continue;
            log.push_back({e.number, e.control});
            // A procedure run from the handler: its own window and loop.
            const rt::WindowHandle inner = rt::openWindow(def(WindowBuilder("INNER", "")));
            EXPECT_EQ(rt::currentWindow(), inner);
            // The queue now holds 900 and 701 for the outer window, and 515, 518, 800 and 900 for
            // the inner one. The inner loop passes over the outer 900 and ends at its own; the
            // outer loop then meets its 900 before 701.
            rt::postToWindow(outer, 701);  // waits for the outer loop
            rt::post(800);                 // for the inner window, now current
            rt::post(kStop);
            innerLog = runLogging(inner);
            rt::closeWindow(inner);
            // Read after the inner loop has ended but still inside the handler of 700. The control
            // is 1, yet accepted() gives 0 because 700 is not the accepted event.
            afterInner = {rt::event(), rt::field(), rt::accepted()};
            return LoopAction::Continue;
        });
        return log;
    }();
    EXPECT_EQ(innerLog, (Log{{800}}));
    EXPECT_EQ(afterInner, (std::vector<LONG>{700, 1, 0})) << "the outer event is current again";
    EXPECT_EQ(outerLog, (Log{{700, 1}}));
    // 701 came after the first stop and is still queued.
    rt::post(kStop);
    // With the inner window closed, the outer one is current again and receives this second stop
    // behind the waiting 701.
    EXPECT_EQ(runLogging(outer), (Log{{701}}));
}

// A second click that was queued before the first one's procedure opened its
// window must not start that procedure again once it closes; while the inner window
// is open the outer one refuses the person's acts, but the program's posts wait.
TEST_F(LoopTest, ANestedWindowBlocksTheOuterAndDropsItsQueuedActs) {
    // Controls are numbered in the order they are built: ?GO is 1, ?LIST is 2 and ?X is 3.
    const rt::WindowHandle outer = open(WindowBuilder("OUTER", "")
                                            .button("?GO", "go")
                                            .list("?LIST")
                                            .button("?X", "x")
                                            .action(rt::StdAction::Close));
    // Both clicks are taken before any loop runs, so two accepted events for control 1 are queued
    // when the handler sees the first.
    ASSERT_TRUE(rt::input::press(outer, 1));
    ASSERT_TRUE(rt::input::press(outer, 1));  // the second click of a double click
    Log outerLog;
    std::vector<bool> refused;
    rt::runEventLoop(outer, [&](const Event& e) {
        if (e.number == kStop) return LoopAction::Break;
        if (e.number != rt::kEventAccepted && e.number != 701) return LoopAction::Continue;
        outerLog.push_back({e.number, e.control});
        if (e.number != rt::kEventAccepted) return LoopAction::Continue;
        const rt::WindowHandle inner = rt::openWindow(def(WindowBuilder("INNER", "")));
        // Five kinds of input are tried while the inner window is open: a button, a list row, a
        // key on the window, a close request and the standard close button. Each must return false
        // and leave nothing behind for the outer loop.
        refused = {rt::input::press(outer, 1), rt::input::selectRow(outer, 2, 1),
                   rt::input::pressKey(outer, 0, rt::kKeyEnter), rt::input::closeRequest(outer),
                   rt::input::press(outer, 3)};
        rt::postToWindow(outer, 701);  // the program's own event waits for the outer loop
        // This stop goes to the inner window, which is current now. The one posted after
        // closeWindow goes to the outer window and lands behind 701, so 701 is still handled
        // before the outer loop ends.
        rt::post(kStop);
        runLogging(inner);
        rt::closeWindow(inner);
        rt::post(kStop);
        return LoopAction::Continue;
    });
    EXPECT_EQ(refused, (std::vector<bool>{false, false, false, false, false}));
    EXPECT_EQ(outerLog, (Log{{rt::kEventAccepted, 1}, {701}}))
        << "one procedure for the first click, none for the queued second";
    EXPECT_TRUE(rt::input::press(outer, 1)) << "the outer window takes input again";
}

TEST_F(LoopTest, AcceptedNamesTheControlOnlyForAcceptedEvents) {
    const rt::WindowHandle w = open(WindowBuilder("W", "").button("?OK", "ok"));
    rt::input::press(w, 1);
    rt::post(700, 1);
    rt::post(kStop);
    std::vector<LONG> seen;
    rt::runEventLoop(w, [&](const Event& e) {
        if (e.number == kStop) return LoopAction::Break;
        if (e.number == rt::kEventAccepted || e.number == 700) {
            // Each event adds the pair accepted(), field(). The click gives 1, 1; the posted 700
            // gives 0, 1, since its control shows through field() alone.
            seen.push_back(rt::accepted());
            seen.push_back(rt::field());
        }
        return LoopAction::Continue;
    });
    EXPECT_EQ(seen, (std::vector<LONG>{1, 1, 0, 1}));
    EXPECT_EQ(rt::event(), 0) << "outside any loop there is no event";
}

TEST(ThreadsTest, PostAndNotifyBetweenTwoRuntimeThreads) {
    std::promise<LONG> bReady;
    LONG gotCode = 0, gotSender = 0, gotParameter = 0;
    // Starts true, so a false at the end proves that the plain 522 arrived and that notification()
    // turned it down.
    bool plainNotification = true;
    LONG replyControl = 0;
    const LONG b = rt::startThread([&] {
        const rt::WindowHandle w = rt::openWindow(def(WindowBuilder("B", "")));
        // Given out after the window is open, so that what thread A sends is for B's window.
        bReady.set_value(rt::threadNumber());
        rt::runEventLoop(w, [&](const Event& e) {
            if (e.number != rt::kEventNotify) return LoopAction::Continue;
            // Left without values because notification() does not touch them when it returns
            // false; they are read only after it returned true.
            LONG code, sender, parameter;
            if (!rt::notification(code, sender, parameter)) {
                plainNotification = false;  // the POSTed 522 carries none
                return LoopAction::Continue;
            }
            gotCode = code;
            gotSender = sender;
            gotParameter = parameter;
            // The sender's number from the notification is the return address. Control 5 serves as
            // the payload that A reads back.
            rt::post(700, 5, sender);
            return LoopAction::Break;
        });
        rt::closeWindow(w);
    });
    ASSERT_NE(b, 0);
    LONG aNumber = 0;
    const LONG a = rt::startThread([&] {
        // Blocks until B has announced itself. A then opens its own window before it sends
        // anything, so B's reply finds a window to belong to.
        const LONG bNumber = bReady.get_future().get();
        const rt::WindowHandle w = rt::openWindow(def(WindowBuilder("A", "")));
        aNumber = rt::threadNumber();
        // The order matters: B's loop ends at the real notification, so the plain 522 has to come
        // before it to be seen at all.
        rt::post(rt::kEventNotify, 0, bNumber);
        // The code 515 equals the open-window number but is only data here; the event still
        // arrives as 522.
        rt::notify(515, bNumber, 42);
        rt::runEventLoop(w, [&](const Event& e) {
            if (e.number != 700) return LoopAction::Continue;
            replyControl = e.control;
            return LoopAction::Break;
        });
        rt::closeWindow(w);
    });
    ASSERT_NE(a, 0);
    // Both threads are joined before their results are read, because all but the promise are plain
    // variables written on those threads.
    ASSERT_TRUE(rt::joinThread(a));
    ASSERT_TRUE(rt::joinThread(b));
    EXPECT_FALSE(plainNotification);
    EXPECT_EQ(gotCode, 515);
    EXPECT_EQ(gotSender, aNumber);
    EXPECT_EQ(gotParameter, 42);
    EXPECT_EQ(replyControl, 5);
}

TEST_F(LoopTest, NotifyWithThreadZeroComesBackToTheSender) {
    const rt::WindowHandle w = open(WindowBuilder("W", ""));
    rt::notify(518, 0, 7);
    LONG code = 0, thread = 0, parameter = 0;
    rt::runEventLoop(w, [&](const Event& e) {
        if (e.number != rt::kEventNotify) return LoopAction::Continue;
        EXPECT_TRUE(rt::notification(code, thread, parameter));
        return LoopAction::Break;
    });
    EXPECT_EQ(code, 518);
    // The receiver sees the real number of the sending thread, not the 0 passed to notify().
    EXPECT_EQ(thread, rt::threadNumber());
    EXPECT_EQ(parameter, 7);
}

// Timers on the test clock: the handler moves the clock, so the loop runs alone.
class TimerTest : public LoopTest {
protected:
    // Built before the test body and destroyed after TearDown, so the fixture's windows open and
    // close while the clock stands still.
    rt::TestClock clock;
};

TEST_F(TimerTest, FiresEachPeriodAndMissedTicksAreNotMadeUp) {
    // The loop runs on a runtime thread; the test moves the clock and waits until
    // that thread has handled what became due.
    std::promise<rt::WindowHandle> opened;
    // Atomic because the loop's thread counts while the test thread reads.
    std::atomic<int> ticks{0};
    const LONG t = rt::startThread([&] {
        const rt::WindowHandle w = rt::openWindow(def(WindowBuilder("W", "").timer(10)));
        rt::runEventLoop(w, [&](const Event& e) {
            // 515 is the first event delivered, so the test gets the handle once the loop is
            // running and before the clock has moved.
            if (e.number == rt::kEventOpenWindow) opened.set_value(w);  // the loop runs
            if (e.number == rt::kEventTimer) ++ticks;
            return e.number == kStop ? LoopAction::Break : LoopAction::Continue;
        });
        rt::closeWindow(w);
    });
    ASSERT_NE(t, 0);
    const rt::WindowHandle w = opened.get_future().get();
    struct Step {
        std::int64_t advance;
        int ticks;  // ticks so far
    };
    // Due at 10, then at 20; +35 reaches 55 with the ticks of 30, 40 and 50 missed:
    // one tick, the next due at 65; 59 and 60 are too early; 65 ticks.
    const Step steps[] = {{0, 0}, {9, 0}, {1, 1}, {10, 2}, {35, 3}, {4, 3}, {1, 3}, {5, 4}};
    // Measured from the start, the clock stands at 0, 9, 10, 20, 55, 59, 60 and 65 after the
    // steps.
    for (const Step& st : steps) {
        clock.advance(st.advance);
        // The count is read only after the loop has gone back to waiting; otherwise a due tick
        // might not have been handled yet. Ten seconds is a limit, not a delay.
        ASSERT_TRUE(rt::waitIdle(std::chrono::seconds(10)));
        EXPECT_EQ(ticks.load(), st.ticks) << "after advancing " << st.advance;
    }
    // Addressed by window, since post() without a thread number would put the stop in the test
    // thread's own queue.
    rt::postToWindow(w, kStop);
    ASSERT_TRUE(rt::joinThread(t));
}

TEST_F(TimerTest, OnlyOneTestClockRunsAtATime) {
    EXPECT_THROW(rt::TestClock second, std::logic_error);
    // The failed second clock must leave the fixture's clock in charge. The difference can be
    // compared exactly because time moves only through advance().
    const std::int64_t before = rt::clockNow();
    clock.advance(5);
    EXPECT_EQ(rt::clockNow(), before + 5);
}

TEST_F(TimerTest, TimerZeroStopsItAndOuterTimersWaitDuringANestedLoop) {
    const rt::WindowHandle outer = open(WindowBuilder("OUTER", "").timer(10));
    int outerTicks = 0, innerEvents = 0;
    rt::runEventLoop(outer, [&](const Event& e) {
        if (e.number == rt::kEventGainFocus) {
            const rt::WindowHandle inner = rt::openWindow(def(WindowBuilder("INNER", "")));
            // Ten periods of 10 go by during the nested loop, yet the outer window gets a single
            // 523 afterwards.
            clock.advance(100);  // the outer timer is due, but its loop does not run
            rt::post(kStop);
            runLogging(inner);
            innerEvents = 1;
            rt::closeWindow(inner);
        }
        if (e.number == rt::kEventTimer) {
            ++outerTicks;
            rt::setProperty(outer, 0, rt::prop::kTimer, 0);
            clock.advance(100);
            // The outer loop's stop is posted from the tick itself, so the loop cannot end before
            // a tick has come.
            rt::post(kStop);
        }
        return e.number == kStop ? LoopAction::Break : LoopAction::Continue;
    });
    EXPECT_EQ(innerEvents, 1);
    EXPECT_EQ(outerTicks, 1) << "one tick after the nested loop, none once the timer is 0";
}

// Alert keys and the inputs of a list, a button and the window.
class InputTest : public LoopTest {
protected:
    // The smallest row a list can show; the tests look at row positions, not at the ids.
    struct Row {
        LONG id;
    };
    void SetUp() override {
        // Three rows make 3 the highest selectable position, which the clamping test relies on.
        for (LONG id : {1, 2, 3}) {
            rows.buffer.id = id;
            rows.add();
        }
        // The list is control 1, ?OK is 2 and ?CLOSE is 3. A call such as alert or defaultButton
        // applies to the control named just before it, so Insert is alerted on the list alone.
        w = open(WindowBuilder("W", "")
                     .list("?LIST")
                     .alert(rt::kKeyInsert)
                     .button("?OK", "ok")
                     .defaultButton()
                     .button("?CLOSE", "close")
                     .action(rt::StdAction::Close),
                 rt::Bindings().use("?LIST", rows));
        // Control 0 is the window, so Esc is alerted whichever control has the focus.
        rt::setProperty(w, 0, rt::prop::kAlertKey, rt::kKeyEsc, 255);
    }
    // The stop goes behind the inputs already queued. Each call therefore returns what happened
    // since the previous one, and a test may call it repeatedly.
    Log run() {
        rt::post(kStop);
        return runLogging(w);
    }
    rt::Queue<Row> rows;
    rt::WindowHandle w = 0;
};

TEST_F(InputTest, AlertedKeysGivePreAlertThenAlertOnTheirControl) {
    rt::input::pressKey(w, 1, rt::kKeyInsert);  // alerted on the list
    rt::input::pressKey(w, 2, rt::kKeyInsert);  // not alerted on the button
    rt::input::pressKey(w, 2, rt::kKeyEsc);     // alerted on the window
    rt::input::pressKey(w, 0, rt::kKeyEsc);
    rt::input::pressKey(w, 1, rt::kKeyEnter);  // presses the default button
    // Five key presses give seven events. Insert on the button gives none, and Esc alerted on the
    // window still names the control it was pressed on, 2 and then 0. Enter on the list is
    // accepted on control 2, not on the list.
    EXPECT_EQ(run(), (Log{{rt::kEventPreAlertKey, 1, rt::kKeyInsert},
                          {rt::kEventAlertKey, 1, rt::kKeyInsert},
                          {rt::kEventPreAlertKey, 2, rt::kKeyEsc},
                          {rt::kEventAlertKey, 2, rt::kKeyEsc},
                          {rt::kEventPreAlertKey, 0, rt::kKeyEsc},
                          {rt::kEventAlertKey, 0, rt::kKeyEsc},
                          {rt::kEventAccepted, 2, rt::kKeyEnter}}));
}

TEST_F(InputTest, HeaderClicksSetTheMouseStateAndAlertOnlyAlertedKeys) {
    rt::setProperty(w, 1, rt::prop::kAlertKey, rt::kKeyCtrlMouseLeft, 255);
    // Selecting through the property queues no new-selection event, as the log below shows. Row 2
    // is set so that a header click changing the selection would be noticed.
    rt::setProperty(w, 1, rt::prop::kSelected, 2);
    rt::input::clickHeader(w, 1, 3, rt::kKeyMouseLeft);  // not alerted: nothing
    rt::input::clickHeader(w, 1, 2, rt::kKeyCtrlMouseLeft);
    EXPECT_EQ(run(), (Log{{rt::kEventPreAlertKey, 1, rt::kKeyCtrlMouseLeft},
                          {rt::kEventAlertKey, 1, rt::kKeyCtrlMouseLeft}}));
    // The mouse state describes the second click: row 0 for the header, and column 2 rather than
    // the earlier 3.
    EXPECT_EQ(rt::getPropertyLong(w, 1, rt::prop::kMouseDownRow), 0);
    EXPECT_EQ(rt::getPropertyLong(w, 1, rt::prop::kMouseDownColumn), 2);
    EXPECT_EQ(rt::getPropertyLong(w, 1, rt::prop::kMouseDownZone), rt::kZoneHeader);
    EXPECT_EQ(rt::getPropertyLong(w, 1, rt::prop::kSelected), 2)
        << "a header click selects nothing";
    EXPECT_EQ(rt::keyCode(), rt::kKeyCtrlMouseLeft);
}

TEST_F(InputTest, RowsSelectAndDoubleClicksAcceptOrAlert) {
    rt::input::selectRow(w, 1, 9);  // clamped to the last row
    rt::input::doubleClickRow(w, 1, 1);
    // A double-click selects its row first and is then accepted, both with its own key code. The
    // single click on row 9 gives one selection event, with the plain click's code.
    EXPECT_EQ(run(), (Log{{rt::kEventNewSelection, 1, rt::kKeyMouseLeft},
                          {rt::kEventNewSelection, 1, rt::kKeyMouseLeft2},
                          {rt::kEventAccepted, 1, rt::kKeyMouseLeft2}}));
    EXPECT_EQ(rt::getPropertyLong(w, 1, rt::prop::kSelected), 1);
    EXPECT_EQ(rt::getPropertyLong(w, 1, rt::prop::kMouseDownRow), 1);
    EXPECT_EQ(rt::getPropertyLong(w, 1, rt::prop::kMouseDownZone), rt::kZoneRows);

    // Once the double-click is alerted on the list, the alert pair takes the place of the accepted
    // event; the row is still selected first.
    rt::setProperty(w, 1, rt::prop::kAlertKey, rt::kKeyMouseLeft2, 255);
    rt::input::doubleClickRow(w, 1, 3);
    EXPECT_EQ(run(), (Log{{rt::kEventNewSelection, 1, rt::kKeyMouseLeft2},
                          {rt::kEventPreAlertKey, 1, rt::kKeyMouseLeft2},
                          {rt::kEventAlertKey, 1, rt::kKeyMouseLeft2}}));
}

TEST_F(InputTest, StandardCloseAndDisabledControls) {
    rt::setEnabled(w, 2, false);
    EXPECT_FALSE(rt::input::press(w, 2)) << "a disabled button refuses the click";
    rt::input::press(w, 3);  // the standard close action: no accepted event
    rt::post(kStop);
    Log log;
    rt::runEventLoop(w, [&](const Event& e) {
        if (e.number != rt::kEventOpenWindow && e.number != rt::kEventGainFocus)
            log.push_back({e.number, e.control});
        return LoopAction::Continue;
    });
    // The close button yields 513 with control 0, as an event of the window. This handler would
    // log kStop as well, so its absence shows that 513 ended the loop first.
    EXPECT_EQ(log, (Log{{rt::kEventCloseWindow, 0}}));
}

TEST_F(InputTest, DropCarriesItsText) {
    rt::input::drop(w, 1, "Name;Smith");
    std::string text;
    rt::post(kStop);
    rt::runEventLoop(w, [&](const Event& e) {
        // The text is taken from the event inside the handler and must come through unchanged,
        // semicolon included.
        if (e.number == rt::kEventDrop) text = e.text;
        return e.number == kStop ? LoopAction::Break : LoopAction::Continue;
    });
    EXPECT_EQ(text, "Name;Smith");
}

TEST(MessageTest, WithoutADisplayTheDefaultButtonAnswers) {
    rt::installDisplay(nullptr);
    // No is the given default and wins although Yes is also offered. With no default the answer is
    // Yes, and with no buttons at all it is OK.
    EXPECT_EQ(rt::message("Sure?", "Q", rt::kButtonYes | rt::kButtonNo, rt::kButtonNo),
              rt::kButtonNo);
    EXPECT_EQ(rt::message("Sure?", "Q", rt::kButtonYes | rt::kButtonNo), rt::kButtonYes)
        << "no default: the first button offered";
    EXPECT_EQ(rt::message("Note", "", 0), rt::kButtonOk);
}

}  // namespace
