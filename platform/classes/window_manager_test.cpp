// The window manager: where each event of the loop goes, how the loop ends and
// with which response, the life of Init and Kill, and the toolbar's targets. The
// manager runs on a runtime thread of its own; the test is the person.
#include "platform/classes/window_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/display/headless/journal.h"
#include "platform/display/headless/scripted_user.h"
#include "platform/runtime/resources.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"

namespace {

using app::WindowManager;
using Lines = std::vector<std::string>;

struct Row {
    char name[8];
};

// Controls: 1 entry (a number), 2 list, 3 OK (answers 1), 4 Cancel (answers 2),
// 5 Close (the standard action), 6 a toolbar control, 7 a plain button.
rt::WindowDef managerWindow() {
    return rt::WindowBuilder("WM$WINDOW", "Manager")
        .size(200, 100)
        .entry("?AMOUNT", "@n5")
        .list("?LIST")
        .button("?OK", "&OK")
        .button("?CANCEL", "Cancel")
        .button("?CLOSE", "&Close")
        .action(rt::StdAction::Close)
        .button("?TOOL", "Tool")
        .button("?PLAIN", "Plain")
        .build();
}
const rt::ResourceRegistration kResources("WMTEST_RSC", {managerWindow()});

constexpr int kOk = 3, kCancel = 4, kTool = 6, kPlain = 7;

using display::Journal;

class Target : public app::ToolbarTarget {
public:
    Target(Journal& j, rt::LONG mine) : journal_(j), mine_(mine) {}
    bool TakeToolbar(rt::LONG control) override {
        journal_.add("target " + std::to_string(mine_) + " offered " + std::to_string(control));
        return control == mine_;
    }

private:
    Journal& journal_;
    rt::LONG mine_;
};

// What a test may change about the manager.
struct Knobs {
    rt::BYTE initResult = 0;          // returned by Init after the parent's
    int closesRefused = 0;            // close events refused before one is allowed
    rt::LONG fatalOn = 0;             // accepting this control ends the loop
    std::function<void()> afterInit;  // runs on the manager's thread after Init
};

// Logs every Take* it is handed, then does what the class does.
class RecordingManager : public WindowManager {
public:
    RecordingManager(Journal& j, const Knobs& k, rt::WindowHandle w, app::ToolbarClass& t)
        : journal_(j), knobs_(k), window_(w), toolbar_(t), closesLeft_(k.closesRefused) {}

    rt::BYTE Init() override {
        const rt::BYTE rv = WindowManager::Init();
        Open(window_);
        FIRSTFIELD = kOk;
        AddItem(kOk, app::kRequestCompleted);
        AddItem(kCancel, app::kRequestCancelled);
        AddItem(toolbar_);
        SetAlerts();
        if (knobs_.afterInit) knobs_.afterInit();
        return rv ? rv : knobs_.initResult;
    }
    rt::BYTE TakeEvent() override {
        journal_.add("TakeEvent " + std::to_string(rt::event()));
        return WindowManager::TakeEvent();
    }
    rt::BYTE TakeAccepted() override {
        journal_.add("TakeAccepted " + std::to_string(rt::accepted()));
        if (knobs_.fatalOn && rt::accepted() == knobs_.fatalOn) return app::kLevelFatal;
        return WindowManager::TakeAccepted();
    }
    rt::BYTE TakeCompleted() override {
        journal_.add("TakeCompleted");
        return WindowManager::TakeCompleted();
    }
    rt::BYTE TakeFieldEvent() override {
        journal_.add("TakeFieldEvent " + std::to_string(rt::field()));
        return WindowManager::TakeFieldEvent();
    }
    rt::BYTE TakeNewSelection() override {
        journal_.add("TakeNewSelection");
        return WindowManager::TakeNewSelection();
    }
    rt::BYTE TakeRejected() override {
        journal_.add("TakeRejected");
        return WindowManager::TakeRejected();
    }
    rt::BYTE TakeWindowEvent() override {
        journal_.add("TakeWindowEvent");
        return WindowManager::TakeWindowEvent();
    }
    rt::BYTE TakeCloseEvent() override {
        journal_.add("TakeCloseEvent");
        if (closesLeft_ > 0) {
            --closesLeft_;
            return app::kLevelNotify;
        }
        return WindowManager::TakeCloseEvent();
    }
    rt::BYTE TakeNotify() override {
        rt::LONG code = 0, thread = 0, parameter = 0;
        rt::notification(code, thread, parameter);
        journal_.add("TakeNotify " + std::to_string(code) + " " + std::to_string(parameter));
        return WindowManager::TakeNotify();
    }

private:
    Journal& journal_;
    const Knobs& knobs_;
    rt::WindowHandle window_;
    app::ToolbarClass& toolbar_;
    int closesLeft_;
};

// The scene: a manager thread that opens the window, runs the manager and frees
// the window; the test acts as the person and reads the journal.
class ManagerTest : public testing::Test {
protected:
    void TearDown() override { finish(); }

