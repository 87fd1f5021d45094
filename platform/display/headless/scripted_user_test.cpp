// A small program run on its own runtime thread, driven by the scripted user as a
// person would: buttons, menu items, rows, entries bound through pictures, header
// clicks with modifiers, double-clicks, drops, message boxes, timers, a nested
// window, and what the headless display shows meanwhile.
#include "platform/display/headless/scripted_user.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <future>
#include <string>
#include <vector>

#include "platform/runtime/fixed_string.h"
#include "platform/runtime/resources.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"

namespace {

using display::Modifier;
using display::ScriptedUser;
using rt::LONG;
using rt::LoopAction;

struct Person {
    LONG id;
    rt::FixedString<20> name;
};
// The order of the fields gives the list its columns: P:ID fills the first column of the format
// and P:NAME the second.
inline constexpr rt::FieldDesc kPersonFields[] = {
    rt::fieldOf<LONG>("P:ID", offsetof(Person, id)),
    rt::fieldOf<rt::FixedString<20>>("P:NAME", offsetof(Person, name)),
};
// The pointer is never read; its type alone selects this table for Person.
rt::FieldTable recordFields(const Person*) {
    return kPersonFields;
}

// The order of the declarations matters, because the program uses bare numbers: ?LIST is 1, ?FIND
// 2, ?NAME 3, ?STATUS 4, ?CLOSE 5, ?ASK 6 and ?NESTED 7. Inserting a control before the end shifts
// them and breaks the handlers and the expected texts. Menu items are numbered apart, with ?BROWSE
// at -5.
rt::WindowDef peopleWindow() {
    return rt::WindowBuilder("P1$WINDOW", "People")
        .size(300, 150)
        .menubar()
        .menu("?FILE", "&File")
        .item("?EXIT", "E&xit")
        .action(rt::StdAction::Close)
        .item("?TILE", "T&ile")
        .action(rt::StdAction::Tile)
        .endMenu()
        .item("?BROWSE", "Browse && Edit")
        .list("?LIST")
        .at(4, 4, 292, 60)
        .format("30L(2)|M~ID~L(1)@n-6@80L(2)|M~Name~@s20@")
        .alert(rt::kKeyMouseLeft2)
        .entry("?FIND", "n-6b")
        .entry("?NAME", "s8")
        .text("?STATUS")
        .button("?CLOSE", "&Close")
        .action(rt::StdAction::Close)
        .button("?ASK", "&Ask")
        .button("?NESTED", "&Nested")
        .build();
}

rt::WindowDef innerWindow() {
    return rt::WindowBuilder("P2$WINDOW", "Inner").button("?OK", "&OK").defaultButton().build();
}

// Registers both windows when the test program starts, under the name that openWindow is given
// below.
const rt::ResourceRegistration kRsc("DEMO001_RSC", {peopleWindow(), innerWindow()});

// The program: a window procedure whose handler reports what happened in ?STATUS.
struct Program {
    rt::Queue<Person> people;
    LONG find = 0;
    rt::FixedString<8> name;
    int ticks = 0;

