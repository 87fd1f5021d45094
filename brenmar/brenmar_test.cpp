// Brenmar's Main and BuildQueue run headless: the program runs on its own thread in
// a fresh folder, the test is the person, advances BuildQueue's timer and reads the
// people list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "brenmar/dictionary.h"
#include "brenmar/procedures.h"
#include "brenmar/test_people.h"
#include "frame/program_frame.h"
#include "platform/classes/error_class.h"
#include "platform/classes/message_sink.h"
#include "platform/classes/report_manager.h"
#include "platform/display/headless/scripted_user.h"
#include "platform/files/sqlite_driver.h"
#include "platform/files/test_support.h"
#include "platform/runtime/report.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

using brenmar::testing::Person;
using brenmar::testing::writePeople;

// Runs the whole program on a second thread against a headless display, while the test thread
// plays the user through ScriptedUser. Most tests write a People file, start the program, advance
// the timer until the build window closes, and compare the list, the report pages or the captured
// messages with literal rows. The temporary folder, the message sink and the scripted user are
// shared by the steps of a test. The program has to be closed and joined before the test reads
// files it leaves behind. The derived fixtures add a longer patience for a locked file and a
// helper that prints up to the preview.
class BrenmarTest : public testing::Test {
protected:
    // The patience goes straight to the scripted user; a fixture whose program stalls on purpose
    // passes a longer one.
    explicit BrenmarTest(std::chrono::milliseconds patience = std::chrono::seconds(10))
        : user_(patience) {}
    // Runs after a failed ASSERT too. The thread has to be joined here, because destroying a
    // std::thread that is still joinable terminates the whole test program.
    void TearDown() override {
        // A failed assertion leaves Main open; close it so that the program ends.
        if (program_.joinable() && user_.isOpen("P1$WINDOW"))
            user_.close(user_.window("P1$WINDOW"));
        finish();
    }
    void finish() {
        // The check makes a second call harmless: a test may call finish() itself, and TearDown
        // calls it again.
        if (program_.joinable()) program_.join();
    }

    // Starts the program, runs BuildQueue's timer until its window closes and
    // returns Main's window.
    rt::WindowHandle startAndBuild() {
        program_ = std::thread([] { frame::ProcessEntry(); });
        const rt::WindowHandle main = user_.window("P1$WINDOW");
        // The bound of 200 turns a build that does not end into a failed expectation instead of an
        // endless loop.
        for (int i = 0; i < 200 && user_.isOpen("P6$PROGRESSWINDOW"); ++i) user_.advance(10);
        // EXPECT, since a fatal ASSERT cannot be used in a function that returns a value.
        EXPECT_FALSE(user_.isOpen("P6$PROGRESSWINDOW")) << "the build never ended";
        user_.settle();
        return main;
    }
    // Every row of the list, each brought into view by selecting it.
    Rows cells(rt::WindowHandle main) {
        Rows rows;
        const rt::LONG total = user_.list(main, "?LIST1").total;
        for (rt::LONG n = 1; n <= total; ++n) {
            user_.selectRow(main, "?LIST1", n);
            const rt::ListView view = user_.list(main, "?LIST1");
            // view.first is the number of the first visible row, counted from 1 like n, so the
            // difference is an index into the visible rows: row 12 in a view that starts at 5 is
            // at index 7. Selecting moves the selection, so after this call the last row is the
            // selected one.
            const rt::LONG at = n - view.first;
            if (at < 0 || at >= rt::LONG(view.rows.size())) {
                ADD_FAILURE() << "row " << n << " not in view";
                break;
            }
            rows.push_back(view.rows[std::size_t(at)]);
        }
        return rows;
    }

    // Declared first and so destroyed last, after the members that work inside this folder.
    files::testing::TempCwd cwd_;  // the program's working folder
    app::CapturingSink sink_;
    display::ScriptedUser user_;
    std::thread program_;
};

// The first three cells of each row, with the padding of the pictures taken off.
Rows trimmed(const Rows& rows) {
    Rows out;
    for (const auto& r : rows) {
        std::vector<std::string> t;
        for (std::size_t i = 0; i < r.size(); ++i) {
            std::string s = r[i];
            // For a cell of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so
            // the whole cell is erased.
            s.erase(s.find_last_not_of(' ') + 1);
            // Column 1, the first name, keeps its leading blanks because the totals are indented
            // there: "   Total Males" has to stay distinct from "Total Males".
            if (i != 1)
                s.erase(0, s.find_first_not_of(' ') == std::string::npos
                               ? s.size()
                               : s.find_first_not_of(' '));
            t.push_back(s);
        }
        out.push_back(t);
    }
    return out;
}