    // Starts the manager's thread and waits until its loop has taken the events of
    // opening (the runtime cannot tell a thread that is still on its way to its
    // loop from one that waits in it); the journal then holds what they did.
    rt::WindowHandle start() {
        journal_.take();
        thread_ = rt::startThread([this] {
            rows_.buffer = Row{"first"};
            rows_.add();
            rows_.buffer = Row{"second"};
            rows_.add();
            const rt::WindowHandle w = rt::openWindow(
                "WMTEST_RSC", "WM$WINDOW", rt::Bindings().use("?AMOUNT", amount_).use(2, rows_));
            {
                RecordingManager manager(journal_, knobs_, w, toolbar_);
                result_ = manager.Run();
                response_ = manager.RESPONSE;
                secondKill_ = manager.Kill();
                stillOpenAfterRun_ = rt::isOpen(w);
            }
            journal_.add("returned");
            rt::closeWindow(w);
        });
        EXPECT_NE(thread_, 0);
        const rt::WindowHandle w = user_.window("WM$WINDOW");
        EXPECT_TRUE(journal_.await("TakeEvent 518"));
        user_.settle();
        return w;
    }
    // Whether Run returned; if not, the person closes the window so that the thread
    // can end.
    bool ended(rt::WindowHandle w) {
        if (journal_.await("returned")) return true;
        rt::input::closeRequest(w);
        return false;
    }
    // Waits for the manager's thread to end.
    void finish() {
        if (thread_) rt::joinThread(std::exchange(thread_, 0));
    }

