// Main (the people list), BuildQueue (the people queue built behind a progress
// window), PrintPeopleQueue (the queue as a report, with progress and preview) and
// Browse2 (the queue unformatted), on the frame's procedure pattern; also Brenmar's
// deliverable and resources.
#include "brenmar/procedures.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brenmar/dictionary.h"
#include "frame/procedure.h"
#include "platform/classes/print_preview.h"
#include "platform/classes/process_class.h"
#include "platform/classes/report_manager.h"
#include "platform/classes/step_class.h"
#include "platform/files/view.h"
#include "platform/runtime/report.h"
#include "platform/runtime/report_def.h"
#include "platform/runtime/resources.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "platform/runtime/window_def.h"

// Fills an in-memory queue with people and a running total per gender, shows it in a list window,
// and from there prints it or browses it unformatted. Main owns the queue and passes it by
// reference to the main window, which calls BuildQueue during its setup and later hands the same
// queue to PrintPeopleQueue or Browse2. The queue's single row buffer is shared: the build
// composes rows in it and the report's fields are bound to it. BuildQueue and PrintPeopleQueue
// each keep a per-thread view, made on first use and released by ProcedureThreadKill.
const frame::Deliverable frame::kDeliverable{
    .iniFile = ".\\Brenmar.INI",
    .createFileManagers = &brenmar::CreateFileManagers,
    .initFileManagers = &brenmar::InitFileManagers,
    .killFileManagers = &brenmar::KillFileManagers,
    .bindThreadFiles = &brenmar::BindThreadFiles,
    .destroyThreadFiles = &brenmar::DestroyThreadFiles,
    .procedureThreadKill = &brenmar::ProcedureThreadKill,
};

