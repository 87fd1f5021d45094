// Controls made at run time (numbering, destroying, drop lists with a format and a
// variable), key presses the program queues, handlers registered for a window's
// events, and double-clicks on a list without rows. Each test runs the loop on its
// own thread, which owns the window, with the null display.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/runtime/display.h"
#include "platform/runtime/events.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/window.h"

namespace {

using rt::Event;
using rt::LONG;
using rt::LoopAction;

// The event a test posts behind the ones it checks, so that its loop breaks after they have been
// delivered. A loop on a window that stays open needs it to return.
constexpr LONG kStop = 900;

struct Op {
    rt::FixedString<12> name;
    rt::FixedString<20> sign;
};
// The order here gives the field numbers that list formats use: O:NAME is 1 and O:SIGN is 2, so
// "#2#" in a format picks the sign and "#3#" is refused.
inline constexpr rt::FieldDesc kOpFields[] = {
    rt::fieldOf<rt::FixedString<12>>("O:NAME", offsetof(Op, name)),
    rt::fieldOf<rt::FixedString<20>>("O:SIGN", offsetof(Op, sign))};
// The pointer is not read; its type alone selects this table for Op records.
rt::FieldTable recordFields(const Op*) {
    return kOpFields;
}

// An event cut down to the three values the tests compare. An event posted without a control logs
// control 0, as in {700, 0, 0}.
struct Seen {
    LONG number;
    LONG control = 0;
    int key = 0;
    friend bool operator==(const Seen&, const Seen&) = default;
    // Lets a failed EXPECT_EQ on a Log print its entries readably.
    friend std::ostream& operator<<(std::ostream& os, const Seen& s) {
        return os << "{" << s.number << ", " << s.control << ", " << s.key << "}";
    }
};
using Log = std::vector<Seen>;

// Controls: 1 list (two columns), 2 a button.
std::shared_ptr<const rt::WindowDef> hostDef() {
    // The two controls built here are why the first one created at run time is expected to get
    // number 3.
    return std::make_shared<const rt::WindowDef>(rt::WindowBuilder("HOST$WINDOW", "Host")
                                                     .list("?LIST")
                                                     .at(0, 0, 100, 60)
                                                     .format("40L~Name~@s12@40L~Sign~@s20@")
                                                     .button("?OK", "OK")
                                                     .build());
}
constexpr int kList = 1, kOk = 2;

// Runs the window's loop until kStop and returns the events before it in order of delivery. The
// events of opening and gaining focus are left out, so a test's first run compares like its later
// ones.
Log runLogging(rt::WindowHandle w) {
    Log log;
    rt::runEventLoop(w, [&](const Event& e) {
        // Tested before logging, so kStop itself does not show up in a log.
        if (e.number == kStop) return LoopAction::Break;
        if (e.number != rt::kEventOpenWindow && e.number != rt::kEventGainFocus)
            log.push_back({e.number, e.control, e.keyCode});
        return LoopAction::Continue;
    });
    return log;
}

class CreatedTest : public testing::Test {
protected:
    void SetUp() override {
        // The first pair fixes the element type for the braced ones after it. The rows become 1
        // "=", 2 "<" and 3 ">", which the selection tests rely on.
        for (auto [n, s] : {std::pair{"Equal", "="}, {"Less", "<"}, {"Greater", ">"}})
            ops.push({rt::FixedString<12>(n), rt::FixedString<20>(s)});
        w = rt::openWindow(hostDef(), rt::Bindings().use(kList, ops));
    }
    // Runs before the fixture's members are destroyed, so the window is closed while the queue
    // bound to its list still exists.
    void TearDown() override { rt::closeWindow(w); }
    // Can be called several times in a test: each call posts its own kStop and returns what was
    // delivered since the previous run.
    Log run() {
        rt::postToWindow(w, kStop);
        return runLogging(w);
    }

    rt::Queue<Op> ops;
    rt::WindowHandle w = 0;
};

// Numbers keep counting up after a control is destroyed: 3 and 4 are given, 3 is destroyed, and
// the next is 5. An old number therefore cannot come to mean another control.
TEST_F(CreatedTest, NumbersLieAboveTheStructureAndAreNeverGivenTwice) {
    const int a = rt::createControl(w, rt::ControlKind::Entry);
    const int b = rt::createControl(w, rt::ControlKind::DropList);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);
    rt::destroyControl(w, a);
    EXPECT_FALSE(rt::hasControl(w, a));
    EXPECT_EQ(rt::createControl(w, rt::ControlKind::Entry), 5);
    rt::destroyControl(w, kList);  // the structure's controls stay
    EXPECT_TRUE(rt::hasControl(w, kList));
    // Two different refusals: a kind that cannot be created this way throws, while a handle
    // without a window gives 0.
    EXPECT_THROW(rt::createControl(w, rt::ControlKind::Button), rt::WindowError);
    EXPECT_EQ(rt::createControl(w + 1000, rt::ControlKind::Entry), 0);
}

