// The procedure pattern in a running program: the program body runs Main on its
// runtime thread, Main runs small window procedures of the pattern, and the test
// is the person in front of them. What the procedures saw is read from a journal
// they write on their own thread.
#include "frame/procedure.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/classes/message_sink.h"
#include "platform/display/headless/journal.h"
#include "platform/display/headless/scripted_user.h"
#include "platform/runtime/resources.h"
#include "platform/files/test_support.h"

// Runs window procedures, and one report procedure, inside a live program and checks the order of
// their set-up steps, the request and response cells they leave, and the INI file. Each test hands
// a lambda to start(), which runs ProcessEntry on a second thread, where Main calls the lambda.
// The Probe windows opened there add a line to g_journal at the points they pass, while the test
// thread works them through user_ and compares the lines. This deliverable sets just the INI file
// name, so the dictionary and thread hooks of the frame do nothing.
const frame::Deliverable frame::kDeliverable{.iniFile = ".\\Procedure.INI"};

namespace {
// Shared by both threads without a lock: start() sets it before the program thread exists, and
// TearDown clears it after the join.
std::function<void()> g_main;  // what Main does in the running test
}  // namespace

// ProgramBody calls this before it updates and kills the INI manager, so tests join the program
// thread first and read the INI file afterwards.
void Main() {
    if (g_main) g_main();
}

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Every window: 1 OK (answers completed), 2 Close (the standard action); Sample
// also 3 Nested (runs Inner).
rt::WindowDef structure(std::string label, std::string title, bool nested = false) {
    rt::WindowBuilder b(std::move(label), std::move(title));
    // These numbers reappear in the expectations wherever the INI file gives no usable value: x=10
    // in the journal, YPos 20, Width 150 and Height 100 in the file.
    b.position(10, 20).size(150, 100);
    b.button("?OK", "&OK").button("?CLOSE", "&Close").action(rt::StdAction::Close);
    if (nested) b.button("?NESTED", "Nested");
    return b.build();
}
// NOSUCH$WINDOW must stay out of this list, because a test relies on that lookup failing.
const rt::ResourceRegistration kResources("PROCTEST_RSC",
                                          {structure("SAMPLE$WINDOW", "Sample", true),
                                           structure("INNER$WINDOW", "Inner"),
                                           structure("SECOND$WINDOW", "Second")});
// Field numbers follow the order in which structure() adds the buttons, so a button put in before
// these would shift them.
constexpr int kOk = 1, kNested = 3;

using display::Journal;

// take() empties the journal and lines() leaves it as it is, so a list compared after take() holds
// just what was added since the previous take().
Journal g_journal;

struct Knobs {
    bool opensFiles = false;  // sets FILESOPENED where files are opened
    rt::LONG timer = 0;       // the window's timer, set after the geometry
};

// The name, the frame's cells and the manager's fields, as a procedure sees them.
std::string cells() {
    // The two Global cells are thread_local, so this has to run on the program's thread; the test
    // thread would read its own copies. A request of 2 beside a response of 9 prints as
    // "global=2/9".
    return "name=" + ProgramErrors->GetProcedureName() +
           " depth=" + std::to_string(ProgramErrors->ProcedureDepth()) +
           " global=" + std::to_string(GlobalRequest) + "/" + std::to_string(GlobalResponse);
}

// Declared early because Probe calls it, while its definition needs RunProbe and so the finished
// Probe.
void Inner();

// A window procedure of the pattern that notes every point it passes.
template <class Manager = app::WindowManager>
class Probe : public frame::WindowProcedure<Manager> {
    using Base = frame::WindowProcedure<Manager>;

public:
    // The name passed to the base comes back through Name() as the prefix of every journal line
    // and as the INI section read in BeforeNamePopped.
    Probe(rt::WindowHandle w, std::string name, Knobs knobs = {})
        : Base(std::move(name), w), knobs_(knobs) {}

