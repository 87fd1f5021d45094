// Window structures and runtime windows without an event loop: numbering, opening
// errors, numbered properties (not-open windows, clamping, read-only ones), entries
// read and written through pictures, and normal geometry.
#include "platform/runtime/window.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/display.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/resources.h"
#include "platform/runtime/threads.h"

namespace {

using rt::LONG;
using rt::WindowBuilder;

// The declaration order matches the field table below, so id is field 1 and name is field 2. The
// column tests and the "record has 2 fields" error depend on that count and order.
struct Person {
    LONG id;
    rt::FixedString<10> name;
};
// List columns refer to record fields by their place in this table, counted from 1. Each offset
// must come from the member it describes; reordering the entries changes which field a column
// shows.
inline constexpr rt::FieldDesc kPersonFields[] = {
    rt::fieldOf<LONG>("P:ID", offsetof(Person, id)),
    rt::fieldOf<rt::FixedString<10>>("P:NAME", offsetof(Person, name)),
};
// The pointer parameter is unnamed because its type alone matters: it selects the overload for
// Person. A record without such an overload can still be queued, but a list bound to it does not
// open, as case W4 shows.
rt::FieldTable recordFields(const Person*) {
    return kPersonFields;
}

// Builds the structure that the numbering, property and resource tests share. Attribute calls such
// as at, format and action apply to the control or menu item added just before them, so their
// position in the chain matters. endMenu closes ?FILE, which makes ?BROWSE a child of the bar
// instead of another entry in the File menu. Adding or moving a control or menu entry shifts the
// numbers that the tests use.
rt::WindowDef browse() {
    return WindowBuilder("P1$WINDOW", "People")
        .size(200, 100)
        .menubar("?MENUBAR")
        .menu("?FILE", "&File")
        .item("?EXIT", "E&xit")
        .action(rt::StdAction::Close)
        .separator()
        .endMenu()
        .item("?BROWSE", "Browse && Edit")
        .list("?LIST")
        .at(2, 2, 196, 60)
        .format("30L(2)|M~ID~L(1)@n-6@50L(2)|M~Name~@s10@")
        .entry("?NUMBER", "n-6b")
        .entry("?NAME", "s5")
        .progress("?BAR", 0, 100)
        .button("?CLOSE", "&Close")
        .action(rt::StdAction::Close)
        .defaultButton()
        .build();
}

TEST(WindowDefTest, ControlsCountFromOneAndMenusFromMinusOne) {
    const rt::WindowDef d = browse();
    ASSERT_EQ(d.controls.size(), 5u);
    const char* labels[] = {"?LIST", "?NUMBER", "?NAME", "?BAR", "?CLOSE"};
    // Control numbers start at 1 while the array starts at 0, hence labels[n - 1]. The streamed n
    // identifies the failing control.
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(d.control(n)->label, labels[n - 1]) << n;
    struct M {
        int number;
        rt::MenuKind kind;
        int parent;
    };
    // Menu entries are numbered downwards in the order they were built, and each parent is itself
    // a menu number. The bar has parent 0, the Exit item and the separator hang under the File
    // menu at -2, and ?BROWSE hangs under the bar at -1.
    const M menus[] = {{-1, rt::MenuKind::Bar, 0},
                       {-2, rt::MenuKind::Menu, -1},
                       {-3, rt::MenuKind::Item, -2},
                       {-4, rt::MenuKind::Separator, -2},
                       {-5, rt::MenuKind::Item, -1}};
    ASSERT_EQ(d.menus.size(), 5u);
    for (const M& m : menus) {
        ASSERT_TRUE(d.menu(m.number)) << m.number;
        EXPECT_EQ(d.menu(m.number)->kind, m.kind) << m.number;
        EXPECT_EQ(d.menu(m.number)->parent, m.parent) << m.number;
    }
    // Label lookup ignores case, and one call serves both kinds: a positive result is a control, a
    // negative one a menu entry. 0 means no match, which neither numbering can produce.
    EXPECT_EQ(d.numberOf("?browse"), -5);
    EXPECT_EQ(d.numberOf("?Close"), 5);
    EXPECT_EQ(d.numberOf("?NONE"), 0);
    EXPECT_TRUE(d.control(5)->isDefault);
}

TEST(WindowDefTest, AmpersandsMarkAccessKeysAndDoubleOnesStayAsText) {
    struct Case {
        const char* text;
        const char* shown;
        char key;
    };
    // A doubled ampersand is taken as a pair before a single one can mark a key. In "&&a&b" the
    // pair gives a literal "&", "a" is copied, and "&b" marks B, so the text is "&ab" and the key
    // 'B'. A lone ampersand at the end is dropped and marks nothing. Keys come back in upper case,
    // with '\0' for none.
    const Case cases[] = {{"&Close", "Close", 'C'},
                          {"Chan&ge", "Change", 'G'},
                          {"Browse && Edit", "Browse & Edit", '\0'},
                          {"&&a&b", "&ab", 'B'},
                          {"x&", "x", '\0'},
                          {"plain", "plain", '\0'}};
    for (const Case& c : cases) {
        EXPECT_EQ(rt::shownText(c.text), c.shown) << c.text;
        EXPECT_EQ(rt::accessKey(c.text), c.key) << c.text;
    }
}

TEST(WindowDefTest, AttributesThatDoNotFitTheControlAreRefused) {
    EXPECT_THROW(WindowBuilder("W", "").button("?B", "b").format("10L"), std::logic_error);
    EXPECT_THROW(WindowBuilder("W", "").list("?L").action(rt::StdAction::Close), std::logic_error);
    // A position needs a control to belong to, and none has been added yet.
    EXPECT_THROW(WindowBuilder("W", "").at(1, 1), std::logic_error);
    EXPECT_THROW(WindowBuilder("W", "").menubar().menubar(), std::logic_error);
    // The menu is still open when build is called. browse() makes the same kind of calls but ends
    // its menu first, and is accepted.
    EXPECT_THROW(WindowBuilder("W", "").menubar().menu("?M", "m").build(), std::logic_error);
}

class WindowTest : public ::testing::Test {
protected:
    // Each row is filled in the queue's buffer and then appended with add, giving ids 1 to 3 with
    // names "n1" to "n3". The bindings show both ways to name a control: three by label, and the
    // progress bar by its number, 4.
    void SetUp() override {
        for (LONG id : {1, 2, 3}) {
            people.buffer.id = id;
            people.buffer.name = "n" + std::to_string(id);
            people.add();
        }
        w = rt::openWindow(std::make_shared<const rt::WindowDef>(browse()),
                           rt::Bindings()
                               .use("?LIST", people)
                               .use("?NUMBER", number)
                               .use("?NAME", name)
                               .use(4, progress));
    }
    // Closing here, before the fixture's members are destroyed, ends the window while the queue
    // and variables it is bound to still exist. Tests that have already closed w rely on a
    // repeated close being harmless.
    void TearDown() override { rt::closeWindow(w); }

