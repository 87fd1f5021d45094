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

enum class Do { Insert, DoubleClick, Key, Type, Pick, Unregister };
struct Step {
    Do what;
    int key = 0;
    std::string text;
    rt::LONG row = 0;
};
Step insert() {
    return {Do::Insert, 0, {}, 0};
}
Step doubleClick(rt::LONG r) {
    return {Do::DoubleClick, 0, {}, r};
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
Step unregister() {
    return {Do::Unregister, 0, {}, 0};
}
constexpr int kTab = rt::kKeyTab, kShiftTab = rt::kKeyShiftTab, kEnter = rt::kKeyEnter,
              kEsc = rt::kKeyEsc;

struct Case {
    const char* name;
    eiptest::Knobs knobs;
    std::vector<Step> steps;
    Cells rows;       // the list's cells afterwards
    Lines variables;  // column, operator, value, connection variables afterwards
    Lines results;    // the journal's insert/change lines, in order
    Lines accepted;   // the journal's accepted lines, in order
};

const FilterRow kA = row("Name", "Equal", "Smith", "AND");
const FilterRow kB = row("City", "Begins With", "Ber", "OR");
const FilterRow kC = row("Age", "Not Equal", "40", "DONE");
const Cells kABC = {{"Name", "Equal", "Smith", "AND"},
                    {"City", "Begins With", "Ber", "OR"},
                    {"Age", "Not Equal", "40", "DONE"}};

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

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class EipCase : public testing::TestWithParam<Case> {};

Lines startingWith(const Lines& lines, const std::string& prefix) {
    Lines out;
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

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
    user.settle();
    EXPECT_EQ(user.cells(w, "?LIST"), c.rows);
    const Lines vars = {scene.colVar.str(), scene.opVar.str(), scene.valueVar.str(),
                        scene.connVar.str()};
    EXPECT_EQ(vars, c.variables);
    const Lines lines = journal.lines();
    Lines results = startingWith(lines, "insert ");
    for (const std::string& l : startingWith(lines, "change ")) results.push_back(l);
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
    EXPECT_EQ(scene.eip.EditColumn(), 0);
    user.close(w);
    EXPECT_TRUE(journal.await("ended"));
    rt::joinThread(thread);
}

INSTANTIATE_TEST_SUITE_P(KeySequences, EipCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

}  // namespace