namespace brenmar {

namespace {

// The fields stand in the same order as the main list's columns, ID, first name, last name and
// gender, so change the two together.
constexpr rt::FieldDesc kQueueFields[] = {
    rt::fieldOf<rt::LONG>("KW:ID", offsetof(PeopleQueueRecord, KW_ID)),
    rt::fieldOf<rt::FixedString<30>>("KW:FIRSTNAME", offsetof(PeopleQueueRecord, KW_FIRSTNAME)),
    rt::fieldOf<rt::FixedString<30>>("KW:LASTNAME", offsetof(PeopleQueueRecord, KW_LASTNAME)),
    rt::fieldOf<rt::FixedString<1>>("KW:GENDER", offsetof(PeopleQueueRecord, KW_GENDER)),
};

// Main window controls: 1 list, 2 Close, 3 Print, 4 Browse 2.
rt::WindowDef mainWindow() {
    // Control numbers follow the order of the calls here. A control added ahead of Print would
    // shift the numbers that kPrint and kBrowse2 rely on. Close carries a standard action, while
    // Print and Browse 2 have none and are handled in MainWindow::TakeAccepted.
    return rt::WindowBuilder("P1$WINDOW", "List From Queue")
        .size(311, 159)
        .list("?LIST1")
        .at(8, 12, 296, 125)
        .format(
            "34L(2)|M~ID~L(1)@n-14@110L(2)|M~First Name~L(0)@s30@111L(2)|M~Last "
            "Name~L(0)@s30@4L(2)|M~Gender~L(0)@s1@")
        .button("?CLOSE", "&Close")
        .at(252, 140)
        .action(rt::StdAction::Close)
        .button("?PRINT", "&Print")
        .at(203, 140)
        .button("?BROWSE2", "Browse 2")
        .at(150, 140)
        .build();
}

// Progress window controls: 1 thermometer, 2 user string, 3 percentage, 4 Cancel.
rt::WindowDef progressWindow(std::string label) {
    // Built twice under different labels, once for the build and once for the report. The label
    // must match the one passed when the procedure is run, and control 1 is bound there to the
    // percentage.
    return rt::WindowBuilder(std::move(label), "Progress...")
        .size(142, 59)
        .centered()
        .progress("?PROGRESS:THERMOMETER")
        .at(15, 15, 111, 12)
        .text("?PROGRESS:USERSTRING")
        .at(0, 3, 141, 10)
        .align(rt::Align::Center)
        .text("?PROGRESS:PCTTEXT")
        .at(0, 30, 141, 10)
        .align(rt::Align::Center)
        .button("?PROGRESS:CANCEL", "Cancel")
        .at(45, 42, 50, 15)
        .build();
}

// Browse2's window: 1 the unformatted list, 2 Close.
rt::WindowDef browse2Window() {
    // No format call here, unlike the main window's list, although both lists are bound to the
    // same queue.
    return rt::WindowBuilder("P17$WINDOW", "Queue, Unformatted")
        .size(305, 156)
        .list("?LIST1")
        .at(2, 2, 295, 132)
        .button("?BUTTON1", "&Close")
        .at(241, 138)
        .action(rt::StdAction::Close)
        .build();
}

// The queue report: 1 header, 2 its title, 3 the detail band with 4 id, 5 last
// name and 6 first name, 7 footer, 8 form.
rt::ReportDef queueReport() {
    // The field labels are the keys by which PrintPeopleQueue binds the queue's buffer, so rename
    // them in both places. The detail band must stay the third item, because kDetail prints it by
    // number.
    return rt::ReportBuilder("P11$REPORT")
        .at(1000, 2000, 6500, 7000)
        .font("Arial", 10)
        .header("?HEADER")
        .at(1000, 1000, 6500, 1000)
        .string("?STRING1", "Report From Passed Queue")
        .at(2396, 312)
        .detail("?DETAIL")
        .at(0, 0)
        .field("?PPEOPLEQUEUE:ID", "n14")
        .at(42, 42)
        .field("?PPEOPLEQUEUE:LASTNAME", "s30")
        .at(1260, 42, 2281)
        .field("?PPEOPLEQUEUE:FIRSTNAME", "s20")
        .at(3615, 42)
        .footer("?FOOTER")
        .at(1000, 9000, 6500, 1000)
        .form("?FORM")
        .at(1000, 1000, 6500, 9000)
        .build();
}

// The set is registered under the name that each run call below passes, along with the label of a
// window or report in it.
const rt::ResourceRegistration kResources("BRENMAR001_RSC",
                                          {mainWindow(), progressWindow("P6$PROGRESSWINDOW"),
                                           progressWindow("P11$PROGRESSWINDOW"), browse2Window()},
                                          {queueReport()});

// Numbers count within one window: 3 is Print in the main window but the percentage text in a
// progress window.
constexpr rt::LONG kList1 = 1, kPrint = 3, kBrowse2 = 4;
constexpr rt::LONG kUserString = 2, kPctText = 3, kCancel = 4;
constexpr int kDetail = 3;

// The thread's BuildQueueView with its once-only and bound flags.
thread_local std::unique_ptr<files::View> tBuildQueueView;
// The once flag guards creation of the view, and the bound flag tells ProcedureThreadKill that
// there is a view to close.
thread_local rt::LONG tBuildQueueViewOnce = 0;
thread_local bool tBuildQueueViewBound = false;

// The three total groups, in the order their rows sort.
struct Group {
    // The text goes into the total row's first name, and the offset is added to the last person's
    // id to form the row's own id.
    std::string_view text;
    rt::LONG offset;
};
// The index is the one groupOf returns. With a last id of 500 the totals get ids 510, 511 and 512.
constexpr std::array<Group, 3> kGroups{{
    {"   Total Males", 10},
    {"   Total Females", 11},
    {"   Total Other Gender", 12},
}};

// The comparison is exact, so a lower-case "m" or a blank gender counts in the third group.
std::size_t groupOf(const rt::FixedString<1>& gender) {
    if (gender.view() == "M") return 0;
    if (gender.view() == "F") return 1;
    return 2;
}

// The build's state. Total rows are known by their row number (rows are only
// appended until the sort), never by searching the first names.
struct BuildState {
    PeopleQueue& queue;
    // Set before the first record is taken, since every total row's id is derived from it. It
    // stays 0 if no last record could be read.
    rt::LONG lastID = 0;
    std::array<rt::LONG, 3> totalRow{};  // 0: no total row yet
    std::array<std::int64_t, 3> count{};