TEST_F(BrenmarTest, PeopleThenTotalsByGender) {
    writePeople({{1, "Ann", "Abel", "M"}, {2, "Bea", "Bond", "F"}, {3, "Cid", "Cole", "M"}});
    const rt::WindowHandle main = startAndBuild();
    // Read before cells(), which moves the selection.
    EXPECT_EQ(user_.list(main, "?LIST1").selected, 1) << "the first row is selected";
    EXPECT_EQ(trimmed(cells(main)), (Rows{
                                        {"1", "Ann", "Abel", "M"},
                                        {"2", "Bea", "Bond", "F"},
                                        {"3", "Cid", "Cole", "M"},
                                        {"13", "   Total Males", "2", ""},
                                        {"14", "   Total Females", "1", ""},
                                    }));
    EXPECT_TRUE(sink_.messages().empty());
    user_.close(main);
    // The INI file is read only after the program has ended and can no longer write to it.
    finish();

    app::IniClass reader;
    reader.Init("Brenmar.INI");
    for (const char* key : {"XPos", "YPos", "Width", "Height"})
        EXPECT_NE(reader.TryFetch("Main", key), "") << key;
    EXPECT_NE(reader.TryFetch("BuildQueue", "Width"), "");
}

TEST_F(BrenmarTest, OtherGendersAndCountsPastNine) {
    std::vector<Person> people;
    // The ten females take the even numbers 2 to 20, so the odd ones added below land between them
    // only if the list is sorted by ID.
    for (rt::LONG id = 1; id <= 10; ++id) people.push_back({id * 2, "F", "L", "F"});
    // Lower-case "m", a blank and "Q" count as other genders: three people, and no male total at
    // all.
    people.push_back({5, "m", "x", "m"});
    people.push_back({7, "blank", "x", " "});
    people.push_back({9, "q", "x", "Q"});
    writePeople(people);
    const rt::WindowHandle main = startAndBuild();
    const Rows rows = trimmed(cells(main));
    ASSERT_EQ(rows.size(), 15u) << testing::PrintToString(rows);
    // Ten females need a two-digit count. The number is 20 + 11, and the other genders get 20 +
    // 12; the offsets stay the same although the male total is missing.
    EXPECT_EQ(rows[13], (std::vector<std::string>{"31", "   Total Females", "10", ""}));
    EXPECT_EQ(rows[14], (std::vector<std::string>{"32", "   Total Other Gender", "3", ""}));
    // Compares neighbours among the 13 people only, rows 0 to 12; the totals after them were
    // checked above.
    for (std::size_t i = 1; i < 13; ++i)
        EXPECT_LT(std::stol(rows[i - 1][0]), std::stol(rows[i][0]));
    user_.close(main);
}

TEST_F(BrenmarTest, APersonNamedLikeATotalStaysAPerson) {
    // The first person has the very text of the male total as a first name. That person must keep
    // number, last name and gender and still be counted as a male, which makes two with Cid.
    writePeople(
        {{1, "   Total Males", "Abel", "M"}, {2, "Bea", "Bond", "F"}, {3, "Cid", "Cole", "M"}});
    const rt::WindowHandle main = startAndBuild();
    EXPECT_EQ(trimmed(cells(main)), (Rows{
                                        {"1", "   Total Males", "Abel", "M"},
                                        {"2", "Bea", "Bond", "F"},
                                        {"3", "Cid", "Cole", "M"},
                                        {"13", "   Total Males", "2", ""},
                                        {"14", "   Total Females", "1", ""},
                                    }));
    user_.close(main);
}

TEST_F(BrenmarTest, TotalsStayAfterTheHighestId) {
    // INT_MAX + 10 would overflow, so both totals stop at INT_MAX and share Bea's number. Their
    // place after her therefore cannot come from the ID alone.
    writePeople({{INT_MAX - 1, "Ann", "Abel", "M"}, {INT_MAX, "Bea", "Bond", "F"}});
    const rt::WindowHandle main = startAndBuild();
    const Rows rows = trimmed(cells(main));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1][1], "Bea");
    EXPECT_EQ(rows[2],
              (std::vector<std::string>{std::to_string(INT_MAX), "   Total Males", "1", ""}));
    EXPECT_EQ(rows[3],
              (std::vector<std::string>{std::to_string(INT_MAX), "   Total Females", "1", ""}));
    user_.close(main);
}

