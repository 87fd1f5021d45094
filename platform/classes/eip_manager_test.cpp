// The edit-in-place manager in the scene of eip_test_scene.h, driven by a scripted
// user through the headless display: each case is a sequence of what the person
// does, with the queue's rows, the edit variables and the runs' results expected
// after it.
#include "platform/classes/eip_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/classes/eip_test_scene.h"
#include "platform/display/headless/scripted_user.h"

namespace {

using eiptest::FilterRow;
using eiptest::row;
using Cells = std::vector<std::vector<std::string>>;
using Lines = std::vector<std::string>;

// Each value is one action of the person, carried out by the switch in the Runs test.
enum class Do { Insert, DoubleClick, Key, Type, Pick, Unregister };
// One struct serves every kind of step: key belongs to Key, text to Type and Pick, and row to
// DoubleClick. The helpers below fill the rest with empty values.
struct Step {
    Do what;
    int key = 0;
    std::string text;
    rt::LONG row = 0;
};
Step insert() {
    return {Do::Insert, 0, {}, 0};
}
// Row 0 stands for a double click on a list that has no rows.
Step doubleClick(rt::LONG r) {
    return {Do::DoubleClick, 0, {}, r};
}
Step key(int k) {
    return {Do::Key, k, {}, 0};
}
Step type(std::string t) {
    return {Do::Type, 0, std::move(t), 0};
}
// The text is looked for in whichever control has the focus when the step runs, so a pick also
// checks that the edit has reached the expected column.
Step pick(std::string t) {
    return {Do::Pick, 0, std::move(t), 0};
}
Step unregister() {
    return {Do::Unregister, 0, {}, 0};
}
constexpr int kTab = rt::kKeyTab, kShiftTab = rt::kKeyShiftTab, kEnter = rt::kKeyEnter,
              kEsc = rt::kKeyEsc;

// The expected variables can differ from the expected rows: a cancelled run leaves the edit
// variables as the person last set them, while the queue keeps its old values.
struct Case {
    const char* name;
    eiptest::Knobs knobs;
    std::vector<Step> steps;
    Cells rows;       // the list's cells afterwards
    Lines variables;  // column, operator, value, connection variables afterwards
    Lines results;    // the journal's insert/change lines, in order
    Lines accepted;   // the journal's accepted lines, in order
};

// These three rows differ in every column, so a value written to the wrong row or column shows up
// in the comparison.
const FilterRow kA = row("Name", "Equal", "Smith", "AND");
const FilterRow kB = row("City", "Begins With", "Ber", "OR");
const FilterRow kC = row("Age", "Not Equal", "40", "DONE");
const Cells kABC = {{"Name", "Equal", "Smith", "AND"},
                    {"City", "Begins With", "Ber", "OR"},
                    {"Age", "Not Equal", "40", "DONE"}};

// The first column is left with Enter because its editor does not alert Tab unless the first knob
// is set. In the first case Enter moves from column 1 to 2, Tab to 3 and to 4, and Enter on the
// last drop list runs past the end and completes the row. With the second knob at 2, the pick in
// column 2 is followed directly by typing: the control is gone, so the edit has already moved to
// column 3. With 4 there is no column after it, and the pick itself ends the run as completed.
const Case kCases[] = {
    {"KeysAloneInsertARowWithAllFourColumns",
     {},
     {insert(), pick("City"), key(kEnter), pick("Begins With"), key(kTab), type("Ber"), key(kTab),
      pick("AND"), key(kEnter)},
     {{"City", "Begins With", "Ber", "AND"}},
     {"City", "Begins With", "Ber", "AND"},
     {"insert 1"},
     {"accepted in column 1", "accepted in column 2", "accepted in column 3",
      "accepted in column 4"}},
    {"InsertStartsFromTheVariablesAndTabPastTheLastCompletes",
     {},
     {insert(), key(kEnter), key(kTab), type("x"), key(kTab), key(kTab)},
     {{"", "", "x", "DONE"}},
     {"", "", "x", "DONE"},
     {"insert 1"},
     {"accepted in column 3"}},
    {"ShiftTabGoesBackAndEnterInTheEntryCompletes",
     {},
     {insert(), key(kEnter), key(kShiftTab), pick("Age"), key(kEnter), key(kTab), type("7"),
      key(kEnter)},
     {{"Age", "", "7", "DONE"}},
     {"Age", "", "7", "DONE"},
     {"insert 1"},
     {"accepted in column 1", "accepted in column 3"}},
    {"ShiftTabOnTheFirstColumnStays",
     {},
     {insert(), key(kShiftTab), pick("Name"), key(kEnter), key(kEnter), type("v"), key(kEnter)},
     {{"Name", "", "v", "DONE"}},
     {"Name", "", "v", "DONE"},
     {"insert 1"},
     {"accepted in column 1", "accepted in column 3"}},
    {"EscOnAnInsertedRowLeavesTheQueueAsItWas",
     {false, 0, {kA}},
     {insert(), pick("Age"), key(kEnter), pick("Equal"), key(kEsc)},
     {{"Name", "Equal", "Smith", "AND"}},
     {"Age", "Equal", "", "DONE"},
     {"insert 2"},
     {"accepted in column 1", "accepted in column 2"}},
    {"AnInsertGoesAfterTheRowLastRead",
     {false, 0, {kA, kC}},
     {doubleClick(1), key(kEsc), insert(), pick("City"), key(kEnter), key(kEnter), type("B"),
      key(kEnter)},
     {{"Name", "Equal", "Smith", "AND"},
      {"City", "", "B", "DONE"},
      {"Age", "Not Equal", "40", "DONE"}},
     {"City", "", "B", "DONE"},
     {"change 2", "insert 1"},
     {"accepted in column 1", "accepted in column 3"}},
    {"AChangeRewritesOnlyTheEditedRow",
     {false, 0, {kA, kB, kC}},
     {doubleClick(2), key(kEnter), pick("Not Equal"), key(kTab), type("Bonn"), key(kEnter)},
     {{"Name", "Equal", "Smith", "AND"},
      {"City", "Not Equal", "Bonn", "OR"},
      {"Age", "Not Equal", "40", "DONE"}},
     {"City", "Not Equal", "Bonn", "OR"},
     {"change 1"},
     {"accepted in column 2", "accepted in column 3"}},
    {"ACancelledChangeLeavesTheRow",
     {false, 0, {kA, kB, kC}},
     {doubleClick(2), pick("Age"), key(kEnter), key(kTab), type("no"), key(kEsc)},
     kABC,
     {"Age", "Begins With", "no", "OR"},
     {"change 2"},
     {"accepted in column 1", "accepted in column 3"}},
    {"DoubleClickOnAnEmptyListInserts",
     {},
     {doubleClick(0), pick("Name"), key(kEsc)},
     {},
     {"Name", "", "", "DONE"},
     {"insert 2"},
     {"accepted in column 1"}},
    {"AQueuedTabMovesOnWhenTheFirstEditorAlertsIt",
     {true, 0, {}},
     {insert(), pick("Equal"), key(kTab), type("5"), key(kEnter)},
     {{"", "Equal", "5", "DONE"}},
     {"", "Equal", "5", "DONE"},
     {"insert 1"},
     {"accepted in column 2", "accepted in column 3"}},
    {"AHandlerRemovingTheEditedColumnsControlEndsThatColumn",
     {false, 2, {}},
     {insert(), key(kEnter), pick("Equal"), type("q"), key(kEnter)},
     {{"", "Equal", "q", "DONE"}},
     {"", "Equal", "q", "DONE"},
     {"insert 1"},
     {"accepted in column 2", "accepted in column 3"}},
    {"AHandlerRemovingTheLastColumnsControlCompletesTheRow",
     {false, 4, {}},
     {insert(), key(kEnter), key(kEnter), type("z"), key(kTab), pick("OR")},
     {{"", "", "z", "OR"}},
     {"", "", "z", "OR"},
     {"insert 1"},
     {"accepted in column 3", "accepted in column 4"}},
    {"AnUnregisteredHandlerNeverRuns",
     {},
     {unregister(), insert(), pick("Age"), key(kEnter), key(kEnter), type("1"), key(kEnter)},
     {{"Age", "", "1", "DONE"}},
     {"Age", "", "1", "DONE"},
     {"insert 1"},
     {"accepted in column 0"}},  // the Unregister button's own accepted event
};

// GoogleTest finds this overload by argument lookup and prints the case's name on a failure
// instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class EipCase : public testing::TestWithParam<Case> {};

// Searching backwards from position 0 can match only at the start of the line, so a prefix found
// further inside does not count.
Lines startingWith(const Lines& lines, const std::string& prefix) {
    Lines out;
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

// The scene runs its window on a thread of its own while this thread plays the person. Waiting for
// the ready line ensures that the window exists before it is looked up.
TEST_P(EipCase, Runs) {
    const Case& c = GetParam();
    display::ScriptedUser user;
    display::Journal journal;
    eiptest::Scene scene(journal, c.knobs);
    const rt::LONG thread = rt::startThread([&] { scene.body(); });
    ASSERT_TRUE(journal.await("ready"));
    const rt::WindowHandle w = user.window("EIP$WINDOW");
    for (const Step& s : c.steps) {
        switch (s.what) {
            case Do::Insert:
                user.pressKey(w, eiptest::kList, rt::kKeyInsert);
                break;
            case Do::DoubleClick:
                user.doubleClickRow(w, eiptest::kList, s.row);
                break;
            case Do::Key:
                user.pressKeyOnFocus(w, s.key);
                break;
            case Do::Type:
                user.typeOnFocus(w, s.text);
                break;
            case Do::Pick:
                user.pick(w, user.focused(w), s.text);
                break;
            case Do::Unregister:
                user.press(w, "?UNREG");
                break;
        }
    }
    // The rows, variables and journal are changed by the scene's thread, so they are read after
    // the last step has been dealt with.
    user.settle();
    EXPECT_EQ(user.cells(w, "?LIST"), c.rows);
    const Lines vars = {scene.colVar.str(), scene.opVar.str(), scene.valueVar.str(),
                        scene.connVar.str()};
    EXPECT_EQ(vars, c.variables);
    const Lines lines = journal.lines();
    Lines results = startingWith(lines, "insert ");
    for (const std::string& l : startingWith(lines, "change ")) results.push_back(l);
    // Collecting by prefix puts every insert before every change. For a journal of change 2
    // followed by insert 1 that would give insert 1, change 2, so the lines are gathered again in
    // a single pass.
    if (!startingWith(lines, "change ").empty() && !startingWith(lines, "insert ").empty()) {
        results.clear();  // both kinds: keep the journal's order
        for (const std::string& l : lines)
            if (l.rfind("insert ", 0) == 0 || l.rfind("change ", 0) == 0) results.push_back(l);
    }
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(startingWith(lines, "accepted "), c.accepted);
    // Every control a run made is gone, and the list has the focus again.
    auto shown = display::HeadlessDisplay::instance()->window(w);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->created.empty());
    EXPECT_EQ(rt::focus(w), eiptest::kList);
    // Column 0 means that no run is active, so this also shows that the manager left its running
    // state.
    EXPECT_EQ(scene.eip.EditColumn(), 0);
    user.close(w);
    EXPECT_TRUE(journal.await("ended"));
    // The thread's lambda holds the scene by reference, so it must end before the scene goes out
    // of scope.
    rt::joinThread(thread);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(KeySequences, EipCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

}  // namespace

namespace {

// A run that cannot edit returns 2 and changes nothing: on the test's own thread,
// which owns the window.
struct Refusal {
    const char* name;
    // Breaks one precondition of a scene that is otherwise ready to run. The lambdas below capture
    // nothing, which lets them convert to this plain function pointer.
    void (*spoil)(eiptest::Scene&, rt::WindowHandle&);
    rt::BYTE request;
};
// Request 1 inserts, 2 changes and 3 is neither. The last two entries spoil nothing: a change with
// no row selected, or an unknown request, is refused on its own account.
const Refusal kRefusals[] = {
    {"NoQueue", [](eiptest::Scene& s, rt::WindowHandle&) { s.eip.Q = nullptr; }, 1},
    {"NoFields", [](eiptest::Scene& s, rt::WindowHandle&) { s.eip.Fields = nullptr; }, 1},
    {"FieldsNotInitialised", [](eiptest::Scene& s, rt::WindowHandle&) { s.pairs.Kill(); }, 1},
    {"NoListControl", [](eiptest::Scene& s, rt::WindowHandle&) { s.eip.ListControl = 0; }, 1},
    {"NotAList", [](eiptest::Scene& s, rt::WindowHandle&) { s.eip.ListControl = 99; }, 1},
    {"ClosedWindow",
     [](eiptest::Scene& s, rt::WindowHandle& w) {
         // Open hands the manager the window before it is closed. Init prefers that handle to the
         // current window, so the refusal comes from finding it no longer open.
         s.eip.Open(w);
         rt::closeWindow(w);
     },
     1},
    {"NoRowSelectedForAChange", [](eiptest::Scene&, rt::WindowHandle&) {}, 2},
    {"AnotherRequest", [](eiptest::Scene&, rt::WindowHandle&) {}, 3},
};

class EipRefusal : public testing::TestWithParam<Refusal> {};

// No scripted user is needed, because each run is refused before an event has to be waited for.
// That is why Run can be called directly on this thread.
TEST_P(EipRefusal, ReturnsCancelledAndChangesNothing) {
    const Refusal& r = GetParam();
    display::Journal journal;
    eiptest::Scene scene(journal, {false, 0, {kA, kB}});
    scene.setUp();
    rt::WindowHandle w = scene.window();
    // A value that is in neither row shows whether the run copied a row into the edit variables
    // before refusing.
    scene.colVar = "kept";
    r.spoil(scene, w);
    EXPECT_EQ(scene.eip.Run(r.request), app::kRequestCancelled);
    // Both the count and the contents are checked: an insert that was not undone would change the
    // count, and one undone at the wrong row would change a value.
    EXPECT_EQ(scene.filter.records(), 2);
    EXPECT_EQ(scene.filter.row(1).Column, kA.Column);
    EXPECT_EQ(scene.filter.row(2).Value, kB.Value);
    EXPECT_EQ(scene.colVar, rt::FixedString<10>("kept"));
    // The closed-window case has nothing left to inspect or close.
    if (rt::isOpen(w)) {
        auto shown = display::HeadlessDisplay::instance()->window(w);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->created.empty());
        rt::closeWindow(w);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, EipRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& i) { return i.param.name; });

// Editors added with free-up 1 are the manager's to release; free-up 0 stay.
int released = 0;
// Counts destructions, whether they come from the manager or from the end of a scope.
class CountedEditor : public app::EditEntryClass {
public:
    ~CountedEditor() override { ++released; }
};

TEST(EipManager, ReleasesOnlyTheEditorsItWasGiven) {
    released = 0;
    // Declared outside the inner block so that it outlives the manager. Its own destructor runs
    // after the count is checked, which is why the expected count is 1 and not 2.
    CountedEditor kept;
    {
        app::QEIPManager eip;
        eip.AddControl(new CountedEditor, 1, 1);
        eip.AddControl(&kept, 2, 0);
        // No control queue was supplied, so the first AddControl has to make one.
        ASSERT_NE(eip.EQ, nullptr);
        EXPECT_EQ(eip.EQ->records(), 2);
        // The buffer still holds the second row after the two adds, so row 1 is read back before
        // its fields are compared.
        eip.EQ->get(1);
        EXPECT_EQ(eip.EQ->buffer.FreeUp, 1);
        EXPECT_EQ(eip.EQ->buffer.Column, 1);
    }
    EXPECT_EQ(released, 1);
}

// During a run each editor sits over its cell of the row, and the operator drop
// list shows only the operator names, through its format.
TEST(EipManager, EditorsSitOverTheirCellsAndShowTheirQueues) {
    display::ScriptedUser user;
    display::Journal journal;
    eiptest::Scene scene(journal, {false, 0, {kA, kB}});
    const rt::LONG thread = rt::startThread([&] { scene.body(); });
    ASSERT_TRUE(journal.await("ready"));
    const rt::WindowHandle w = user.window("EIP$WINDOW");
    user.doubleClickRow(w, eiptest::kList, 2);
    // Enter moves the edit from the first column to the operator column, whose drop list then has
    // the focus and is looked up below.
    user.pressKeyOnFocus(w, rt::kKeyEnter);
    const int ops = user.focused(w);
    auto shown = display::HeadlessDisplay::instance()->window(w);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->created.size(), 4u);
    int column = 0;
    // The manager initialises its editors in column order, and this walk expects the created
    // controls in that same order. The counter goes up inside the cell column check, so the checks
    // after it depend on that line having run: the third control is the entry and the others are
    // drop lists.
    for (const auto& [n, def] : shown->created) {
        const rt::ControlView& v = shown->controls.at(n);
        EXPECT_EQ(v.cellList, eiptest::kList);
        EXPECT_EQ(v.cellRow, 2);
        EXPECT_EQ(v.cellColumn, ++column);
        EXPECT_EQ(def->kind, column == 3 ? rt::ControlKind::Entry : rt::ControlKind::DropList);
        EXPECT_EQ(v.vscroll, column <= 2) << column;
    }
    EXPECT_EQ(user.cells(w, ops), (Cells{{"Begins With"}, {"Equal"}, {"Not Equal"}}));
    // Row 2 holds Begins With, which is the first of the three operators, so row 1 of the drop
    // list must be selected.
    EXPECT_EQ(user.list(w, ops).selected, 1);  // the row's own operator
    // Slot 1 holds Tab, key code 9, on the operator's editor. The first column's editor leaves
    // that slot empty, which reads back as 0.
    EXPECT_EQ(user.property(w, ops, rt::prop::kAlertKey, 1), "9");
    EXPECT_EQ(user.property(w, shown->created.begin()->first, rt::prop::kAlertKey, 1), "0");
    // The edit is cancelled first, so that the close request goes to the window's own loop and not
    // to a run in progress.
    user.pressKeyOnFocus(w, rt::kKeyEsc);
    user.close(w);
    EXPECT_TRUE(journal.await("ended"));
    rt::joinThread(thread);
}

}  // namespace