    // Person rows by id, then the total rows in group order: a total sorts after
    // every person even when its id had to be clamped.
    void sort() {
        // Splits the rows by position, orders each part and writes them back. If the rows are
        // person, male total, person, person, female total, totalRow is {2, 5, 0}: rows 1, 3 and 4
        // go to persons, and rows 2 and 5 to totals. The result is three persons followed by two
        // totals.
        std::vector<PeopleQueueRecord> persons, totals;
        persons.reserve(static_cast<std::size_t>(queue.records()));
        for (rt::LONG n = 1; n <= queue.records(); ++n) {
            // Rows count from 1, so the zero that marks a missing total never matches one.
            if (std::find(totalRow.begin(), totalRow.end(), n) == totalRow.end())
                persons.push_back(queue.row(n));
        }
        for (rt::LONG n : totalRow)
            if (n) totals.push_back(queue.row(n));
        const auto byId = [](const auto& a, const auto& b) { return a.KW_ID < b.KW_ID; };
        // People come in id order, so the persons are sorted already unless the build
        // read them otherwise.
        if (!std::is_sorted(persons.begin(), persons.end(), byId))
            std::stable_sort(persons.begin(), persons.end(), byId);
        // Clamped totals can share one id. A stable sort keeps such ties in group order, which is
        // how they were collected.
        std::stable_sort(totals.begin(), totals.end(), byId);
        // The rows are refilled from the copies above, so nothing may be freed before both vectors
        // are complete.
        queue.free();
        for (auto& r : persons) queue.push(r);
        for (auto& r : totals) queue.push(r);
        // The rows have moved, so the old numbers no longer point at totals.
        totalRow = {};
    }
};

class BuildQueueProcess : public app::ProcessClass {
public:
    explicit BuildQueueProcess(BuildState& s) : s_(s) {}