TEST_F(BrenmarTest, AnEmptyPeopleFileShowsNoRecordsAndAnEmptyList) {
    // No People file is written beforehand, so this covers a missing file as well as an empty one.
    const rt::WindowHandle main = startAndBuild();
    // With no people there are no total rows either, not totals of 0.
    EXPECT_TRUE(cells(main).empty());
    const auto shown = sink_.messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, app::kMsgNoRecords);
    EXPECT_EQ(shown[0].level, app::Level::Notify);
    EXPECT_TRUE(fs::exists("PEOPLE")) << "People is created when missing";
    user_.close(main);
}

// A People file that is damaged: one "File Not Opened" for the whole build, an
// empty list, and the file left byte for byte with nothing made beside it.
TEST_F(BrenmarTest, ADamagedPeopleFileGivesOneMessageAndAnEmptyList) {
    // Fifteen characters and the zero byte make the 16-byte header of an SQLite file. With 8176
    // random bytes after it the file is 8192 bytes long and looks like a database only at its
    // start. The fixed seed gives the same bytes on every run.
    std::string junk = "SQLite format 3";
    junk.push_back('\0');
    std::mt19937 bytes(11);
    for (int i = 0; i < 8176; ++i) junk.push_back(char(bytes() & 0xFF));
    files::testing::writeBytes("PEOPLE", junk);
    const rt::WindowHandle main = startAndBuild();
    EXPECT_TRUE(cells(main).empty());
    const auto shown = sink_.messages();
    ASSERT_EQ(shown.size(), 1u) << testing::PrintToString(shown.size());
    EXPECT_EQ(shown[0].title, "File Not Opened");
    // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
    // driver's own words after it open.
    EXPECT_EQ(shown[0].text.rfind("people could not be opened: ", 0), 0u) << shown[0].text;
    user_.close(main);
    finish();
    EXPECT_EQ(files::testing::fileBytes("PEOPLE"), junk);
    // The names SQLite gives to its write-ahead log, shared memory and rollback journal.
    for (const char* beside : {"PEOPLE-wal", "PEOPLE-shm", "PEOPLE-journal"})
        EXPECT_FALSE(fs::exists(beside)) << beside;
}

class BrenmarLockTest : public BrenmarTest {
protected:
    // The program spends about ten seconds waiting for the lock, which would use up the default
    // patience of ten.
    BrenmarLockTest() : BrenmarTest(std::chrono::seconds(60)) {}
};

// A People file that another program holds: waited for about ten seconds, then
// one "File In Use", and the build goes on as after any failed open, to an empty
// list. The file is as it was.
TEST_F(BrenmarLockTest, APeopleFileInUseIsWaitedForOnceThenReportedOnce) {
    writePeople({{1, "Ann", "Abel", "M"}});
    files::testing::Shell other({"PEOPLE"});
    // The word is printed only after BEGIN EXCLUSIVE has been carried out, so seeing it tells the
    // test that the lock is held before the program starts.
    other.send("PRAGMA locking_mode = EXCLUSIVE;\nBEGIN EXCLUSIVE;\n.print held\n");
    ASSERT_TRUE(other.waitFor("held")) << other.printed();
    const std::string bytes = files::testing::fileBytes("PEOPLE");

    const auto start = std::chrono::steady_clock::now();
    const rt::WindowHandle main = startAndBuild();
    const auto took = std::chrono::steady_clock::now() - start;
    // One wait takes at least 10 seconds and two would take at least 20, so the two bounds
    // together tell "once" from "not at all" and "twice".
    EXPECT_GE(took, std::chrono::seconds(10)) << "the lock was not waited for";
    EXPECT_LT(took, std::chrono::seconds(20)) << "the lock was waited for more than once";
    EXPECT_TRUE(cells(main).empty());
    const auto shown = sink_.messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "File In Use");
    EXPECT_EQ(shown[0].text.rfind("people is in use by another program", 0), 0u) << shown[0].text;
    user_.close(main);
    finish();

    // The lock is let go only after the program has ended, so the build had no chance to read the
    // file late.
    other.send("COMMIT;\n");
    EXPECT_EQ(other.finish(), 0) << other.printed();
    EXPECT_EQ(files::testing::fileBytes("PEOPLE"), bytes);
}

// Records per timer event for the runs started meanwhile, so that a run takes
// several events however fast the machine is and Cancel comes in its middle.
struct Paced {
    // The setting is static and shared by every run, so it is set before the program starts. The
    // destructor puts it back to 0 even when an assertion leaves the test early.
    explicit Paced(rt::LONG perEvent) { app::ReportManager::DefaultRecordsPerCycle = perEvent; }
    ~Paced() { app::ReportManager::DefaultRecordsPerCycle = 0; }
    // A copy's destructor would reset the shared setting while the first object still counts on
    // it.
    Paced(const Paced&) = delete;
    Paced& operator=(const Paced&) = delete;
};

