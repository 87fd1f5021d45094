// ListTestQ headless: Veskel runs on its own thread in a fresh folder, "Browse &&
// Edit" starts browses on threads of their own, and the test is the person:
// selecting, sorting by header clicks, adding and changing through the form,
// deleting and finding, in one browse and in two at once.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "frame/program_frame.h"
#include "platform/classes/ini_class.h"
#include "platform/classes/message_sink.h"
#include "platform/display/headless/scripted_user.h"
#include "platform/files/test_support.h"
#include "platform/runtime/text.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "veskel/procedures.h"
#include "veskel/program.h"

namespace {

using display::Modifier;
using veskel::CustomerRecord;
using veskel::TestQ;

constexpr const char* kPlainHeaders = "Customer Number|First Name|Last Name|Phone";

// TestQ's customer numbers in row order.
std::string numbers() {
    std::string out;
    TestQ.readRows([&](const rt::RowReader& q) {
        for (rt::LONG n = 1; n <= q.records(); ++n)
            out += (n > 1 ? " " : "") +
                   std::to_string(static_cast<const CustomerRecord*>(q.rowData(n))->CUSTOMERNUMBER);
    });
    return out;
}

std::string trimmed(const std::string& s) {
    const std::size_t start = s.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : std::string(rt::clip(s.substr(start)));
}

class BrowseTest : public testing::Test {
protected:
    void TearDown() override {
        // A failed assertion may leave windows open: close the forms and browses,
        // then the frame, so that the program ends.
        for (const char* label : {"P19$WINDOW", "P11$WINDOW"})
            for (rt::WindowHandle w : rt::openWindows())
                if (isA(w, label)) rt::input::closeRequest(w);
        if (program_.joinable()) {
            user_.settle();
            if (user_.isOpen("P1$APPFRAME")) user_.close(user_.window("P1$APPFRAME"));
            program_.join();
        }
    }

    static bool isA(rt::WindowHandle w, std::string_view label) {
        const auto def = rt::windowDef(w);
        return def && def->label == label;
    }

    void start() {
        program_ = std::thread([] { frame::ProcessEntry(); });
        frame_ = user_.window("P1$APPFRAME");
        iniFile_ = ProgramIni->FileName();
    }
    void closeFrame() {
        user_.close(frame_);
        program_.join();
    }

