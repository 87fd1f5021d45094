// Named queries through the public header, against the built library: the INI
// layout after each step of save, save-as, load and delete sequences (exact bytes,
// and as Python's configparser reads them), the two dialogs and their messages
// answered by a scripted user, refused names and rows, damaged counts, and filter
// lists saving at once. Each operation runs on a runtime thread of its own, as on a
// host window's thread; the test is the person.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/classes/ini_class.h"
#include "platform/display/headless/scripted_user.h"
#include "platform/files/test_support.h"
#include "platform/runtime/display.h"
#include "platform/runtime/resources.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "tolvane/queryfilter/cfilterlist.h"

namespace {

namespace fs = std::filesystem;
using rt::LONG;
using Lines = std::vector<std::string>;

// One filter row as plain strings, so that tables can be written in braces. The value stands as in
// FilterQ, "1,5", not as the file stores it, "[1,5]".
struct Row {
    const char* column;
    const char* op;
    const char* value;
    const char* connection;
};

// Binary, so that line ends are compared as they stand on disk. A file that cannot be opened reads
// as an empty string.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the whole file. The stream closes on return, so the data is written out before an
// operation starts on the file.
void writeAll(const fs::path& p, std::string_view data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// "section|key|value" for each key of an INI text as written by us: no comments,
// no duplicates, names and values without blanks around them.
Lines keysOf(std::string_view text) {
    // The current section is carried along from its header line and put before each key that
    // follows it.
    Lines out;
    std::string section;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        if (line.front() == '[') {
            section = line.substr(1, line.size() - 2);
        } else {
            // Split at the first "=", so a later one stays in the value.
            const std::size_t eq = line.find('=');
            out.push_back(section + "|" + line.substr(0, eq) + "|" + line.substr(eq + 1));
        }
    }
    return out;
}

// The same, as Python's configparser reads the file.
Lines configparserKeys(const fs::path& file) {
    // The command must print one "section|key|value" line per key, in file order, to compare equal
    // with keysOf.
    const std::string command = std::string(QF_PYTHON) + " " + QF_INI_DUMP + " " + file.string();
    FILE* pipe = ::popen(command.c_str(), "r");
    // A failure is returned as a one-line list, so that the comparison in the test fails and shows
    // the reason.
    if (!pipe) return {"popen failed"};
    std::string text;
    char buf[4096];
    // The output is read to its end before pclose waits for the process, which could otherwise
    // block on a full pipe.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
    if (::pclose(pipe) != 0) return {"configparser failed: " + text};
    Lines out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Queue rows are numbered from 1. The text has the same form as that of the overload for Row
// tables, so the two results can be compared directly.
Lines rowsOf(const CFilterList& f) {
    Lines out;
    for (LONG i = 1; i <= f.FilterQ->records(); ++i) {
        const FilterQueue& r = f.FilterQ->row(i);
        out.push_back(r.Column.str() + "|" + r.Operator.str() + "|" + r.Value.str() + "|" +
                      r.Connection.str());
    }
    return out;
}

Lines rowsOf(const std::vector<Row>& rows) {
    Lines out;
    for (const Row& r : rows) {
        out.push_back(std::string(r.column) + "|" + r.op + "|" + r.value + "|" + r.connection);
    }
    return out;
}

// The test's thread plays the person while one operation runs on a second thread. Both use f_ with
// no lock: the tests touch it before start or after join, and in between they go through user_ and
// the file.
class NamedQueryTest : public testing::Test {
protected:
    void SetUp() override {
        ini_.Init("Q.INI");
        f_ = make(ini_);
    }
    // An ASSERT can end a test while its operation still runs, and that operation uses f_, so the
    // thread is joined before the members go.
    void TearDown() override { join(); }

    // Builds a filter list that belongs to no window. The application and procedure names become
    // the section prefix: the defaults give "APP_BROWSE_QUERIES" for the list and "APP_BROWSE_Q1"
    // for a query Q1.
    static std::unique_ptr<CFilterList> make(app::IniClass& ini, const char* app = "APP",
                                             const char* proc = "BROWSE") {
        auto f = std::make_unique<CFilterList>();
        f->UseSQL = 1;
        f->Init(0, 0);
        f->InitINI(ini);
        f->AppName = app;
        f->ProcName = proc;
        f->AddCol("NAME", "NAME", kColDataTypeText, "@s20", 0);
        f->AddCol("NUM", "NUM", 1, "@n6", 0);
        return f;
    }
    // Replaces the rows of FilterQ directly, without a word to the filter list or the file. Not to
    // be called while an operation runs, since that thread works on the same queue.
    static void setRows(CFilterList& f, const std::vector<Row>& rows) {
        f.FilterQ->free();
        for (const Row& r : rows) {
            f.FilterQ->clear();
            f.FilterQ->buffer.Column = r.column;
            f.FilterQ->buffer.Operator = r.op;
            f.FilterQ->buffer.Value = r.value;
            f.FilterQ->buffer.Connection = r.connection;
            f.FilterQ->add();
        }
    }

    // Runs an operation of the filter list on a thread of its own.
    void start(std::function<void()> op) {
        // The operation before must have ended: thread_ holds a single thread, and two operations
        // would share f_.
        join();
        thread_ = rt::startThread(std::move(op));
        ASSERT_NE(thread_, 0);
    }
    void join() {
        // thread_ becomes 0 at once, so a further join, such as the one in TearDown after a test's
        // own, does nothing.
        if (thread_) rt::joinThread(std::exchange(thread_, 0));
    }
    void save() {
        start([this] { f_->Save(); });
    }
    void saveAs() {
        start([this] { f_->SaveAs(); });
    }
    void load() {
        start([this] { loadResult_ = f_->Load(); });
    }

    // The person types a name into "Query Name" and presses Ok.
    void answerName(std::string_view name) {
        const rt::WindowHandle w = user_.window("Query Name");
        user_.type(w, "?SQUERY", name);
        user_.press(w, "?BTNOK");
    }
    // The message box the filter list's thread shows: waited for, since a thread
    // that has no window open yet counts as idle.
    std::optional<rt::MessageRequest> awaitMessage() {
        // The limit turns a box that never comes into an empty result, on which the callers fail,
        // instead of a test that hangs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            if (auto m = user_.message()) return m;
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The message box waiting now is this one, with one OK button and no icon; the
    // person presses OK.
    void expectError(std::string_view text) {
        const auto m = awaitMessage();
        ASSERT_TRUE(m) << "no message box for \"" << text << "\"";
        EXPECT_EQ(m->text, text);
        EXPECT_EQ(m->caption, "Error!");
        EXPECT_EQ(m->buttons, rt::kButtonOk);
        EXPECT_EQ(m->icon, rt::Icon::None);
        // The operation's thread waits in rt::message until this answer and goes on from there.
        user_.answer(rt::kButtonOk);
    }
    Lines listed() {
        const rt::WindowHandle w = user_.window("Query List");
        Lines out;
        for (const auto& cells : user_.cells(w, "?LIST1")) out.push_back(cells.at(0));
        return out;
    }
    // Deletes row `row` of "Query List", answering the confirmation.
    void deleteRow(rt::WindowHandle w, LONG row, int answer = rt::kButtonYes) {
        // Rows count from 1. The row is selected before the button is pressed, but Load reads the
        // selection only after the confirmation is answered with Yes.
        user_.selectRow(w, "?LIST1", row);
        user_.press(w, "?BTNDELETE");
        const auto m = awaitMessage();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->text, "Please confirm!");
        EXPECT_EQ(m->caption, "Ok to delete this query?");
        EXPECT_EQ(m->buttons, rt::kButtonYes + rt::kButtonNo);
        EXPECT_EQ(m->icon, rt::Icon::None);
        user_.answer(answer);
    }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // filter list goes before the manager it was given, and the working directory goes last.
    files::testing::TempCwd cwd_;
    display::ScriptedUser user_;
    app::IniClass ini_;
    std::unique_ptr<CFilterList> f_;
    LONG thread_ = 0;
    // Load returns 0 on its paths, so -1 shows that it has not returned yet.
    LONG loadResult_ = -1;
};

// The file after each step of a sequence, byte for byte and as configparser reads
// it, with CurrentQuery and the rows after the step.
TEST_F(NamedQueryTest, EachStepLeavesTheSectionsAndKeysItShould) {
    // The comma in "1,5" would split the stored row, so the file holds that value as [1,5].
    const std::vector<Row> first = {{"NAME", "Begins With", "smi", "AND"},
                                    {"NUM", "Between", "1,5", "DONE"}};
    // One row where "first" has two: saved over it, it must leave ENTRY_2 empty and not with its
    // old text.
    const std::vector<Row> shorter = {{"NAME", "Equal", "x", "DONE"}};
    // Values that test the storage form: an empty column, a leading blank (stored as "[ lead]"),
    // an opening bracket ("[x" becomes "[[x]") and an inner "]", which needs no brackets.
    const std::vector<Row> odd = {{"", "Is Null", "", "AND"},
                                  {" lead", "Equal", "[x", "OR"},
                                  {"NAME", "Contains", "a]b", "...) DONE"}};
    // Taken in the first step and compared after the last, when the same query has been saved,
    // deleted, saved again and loaded.
    std::string filterOfFirst;
    // What a step does and what must hold after it. A null file means that the step writes
    // nothing, so the text of the step before still stands.
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* file;
        const char* current;
        Lines rows;
    };
    // The steps form one sequence: each starts from the file, rows and CurrentQuery that the one
    // before left, so none can be moved or taken out alone.
    const Step steps[] = {
        {"the first save asks for a name and makes both sections",
         [&] {
             // CurrentQuery is still blank here, which is why Save asks for a name.
             setRows(*f_, first);
             filterOfFirst = f_->IFilter->GetFilter();
             save();
             answerName("Q1");
         },
         "[APP_BROWSE_QUERIES]\nENTRIES=1\nENTRY_1=Q1\n\n"
         "[APP_BROWSE_Q1]\nEntries=2\nENTRY_1=NAME,Begins With,smi,AND\n"
         "ENTRY_2=NUM,Between,[1,5],DONE\n",
         "Q1", rowsOf(first)},
        {"saving again under the current name overwrites without asking",
         [&] {
             // CurrentQuery is Q1 and its section counts 2 rows, so Save empties ENTRY_1 and
             // ENTRY_2 and writes the one new row. The list section is left alone, and the emptied
             // ENTRY_2 stays as a key.
             setRows(*f_, shorter);
             save();
         },
         "[APP_BROWSE_QUERIES]\nENTRIES=1\nENTRY_1=Q1\n\n"
         "[APP_BROWSE_Q1]\nEntries=1\nENTRY_1=NAME,Equal,x,DONE\nENTRY_2=\n",
         "Q1", rowsOf(shorter)},
        {"save as a new name adds an entry and a section",
         [&] {
             // SaveAs clears the name, asks for one and hands over to Save. Section Q2 has no
             // count yet, so the query gets list entry 2.
             setRows(*f_, odd);
             saveAs();
             answerName("Q2");
         },
         "[APP_BROWSE_QUERIES]\nENTRIES=2\nENTRY_1=Q1\nENTRY_2=Q2\n\n"
         "[APP_BROWSE_Q1]\nEntries=1\nENTRY_1=NAME,Equal,x,DONE\nENTRY_2=\n\n"
         "[APP_BROWSE_Q2]\nEntries=3\nENTRY_1=,Is Null,,AND\nENTRY_2=[ lead],Equal,[[x],OR\n"
         "ENTRY_3=NAME,Contains,a]b,...) DONE\n",
         "Q2", rowsOf(odd)},
        {"save as a listed name in another case is refused; Cancel writes nothing",
         [&] {
             // "q1" equals the listed "Q1" but for case. The refusal leaves the prompt open, so
             // Cancel has to end it; SaveAs then puts the former name Q2 back.
             saveAs();
             answerName("q1");
             expectError("This Query name already exists!");
             user_.press(user_.window("Query Name"), "?BTNCANCEL");
         },
         nullptr, "Q2", rowsOf(odd)},
        {"save as closed by its close box writes nothing",
         [&] {
             // The typed Q3 must not count: only Ok copies the entry to CurrentQuery, so closing
             // leaves it blank and SaveAs restores Q2.
             saveAs();
             const rt::WindowHandle w = user_.window("Query Name");
             user_.type(w, "?SQUERY", "Q3");
             user_.close(w);
         },
         nullptr, "Q2", rowsOf(odd)},
        {"loading by double-click gives the stored rows back",
         [&] {
             // FilterQ holds the three rows of "odd" at this point, so finding the single row of
             // Q1 afterwards shows that Load replaced them.
             load();
             EXPECT_EQ(listed(), (Lines{"Q1", "Q2"}));
             user_.doubleClickRow(user_.window("Query List"), "?LIST1", 1);
         },
         nullptr, "Q1", rowsOf(shorter)},
        {"deleting a query empties its entry and its rows, and keeps the count",
         [&] {
             // Q1 is also the loaded query. The delete changes the file and the dialog's list but
             // neither CurrentQuery nor FilterQ, and the dialog stays open until Cancel.
             load();
             const rt::WindowHandle w = user_.window("Query List");
             deleteRow(w, 1);
             EXPECT_EQ(listed(), (Lines{"Q2"}));
             user_.press(w, "?BTNCANCEL");
         },
         "[APP_BROWSE_QUERIES]\nENTRIES=2\nENTRY_1=\nENTRY_2=Q2\n\n"
         "[APP_BROWSE_Q1]\nEntries=\nENTRY_1=\nENTRY_2=\n\n"
         "[APP_BROWSE_Q2]\nEntries=3\nENTRY_1=,Is Null,,AND\nENTRY_2=[ lead],Equal,[[x],OR\n"
         "ENTRY_3=NAME,Contains,a]b,...) DONE\n",
         "Q1", rowsOf(shorter)},
        {"the loaded query saved again after its delete is a new query",
         [&] {
             // The emptied count of Q1 reads as 0, so Save treats it as a new query. The highest
             // list entry is 2, so it becomes ENTRY_3, and the freed ENTRY_1 is not used again.
             setRows(*f_, first);
             save();
         },
         "[APP_BROWSE_QUERIES]\nENTRIES=3\nENTRY_1=\nENTRY_2=Q2\nENTRY_3=Q1\n\n"
         "[APP_BROWSE_Q1]\nEntries=2\nENTRY_1=NAME,Begins With,smi,AND\n"
         "ENTRY_2=NUM,Between,[1,5],DONE\n\n"
         "[APP_BROWSE_Q2]\nEntries=3\nENTRY_1=,Is Null,,AND\nENTRY_2=[ lead],Equal,[[x],OR\n"
         "ENTRY_3=NAME,Contains,a]b,...) DONE\n",
         "Q1", rowsOf(first)},
        {"Select loads the selected row's query",
         [&] {
             // Other rows are put in first, so that the loaded ones can be told apart. The list
             // follows the entry numbers: Q2 is entry 2 and Q1 is now entry 3.
             setRows(*f_, shorter);
             load();
             const rt::WindowHandle w = user_.window("Query List");
             EXPECT_EQ(listed(), (Lines{"Q2", "Q1"}));
             user_.selectRow(w, "?LIST1", 1);
             user_.press(w, "?BTNSELECT");
         },
         nullptr, "Q2", rowsOf(odd)},
        {"Select with the list's other row, and the filter is the one saved",
         [&] {
             // Leaves the rows of "first" in FilterQ for the comparison of filters after the loop.
             load();
             const rt::WindowHandle w = user_.window("Query List");
             user_.selectRow(w, "?LIST1", 2);
             user_.press(w, "?BTNSELECT");
         },
         nullptr, "Q1", rowsOf(first)},
    };
    std::string file;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Set to 7, so that an operation storing 0 or 1 in Saved would show.
        const rt::BYTE savedBefore = f_->Saved = 7;  // no operation sets it
        s.act();
        // The operation must have ended before the checks: until then its thread may still write
        // the file, CurrentQuery or the rows.
        join();
        if (s.file) file = s.file;
        EXPECT_EQ(readAll("Q.INI"), file);
        // Compared with the expected text, not with the file just read, so both readings are held
        // against the same source.
        EXPECT_EQ(configparserKeys("Q.INI"), keysOf(file));
        EXPECT_EQ(f_->CurrentQuery.str(), s.current);
        EXPECT_EQ(rowsOf(*f_), s.rows);
        EXPECT_EQ(f_->Saved, savedBefore);
        EXPECT_FALSE(user_.isOpen("Query Name"));
        EXPECT_FALSE(user_.isOpen("Query List"));
    }
    EXPECT_EQ(f_->IFilter->GetFilter(), filterOfFirst) << "loaded, the filter is the one saved";
    // Without this, two empty filters would pass the comparison above.
    EXPECT_NE(filterOfFirst, "");
}