// Cancel keeps the rows built so far, sorted, with the totals counted so far.
TEST_F(BrenmarTest, CancelKeepsThePartialQueueWithItsTotals) {
    const Paced paced(25);
    std::vector<Person> people;
    for (rt::LONG id = 1; id <= 200; ++id) people.push_back({id, "P", "L", "M"});
    writePeople(people);
    // Started by hand, because startAndBuild() would run the build to its end and leave nothing to
    // cancel.
    program_ = std::thread([] { frame::ProcessEntry(); });
    const rt::WindowHandle main = user_.window("P1$WINDOW");
    const rt::WindowHandle progress = user_.window("P6$PROGRESSWINDOW");
    user_.settle();
    EXPECT_EQ(user_.title(progress), "Processing Records");
    // One event of 25 records, out of the eight that 200 people need, so Cancel comes well before
    // the end.
    user_.advance(10);
    user_.press(progress, "?PROGRESS:CANCEL");
    user_.settle();
    ASSERT_FALSE(user_.isOpen("P6$PROGRESSWINDOW"));
    const Rows rows = trimmed(cells(main));
    ASSERT_GE(rows.size(), 2u);
    // Everyone is male, so exactly one row is a total and the rest are people.
    const std::size_t persons = rows.size() - 1;
    EXPECT_LT(persons, 200u) << "the run went on after Cancel";
    for (std::size_t i = 0; i < persons; ++i) EXPECT_EQ(rows[i][0], std::to_string(i + 1));
    EXPECT_EQ(rows.back(),
              (std::vector<std::string>{"210", "   Total Males", std::to_string(persons), ""}));
    user_.close(main);
}

// While BuildQueue's progress window is open, Main takes no click: Print does
// nothing then, and nothing starts a print once the build has ended.
TEST_F(BrenmarTest, MainTakesNoClickWhileTheQueueBuilds) {
    const Paced paced(1);  // the build waits for the timer between its two records
    writePeople({{1, "Ann", "Abel", "M"}, {2, "Bea", "Bond", "F"}});
    program_ = std::thread([] { frame::ProcessEntry(); });
    const rt::WindowHandle main = user_.window("P1$WINDOW");
    // Called only to wait for the window; without it the clicks below could come before Main is
    // blocked.
    user_.window("P6$PROGRESSWINDOW");
    // The scripted user throws when a window does not accept the input, which is how the blocked
    // Main shows itself here.
    EXPECT_THROW(user_.press(main, "?PRINT"), display::ScriptError);
    EXPECT_THROW(user_.press(main, "?CLOSE"), display::ScriptError);
    EXPECT_THROW(user_.close(main), display::ScriptError);
    for (int i = 0; i < 200 && user_.isOpen("P6$PROGRESSWINDOW"); ++i) user_.advance(10);
    ASSERT_FALSE(user_.isOpen("P6$PROGRESSWINDOW"));
    // A few more timer events give a click that had been kept back the chance to act before the
    // checks.
    for (int i = 0; i < 5; ++i) user_.advance(10);
    EXPECT_FALSE(user_.isOpen("P11$PROGRESSWINDOW")) << "a print started after the build";
    EXPECT_FALSE(user_.preview());
    // Two people and one total for each of the two genders.
    EXPECT_EQ(user_.list(main, "?LIST1").total, 4) << "Main is still up with its list";
    user_.press(main, "?CLOSE");
}

// Each detail row of a report's pages as {id, last name, first name}, page by page.
using PageRows = std::vector<Rows>;
// Groups the printed items into rows by their height on the page. It relies on the items of one
// row following each other and on no item lying at rt::kDefault, the starting value that makes the
// first item open a row. The height starts anew on each page, since the same heights come back
// there.
PageRows detailRows(const rt::ReportPages& pages) {
    constexpr int kId = 4, kFirst = 6;  // 5 is the last name
    PageRows out;
    for (const rt::Page& page : pages.pages) {
        Rows rows;
        rt::LONG y = rt::kDefault;
        for (const rt::PageItem& item : page.items) {
            if (item.control < kId || item.control > kFirst) continue;
            if (item.at.y != y) {
                rows.push_back({"", "", ""});
                y = item.at.y;
            }
            // The control number picks the column: 4 goes to index 0, 5 to 1 and 6 to 2. A control
            // that printed nothing leaves its cell empty.
            rows.back()[std::size_t(item.control - kId)] = item.text;
        }
        out.push_back(rows);
    }
    return out;
}

