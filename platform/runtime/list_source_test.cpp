// Setting an open list's source queue: checked as a binding at opening, shown from
// the top with nothing selected, and told to the display before the new rows.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/display.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/window.h"

namespace {

using rt::LONG;
using rt::WindowBuilder;

struct Person {
    LONG id;
    rt::FixedString<10> name;
};
// The order of the entries follows the two columns of the ?LIST format, so the id is the first
// cell of a row and the name the second.
inline constexpr rt::FieldDesc kPersonFields[] = {
    rt::fieldOf<LONG>("P:ID", offsetof(Person, id)),
    rt::fieldOf<rt::FixedString<10>>("P:NAME", offsetof(Person, name)),
};
// The pointer only picks the overload by record type; it is not read, so no Person has to exist.
rt::FieldTable recordFields(const Person*) {
    return kPersonFields;
}

// One field only: too few for a two-column format.
struct Name {
    rt::FixedString<10> name;
};
inline constexpr rt::FieldDesc kNameFields[] = {
    rt::fieldOf<rt::FixedString<10>>("N:NAME", offsetof(Name, name)),
};
rt::FieldTable recordFields(const Name*) {
    return kNameFields;
}

// What the display hears about list 1, in order: "source" or the rows' first cells.
class ListJournal final : public rt::Display {
public:
    void windowOpened(rt::WindowHandle, std::shared_ptr<const rt::WindowDef>, LONG,
                      const rt::WindowView&) override {}
    void windowChanged(rt::WindowHandle, const rt::WindowView&) override {}
    void controlChanged(rt::WindowHandle, int, const rt::ControlView&) override {}
    // Keeps the whole view in last for checks on total, first and selected, and one comma-joined
    // string in heard. A view without rows is still recorded, as an empty string.
    void listChanged(rt::WindowHandle, int c, const rt::ListView& v) override {
        if (c != 1) return;
        last = v;
        std::string cells;
        for (const auto& row : v.rows) cells += (cells.empty() ? "" : ",") + row.at(0);
        heard.push_back(cells);
    }
    // Not filtered by control, unlike listChanged, so a source change on any control shows up in
    // heard.
    void listSourceChanged(rt::WindowHandle, int c) override {
        heard.push_back("source " + std::to_string(c));
    }
    void windowClosed(rt::WindowHandle) override {}
    void standardAction(rt::WindowHandle, rt::StdAction) override {}
    void clipboardChanged(const std::string&) override {}
    void askMessage(const rt::MessageRequest&) override {}
    void showPreview(const rt::PreviewRequest&) override {}
    void printPages(std::shared_ptr<const rt::ReportPages>) override {}

    std::vector<std::string> heard;
    rt::ListView last;
};

class ListSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the window opens, so the journal hears this window from the start.
        // Tests clear heard right before the call they check.
        previous = rt::installDisplay(journal);
        fill(first, 1, 8);
        fill(second, 101, 3);
        // Controls are addressed by number in the order they are built: ?LIST is 1, ?PLAIN is 2
        // and ?OK is 3. Only ?LIST gets a queue here; it starts with the 8 rows of first.
        w = rt::openWindow(std::make_shared<const rt::WindowDef>(
                               WindowBuilder("P1$LIST", "List")
                                   .list("?LIST")
                                   .at(0, 0, 100, 50)  // a header and 4 rows in view
                                   .format("20L~ID~@n3@40L~Name~@s10@")
                                   .list("?PLAIN")
                                   .button("?OK", "Ok")
                                   .build()),
                           rt::Bindings().use("?LIST", first));
    }
    void TearDown() override {
        // The window closes while the journal is still installed; only then does the earlier
        // display come back.
        rt::closeWindow(w);
        rt::installDisplay(previous);
    }
    // Appends without emptying the queue: fill(second, 101, 3) adds ids 101 to 103, and a later
    // fill(second, 104, 1) makes a fourth row.
    static void fill(rt::Queue<Person>& q, LONG from, LONG count) {
        for (LONG id = from; id < from + count; ++id) {
            q.buffer.id = id;
            q.buffer.name = "p" + std::to_string(id);
            q.add();
        }
    }

    std::shared_ptr<ListJournal> journal = std::make_shared<ListJournal>();
    std::shared_ptr<rt::Display> previous;
    rt::Queue<Person> first, second;
    rt::WindowHandle w = 0;
};