namespace {

// A dialog of the kind a filter list asks names with: its own loop on the
// caller's thread, Yes/No boxes, a button disabled at run time, and the close
// box told apart from Cancel. The runtime has all of it already.
rt::WindowDef queryListWindow() {
    return rt::WindowBuilder("QL$WINDOW", "Query List")
        .size(283, 135)
        .list("?LIST1")
        .at(8, 8, 266, 95)
        .format("50L(2)|M~Query Name~@s50@")
        .button("?BTNSELECT", "Select")
        .button("?BTNDELETE", "Delete")
        .button("?BTNCANCEL", "Cancel")
        .build();
}
// A namespace-scope object, so the window is registered during static initialisation, before a
// test opens it by these names.
const rt::ResourceRegistration kDialogResources("EIPDLG_RSC", {queryListWindow()});

struct Name {
    rt::FixedString<50> name;
};
inline constexpr rt::FieldDesc kNameFields[] = {
    rt::fieldOf<rt::FixedString<50>>("SQ:NAME", offsetof(Name, name))};
// The pointer parameter has no name and is not read; its type alone selects this overload for Name
// records.
rt::FieldTable recordFields(const Name*) {
    return kNameFields;
}

TEST(Dialogs, OwnLoopYesNoBoxesDisabledButtonsAndTheCloseBox) {
    display::ScriptedUser user;
    display::Journal journal;
    rt::Queue<Name> names;
    const rt::LONG thread = rt::startThread([&] {
        names.push({rt::FixedString<50>("Only")});
        const rt::WindowHandle w =
            rt::openWindow("EIPDLG_RSC", "QL$WINDOW", rt::Bindings().use("?LIST1", names));
        // The handler returns Continue for the close box, yet the journal goes on to the ended
        // line, so the loop ends on a close request without being told to. Cancel has to ask for
        // it with Break.
        rt::runEventLoop(w, [&](const rt::Event& e) {
            if (e.number == rt::kEventCloseWindow) journal.add("close box");
            if (e.number != rt::kEventAccepted) return rt::LoopAction::Continue;
            if (e.control == 3) {
                const int answer = rt::message("Please confirm!", "Ok to delete this query?",
                                               rt::kButtonYes | rt::kButtonNo);
                // The row is read first because del removes the current row. Once the only row is
                // gone the count is 0, and the next line disables the Delete button.
                if (answer == rt::kButtonYes && names.get(1)) names.del();
                rt::setEnabled(w, 3, names.records() > 0);
                journal.add("answered " + std::to_string(answer));
            } else if (e.control == 4) {
                journal.add("cancel");
                return rt::LoopAction::Break;
            }
            return rt::LoopAction::Continue;
        });
        rt::closeWindow(w);
        journal.add("ended");
    });
    const rt::WindowHandle w = user.window("QL$WINDOW");
    user.press(w, "Delete");
    ASSERT_TRUE(user.message());
    EXPECT_EQ(user.message()->buttons, rt::kButtonYes | rt::kButtonNo);
    user.answer(rt::kButtonNo);
    // After No the row is still there, so the button stays enabled and can be pressed a second
    // time.
    EXPECT_TRUE(rt::enabled(w, 3));
    user.press(w, "Delete");
    user.answer(rt::kButtonYes);
    EXPECT_FALSE(rt::enabled(w, 3));
    // The script cannot press a disabled button, and throws instead of ignoring the attempt.
    EXPECT_THROW(user.press(w, "Delete"), display::ScriptError);
    user.close(w);
    EXPECT_TRUE(journal.await("ended"));
    // The answers were given as No and then Yes, so 4 is the value of the No button and 2 that of
    // Yes. The missing cancel line shows that the close box was not taken for the Cancel button.
    EXPECT_EQ(journal.lines(), (Lines{"answered 4", "answered 2", "close box", "ended"}));
    rt::joinThread(thread);
}

}  // namespace

