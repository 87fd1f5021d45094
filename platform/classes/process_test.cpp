// The process and the report manager's timer-driven read behind a progress window:
// every record taken once in key order, the progress shown after each batch, the
// end with or without records, Cancel, and the step estimators' percentages. The
// manager runs on a runtime thread of its own over a People file in a temporary
// folder; the test is the person and advances the timer.
#include "platform/classes/report_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/classes/error_class.h"
#include "platform/classes/print_preview.h"
#include "platform/classes/process_class.h"
#include "platform/classes/step_class.h"
#include "platform/display/headless/scripted_user.h"
#include "platform/files/test_support.h"
#include "platform/files/view.h"
#include "platform/runtime/report.h"
#include "platform/runtime/resources.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"

namespace {

using files::testing::PeopleFile;
using files::testing::TempDir;
using Ids = std::vector<rt::LONG>;

// Controls: 1 thermometer, 2 user string, 3 percentage text, 4 Cancel.
rt::WindowDef progressWindow() {
    return rt::WindowBuilder("PT$PROGRESSWINDOW", "Progress...")
        .size(142, 59)
        .centered()
        .progress("?PROGRESS:THERMOMETER")
        .at(15, 15, 111, 12)
        .text("?PROGRESS:USERSTRING")
        .at(0, 3, 141, 10)
        .text("?PROGRESS:PCTTEXT")
        .at(0, 30, 141, 10)
        .button("?PROGRESS:CANCEL", "Cancel")
        .at(45, 42, 50, 15)
        .build();
}
// A report of one id per detail band (control 2), five bands to a page.
rt::ReportDef idReport() {
    return rt::ReportBuilder("PT$REPORT")
        .at(1000, 1000, 6500, 1000)
        .font("Arial", 10)
        .detail("?DETAIL")
        .at(0, 0, 6500, 200)
        .field("?ID", "n9")
        .at(0, 0)
        .build();
}
const rt::ResourceRegistration kResources("PROCTEST_RSC", {progressWindow()}, {idReport()});
constexpr int kDetailBand = 1;

constexpr rt::LONG kPctText = 3, kCancel = 4;
constexpr rt::LONG kTimer = 10;

// A dictionary's file manager for People, registered on the first use.
class PeopleAccess : public app::FileManager {
public:
    PeopleAccess(PeopleFile& people, app::ErrorClass& errors) : people_(people), errors_(errors) {}
    using FileManager::Init;
    void Init() override {
        BUFFER = {&people_.rec, people_.file.layout(), sizeof people_.rec};
        FILENAMEVALUE = "people";
        SetErrors(errors_);
        FILE = &people_.file;
        FileManager::Init();
    }
    rt::BYTE UseFile(rt::BYTE useType) override {
        if (useType == app::kUseOpen && !INITIALIZED) {
            Init(*FILE, errors_);
            CREATE = 1;
            AddKey(people_.keyId, "PEO:KeyId", 1);
        }
        return FileManager::UseFile(useType);
    }

private:
    PeopleFile& people_;
    app::ErrorClass& errors_;
};

// What a test may change about the run.
struct Knobs {
    Ids ids;                    // the people in the file, in the order added
    rt::LONG perCycle = 25;     // RecordsPerCycle; 0 none
    int recordMs = 0;           // TakeRecord takes this long
    bool countStep = false;     // a StepClass over the record count, not PEO:ID
    int stopAfter = 0;          // TakeRecord returns non-zero on this record; 0 never
    bool clearCounter = false;  // TakeRecord sets RECORDSPROCESSED back to 0
    bool report = false;        // a report of the ids, printed from TakeRecord
    bool skipPreview = false;   // SKIPPREVIEW
};

// What the manager's thread saw, read by the test once the thread has ended.
struct Seen {
    Ids taken;                       // PEO:ID of each record handed to TakeRecord
    std::vector<int> progress;       // the progress variable after each timer event
    std::vector<std::string> texts;  // the percentage text after each timer event
    rt::BYTE result = 0;
    int opensAfterRun = -1;  // the file's open count after Run: the view's is closed
    rt::BYTE secondKill = 0;
    std::shared_ptr<const rt::ReportPages> pages;  // the manager's after Run
};

// The id texts of every page, page by page.
std::vector<Ids> printedIds(const rt::ReportPages& pages) {
    std::vector<Ids> out;
    for (const rt::Page& page : pages.pages) {
        Ids ids;
        for (const rt::PageItem& item : page.items) ids.push_back(std::stoi(item.text));
        out.push_back(ids);
    }
    return out;
}

class PeopleProcess : public app::ProcessClass {
public:
    PeopleProcess(const Knobs& k, Seen& s, const files::testing::PersonRecord& rec,
                  rt::ReportHandle report)
        : knobs_(k), seen_(s), rec_(rec), report_(report) {}
    rt::BYTE TakeRecord() override {
        seen_.taken.push_back(rec_.id);
        if (knobs_.recordMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(knobs_.recordMs));
        if (report_) rt::printBand(report_, kDetailBand);
        if (knobs_.clearCounter) RECORDSPROCESSED = 0;
        if (knobs_.stopAfter && int(seen_.taken.size()) == knobs_.stopAfter) return 1;
        return ProcessClass::TakeRecord();
    }

private:
    const Knobs& knobs_;
    Seen& seen_;
    const files::testing::PersonRecord& rec_;
    rt::ReportHandle report_;
};

// A process procedure as BuildQueue sets one up.
class ProgressManager : public app::ReportManager {
public:
    struct Parts {
        rt::WindowHandle window;
        PeopleProcess& process;
        app::StepClass& step;
        files::View& view;
        PeopleFile& people;
        app::RelationManager& relation;
        app::ErrorClass& errors;
        rt::BYTE& progress;
        rt::ReportHandle report;
        app::PrintPreviewClass& previewer;
    };
    ProgressManager(const Knobs& k, Seen& s, Parts p) : knobs_(k), seen_(s), p_(p) {}