TEST_F(CreatedTest, AnEntryTakesItsVariableUnderItsPicture) {
    rt::LONG amount = 12;
    const int e = rt::createControl(w, rt::ControlKind::Entry);
    // The refused picture must leave the entry unbound but usable, since the next line binds the
    // same variable to it.
    EXPECT_THROW(rt::bindVariable(w, e, amount, "@x9"), rt::WindowError);
    rt::bindVariable(w, e, amount, "@n5");
    EXPECT_EQ(rt::getProperty(w, e, rt::prop::kText), "12");
    // Typing is queued input, so amount is compared after the loop has run and taken the text.
    rt::input::typeText(w, e, "40");
    EXPECT_EQ(run(), (Log{{rt::kEventAccepted, e, 0}}));
    EXPECT_EQ(amount, 40);
    rt::setProperty(w, e, rt::prop::kReadOnly, 1);
    rt::input::typeText(w, e, "50");  // read-only: not taken
    EXPECT_EQ(run(), Log{});
    EXPECT_EQ(amount, 40);
}

// Typed text and posted events wait in the queue until the loop runs. Destroying the control
// before that must discard those aimed at it (the text and 700) and keep those for others (701 for
// the button).
TEST_F(CreatedTest, DestroyingDropsItsQueuedEventsAndGivesTheFocusToItsList) {
    rt::FixedString<12> text;
    const int e = rt::createControl(w, rt::ControlKind::Entry);
    rt::bindVariable(w, e, text);
    // Placing the entry over a cell ties it to the list, which is what sends the focus there when
    // the entry goes.
    rt::placeOverCell(w, e, kList, 2, 2);
    rt::setFocus(w, e);
    rt::input::typeText(w, e, "lost");
    rt::postToWindow(w, 700, e);
    rt::postToWindow(w, 701, kOk);
    rt::destroyControl(w, e);
    // Checked before the loop runs: the focus has to move inside destroyControl itself.
    EXPECT_EQ(rt::focus(w), kList);
    EXPECT_EQ(run(), (Log{{701, kOk, 0}}));
    EXPECT_EQ(text, rt::FixedString<12>());
}

TEST_F(CreatedTest, ADropListShowsItsQueueThroughItsFormatAndChoosingFillsItsVariable) {
    rt::FixedString<20> sign;
    const int d = rt::createControl(w, rt::ControlKind::DropList);
    rt::setListQueue(w, d, ops);
    EXPECT_THROW(rt::setListFormat(w, d, "40L#3#"), rt::WindowError);  // no field 3
    EXPECT_THROW(rt::setListFormat(w, d, "40X"), rt::WindowError);
    // A valid format is still accepted after the two refused ones. The single column shows field
    // 2, the sign, so that is the value a choice puts into the bound variable.
    rt::setListFormat(w, d, "40L~Sign~@s20@#2#");
    EXPECT_EQ(rt::getProperty(w, d, rt::prop::kColumnHeader, 1), "Sign");
    rt::bindVariable(w, d, sign);
    rt::setProperty(w, d, rt::prop::kVScroll, 1);
    EXPECT_EQ(rt::getPropertyLong(w, d, rt::prop::kVScroll), 1);
    // Row 3 holds ">". The choice reaches the variable once the loop takes it, so run() comes
    // before the comparison.
    rt::input::selectRow(w, d, 3);
    const Log log = run();
    EXPECT_EQ(sign, rt::FixedString<20>(">"));
    EXPECT_EQ(log, (Log{{rt::kEventNewSelection, d, rt::kKeyMouseLeft},
                        {rt::kEventAccepted, d, rt::kKeyMouseLeft}}));
    EXPECT_EQ(rt::getPropertyLong(w, d, rt::prop::kSelected), 3);

    // The program sets the variable: the row showing it is selected, or none.
    sign = "<";
    // A plain assignment to the variable goes unnoticed until redisplay compares it with the rows:
    // "<" is found in row 2, while "?" is in no row and gives 0.
    rt::redisplay(w);
    EXPECT_EQ(rt::getPropertyLong(w, d, rt::prop::kSelected), 2);
    sign = "?";
    rt::redisplay(w);
    EXPECT_EQ(rt::getPropertyLong(w, d, rt::prop::kSelected), 0);

    // Read-only, it takes no choice.
    rt::setProperty(w, d, rt::prop::kReadOnly, 1);
    rt::input::selectRow(w, d, 1);
    EXPECT_EQ(run(), Log{});
    EXPECT_EQ(sign, rt::FixedString<20>("?"));
}