// The example of a host's first saved query.
TEST_F(NamedQueryTest, TheFirstQueryOfAnApplicationAndProcedure) {
    setRows(*f_, {{"NAME", "Begins With", "smi", "AND"}, {"NUM", "Between", "1,5", "DONE"}});
    // With a name set beforehand, Save opens no prompt, and no person is needed.
    f_->CurrentQuery = "Q1";
    save();
    join();
    EXPECT_EQ(configparserKeys("Q.INI"),
              (Lines{"APP_BROWSE_QUERIES|ENTRIES|1", "APP_BROWSE_QUERIES|ENTRY_1|Q1",
                     "APP_BROWSE_Q1|Entries|2", "APP_BROWSE_Q1|ENTRY_1|NAME,Begins With,smi,AND",
                     "APP_BROWSE_Q1|ENTRY_2|NUM,Between,[1,5],DONE"}));
    // Emptied, so that the two rows found later can only come from Load.
    f_->FilterQ->free();
    load();
    user_.press(user_.window("Query List"), "?BTNSELECT");  // nothing selected: nothing
    user_.selectRow(user_.window("Query List"), "?LIST1", 1);
    user_.press(user_.window("Query List"), "?BTNSELECT");
    join();
    ASSERT_EQ(f_->FilterQ->records(), 2);
    // The brackets in the file belong to the storage and are gone after loading.
    EXPECT_EQ(f_->FilterQ->row(2).Value.str(), "1,5");
    EXPECT_EQ(loadResult_, 0);
}