    // For the Nested button the inner procedure runs to its end inside this call, between Update
    // and Reset(0). The note comes last, so it shows the response Inner left in the cell as well
    // as the caller's name back on top. Every field, Nested included, then goes on to the base.
    rt::BYTE TakeAccepted() override {
        if (rt::accepted() == kNested) {
            this->Update();
            Inner();
            this->Reset(0);
            note("after nested " + cells());
        }
        return Base::TakeAccepted();
    }
    rt::BYTE TakeWindowEvent() override {
        const rt::LONG e = rt::event();
        // up_ limits the note to the first gain of focus. When a nested window closes and focus
        // returns, no second "up" appears, which keeps the expected lists exact.
        if (e == rt::kEventGainFocus && !up_) {
            up_ = true;
            note("up");
        } else if (e == rt::kEventTimer) {
            note("timer");
        } else if (e >= 600) {
            note("event " + std::to_string(e));
        }
        return Base::TakeWindowEvent();
    }
    rt::BYTE TakeNotify() override {
        rt::LONG code = 0, thread = 0, parameter = 0;
        rt::notification(code, thread, parameter);
        // The thread value is fetched but left out of the line: rt::notify(5, thread, 42) reads
        // "notify 5 42".
        note("notify " + std::to_string(code) + " " + std::to_string(parameter));
        return Base::TakeNotify();
    }
    void Update() override {
        note("Update");
        Base::Update();
    }
    void Reset(rt::BYTE force) override {
        note("Reset " + std::to_string(force));
        Base::Reset(force);
    }

protected:
    void SetupBeforeRequest() override { point("A"); }
    void SetupBeforeOpen() override {
        // This field decides whether CloseFiles is called at the end: the first test sets it for
        // Sample and not for Second, and only Sample's lines show "CloseFiles".
        if (knobs_.opensFiles) this->FILESOPENED = 1;
        point("B");
    }
    void SetupAfterOpen() override { point("C"); }
    void SetupBeforeGeometry() override { point("D"); }
    void SetupAfterGeometry() override {
        // Ties OK to completion: pressing it ends the procedure with response 1, whereas closing
        // the window leaves 2.
        this->AddItem(kOk, app::kRequestCompleted);
        if (knobs_.timer) rt::setProperty(this->Window(), 0, rt::prop::kTimer, knobs_.timer);
        point("E");
    }
    void SetupAfterAlerts() override {
        point("F");
        // The two comparisons are of addresses, not values: they show whether the manager's
        // pointers lead to this thread's VCRRequest cell and to the program's one error manager.
        note(std::string("fields first=") + std::to_string(this->FIRSTFIELD) +
             " vcr=" + (this->VCRREQUEST == &VCRRequest ? "thread's" : "other") +
             " errors=" + (this->ERRORS == &*ProgramErrors ? "program's" : "other") + " esc=" +
             std::to_string(rt::getPropertyLong(this->Window(), 0, rt::prop::kAlertKey, 1)));
    }
    void CloseFiles() override { note("CloseFiles " + cells()); }
    // On a normal end the geometry is already saved and the own name is still on the stack, so the
    // line shows both. After LateFailingManager the name is gone by now, and the line shows the
    // caller's name and an empty XPos.
    void BeforeNamePopped() override {
        note("BeforeNamePopped " + cells() +
             " saved XPos=" + ProgramIni->TryFetch(this->Name(), "XPos"));
    }

private:
    void note(const std::string& s) { g_journal.add(this->Name() + " " + s); }
    void point(const char* p) {
        // x is read from the window itself, which reveals when the saved geometry is applied: with
        // XPos=40 in the file, points A to D show 10 and points E and F show 40.
        note(std::string(p) + " " + cells() + " REQUEST=" + std::to_string(this->REQUEST) +
             " OPENED=" + std::to_string(this->OPENED) +
             " x=" + std::to_string(rt::geometry(this->Window()).x));
    }

    Knobs knobs_;
    bool up_ = false;
};

// A report procedure's manager that must never be made.
struct NeverMade : app::WindowManager {
    // RunReportProcedure must give up on the missing report before it gets here; reaching this
    // constructor fails the test.
    NeverMade(rt::WindowHandle, rt::ReportHandle) { ADD_FAILURE() << "made without a report"; }
};

// Returns once the procedure has ended, so calls made one after another in a test's lambda open
// their windows in turn.
template <class Manager = app::WindowManager>
void RunProbe(std::string_view label, std::string name, Knobs knobs = {}) {
    frame::RunWindowProcedure<Probe<Manager>>("PROCTEST_RSC", label, {}, std::move(name), knobs);
}

void Inner() {
    RunProbe("INNER$WINDOW", "Inner");
}

// A manager that fails its Init before it is initialised (its Kill then answers 5).
class RefusingManager : public app::WindowManager {
public:
    rt::BYTE Init() override { return app::kLevelFatal; }
};

// A manager that fails after its own parent initialised it (its Kill then answers 0),
// as a derived manager whose own set-up fails does.
class LateFailingManager : public app::WindowManager {
public:
    rt::BYTE Init() override {
        // The parent's set-up really happens and its answer is dropped. That is why this case
        // still passes BeforeNamePopped, a line RefusingManager's case lacks.
        app::WindowManager::Init();
        return app::kLevelFatal;
    }
};