    display::ScriptedUser user_;
    Journal journal_;
    Knobs knobs_;
    app::ToolbarClass toolbar_;
    rt::LONG thread_ = 0;
    rt::LONG amount_ = 0;
    rt::Queue<Row> rows_;
    rt::BYTE result_ = 0, response_ = 0, secondKill_ = 0;
    bool stillOpenAfterRun_ = false;
};

TEST_F(ManagerTest, OpeningGivesTheFocusToTheFirstFieldAndAlertsEsc) {
    const rt::WindowHandle w = start();
    EXPECT_EQ(journal_.take(),
              (Lines{"TakeEvent 515", "TakeWindowEvent", "TakeEvent 518", "TakeWindowEvent"}));
    EXPECT_EQ(rt::focus(w), kOk);
    EXPECT_EQ(user_.propertyLong(w, 0, rt::prop::kAlertKey, 1), rt::kKeyEsc);
    user_.close(w);
}

// Each event reaches the operation that the event is for, and field events reach
// TakeFieldEvent after the specific one.
TEST_F(ManagerTest, EachEventGoesWhereItBelongs) {
    struct Case {
        const char* name;
        std::function<void(rt::WindowHandle)> act;
        Lines want;
    };
    const Case cases[] = {
        {"plain button",
         [this](rt::WindowHandle w) { user_.press(w, "?PLAIN"); },
         {"TakeEvent 1", "TakeAccepted 7", "TakeFieldEvent 7"}},
        {"list row",
         [this](rt::WindowHandle w) { user_.selectRow(w, "?LIST", 2); },
         {"TakeEvent 3", "TakeNewSelection", "TakeFieldEvent 2"}},
        {"entry text that does not read",
         [this](rt::WindowHandle w) { user_.type(w, "?AMOUNT", "abc"); },
         {"TakeEvent 4", "TakeRejected", "TakeFieldEvent 1"}},
        {"entry text that reads",
         [this](rt::WindowHandle w) { user_.type(w, "?AMOUNT", "42"); },
         {"TakeEvent 1", "TakeAccepted 1", "TakeFieldEvent 1"}},
        {"notification from another thread",
         [this](rt::WindowHandle) {
             rt::notify(77, thread_, 9);
             user_.settle();
         },
         {"TakeEvent 522", "TakeWindowEvent", "TakeNotify 77 9"}},
        {"window event posted from another thread",
         [this](rt::WindowHandle) {
             rt::post(600, 0, thread_);
             user_.settle();
         },
         {"TakeEvent 600", "TakeWindowEvent"}},
        {"field event posted from another thread",
         [this](rt::WindowHandle) {
             rt::post(601, kPlain, thread_);
             user_.settle();
         },
         {"TakeEvent 601", "TakeFieldEvent 7"}},
        {"timer",
         [this](rt::WindowHandle w) {
             rt::setProperty(w, 0, rt::prop::kTimer, 5);
             user_.advance(5);
             rt::setProperty(w, 0, rt::prop::kTimer, 0);
         },
         {"TakeEvent 523", "TakeWindowEvent"}},
    };
    const rt::WindowHandle w = start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal_.take();
        c.act(w);
        EXPECT_EQ(journal_.take(), c.want);
    }
    EXPECT_EQ(amount_, 42);
    EXPECT_EQ(rt::focus(w), 1) << "a rejected entry gets the focus back";
    user_.close(w);
    finish();
    EXPECT_EQ(result_, app::kRequestCancelled);
}