    rt::BYTE Init() override {
        if (const rt::BYTE rv = WindowManager::Init()) return rv;
        ERRORS = &p_.errors;
        Open(p_.window);
        rt::setProperty(p_.window, 0, rt::prop::kTimer, kTimer);
        p_.step.Init(4);
        if (knobs_.countStep) p_.step.SetLimit(rt::LONG(knobs_.ids.size()));
        p_.process.Init(p_.view, p_.relation, kPctText, &p_.progress, &p_.step,
                        knobs_.countStep ? nullptr : &p_.people.rec.id);
        p_.process.AddSortOrder(p_.people.keyId);
        rt::setProperty(p_.window, kPctText, rt::prop::kText, "0% Completed");
        if (p_.report) {
            ReportManager::Init(p_.process, p_.report, &p_.previewer);
        } else {
            ReportManager::Init(p_.process);
        }
        SKIPPREVIEW = knobs_.skipPreview;
        RecordsPerCycle = knobs_.perCycle;
        AddItem(kCancel, app::kRequestCancelled);
        SetAlerts();
        return 0;
    }
    rt::BYTE TakeWindowEvent() override {
        const rt::BYTE level = ReportManager::TakeWindowEvent();
        if (rt::event() == rt::kEventTimer) {
            seen_.progress.push_back(p_.progress);
            seen_.texts.push_back(rt::getProperty(p_.window, kPctText, rt::prop::kText));
        }
        return level;
    }

private:
    const Knobs& knobs_;
    Seen& seen_;
    Parts p_;
};

// The scene: a thread that fills People, opens the progress window and runs the
// manager; the test advances the timer and presses Cancel.
class ProcessTest : public testing::Test {
protected:
    void TearDown() override { finish(); }