TEST_F(NamedQueryTest, UnusableAndListedNamesAreRefusedAndThePromptStaysOpen) {
    // The listed name ends at the first comma, so entry 1 offers "Old One". The empty entry 2
    // offers nothing but still counts, so the next query becomes entry 3.
    writeAll("Q.INI", "[APP_BROWSE_QUERIES]\nENTRIES=2\nENTRY_1=Old One,rest\nENTRY_2=\n");
    struct Case {
        const char* name;
        const char* message;
    };
    // The first six fail as names that would not read back, before the list is looked at; the last
    // two meet the listed name, once in another case.
    const Case cases[] = {
        {"QUERIES", "This Query name cannot be used!"},
        {"queries", "This Query name cannot be used!"},
        {"a,b", "This Query name cannot be used!"},
        {"a]b", "This Query name cannot be used!"},
        {" lead", "This Query name cannot be used!"},
        {"tab\there", "This Query name cannot be used!"},
        {"Old One", "This Query name already exists!"},
        {"OLD ONE", "This Query name already exists!"},
    };
    setRows(*f_, {{"NAME", "Equal", "x", "DONE"}});
    save();
    // One window serves for all the cases, since a refusal does not close the prompt.
    const rt::WindowHandle w = user_.window("Query Name");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        user_.type(w, "?SQUERY", c.name);
        user_.press(w, "?BTNOK");
        expectError(c.message);
        EXPECT_TRUE(user_.isOpen("Query Name"));
        // Control 2 is the entry field, which follows the prompt text in the window.
        EXPECT_EQ(rt::focus(w), 2) << "the focus goes back to the entry";
    }
    user_.type(w, "?SQUERY", "Old");  // only the whole name is listed
    user_.press(w, "?BTNOK");
    join();
    EXPECT_EQ(f_->CurrentQuery.str(), "Old");
    // Entry 1 keeps its ",rest": adding a query changes the count and its own entry, and rewrites
    // no other name.
    EXPECT_EQ(readAll("Q.INI"),
              "[APP_BROWSE_QUERIES]\nENTRIES=3\nENTRY_1=Old One,rest\nENTRY_2=\nENTRY_3=Old\n\n"
              "[APP_BROWSE_Old]\nEntries=1\nENTRY_1=NAME,Equal,x,DONE\n");
}

