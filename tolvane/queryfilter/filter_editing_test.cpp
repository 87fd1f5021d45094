// Editing a filter in the host window of filter_host_scene.h, driven by a scripted
// user through the headless display: each case is what the person does, with the
// list's rows and Saved afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "platform/classes/eip_manager.h"
#include "platform/display/headless/scripted_user.h"
#include "platform/files/test_support.h"
#include "platform/runtime/text.h"
#include "platform/runtime/threads.h"
#include "tolvane/queryfilter/filter_host_scene.h"

namespace {

using filterhost::row;
using Cells = std::vector<std::vector<std::string>>;

enum class Do { Insert, DoubleClick, Delete, Select, Key, Type, Pick, Drop, DropValue };
// Which field counts depends on `what`: key for Key, text for Type, Pick and Drop, row for the
// steps that name a row. The others keep their defaults.
struct Step {
    Do what;
    int key = 0;
    std::string text;
    rt::LONG row = 0;
};
Step insert() {
    return {Do::Insert, 0, {}, 0};
}
// Row 0 stands for a double-click that hits no row, as on an empty list.
Step doubleClick(rt::LONG r) {
    return {Do::DoubleClick, 0, {}, r};
}
Step del(rt::LONG r) {  // selects row r (0: none is selected) and presses Delete
    return {Do::Delete, 0, {}, r};
}
Step key(int k) {
    return {Do::Key, k, {}, 0};
}
Step type(std::string t) {
    return {Do::Type, 0, std::move(t), 0};
}
Step pick(std::string t) {
    return {Do::Pick, 0, std::move(t), 0};
}
Step drop(std::string t) {
    return {Do::Drop, 0, std::move(t), 0};
}
// The text is looked up when the step is performed, not when the case table is built, so the value
// list must be filled by then.
Step dropValue(rt::LONG r) {  // the text of row r of the value list
    return {Do::DropValue, 0, {}, r};
}
constexpr int kTab = rt::kKeyTab, kEnter = rt::kKeyEnter, kEsc = rt::kKeyEsc;

// A whole row typed and picked: column, operator, value, connector.
std::vector<Step> fill(const char* column, const char* op, const char* value, const char* conn) {
    return {pick(column), key(kEnter), pick(op),   key(kEnter),
            type(value),  key(kTab),   pick(conn), key(kEnter)};
}
// Flattens the parts in order, so a case can mix single steps with whole filled rows.
std::vector<Step> join(std::vector<std::vector<Step>> parts) {
    std::vector<Step> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The handlers only ever clear Saved, so an expected 1 means the starting value was left alone and
// a 0 means some step cleared it.
struct Case {
    const char* name;
    filterhost::Knobs knobs;
    std::vector<Step> steps;
    Cells rows;
    int saved;
};

// Sets just the starting rows and the syntax; the other knobs keep their defaults.
filterhost::Knobs with(std::vector<FilterQueue> rows, rt::BYTE useSQL = 0) {
    filterhost::Knobs k;
    k.rows = std::move(rows);
    k.useSQL = useSQL;
    return k;
}

const FilterQueue kA = row("Name", "Equal", "Smith", "AND");
const FilterQueue kB = row("City", "Begins With", "Ber", "DONE");
// kOpen and kClose belong together: the first connector opens a bracket and the second closes it
// while ending the filter. They exercise the "...) DONE" forms, where kA and kB exercise the plain
// ones.
const FilterQueue kOpen = row("City", "Begins With", "Ber", "OR (...");
const FilterQueue kClose = row("Num", "Equal", "7", "...) DONE");
const std::vector<std::string> rA = {"Name", "Equal", "Smith", "AND"};
const std::vector<std::string> rB = {"City", "Begins With", "Ber", "DONE"};

// Enter, Enter, Tab after a double-click walks past column, operator and value unchanged, so the
// next pick lands on the connector. In the last case the Insert and the double-click in mid-edit
// must do nothing: the two Enters then accept Num and an operator left empty, 9 becomes the value,
// and the final Enter accepts the offered DONE. Its Saved stays 1 because the ignored double-click
// does not reach the line that clears it.
const Case kCases[] = {
    {"ADoubleClickOnAnEmptyListAddsARowAndCancellingItLeavesItEmpty",
     {},
     {doubleClick(0), pick("City"), key(kEsc)},
     {},
     0},
    {"ADoubleClickOnAnEmptyListAddsRowsUntilOneIsDone",
     {},
     join({{doubleClick(0)}, fill("Name", "Equal", "x", "OR"), fill("Num", "Equal", "2", "DONE")}),
     {{"Name", "Equal", "x", "OR"}, {"Num", "Equal", "2", "DONE"}},
     0},
    {"InsertClosesTheLastRowAndAddsRowsUntilADoneConnector",
     with({kA, kB}),
     join(
         {{insert()}, fill("Num", "Equal", "1", "OR"), fill("City", "Contains", "e", "...) DONE")}),
     {rA,
      {"City", "Begins With", "Ber", "AND"},
      {"Num", "Equal", "1", "OR"},
      {"City", "Contains", "e", "...) DONE"}},
     1},
    {"InsertAfterAClosingDoneGivesItsOpenForm",
     with({kOpen, kClose}),
     join({{insert()}, fill("Name", "Equal", "q", "DONE")}),
     {{"City", "Begins With", "Ber", "OR (..."},
      {"Num", "Equal", "7", "...) AND"},
      {"Name", "Equal", "q", "DONE"}},
     1},
    {"ACancelledInsertTerminatesTheFormerLastRowAgain",
     with({kA, kB}),
     {insert(), pick("Num"), key(kEsc)},
     {rA, rB},
     1},
    {"ACancelledInsertAfterAClosingRowGivesItsDoneForm",
     with({kOpen, kClose}),
     {insert(), key(kEsc)},
     {{"City", "Begins With", "Ber", "OR (..."}, {"Num", "Equal", "7", "...) DONE"}},
     1},
    {"ACancelledSecondRowTerminatesTheFirstAgain",
     {},
     join({{insert()}, fill("Name", "Equal", "x", "...) OR"), {key(kEsc)}}),
     {{"Name", "Equal", "x", "...) DONE"}},
     1},
    {"AMiddleRowGivenDoneLosesTheRowsAfterIt",
     with({kA, row("City", "Equal", "B", "OR"), kB}),
     {doubleClick(1), key(kEnter), key(kEnter), key(kTab), pick("DONE"), key(kEnter)},
     {{"Name", "Equal", "Smith", "DONE"}},
     0},
    {"AMiddleRowGivenDoneInsideAWordAlsoEndsIt",
     with({kA, kOpen, kClose}),
     {doubleClick(2), key(kEnter), key(kEnter), key(kTab), pick("...) DONE"), key(kEnter)},
     {rA, {"City", "Begins With", "Ber", "...) DONE"}},
     0},
    {"TheLastRowGivenAndStartsTheAddRowLoop",
     with({kA, kB}),
     join({{doubleClick(2), key(kEnter), key(kEnter), key(kTab), pick("AND"), key(kEnter)},
           fill("Num", "Equal", "3", "DONE")}),
     {rA, {"City", "Begins With", "Ber", "AND"}, {"Num", "Equal", "3", "DONE"}},
     0},
    {"TheLastRowGivenAndThenACancelledRowIsDoneAgain",
     with({kA, kB}),
     {doubleClick(2), key(kEnter), key(kEnter), key(kTab), pick("AND"), key(kEnter), key(kEsc)},
     {rA, rB},
     0},
    {"AChangedMiddleRowKeepsTheOthers",
     with({kA, kB}),
     {doubleClick(1), key(kEnter), pick("Contains"), key(kEnter), type("Jones"), key(kEnter)},
     {{"Name", "Contains", "Jones", "AND"}, rB},
     0},
    {"ACancelledChangeStillClearsSaved", with({kA, kB}), {doubleClick(1), key(kEsc)}, {rA, rB}, 0},
    {"DeletingTheLastRowGivesItsDoneToTheNewLast",
     with({kA, kOpen, kClose}),
     {del(3)},
     {rA, {"City", "Begins With", "Ber", "...) DONE"}},
     0},
    {"DeletingAMiddleRowLeavesTheConnectors",
     with({kA, kOpen, kClose}),
     {del(2)},
     {rA, {"Num", "Equal", "7", "...) DONE"}},
     0},
    {"DeletingTheOnlyRowLeavesNone", with({kB}), {del(1)}, {}, 0},
    {"DeleteWithNoRowSelectedRemovesNothingAndKeepsSaved", with({kA, kB}), {del(0)}, {rA, rB}, 1},
    {"ADropAppendsARowAndClosesTheLastOne",
     with({kA, kB}),
     {dropValue(1)},
     {rA, {"City", "Begins With", "Ber", "AND"}, {"Name", "Equal", "Smith", "DONE"}},
     0},
    {"ADropOnAnEmptyListAddsTheOnlyRow", {}, {dropValue(4)}, {{"Num", "Equal", "7", "DONE"}}, 0},
    {"ADropKeepsEverySemicolonAfterTheFirst",
     with({kB}),
     {dropValue(2)},
     {{"City", "Begins With", "Ber", "AND"}, {"City", "Equal", "Ber;lin", "DONE"}},
     0},
    {"ADropTakesOutOneOfEachIndicator",
     {},
     {drop("Name[+][-];a[+]b[-]")},
     {{"Name", "Equal", "a[+]b[-]", "DONE"}},
     0},
    {"ADropInSqlSyntaxGetsEqualAndReadsADateByItsShortForm",
     with({}, 1),
     {dropValue(3), drop("At; 9:05:07")},
     {{"Born", "Equal", "2000/01/01", "AND"}, {"At", "Equal", "09:05:07", "DONE"}},
     0},
    {"ADropInRecordFilterSyntaxFormatsADateNumber",
     {},
     {drop("Born;72687"), drop("At;3270701")},
     {{"Born", "Equal", "2000/01/01", "AND"}, {"At", "Equal", "09:05:07", "DONE"}},
     0},
    {"DropsThatAddNothingChangeNoRowButClearSaved",
     with({kA, kB}),
     {drop("Name Smith"), drop("Nobody;x"), drop(""), drop("name;x")},
     {rA, rB},
     0},
    {"InsertKeepsSaved",
     with({kB}),
     join({{insert()}, fill("Num", "Equal", "4", "DONE")}),
     {{"City", "Begins With", "Ber", "AND"}, {"Num", "Equal", "4", "DONE"}},
     1},
    {"TheListsKeysStartNothingWhileARowIsEdited",
     with({kA, kB}),
     {insert(), pick("Num"), insert(), doubleClick(1), key(kEnter), key(kEnter), type("9"),
      key(kEnter)},
     {rA, {"City", "Begins With", "Ber", "AND"}, {"Num", "", "9", "DONE"}},
     1},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// A failure then shows the case's name rather than the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Does as the person would, step by step, in the host window w.
void perform(display::ScriptedUser& user, rt::WindowHandle w, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        switch (s.what) {
            case Do::Insert:
                user.pressKey(w, filterhost::kFilterList, rt::kKeyInsert);
                break;
            case Do::DoubleClick:
                user.doubleClickRow(w, filterhost::kFilterList, s.row);
                break;
            case Do::Delete:
                // With row 0 no selection is made, so the handler reads 0 as the selected row and
                // leaves the switch before it touches the queue or Saved.
                if (s.row != 0) user.selectRow(w, filterhost::kFilterList, s.row);
                user.pressKey(w, filterhost::kFilterList, rt::kKeyDelete);
                break;
            case Do::Select:
                user.selectRow(w, filterhost::kFilterList, s.row);
                break;
            case Do::Key:
                // Keys, typed text and picks go to whichever control has the focus, so a step's
                // effect depends on the steps before it. One missing key shifts all later input to
                // the wrong editor.
                user.pressKeyOnFocus(w, s.key);
                break;
            case Do::Type:
                user.typeOnFocus(w, s.text);
                break;
            case Do::Pick:
                user.pick(w, user.focused(w), s.text);
                break;
            case Do::Drop:
                user.drop(w, filterhost::kFilterList, s.text);
                break;
            case Do::DropValue:
                // Rows are counted from 1 and the vector from 0. A row outside the value list
                // throws from at() instead of dropping some other text.
                user.drop(w, filterhost::kFilterList,
                          user.cells(w, filterhost::kValueList).at(s.row - 1).at(0));
                break;
        }
    }
}

class FilterEditing : public testing::TestWithParam<Case> {};

TEST_P(FilterEditing, RowsAndSavedAfterward) {
    const Case& c = GetParam();
    // Each case gets its own directory and settings file, so no query stored by one case can be
    // seen by another.
    files::testing::TempDir dir;
    filterhost::Knobs knobs = c.knobs;
    knobs.iniFile = (dir.path() / "Host.INI").string();
    display::ScriptedUser user;
    display::Journal journal;
    filterhost::Scene scene(journal, knobs);
    // The lambda refers to the local scene, so the thread has to be joined before this function's
    // locals are destroyed.
    const rt::LONG thread = rt::startThread([&] { scene.body(); });
    // The program runs on its own thread, and the window may be looked up only after it reports
    // ready.
    ASSERT_TRUE(journal.await("ready"));
    const rt::WindowHandle w = user.window("FILTERHOST$WINDOW");
    perform(user, w, c.steps);
    // The rows and Saved are read only after this, since the steps take effect on the program's
    // thread.
    user.settle();
    EXPECT_EQ(user.cells(w, filterhost::kFilterList), c.rows);
    EXPECT_EQ(int{scene.filter->Saved}, c.saved);
    // No edit is left running: no editor on the window, the list has the focus.
    auto shown = display::HeadlessDisplay::instance()->window(w);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->created.empty());
    // 0 means that no column is being edited, which tells a finished edit from one whose controls
    // merely disappeared.
    EXPECT_EQ(scene.filter->EIP->EditColumn(), 0);
    // The order matters: closing the window lets the program end, "ended" confirms it, and only
    // then can the join return.
    user.close(w);
    EXPECT_TRUE(journal.await("ended"));
    rt::joinThread(thread);
}

// The case names become test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(EdgeCases, FilterEditing, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

// The host window with its program on a thread of its own; closed at the end.
struct Host {
    // withFile runs while the members are still being initialised and reads dir, which is
    // therefore declared ahead of scene.
    explicit Host(filterhost::Knobs knobs = {}) : scene(journal, withFile(std::move(knobs))) {
        thread = rt::startThread([this] { scene.body(); });
        EXPECT_TRUE(journal.await("ready"));
        w = user.window("FILTERHOST$WINDOW");
    }
    ~Host() {
        // A test may have closed the window itself, and then only the wait and the join remain.
        // The join must come before the members go, because the thread is running scene's body.
        if (rt::isOpen(w)) user.close(w);
        EXPECT_TRUE(journal.await("ended"));
        rt::joinThread(thread);
    }
    filterhost::Knobs withFile(filterhost::Knobs k) {
        k.iniFile = (dir.path() / "Host.INI").string();
        return k;
    }
    Cells rows() { return user.cells(w, filterhost::kFilterList); }
    // Counts the controls created while the window runs, which here are the editors. A window that
    // no longer exists also gives 0, so the count alone does not prove that the window is open.
    std::size_t editors() {
        auto shown = display::HeadlessDisplay::instance()->window(w);
        return shown ? shown->created.size() : 0;
    }

