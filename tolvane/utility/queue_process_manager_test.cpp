// The queue process manager through the public header. Whole runs go headless: a
// program thread opens a progress window, sets the manager up as a host does and
// hands it every event of the window's loop; the test is the person, advancing
// the test clock one timer period at a time and pressing Cancel or Pause. What
// the program thread saw is read once it has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/headless/scripted_user.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "tolvane/utility/utility.h"

namespace {

// Drives the manager through whole window runs and through direct calls, and compares what
// happened with exact expected values. A test fills knobs_, and start() launches program(), which
// builds the rows, the window and a Recording manager and feeds it events. Hooks and note() write
// journal_, and runToEnd() or finish() joins the thread before the test reads it. The plain tests
// further down need no window: they set fields directly, with Calls and InitOverride showing which
// virtual functions are reached.
struct Row {
    rt::LONG id;
};
using RowQueue = rt::Queue<Row>;

// Controls: 1 progress bar, 2 percentage text, 3 Cancel, 4 Pause; 5 Resume and
// 6 Stop Timer are the host's own.
constexpr rt::LONG kBar = 1, kText = 2, kCancel = 3, kPause = 4, kResume = 5, kStopTimer = 6;
// Equals the default that Run fills in for TIMER, which program() leaves at 0, so advancing the
// clock by this much brings one timer event.
constexpr rt::LONG kTimer = 10;

// The controls are added in the order of the constants above. Tests press them by name while
// program() and the manager compare numbers, so names, order and constants have to stay in step.
std::shared_ptr<const rt::WindowDef> progressWindow() {
    return std::make_shared<const rt::WindowDef>(rt::WindowBuilder("QP$PROGRESS", "Processing")
                                                     .size(150, 70)
                                                     .progress("?BAR")
                                                     .at(10, 10, 130, 12)
                                                     .text("?PCT")
                                                     .at(10, 25, 130, 10)
                                                     .button("?CANCEL", "Cancel")
                                                     .at(10, 45, 40, 14)
                                                     .button("?PAUSE", "Pause")
                                                     .at(55, 45, 40, 14)
                                                     .button("?RESUME", "Resume")
                                                     .at(100, 45, 40, 14)
                                                     .button("?STOPTIMER", "Stop Timer")
                                                     .at(100, 5, 40, 14)
                                                     .build());
}

// What a test may change about the run.
struct Knobs {
    rt::LONG rows = 12;
    rt::LONG perCycle = 5;  // RECORDSPERCYCLE before Run
    std::optional<rt::LONG> perCycleAfterRun;
    std::optional<rt::BYTE> closeBeforeRun, closeAfterRun;
    bool noQueue = false;      // plain Init(): no queue at all
    rt::LONG refuseEvery = 0;  // ValidateRecord refuses ids divisible by it
    // 0 switches the change off: Ask counts a record before TakeRecord, so RECORDSPROCESSED is at
    // least 1 there.
    rt::LONG changeAt = 0;     // TakeRecord of this record adds or deletes rows
    rt::LONG addRows = 0, deleteRows = 0;
    std::string completed = "done";
};

// What the program thread saw.
struct Journal {
    std::vector<std::string> calls;  // hook calls in order, with PROGRESSCANCELLED
    std::vector<rt::LONG> taken;     // the buffer's id at each TakeRecord
    std::vector<std::string> texts;  // the percentage text after Run, then each timer event
    std::vector<rt::LONG> bar;       // the bar's value likewise
    rt::LONG processed = 0, toProcess = 0;
    rt::LONG timerAtEnd = -1;  // the window's timer when its loop ended
    rt::LONG rangeLow = 0, rangeHigh = 0;
    int count(const std::string& prefix) const {
        int n = 0;
        for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }
};

// The ending hooks log and then call the inherited version, so the close-window event is still
// posted. Knobs, journal and queue are held by reference and have to outlive the manager, as in
// program(), where the queue is declared first.
class Recording : public QueueProcessManagerClass {
public:
    Recording(const Knobs& k, Journal& j, RowQueue& q) : k_(k), j_(j), q_(q) {}
    void TakeRecord() override {
        // Next has just loaded this row into the buffer; the id is noted before the code below
        // reuses the buffer for added rows.
        j_.taken.push_back(q_.buffer.id);
        if (RECORDSPROCESSED == k_.changeAt) {
            for (rt::LONG i = 0; i < k_.addRows; ++i) {
                q_.buffer.id = 1000 + i;
                q_.add();
            }
            // Deletes from the back: get moves to the last row and del removes it. With 12 rows
            // and deleteRows 4, rows 12, 11, 10 and 9 go, and the records already taken keep their
            // positions.
            for (rt::LONG i = 0; i < k_.deleteRows && q_.records() > 0; ++i) {
                q_.get(q_.records());
                q_.del();
            }
        }
    }
    rt::BYTE ValidateRecord() override {
        return k_.refuseEvery && q_.buffer.id % k_.refuseEvery == 0;
    }
    void TakeCompleted() override {
        note("TakeCompleted");
        QueueProcessManagerClass::TakeCompleted();
    }
    void TakeCancelled() override {
        note("TakeCancelled");
        QueueProcessManagerClass::TakeCancelled();
    }
    void TakeNoRecords() override {
        note("TakeNoRecords");
        QueueProcessManagerClass::TakeNoRecords();
    }
    void TakePaused() override {
        note("TakePaused");
        QueueProcessManagerClass::TakePaused();
    }
    void Close() override {
        note("Close");
        QueueProcessManagerClass::Close();
    }

private:
    void note(const char* name) {
        j_.calls.push_back(std::string(name) + " cancelled=" + std::to_string(PROGRESSCANCELLED));
    }
    const Knobs& k_;
    Journal& j_;
    RowQueue& q_;
};

class ProcessRun : public ::testing::Test {
protected:
    // A failed ASSERT leaves the test early with the thread still running; joining here keeps
    // program() from using members of a destroyed fixture.
    void TearDown() override { finish(); }