    // Runs on the runtime thread that SetUp starts and returns once the outer window's loop has
    // ended. The queue is filled before the window opens, so the first view already has its four
    // rows.
    void run() {
        for (auto [id, n] : {std::pair{1, "Ann"}, {2, "  Bob"}, {3, "Cy"}, {40, "Dee"}}) {
            people.buffer.id = id;
            people.buffer.name = n;
            people.add();
        }
        // The window works on these members directly: typed text lands in find and name, and rows
        // come from people. The Program must therefore outlive the window, which TearDown ensures
        // by joining the thread.
        const rt::WindowHandle w = rt::openWindow(
            "DEMO001_RSC", "P1$WINDOW",
            rt::Bindings().use("?LIST", people).use("?FIND", find).use("?NAME", name));
        // Alerting the three plain and modified clicks makes header clicks arrive as alert-key
        // events. The double-click is already alerted in the structure.
        for (int key : {rt::kKeyMouseLeft, rt::kKeyCtrlMouseLeft, rt::kKeyShiftMouseLeft})
            rt::setProperty(w, 1, rt::prop::kAlertKey, key, rt::prop::kAddAlertIndex);
        // Control 0 is the window, and the interval is in hundredths of a second, the unit that
        // advance() takes.
        rt::setProperty(w, 0, rt::prop::kTimer, 10);
        auto status = [w](const std::string& s) { rt::setProperty(w, 4, rt::prop::kText, s); };
        // The handler always continues, so the loop ends through the closing of the window: the
        // Close standard action or a close request.
        rt::runEventLoop(w, [&](const rt::Event& e) {
            switch (e.number) {
                case rt::kEventAccepted:
                    accepted(w, status);
                    break;
                case rt::kEventRejected:
                    status("rejected " + std::to_string(e.control));
                    break;
                case rt::kEventNewSelection:
                    status("row " + rt::getProperty(w, 1, rt::prop::kSelected));
                    break;
                case rt::kEventAlertKey:
                    status("alert " + std::to_string(rt::keyCode()) + " row " +
                           rt::getProperty(w, 1, rt::prop::kMouseDownRow) + " col " +
                           rt::getProperty(w, 1, rt::prop::kMouseDownColumn) + " zone " +
                           rt::getProperty(w, 1, rt::prop::kMouseDownZone));
                    break;
                case rt::kEventDrop:
                    status("drop " + e.text);
                    break;
                case rt::kEventTimer:
                    status("tick " + std::to_string(++ticks));
                    break;
                default:
                    break;
            }
            return LoopAction::Continue;
        });
        rt::closeWindow(w);
    }

    // Runs inside the event handler and branches on the accepted control's number. Numbers without
    // a branch of their own, such as -5 for ?BROWSE, are just reported.
    template <class Status>
    void accepted(rt::WindowHandle w, const Status& status) {
        const LONG c = rt::accepted();
        if (c == 2) {  // ?FIND: a row position
            // Positions outside 1 to the number of records leave the selection alone: with four
            // people, 2 selects Bob while 0 or 5 selects nothing.
            if (find >= 1 && find <= people.records())
                rt::setProperty(w, 1, rt::prop::kSelected, find);
            status("find " + std::to_string(find));
            // Cleared after the status is written, so the status reports the typed number while
            // the entry goes back to 0, which its picture shows as blank.
            find = 0;
        } else if (c == 3) {
            status("name " + name.str());
        } else if (c == 6) {
            // Blocks this thread until the box is answered, so the status line below stays
            // unwritten meanwhile. The runtime still counts as settled, which lets the test's
            // thread find the box and answer it.
            const int b = rt::message("Delete it?", "Confirm", rt::kButtonYes | rt::kButtonNo,
                                      rt::kButtonNo, rt::Icon::Question);
            status("answer " + std::to_string(b));
        } else if (c == 7) {
            const rt::WindowHandle inner = rt::openWindow("DEMO001_RSC", "P2$WINDOW");
            // This loop runs within the outer window's handler, so the outer event is not finished
            // until the inner button is accepted and the inner window closed. "back" is written
            // after both.
            rt::runEventLoop(inner, [](const rt::Event& e) {
                return e.number == rt::kEventAccepted ? LoopAction::Break : LoopAction::Continue;
            });
            rt::closeWindow(inner);
            status("back");
        } else {
            status("accepted " + std::to_string(c));
        }
    }
};

class ScriptedUserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The thread uses the fixture's own program, so the fixture may not go away before the
        // thread is joined.
        thread = rt::startThread([this] { program.run(); });
        ASSERT_NE(thread, 0);
        // Waits for the program to open its window, since the thread has only just been started.
        w = user.window("People");
    }
    void TearDown() override {
        // Some tests close the window themselves, and closing it again would throw. Where it is
        // still open, it must be closed first, or the join would wait on a loop that does not end.
        if (rt::isOpen(w)) user.close(w);
        EXPECT_TRUE(rt::joinThread(thread));
    }
    std::string status() { return user.shownText(w, "?STATUS"); }

    // Declared before the program and built before the thread starts, so the headless display and
    // the test clock are in place when the window opens and its timer is set.
    ScriptedUser user;
    Program program;
    LONG thread = 0;
    rt::WindowHandle w = 0;
};