// Each test: a fresh directory, a program started on its own thread, the test as
// the person.
class ProcedureTest : public testing::Test {
protected:
    // The journal is global, so lines left over from an earlier test are thrown away here.
    void SetUp() override { g_journal.take(); }
    void TearDown() override {
        // The join waits for the program to end, so a test has to close its windows before it
        // returns. It must also come before g_main is cleared, since Main may still be running it.
        finish();
        g_main = nullptr;
    }

    void start(std::function<void()> main) {
        g_main = std::move(main);
        // Assigning to a std::thread that is still joinable terminates the process, so a test that
        // starts several programs calls finish() between them.
        program_ = std::thread([] { frame::ProcessEntry(); });
    }
    void finish() {
        // The check lets a test call this itself and TearDown call it again.
        if (program_.joinable()) program_.join();
    }
    // The window of `label`, once its procedure's loop has taken the events of
    // opening (which the runtime cannot tell from a thread still on its way there).
    rt::WindowHandle window(std::string_view label, const std::string& name) {
        const rt::WindowHandle w = user_.window(label);
        // Waiting does not remove the line: the take() after this call still returns "Sample up"
        // as its last entry.
        EXPECT_TRUE(g_journal.await(name + " up")) << name << " never came up";
        user_.settle();
        return w;
    }
    static std::string iniText() {
        std::ifstream in("Procedure.INI", std::ios::binary);
        // A missing file yields an empty string, because the iterator starts out at its end.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void writeIni(std::string_view text) {
        // The stream closes on return, so the text is in the file before start() lets the program
        // read it.
        std::ofstream out("Procedure.INI", std::ios::binary | std::ios::trunc);
        out << text;
    }

    display::ScriptedUser user_;
    // Built before the test body runs, so the relative name Procedure.INI falls inside this
    // directory.
    files::testing::TempCwd cwd_;
    std::thread program_;
};

TEST_F(ProcedureTest, InitAndKillRunTheirStepsInOrder) {
    writeIni("[Sample]\nXPos=40\n");
    start([] {
        // Set inside the lambda because the cells belong to the program's thread.
        GlobalRequest = app::kChangeRecord;
        GlobalResponse = 9;  // left by an earlier procedure
        RunProbe("SAMPLE$WINDOW", "Sample", {.opensFiles = true});
        g_journal.add("after Sample " + cells());
        RunProbe("SECOND$WINDOW", "Second");
        g_journal.add("after Second " + cells());
    });

    const rt::WindowHandle w = window("SAMPLE$WINDOW", "Sample");
    // Point A still sees request 2 and the stale response 9. By B the request has moved into
    // REQUEST and both cells are 0, so the 9 cannot be taken for this procedure's answer.
    EXPECT_EQ(g_journal.take(),
              (Lines{
                  "Sample A name=Sample depth=1 global=2/9 REQUEST=0 OPENED=0 x=10",
                  "Sample B name=Sample depth=1 global=0/0 REQUEST=2 OPENED=0 x=10",
                  "Sample C name=Sample depth=1 global=0/0 REQUEST=2 OPENED=1 x=10",
                  "Sample D name=Sample depth=1 global=0/0 REQUEST=2 OPENED=1 x=10",
                  "Sample E name=Sample depth=1 global=0/0 REQUEST=2 OPENED=1 x=40",
                  "Sample F name=Sample depth=1 global=0/0 REQUEST=2 OPENED=1 x=40",
                  "Sample fields first=1 vcr=thread's errors=program's esc=27",
                  "Sample up",
              }));
    user_.press(w, "?OK");

    const rt::WindowHandle second = window("SECOND$WINDOW", "Second");
    // Second sees Sample's answer, 1, at its point A and clears it by B. Its REQUEST is 0 because
    // Sample consumed the 2.
    EXPECT_EQ(g_journal.take(),
              (Lines{
                  "Sample CloseFiles name=Sample depth=1 global=0/0",
                  "Sample BeforeNamePopped name=Sample depth=1 global=0/0 saved XPos=40",
                  "after Sample name= depth=0 global=0/1",
                  "Second A name=Second depth=1 global=0/1 REQUEST=0 OPENED=0 x=10",
                  "Second B name=Second depth=1 global=0/0 REQUEST=0 OPENED=0 x=10",
                  "Second C name=Second depth=1 global=0/0 REQUEST=0 OPENED=1 x=10",
                  "Second D name=Second depth=1 global=0/0 REQUEST=0 OPENED=1 x=10",
                  "Second E name=Second depth=1 global=0/0 REQUEST=0 OPENED=1 x=10",
                  "Second F name=Second depth=1 global=0/0 REQUEST=0 OPENED=1 x=10",
                  "Second fields first=1 vcr=thread's errors=program's esc=27",
                  "Second up",
              }));
    user_.close(second);
    finish();
    EXPECT_EQ(g_journal.take(),
              (Lines{
                  "Second BeforeNamePopped name=Second depth=1 global=0/0 saved XPos=10",
                  "after Second name= depth=0 global=0/2",
              }))
        << "no files opened: none closed; closed without a response: cancelled";
}