    // A window with this label on this thread (any thread for 0) that the test has
    // not seen before, once it is open.
    rt::WindowHandle newWindow(std::string_view label, rt::LONG thread = 0) {
        for (int wait = 0; wait < 2000; ++wait) {
            user_.settle();
            for (rt::WindowHandle w : rt::openWindows())
                if (isA(w, label) && !seen_.contains(w) &&
                    (thread == 0 || rt::windowThread(w) == thread)) {
                    seen_.insert(w);
                    return w;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ADD_FAILURE() << "no new window " << label;
        return 0;
    }
    // Chooses "Browse && Edit" and waits for the new browse.
    rt::WindowHandle openBrowse() {
        user_.press(frame_, "Browse & Edit");
        return newWindow("P11$WINDOW");
    }
    // The form the browse `b` opened.
    rt::WindowHandle formOf(rt::WindowHandle b) {
        return newWindow("P19$WINDOW", rt::windowThread(b));
    }

    rt::LONG selected(rt::WindowHandle b) { return user_.propertyLong(b, "?LIST1", 0x7C8F); }
    std::string fullName(rt::WindowHandle b) { return user_.shownText(b, "?FULLNAME"); }
    std::string headers(rt::WindowHandle b) {
        std::string out;
        for (int c = 1; c <= 4; ++c)
            out += (c > 1 ? "|" : "") + user_.property(b, "?LIST1", 0x7E03, c);
        return out;
    }
    // The customer numbers the browse's list shows, as its cells read.
    std::string shownNumbers(rt::WindowHandle b) {
        std::string out;
        for (const auto& row : user_.cells(b, "?LIST1"))
            out += (out.empty() ? "" : " ") + trimmed(row.at(0));
        return out;
    }
    // Adds a row through the browse's form: Add, the names, OK.
    void addRow(rt::WindowHandle b, const char* first, const char* last) {
        user_.press(b, "?INSERT");
        const rt::WindowHandle f = formOf(b);
        user_.type(f, "?CUS:FIRSTNAME", first);
        user_.type(f, "?CUS:LASTNAME", last);
        user_.press(f, "?OKBUTTON");
    }
    // Shows what a browse shows: selection, name and focus.
    void expectShows(rt::WindowHandle b, rt::LONG row, const std::string& name) {
        EXPECT_EQ(selected(b), row);
        EXPECT_EQ(std::string(rt::clip(fullName(b))), name);
    }

    files::testing::TempCwd cwd_;
    app::CapturingSink sink_;
    display::ScriptedUser user_;
    std::thread program_;
    rt::WindowHandle frame_ = 0;
    std::string iniFile_;
    std::set<rt::WindowHandle> seen_;
};

// Rows: 1 Ann Dahl, 2 Eira Hauge, 3 Sigrid Strand, 4 Ingrid Bakken.

TEST_F(BrowseTest, AtStartTheFirstRowIsSelectedWithItsFullName) {
    start();
    const rt::WindowHandle b = openBrowse();
    EXPECT_EQ(user_.title(b), "Browse Customer Queue");
    const auto def = rt::windowDef(b);
    ASSERT_TRUE(def);
    EXPECT_EQ(def->kind, rt::WindowKind::MdiChild);
    EXPECT_EQ(rt::geometry(b).width, 287);
    EXPECT_EQ(rt::geometry(b).height, 149);
    EXPECT_NE(rt::windowThread(b), rt::windowThread(frame_)) << "a thread of its own";
    const struct {
        const char* label;
        int number;
        rt::ControlKind kind;
        const char* text;
    } controls[] = {
        {"?LIST1", 1, rt::ControlKind::List, ""},
        {"?BUTTON1", 2, rt::ControlKind::Button, "&Close"},
        {"?INSERT", 3, rt::ControlKind::Button, "&Add"},
        {"?CHANGE", 4, rt::ControlKind::Button, "Chan&ge"},
        {"?DELETE", 5, rt::ControlKind::Button, "&Delete"},
        {"?FINDNBR:PROMPT", 6, rt::ControlKind::Prompt, "&Find Customer Nbr:"},
        {"?FINDNBR", 7, rt::ControlKind::Entry, ""},
        {"?FULLNAME:PROMPT", 8, rt::ControlKind::Prompt, "Full Name:"},
        {"?FULLNAME", 9, rt::ControlKind::Entry, ""},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(def->numberOf(c.label), c.number);
        const rt::ControlDef* d = def->control(c.number);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->kind, c.kind);
        if (c.kind != rt::ControlKind::Entry && c.kind != rt::ControlKind::List) {
            EXPECT_EQ(d->text, c.text);
        }
    }
    EXPECT_TRUE(def->control(4)->isDefault) << "Change is the default button";
    EXPECT_EQ(headers(b), kPlainHeaders) << "no sort at start";
    EXPECT_EQ(shownNumbers(b), "1 2 3 4");
    expectShows(b, 1, "Ann Dahl");
    EXPECT_EQ(user_.shownText(b, "?FINDNBR"), "") << "blank when 0";
    // The list's alert keys: the double-click, then the sorting class's three.
    EXPECT_EQ(user_.propertyLong(b, "?LIST1", 0x7D06, 255), 4);
    const int keys[] = {rt::kKeyMouseLeft2, rt::kKeyMouseLeft, rt::kKeyCtrlMouseLeft,
                        rt::kKeyShiftMouseLeft};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(user_.propertyLong(b, "?LIST1", 0x7D06, i + 1), keys[i]);

    const rt::LONG thread = rt::windowThread(b);
    user_.press(b, "?BUTTON1");
    EXPECT_FALSE(user_.isOpen("P11$WINDOW"));
    EXPECT_TRUE(rt::joinThread(thread)) << "closing the browse ends its thread";
    closeFrame();
    app::IniClass reader;
    reader.Init(iniFile_);
    EXPECT_EQ(reader.TryFetch("ListTestQ", "Width"), "287") << "Kill saved the geometry";
}

TEST_F(BrowseTest, AnEmptyQueueStartsWithNoRowAndABlankName) {
    start();
    while (TestQ.records() > 0) {
        ASSERT_TRUE(TestQ.get(1));
        ASSERT_TRUE(TestQ.del());
    }
    const rt::WindowHandle b = openBrowse();
    expectShows(b, 0, "");
    user_.press(b, "?CHANGE");
    user_.press(b, "?DELETE");
    EXPECT_FALSE(user_.isOpen("P19$WINDOW")) << "Change without a row does nothing";
    user_.clickHeader(b, "?LIST1", 1);
    EXPECT_EQ(headers(b), "Customer Number[+]|First Name|Last Name|Phone");
    addRow(b, "Kari", "Nordmann");
    EXPECT_EQ(numbers(), "1");
    expectShows(b, 1, "Kari Nordmann");
}

TEST_F(BrowseTest, AddWithOkSelectsTheNewLastRowAlsoWhenSorted) {
    start();
    const rt::WindowHandle b = openBrowse();
    user_.clickHeader(b, "?LIST1", 3);  // Last Name: 4 1 2 3
    user_.clickHeader(b, "?LIST1", 3);  // descending: 3 2 1 4
    EXPECT_EQ(numbers(), "3 2 1 4");
    user_.selectRow(b, "?LIST1", 2);
    user_.press(b, "?INSERT");
    const rt::WindowHandle f = formOf(b);
    EXPECT_EQ(trimmed(user_.shownText(f, "?CUS:CUSTOMERNUMBER")), "5");
    user_.type(f, "?CUS:FIRSTNAME", "Abcdefghijklmnopqrst");
    user_.type(f, "?CUS:LASTNAME", "Uvwxyzabcdefghijklmn");
    user_.press(f, "?OKBUTTON");
    EXPECT_EQ(numbers(), "3 2 1 4 5") << "an added row is not sorted in";
    expectShows(b, 5, "Abcdefghijklmnopqrst Uvwxyzabcdefghijklmn");
    EXPECT_EQ(fullName(b).size(), 41u);
    EXPECT_EQ(rt::focus(b), 1) << "the list has the focus";
    EXPECT_EQ(headers(b), "Customer Number|First Name|Last Name[-]|Phone");
}

TEST_F(BrowseTest, AddWithCancelSelectsTheRowLastFetched) {
    start();
    const rt::WindowHandle b = openBrowse();
    user_.selectRow(b, "?LIST1", 3);
    user_.press(b, "?INSERT");
    user_.press(formOf(b), "?CANCELBUTTON");
    EXPECT_EQ(numbers(), "1 2 3 4");
    expectShows(b, 3, "Sigrid Strand");
    EXPECT_EQ(rt::focus(b), 1);

    // After the first row's delete nothing is selected and nothing fetched: the
    // position stays where the deleted row was, now the row after it.
    user_.selectRow(b, "?LIST1", 1);
    user_.press(b, "?DELETE");
    expectShows(b, 0, "");
    user_.press(b, "?INSERT");
    user_.press(formOf(b), "?CANCELBUTTON");
    EXPECT_EQ(numbers(), "2 3 4");
    expectShows(b, 1, "Eira Hauge");
}

TEST_F(BrowseTest, ChangeWritesTheSelectedRowAndKeepsItSelected) {
    start();
    const rt::WindowHandle b = openBrowse();
    user_.selectRow(b, "?LIST1", 2);
    user_.press(b, "?CHANGE");
    rt::WindowHandle f = formOf(b);
    EXPECT_EQ(user_.shownText(f, "?CUS:LASTNAME"), "Hauge");
    user_.type(f, "?CUS:LASTNAME", "Lie");
    user_.press(f, "?OKBUTTON");
    EXPECT_EQ(numbers(), "1 2 3 4");
    expectShows(b, 2, "Eira Lie");
    EXPECT_EQ(rt::focus(b), 1);

    user_.selectRow(b, "?LIST1", 4);
    user_.press(b, "?CHANGE");
    f = formOf(b);
    user_.type(f, "?CUS:FIRSTNAME", "Other");
    user_.press(f, "?CANCELBUTTON");
    expectShows(b, 4, "Ingrid Bakken");
    EXPECT_EQ(user_.cells(b, "?LIST1").at(3).at(1), "Ingrid");

    // A double-click on a row is Change for that row.
    user_.doubleClickRow(b, "?LIST1", 3);
    f = formOf(b);
    EXPECT_EQ(user_.shownText(f, "?CUS:FIRSTNAME"), "Sigrid");
    user_.press(f, "?CANCELBUTTON");
    expectShows(b, 3, "Sigrid Strand");
}

TEST_F(BrowseTest, ADoubleClickOnAHeaderNeverOpensTheForm) {
    start();
    const rt::WindowHandle b = openBrowse();
    user_.clickHeader(b, "?LIST1", 2);
    user_.pressKey(b, "?LIST1", rt::kKeyMouseLeft2);  // the key with the mouse on the header
    EXPECT_FALSE(user_.isOpen("P19$WINDOW"));
    EXPECT_EQ(headers(b), "Customer Number|First Name[+]|Last Name|Phone");
}

TEST_F(BrowseTest, DeleteSelectsTheRowBeforeAndWithoutASelectionDoesNothing) {
    start();
    const rt::WindowHandle b = openBrowse();
    const struct {
        rt::LONG select;
        const char* rows;
        rt::LONG selected;
        const char* name;
    } steps[] = {
        {3, "1 2 4", 2, "Eira Hauge"},  // a middle row
        {3, "1 2", 2, "Eira Hauge"},    // the last row
        {1, "2", 0, ""},                // the first row: no selection
        {0, "2", 0, ""},                // nothing selected: nothing deleted
        {1, "", 0, ""},                 // the only row
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "select " << s.select << " then Delete");
        if (s.select != 0) user_.selectRow(b, "?LIST1", s.select);
        user_.press(b, "?DELETE");
        EXPECT_EQ(numbers(), s.rows);
        expectShows(b, s.selected, s.name);
        EXPECT_EQ(rt::focus(b), 1);
    }
    user_.press(b, "?CHANGE");
    EXPECT_FALSE(user_.isOpen("P19$WINDOW"));
}

TEST_F(BrowseTest, FindSelectsByPositionInTheShownOrder) {
    start();
    const rt::WindowHandle b = openBrowse();
    user_.clickHeader(b, "?LIST1", 3);  // Last Name: 4 1 2 3
    EXPECT_EQ(numbers(), "4 1 2 3");
    expectShows(b, 2, "Ann Dahl");  // the selected record stays selected
    const struct {
        const char* typed;
        rt::LONG selected;
        const char* name;
    } finds[] = {
        {"1", 1, "Ingrid Bakken"},  // the first row shown, whatever its number
        {"4", 4, "Sigrid Strand"},  {"0", 4, "Sigrid Strand"},
        {"-1", 4, "Sigrid Strand"}, {"5", 4, "Sigrid Strand"},        // past the rows
        {"3", 3, "Eira Hauge"},     {"4294967297", 3, "Eira Hauge"},  // does not fit: the entry
                                                                      // refuses it
    };
    for (const auto& f : finds) {
        SCOPED_TRACE(f.typed);
        user_.type(b, "?FINDNBR", f.typed);
        expectShows(b, f.selected, f.name);
        EXPECT_EQ(user_.shownText(b, "?FINDNBR"), "") << "blank again";
    }
    EXPECT_EQ(headers(b), "Customer Number|First Name|Last Name[+]|Phone");
}

TEST_F(BrowseTest, HeaderClicksSortAsTheSortingClassDoes) {
    start();
    const rt::WindowHandle b = openBrowse();
    user_.clickHeader(b, "?LIST1", 1);
    user_.clickHeader(b, "?LIST1", 1);
    EXPECT_EQ(shownNumbers(b), "4 3 2 1");
    EXPECT_EQ(headers(b), "Customer Number[-]|First Name|Last Name|Phone");
    expectShows(b, 4, "Ann Dahl");
    user_.clickHeader(b, "?LIST1", 4, Modifier::Ctrl);
    EXPECT_EQ(headers(b), "Customer Number[-1]|First Name|Last Name|Phone[+2]");
    user_.clickHeader(b, "?LIST1", 2, Modifier::Shift);
    EXPECT_EQ(headers(b), kPlainHeaders);
    EXPECT_EQ(shownNumbers(b), "4 3 2 1") << "clearing leaves the order";
}

// ---- two browses ------------------------------------------------------------------

TEST_F(BrowseTest, ASortInOneBrowseReordersTheOtherButLeavesItsOwnState) {
    start();
    const rt::WindowHandle a = openBrowse();
    const rt::WindowHandle b = openBrowse();
    ASSERT_NE(rt::windowThread(a), rt::windowThread(b));
    user_.selectRow(b, "?LIST1", 2);
    user_.clickHeader(b, "?LIST1", 2, Modifier::Ctrl);  // First Name: 1 2 4 3
    EXPECT_EQ(numbers(), "1 2 4 3");
    expectShows(b, 2, "Eira Hauge");
    user_.clickHeader(a, "?LIST1", 1);
    user_.clickHeader(a, "?LIST1", 1);  // 4 3 2 1
    EXPECT_EQ(shownNumbers(a), "4 3 2 1");
    EXPECT_EQ(shownNumbers(b), "4 3 2 1") << "the other list redrew";
    EXPECT_EQ(headers(a), "Customer Number[-]|First Name|Last Name|Phone");
    EXPECT_EQ(headers(b), "Customer Number|First Name[+]|Last Name|Phone");
    expectShows(b, 2, "Eira Hauge");  // number and name stay, though the row moved
    expectShows(a, 4, "Ann Dahl");
}

TEST_F(BrowseTest, AChangeLandsOnTheRowFetchedWhateverTheOtherBrowseDid) {
    start();
    const rt::WindowHandle a = openBrowse();
    const rt::WindowHandle b = openBrowse();
    user_.selectRow(b, "?LIST1", 2);  // Eira Hauge
    user_.press(b, "?CHANGE");
    const rt::WindowHandle f = formOf(b);
    user_.type(f, "?CUS:LASTNAME", "Lie");
    // Meanwhile the other browse sorts, adds and deletes.
    user_.clickHeader(a, "?LIST1", 1);
    user_.clickHeader(a, "?LIST1", 1);  // 4 3 2 1
    addRow(a, "Kari", "Nordmann");      // 4 3 2 1 5
    user_.selectRow(a, "?LIST1", 1);
    user_.press(a, "?DELETE");  // 3 2 1 5
    EXPECT_EQ(numbers(), "3 2 1 5");
    EXPECT_EQ(user_.shownText(f, "?CUS:LASTNAME"), "Lie") << "the form's buffer is its own";
    EXPECT_EQ(user_.shownText(f, "?CUS:FIRSTNAME"), "Eira");
    user_.press(f, "?OKBUTTON");
    EXPECT_EQ(user_.cells(a, "?LIST1").at(1).at(2), "Lie") << "the fetched row, now row 2";
    EXPECT_EQ(numbers(), "3 2 1 5");
    expectShows(b, 2, "Eira Lie");

    // A row the other browse deleted meanwhile gets nothing stored.
    user_.selectRow(b, "?LIST1", 3);  // 1 Ann Dahl
    user_.press(b, "?CHANGE");
    const rt::WindowHandle g = formOf(b);
    user_.type(g, "?CUS:LASTNAME", "Gone");
    user_.selectRow(a, "?LIST1", 3);
    user_.press(a, "?DELETE");  // 3 2 5
    user_.press(g, "?OKBUTTON");
    EXPECT_EQ(numbers(), "3 2 5");
    for (const auto& row : user_.cells(a, "?LIST1")) EXPECT_NE(row.at(2), "Gone");
    expectShows(b, 0, "");
}

// Both browses sort the queue by header clicks at the same moment, each on its own
// thread with its own keys: every sort leaves whole rows, and each browse's
// headers show its own keys. Run under ThreadSanitizer too.
TEST_F(BrowseTest, TwoBrowsesSortAndEditAtOnce) {
    start();
    for (int i = 0; i < 200; ++i) {
        CustomerRecord& r = TestQ.buffer();
        r = rt::blankRecord<CustomerRecord>();
        r.CUSTOMERNUMBER = 1000 - i;
        r.FIRSTNAME = std::string(1, static_cast<char>('a' + i % 26));
        r.LASTNAME = std::string(1, static_cast<char>('Z' - i % 26));
        TestQ.add();
    }
    const rt::WindowHandle a = openBrowse();
    const rt::WindowHandle b = openBrowse();
    const int list = 1;
    for (int round = 0; round < 20; ++round) {
        rt::input::clickHeader(a, list, 1 + round % 4, rt::kKeyMouseLeft);
        rt::input::clickHeader(b, list, 1 + (round + 2) % 4, rt::kKeyCtrlMouseLeft);
        rt::input::selectRow(a, list, 1 + round);
        rt::input::selectRow(b, list, 2 + round);
        rt::input::press(b, 5);  // Delete in b while a sorts
    }
    user_.settle();
    EXPECT_EQ(TestQ.records(), 184);
    std::set<rt::LONG> distinct;
    TestQ.readRows([&](const rt::RowReader& q) {
        for (rt::LONG n = 1; n <= q.records(); ++n) {
            const auto* r = static_cast<const CustomerRecord*>(q.rowData(n));
            distinct.insert(r->CUSTOMERNUMBER);
            // A whole row: its names belong to its number.
            if (r->CUSTOMERNUMBER > 800) {
                const int i = 1000 - r->CUSTOMERNUMBER;
                EXPECT_EQ(r->FIRSTNAME.str(), std::string(1, static_cast<char>('a' + i % 26)));
                EXPECT_EQ(r->LASTNAME.str(), std::string(1, static_cast<char>('Z' - i % 26)));
            }
        }
    });
    EXPECT_EQ(distinct.size(), 184u) << "no row lost or doubled";
    // a's last plain click was on column 4; b's Ctrl-clicks added 3, 4, 1, 2 and
    // reversed each four times.
    EXPECT_EQ(headers(a), "Customer Number|First Name|Last Name|Phone[+]");
    EXPECT_EQ(headers(b), "Customer Number[+3]|First Name[+4]|Last Name[+1]|Phone[+2]");
}

// ---- the frame closed with browses and forms open --------------------------------

// Threads whose end hooks ran, and what TestQ held at each change with the threads
// ended by then.
namespace watch {
std::mutex mutex;
std::set<rt::LONG> ended;
const rt::ModuleEntry kTable[] = {{"watch", nullptr, nullptr, nullptr,
                                   [] {
                                       std::lock_guard lock(mutex);
                                       ended.insert(rt::threadNumber());
                                   },
                                   nullptr}};
struct Change {
    std::string rows;
    std::set<rt::LONG> endedThen;
};
}  // namespace watch

TEST_F(BrowseTest, ClosingTheFrameClosesFormsStoringNothingThenBrowsesThenEnds) {
    const int table = rt::loadModules(watch::kTable);
    std::vector<watch::Change> changes;
    const int listener = TestQ.listen([&] {
        std::string rows;
        TestQ.readRows([&](const rt::RowReader& q) {
            for (rt::LONG n = 1; n <= q.records(); ++n) rows += std::string(q.recordText(n)) + "|";
        });
        std::lock_guard lock(watch::mutex);
        changes.push_back({rows, watch::ended});
    });
    start();
    const rt::WindowHandle a = openBrowse();
    const rt::WindowHandle b = openBrowse();
    const rt::LONG threads[] = {rt::windowThread(a), rt::windowThread(b)};
    user_.press(a, "?INSERT");
    user_.type(formOf(a), "?CUS:FIRSTNAME", "Zed");
    user_.press(b, "?CHANGE");
    user_.type(formOf(b), "?CUS:LASTNAME", "Gone");
    const std::size_t before = changes.size();

    closeFrame();
    TestQ.unlisten(listener);
    rt::unloadModules(table);
    ASSERT_EQ(changes.size(), before + 1) << "only the module's free changed TestQ";
    EXPECT_EQ(changes.back().rows, "");
    for (rt::LONG t : threads)
        EXPECT_TRUE(changes.back().endedThen.contains(t))
            << "browse thread " << t << " ended before the module freed TestQ";
    app::IniClass reader;
    reader.Init(iniFile_);
    EXPECT_EQ(reader.TryFetch("ListTestQ", "Width"), "287")
        << "the browses saved their geometry before the INI file was written";
    EXPECT_EQ(reader.TryFetch("UpdateTstQueue", "Width"), "156");
}

}  // namespace