// The texts of the page header's controls on each page.
std::vector<std::vector<std::string>> headerTexts(const rt::ReportPages& pages) {
    std::vector<std::vector<std::string>> out;
    for (const rt::Page& page : pages.pages) {
        std::vector<std::string> texts;
        for (const rt::PageItem& item : page.items)
            if (item.kind == rt::PageItem::Kind::Text && item.control < 4)
                texts.push_back(item.text);
        out.push_back(texts);
    }
    return out;
}

class BrenmarReportTest : public BrenmarTest {
protected:
    // Presses Print and runs the progress window's timer until the preview waits
    // or the window closes; the preview, if one waits.
    std::optional<rt::PreviewRequest> print(rt::WindowHandle main) {
        user_.press(main, "?PRINT");  // the run goes on until a preview waits or it ends
        // Kept in progress_ so that a test can ask for the progress shown later. It is 0 when the
        // run has already ended by the time Print returns.
        progress_ = user_.isOpen("P11$PROGRESSWINDOW") ? user_.window("P11$PROGRESSWINDOW") : 0;
        for (int i = 0; i < 200 && user_.isOpen("P11$PROGRESSWINDOW"); ++i) {
            if (auto p = user_.preview()) return p;
            user_.advance(10);
        }
        // Asked once more, because the last advance may have brought the preview or closed the
        // window.
        return user_.preview();
    }
    rt::WindowHandle progress_ = 0;
};

// Three people and their total: four rows, a quarter of the progress each.
TEST_F(BrenmarReportTest, FourRowsPrintInQueueOrderWithQuartersOfProgress) {
    writePeople({{1, "Ann", "Abel", "M"}, {2, "Cid", "Cole", "M"}, {3, "Dan", "Dorn", "M"}});
    const rt::WindowHandle main = startAndBuild();
    const auto preview = print(main);
    ASSERT_TRUE(preview) << "no preview after the run";
    EXPECT_EQ(user_.progressShown(progress_, "?PROGRESS:THERMOMETER"),
              (std::vector<rt::LONG>{0, 25, 50, 75, 100}));
    EXPECT_TRUE(preview->allowUserZoom);
    ASSERT_EQ(preview->pages->pages.size(), 1u);
    EXPECT_EQ(detailRows(*preview->pages), (PageRows{{
                                               {"1", "Abel", "Ann"},
                                               {"2", "Cole", "Cid"},
                                               {"3", "Dorn", "Dan"},
                                               {"13", "3", "   Total Males"},
                                           }}));
    EXPECT_EQ(headerTexts(*preview->pages),
              (std::vector<std::vector<std::string>>{{"Report From Passed Queue"}}));
    user_.closePreview();
    EXPECT_FALSE(user_.isOpen("P11$PROGRESSWINDOW"));
    EXPECT_TRUE(sink_.messages().empty());
    user_.close(main);
}

// Sixty people and three totals over three pages: every row once, in queue order,
// each page with its heading; the queue is the same row by row afterwards.
TEST_F(BrenmarReportTest, EveryRowOnceAcrossPagesAndTheQueueUnchanged) {
    std::vector<Person> people;
    const char* genders[] = {"M", "F", "X"};
    for (rt::LONG id = 1; id <= 60; ++id)
        people.push_back({id, id == 7 ? "Zoë\x01Ångström" : "First", "Last", genders[id % 3]});
    writePeople(people);
    const rt::WindowHandle main = startAndBuild();
    const Rows before = cells(main);
    ASSERT_EQ(before.size(), 63u);

    const auto preview = print(main);
    ASSERT_TRUE(preview);
    const PageRows pages = detailRows(*preview->pages);
    ASSERT_EQ(pages.size(), 3u);
    Rows printed;
    for (const Rows& page : pages) {
        EXPECT_FALSE(page.empty());
        printed.insert(printed.end(), page.begin(), page.end());
    }
    Rows expected;
    for (const auto& row : trimmed(before)) {
        // The report's first-name column holds 20 characters. "   Total Other Gender" has 21 and
        // loses its last letter. substr counts bytes, but person 7's name with its two-byte
        // letters is shorter than 20 bytes, so no letter is split.
        std::string first = row[1].substr(0, 20);
        first.erase(first.find_last_not_of(' ') + 1);
        expected.push_back({row[0], row[2], first});
    }
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(expected.back(), (std::vector<std::string>{"72", "20", "   Total Other Gende"}));
    for (const auto& texts : headerTexts(*preview->pages))
        EXPECT_EQ(texts, (std::vector<std::string>{"Report From Passed Queue"}));

    // Read while the preview is still open, as closing it also closes the progress window.
    const std::vector<rt::LONG> shown = user_.progressShown(progress_, "?PROGRESS:THERMOMETER");
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), 100);
    // Equal neighbours are allowed; only a step backwards fails.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));

    rt::PreviewSettings settings;
    settings.zoom = 150;
    settings.place = {10, 20, 800, 900};
    // Closes without printing and hands over the zoom and place that the INI file must hold
    // afterwards: the second number of the place is YPos and the third is Width.
    user_.closePreview(false, settings);
    EXPECT_FALSE(user_.isOpen("P11$PROGRESSWINDOW"));
    EXPECT_EQ(cells(main), before);
    user_.close(main);
    finish();

    app::IniClass reader;
    reader.Init("Brenmar.INI");
    EXPECT_NE(reader.TryFetch("PrintPeopleQueue", "Width"), "");
    EXPECT_EQ(reader.TryFetch("PrintPreview", "Zoom"), "150");
    EXPECT_EQ(reader.TryFetch("PrintPreview", "Width"), "800");
    EXPECT_EQ(reader.TryFetch("PrintPreview", "YPos"), "20");
}