    // Adds the person's row, then creates or updates that gender's total in the same step, so the
    // totals match the rows after each record, even if the build stops early. For two males and a
    // last id of 500, the first adds row 1 and a total at row 2 with id 510 and count 1. The
    // second adds row 3 and changes row 2's count to 2.
    rt::BYTE TakeRecord() override {
        const PeopleRecord& p = People().rec;
        PeopleQueue& q = s_.queue;
        q.buffer.KW_ID = p.ID;
        q.buffer.KW_FIRSTNAME = p.FIRSTNAME.view();
        q.buffer.KW_LASTNAME = p.LASTNAME.view();
        q.buffer.KW_GENDER = p.GENDER.view();
        q.add();

        const std::size_t g = groupOf(p.GENDER);
        const std::string count = std::to_string(++s_.count[g]);
        if (!s_.totalRow[g]) {
            // The buffer was just used for the person, so all four fields are set again. The count
            // is shown in the last name column.
            q.buffer.KW_ID = TotalID(s_.lastID, kGroups[g].offset);
            q.buffer.KW_FIRSTNAME = kGroups[g].text;
            q.buffer.KW_LASTNAME = count;
            q.buffer.KW_GENDER = "";
            q.add();
            // Rows are appended, so the record count right after the add is the new row's number.
            s_.totalRow[g] = q.records();
        } else if (q.get(s_.totalRow[g])) {
            // The get has loaded the whole total row, so only the count changes and put writes the
            // other fields back as they were.
            q.buffer.KW_LASTNAME = count;
            q.put();
        }
        return ProcessClass::TakeRecord();
    }

private:
    BuildState& s_;
};

// Runs the build behind the progress window. It holds references to objects local to BuildQueue,
// which must outlive it.
class BuildQueueWindow : public frame::Procedure<app::ReportManager, false> {
public:
    BuildQueueWindow(rt::WindowHandle w, BuildState& s, BuildQueueProcess& process,
                     app::StepLongClass& progress, rt::BYTE& value)
        : Procedure("BuildQueue", w),
          s_(s),
          process_(process),
          progress_(progress),
          value_(value) {}

protected:
    void SetupBeforeOpen() override {
        // The relation is opened first because ReadLastID reads the file through its access
        // manager.
        RelatePeople()->Open(0);
        FILESOPENED = 1;
        s_.lastID = ReadLastID(*AccessPeople(), People().file, People().KEYID, People().rec.ID);
    }
    void SetupAfterGeometry() override {
        const rt::WindowHandle w = Window();
        rt::setProperty(w, 0, rt::prop::kTimer, 10);
        progress_.Init(4);
        // The process is given the progress object initialised just above and the address of the
        // live id field, so progress can follow the ids as records are read.
        process_.Init(*tBuildQueueView, *RelatePeople(), kPctText, &value_, &progress_,
                      &People().rec.ID);
        // Reading by id keeps the person rows in order, which lets BuildState::sort skip sorting
        // them.
        process_.AddSortOrder(People().KEYID);
        rt::setProperty(w, 0, rt::prop::kText, "Processing Records");
        rt::setProperty(w, kPctText, rt::prop::kText, "0% Completed");
        ReportManager::Init(process_);
        rt::setProperty(w, kUserString, rt::prop::kText, "");
        AddItem(kCancel, app::kRequestCancelled);
        People().file.send("QUICKSCAN=on");
    }
    void CloseFiles() override {
        RelatePeople()->Close(0);
        // Only now are the rows reordered; until this point TakeRecord depends on the row numbers
        // in totalRow.
        s_.sort();
    }
    void BeforeNamePopped() override { progress_.Kill(); }

private:
    BuildState& s_;
    BuildQueueProcess& process_;
    app::StepLongClass& progress_;
    rt::BYTE& value_;
};

// The thread's PrintQueueView with its once-only and bound flags.
thread_local std::unique_ptr<files::View> tPrintQueueView;
thread_local rt::LONG tPrintQueueViewOnce = 0;
thread_local bool tPrintQueueViewBound = false;

class PrintQueueProcess : public app::ProcessClass {
public:
    explicit PrintQueueProcess(rt::ReportHandle report) : report_(report) {}

    // One detail band from the row now in the queue's buffer.
    rt::BYTE TakeRecord() override {
        // The base's result is passed back unchanged, and the band is printed whatever that result
        // is.
        const rt::BYTE rv = ProcessClass::TakeRecord();
        rt::printBand(report_, kDetail);
        return rv;
    }

private:
    rt::ReportHandle report_;
};

// The report's rows are the passed queue's, read by position; the States view only
// carries the process and is never read.
class PrintQueueWindow : public frame::Procedure<app::ReportManager, false> {
public:
    PrintQueueWindow(rt::WindowHandle w, rt::ReportHandle report, PeopleQueue& q,
                     app::PrintPreviewClass& previewer, rt::BYTE& value)
        : Procedure("PrintPeopleQueue", w),
          report_(report),
          q_(q),
          process_(report),
          previewer_(previewer),
          value_(value) {}