TEST_F(ProcedureTest, GeometryIsRestoredCheckedAndSavedUnderTheName) {
    // Second has no YPos, a zero width and a height that is not a number, so it should open at x
    // 44 with the remaining values from its structure.
    writeIni(
        "[Sample]\nXPos=40\nYPos=30\nWidth=200\nHeight=120\nMaximized=0\n"
        "[Second]\nXPos=44\nWidth=0\nHeight=tall\n");
    start([] {
        RunProbe("SAMPLE$WINDOW", "Sample");
        RunProbe("SECOND$WINDOW", "Second");
    });

    const rt::WindowHandle sample = window("SAMPLE$WINDOW", "Sample");
    EXPECT_EQ(rt::geometry(sample), (rt::Rect{40, 30, 200, 120}));
    ASSERT_TRUE(rt::input::moved(sample, {55, 66, 177, 88}));
    // Maximising after the move must not replace the saved rectangle: the file is to hold 55, 66,
    // 177 and 88 together with Maximized=1.
    ASSERT_TRUE(rt::input::maximised(sample, true));
    user_.close(sample);

    const rt::WindowHandle second = window("SECOND$WINDOW", "Second");
    EXPECT_EQ(rt::geometry(second), (rt::Rect{44, 20, 150, 100}))
        << "an unusable width or height gives way to the structure's own";
    user_.close(second);
    finish();

    // A separate reader loads the file afresh, as the program's own INI manager is gone once
    // finish() has returned.
    app::IniClass reader;
    reader.Init("Procedure.INI");
    struct Want {
        const char* section;
        const char* key;
        const char* value;
    };
    const Want wants[] = {
        {"Sample", "XPos", "55"},     {"Sample", "YPos", "66"},     {"Sample", "Width", "177"},
        {"Sample", "Height", "88"},   {"Sample", "Maximized", "1"}, {"Second", "XPos", "44"},
        {"Second", "YPos", "20"},     {"Second", "Width", "150"},   {"Second", "Height", "100"},
        {"Second", "Maximized", "0"},
    };
    for (const Want& w : wants) {
        EXPECT_EQ(reader.TryFetch(w.section, w.key), w.value)
            << "[" << w.section << "] " << w.key << " in\n"
            << iniText();
    }
}

// A procedure that never gets to run its window: its name is popped once, its
// request is consumed, it answers cancelled and the INI file is not written.
TEST_F(ProcedureTest, AProcedureThatNeverRunsLeavesEverythingAsItWas) {
    // run is called on the program's thread. journal lists the lines expected before the closing
    // "after" line, and messages is the number the sink should capture.
    struct Case {
        const char* name;
        std::function<void()> run;
        Lines journal;
        std::size_t messages;
    };
    const Case cases[] = {
        {"parent Init fails before it initialises",
         [] { RunProbe<RefusingManager>("SAMPLE$WINDOW", "Sample"); },
         {"Sample A name=Sample depth=2 global=2/9 REQUEST=0 OPENED=0 x=10"},
         0},
        {"parent Init fails after it initialised",
         [] { RunProbe<LateFailingManager>("SAMPLE$WINDOW", "Sample"); },
         {"Sample A name=Sample depth=2 global=2/9 REQUEST=0 OPENED=0 x=10",
          "Sample BeforeNamePopped name=Outer depth=1 global=0/9 saved XPos="},
         0},
        {"the window structure does not exist", [] { RunProbe("NOSUCH$WINDOW", "Sample"); }, {}, 1},
        // A report procedure whose report is missing: its progress window opened
        // first and is closed again, and no manager is made.
        {"the report structure does not exist",
         [] {
             // The window label exists, so the missing report is the one thing that can fail here.
             frame::RunReportProcedure<NeverMade>("PROCTEST_RSC", "SAMPLE$WINDOW", {},
                                                  "NOSUCH$REPORT", {});
         },
         {},
         1},
    };
    // Each pass starts and ends a whole program, with its own sink so that message counts do not
    // add up across cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::CapturingSink sink;
        start([&c] {
            // Puts a caller's name on the stack first. A name popped twice would take Outer away
            // too, and the closing line would no longer read "name=Outer depth=1".
            ProgramErrors->SetProcedureName("Outer");
            GlobalRequest = app::kChangeRecord;
            GlobalResponse = 9;
            c.run();
            g_journal.add("after " + cells());
        });
        finish();
        Lines want = c.journal;
        // The request 2 has been consumed and the old response 9 replaced by 2, which is
        // cancelled.
        want.push_back("after name=Outer depth=1 global=0/2");
        EXPECT_EQ(g_journal.take(), want);
        EXPECT_FALSE(fs::exists("Procedure.INI")) << iniText();
        const auto shown = sink.messages();
        // Stops the test on a wrong count, so shown[0] below is read only when there is a message.
        ASSERT_EQ(shown.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(shown[0].id, frame::kMsgWindowNotOpened);
            EXPECT_NE(shown[0].text.find("NOSUCH$"), std::string::npos) << shown[0].text;
            EXPECT_EQ(shown[0].procedure, "Outer");
        }
        EXPECT_TRUE(rt::openWindows().empty());
    }
}