    // The window works on these members themselves, not on copies taken at opening: tests change
    // them directly and see the change through properties, and the reverse.
    rt::Queue<Person> people;
    LONG number = 0;
    // Longer than the five characters of the entry's s5 picture, so when a test sees text cut at
    // five, the picture did it and not the size of this string.
    rt::FixedString<8> name;
    rt::BYTE progress = 0;
    rt::WindowHandle w = 0;
};

TEST_F(WindowTest, OpensAsTheCurrentAndActiveWindow) {
    EXPECT_TRUE(rt::isOpen(w));
    EXPECT_EQ(rt::currentWindow(), w);
    EXPECT_EQ(rt::getProperty(w, 0, rt::prop::kActive), "1");
    EXPECT_EQ(rt::getPropertyLong(w, 0, rt::prop::kHandle), w);
    EXPECT_EQ(rt::windowThread(w), rt::threadNumber());
}

TEST_F(WindowTest, ANewerWindowIsCurrentUntilItCloses) {
    const rt::WindowHandle inner =
        rt::openWindow(std::make_shared<const rt::WindowDef>(WindowBuilder("P2", "Inner").build()));
    // Handles grow with each opening, so the later window has the greater one.
    EXPECT_GT(inner, w);
    EXPECT_EQ(rt::currentWindow(), inner);
    EXPECT_EQ(rt::getProperty(w, 0, rt::prop::kActive), "0");
    rt::closeWindow(inner);
    // Closing the inner window hands both roles, current and active, back to the one opened before
    // it, without a call to activate it.
    EXPECT_EQ(rt::currentWindow(), w);
    EXPECT_EQ(rt::getProperty(w, 0, rt::prop::kActive), "1");
}

// One property access: an optional set followed by a read. A control of 0 addresses the window
// itself, positive numbers address controls and negative ones menu entries.
struct PropCase {
    const char* what;
    int control;
    int property;
    // The column number for the column properties, a slot for numbered values, and 0 where the
    // property has a single value.
    int index;
    const char* set;     // nullptr: read only
    // nullptr here means the value must equal what was read before the set, which suits values
    // such as the handle that the table cannot know in advance.
    const char* expect;  // read after the set
};

TEST_F(WindowTest, PropertiesReadAndSet) {
    using namespace rt::prop;
    // The rows run in order on one open window and their effects accumulate: the range is raised
    // to 50 before the progress value 40 is set. The list has three rows and two columns, which is
    // why selecting 99 gives 3 and why a header set on column 3 still reads blank.
    const PropCase cases[] = {
        {"title", 0, kText, 0, "Renamed", "Renamed"},
        {"timer", 0, kTimer, 0, "25", "25"},
        {"negative timer is off", 0, kTimer, 0, "-5", "0"},
        {"hide window", 0, kHide, 0, "1", "1"},
        {"handle is read-only", 0, kHandle, 0, "99", nullptr},
        {"button text", 5, kText, 0, "&Done", "&Done"},
        {"menu item text", -3, kText, 0, "&Quit", "&Quit"},
        {"selected row", 1, kSelected, 0, "2", "2"},
        {"selected below 0 is 0", 1, kSelected, 0, "-3", "0"},
        {"selected past the rows is the last row", 1, kSelected, 0, "99", "3"},
        {"column 2 header", 1, kColumnHeader, 2, "Name[+]", "Name[+]"},
        {"column 3 has no header", 1, kColumnHeader, 3, "x", ""},
        {"column 2 exists", 1, kColumnExists, 2, nullptr, "1"},
        {"column 3 does not", 1, kColumnExists, 3, nullptr, ""},
        {"column 2 shows field 2", 1, kColumnField, 2, nullptr, "2"},
        {"column facts are read-only", 1, kColumnField, 1, "7", "1"},
        {"mouse state is read-only", 1, kMouseDownZone, 0, "2", "0"},
        {"progress range high", 4, kRangeHigh, 0, "50", "50"},
        {"progress value", 4, kProgress, 0, "40", "40"},
        {"other numbers are kept", 1, 0x7CFD, 0, "3", "3"},
        {"and per index", 0, 0x7900, 2, "0", "0"},
        {"unset other number", 0, 0x7901, 0, nullptr, ""},
    };
    for (const PropCase& c : cases) {
        // Read ahead of the set, because afterwards there would be no way to tell that a read-only
        // property kept its value.
        const std::string before = rt::getProperty(w, c.control, c.property, c.index);
        if (c.set) rt::setProperty(w, c.control, c.property, c.set, c.index);
        const std::string want = c.expect ? c.expect : before;
        EXPECT_EQ(rt::getProperty(w, c.control, c.property, c.index), want) << c.what;
    }
    EXPECT_EQ(progress, 40) << "the progress value lands in the bound variable";
}

TEST_F(WindowTest, SelectedRowReadsClampedWhenTheQueueShrinks) {
    // Selects the last of three rows, then removes rows behind the window's back. No redisplay
    // comes between, so the limit has to be applied when the property is read: 3 reads as 2 with
    // two rows left, and as 0 once the queue is empty.
    rt::setProperty(w, 1, rt::prop::kSelected, 3);
    // get makes row 3 the current one, and del then removes it.
    people.get(3);
    people.del();
    EXPECT_EQ(rt::getPropertyLong(w, 1, rt::prop::kSelected), 2);
    people.free();
    EXPECT_EQ(rt::getPropertyLong(w, 1, rt::prop::kSelected), 0);
}

TEST_F(WindowTest, AlertKeysFillSlotsAndIndex255Adds) {
    using rt::prop::kAlertKey;
    // Setting at index 255 puts the key in the first free slot, so these two land in slots 1 and
    // 2. The set at index 4 goes straight to that slot and leaves slot 3 empty.
    rt::setProperty(w, 1, kAlertKey, 0x81, 255);
    rt::setProperty(w, 1, kAlertKey, 0x201, 255);
    rt::setProperty(w, 1, kAlertKey, 27, 4);
    EXPECT_EQ(rt::getPropertyLong(w, 1, kAlertKey, 1), 0x81);
    EXPECT_EQ(rt::getPropertyLong(w, 1, kAlertKey, 2), 0x201);
    EXPECT_EQ(rt::getPropertyLong(w, 1, kAlertKey, 3), 0);
    EXPECT_EQ(rt::getPropertyLong(w, 1, kAlertKey, 4), 27);
    // Reading index 255 gives the number of filled slots, not the highest one: slots 1, 2 and 4
    // count as 3.
    EXPECT_EQ(rt::getPropertyLong(w, 1, kAlertKey, 255), 3);
    rt::setProperty(w, 1, kAlertKey, 13, 255);  // takes the free slot 3
    EXPECT_EQ(rt::getPropertyLong(w, 1, kAlertKey, 3), 13);
    // Setting 0 clears a slot without moving the others. Four slots were filled by now, so 3
    // remain.
    rt::setProperty(w, 1, kAlertKey, 0, 1);
    EXPECT_EQ(rt::getPropertyLong(w, 1, kAlertKey, 255), 3);
    EXPECT_EQ(rt::getPropertyLong(w, 0, kAlertKey, 255), 0) << "the window's keys are its own";
}

TEST_F(WindowTest, EntriesShowTheirVariablesThroughTheirPictures) {
    EXPECT_EQ(rt::getProperty(w, 2, rt::prop::kText), "") << "n-6b shows 0 blank";
    // The variable is changed directly and the next read formats its present value; no redisplay
    // is needed for the property to follow.
    number = -42;
    EXPECT_EQ(rt::getProperty(w, 2, rt::prop::kText), "-42");
    // Setting the text of an entry goes the other way: it is read through the picture, surrounding
    // blanks included, and the result is stored in the bound variable.
    rt::setProperty(w, 2, rt::prop::kText, " 17 ");
    EXPECT_EQ(number, 17);
    rt::setProperty(w, 2, rt::prop::kText, "seven");
    EXPECT_EQ(number, 17) << "text that does not read leaves the variable";
    rt::setProperty(w, 3, rt::prop::kText, "abcdefgh");
    EXPECT_EQ(name, "abcde") << "s5 takes five characters";
}

TEST_F(WindowTest, AWindowThatIsNotOpenIgnoresSetsAndReadsBlank) {
    // The handle stays in use after this on purpose. The sets below must neither throw nor reach
    // the bound variable, so number keeps its initial 0 despite the "5".
    rt::closeWindow(w);
    rt::setProperty(w, 0, rt::prop::kText, "x");
    rt::setProperty(w, 1, rt::prop::kSelected, 1);
    rt::setProperty(w, 2, rt::prop::kText, "5");
    EXPECT_EQ(number, 0);
    EXPECT_EQ(rt::getProperty(w, 0, rt::prop::kText), "");
    EXPECT_EQ(rt::getProperty(w, 1, rt::prop::kSelected), "");
    EXPECT_EQ(rt::geometry(w), rt::Rect{});
    EXPECT_FALSE(rt::isOpen(w));
    rt::closeWindow(w);  // a second close does nothing
}

TEST_F(WindowTest, AControlThatDoesNotExistIgnoresSets) {
    // Both signs are tried because controls and menu entries are looked up separately: the window
    // has five of each, so 9 and -9 both lie outside.
    rt::setProperty(w, 9, rt::prop::kText, "x");
    rt::setProperty(w, -9, rt::prop::kText, "x");
    EXPECT_EQ(rt::getProperty(w, 9, rt::prop::kText), "");
    EXPECT_EQ(rt::getProperty(w, -9, rt::prop::kText), "");
}

TEST_F(WindowTest, MinimisedAndMaximisedKeepTheNormalGeometry) {
    rt::setGeometry(w, {10, 20, 200, 100});
    rt::setProperty(w, 0, rt::prop::kMaximize, 1);
    rt::input::moved(w, {0, 0, 640, 480});  // the maximised size, as a display reports it
    // A size reported while the window is maximised does not replace the normal geometry, so the
    // program still reads the rectangle it set.
    EXPECT_EQ(rt::geometry(w), (rt::Rect{10, 20, 200, 100}));
    rt::setProperty(w, 0, rt::prop::kIconize, 1);
    EXPECT_EQ(rt::getProperty(w, 0, rt::prop::kMaximize), "0") << "minimising ends maximised";
    // kDefault leaves a field as it is, so only y changes here, from 20 to 30. The set also
    // reaches the normal geometry while the window is minimised.
    rt::setGeometry(w, {rt::kDefault, 30, rt::kDefault, rt::kDefault});
    EXPECT_EQ(rt::geometry(w), (rt::Rect{10, 30, 200, 100}));
    // Minimising had already ended the maximised state, so clearing it leaves a normal window, and
    // the next reported rectangle is taken as its geometry.
    rt::setProperty(w, 0, rt::prop::kIconize, 0);
    rt::input::moved(w, {5, 6, 7, 8});
    EXPECT_EQ(rt::geometry(w), (rt::Rect{5, 6, 7, 8}));
}

TEST(WindowOpenTest, FailuresNameTheWindowAndControlAndOpenNothing) {
    rt::Queue<Person> people;
    // Has no recordFields overload, which is what case W4 needs.
    struct NoTable {
        LONG n;
    };
    rt::Queue<NoTable> plain;
    LONG number = 0;
    auto def = [](rt::WindowBuilder b) { return std::make_shared<const rt::WindowDef>(b.build()); };
    struct Case {
        std::shared_ptr<const rt::WindowDef> def;
        rt::Bindings bindings;
        const char* error;
    };
    // Each case breaks one rule, and the message must say where. Positions in a format count from
    // 1: in "10L20X" the X is character 6. In W3, columns without an explicit field take the next
    // one, so the third column asks for field 3 of a two-field record. W7 and W8 name no control
    // because the binding's target was not found.
    const Case cases[] = {
        {def(WindowBuilder("W1", "").list("?L").format("10L20X")),
         {},
         "W1, control 1 (?L): column 2: expected an alignment L, R, C or D, found \"X\" at "
         "position 6"},
        {def(WindowBuilder("W2", "").entry("?E", "q9")),
         {},
         "W2, control 1 (?E): picture \"q9\" is not a picture"},
        {def(WindowBuilder("W3", "").list("?L").format("10L10L10L")),
         rt::Bindings().use("?L", people),
         "W3, control 1 (?L): column 3 shows field 3, but the record has 2 fields"},
        {def(WindowBuilder("W4", "").list("?L").format("10L")), rt::Bindings().use("?L", plain),
         "W4, control 1 (?L): the queue's record has no field table"},
        {def(WindowBuilder("W5", "").button("?B", "b")), rt::Bindings().use("?B", people),
         "W5, control 1 (?B): a queue is bound to a button"},
        {def(WindowBuilder("W6", "").list("?L")), rt::Bindings().use(1, number),
         "W6, control 1 (?L): a variable is bound to a list"},
        {def(WindowBuilder("W7", "").list("?L")), rt::Bindings().use("?NOPE", people),
         "W7: no control ?NOPE to bind"},
        {def(WindowBuilder("W8", "").list("?L")), rt::Bindings().use(2, people),
         "W8: no control 2 to bind"},
    };
    // Comparing the list of open windows before and after the loop shows that a failed opening
    // leaves no half-made window behind.
    const auto before = rt::openWindows();
    for (const Case& c : cases) {
        // The exception is caught by hand because its exact text is compared. Reaching ADD_FAILURE
        // means that nothing was thrown; it records the failure and lets the remaining cases run.
        try {
            rt::openWindow(c.def, c.bindings);
            ADD_FAILURE() << c.def->label << " opened";
        } catch (const rt::WindowError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    EXPECT_EQ(rt::openWindows(), before);
}

TEST(WindowOpenTest, StructuresOpenFromTheirResourceByLabelInAnyCase) {
    // The registration has to come before the openings that look it up. It also still holds the
    // name at the end of the test, which is why registering TEST001_RSC a second time is refused.
    const rt::ResourceRegistration rsc("TEST001_RSC", {browse()});
    rt::Queue<Person> people;
    const rt::WindowHandle w =
        rt::openWindow("test001_rsc", "p1$window", rt::Bindings().use("?LIST", people));
    EXPECT_EQ(rt::getProperty(w, 0, rt::prop::kText), "People");
    rt::closeWindow(w);
    EXPECT_THROW(rt::openWindow("TEST001_RSC", "P9$WINDOW"), rt::WindowError);
    EXPECT_THROW(rt::openWindow("NONE_RSC", "P1$WINDOW"), rt::WindowError);
    EXPECT_THROW(rt::ResourceRegistration("TEST001_RSC", {}), std::logic_error);
}

}  // namespace

namespace {

// Records what the runtime sends, to check the display's side of the model.
class RecordingDisplay final : public rt::Display {
public:
    // Keeps the view twice: window for tests that have a single window, and views by handle for
    // those that compare several. An opening is not counted in windowSends, which counts later
    // changes.
    void windowOpened(rt::WindowHandle h, std::shared_ptr<const rt::WindowDef> d, LONG,
                      const rt::WindowView& v) override {
        opened.push_back(d->label);
        window = v;
        views[h] = v;
    }
    void windowChanged(rt::WindowHandle h, const rt::WindowView& v) override {
        window = v;
        views[h] = v;
        ++windowSends;
    }
    // Keyed by control number alone, so two windows with controls would overwrite each other's
    // entries. The tests below open at most one window that has any.
    void controlChanged(rt::WindowHandle, int c, const rt::ControlView& v) override {
        controls[c] = v;
        ++controlSends;
    }
    void listChanged(rt::WindowHandle, int c, const rt::ListView& v) override {
        lists[c] = v;
        ++listSends;
    }
    void windowClosed(rt::WindowHandle) override { ++closed; }
    void standardAction(rt::WindowHandle, rt::StdAction) override {}
    void clipboardChanged(const std::string& text) override { clipboard = text; }
    void askMessage(const rt::MessageRequest&) override {}
    void showPreview(const rt::PreviewRequest&) override {}
    void printPages(std::shared_ptr<const rt::ReportPages>) override {}

    std::vector<std::string> opened;
    rt::WindowView window;                             // the last sent, of any window
    std::map<rt::WindowHandle, rt::WindowView> views;  // the last sent of each
    std::map<int, rt::ControlView> controls;
    std::map<int, rt::ListView> lists;
    int windowSends = 0, controlSends = 0, listSends = 0, closed = 0;
    std::string clipboard;
};

class DisplayContractTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the window opens, so that the sends made by the opening itself are
        // recorded. The display it replaces is kept for TearDown.
        previous = rt::installDisplay(shown);
        for (LONG id = 1; id <= 30; ++id) {
            people.buffer.id = id;
            people.buffer.name = "p" + std::to_string(id);
            people.add();
        }
        // 70 units high with a header: 6 rows in view.
        w = rt::openWindow(
            std::make_shared<const rt::WindowDef>(WindowBuilder("P1$LIST", "List")
                                                      .list("?LIST")
                                                      .at(0, 0, 100, 70)
                                                      .format("20L~ID~@n3@40L~Name~@s10@")
                                                      .entry("?N", "n3")
                                                      .build()),
            rt::Bindings().use("?LIST", people).use("?N", number));
    }
    // The window closes while the recording display is still installed, so it is opened and closed
    // on the same display; the earlier display is put back after that.
    void TearDown() override {
        rt::closeWindow(w);
        rt::installDisplay(previous);
    }
    // Turns the id cells of the rows last sent for control 1 back into numbers. It reads what the
    // display received, not the queue, so it shows which rows are in view. std::stol skips leading
    // blanks but throws on a cell without a number.
    std::vector<LONG> firstColumn() {
        std::vector<LONG> ids;
        for (const auto& row : shown->lists[1].rows) ids.push_back(std::stol(row[0]));
        return ids;
    }

    std::shared_ptr<RecordingDisplay> shown = std::make_shared<RecordingDisplay>();
    std::shared_ptr<rt::Display> previous;
    rt::Queue<Person> people;
    LONG number = 7;
    rt::WindowHandle w = 0;
};

TEST_F(DisplayContractTest, OpeningSendsTheWholeWindowAndTheRowsInView) {
    EXPECT_EQ(shown->opened, (std::vector<std::string>{"P1$LIST"}));
    EXPECT_EQ(shown->window.title, "List");
    EXPECT_TRUE(shown->window.active);
    EXPECT_EQ(shown->controls[1].headers, (std::vector<std::string>{"ID", "Name"}));
    EXPECT_EQ(shown->controls[2].text, "7");
    EXPECT_EQ(shown->lists[1].total, 30);
    EXPECT_EQ(firstColumn(), (std::vector<LONG>{1, 2, 3, 4, 5, 6}));
}

TEST_F(DisplayContractTest, OnlyChangesAreSent) {
    // Counts are taken after SetUp because opening the window already sent its list and controls.
    const int lists = shown->listSends, controls = shown->controlSends;
    rt::redisplay(w);
    rt::setProperty(w, 1, rt::prop::kSelected, 2);
    // Repeats the selection already in force, which must add nothing to the count, just as the
    // redisplay with unchanged data adds nothing.
    rt::setProperty(w, 1, rt::prop::kSelected, 2);
    EXPECT_EQ(shown->listSends, lists + 1) << "one change of the selection";
    EXPECT_EQ(shown->controlSends, controls);
    number = 8;  // the program changed the variable: the next redisplay shows it
    rt::redisplay(w);
    EXPECT_EQ(shown->controls[2].text, "8");
}

TEST_F(DisplayContractTest, TheSelectionScrollsIntoViewAndTheDisplayCanScroll) {
    rt::setProperty(w, 1, rt::prop::kSelected, 20);
    // The view moves just far enough for the selected row to be its last: with six rows in view,
    // 20 - 6 + 1 = 15.
    EXPECT_EQ(shown->lists[1].first, 15);
    EXPECT_EQ(shown->lists[1].selected, 20);
    EXPECT_EQ(firstColumn(), (std::vector<LONG>{15, 16, 17, 18, 19, 20}));
    // Four rows from row 28 would run to row 31, past the 30 in the queue, so the first row is
    // pulled back to 30 - 4 + 1 = 27.
    rt::input::listScrolled(w, 1, 28, 4);  // the display shows 4 rows from row 28
    EXPECT_EQ(firstColumn(), (std::vector<LONG>{27, 28, 29, 30}))
        << "the view ends at the last row";
    // Emptying the queue sends nothing by itself here; the redisplay compares and sends the empty
    // list, with the selection of 20 brought down to 0.
    people.free();
    rt::redisplay(w);
    EXPECT_EQ(shown->lists[1].total, 0);
    EXPECT_TRUE(shown->lists[1].rows.empty());
    EXPECT_EQ(shown->lists[1].selected, 0);
}

TEST_F(DisplayContractTest, ClosingAndTheClipboardReachTheDisplay) {
    rt::setClipboard("a filter");
    EXPECT_EQ(shown->clipboard, "a filter");
    EXPECT_EQ(rt::clipboard(), "a filter");
    // The other direction: the display reports a copy made outside the program, and the runtime's
    // own clipboard text is replaced by it.
    rt::input::clipboardChanged("copied by the user");
    EXPECT_EQ(rt::clipboard(), "copied by the user");
    rt::closeWindow(w);
    EXPECT_EQ(shown->closed, 1);
}

// The display places a window and reports it; a report it made before it saw the
// program's newer setting must not undo that setting.
TEST_F(DisplayContractTest, AGeometryReportOnAnOlderSettingIsIgnored) {
    // geometrySet counts the program's geometry settings and travels with the window view, so the
    // display can say which setting a report is based on.
    const std::uint32_t opened = shown->window.geometrySet;
    rt::setGeometry(w, {10, 20, 100, 70});
    EXPECT_EQ(shown->window.geometrySet, opened + 1);
    // Taken after setGeometry, whose own send would otherwise be counted.
    const int sends = shown->windowSends;
    struct Case {
        const char* what;
        rt::Rect reported;
        std::uint32_t basis;
        rt::Rect held;
    };
    // The cases run in order on one window. The first report carries the count from before the set
    // and is dropped, leaving {10, 20, 100, 70}. The second carries the current count and is
    // taken. kAnyBasis skips the comparison altogether.
    const Case cases[] = {
        {"made before the set", {50, 60, 100, 70}, opened, {10, 20, 100, 70}},
        {"made after it", {50, 60, 120, 80}, opened + 1, {50, 60, 120, 80}},
        {"on any basis", {5, 6, 120, 80}, rt::input::kAnyBasis, {5, 6, 120, 80}},
    };
    for (const Case& c : cases) {
        // moved returns true even for the report that is ignored, so its result does not tell
        // whether the geometry changed.
        EXPECT_TRUE(rt::input::moved(w, c.reported, c.basis));
        EXPECT_EQ(rt::geometry(w), c.held) << c.what;
    }
    EXPECT_EQ(shown->windowSends, sends) << "what the display reported is not sent back";
    rt::setGeometry(w, {5, 6, 120, 80});  // the same values still count as a setting
    // Two settings were made since the opening, hence opened + 2; the accepted reports in between
    // did not advance the count.
    EXPECT_EQ(shown->window.geometrySet, opened + 2);
}

TEST_F(DisplayContractTest, ALaterWindowOfTheSameThreadBlocksTheEarlierOnes) {
    EXPECT_FALSE(shown->views[w].blocked);
    const rt::WindowHandle inner =
        rt::openWindow(std::make_shared<const rt::WindowDef>(WindowBuilder("P2", "Inner").build()));
    // The earlier window gets a fresh view when the inner one opens, and its blocked flag has real
    // effect: the request to close it is refused.
    EXPECT_TRUE(shown->views[w].blocked);
    EXPECT_FALSE(shown->views[inner].blocked);
    EXPECT_FALSE(rt::input::closeRequest(w));

    // Another thread's window blocks nothing here.
    std::promise<void> opened, done;
    // The two promises fix the order between the threads: the check below runs after the third
    // window has opened and before it may close. The recording display has no lock, so this order
    // also keeps its maps from being used by both threads at once.
    const LONG other = rt::startThread([&] {
        const rt::WindowHandle theirs = rt::openWindow(
            std::make_shared<const rt::WindowDef>(WindowBuilder("P3", "Theirs").build()));
        opened.set_value();
        done.get_future().wait();
        rt::closeWindow(theirs);
    });
    ASSERT_NE(other, 0);
    opened.get_future().wait();
    EXPECT_FALSE(shown->views[inner].blocked);
    done.set_value();
    // Joined before the test goes on, because the thread uses the promises and the test's other
    // locals by reference.
    ASSERT_TRUE(rt::joinThread(other));

    rt::closeWindow(inner);
    EXPECT_FALSE(shown->views[w].blocked) << "it takes input again";
}

}  // namespace