    // Starts the program thread; returns the progress window once it is open.
    rt::WindowHandle start() {
        done_ = false;
        thread_ = rt::startThread([this] { program(); });
        EXPECT_NE(thread_, 0);
        return user_.window("QP$PROGRESS");
    }
    // Follows the order the manager needs: the window is opened first, because Run already shows
    // progress on the current window, and the controls are set before Run for the same reason.
    void program() {
        RowQueue q;
        for (rt::LONG i = 1; i <= knobs_.rows; ++i) {
            q.buffer.id = i;
            q.add();
        }
        // Filling the queue left the last id in the buffer. After clearing it, a nonzero id at the
        // first TakeRecord can only come from the get in Next.
        q.buffer.id = 0;
        const rt::WindowHandle w = rt::openWindow(progressWindow());
        {
            Recording pm(knobs_, journal_, q);
            if (knobs_.noQueue) {
                pm.Init();
            } else {
                pm.Init(q);
            }
            pm.SetControls(knobs_.completed, kBar, kCancel, kText, kPause);
            // A 0 here becomes 1, because Run fills in defaults; the same 0 assigned after Run
            // stays 0.
            pm.RECORDSPERCYCLE = knobs_.perCycle;
            if (knobs_.closeBeforeRun) pm.SetCloseWindow(*knobs_.closeBeforeRun);
            pm.Run();
            if (knobs_.perCycleAfterRun) pm.RECORDSPERCYCLE = *knobs_.perCycleAfterRun;
            if (knobs_.closeAfterRun) pm.SetCloseWindow(*knobs_.closeAfterRun);
            note(w);
            pm.Open();
            journal_.rangeLow = rt::getPropertyLong(w, kBar, rt::prop::kRangeLow);
            journal_.rangeHigh = rt::getPropertyLong(w, kBar, rt::prop::kRangeHigh);
            rt::runEventLoop(w, [&](const rt::Event& e) {
                // Resume is handled before TakeEvent, which then finds the flag already cleared.
                // SetPause() toggles, so pressing it during an unpaused run would pause it.
                if (e.number == rt::kEventAccepted && e.control == kResume) pm.SetPause();
                // The timer is turned off before TakeEvent sees the same event. While the run goes
                // on, TakeEvent finds 0 and sets it again at once; after the run it stays 0.
                if (e.number == rt::kEventAccepted && e.control == kStopTimer)
                    rt::setProperty(w, 0, rt::prop::kTimer, rt::LONG(0));
                pm.TakeEvent();
                // Noted after TakeEvent, so the entry holds the percentage this cycle reached.
                if (e.number == rt::kEventTimer) note(w);
                return rt::LoopAction::Continue;
            });
            journal_.timerAtEnd = rt::getPropertyLong(w, 0, rt::prop::kTimer);
            journal_.processed = pm.RECORDSPROCESSED;
            journal_.toProcess = pm.RECORDSTOPROCESS;
            pm.Kill();
        }
        rt::closeWindow(w);
        done_ = true;
    }
    void note(rt::WindowHandle w) {
        journal_.texts.push_back(rt::getProperty(w, kText, rt::prop::kText));
        journal_.bar.push_back(rt::getPropertyLong(w, kBar, rt::prop::kProgress));
    }
    // Advances the timer until the window closes; false when it did not within
    // `limit` periods.
    bool runToEnd(int limit = 200) {
        for (int i = 0; i < limit && user_.isOpen("QP$PROGRESS"); ++i) user_.advance(kTimer);
        const bool closed = !user_.isOpen("QP$PROGRESS");
        finish();
        return closed;
    }
    void finish() {
        // The exchange sets thread_ to 0, so TearDown after an explicit finish() or runToEnd()
        // does nothing.
        if (thread_) rt::joinThread(std::exchange(thread_, 0));
    }