// A queued key goes to whichever control has the focus when the key is taken, not when it was
// queued. Were Tab tied to a, the log would hold 700 alone, because a does not alert that key.
TEST_F(CreatedTest, AQueuedKeyComesAfterQueuedEventsOnTheControlFocusedThen) {
    const int a = rt::createControl(w, rt::ControlKind::DropList);
    const int b = rt::createControl(w, rt::ControlKind::DropList);
    rt::setProperty(w, b, rt::prop::kAlertKey, rt::kKeyTab, 1);
    rt::setFocus(w, a);
    rt::postToWindow(w, 700);
    rt::queueKeyPress(w, rt::kKeyTab);  // a has the focus now, but b when it is taken
    rt::setFocus(w, b);
    rt::queueKeyPress(w, rt::kKeyEsc);  // not alerted on b: nothing
    EXPECT_EQ(run(), (Log{{700, 0, 0},
                          {rt::kEventPreAlertKey, b, rt::kKeyTab},
                          {rt::kEventAlertKey, b, rt::kKeyTab}}));
    rt::setFocus(w, a);
    rt::queueKeyPress(w, rt::kKeyTab);  // a does not alert Tab: nothing, the focus stays
    EXPECT_EQ(run(), Log{});
    EXPECT_EQ(rt::focus(w), a);
}

// What the handlers get through their void pointer. They and the loop append to the same names, so
// one vector shows the order in which they ran. The other members steer first: the level it
// returns, and whether it unregisters second or closes the window while handling.
struct Calls {
    std::vector<std::string> names;
    int level = 0;
    rt::WindowHandle w = 0;
    bool unregisterSecond = false;
    bool close = false;
};
int first(void* o);
// Declared ahead because first takes its address to unregister it.
int second(void* o);
int first(void* o) {
    auto* c = static_cast<Calls*>(o);
    c->names.push_back("first " + std::to_string(rt::event()));
    // Names no control, as in the registration of second that it is meant to remove.
    if (c->unregisterSecond) rt::unregisterEvent(rt::kEventAccepted, &second, o, c->w);
    if (c->close) rt::closeWindow(c->w);
    // The level is read from the caller's object, not the window, so it is still valid after
    // closeWindow above.
    return c->level;
}
int second(void* o) {
    static_cast<Calls*>(o)->names.push_back("second " + std::to_string(rt::event()));
    return 0;
}

TEST_F(CreatedTest, RegisteredHandlersRunFirstInOrderAndOnce) {
    Calls calls;
    calls.w = w;
    rt::registerEvent(rt::kEventAccepted, &first, &calls, w);
    // Bound to one control, where first is registered for the whole window; a press of that button
    // reaches both, in the order of registration.
    rt::registerEvent(rt::kEventAccepted, &second, &calls, w, kOk);
    rt::registerEvent(rt::kEventAccepted, &first, &calls, w);            // kept once
    rt::registerEvent(rt::kEventNewSelection, &second, &calls, w, kOk);  // another control's
    rt::input::press(w, kOk);
    // On a plain list a choice gives the new selection (3) without an accepted event, so first,
    // registered for accepted, must not run a second time.
    rt::input::selectRow(w, kList, 1);
    Log log;
    rt::postToWindow(w, kStop);
    rt::runEventLoop(w, [&](const Event& e) {
        if (e.number == kStop) return LoopAction::Break;
        if (e.number == rt::kEventAccepted || e.number == rt::kEventNewSelection)
            calls.names.push_back("loop " + std::to_string(e.number));
        return LoopAction::Continue;
    });
    EXPECT_EQ(calls.names, (std::vector<std::string>{"first 1", "second 1", "loop 1", "loop 3"}));
}

// The handler's return value decides what follows: 0 and 1 let the next handler and the loop see
// the event, 5 stops this event but the loop goes on to 900, and 3 returns from the loop before
// 900 is delivered.
TEST_F(CreatedTest, LevelsOfRegisteredHandlers) {
    struct Row {
        int level;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {0, {"first 1", "second 1", "loop 1", "loop 900"}},
        {1, {"first 1", "second 1", "loop 1", "loop 900"}},
        {5, {"first 1", "loop 900"}},  // handled: the rest and the loop's own handling skipped
        {3, {"first 1"}},              // the loop ends
    };
    for (const Row& r : rows) {
        Calls calls;
        calls.w = w;
        calls.level = r.level;
        rt::registerEvent(rt::kEventAccepted, &first, &calls, w);
        rt::registerEvent(rt::kEventAccepted, &second, &calls, w);
        rt::input::press(w, kOk);
        rt::postToWindow(w, kStop);
        rt::runEventLoop(w, [&](const Event& e) {
            calls.names.push_back("loop " + std::to_string(e.number));
            return e.number == kStop ? LoopAction::Break : LoopAction::Continue;
        });
        // The registrations hold a pointer to this pass's calls, so they must be removed before it
        // goes out of scope; otherwise the next pass would also run handlers on a dead object.
        rt::unregisterEvent(rt::kEventAccepted, &first, &calls, w);
        rt::unregisterEvent(rt::kEventAccepted, &second, &calls, w);
        // The open and focus events of the first pass are not counted.
        std::erase_if(calls.names,
                      [](const std::string& s) { return s == "loop 515" || s == "loop 518"; });
        EXPECT_EQ(calls.names, r.expected) << "level " << r.level;
        run();  // drains what a loop ended early left queued
    }
}