// The preview comes back with the settings it saved last time.
TEST_F(BrenmarReportTest, ThePreviewKeepsItsSettingsInTheIniFile) {
    writePeople({{1, "Ann", "Abel", "M"}});
    {
        // The inner block closes the stream, so the settings are on disk before the program starts
        // and reads them.
        std::ofstream ini("Brenmar.INI");
        ini << "[PrintPreview]\nZoom=75\nXPos=5\nYPos=6\nWidth=700\nHeight=-3\nMaximized=1\n";
    }
    const rt::WindowHandle main = startAndBuild();
    const auto preview = print(main);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->settings.zoom, 75);
    // Only the height of -3 is replaced, by rt::kDefault; the other three numbers of the place are
    // taken as written.
    EXPECT_EQ(preview->settings.place, (rt::Rect{5, 6, 700, rt::kDefault}))
        << "an impossible height gives way to the display's choice";
    EXPECT_TRUE(preview->settings.maximised);
    const auto display = display::HeadlessDisplay::instance();
    // The display is one shared instance, so the test compares with the count before instead of
    // expecting 1.
    const std::size_t before = display->printed().size();
    // The true asks for the report to be printed as the preview closes.
    user_.closePreview(true);
    ASSERT_EQ(display->printed().size(), before + 1) << "printed once, from the preview";
    user_.close(main);
}

// Any SQLite tool checks and reads the data files Brenmar uses, and a person the
// sqlite3 shell adds to People shows in the list at the next start.
TEST_F(BrenmarReportTest, TheSqliteShellChecksTheDataFilesAndThePeopleItAddsShow) {
    using files::testing::sqliteShell;
    writePeople({{1, "Ann", "Abel", "M"}, {2, "Bea", "Bond", "F"}});
    // The row goes in while the program is not running, so the list can show Cid only by reading
    // him from the file.
    const auto added =
        sqliteShell("PEOPLE",
                    "INSERT INTO records(\"PEO:ID\", \"PEO:FIRSTNAME\", \"PEO:LASTNAME\", "
                    "\"PEO:GENDER\") VALUES(3, 'Cid', 'Cole', 'M')");
    ASSERT_EQ(added.status, 0) << added.output;
    const rt::WindowHandle main = startAndBuild();
    EXPECT_EQ(trimmed(cells(main)), (Rows{
                                        {"1", "Ann", "Abel", "M"},
                                        {"2", "Bea", "Bond", "F"},
                                        {"3", "Cid", "Cole", "M"},
                                        {"13", "   Total Males", "2", ""},
                                        {"14", "   Total Females", "1", ""},
                                    }));
    ASSERT_TRUE(print(main));  // makes States
    user_.closePreview();
    user_.close(main);
    // The program must have ended before the shell checks the files.
    finish();
    for (const char* file : {"PEOPLE", "STATES"})
        EXPECT_EQ(sqliteShell(file, "PRAGMA integrity_check").output, "ok\n") << file;
    // Sorted by last name downwards, Cole, Bond, Abel, which gives the first names Cid, Bea, Ann.
    EXPECT_EQ(sqliteShell("PEOPLE",
                          "SELECT \"PEO:FIRSTNAME\" FROM records ORDER BY "
                          "\"PEO:LASTNAME\" COLLATE NOCASE DESC")
                  .output,
              "Cid\nBea\nAnn\n");
}