// How the loop ends, and what Run returns then.
TEST_F(ManagerTest, TheLoopEndsWithTheResponseSetOrCancelled) {
    struct Case {
        const char* name;
        std::function<void(display::ScriptedUser&, rt::WindowHandle)> act;
        rt::BYTE run, response;
    };
    const Case cases[] = {
        {"OK answers completed",
         [](display::ScriptedUser& u, rt::WindowHandle w) { u.press(w, "?OK"); }, 1, 1},
        {"Cancel answers cancelled",
         [](display::ScriptedUser& u, rt::WindowHandle w) { u.press(w, "?CANCEL"); }, 2, 2},
        {"the Close action leaves the response unset",
         [](display::ScriptedUser& u, rt::WindowHandle w) { u.press(w, "?CLOSE"); }, 2, 0},
        {"closing the window leaves it unset",
         [](display::ScriptedUser& u, rt::WindowHandle w) { u.close(w); }, 2, 0},
        {"Esc on the window",
         [](display::ScriptedUser& u, rt::WindowHandle w) { u.pressKey(w, 0, rt::kKeyEsc); }, 2, 0},
        {"Esc on an entry",
         [](display::ScriptedUser& u, rt::WindowHandle w) {
             u.pressKey(w, "?AMOUNT", rt::kKeyEsc);
         },
         2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const rt::WindowHandle w = start();
        c.act(user_, w);
        ASSERT_TRUE(ended(w)) << "the loop did not end";
        finish();
        EXPECT_EQ(result_, c.run);
        EXPECT_EQ(response_, c.response);
        EXPECT_TRUE(stillOpenAfterRun_) << "the loop closes no window; its owner does";
        EXPECT_EQ(secondKill_, app::kLevelNotify) << "a second Kill has nothing to kill";
        EXPECT_FALSE(rt::isOpen(w));
    }
}

TEST_F(ManagerTest, OKGoesThroughTakeCompleted) {
    const rt::WindowHandle w = start();
    journal_.take();
    user_.press(w, "?OK");
    finish();
    const Lines want{"TakeEvent 1",   "TakeAccepted 3",  "TakeCompleted",  "TakeFieldEvent 3",
                     "TakeEvent 513", "TakeWindowEvent", "TakeCloseEvent", "returned"};
    EXPECT_EQ(journal_.take(), want);
}

TEST_F(ManagerTest, ARefusedCloseKeepsTheLoopRunning) {
    knobs_.closesRefused = 1;
    const rt::WindowHandle w = start();
    journal_.take();
    user_.close(w);
    EXPECT_EQ(journal_.take(), (Lines{"TakeEvent 513", "TakeWindowEvent", "TakeCloseEvent"}));
    EXPECT_TRUE(rt::isOpen(w));
    user_.press(w, "?CANCEL");
    ASSERT_TRUE(ended(w));
    finish();
    EXPECT_EQ(result_, app::kRequestCancelled);
}

TEST_F(ManagerTest, AFatalLevelEndsTheLoopAtOnce) {
    knobs_.fatalOn = kPlain;
    const rt::WindowHandle w = start();
    user_.press(w, "?PLAIN");
    ASSERT_TRUE(ended(w));
    finish();
    EXPECT_EQ(result_, app::kRequestCancelled);
    EXPECT_EQ(response_, 0);
}

TEST_F(ManagerTest, AFailedInitSkipsTheLoop) {
    knobs_.initResult = app::kLevelFatal;
    std::mutex m;
    bool ran = false;
    knobs_.afterInit = [&] {
        std::lock_guard lock(m);
        ran = true;
    };
    thread_ = rt::startThread([this] {
        const rt::WindowHandle w = rt::openWindow("WMTEST_RSC", "WM$WINDOW");
        rt::postToWindow(w, 600);  // would be delivered if the loop ran
        {
            RecordingManager manager(journal_, knobs_, w, toolbar_);
            result_ = manager.Run();
        }
        rt::closeWindow(w);
    });
    finish();
    EXPECT_TRUE(ran);
    EXPECT_EQ(result_, app::kRequestCancelled);
    EXPECT_EQ(journal_.take(), Lines{}) << "no event was handled";
}

TEST(WindowManagerLife, KillAnswersFiveWhenThereIsNothingToKill) {
    WindowManager fresh;
    EXPECT_EQ(fresh.Kill(), app::kLevelNotify) << "never initialised";
    WindowManager m;
    EXPECT_EQ(m.Init(), app::kLevelBenign);
    EXPECT_EQ(m.Kill(), app::kLevelBenign);
    EXPECT_EQ(m.Kill(), app::kLevelNotify) << "already killed";
    EXPECT_EQ(m.Init(), app::kLevelBenign);
    EXPECT_EQ(m.Kill(), app::kLevelBenign) << "a new life after a new Init";
}

TEST(WindowManagerLife, RunWithoutAWindowReturnsCancelled) {
    WindowManager m;
    EXPECT_EQ(m.Run(), app::kRequestCancelled);
    EXPECT_EQ(m.OPENED, 0);
}

// Accepted controls that no item answers are offered to the toolbar's targets in
// the order they were added; one that takes it ends the offer.
TEST_F(ManagerTest, TheToolbarOffersAcceptedControlsToItsTargets) {
    Target first(journal_, kTool);
    Target second(journal_, kPlain);
    toolbar_.AddTarget(first);  // before Init: not kept
    knobs_.afterInit = [&] {
        toolbar_.AddTarget(first);
        toolbar_.AddTarget(second);
    };
    const rt::WindowHandle w = start();
    journal_.take();
    user_.press(w, "?TOOL");
    EXPECT_EQ(journal_.take(), (Lines{"TakeEvent 1", "TakeAccepted 6", "target 6 offered 6"}))
        << "taken: the event is handled, TakeFieldEvent is not called";
    user_.press(w, "?PLAIN");
    EXPECT_EQ(journal_.take(),
              (Lines{"TakeEvent 1", "TakeAccepted 7", "target 6 offered 7", "target 7 offered 7"}));
    user_.press(w, "?OK");
    EXPECT_EQ(journal_.take()[2], "TakeCompleted") << "an item's control is not offered";
    finish();
    EXPECT_EQ(toolbar_.LIST, nullptr) << "Kill kills the toolbar";
}

}  // namespace