// Saves that stop before anything is written, each with what the person sees.
TEST_F(NamedQueryTest, SavesThatStopWriteNothing) {
    // The rows and CurrentQuery before Save, what the person does while it runs, and the
    // CurrentQuery it must leave.
    struct Case {
        const char* what;
        std::vector<Row> rows;
        const char* current;
        std::function<void()> person;
        const char* currentAfter;
    };
    // The cases follow the checks in Save: an empty filter, the closing connector, rows that
    // cannot be stored, then the name. The two row cases show that the third check comes before
    // the prompt: no "Query Name" window has to be answered.
    const Case cases[] = {
        {"an empty filter clears the name", {}, "Q9", [] {}, ""},
        {"an unterminated filter",
         {{"NAME", "Equal", "x", "AND"}},
         "",
         [&] { expectError("Query is not terminated by 'DONE' or '...) DONE'"); },
         ""},
        {"a row holding a bracketed ]",
         {{"NAME", "Equal", "x", "AND"}, {"NAME", "Equal", "[a]", "DONE"}},
         "Q9",
         [&] { expectError("Query row 2 cannot be saved!"); },
         "Q9"},
        {"a row holding a control character, before any name is asked",
         {{"NAME", "Equal", "a\tb", "DONE"}},
         "",
         [&] { expectError("Query row 1 cannot be saved!"); },
         ""},
        {"Cancel in the prompt",
         {{"NAME", "Equal", "x", "DONE"}},
         "",
         [&] { user_.press(user_.window("Query Name"), "?BTNCANCEL"); },
         ""},
        {"a blank name", {{"NAME", "Equal", "x", "DONE"}}, "", [&] { answerName("   "); }, ""},
        {"a listed name, then the close box",
         {{"NAME", "Equal", "x", "DONE"}},
         "",
         [&] {
             // "Kept" is the name that the file below already lists.
             answerName("Kept");
             expectError("This Query name already exists!");
             user_.close(user_.window("Query Name"));
         },
         ""},
    };
    const std::string before = "[APP_BROWSE_QUERIES]\nENTRIES=1\nENTRY_1=Kept\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, so that a stray write in one cannot affect the next.
        writeAll("Q.INI", before);
        setRows(*f_, c.rows);
        f_->CurrentQuery = c.current;
        save();
        c.person();
        join();
        EXPECT_EQ(readAll("Q.INI"), before);
        EXPECT_EQ(f_->CurrentQuery.str(), c.currentAfter);
        // No box may be left that the person has not answered.
        EXPECT_FALSE(user_.message());
    }
    // Save As of an empty filter asks nothing.
    f_->FilterQ->free();
    // SaveAs returns on an empty filter before it clears the name, so Q9 stays. Save in the same
    // state clears it, as the first case shows.
    f_->CurrentQuery = "Q9";
    saveAs();
    join();
    EXPECT_EQ(f_->CurrentQuery.str(), "Q9");
    EXPECT_EQ(readAll("Q.INI"), before);
}