    // Replaces the manager's read with a read of the queue by row number. For five rows, calls 1
    // to 5 load a row each; the sixth asks for row 6, which is past the end, and finishes as
    // completed. An empty queue completes on the first call. A failed get inside the range counts
    // as cancelled and returns the fatal level.
    rt::BYTE Next() override {
        const rt::LONG n = ++process_.RECORDSPROCESSED;
        if (!q_.get(n)) {
            const bool past = n > q_.records();
            RESPONSE = past ? app::kRequestCompleted : app::kRequestCancelled;
            rt::postToWindow(Window(), rt::kEventCloseWindow);
            return past ? app::kLevelNotify : app::kLevelFatal;
        }
        // RECORDSPROCESSED of RECORDSTOPROCESS, in 64 bits, never past 100 nor by zero.
        const rt::BYTE percent = process_.GetPercentile();
        // Redraws only when the whole percentage changes, so a queue of 1000 rows redraws about
        // once every ten rows.
        if (percent != value_) {
            value_ = percent;
            rt::redisplay(Window());
        }
        return app::kLevelBenign;
    }

protected:
    void SetupBeforeOpen() override {
        RelateStates()->Open(0);
        FILESOPENED = 1;
    }
    void SetupAfterGeometry() override {
        const rt::WindowHandle w = Window();
        // The row count is taken once here as the total for the percentage, so the queue must not
        // change while the report runs.
        process_.Init(*tPrintQueueView, *RelateStates(), kPctText, &value_, q_.records());
        process_.AddSortOrder();
        AddItem(kCancel, app::kRequestCancelled);
        ReportManager::Init(process_, report_, &previewer_);
        rt::setProperty(w, kUserString, rt::prop::kText, "");
        rt::setProperty(w, 0, rt::prop::kTimer, 10);
        // With this at 0 the report goes through the previewer handed to Init above.
        SKIPPREVIEW = 0;
        previewer_.SetIniManager(*ProgramIni);
        previewer_.ALLOWUSERZOOM = 1;
    }
    void CloseFiles() override { RelateStates()->Close(0); }

private:
    rt::ReportHandle report_;
    PeopleQueue& q_;
    PrintQueueProcess process_;  // made after the manager, gone before it
    app::PrintPreviewClass& previewer_;
    rt::BYTE& value_;
};

// Adds nothing to the frame's window procedure: Browse2 binds the list, and the Close button has a
// standard action.
class Browse2Window : public frame::WindowProcedure<> {
public:
    explicit Browse2Window(rt::WindowHandle w) : frame::WindowProcedure<>("Browse2", w) {}
};

class MainWindow : public frame::WindowProcedure<> {
public:
    MainWindow(rt::WindowHandle w, PeopleQueue& q) : frame::WindowProcedure<>("Main", w), q_(q) {}