TEST_F(BrenmarReportTest, AnEmptyQueuePrintsNothingAndSaysSo) {
    const rt::WindowHandle main = startAndBuild();
    // The empty build has already reported "no records" once, so the print is judged by the one
    // message it adds.
    const std::size_t before = sink_.messages().size();  // BuildQueue's own
    EXPECT_FALSE(print(main)) << "nothing to preview";
    EXPECT_FALSE(user_.isOpen("P11$PROGRESSWINDOW"));
    const auto shown = sink_.messages();
    ASSERT_EQ(shown.size(), before + 1);
    EXPECT_EQ(shown.back().id, app::kMsgNoRecords);
    EXPECT_EQ(shown.back().title, "No Records");
    EXPECT_EQ(shown.back().text, "There are no records available to process.");
    EXPECT_TRUE(fs::exists("STATES")) << "States is created when missing";
    user_.close(main);
}

TEST_F(BrenmarReportTest, CancelDropsTheReport) {
    const Paced paced(25);
    std::vector<Person> people;
    for (rt::LONG id = 1; id <= 200; ++id) people.push_back({id, "P", "L", "M"});
    writePeople(people);
    const rt::WindowHandle main = startAndBuild();
    const Rows before = cells(main);
    const std::size_t jobs = display::HeadlessDisplay::instance()->printed().size();
    user_.press(main, "?PRINT");
    const rt::WindowHandle progress = user_.window("P11$PROGRESSWINDOW");
    // One event handles 25 of the 201 rows, so the report is cut off in the middle.
    user_.advance(10);
    user_.press(progress, "?PROGRESS:CANCEL");
    EXPECT_FALSE(user_.isOpen("P11$PROGRESSWINDOW"));
    EXPECT_FALSE(user_.preview());
    // Cancel must lead to neither a preview nor a print job, so the shared display's count stays
    // as it was.
    EXPECT_EQ(display::HeadlessDisplay::instance()->printed().size(), jobs);
    EXPECT_EQ(cells(main), before);
    user_.close(main);
}

TEST_F(BrenmarReportTest, Browse2ShowsEveryRowUnformattedAndLeavesTheQueue) {
    writePeople({{1, "Ann", "Abel", "M"}, {2, "Bea", "Bond", "F"}});
    const rt::WindowHandle main = startAndBuild();
    const Rows before = cells(main);
    user_.press(main, "Browse 2");
    const rt::WindowHandle browse = user_.window("P17$WINDOW");
    EXPECT_EQ(user_.title(browse), "Queue, Unformatted");
    Rows rows;
    const rt::LONG total = user_.list(browse, "?LIST1").total;
    for (rt::LONG n = 1; n <= total; ++n) {
        user_.selectRow(browse, "?LIST1", n);
        const rt::ListView view = user_.list(browse, "?LIST1");
        // at() throws if the selected row is not in view, which fails the test instead of reading
        // outside the rows.
        rows.push_back(view.rows.at(std::size_t(n - view.first)));
    }
    // Compared without trimmed(), because this list is expected to show the values with no padding
    // from pictures.
    EXPECT_EQ(rows, (Rows{
                        {"1", "Ann", "Abel", "M"},
                        {"2", "Bea", "Bond", "F"},
                        {"12", "   Total Males", "1", ""},
                        {"13", "   Total Females", "1", ""},
                    }));
    user_.press(browse, "?BUTTON1");
    EXPECT_FALSE(user_.isOpen("P17$WINDOW"));
    EXPECT_EQ(cells(main), before);
    user_.close(main);
    finish();
    app::IniClass reader;
    reader.Init("Brenmar.INI");
    EXPECT_NE(reader.TryFetch("Browse2", "Width"), "");
}

TEST(TotalIDTest, AddsTheOffsetWithoutOverflow) {
    EXPECT_EQ(brenmar::TotalID(3, 10), 13);
    EXPECT_EQ(brenmar::TotalID(0, 12), 12);
    // The sum would pass INT_MAX by 5, so the result stops there instead of wrapping to a negative
    // number.
    EXPECT_EQ(brenmar::TotalID(INT_MAX - 5, 10), INT_MAX);
    EXPECT_EQ(brenmar::TotalID(INT_MAX, 12), INT_MAX);
}