TEST_F(ProcedureTest, ANestedProcedureRunsAroundUpdateAndReset) {
    start([] {
        RunProbe("SAMPLE$WINDOW", "Sample");
        g_journal.add("after Sample " + cells());
    });
    const rt::WindowHandle sample = window("SAMPLE$WINDOW", "Sample");
    g_journal.take();
    user_.press(sample, "Nested");

    const rt::WindowHandle inner = window("INNER$WINDOW", "Inner");
    EXPECT_TRUE(rt::isOpen(sample)) << "the caller's window stays open";
    Lines lines = g_journal.take();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Sample Update");
    EXPECT_EQ(lines[1], "Inner A name=Inner depth=2 global=0/0 REQUEST=0 OPENED=0 x=10");
    user_.press(inner, "?OK");

    // This is the last line of the sequence, so once it is there the take() below finds all three.
    // The lines are written on the program's thread after the press.
    ASSERT_TRUE(g_journal.await("Sample after nested name=Sample depth=1 global=0/1"));
    EXPECT_EQ(g_journal.take(),
              (Lines{
                  "Inner BeforeNamePopped name=Inner depth=2 global=0/0 saved XPos=10",
                  "Sample Reset 0",
                  "Sample after nested name=Sample depth=1 global=0/1",
              }));
    user_.close(sample);
    finish();
    EXPECT_EQ(g_journal.take().back(), "after Sample name= depth=0 global=0/2");

    app::IniClass reader;
    reader.Init("Procedure.INI");
    EXPECT_EQ(reader.TryFetch("Inner", "Width"), "150");
    EXPECT_EQ(reader.TryFetch("Sample", "Width"), "150");
}

TEST_F(ProcedureTest, ATimerTicksWithTheTestClock) {
    start([] { RunProbe("SAMPLE$WINDOW", "Sample", {.timer = 10}); });
    const rt::WindowHandle w = window("SAMPLE$WINDOW", "Sample");
    auto ticks = [] {
        // Reads without emptying, so the count runs from the window's opening.
        const Lines all = g_journal.lines();
        return std::count(all.begin(), all.end(), "Sample timer");
    };
    EXPECT_EQ(ticks(), 0);
    // The clock stands at 10, then 19, then 20 after these steps, so the ticks counted are 1, 1
    // and 2: the timer repeats every 10 units and not a unit sooner.
    user_.advance(10);
    EXPECT_EQ(ticks(), 1);
    user_.advance(9);
    EXPECT_EQ(ticks(), 1);
    user_.advance(1);
    EXPECT_EQ(ticks(), 2);
    user_.close(w);
}

TEST_F(ProcedureTest, EventsFromAnotherThreadReachTheProcedure) {
    start([] { RunProbe("SAMPLE$WINDOW", "Sample"); });
    const rt::WindowHandle w = window("SAMPLE$WINDOW", "Sample");
    const rt::LONG thread = rt::windowThread(w);
    g_journal.take();
    rt::post(600, 0, thread);
    rt::notify(5, thread, 42);
    // Lets the program's thread handle both items before the journal is emptied.
    user_.settle();
    EXPECT_EQ(g_journal.take(), (Lines{"Sample event 600", "Sample notify 5 42"}));
    // Closes the window by a posted event, without the scripted person.
    rt::post(rt::kEventCloseWindow, 0, thread);
    finish();
    EXPECT_EQ(g_journal.take().front(),
              "Sample BeforeNamePopped name=Sample depth=1 global=0/0 saved XPos=10");
}

}  // namespace