    // The order of these members is part of the design: scene is built from journal and from a
    // path in dir, so both must come before it, and in reverse they outlive it.
    files::testing::TempDir dir;
    display::ScriptedUser user;
    display::Journal journal;
    filterhost::Scene scene;
    rt::LONG thread = 0;
    rt::WindowHandle w = 0;
};

// The three drop lists alert Shift+Tab, Enter and Esc in slots 2 to 4 and leave
// slot 1 empty, so Tab on one changes nothing; each shows its queue, the operators
// by name only, with a vertical scroll bar.
TEST(FilterColumnEditors, AlertAllButTabAndShowTheirQueues) {
    Host h(with({kB}));
    h.user.pressKey(h.w, filterhost::kFilterList, rt::kKeyInsert);
    // One edit creates all four editors at once: column, operator, value and connector. The value
    // editor is left out of the loop below because it is not one of the drop lists.
    ASSERT_EQ(h.editors(), 4u);
    const int column = h.user.focused(h.w);
    ASSERT_EQ(column, h.scene.filter->ColEditClass->GetFEQ());
    const int drops[] = {column, h.scene.filter->ColOpeClass->GetFEQ(),
                         h.scene.filter->ConEditClass->GetFEQ()};
    for (int feq : drops) {
        ASSERT_NE(feq, 0);
        EXPECT_EQ(h.user.propertyLong(h.w, feq, rt::prop::kAlertKey, 1), 0) << feq;
        EXPECT_EQ(h.user.propertyLong(h.w, feq, rt::prop::kAlertKey, 2), rt::kKeyShiftTab);
        EXPECT_EQ(h.user.propertyLong(h.w, feq, rt::prop::kAlertKey, 3), rt::kKeyEnter);
        EXPECT_EQ(h.user.propertyLong(h.w, feq, rt::prop::kAlertKey, 4), rt::kKeyEsc);
        EXPECT_EQ(h.user.propertyLong(h.w, feq, rt::prop::kVScroll), 1);
    }
    EXPECT_EQ(h.user.cells(h.w, drops[0]), (Cells{{"Name"}, {"City"}, {"Num"}, {"Born"}, {"At"}}));
    const Cells ops = h.user.cells(h.w, drops[1]);
    // Guards the index 4 used below, where a shorter list would be read past its end.
    ASSERT_GE(ops.size(), 5u);
    EXPECT_EQ(ops[0], std::vector<std::string>{"Begins With"});
    EXPECT_EQ(ops[4], std::vector<std::string>{"Equal"});
    EXPECT_EQ(h.user.cells(h.w, drops[2]).at(6), std::vector<std::string>{"DONE"});
    h.user.pressKeyOnFocus(h.w, rt::kKeyTab);
    EXPECT_EQ(h.user.focused(h.w), column) << "Tab moved on from the column editor";
    h.user.pressKeyOnFocus(h.w, rt::kKeyEsc);
    // Insert had turned the only row's DONE into AND. Esc cancels the new row, and addRow puts the
    // terminator back, so the list ends exactly as it began.
    EXPECT_EQ(h.editors(), 0u);
    EXPECT_EQ(h.rows(), Cells{rB});
}

// With the editors' numbers in ColumnOpe, ValueEntry and ConnectOpe, accepting
// one of those columns stores the row and takes its editor away: the edit goes on
// in the next column, so picking and typing alone fill the row.
TEST(FilterAccepted, RemovesTheAcceptedColumnsEditorAndTheEditGoesOn) {
    filterhost::Knobs knobs;
    knobs.tellEditorNumbers = true;
    Host h(knobs);
    h.user.doubleClickRow(h.w, filterhost::kFilterList, 0);
    const int column = h.user.focused(h.w);
    h.user.pick(h.w, column, "Num");
    EXPECT_EQ(h.user.focused(h.w), column) << "the column name is not one of the three";
    // The column's name editor is not removed on acceptance, so this one still needs Enter to move
    // on. The three after it do not.
    h.user.pressKeyOnFocus(h.w, rt::kKeyEnter);
    const int ops = h.user.focused(h.w);
    h.user.pick(h.w, ops, "Equal");
    EXPECT_FALSE(rt::hasControl(h.w, ops)) << "the operator editor stayed";
    EXPECT_EQ(h.user.focused(h.w), h.scene.filter->ColValueClass->GetFEQ());
    h.user.typeOnFocus(h.w, "12");
    // This one pick does three things: it stores the connector, removes the last editor and, being
    // DONE, ends the add-row loop.
    h.user.pick(h.w, h.user.focused(h.w), "DONE");
    EXPECT_EQ(h.editors(), 0u);
    EXPECT_EQ(h.rows(), (Cells{{"Num", "Equal", "12", "DONE"}}));
}

// An accepted event with control numbers nobody set (0) matches none of the three:
// the row is not written over.
TEST(FilterAccepted, NumbersStillZeroMatchNothing) {
    CFilterList f;
    f.FilterQ->push(kA);
    ASSERT_TRUE(f.FilterQ->get(1));
    // The change is made in the buffer only. If 0 were allowed to match ColumnOpe, which is also
    // 0, the handler's put would write "changed" over "Smith" in row 1.
    f.FilterQ->buffer.Value = "changed";
    EXPECT_EQ(f.onAccepted(), 0);
    EXPECT_EQ(f.FilterQ->row(1).Value.str(), "Smith");
}

// Destroyed while its window stays open, the filter list takes its handlers with
// it: the list's keys, double-clicks and drops reach no handler (under the address
// sanitizer a handler on the freed object would be reported).
TEST(FilterLife, DestructionUnregistersTheHandlers) {
    Host h(with({kA, kB}));
    h.user.press(h.w, "?DESTROY");
    // The input below must wait for this, or it could still reach a living object and prove
    // nothing.
    ASSERT_TRUE(h.journal.await("destroyed"));
    h.user.pressKey(h.w, filterhost::kFilterList, rt::kKeyInsert);
    h.user.doubleClickRow(h.w, filterhost::kFilterList, 0);
    h.user.drop(h.w, filterhost::kFilterList, "Name;x");
    h.user.pressKey(h.w, filterhost::kFilterList, rt::kKeyDelete);
    h.user.settle();
    EXPECT_EQ(h.editors(), 0u);
    EXPECT_TRUE(h.rows().empty());
    // The window has to be open still: on a closed one the keys and drops would reach no handler
    // in any case.
    EXPECT_TRUE(rt::isOpen(h.w));
}

// A second RegisterEvents registers nothing more: one drop adds one row, one
// Insert offers one row, and Esc ends it.
TEST(FilterLife, ASecondRegisterEventsAddsNoHandler) {
    filterhost::Knobs knobs = with({kB});
    knobs.registerTwice = true;
    Host h(knobs);
    // Registered twice, the drop handler would run twice and leave a third row, with the first Num
    // row turned to AND.
    h.user.drop(h.w, filterhost::kFilterList, "Num;1");
    EXPECT_EQ(h.rows(),
              (Cells{{"City", "Begins With", "Ber", "AND"}, {"Num", "Equal", "1", "DONE"}}));
    h.user.pressKey(h.w, filterhost::kFilterList, rt::kKeyInsert);
    h.user.pressKeyOnFocus(h.w, rt::kKeyEsc);
    EXPECT_EQ(h.editors(), 0u);
    // The cancelled Insert keeps both rows: Num goes from DONE to AND when the new row is offered,
    // and back to DONE on Esc.
    EXPECT_EQ(h.rows().size(), 2u);
    EXPECT_EQ(h.scene.filter->EIP->EditColumn(), 0);
}

// The whole road in the host window: rows made by double-click, picks and typing,
// a row inserted and deleted, a value dropped and deleted, the filter saved through
// "Query Name", the rows deleted, and the query loaded through "Query List": the
// file holds the query as stored, and the filter is the one it was.
TEST(FilterHostSession, EditSaveAndLoadAsAPersonWould) {
    Host h;
    // Ends with the two rows it started from. Deleting City hands DONE back to Num; the drop turns
    // Num to AND and appends a third row; deleting that one returns DONE to Num again.
    perform(h.user, h.w,
            join({{doubleClick(0)},
                  fill("Name", "Begins With", "smi", "AND"),
                  fill("Num", "Between", "1,5", "DONE"),
                  {insert()},
                  fill("City", "Contains", "e", "DONE"),
                  {del(3), dropValue(1), del(3)}}));
    const Cells rows = {{"Name", "Begins With", "smi", "AND"}, {"Num", "Between", "1,5", "DONE"}};
    ASSERT_EQ(h.rows(), rows);
    // Taken before saving, so that the loaded query can be compared by its expression as well as
    // by its rows.
    const std::string before = h.scene.filter->IFilter->GetFilter();
    EXPECT_EQ(std::string(rt::clip(before)),
              "( MATCH(upper(NAME) , 'SMI*') AND INRANGE(NUM, 1, 5))")
        << "not the expression of the two rows";

    h.user.press(h.w, "?SAVE");
    const rt::WindowHandle name = h.user.window("Query Name");
    h.user.type(name, "?SQUERY", "Q1");
    h.user.press(name, "?BTNOK");
    // The file is opened only after the program reports the save, because it is written on the
    // other thread.
    ASSERT_TRUE(h.journal.await("saved"));
    std::ifstream in(h.dir.path() / "Host.INI");
    const std::string file{std::istreambuf_iterator<char>(in), {}};
    // The value 1,5 is stored as [1,5], since a comma also separates the four fields of an entry.
    // Loading has to take the brackets off again for the rows to match.
    EXPECT_EQ(file,
              "[APP_BROWSE_QUERIES]\nENTRIES=1\nENTRY_1=Q1\n\n"
              "[APP_BROWSE_Q1]\nEntries=2\nENTRY_1=Name,Begins With,smi,AND\n"
              "ENTRY_2=Num,Between,[1,5],DONE\n");

    // Row 1 is deleted twice because the second row moves up after the first delete. With the list
    // empty, whatever appears after loading must come from the file.
    perform(h.user, h.w, {del(1), del(1)});
    ASSERT_TRUE(h.rows().empty());
    h.user.press(h.w, "?LOAD");
    h.user.doubleClickRow(h.user.window("Query List"), "?LIST1", 1);
    ASSERT_TRUE(h.journal.await("loaded"));
    h.user.settle();
    EXPECT_EQ(h.rows(), rows);
    EXPECT_EQ(h.scene.filter->IFilter->GetFilter(), before);
    EXPECT_EQ(h.scene.filter->CurrentQuery.str(), "Q1");
}

}  // namespace