// LastID on a file with no records, then with records.
TEST(ReadLastIDTest, ZeroWithNoRecordsElseTheHighestId) {
    app::CapturingSink sink;
    const files::testing::TempDir dir;
    const std::string tmpl = dir.path().string();
    // Starting at -1 keeps "the thread did not set it" apart from a real answer of 0.
    rt::LONG empty = -1, filled = -1;
    // The file work runs on a runtime thread, and the results are checked only after the join,
    // when that thread no longer writes to them.
    const rt::LONG t = rt::startThread([&] {
        brenmar::PeopleFile f(tmpl + "/PEOPLE");
        f.file.bind(files::sqliteDriver());
        app::ErrorClass errors;
        app::FileManager access;
        access.Init(f.file, errors);
        access.BUFFER = {&f.rec, brenmar::recordFields(&f.rec), sizeof f.rec};
        // Lets Open make the file, which does not exist yet in the fresh folder.
        access.CREATE = 1;
        access.Open();
        // A leftover number in the record buffer: with no records to read, the answer must be 0
        // and not this 77.
        f.rec.ID = 77;
        empty = brenmar::ReadLastID(access, f.file, f.KEYID, f.rec.ID);
        // Added out of order, with the highest neither first nor last, so returning the record
        // added last would give 4 instead of 9.
        for (rt::LONG id : {5, 2, 9, 4}) {
            f.rec.ID = id;
            f.file.add();
        }
        filled = brenmar::ReadLastID(access, f.file, f.KEYID, f.rec.ID);
        access.Close();
        access.Kill();
    });
    ASSERT_NE(t, 0);
    rt::joinThread(t);
    EXPECT_EQ(empty, 0);
    EXPECT_EQ(filled, 9);
    EXPECT_TRUE(sink.messages().empty()) << "the end of the file is not reported";
}

// A People file that cannot be read gives LastID 0 and one message naming the
// file: when it does not open, the open's message, the read after it adding none;
// when it opens but its last record cannot be read, ReadLastID's read's message.
TEST(ReadLastIDTest, ZeroAndReportedWhenThePeopleFileCannotBeRead) {
    // opens tells which way the file is spoiled, and message is the one report expected for it.
    struct Case {
        const char* name;
        bool opens;
        int message;
    };
    for (const Case c : {Case{"damaged", false, app::kMsgFileOpenFailed},
                         Case{"a last record that does not fit", true, app::kMsgFileReadFailed}}) {
        SCOPED_TRACE(c.name);
        app::CapturingSink sink;
        const files::testing::TempDir dir;
        const std::string path = dir.file("PEOPLE");
        if (c.opens) {
            {
                // The block ends the file object's life before the shell changes the same file.
                brenmar::PeopleFile f(path);
                f.file.bind(files::sqliteDriver());
                ASSERT_TRUE(f.file.open(files::kDefaultOpenMode, true));
                for (rt::LONG id : {1, 2}) {
                    f.rec.ID = id;
                    ASSERT_TRUE(f.file.add());
                }
            }
            const auto changed = files::testing::sqliteShell(
                path,
                "PRAGMA ignore_check_constraints = ON; UPDATE records SET \"PEO:FIRSTNAME\" = "
                "printf('%40s', 'x') WHERE \"PEO:ID\" = 2");
            ASSERT_EQ(changed.status, 0) << changed.output;
        } else {
            std::ofstream junk(path, std::ios::binary);
            // Random bytes from the start, so the open itself fails. The fixed seed repeats them
            // on every run.
            std::mt19937 bytes(7);
            for (int i = 0; i < 8192; ++i) junk.put(char(bytes() & 0xFF));
        }
        rt::LONG last = -1;
        const rt::LONG t = rt::startThread([&] {
            brenmar::PeopleFile f(path);
            f.file.bind(files::sqliteDriver());
            app::ErrorClass errors;
            app::FileManager access;
            access.Init(f.file, errors);
            access.FILENAMEVALUE = "people";  // the name Brenmar's People manager reports
            access.BUFFER = {&f.rec, brenmar::recordFields(&f.rec), sizeof f.rec};
            access.Open();
            // As in the test above, 77 would show a stale buffer being returned after a failed
            // read.
            f.rec.ID = 77;
            last = brenmar::ReadLastID(access, f.file, f.KEYID, f.rec.ID);
            access.Close();
            access.Kill();
        });
        ASSERT_NE(t, 0);
        rt::joinThread(t);
        EXPECT_EQ(last, 0);
        const auto shown = sink.messages();
        // One message for each case: after a failed open, the read that follows must not add a
        // second.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].id, c.message);
        EXPECT_EQ(shown[0].text.rfind("people ", 0), 0u)
            << "the file is named as its manager names it: " << shown[0].text;
    }
}

}  // namespace