    // The base handles the event first and its result is returned unchanged. The control number is
    // copied to a local before another procedure opens its own window, and the main window is
    // reset once that procedure returns.
    rt::BYTE TakeAccepted() override {
        const rt::BYTE rv = frame::WindowProcedure<>::TakeAccepted();
        const rt::LONG control = rt::accepted();
        if (control == kPrint || control == kBrowse2) {
            Update();
            if (control == kPrint) {
                PrintPeopleQueue(q_);
            } else {
                Browse2(q_);
            }
            Reset(0);
        }
        return rv;
    }

protected:
    // Fills the queue as part of the window's own setup, so the user finds the list ready without
    // asking for it.
    void SetupAfterOpen() override { BuildQueue(q_); }
    void SetupBeforeGeometry() override {
        rt::setProperty(Window(), kList1, rt::prop::kSelected, 1);
    }

private:
    PeopleQueue& q_;
};

}  // namespace

// As with the dictionary's overloads, the pointer serves only to pick the record type.
rt::FieldTable recordFields(const PeopleQueueRecord*) {
    return kQueueFields;
}

// Adds in 64 bits and then clamps, so a large id cannot wrap to a negative one. For a last id of
// 2147483640 and offset 10, the sum 2147483650 becomes 2147483647. Offsets 11 and 12 give the same
// value, a tie that BuildState::sort resolves by group order.
rt::LONG TotalID(rt::LONG lastID, rt::LONG offset) noexcept {
    const std::int64_t id = std::int64_t(lastID) + offset;
    return rt::LONG(std::clamp<std::int64_t>(id, std::numeric_limits<rt::LONG>::min(),
                                             std::numeric_limits<rt::LONG>::max()));
}

// Steps back once from the end of the key to reach the record with the highest id. The id
// parameter must refer to the file's record buffer: it is read after Previous has filled that
// buffer, and a copy would still hold the old value. An empty file or a failed read gives 0.
rt::LONG ReadLastID(app::FileManager& access, files::File& file, const files::Key& key,
                    const rt::LONG& id) {
    file.setEnd(key);
    if (access.Previous() != app::kLevelBenign) return 0;
    return id;
}

// Appends to the queue without clearing it, so pass an empty one; rows already present would be
// sorted in among the persons.
void BuildQueue(PeopleQueue& queue) {
    // A nonzero result means this thread has already made its view, which is then reused on later
    // runs.
    if (!rt::BeginOnceInit(tBuildQueueViewOnce)) {
        tBuildQueueView = std::make_unique<files::View>(People().file);
        tBuildQueueViewBound = true;
        rt::EndOnceInit(tBuildQueueViewOnce);
    }
    // One variable serves both sides: the process updates the percentage here, and the window's
    // first control displays it.
    rt::BYTE value = 0;
    BuildState state{queue};
    BuildQueueProcess process(state);
    app::StepLongClass progress;
    frame::RunWindowProcedure<BuildQueueWindow>("BRENMAR001_RSC", "P6$PROGRESSWINDOW",
                                                rt::Bindings().use(1, value), state, process,
                                                progress, value);
}

void PrintPeopleQueue(PeopleQueue& queue) {
    if (!rt::BeginOnceInit(tPrintQueueViewOnce)) {
        tPrintQueueView = std::make_unique<files::View>(States().file);
        tPrintQueueViewBound = true;
        rt::EndOnceInit(tPrintQueueViewOnce);
    }
    rt::BYTE value = 0;
    app::PrintPreviewClass previewer;
    // The report fields are bound to the queue's row buffer, so the get in PrintQueueWindow::Next
    // is all that is needed to put a row's values into the detail band.
    const rt::Bindings report = rt::Bindings()
                                    .use("?PPEOPLEQUEUE:ID", queue.buffer.KW_ID)
                                    .use("?PPEOPLEQUEUE:LASTNAME", queue.buffer.KW_LASTNAME)
                                    .use("?PPEOPLEQUEUE:FIRSTNAME", queue.buffer.KW_FIRSTNAME);
    frame::RunReportProcedure<PrintQueueWindow>("BRENMAR001_RSC", "P11$PROGRESSWINDOW",
                                                rt::Bindings().use(1, value), "P11$REPORT", report,
                                                queue, previewer, value);
}

void Browse2(PeopleQueue& queue) {
    frame::RunWindowProcedure<Browse2Window>("BRENMAR001_RSC", "P17$WINDOW",
                                             rt::Bindings().use("?LIST1", queue));
}

// Releases the views this thread made and skips those it never needed. The once flags stay set, so
// call this only when the thread has finished with both procedures, and before its files are
// destroyed, since the views are built over them.
void ProcedureThreadKill() {
    if (tBuildQueueViewBound) {
        tBuildQueueView->close();
        tBuildQueueView.reset();
        tBuildQueueViewBound = false;
    }
    if (tPrintQueueViewBound) {
        tPrintQueueView->close();
        tPrintQueueView.reset();
        tPrintQueueViewBound = false;
    }
}

}  // namespace brenmar

// The queue is a local that both the list binding and the window refer to, so it must live until
// the window procedure returns; its rows are freed only after that.
void Main() {
    brenmar::PeopleQueue queue;
    queue.buffer = {};
    frame::RunWindowProcedure<brenmar::MainWindow>("BRENMAR001_RSC", "P1$WINDOW",
                                                   rt::Bindings().use("?LIST1", queue), queue);
    queue.free();
}