TEST_F(ListSourceTest, TheListShowsTheNewQueueFromTheTopWithNothingSelected) {
    rt::setProperty(w, 1, rt::prop::kSelected, 7);
    // With 4 rows in view, selecting row 7 scrolls the list to rows 4 to 7. Without this step the
    // later checks for first 1 and selected 0 could pass with nothing having been reset.
    ASSERT_EQ(journal->last.first, 4);
    journal->heard.clear();

    rt::setListQueue(w, 1, second);
    // The exact vector checks the order as well as the content: one source message, then one set
    // of rows.
    EXPECT_EQ(journal->heard, (std::vector<std::string>{"source 1", "101,102,103"}));
    EXPECT_EQ(journal->last.total, 3);
    EXPECT_EQ(journal->last.first, 1);
    EXPECT_EQ(journal->last.selected, 0);
    EXPECT_EQ(rt::getPropertyLong(w, 1, rt::prop::kSelected), 0);

    // The list now follows the new queue, and no longer the old one.
    fill(second, 104, 1);
    // Emptying the old queue makes a leftover link visible: a list still reading first would have
    // no rows to show at the redisplay.
    first.free();
    rt::redisplay(w);
    EXPECT_EQ(journal->heard.back(), "101,102,103,104");
    rt::setProperty(w, 1, rt::prop::kSelected, 9);
    EXPECT_EQ(rt::getPropertyLong(w, 1, rt::prop::kSelected), 4) << "clamped to the new rows";
}

TEST_F(ListSourceTest, SettingTheSameQueueAgainStillSendsItsRows) {
    journal->heard.clear();
    rt::setListQueue(w, 1, first);
    // Neither the queue nor its rows differ from before, yet both messages are expected. Of the 8
    // rows only the 4 in view are sent.
    EXPECT_EQ(journal->heard, (std::vector<std::string>{"source 1", "1,2,3,4"}));
}

TEST_F(ListSourceTest, AnUnformattedListTakesAnyQueue) {
    rt::Queue<Name> names;
    names.buffer.name = "ann";
    names.add();
    // This one-field record is refused by ?LIST in the next test; ?PLAIN has no format, so there
    // are no columns it has to fill.
    rt::setListQueue(w, 2, names);
    rt::setProperty(w, 2, rt::prop::kSelected, 1);
    // Selections are clamped to the row count, so reading back 1 shows that the list sees the one
    // row of names.
    EXPECT_EQ(rt::getPropertyLong(w, 2, rt::prop::kSelected), 1);
}

TEST_F(ListSourceTest, AQueueThatDoesNotFitOrAControlThatIsNoListIsRefused) {
    rt::Queue<Name> names;
    names.buffer.name = "ann";
    names.add();
    struct Case {
        int control;
        const char* why;
    };
    // The first case fails on the record, one field for two columns, the second on the control, a
    // button. The message has to name the window, the control number and the control's label.
    const Case cases[] = {{1, "P1$LIST, control 1 (?LIST)"}, {3, "P1$LIST, control 3 (?OK)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        journal->heard.clear();
        try {
            rt::setListQueue(w, c.control, names);
            ADD_FAILURE() << "no error";
        } catch (const rt::WindowError& e) {
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
        }
        // The refusal has to come before the display is told, otherwise the journal would hold a
        // source line.
        EXPECT_TRUE(journal->heard.empty());
    }
    // Row 8 exists only in first. Had the list switched to names, with its single row, the
    // selection would be clamped to 1.
    rt::setProperty(w, 1, rt::prop::kSelected, 8);
    EXPECT_EQ(rt::getPropertyLong(w, 1, rt::prop::kSelected), 8) << "the list kept its queue";
}

TEST_F(ListSourceTest, AWindowThatIsNotOpenOrAControlThatDoesNotExistIsLeftAlone) {
    journal->heard.clear();
    // Three control numbers that do not exist, then two handles that are not open. An exception
    // from any of these calls would fail the test too, as nothing here catches it.
    rt::setListQueue(w, 9, second);
    rt::setListQueue(w, 0, second);
    rt::setListQueue(w, -1, second);
    rt::setListQueue(w + 100, 1, second);
    rt::setListQueue(0, 1, second);
    EXPECT_TRUE(journal->heard.empty());
}

}  // namespace