    display::ScriptedUser user_;
    Knobs knobs_;
    Journal journal_;
    rt::LONG thread_ = 0;
    std::atomic<bool> done_ = false;
};

// 5 * 100 / 12 = 41, 10 * 100 / 12 = 83 and 12 * 100 / 12 = 100. The third event takes two rows,
// and its next fetch, row 13, fails with 12 of 12 counted, so the run completes without a fourth
// event.
TEST_F(ProcessRun, TwelveRowsAtFivePerCycleShowTheirPercentagesAndComplete) {
    const rt::WindowHandle w = start();
    EXPECT_EQ(user_.shownText(w, "?PCT"), "0% done");
    user_.advance(kTimer);
    EXPECT_EQ(user_.shownText(w, "?PCT"), "41% done") << "the display shows it, not only the model";
    ASSERT_TRUE(runToEnd()) << "the close-window event never came";
    EXPECT_EQ(journal_.texts,
              (std::vector<std::string>{"0% done", "41% done", "83% done", "100% done"}));
    EXPECT_EQ(journal_.bar, (std::vector<rt::LONG>{0, 41, 83, 100}));
    EXPECT_EQ(journal_.taken, (std::vector<rt::LONG>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(journal_.calls,
              (std::vector<std::string>{"TakeCompleted cancelled=0", "Close cancelled=0"}));
    EXPECT_EQ(journal_.rangeLow, 1);
    EXPECT_EQ(journal_.rangeHigh, 100);
    EXPECT_EQ(journal_.processed, 12);
    EXPECT_EQ(journal_.timerAtEnd, kTimer) << "the timer is never stopped";
}

// How many rows, how many per cycle: the timer events until the window closes and
// how the run ended.
TEST_F(ProcessRun, EveryRowOnceWhateverTheCountAndTheCycle) {
    struct Case {
        const char* name;
        rt::LONG rows, perCycle;
        std::size_t timerEvents;  // until the close-window event
        const char* end;
        const char* lastText;
    };
    // The event count is rows / perCycle in whole numbers plus 1, with a perCycle of 0 taken as 1.
    // Twelve rows at one per cycle need 13: a full cycle leaves the loop without another fetch, so
    // only a further event meets the end. One row at five per cycle needs 1, since the second pass
    // of the same cycle fails.
    const Case cases[] = {
        {"no rows", 0, 5, 1, "TakeNoRecords", "0% done"},
        {"one row", 1, 5, 1, "TakeCompleted", "100% done"},
        {"one row, one per cycle", 1, 1, 2, "TakeCompleted", "100% done"},
        {"twelve, one per cycle", 12, 1, 13, "TakeCompleted", "100% done"},
        {"ten at five: the end is found one event later", 10, 5, 3, "TakeCompleted", "100% done"},
        {"a per-cycle of 0 before Run counts as 1", 3, 0, 4, "TakeCompleted", "100% done"},
        {"10^5 rows at 1,000 per cycle", 100000, 1000, 101, "TakeCompleted", "100% done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        knobs_ = {};
        knobs_.rows = c.rows;
        knobs_.perCycle = c.perCycle;
        journal_ = {};
        start();
        ASSERT_TRUE(runToEnd());
        // One entry more than the timer events, for the one noted after Run.
        EXPECT_EQ(journal_.texts.size(), c.timerEvents + 1);
        EXPECT_EQ(journal_.texts.front(), "0% done");
        EXPECT_EQ(journal_.texts.back(), c.lastText);
        EXPECT_EQ(journal_.taken.size(), std::size_t(c.rows));
        bool inOrder = true;
        for (std::size_t i = 0; i < journal_.taken.size(); ++i)
            inOrder = inOrder && journal_.taken[i] == rt::LONG(i + 1);
        EXPECT_TRUE(inOrder) << "each row once, in queue order";
        EXPECT_EQ(journal_.calls, (std::vector<std::string>{std::string(c.end) + " cancelled=0",
                                                            "Close cancelled=0"}));
        EXPECT_TRUE(std::is_sorted(journal_.bar.begin(), journal_.bar.end()));
    }
}

TEST_F(ProcessRun, WithoutAQueueTheFirstTimerEventEndsWithNoRecords) {
    // program() still fills its 12 rows, but the manager is not given them: 0 counted and 0
    // processed are equal, so GetEOF holds and TakeNoRecords is chosen. A total of 0 shows as 0%,
    // once after Run and once after the event.
    knobs_.noQueue = true;
    start();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(journal_.toProcess, 0);
    EXPECT_EQ(journal_.texts, (std::vector<std::string>{"0% done", "0% done"}));
    EXPECT_EQ(journal_.calls,
              (std::vector<std::string>{"TakeNoRecords cancelled=0", "Close cancelled=0"}));
}

TEST_F(ProcessRun, PauseHoldsTheRunUntilTheHostResumes) {
    const rt::WindowHandle w = start();
    user_.advance(kTimer);
    user_.press(w, "?PAUSE");
    // The timer keeps running during a pause, so each period adds another 41% entry though no row
    // is taken.
    for (int i = 0; i < 3; ++i) user_.advance(kTimer);
    EXPECT_EQ(user_.shownText(w, "?PCT"), "41% done") << "paused: nothing taken";
    user_.press(w, "?PAUSE");  // pressing it while paused does nothing
    user_.press(w, "?RESUME");
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(journal_.texts,
              (std::vector<std::string>{"0% done", "41% done", "41% done", "41% done", "41% done",
                                        "83% done", "100% done"}));
    // One TakePaused for two presses, because the second finds PROGRESSPAUSED already 1; the
    // SetPause() call for Resume logs nothing.
    EXPECT_EQ(journal_.calls,
              (std::vector<std::string>{"TakePaused cancelled=0", "TakeCompleted cancelled=0",
                                        "Close cancelled=0"}));
    EXPECT_EQ(journal_.taken.size(), 12u);
}

TEST_F(ProcessRun, CancelEndsTheRunAndClosesTheWindow) {
    const rt::WindowHandle w = start();
    user_.advance(kTimer);
    user_.press(w, "?CANCEL");
    // No further period is needed: TakeCancelled posted the close-window event, so the loop ends
    // and the thread can be joined.
    finish();
    EXPECT_FALSE(user_.isOpen("QP$PROGRESS"));
    EXPECT_EQ(journal_.taken.size(), 5u);
    EXPECT_EQ(journal_.calls,
              (std::vector<std::string>{"TakeCancelled cancelled=1", "Close cancelled=1"}));
}

// Once the run is over, Cancel and the timer do nothing; the window stays open
// because the host asked so after Run, and its timer still runs.
TEST_F(ProcessRun, CancelAndTimerDoNothingOnceTheRunIsOver) {
    knobs_.closeAfterRun = 0;
    const rt::WindowHandle w = start();
    // Three periods finish the 12 rows; the other two reach a run that is already over.
    for (int i = 0; i < 5; ++i) user_.advance(kTimer);
    ASSERT_TRUE(user_.isOpen("QP$PROGRESS")) << "CLOSEWINDOWATEND 0 after Run keeps it open";
    user_.press(w, "?CANCEL");
    user_.press(w, "?STOPTIMER");
    user_.advance(kTimer);
    EXPECT_EQ(user_.propertyLong(w, 0, rt::prop::kTimer), 0)
        << "a run that is over restarts no timer";
    // No close-window event was posted, so the window has to be closed by hand before finish() can
    // join the thread.
    user_.close(w);
    finish();
    EXPECT_EQ(journal_.calls,
              (std::vector<std::string>{"TakeCompleted cancelled=0", "Close cancelled=0"}));
    EXPECT_EQ(journal_.taken.size(), 12u);
    EXPECT_EQ(journal_.texts.size(), 6u) << "five timer events, then none while the timer was off";
}

TEST_F(ProcessRun, AStoppedTimerIsStartedAgainWhileTheRunGoesOn) {
    const rt::WindowHandle w = start();
    user_.press(w, "?STOPTIMER");
    // The restart happens within the button's own event, so no clock advance is needed to see it.
    EXPECT_EQ(user_.propertyLong(w, 0, rt::prop::kTimer), kTimer);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(journal_.taken.size(), 12u);
}

TEST_F(ProcessRun, SetCloseWindow0BeforeRunHasNoEffect) {
    knobs_.closeBeforeRun = 0;
    start();
    EXPECT_TRUE(runToEnd()) << "Run set CLOSEWINDOWATEND back to 1";
}

TEST_F(ProcessRun, RecordsPerCycle0AfterRunTakesNothingButCancelStillWorks) {
    for (rt::LONG perCycle : {0, -3}) {
        SCOPED_TRACE(perCycle);
        // Neither value lets the loop in Ask make a pass, so not even the end is looked for;
        // without the Cancel press the window would stay open.
        knobs_.perCycleAfterRun = perCycle;
        journal_ = {};
        const rt::WindowHandle w = start();
        for (int i = 0; i < 4; ++i) user_.advance(kTimer);
        EXPECT_EQ(user_.shownText(w, "?PCT"), "0% done");
        user_.press(w, "?CANCEL");
        finish();
        EXPECT_TRUE(journal_.taken.empty());
        EXPECT_EQ(journal_.calls,
                  (std::vector<std::string>{"TakeCancelled cancelled=1", "Close cancelled=1"}));
    }
}

TEST_F(ProcessRun, RefusedRecordsCountButAreNotTaken) {
    knobs_.refuseEvery = 3;
    start();
    ASSERT_TRUE(runToEnd());
    // Ids 3, 6, 9 and 12 are refused, yet the count reaches 12 of 12, so the run ends as
    // completed.
    EXPECT_EQ(journal_.taken, (std::vector<rt::LONG>{1, 2, 4, 5, 7, 8, 10, 11}));
    EXPECT_EQ(journal_.processed, 12);
    EXPECT_EQ(journal_.texts.back(), "100% done");
    EXPECT_EQ(journal_.calls.front(), "TakeCompleted cancelled=0");
}

// Next gets by position, so rows added are taken too and rows deleted end the run
// early; either way the count differs from Run's and the run ends cancelled,
// PROGRESSCANCELLED set before TakeCancelled.
TEST_F(ProcessRun, RowsAddedOrDeletedMidRunEndItCancelled) {
    struct Case {
        const char* name;
        rt::LONG add, del;
        std::vector<rt::LONG> taken;
        const char* lastText;
    };
    // With two rows added, the fetch of row 15 fails at 14 processed of 12 counted: GetEOF wants
    // equality, so the run is cancelled, and 1400 / 12 = 116 is shown as 100. With four deleted,
    // row 9 fails at 8 of 12, and 800 / 12 = 66.
    const Case cases[] = {
        {"two rows added", 2, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1000, 1001}, "100% done"},
        {"four rows deleted", 0, 4, {1, 2, 3, 4, 5, 6, 7, 8}, "66% done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        knobs_ = {};
        knobs_.changeAt = 3;
        knobs_.addRows = c.add;
        knobs_.deleteRows = c.del;
        journal_ = {};
        start();
        ASSERT_TRUE(runToEnd());
        EXPECT_EQ(journal_.taken, c.taken);
        EXPECT_EQ(journal_.toProcess, 12);
        EXPECT_EQ(journal_.texts.back(), c.lastText) << "clamped at 100 past the count";
        EXPECT_EQ(journal_.calls,
                  (std::vector<std::string>{"TakeCancelled cancelled=1", "Close cancelled=1"}));
    }
}

// ---- the operations one by one, without a window ---------------------------------

TEST(ProcessManager, GetPorcentileIs64BitAndClamped) {
    struct Case {
        rt::LONG processed, toProcess;
        int want;
    };
    // 30000000 * 100 = 3000000000 is beyond 32 bits signed, yet must still give 75. INT_MAX - 1 of
    // INT_MAX rounds down to 99, so 100 is not shown one record early. A negative count on either
    // side gives 500 / 12 = 41 with a minus sign, clamped to 0.
    const Case cases[] = {
        {0, 0, 0},
        {5, 0, 0},
        {5, 12, 41},
        {10, 12, 83},
        {12, 12, 100},
        {13, 12, 100},
        {1, 3, 33},
        {30000000, 40000000, 75},
        {INT_MAX, INT_MAX, 100},
        {INT_MAX - 1, INT_MAX, 99},
        {-5, 12, 0},
        {5, -12, 0},
    };
    for (const Case& c : cases) {
        QProcessManagerClass pm;
        pm.RECORDSPROCESSED = c.processed;
        pm.RECORDSTOPROCESS = c.toProcess;
        EXPECT_EQ(int(pm.GetPorcentile()), c.want) << c.processed << " of " << c.toProcess;
    }
}

// Logs the calls that go through the method table.
class Calls : public QProcessManagerClass {
public:
    using QProcessManagerClass::SetPause;
    std::vector<std::string> log;
    // The control setters log without storing, so CONTROLPTEXT and CONTROLPROGRESS stay 0 and the
    // UpdateProgress inside Run returns before it asks for a window.
    void SetControlProgress(rt::LONG c) override { put("Progress", c); }
    void SetControlCancel(rt::LONG c) override { put("Cancel", c); }
    void SetControlText(rt::LONG c) override { put("Text", c); }
    void SetControlPause(rt::LONG c) override { put("Pause", c); }
    void SetCompletedText(std::string_view t) override {
        log.push_back("CompletedText " + std::string(t));
        QProcessManagerClass::SetCompletedText(t);
    }
    void SetDefault() override {
        log.push_back("SetDefault");
        QProcessManagerClass::SetDefault();
    }
    rt::LONG GetRecordsToProcess() override {
        log.push_back("GetRecordsToProcess");
        return 7;
    }
    rt::BYTE IsPaused() override {
        log.push_back("IsPaused");
        return QProcessManagerClass::IsPaused();
    }
    // Overriding this overload alone would hide SetPause() in the class; the using declaration
    // above keeps the toggle callable.
    void SetPause(rt::BYTE p) override {
        log.push_back("SetPause " + std::to_string(p));
        QProcessManagerClass::SetPause(p);
    }

private:
    void put(const char* what, rt::LONG c) {
        log.push_back(std::string(what) + " " + std::to_string(c));
    }
};

TEST(ProcessManager, CallsBetweenOperationsGoThroughTheMethodTable) {
    Calls pm;
    pm.SetControls("x", 1, 2, 3, 4);
    pm.Run();
    pm.SetPause();
    pm.SetPause();
    EXPECT_EQ(pm.log,
              (std::vector<std::string>{"Progress 1", "Cancel 2", "Text 3", "Pause 4",
                                        "CompletedText x", "SetDefault", "GetRecordsToProcess",
                                        "IsPaused", "SetPause 1", "IsPaused", "SetPause 0"}));
    EXPECT_EQ(pm.RECORDSTOPROCESS, 7);
}

// The using declaration keeps Init(queue) callable, which the override of Init() would otherwise
// hide. The override only counts, so it would leave the flags as they were.
class InitOverride : public QueueProcessManagerClass {
public:
    using QueueProcessManagerClass::Init;
    int overridden = 0;
    void Init() override { ++overridden; }
};

TEST(ProcessManager, InitWithAQueueCallsTheInheritedInitItself) {
    RowQueue q;
    InitOverride pm;
    // Both flags start at 1, so finding 0 afterwards shows that the inherited Init ran although
    // the override did not.
    pm.PROGRESSPAUSED = 1;
    pm.PROGRESSCANCELLED = 1;
    pm.Init(q);
    EXPECT_EQ(pm.overridden, 0);
    EXPECT_EQ(pm.Q, &q);
    EXPECT_EQ(pm.PROGRESSPAUSED, 0);
    EXPECT_EQ(pm.PROGRESSCANCELLED, 0);
}

TEST(ProcessManager, DefaultsFillOnlyWhatIs0AndResetKeepsWhatItShould) {
    QProcessManagerClass pm;
    // SetDefault keeps the 25 because it is not 0, and turns the 0 into 1.
    pm.SetProgressLimits(25, 0);
    EXPECT_EQ(pm.TIMER, 25);
    EXPECT_EQ(pm.RECORDSPERCYCLE, 0) << "the second argument is the records per cycle";
    EXPECT_EQ(pm.LOW, 1);
    EXPECT_EQ(pm.HIGH, 100);
    pm.RECORDSPROCESSED = 4;
    pm.RECORDSTOPROCESS = 9;
    pm.PROGRESSCANCELLED = 1;
    pm.SetDefault();
    EXPECT_EQ(pm.TIMER, 25);
    EXPECT_EQ(pm.RECORDSPERCYCLE, 1);
    EXPECT_EQ(pm.RECORDSPROCESSED, 0);
    EXPECT_EQ(pm.RECORDSTOPROCESS, 0);
    EXPECT_EQ(pm.PROGRESSCANCELLED, 0);
    EXPECT_EQ(pm.CLOSEWINDOWATEND, 1);

    // The fields get values that differ from what SetDefault would leave, so both what Reset
    // clears and what it keeps can be seen.
    pm.RECORDSPROCESSED = 4;
    pm.RECORDSTOPROCESS = 9;
    pm.PROGRESSCANCELLED = 1;
    pm.PROGRESSPAUSED = 1;
    pm.CLOSEWINDOWATEND = 0;
    pm.TIMER = 0;
    // No controls are set, so the progress update in Reset returns without a window.
    pm.Reset();
    EXPECT_EQ(pm.TIMER, 10);
    EXPECT_EQ(pm.RECORDSPROCESSED, 0);
    EXPECT_EQ(pm.PROGRESSCANCELLED, 0);
    EXPECT_EQ(pm.RECORDSTOPROCESS, 9);
    EXPECT_EQ(pm.PROGRESSPAUSED, 1);
    EXPECT_EQ(pm.CLOSEWINDOWATEND, 0);
}

TEST(ProcessManager, CompletedTextIsCutAt100AndPadded) {
    QProcessManagerClass pm;
    pm.SetCompletedText(std::string(120, 'c'));
    EXPECT_EQ(pm.COMPLETEDTEXT.view(), std::string(100, 'c'));
    // The shorter text has to replace all 100 characters; none of the earlier c's may remain after
    // it.
    pm.SetCompletedText("ok");
    EXPECT_EQ(pm.COMPLETEDTEXT.view(), "ok" + std::string(98, ' '));
}

}  // namespace
