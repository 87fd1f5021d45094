// ListTestQ, the customer browse: TestQ in a list sorted by header clicks
// (ListSortClass), Add and Change through UpdateTstQueue, Delete at once, Find by
// row position and the selected customer's full name. Main starts one on a new
// thread for every choice of "Browse && Edit".
//
// Positions are this thread's: TestQ keeps for each thread its own buffer and
// current row (rt::SharedQueue), so "the queue's current position" after a step
// is TestQ.pointer() on this thread, wherever other browses have moved the row.
// Every selection the browse makes refreshes the full name by fetching the newly
// selected row; with no row selected nothing is fetched and the name is blank.
// Change and Delete without a selected row do nothing.
#include <string>

#include "frame/procedure.h"
#include "platform/runtime/window.h"
#include "platform/runtime/window_def.h"
#include "veskel/list_sort_class.h"
#include "veskel/procedures.h"
#include "veskel/program.h"

namespace veskel {

namespace {

constexpr rt::LONG kList = 1, kClose = 2, kInsert = 3, kChange = 4, kDelete = 5, kFindNbr = 7;

class BrowseWindow : public frame::WindowProcedure<> {
public:
    BrowseWindow(rt::WindowHandle w, rt::LONG& findNbr, rt::FixedString<41>& fullName,
                 ListSortClass& sorter)
        : frame::WindowProcedure<>("ListTestQ", w),
          findNbr_(findNbr),
          fullName_(fullName),
          sorter_(sorter) {}

    rt::BYTE TakeAccepted() override {
        switch (rt::accepted()) {
            case kClose:
                rt::postToWindow(Window(), rt::kEventCloseWindow);
                break;
            case kInsert:
                TestQ.clear();
                GlobalRequest = app::kInsertRecord;
                UpdateTstQueue();
                // After OK the appended row; after Cancel the row last fetched.
                select(TestQ.pointer());
                break;
            case kChange:
                if (!fetchSelected()) break;
                GlobalRequest = app::kChangeRecord;
                UpdateTstQueue();
                select(TestQ.pointer());
                break;
            case kDelete:
                if (!fetchSelected() || !TestQ.del()) break;
                select(TestQ.pointer() - 1);  // the row before the deleted one
                break;
            case kFindNbr:
                if (TestQ.get(findNbr_)) select(findNbr_);
                findNbr_ = 0;
                rt::redisplay(Window());
                break;
            default:
                break;
        }
        return frame::WindowProcedure<>::TakeAccepted();
    }

    rt::BYTE TakeEvent() override {
        sorter_.TakeEvent();
        return frame::WindowProcedure<>::TakeEvent();
    }

    rt::BYTE TakeFieldEvent() override {
        // Only a row's double-click works as Change, never a header's.
        if (rt::field() == kList && rt::event() == rt::kEventAlertKey &&
            rt::currentEvent().keyCode == rt::kKeyMouseLeft2 &&
            rt::getPropertyLong(Window(), kList, rt::prop::kMouseDownZone) == rt::kZoneRows)
            rt::postToWindow(Window(), rt::kEventAccepted, kChange);
        return frame::WindowProcedure<>::TakeFieldEvent();
    }

    rt::BYTE TakeNewSelection() override {
        const rt::BYTE rv = frame::WindowProcedure<>::TakeNewSelection();
        if (rt::field() == kList) showFullName();
        return rv;
    }

protected:
    void SetupAfterOpen() override {
        rt::setProperty(Window(), kList, rt::prop::kSelected, 1);
        rt::postToWindow(Window(), rt::kEventNewSelection, kList);
        sorter_.Init(kList, TestQ, 0);
        sorter_.SetColumnOptions("", "1000", "", 1, 0, 1);
        sorter_.SORTONCHANGES = 0;
        sorter_.SHOWCURSORONSORT = 0;
        sorter_.ApplyInitialSort();
    }

private:
    // Fetches the selected row; false (nothing fetched) when none is selected or
    // the row is gone.
    bool fetchSelected() {
        const rt::LONG row = rt::getPropertyLong(Window(), kList, rt::prop::kSelected);
        return row != 0 && TestQ.get(row);
    }

    // Selects `row` (0: none) after a step has used the position, shows its full
    // name and gives the list the focus.
    void select(rt::LONG row) {
        rt::setProperty(Window(), kList, rt::prop::kSelected, row < 0 ? 0 : row);
        showFullName();
        rt::setFocus(Window(), kList);
    }

    void showFullName() {
        if (fetchSelected()) {
            const CustomerRecord& r = TestQ.buffer();
            fullName_ = std::string(r.FIRSTNAME.clipped()) + " " + std::string(r.LASTNAME.view());
        } else {
            fullName_ = "";
        }
        rt::redisplay(Window());
    }

    rt::LONG& findNbr_;
    rt::FixedString<41>& fullName_;
    ListSortClass& sorter_;
};

}  // namespace

rt::WindowDef BrowseWindowDef() {
    return rt::WindowBuilder("P11$WINDOW", "Browse Customer Queue")
        .size(287, 149)
        .font("Microsoft Sans Serif", 10)
        .kind(rt::WindowKind::MdiChild)
        .list("?LIST1")
        .at(4, 13, 276, 75)
        .format(
            "60L(2)|M~Customer Number~L(1)@n-14@#2#80L(2)|M~First Name~L(0)@s20@#3#"
            "80L(2)|M~Last Name~L(0)@s20@#4#80L(2)|M~Phone~L(0)@s20@#5#")
        .alert(rt::kKeyMouseLeft2)
        .button("?BUTTON1", "&Close")
        .at(189, 92, 39)
        .button("?INSERT", "&Add")
        .at(59, 92, 39)
        .button("?CHANGE", "Chan&ge")
        .at(103, 92, 39)
        .defaultButton()
        .button("?DELETE", "&Delete")
        .at(146, 92, 39)
        .prompt("?FINDNBR:PROMPT", "&Find Customer Nbr:")
        .at(4, 2)
        .entry("?FINDNBR", "n-14b")
        .at(65, 2, rt::kDefault, 10)
        .prompt("?FULLNAME:PROMPT", "Full Name:")
        .at(50, 121)
        .entry("?FULLNAME", "s41")
        .at(86, 120, rt::kDefault, 10)
        .build();
}

void ListTestQ() {
    rt::LONG findNbr = 0;
    rt::FixedString<41> fullName;
    fullName = std::string_view{};
    ListSortClass sorter;
    sorter.Construct();
    frame::RunWindowProcedure<BrowseWindow>(
        "VESKEL001_RSC", "P11$WINDOW",
        rt::Bindings().use("?LIST1", TestQ).use("?FINDNBR", findNbr).use("?FULLNAME", fullName),
        findNbr, fullName, sorter);
    sorter.Destruct();
}

}  // namespace veskel