TEST_F(NamedQueryTest, TheListShowsNothingWhenNoNameIsSaved) {
    // Different ways to an empty list: no section, blank entries, a count that reads as 0 so that
    // ENTRY_1 is not visited, and a section under another prefix.
    const char* files[] = {
        "", "[APP_BROWSE_QUERIES]\nENTRIES=2\nENTRY_1=\nENTRY_2=\n",
        "[APP_BROWSE_QUERIES]\nENTRIES=x\nENTRY_1=Q1\n",    // a count that is no number
        "[OTHER_BROWSE_QUERIES]\nENTRIES=1\nENTRY_1=Q1\n",  // another application's
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        writeAll("Q.INI", file);
        setRows(*f_, {{"NAME", "Equal", "x", "DONE"}});
        f_->CurrentQuery = "Mine";
        load();
        user_.settle();
        EXPECT_FALSE(user_.isOpen("Query List"));
        // Nobody answers a window here, so the join can return only because Load ended without
        // opening the list.
        join();
        EXPECT_EQ(loadResult_, 0);
        // Load returns before it touches the name or the rows when there is nothing to offer.
        EXPECT_EQ(f_->CurrentQuery.str(), "Mine");
        EXPECT_EQ(f_->FilterQ->records(), 1);
        EXPECT_EQ(readAll("Q.INI"), file);
    }
}