TEST_F(ScriptedUserTest, TheListShowsItsRowsFormatted) {
    EXPECT_EQ(user.title(w), "People");
    EXPECT_EQ(user.cells(w, "?LIST"),
              (std::vector<std::vector<std::string>>{
                  {"1", "Ann"}, {"2", "  Bob"}, {"3", "Cy"}, {"40", "Dee"}}));
    // The list is named by its number here and by its label above; both reach the same control.
    const rt::ListView list = user.list(w, 1);
    EXPECT_EQ(list.total, 4);
    // Zero means that no row is selected at first.
    EXPECT_EQ(list.selected, 0);
    EXPECT_EQ(user.property(w, "?LIST", rt::prop::kColumnHeader, 2), "Name");
}

TEST_F(ScriptedUserTest, SelectingARowGivesANewSelection) {
    user.selectRow(w, "?LIST", 3);
    EXPECT_EQ(status(), "row 3");
    EXPECT_EQ(user.propertyLong(w, "?LIST", rt::prop::kSelected), 3);
    EXPECT_EQ(user.list(w, "?LIST").selected, 3);
}

TEST_F(ScriptedUserTest, TypingReadsTheTextThroughTheEntrysPicture) {
    user.type(w, "?FIND", " 2");
    // The typed 2 is within the four records, so the program also moves the selection to row 2.
    // The status still reads "find 2" and not "row 2": a selection set through the property gives
    // no new-selection event.
    EXPECT_EQ(status(), "find 2");
    EXPECT_EQ(user.propertyLong(w, "?LIST", rt::prop::kSelected), 2);
    EXPECT_EQ(user.shownText(w, "?FIND"), "") << "n-6b shows the 0 the program set as blank";

    user.type(w, "?NAME", "Alexandra");
    EXPECT_EQ(status(), "name Alexandr") << "s8 keeps eight characters";
    EXPECT_EQ(user.shownText(w, "?NAME"), "Alexandr");
}

TEST_F(ScriptedUserTest, TextThatDoesNotReadIsRejectedAndLosesNothing) {
    user.type(w, "?NAME", "kept");
    user.type(w, "?FIND", "two");
    // The 2 is the number of ?FIND, the control whose text was refused, not a value.
    EXPECT_EQ(status(), "rejected 2");
    // Reading the program's member from this thread relies on type() having settled, so the
    // handler is no longer running.
    EXPECT_EQ(program.find, 0);
    user.type(w, "?FIND", "1.5");
    EXPECT_EQ(status(), "rejected 2") << "a number field holds no fraction";
    EXPECT_EQ(user.shownText(w, "?NAME"), "kept");
}

TEST_F(ScriptedUserTest, HeaderClicksCarryTheirModifierAndColumn) {
    struct Case {
        Modifier modifier;
        int column;
        const char* status;
    };
    // The key code tells the modifier apart, and row 0 says the click fell on no data row.
    const Case cases[] = {{Modifier::None, 1, "alert 129 row 0 col 1 zone 2"},
                          {Modifier::Ctrl, 2, "alert 513 row 0 col 2 zone 2"},
                          {Modifier::Shift, 1, "alert 257 row 0 col 1 zone 2"}};
    for (const Case& c : cases) {
        user.clickHeader(w, "?LIST", c.column, c.modifier);
        EXPECT_EQ(status(), c.status);
    }
}

TEST_F(ScriptedUserTest, ADoubleClickOnARowIsAnAlertedKey) {
    user.doubleClickRow(w, "?LIST", 2);
    EXPECT_EQ(status(), "alert 5 row 2 col 0 zone 1");
    // The double-click also selects its row, though the status reports the alerted key last.
    EXPECT_EQ(user.propertyLong(w, "?LIST", rt::prop::kSelected), 2);
}