    // Starts the scene; waits until the runtime is idle when `settle` (a run by
    // time slices is over by then).
    rt::WindowHandle start(bool settle = true) {
        window_ = 0;
        thread_ = rt::startThread([this] {
            PeopleFile people(dir_.file(file_));
            PeopleAccess access(people, errors_);
            app::RelationManager relation;
            access.Init();
            relation.Init(access, 1);
            relation.Open(0);
            for (rt::LONG id : knobs_.ids) people.add(id, "First", "Last", "M");
            files::View view(people.file);
            rt::BYTE progress = 0;
            const rt::WindowHandle w = rt::openWindow("PROCTEST_RSC", "PT$PROGRESSWINDOW",
                                                      rt::Bindings().use(1, progress));
            window_ = w;
            const rt::ReportHandle report =
                knobs_.report ? rt::openReport("PROCTEST_RSC", "PT$REPORT",
                                               rt::Bindings().use("?ID", people.rec.id))
                              : 0;
            {
                app::StepLongClass stepLong;
                app::StepClass stepCount;
                app::PrintPreviewClass previewer;
                PeopleProcess process(knobs_, seen_, people.rec, report);
                ProgressManager manager(knobs_, seen_,
                                        {w, process, knobs_.countStep ? stepCount : stepLong, view,
                                         people, relation, errors_, progress, report, previewer});
                seen_.result = manager.Run();
                seen_.pages = manager.Pages();
                seen_.opensAfterRun = access.OpenCount();
                seen_.secondKill = manager.Kill();
                process.Kill();
            }
            rt::closeReport(report);
            rt::closeWindow(w);
            relation.Close(0);
            access.Kill();
            done_ = true;
        });
        EXPECT_NE(thread_, 0);
        for (int i = 0; i < 10000 && !window_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (settle) user_.settle();
        return window_;
    }
    // Advances the timer until the run ends; false when it did not within `limit`
    // timer periods.
    bool runToEnd(int limit = 100) {
        for (int i = 0; i < limit && !done_; ++i) user_.advance(kTimer);
        finish();
        return done_;
    }
    void finish() {
        if (thread_) rt::joinThread(std::exchange(thread_, 0));
    }

    TempDir dir_;
    std::string file_ = "PEOPLE";
    app::CapturingSink sink_;
    app::ErrorClass errors_;
    display::ScriptedUser user_;
    Knobs knobs_;
    Seen seen_;
    rt::LONG thread_ = 0;
    std::atomic<rt::WindowHandle> window_ = 0;
    std::atomic<bool> done_ = false;
};

void expectRisingTo100(const Seen& seen) {
    ASSERT_FALSE(seen.progress.empty());
    EXPECT_TRUE(std::is_sorted(seen.progress.begin(), seen.progress.end()))
        << "progress went down: " << testing::PrintToString(seen.progress);
    EXPECT_EQ(seen.progress.back(), 100);
    for (std::size_t i = 0; i + 1 < seen.progress.size(); ++i)
        EXPECT_LT(seen.progress[i], 100) << "done before the end, at timer event " << i;
    for (std::size_t i = 0; i < seen.texts.size(); ++i)
        EXPECT_EQ(seen.texts[i], std::to_string(seen.progress[i]) + "% Completed");
}

// Every record once, in key order, whatever the batch size and the estimator.
TEST_F(ProcessTest, EveryRecordIsTakenOnceInKeyOrderAndTheRunCompletes) {
    struct Case {
        const char* name;
        rt::LONG perCycle;
        bool countStep;
        std::size_t timerEvents;  // batches, and the one that meets the end
    };
    const Case cases[] = {
        {"one per event, key estimate", 1, false, 7},
        {"two per event, key estimate", 2, false, 4},
        {"all in one event, count estimate", 25, true, 1},
        {"three per event, count estimate", 3, true, 3},
        {"no limit but the time slice", 0, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        knobs_ = {};
        knobs_.ids = {5, 2, 90, 1, 7, 3};
        knobs_.perCycle = c.perCycle;
        knobs_.countStep = c.countStep;
        seen_ = {};
        done_ = false;
        file_ = std::string("PEOPLE-") + c.name;
        start();
        ASSERT_TRUE(runToEnd()) << "the run did not end";
        EXPECT_EQ(seen_.taken, (Ids{1, 2, 3, 5, 7, 90}));
        EXPECT_EQ(seen_.result, app::kRequestCompleted);
        EXPECT_EQ(seen_.opensAfterRun, 1) << "Kill closes the process's view";
        EXPECT_EQ(seen_.secondKill, app::kLevelNotify);
        EXPECT_EQ(seen_.progress.size(), c.timerEvents);
        expectRisingTo100(seen_);
        EXPECT_TRUE(sink_.messages().empty());
    }
}

TEST_F(ProcessTest, AnEmptyFileReportsNoRecordsAndCompletes) {
    start();
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(seen_.taken.empty());
    EXPECT_EQ(seen_.result, app::kRequestCompleted);
    const auto shown = sink_.messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, app::kMsgNoRecords);
    EXPECT_EQ(shown[0].level, app::Level::Notify);
    EXPECT_EQ(shown[0].title, "No Records");
    EXPECT_EQ(shown[0].text, "There are no records available to process.");
    EXPECT_EQ(seen_.progress, (std::vector<int>{100}));
}

// One record, so LOW == HIGH; an override that clears the process's counter does
// not make the run think it took nothing.
TEST_F(ProcessTest, OneRecordGoesFrom0To100WithoutNoRecords) {
    for (bool countStep : {false, true}) {
        SCOPED_TRACE(countStep ? "count estimate" : "key estimate");
        knobs_ = {};
        knobs_.ids = {42};
        knobs_.countStep = countStep;
        knobs_.perCycle = 1;
        knobs_.clearCounter = true;
        seen_ = {};
        done_ = false;
        file_ = countStep ? "COUNT" : "KEY";
        start();
        ASSERT_TRUE(runToEnd());
        EXPECT_EQ(seen_.taken, (Ids{42}));
        EXPECT_EQ(seen_.result, app::kRequestCompleted);
        EXPECT_EQ(seen_.progress, (std::vector<int>{99, 100}));
        EXPECT_TRUE(sink_.messages().empty());
    }
}

TEST_F(ProcessTest, CancelMidwayEndsTheRunCancelled) {
    knobs_.ids = {1, 2, 3, 4, 5};
    knobs_.perCycle = 2;
    const rt::WindowHandle w = start();
    user_.advance(kTimer);
    EXPECT_EQ(user_.propertyLong(w, "?PROGRESS:THERMOMETER", rt::prop::kProgress), 25);
    EXPECT_EQ(user_.shownText(w, "?PROGRESS:PCTTEXT"), "25% Completed");
    user_.press(w, "?PROGRESS:CANCEL");
    finish();
    EXPECT_EQ(seen_.result, app::kRequestCancelled);
    EXPECT_EQ(seen_.opensAfterRun, 1) << "Kill closes the process's view";
    EXPECT_EQ(seen_.taken, (Ids{1, 2}));
    EXPECT_EQ(seen_.progress, (std::vector<int>{25}));
    EXPECT_TRUE(sink_.messages().empty());
}

// Without a limit a batch lasts its time slice, and the next follows at once: the
// run needs no timer event, yet the window is served between batches.
TEST_F(ProcessTest, BatchesLastATimeSliceAndFollowWithoutWaitingForTheTimer) {
    for (rt::LONG id = 1; id <= 12; ++id) knobs_.ids.push_back(id);
    knobs_.perCycle = 0;
    knobs_.recordMs = 15;  // about three records to a slice of 40 ms
    start();               // the test clock stands still: no timer event comes
    finish();
    EXPECT_EQ(seen_.result, app::kRequestCompleted);
    EXPECT_EQ(seen_.taken, knobs_.ids);
    EXPECT_GE(seen_.progress.size(), 3u) << "the records went in fewer batches than slices allow";
    expectRisingTo100(seen_);
}

// Cancel pressed while a run goes on from slice to slice is taken at the next
// batch's start: the run ends there.
TEST_F(ProcessTest, CancelBetweenTimeSlicesEndsTheRunThere) {
    for (rt::LONG id = 1; id <= 40; ++id) knobs_.ids.push_back(id);
    knobs_.perCycle = 0;
    knobs_.recordMs = 10;
    const rt::WindowHandle w = start(false);  // the run starts as its window opens
    const auto shown = display::HeadlessDisplay::instance();
    bool pressed = false;
    for (int i = 0; i < 5000 && !pressed && !done_; ++i) {
        if (const auto win = shown->window(w)) {
            const auto bar = win->progressShown.find(1);
            if (bar != win->progressShown.end() && !bar->second.empty() && bar->second.back() > 0)
                pressed = rt::input::press(w, kCancel);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    finish();
    ASSERT_TRUE(pressed) << "the run ended before a batch showed its progress";
    EXPECT_EQ(seen_.result, app::kRequestCancelled);
    ASSERT_FALSE(seen_.taken.empty());
    EXPECT_LT(seen_.taken.size(), knobs_.ids.size()) << "the run went on after Cancel";
    EXPECT_EQ(seen_.taken, Ids(knobs_.ids.begin(), knobs_.ids.begin() + long(seen_.taken.size())));
}

TEST_F(ProcessTest, ATakeRecordThatDoesNotGoOnEndsTheRunAfterIt) {
    knobs_.ids = {1, 2, 3, 4, 5};
    knobs_.stopAfter = 3;
    start();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(seen_.taken, (Ids{1, 2, 3}));
    EXPECT_EQ(seen_.result, app::kRequestCompleted);
}

// ---- reports -----------------------------------------------------------------------

// Runs until a preview waits or the run ends; the preview, if one waits.
std::optional<rt::PreviewRequest> awaitPreview(display::ScriptedUser& user,
                                               const std::atomic<bool>& done) {
    for (int i = 0; i < 100 && !done; ++i) {
        if (auto p = user.preview()) return p;
        user.advance(kTimer);
    }
    return user.preview();
}

TEST_F(ProcessTest, AReportIsPreviewedOnceCompleteWithEveryRecordOnce) {
    knobs_.ids = {5, 2, 9, 1, 7, 3, 8};
    knobs_.perCycle = 2;
    knobs_.report = true;
    const auto printed = display::HeadlessDisplay::instance()->printed().size();
    start();
    const auto preview = awaitPreview(user_, done_);
    ASSERT_TRUE(preview) << "no preview";
    EXPECT_FALSE(preview->allowUserZoom) << "zoom is the previewer's ALLOWUSERZOOM";
    EXPECT_EQ(printedIds(*preview->pages), (std::vector<Ids>{{1, 2, 3, 5, 7}, {8, 9}}));
    EXPECT_FALSE(done_) << "the run waits for the preview";
    user_.closePreview();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(seen_.result, app::kRequestCompleted);
    ASSERT_TRUE(seen_.pages);
    EXPECT_EQ(seen_.pages, preview->pages);
    EXPECT_EQ(display::HeadlessDisplay::instance()->printed().size(), printed)
        << "leaving the preview prints nothing";
}

// The endings that must not preview: printing straight away, Cancel, no records.
TEST_F(ProcessTest, AReportGoesToThePrinterOrNowhereWithoutAPreview) {
    struct Case {
        const char* name;
        Ids ids;
        bool skipPreview;
        bool cancel;
        std::vector<Ids> printed;  // the job handed to the printer; empty: none
    };
    const Case cases[] = {
        {"SKIPPREVIEW prints at once", {4, 6, 2}, true, false, {{2, 4, 6}}},
        {"Cancel drops the job", {1, 2, 3, 4, 5, 6, 7, 8}, false, true, {}},
        {"no records, no job", {}, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        knobs_ = {};
        knobs_.ids = c.ids;
        knobs_.perCycle = 2;
        knobs_.report = true;
        knobs_.skipPreview = c.skipPreview;
        seen_ = {};
        done_ = false;
        file_ = std::string("PEOPLE-") + c.name;
        const auto before = display::HeadlessDisplay::instance()->printed().size();
        const rt::WindowHandle w = start();
        if (c.cancel) {
            user_.advance(kTimer);
            user_.press(w, "?PROGRESS:CANCEL");
        }
        ASSERT_TRUE(runToEnd());
        EXPECT_FALSE(user_.preview());
        const auto printed = display::HeadlessDisplay::instance()->printed();
        if (c.printed.empty()) {
            EXPECT_EQ(printed.size(), before);
        } else {
            ASSERT_EQ(printed.size(), before + 1);
            EXPECT_EQ(printedIds(*printed.back()), c.printed);
        }
        EXPECT_EQ(seen_.result, c.cancel ? app::kRequestCancelled : app::kRequestCompleted);
    }
}

// ---- estimators ------------------------------------------------------------------

// Without an estimator the percentage is the records processed of those to process,
// in 64 bits and clamped.
TEST(ProcessClassTest, PercentOfTheRecordsToProcess) {
    struct Case {
        rt::LONG processed, toProcess;
        int want;
    };
    const Case cases[] = {
        {0, 0, 0},
        {5, 0, 0},
        {1, -4, 0},
        {1, 4, 25},
        {4, 4, 100},
        {9, 4, 100},
        {-1, 4, 0},
        {INT_MAX, INT_MAX, 100},
        {INT_MAX / 2, INT_MAX, 49},
    };
    TempDir dir;
    PeopleFile people(dir.file("PEOPLE"));
    app::ErrorClass errors;
    PeopleAccess access(people, errors);
    app::RelationManager relation;
    files::View view(people.file);
    app::ProcessClass process;
    rt::BYTE progress = 0;
    for (const Case& c : cases) {
        process.Init(view, relation, 0, &progress, c.toProcess);
        process.RECORDSPROCESSED = c.processed;
        EXPECT_EQ(int(process.GetPercentile()), c.want) << c.processed << " of " << c.toProcess;
    }
}

TEST(StepLongClassTest, PercentOfTheWayFromLowToHigh) {
    struct Case {
        rt::LONG low, high, value;
        int want;
    };
    const Case cases[] = {
        {1, 9, 1, 0},
        {1, 9, 5, 50},
        {1, 9, 8, 87},
        {1, 9, 9, 100},
        {1, 9, 0, 0},     // below LOW
        {1, 9, 10, 100},  // past HIGH
        {7, 7, 6, 0},     // LOW == HIGH: no division
        {7, 7, 7, 100},
        {9, 1, 5, 100},  // HIGH below LOW counts as LOW == HIGH
        {0, 0, 0, 100},
        {-10, 10, 0, 50},
        {INT_MIN, INT_MAX, 0, 50},  // the range does not fit a LONG
        {INT_MIN, INT_MAX, INT_MAX, 100},
        {INT_MIN, INT_MAX, INT_MIN, 0},
    };
    for (const Case& c : cases) {
        app::StepLongClass step;
        step.Init(4);
        step.SetLimit(c.low, c.high);
        EXPECT_EQ(int(step.GetPercentile(c.value)), c.want)
            << "low " << c.low << " high " << c.high << " value " << c.value;
    }
}

TEST(StepClassTest, PercentOfTheRecordsExpected) {
    struct Case {
        rt::LONG limit, taken;
        int want;
    };
    const Case cases[] = {
        {0, 0, 0},  // nothing expected: no division
        {0, 5, 0},
        {-3, 1, 0},
        {4, 0, 0},
        {4, 1, 25},
        {4, 4, 100},
        {4, 9, 100},
        {3, 2, 66},
        {1, 1, 100},
        {INT_MAX, INT_MAX, 100},  // the product does not fit a LONG
        {INT_MAX, INT_MAX / 2, 49},
    };
    for (const Case& c : cases) {
        app::StepClass step;
        step.Init(4);
        step.SetLimit(c.limit);
        EXPECT_EQ(int(step.GetPercentile(c.taken)), c.want)
            << "limit " << c.limit << " taken " << c.taken;
    }
}

TEST(StepClassTest, InitKeepsTheControlsAndKillForgetsTheLimits) {
    app::StepLongClass step;
    step.Init(4);
    step.SetLimit(3, 8);
    EXPECT_EQ(step.CONTROLS, 4);
    step.Kill();
    EXPECT_EQ(step.LOW, 0);
    EXPECT_EQ(step.HIGH, 0);
    EXPECT_EQ(step.CONTROLS, 0);
}

}  // namespace