TEST_F(NamedQueryTest, DeleteAsksFirstAndTheLastDeleteDisablesIt) {
    writeAll("Q.INI",
             "[APP_BROWSE_QUERIES]\nENTRIES=2\nENTRY_1=A\nENTRY_2=B\n\n"
             "[APP_BROWSE_A]\nEntries=1\nENTRY_1=NAME,Equal,a,DONE\n\n"
             "[APP_BROWSE_B]\nEntries=1\nENTRY_1=NAME,Equal,b,DONE\n");
    const std::string before = readAll("Q.INI");
    setRows(*f_, {{"NAME", "Equal", "mine", "DONE"}});
    f_->CurrentQuery = "A";
    load();
    const rt::WindowHandle w = user_.window("Query List");
    // With No, Load does not even look at the selection, and the dialog stays open.
    deleteRow(w, 1, rt::kButtonNo);
    EXPECT_EQ(readAll("Q.INI"), before) << "No changes nothing";
    EXPECT_EQ(listed(), (Lines{"A", "B"}));
    // Deletes A, and B moves up to row 1, so the next call takes row 1 again. The file entry is
    // found by the stored EntryID, 2 for B, and not by the row shown.
    deleteRow(w, 1);
    // Controls are numbered in window order: 1 is the list, 2 Select, 3 Delete and 4 Cancel.
    EXPECT_TRUE(rt::enabled(w, 3));
    deleteRow(w, 1);
    EXPECT_EQ(listed(), Lines{});
    EXPECT_FALSE(rt::enabled(w, 3)) << "nothing left to delete";
    EXPECT_TRUE(rt::enabled(w, 2));
    // With no row selected Load ignores the button, so the window must still be open.
    user_.press(w, "?BTNSELECT");  // stays enabled and does nothing
    EXPECT_TRUE(user_.isOpen("Query List"));
    user_.close(w);
    join();
    EXPECT_EQ(readAll("Q.INI"),
              "[APP_BROWSE_QUERIES]\nENTRIES=2\nENTRY_1=\nENTRY_2=\n\n"
              "[APP_BROWSE_A]\nEntries=\nENTRY_1=\n\n"
              "[APP_BROWSE_B]\nEntries=\nENTRY_1=\n");
    EXPECT_EQ(rowsOf(*f_), (Lines{"NAME|Equal|mine|DONE"})) << "deleting the loaded query";
    EXPECT_EQ(f_->CurrentQuery.str(), "A");
}