TEST_F(CreatedTest, UnregisteringOrClosingInsideAHandlerTakesEffectAtOnce) {
    Calls calls;
    calls.w = w;
    // second is removed while the first press is still being handled, and must not run even for
    // that event. Two presses therefore give "first 1" twice.
    calls.unregisterSecond = true;
    rt::registerEvent(rt::kEventAccepted, &first, &calls, w);
    rt::registerEvent(rt::kEventAccepted, &second, &calls, w);
    rt::input::press(w, kOk);
    rt::input::press(w, kOk);
    run();
    EXPECT_EQ(calls.names, (std::vector<std::string>{"first 1", "first 1"}));

    Calls closing;
    closing.w = w;
    closing.close = true;
    // The earlier registration of first is still in place, but it writes to calls, so
    // closing.names shows just the handlers added here.
    rt::registerEvent(rt::kEventAccepted, &first, &closing, w, kOk);
    rt::registerEvent(rt::kEventAccepted, &second, &closing, w, kOk);
    rt::input::press(w, kOk);
    bool loopSawIt = false;
    // No kStop is posted: this loop returns because the handler closes the window. Neither second
    // nor the loop's own function may see the event after that.
    rt::runEventLoop(w, [&](const Event& e) {
        if (e.number == rt::kEventAccepted) loopSawIt = true;
        return LoopAction::Continue;
    });
    EXPECT_EQ(closing.names, (std::vector<std::string>{"first 1"}));
    EXPECT_FALSE(loopSawIt);
    EXPECT_FALSE(rt::isOpen(w));
}

TEST_F(CreatedTest, AControlsRegistrationsEndWithIt) {
    Calls calls;
    const int d = rt::createControl(w, rt::ControlKind::DropList);
    rt::setListQueue(w, d, ops);
    rt::registerEvent(rt::kEventAccepted, &second, &calls, w, d);
    rt::destroyControl(w, d);
    // The new list gets a new number, so a registration left from d must not apply to it. Choosing
    // a row in a drop list gives an accepted event, which would expose one that did.
    const int again = rt::createControl(w, rt::ControlKind::DropList);
    rt::setListQueue(w, again, ops);
    rt::input::selectRow(w, again, 1);
    run();
    EXPECT_TRUE(calls.names.empty());
}

TEST(DoubleClickTest, OnAListWithoutRowsGivesTheKeyWithNoRowSelected) {
    rt::Queue<Op> none;
    // With the double-click alerted the list gives the alert pair instead of the accepted event;
    // without it, accepted alone. Either way the key is reported.
    for (bool alerted : {true, false}) {
        rt::WindowBuilder b("EMPTY$WINDOW", "Empty");
        b.list("?LIST").at(0, 0, 100, 60).format("40L@s12@");
        if (alerted) b.alert(rt::kKeyMouseLeft2);
        const rt::WindowHandle w = rt::openWindow(std::make_shared<const rt::WindowDef>(b.build()),
                                                  rt::Bindings().use(1, none));
        // Row 1 is asked for but does not exist: the selected row and the mouse row both read 0,
        // while the zone still says the click fell among the rows.
        rt::input::doubleClickRow(w, 1, 1);
        rt::postToWindow(w, kStop);
        const Log log = runLogging(w);
        const Log expected = alerted
                                 ? Log{{rt::kEventPreAlertKey, 1, 5}, {rt::kEventAlertKey, 1, 5}}
                                 : Log{{rt::kEventAccepted, 1, 5}};
        EXPECT_EQ(log, expected) << "alerted " << alerted;
        EXPECT_EQ(rt::getPropertyLong(w, 1, rt::prop::kSelected), 0);
        EXPECT_EQ(rt::getPropertyLong(w, 1, rt::prop::kMouseDownRow), 0);
        EXPECT_EQ(rt::getPropertyLong(w, 1, rt::prop::kMouseDownZone), rt::kZoneRows);
        rt::closeWindow(w);
    }
}

}  // namespace