TEST_F(ScriptedUserTest, AMessageBoxWaitsForItsAnswer) {
    user.press(w, "Ask");
    const auto box = user.message();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, "Delete it?");
    EXPECT_EQ(box->caption, "Confirm");
    EXPECT_EQ(box->buttons, rt::kButtonYes | rt::kButtonNo);
    EXPECT_EQ(box->defaultButton, rt::kButtonNo);
    EXPECT_EQ(box->icon, rt::Icon::Question);
    EXPECT_EQ(box->thread, thread);
    EXPECT_EQ(box->owner, w);
    EXPECT_EQ(status(), "") << "the program waits";
    EXPECT_THROW(user.answer(rt::kButtonOk), display::ScriptError) << "OK is not offered";
    // The refused OK left the box waiting, so it can still be answered.
    user.answer(rt::kButtonYes);
    EXPECT_EQ(status(), "answer 2");
    EXPECT_FALSE(user.message());
}

TEST_F(ScriptedUserTest, MenuItemsAreAcceptedOrCarryOutTheirStandardAction) {
    user.press(w, "Browse & Edit");
    EXPECT_EQ(status(), "accepted -5");
    user.press(w, "?TILE");
    // The text is left from the press before, which shows that no accepted event followed for
    // ?TILE.
    EXPECT_EQ(status(), "accepted -5") << "a standard action is not the program's";
    const auto actions = display::HeadlessDisplay::instance()->actions();
    ASSERT_FALSE(actions.empty());
    // The record belongs to the process's display and may hold actions of other tests, so just the
    // newest entry is compared.
    EXPECT_EQ(actions.back(), std::make_pair(w, rt::StdAction::Tile));
    user.press(w, "Exit");
    EXPECT_FALSE(user.isOpen("People"));
}

TEST_F(ScriptedUserTest, TheCloseButtonsStandardActionClosesTheWindow) {
    user.press(w, "?CLOSE");
    EXPECT_FALSE(user.isOpen("People"));
    // The handle is stale by now, so the press fails while looking up the window and no input is
    // sent.
    EXPECT_THROW(user.press(w, "?ASK"), display::ScriptError);
}

TEST_F(ScriptedUserTest, DisabledControlsRefuseTheUser) {
    rt::setEnabled(w, 6, false);
    // The disabled button is found but the runtime refuses the press; ?NOPE below fails earlier,
    // when its name is looked up.
    EXPECT_THROW(user.press(w, "?ASK"), display::ScriptError);
    EXPECT_FALSE(user.message());
    EXPECT_THROW(user.press(w, "?NOPE"), display::ScriptError);
}

TEST_F(ScriptedUserTest, DroppedTextArrivesWithItsEvent) {
    user.drop(w, "?LIST", "Name;Smith;Jr");
    EXPECT_EQ(status(), "drop Name;Smith;Jr");
}

TEST_F(ScriptedUserTest, TimersTickOnlyWhenTheUserAdvancesThem) {
    // The interval is 10: at 9 nothing is due, one more makes 10 and the first tick, and ten more
    // make 20 and the second.
    user.advance(9);
    EXPECT_EQ(status(), "");
    user.advance(1);
    EXPECT_EQ(status(), "tick 1");
    user.advance(10);
    EXPECT_EQ(status(), "tick 2");
}

TEST_F(ScriptedUserTest, ANestedWindowRunsItsOwnLoopAndTheOuterTakesNoInputMeanwhile) {
    user.press(w, "Nested");
    // Found by its structure label here and by its title "Inner" below.
    const rt::WindowHandle inner = user.window("P2$WINDOW");
    EXPECT_NE(inner, w);
    EXPECT_EQ(rt::windowThread(inner), thread) << "on the same thread";
    EXPECT_THROW(user.selectRow(w, "?LIST", 1), display::ScriptError)
        << "the outer window takes no input while the inner one is open";
    EXPECT_THROW(user.close(w), display::ScriptError);
    // Control 0 sends Enter to the window itself, which accepts ?OK and so breaks the inner loop.
    user.pressKey(inner, 0, rt::kKeyEnter);  // the default button
    EXPECT_FALSE(user.isOpen("Inner"));
    // Had the refused selection been queued, it would run now and the status would read "row 1".
    EXPECT_EQ(status(), "back") << "nothing was kept to run once the inner window closed";
    user.selectRow(w, "?LIST", 1);
    EXPECT_EQ(status(), "row 1") << "the outer window takes input again";
}

}  // namespace