// Counts that are no whole numbers read as 0; only the entries present are visited,
// and a new entry never takes the number of one present.
TEST_F(NamedQueryTest, DamagedCountsNeitherStallNorOverwrite) {
    // The counts are far above the entries present, so a loop up to the count would practically
    // never end. The rows of Q1 stand in the file as 2, 1 and must load as 1, 2.
    writeAll("Q.INI",
             "[APP_BROWSE_QUERIES]\nENTRIES=9000000000000000000\nENTRY_1=Q1\nENTRY_7=Q7\n\n"
             "[APP_BROWSE_Q1]\nEntries=4000000000\nENTRY_2=NAME,Equal,b,DONE\n"
             "ENTRY_1=NAME,Equal,a,AND\n\n"
             "[OTHER_P_QUERIES]\nENTRIES=abc\nENTRY_1=Q1\n");
    load();
    EXPECT_EQ(listed(), (Lines{"Q1", "Q7"}));
    user_.doubleClickRow(user_.window("Query List"), "?LIST1", 1);
    join();
    EXPECT_EQ(rowsOf(*f_), (Lines{"NAME|Equal|a|AND", "NAME|Equal|b|DONE"}));

    // A list section whose count is no number: nothing is listed, and a new query
    // is numbered after the entries present.
    auto other = make(ini_, "OTHER", "P");
    setRows(*other, {{"NAME", "Equal", "x", "DONE"}});
    // The thread uses "other" by reference, so it has to be joined before this test ends.
    start([&] { other->Save(); });
    answerName("Q1");  // not listed: the count reads as 0
    join();
    // The section of the new query is added at the end of the file, so its row is the last key.
    EXPECT_EQ(configparserKeys("Q.INI").back(), "OTHER_P_Q1|ENTRY_1|NAME,Equal,x,DONE");
    app::IniClass reader;
    reader.Init("Q.INI");
    // The count "abc" reads as 0, but ENTRY_1 is present: the highest is 1 and the new entry takes
    // 2. The old ENTRY_1 is left as it was.
    EXPECT_EQ(reader.Fetch("OTHER_P_QUERIES", "ENTRIES"), "2");
    EXPECT_EQ(reader.Fetch("OTHER_P_QUERIES", "ENTRY_1"), "Q1");
    EXPECT_EQ(reader.Fetch("OTHER_P_QUERIES", "ENTRY_2"), "Q1");
}