namespace {

// The person closing the window in the middle of an edit: the insert is cancelled
// and the window's own loop then takes the close request.
TEST(EipManager, ClosingTheWindowCancelsTheRunAndStillClosesIt) {
    display::ScriptedUser user;
    display::Journal journal;
    eiptest::Scene scene(journal, {false, 0, {kA}});
    const rt::LONG thread = rt::startThread([&] { scene.body(); });
    ASSERT_TRUE(journal.await("ready"));
    const rt::WindowHandle w = user.window("EIP$WINDOW");
    user.pressKey(w, eiptest::kList, rt::kKeyInsert);
    user.pick(w, user.focused(w), std::string_view("Age"));
    user.close(w);
    EXPECT_TRUE(journal.await("ended"));
    rt::joinThread(thread);
    // Result 2 is a cancelled run. The queue is back to its one original row although a value had
    // already been picked for the new one.
    EXPECT_TRUE(journal.has("insert 2"));
    ASSERT_EQ(scene.filter.records(), 1);
    EXPECT_EQ(scene.filter.row(1).Column, kA.Column);
}

// A drop list over a long queue is sent only the rows in view, and scrolling
// brings the others.
TEST(EipManager, ADropListIsSentOnlyTheRowsInView) {
    rt::Queue<eiptest::NameRow> many;
    // The rows are named by their position, n1 to n20, so the first cell sent tells where the view
    // starts.
    for (int i = 1; i <= 20; ++i) many.push({rt::FixedString<10>("n" + std::to_string(i))});
    display::Journal journal;
    eiptest::Scene scene(journal, {});
    scene.setUp();
    const rt::WindowHandle w = scene.window();
    const int d = rt::createControl(w, rt::ControlKind::DropList);
    rt::setListQueue(w, d, many);
    // The display's state is fetched anew on each call, so the checks after the scroll do not look
    // at an old copy.
    auto rows = [&] { return display::HeadlessDisplay::instance()->window(w)->lists.at(d); };
    EXPECT_EQ(rows().total, 20);
    ASSERT_EQ(rows().rows.size(), 8u);
    EXPECT_EQ(rows().rows.front(), std::vector<std::string>{"n1"});
    // A view of 8 rows starting at row 10 covers n10 to n17, while the total stays at 20.
    rt::input::listScrolled(w, d, 10, 8);
    EXPECT_EQ(rows().first, 10);
    EXPECT_EQ(rows().rows.front(), std::vector<std::string>{"n10"});
    EXPECT_EQ(rows().rows.size(), 8u);
    rt::closeWindow(w);
}

}  // namespace