// Filter lists with managers of their own on one file, saving at once: every
// entry and every query is there afterwards.
TEST_F(NamedQueryTest, FilterListsSavingAtOnceLoseNoEntry) {
    constexpr int kEach = 15;
    // Each thread has a manager and a filter list of its own, so the two meet only in the file.
    // The name is set before each Save, so no prompt opens and no person is needed.
    auto saver = [](const char* prefix) {
        app::IniClass ini;
        ini.Init("Q.INI");
        auto f = make(ini);
        for (int i = 0; i < kEach; ++i) {
            setRows(*f, {{"NAME", "Equal", prefix, "DONE"}});
            f->CurrentQuery = std::string(prefix) + std::to_string(i);
            f->Save();
        }
    };
    const LONG a = rt::startThread([&] { saver("A"); });
    const LONG b = rt::startThread([&] { saver("B"); });
    rt::joinThread(a);
    rt::joinThread(b);
    app::IniClass reader;
    reader.Init("Q.INI");
    // 15 saves from each of two threads give 30. Save reads the count and writes the new entry
    // within one Edit; if another save came between, both could take the same number and the count
    // would fall short.
    EXPECT_EQ(reader.Fetch("APP_BROWSE_QUERIES", "ENTRIES"), std::to_string(2 * kEach));
    std::set<std::string> names;
    for (int n = 1; n <= 2 * kEach; ++n) {
        names.insert(reader.Fetch("APP_BROWSE_QUERIES", "ENTRY_" + std::to_string(n)));
    }
    // The set drops repeated names, so 30 left from 30 entries means that no two entries hold the
    // same one.
    EXPECT_EQ(names.size(), 2u * kEach);
    for (const char* prefix : {"A", "B"}) {
        for (int i = 0; i < kEach; ++i) {
            const std::string name = std::string(prefix) + std::to_string(i);
            EXPECT_TRUE(names.count(name)) << name;
            // The row's value is the saver's own letter, so a row that landed in the other saver's
            // section would show.
            EXPECT_EQ(reader.Fetch("APP_BROWSE_" + name, "ENTRY_1"),
                      std::string("NAME,Equal,") + prefix + ",DONE");
        }
    }
}

// Looks at the registered window definitions without opening a window, hence without the fixture.
TEST(NamedQueryDialogs, AreTheResourcesWindows) {
    const auto name = rt::findWindowDef("CFILTERLIST_RSC", "P16$WINDOW");
    const auto list = rt::findWindowDef("CFILTERLIST_RSC", "P20$WINDOW");
    ASSERT_TRUE(name && list);
    const rt::FontDef font{"MS Sans Serif", 8, rt::FontStyle::Regular};
    struct Control {
        rt::ControlKind kind;
        const char* label;
        const char* text;
        rt::Rect at;
    };
    // Compares the controls in order, not just as a set: the numbers by which the tests above
    // address controls come from that order.
    auto check = [&](const rt::WindowDef& w, const char* title, LONG width, LONG height,
                     const std::vector<Control>& controls) {
        SCOPED_TRACE(title);
        EXPECT_EQ(w.title, title);
        EXPECT_EQ(w.at.width, width);
        EXPECT_EQ(w.at.height, height);
        EXPECT_EQ(w.at.x, rt::kDefault);
        EXPECT_EQ(w.at.y, rt::kDefault);
        EXPECT_TRUE(w.centered);
        EXPECT_EQ(w.font, font);
        // Must hold before the loop, which uses one index for both lists. Being in a lambda, it
        // ends this check and not the test.
        ASSERT_EQ(w.controls.size(), controls.size());
        for (std::size_t i = 0; i < controls.size(); ++i) {
            SCOPED_TRACE(controls[i].label);
            const rt::ControlDef& c = w.controls[i];
            EXPECT_EQ(c.kind, controls[i].kind);
            EXPECT_EQ(c.label, controls[i].label);
            // A list's column format is kept in formatText, so that is compared for lists and the
            // text for the other kinds.
            EXPECT_EQ(c.kind == rt::ControlKind::List ? c.formatText.value_or("") : c.text,
                      controls[i].text);
            EXPECT_EQ(c.at, controls[i].at);
        }
    };
    const LONG d = rt::kDefault;
    check(*name, "Query Name", 345, 62,
          {{rt::ControlKind::Prompt, "?PROMPT1", "&Query Name:", {15, 14, d, d}},
           {rt::ControlKind::Entry, "?SQUERY", "", {64, 14, 261, 10}},
           {rt::ControlKind::Button, "?BTNOK", "Ok", {227, 38, 45, 14}},
           {rt::ControlKind::Button, "?BTNCANCEL", "Cancel", {279, 38, 45, 14}}});
    // 50 characters, the length of the name field behind the entry and of the names in the list.
    EXPECT_EQ(name->controls[1].pictureText, "@s50");
    check(*list, "Query List", 283, 135,
          {{rt::ControlKind::List, "?LIST1", "50L(2)|M~Query Name~@s50@", {8, 8, 266, 95}},
           {rt::ControlKind::Button, "?BTNSELECT", "Select", {130, 108, 45, 14}},
           {rt::ControlKind::Button, "?BTNDELETE", "Delete", {180, 108, 45, 14}},
           {rt::ControlKind::Button, "?BTNCANCEL", "Cancel", {229, 108, 45, 14}}});
}

}  // namespace
