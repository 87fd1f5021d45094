// Veskel headless: the program runs on its own thread in a fresh folder, the test
// is the person. Main fills TestQ from its sample rows and IMPORT1.CSV, its frame
// carries the menu, "Browse && Edit" starts browse threads, and UpdateTstQueue,
// run from a thread of the test as a browse runs it, adds and changes rows.
#include <gtest/gtest.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frame/program_frame.h"
#include "platform/classes/ini_class.h"
#include "platform/classes/window_manager.h"
#include "platform/classes/message_sink.h"
#include "platform/display/headless/scripted_user.h"
#include "platform/files/file.h"
#include "platform/files/test_support.h"
#include "platform/runtime/text.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "veskel/procedures.h"
#include "veskel/program.h"

// The environment of this process, handed to posix_spawn so that the opener inherits it.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using veskel::CustomerRecord;
using veskel::TestQ;

// A row of TestQ as a person reads it.
struct Row {
    // The text fields are copied into std::string, so a Row stays valid after the queue changes or
    // is freed.
    rt::LONG number;
    std::string first, last, phone;
    friend bool operator==(const Row&, const Row&) = default;
};
// GoogleTest finds this by the argument's type and uses it in failure messages; without it a Row
// would be printed as raw bytes.
void PrintTo(const Row& r, std::ostream* os) {
    *os << "{" << r.number << ", \"" << r.first << "\", \"" << r.last << "\", \"" << r.phone
        << "\"}";
}
Row rowOf(const CustomerRecord& r) {
    return {r.CUSTOMERNUMBER, r.FIRSTNAME.str(), r.LASTNAME.str(), r.PHONE.str()};
}
// Copies all rows out while readRows runs its callback. Rows are numbered from 1, so the loop
// includes records(). It reads the row data directly and needs no get(), which would load each row
// into the calling thread's record buffer.
std::vector<Row> rows() {
    std::vector<Row> out;
    TestQ.readRows([&](const rt::RowReader& q) {
        for (rt::LONG n = 1; n <= q.records(); ++n)
            out.push_back(rowOf(*static_cast<const CustomerRecord*>(q.rowData(n))));
    });
    return out;
}

const std::vector<Row> kSamples = {
    {1, "Ann", "Dahl", "123-5678"},
    {2, "Eira", "Hauge", "555-1234"},
    {3, "Sigrid", "Strand", "555-5678"},
    {4, "Ingrid", "Bakken", "789-5678"},
};
// Gives the sample rows followed by more, the order expected from an import or insert, since both
// append.
std::vector<Row> samplesThen(std::vector<Row> more) {
    std::vector<Row> all = kSamples;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// Binary mode keeps line ends as written, which matters for the case with \r\n. The stream is a
// temporary that closes at the end of the statement, so the file is complete before the program or
// an opener looks at it.
void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
}

// Runs the test's CSV opener on `file` with `mode`; with `hold` it keeps the file
// open until release() or its end. The exit status is the open's error code.
class Opener {
public:
    Opener(const std::string& file, const char* mode, bool hold) {
        // Two pipes: in carries this process's end signal to the child's standard input, and out
        // brings the child's report that the file is open.
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // The child must not keep its own copy of the write end: while one is open, its standard
        // input does not reach end of file, and closing release_ here would not end the wait.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args = {VESKEL_CSV_OPENER, file, mode};
        if (hold) args.push_back("hold");
        std::vector<char*> argv;
        // The pointers lead into the strings held by args, so args must be complete before this
        // loop and live until posix_spawn has returned. The null that follows ends the list, as
        // the call requires.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, VESKEL_CSV_OPENER, &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        // Holding this end open is what keeps the child waiting; status() closes it.
        release_ = in[1];
        // The constructor returns only after the child has written a byte, so the file is really
        // held when the test goes on. The write end was closed here beforehand; if the child ends
        // without writing, read gives 0 instead of blocking, and the failure is recorded.
        if (hold && pid_ > 0) {
            char c;
            if (::read(out[0], &c, 1) != 1) ADD_FAILURE() << "the opener did not open";
        }
        ::close(out[0]);
    }
    // Lets the child end and collects it, also when the test left early or did not ask for the
    // status.
    ~Opener() { status(); }
    // Lets the opener close the file and end; its exit status.
    int status() {
        // Closing comes before waiting: a holding child ends only when its input closes, so the
        // other order would block forever. The first call returns the exit code; later ones find
        // pid_ at -1 and return -1 without waiting.
        if (release_ >= 0) ::close(release_);
        release_ = -1;
        if (pid_ <= 0) return -1;
        int st = 0;
        ::waitpid(pid_, &st, 0);
        pid_ = -1;
        // An exit code exists only if the child ended normally; ended by a signal, it counts as
        // -1.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return status_;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    int status_ = -1;
};

// Runs the program on a thread of this process, so that the tests can look at TestQ and the
// runtime's windows directly. A test calls start(), acts as the person through user_, and ends
// with closeFrame(), or with finish() if the window has already closed.
class VeskelTest : public testing::Test {
protected:
    void TearDown() override {
        // A failed assertion leaves the frame open; close it so that the program ends.
        if (program_.joinable() && user_.isOpen("P1$APPFRAME"))
            user_.close(user_.window("P1$APPFRAME"));
        finish();
    }
    // May be called more than once: after the join the thread is no longer joinable. The join must
    // happen before the fixture goes, because destroying a std::thread that is still joinable ends
    // the whole process.
    void finish() {
        if (program_.joinable()) program_.join();
    }

    // The INI name is read only after the frame's window is there, and is copied because the tests
    // need it after the program has ended.
    rt::WindowHandle start() {
        program_ = std::thread([] { frame::ProcessEntry(); });
        const rt::WindowHandle frameWindow = user_.window("P1$APPFRAME");
        iniFile_ = ProgramIni->FileName();
        return frameWindow;
    }
    // After this the program's shut-down has run as well: the INI file is written and the queues
    // are empty. Rows that a test wants to compare must be read before it.
    void closeFrame(rt::WindowHandle frameWindow) {
        user_.close(frameWindow);
        finish();
    }

    // Declared first, so it is set up before the other members and destroyed after them; the
    // working folder stays in place for as long as they exist.
    files::testing::TempCwd cwd_;  // the program's working folder
    app::CapturingSink sink_;
    display::ScriptedUser user_;
    std::thread program_;
    std::string iniFile_;
};

// ---- Main: the frame, the sample rows and the import ------------------------------

TEST_F(VeskelTest, WithoutAnImportFileTheFrameShowsOverTheFourSampleRows) {
    // No file was written into the fresh folder, so the queue holds just the four rows Main adds
    // itself.
    const rt::WindowHandle f = start();
    EXPECT_EQ(user_.title(f), "List From Queue");
    const auto def = rt::windowDef(f);
    ASSERT_TRUE(def);
    EXPECT_EQ(def->kind, rt::WindowKind::MdiFrame);
    EXPECT_EQ(rt::geometry(f).width, 310);
    EXPECT_EQ(rt::geometry(f).height, 190);
    EXPECT_EQ(rows(), kSamples);
    EXPECT_EQ(user_.property(f, 0, 0x7900), "0") << "the frame property Main sets";
    EXPECT_TRUE(sink_.messages().empty());
    closeFrame(f);

    EXPECT_EQ(fs::path(iniFile_),
              fs::current_path() / (std::string(program_invocation_short_name) + ".INI"))
        << "the empty name is the program's own plus .INI in the working folder";
    // The test uses a reader of its own on the file, because the program that wrote it has ended.
    app::IniClass reader;
    reader.Init(iniFile_);
    for (const char* key : {"XPos", "YPos", "Width", "Height"})
        EXPECT_NE(reader.TryFetch("Main", key), "") << key;
    EXPECT_EQ(reader.TryFetch("Main", "Width"), "310");
    EXPECT_EQ(TestQ.records(), 0) << "the program's end frees the queue";
    EXPECT_EQ(veskel::MyQ.records(), 0);
    EXPECT_EQ(veskel::GtsQ.records(), 0);
}

TEST_F(VeskelTest, TheSampleNamesHaveTheirLengths) {
    // Guards the sample table itself: a mistyped name there would otherwise be compared with
    // itself or show up only as a puzzling difference elsewhere. The lengths are those of the
    // table's names, such as 3 and 4 for Ann Dahl.
    const struct { std::size_t first, last; } lengths[] = {{3, 4}, {4, 5}, {6, 6}, {6, 6}};
    for (std::size_t i = 0; i < kSamples.size(); ++i) {
        EXPECT_EQ(kSamples[i].first.size(), lengths[i].first);
        EXPECT_EQ(kSamples[i].last.size(), lengths[i].last);
        for (const std::string& name : {kSamples[i].first, kSamples[i].last})
            EXPECT_TRUE(std::all_of(name.begin(), name.end(), ::isalpha)) << name;
    }
}

// One import file: how it is made, the rows TestQ then holds, and the report.
struct ImportCase {
    const char* name;
    std::function<void()> make;  // in the program's folder, before it starts
    std::vector<Row> imported;   // after the sample rows
    std::string reported;        // "" for no report, else a part of the one line
};

// Prints just the case's name, as the function inside has no readable form.
void PrintTo(const ImportCase& c, std::ostream* os) {
    *os << c.name;
}

class VeskelImportTest : public VeskelTest, public testing::WithParamInterface<ImportCase> {};

TEST_P(VeskelImportTest, TestQHoldsTheSamplesAndTheUsableLines) {
    const ImportCase& c = GetParam();
    // The file has to exist before start(), since Main imports before the test sees the frame.
    // NoFile has no function to call.
    if (c.make) c.make();
    // Capturing begins before the program starts and ends after it was joined, so a report written
    // at any point of the run is included.
    testing::internal::CaptureStderr();
    const rt::WindowHandle f = start();
    // Rows and status are copied while the frame is still open; the shut-down frees TestQ, and
    // comparing afterwards would see an empty queue.
    const std::vector<Row> got = rows();
    const int code = frame::ModuleErrorStatus().LastCode();
    const std::string text = frame::ModuleErrorStatus().LastText();
    closeFrame(f);
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(got, samplesThen(c.imported));
    EXPECT_TRUE(sink_.messages().empty()) << "an import shows no box";
    std::vector<std::string> lines;
    // Splits the captured text into lines and keeps those naming the import file. A last line
    // without a newline gives npos as its end: substr then takes the rest, and at moves to the
    // size, which ends the loop.
    for (std::size_t at = 0; at < err.size();) {
        const std::size_t end = err.find('\n', at);
        const std::string line = err.substr(at, end - at);
        if (line.find("IMPORT1.CSV") != std::string::npos) lines.push_back(line);
        at = end == std::string::npos ? err.size() : end + 1;
    }
    // Without an expected report, no line may name the file, and the last status code must not be
    // the one for a stopped import. Other output on the error stream is ignored.
    if (c.reported.empty()) {
        EXPECT_TRUE(lines.empty()) << err;
        EXPECT_NE(code, veskel::kMsgImportStopped) << text;
    } else {
        // Exactly one line is demanded, so a stopped import that reports again for a later line
        // fails here.
        ASSERT_EQ(lines.size(), 1u) << err;
        EXPECT_NE(lines[0].find(c.reported), std::string::npos) << lines[0];
        EXPECT_EQ(code, veskel::kMsgImportStopped);
        EXPECT_EQ(text, lines[0]) << "the status holds the same text";
    }
}

// Twenty letters, the full size of the queue's name fields.
const std::string kTwenty = "Abcdefghijklmnopqrst";

// Imported rows are numbered on from the four samples, whatever number the file gives, so each
// list of expected rows starts at 5. Their phone is blank because the import record has no phone
// column.
const ImportCase kImportCases[] = {
    {"NoFile", nullptr, {}, ""},
    {"NumbersOfTheFileAreNotKept",
     [] {
         // The numbers 17, 3 and -8 become 5, 6 and 7, so a negative number counts as usable. The
         // second line has a comma inside quotes, which must not shift the names by one column;
         // the third ends in \r\n.
         writeFile("IMPORT1.CSV",
                   "17,Acme,Kari,Nordmann,Storgata 1,Oslo,OS,0150\n"
                   "3,\"Berg, Lie & Co\",Ola,Lie,,,,\n"
                   "-8,,Per,Moe,,,,\r\n");
     },
     {{5, "Kari", "Nordmann", ""}, {6, "Ola", "Lie", ""}, {7, "Per", "Moe", ""}},
     ""},
    {"ALineNumberedZeroAddsNoRowAndUsesNoNumber",
     [] { writeFile("IMPORT1.CSV", "5,,Ann,Ask,,,,\n0,,Skip,Me,,,,\n9,,Bo,Bu,,,,\n"); },
     {{5, "Ann", "Ask", ""}, {6, "Bo", "Bu", ""}},
     ""},
    {"LongNamesAreCutToTwentyBytesWithoutSplittingACharacter",
     [] {
         writeFile("IMPORT1.CSV", "1,," + kTwenty + "uvwxyz," + kTwenty + "UVWXYZABCDEFGH,,,,\n" +
                                      // 19 bytes, then a two-byte character across the cut
                                      "2,,Abcdefghijklmnopqrs\xC3\xA9z,\xC3\x98" +
                                      "degaard-Hansen-Fjell,,,,\n");
     },
     {{5, kTwenty, kTwenty, ""},
      {6, "Abcdefghijklmnopqrs",
       "\xC3\x98"
       "degaard-Hansen-Fje",
       ""}},
     ""},
    {"AHeaderLineReadsAsNumberZero",
     [] {
         // The word NUMBER is no number and reads as 0, so the header falls under the same rule as
         // a line numbered zero: it adds no row, and the next line still gets 5.
         writeFile("IMPORT1.CSV",
                   "NUMBER,COMPANY,FIRSTNAME,LASTNAME,ADDRESS,CITY,STATE,ZIP\n1,,Liv,Ulv,,,,\n");
     },
     {{5, "Liv", "Ulv", ""}},
     ""},
    {"AMalformedLineEndsTheImportAndIsReportedOnce",
     [] { writeFile("IMPORT1.CSV", "1,,Ann,Ask,,,,\n2,x\"y\",Bad,Line,,,,\n3,,Bo,Bu,,,,\n"); },
     {{5, "Ann", "Ask", ""}},
     "IMPORT1.CSV, line 2"},
    {"AFileWithoutReadPermission",
     [] {
         // The mode is replaced as a whole, leaving only the owner's write bit. The line itself is
         // usable, so a missing row comes from the refused open and not from the content.
         writeFile("IMPORT1.CSV", "1,,Ann,Ask,,,,\n");
         fs::permissions("IMPORT1.CSV", fs::perms::owner_write);
     },
     {},
     ""},
    {"AReadOnlyFileIsNotOpenedToWrite",
     [] {
         // Here reading would be possible, but the program wants the file for writing too; the
         // open fails and the import is passed over without a report.
         writeFile("IMPORT1.CSV", "1,,Ann,Ask,,,,\n");
         fs::permissions("IMPORT1.CSV", fs::perms::owner_read);
     },
     {},
     ""},
    {"AFolderOfThatName", [] { fs::create_directory("IMPORT1.CSV"); }, {}, ""},
};

// Each case's name becomes part of the test's name, so it must be unique and consist of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Files, VeskelImportTest, testing::ValuesIn(kImportCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VeskelTest, AFileHeldByAnotherProcessIsNotImportedAndNotReported) {
    writeFile("IMPORT1.CSV", "1,,Ann,Ask,,,,\n");
    // The constructor waits until the other process has the file open, so the program meets it
    // held from the start.
    Opener holder("IMPORT1.CSV", "42", true);  // it reads and writes, denying nothing
    testing::internal::CaptureStderr();
    const rt::WindowHandle f = start();
    EXPECT_EQ(rows(), kSamples);
    closeFrame(f);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("IMPORT1.CSV"), std::string::npos) << err;
    // Ends the holder and checks that its own open had succeeded; otherwise the missing import
    // would prove nothing about a held file.
    EXPECT_EQ(holder.status(), files::kNoError);
}

TEST_F(VeskelTest, WhileVeskelRunsNoOtherProcessOpensTheImportFileToWrite) {
    writeFile("IMPORT1.CSV", "1,,Ann,Ask,,,,\n");
    const rt::WindowHandle f = start();
    // Four samples and one imported row: the import file was really opened, which the lock checks
    // below depend on.
    EXPECT_EQ(rows().size(), 5u);
    // Each of these openers tries once and ends, and its exit status is the error code of its
    // open. Read and write access is refused while the program runs, and the same request succeeds
    // after closeFrame, so the hold lasts for the program's run and not longer.
    EXPECT_EQ(Opener("IMPORT1.CSV", "42", false).status(), files::kFileLocked);
    EXPECT_EQ(Opener("IMPORT1.CSV", "40", false).status(), files::kNoError) << "readers get in";
    closeFrame(f);
    EXPECT_EQ(Opener("IMPORT1.CSV", "42", false).status(), files::kNoError);
}

// ---- the frame's menu -------------------------------------------------------------

TEST_F(VeskelTest, TheMenuBarHoldsItsEntriesInOrder) {
    using K = rt::MenuKind;
    using A = rt::StdAction;
    // The menu tree in flat form: each entry names its parent by number, and the bar itself has
    // parent 0. ?ITEM3 has the bar, -1, as its parent, which makes it an item standing beside the
    // menus.
    const struct {
        int number;
        const char* label;
        K kind;
        const char* text;
        const char* tip;
        A action;
        int parent;
    } entries[] = {
        {-1, "?MENUBAR1", K::Bar, "", "", A::None, 0},
        {-2, "?FILEMENU", K::Menu, "&File", "", A::None, -1},
        {-3, "?PRINTSETUP", K::Item, "P&rint Setup...", "Setup Printer", A::PrintSetup, -2},
        {-4, "?SEPARATOR1", K::Separator, "", "", A::None, -2},
        {-5, "?EXIT", K::Item, "E&xit", "Exit this application", A::Close, -2},
        {-6, "?ITEM3", K::Item, "Browse && Edit", "", A::None, -1},
        {-7, "?EDITMENU", K::Menu, "&Edit", "", A::None, -1},
        {-8, "?CUT", K::Item, "Cu&t", "Remove item to Windows Clipboard", A::Cut, -7},
        {-9, "?COPY", K::Item, "&Copy", "Copy item to Windows Clipboard", A::Copy, -7},
        {-10, "?PASTE", K::Item, "&Paste", "Paste contents of Windows Clipboard", A::Paste, -7},
        {-11, "?MENU1", K::Menu, "&Window", "Create and Arrange windows", A::WindowList, -1},
        {-12, "?TILE", K::Item, "T&ile", "Make all open windows visible", A::Tile, -11},
        {-13, "?CASCADE", K::Item, "&Cascade", "Stack all open windows", A::Cascade, -11},
        {-14, "?ARRANGE", K::Item, "&Arrange Icons", "Align all window icons", A::ArrangeIcons,
         -11},
        {-15, "?MENU2", K::Menu, "&Help", "Windows Help", A::None, -1},
        {-16, "?HELPINDEX", K::Item, "&Contents", "View the contents of the help file",
         A::HelpIndex, -15},
        {-17, "?HELPSEARCH", K::Item, "&Search for Help On...", "Search for help on a subject",
         A::HelpSearch, -15},
        {-18, "?HELPONHELP", K::Item, "&How to Use Help", "How to use Windows Help", A::HelpOnHelp,
         -15},
    };
    const rt::WindowHandle f = start();
    const auto def = rt::windowDef(f);
    ASSERT_TRUE(def);
    EXPECT_TRUE(def->controls.empty());
    // The equal count together with a lookup of each number shows that there are no entries beyond
    // these.
    ASSERT_EQ(def->menus.size(), std::size(entries));
    for (const auto& e : entries) {
        SCOPED_TRACE(e.label);
        const rt::MenuDef* m = def->menu(e.number);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->label, e.label);
        EXPECT_EQ(m->kind, e.kind);
        EXPECT_EQ(m->text, e.text);
        EXPECT_EQ(m->tip, e.tip);
        EXPECT_EQ(m->action, e.action);
        EXPECT_EQ(m->parent, e.parent);
    }
    // A doubled ampersand stands for one shown character; a single one marks the access key.
    EXPECT_EQ(rt::shownText(def->menu(-6)->text), "Browse & Edit");
    closeFrame(f);
}

TEST_F(VeskelTest, MenuItemsAreCarriedOutByTheDisplayAndExitEndsTheProgram) {
    const rt::WindowHandle f = start();
    const auto display = display::HeadlessDisplay::instance();
    using A = rt::StdAction;
    const struct {
        const char* item;
        A action;
    } items[] = {
        {"?PRINTSETUP", A::PrintSetup},
        {"?CUT", A::Cut},
        {"?COPY", A::Copy},
        {"?PASTE", A::Paste},
        {"?TILE", A::Tile},
        {"?CASCADE", A::Cascade},
        {"?ARRANGE", A::ArrangeIcons},
        {"?HELPINDEX", A::HelpIndex},
        {"?HELPSEARCH", A::HelpSearch},
        {"?HELPONHELP", A::HelpOnHelp},
    };
    for (const auto& i : items) {
        SCOPED_TRACE(i.item);
        // The display keeps a running list of the actions it carried out. Comparing with the count
        // before the press shows that one press gives exactly one action, and the last entry shows
        // which action and for which window.
        const std::size_t before = display->actions().size();
        user_.press(f, i.item);
        const auto actions = display->actions();
        ASSERT_EQ(actions.size(), before + 1);
        EXPECT_EQ(actions.back(), std::make_pair(f, i.action));
    }
    EXPECT_TRUE(user_.isOpen("P1$APPFRAME"));
    // Found by its text this time. The program closes its own frame here, so finish() only waits
    // for the end; closeFrame() would ask for a window that is gone.
    user_.press(f, "E&xit");
    finish();
    EXPECT_FALSE(user_.isOpen("P1$APPFRAME"));
}

// ---- "Browse && Edit" -------------------------------------------------------------

// Every thread that meets the runtime while it is loaded: its number and stack.
namespace observer {
// Guards seen: the table's callback adds to it on the threads being started, while the test reads
// it on its own.
std::mutex mutex;
std::vector<std::pair<rt::LONG, std::size_t>> seen;
// Asks the system for the real size of the calling thread's stack, not the size that was
// requested; 0 stands for a failed query. The attributes filled in by pthread_getattr_np have to
// be destroyed again.
std::size_t ownStack() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    std::size_t size = 0;
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    return size;
}
// Loaded as a runtime module with nothing but a per-thread callback, which notes the number and
// stack of the thread it runs on.
const rt::ModuleEntry kTable[] = {{"observer", nullptr, nullptr,
                                   [] {
                                       std::lock_guard lock(mutex);
                                       seen.emplace_back(rt::threadNumber(), ownStack());
                                   },
                                   nullptr, nullptr}};
}  // namespace observer

TEST_F(VeskelTest, BrowseAndEditStartsABrowseOnANewThreadEveryTime) {
    // Loaded before the program starts, so that its threads are observed from the beginning, and
    // unloaded only after the program was joined.
    const int table = rt::loadModules(observer::kTable);
    const rt::WindowHandle f = start();
    const rt::LONG frameThread = rt::windowThread(f);
    // Copies, under the lock, the threads numbered above the frame's own, which leaves out the
    // frame's thread and those before it.
    auto started = [&] {
        std::lock_guard lock(observer::mutex);
        std::vector<std::pair<rt::LONG, std::size_t>> out;
        for (const auto& s : observer::seen)
            if (s.first > frameThread) out.push_back(s);
        return out;
    };
    // Waits for the thread of one press before pressing again, for at most 1000 times 5
    // milliseconds. On a timeout the loop just goes on, and the count asserted below reports it.
    for (int i = 1; i <= 2; ++i) {
        user_.press(f, "Browse & Edit");
        for (int wait = 0; wait < 1000 && started().size() < std::size_t(i); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto threads = started();
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_NE(threads[0].first, threads[1].first);
    for (const auto& [number, stack] : threads) {
        // The program asks for 25000 bytes, yet the thread must have at least 1 MiB (1 << 20): the
        // request is not taken literally.
        EXPECT_GE(stack, std::size_t{1} << 20) << "thread " << number << " asked for 25000 bytes";
        // Each browse runs its window on its own thread until that window closes.
        std::vector<rt::WindowHandle> own;
        for (int wait = 0; wait < 1000 && own.empty(); ++wait) {
            user_.settle();
            // Both browses have the same title, so a window is told apart by the thread that owns
            // it.
            for (rt::WindowHandle w : rt::openWindows())
                if (rt::windowThread(w) == number) own.push_back(w);
        }
        ASSERT_EQ(own.size(), 1u) << "thread " << number;
        EXPECT_EQ(user_.title(own[0]), "Browse Customer Queue");
        user_.close(own[0]);
        EXPECT_TRUE(rt::joinThread(number)) << "the browse of thread " << number << " ended";
    }
    // The frame goes on taking the person's acts.
    const std::size_t before = display::HeadlessDisplay::instance()->actions().size();
    user_.press(f, "?TILE");
    EXPECT_EQ(display::HeadlessDisplay::instance()->actions().size(), before + 1);
    closeFrame(f);
    rt::unloadModules(table);
}

// ---- UpdateTstQueue ---------------------------------------------------------------

// The form run from a thread of its own, as a browse runs it: the buffer prepared
// for the request, the form, then what the thread's buffer holds.
class FormRun {
public:
    // The thread uses this object's members, so the object must outlive it; the destructor sees to
    // that by joining. The row is used only for a change, and other requests pass 0.
    FormRun(rt::BYTE request, rt::LONG row) {
        thread_ = rt::startThread([this, request, row] {
            if (request == app::kChangeRecord) {
                // Loads the row into this thread's own buffer, which the form then edits. It has
                // to happen on this thread, as a get() elsewhere fills another buffer.
                TestQ.get(row);
            } else {
                TestQ.clear();
            }
            rt::GetThreadInstance(GlobalRequest) = request;
            veskel::UpdateTstQueue();
            // Buffer and request are copied out before the thread ends, because the test's thread
            // cannot see this thread's instances of them.
            std::lock_guard lock(mutex_);
            buffer_ = TestQ.buffer();
            nextRequest_ = rt::GetThreadInstance(GlobalRequest);
        });
    }
    ~FormRun() { end(); }
    // Waits for the form's thread; what its buffer held after the form.
    Row end() {
        // exchange sets the number to 0 before the join, so the destructor's call after an
        // explicit end() does not join a second time.
        if (thread_) rt::joinThread(std::exchange(thread_, 0));
        std::lock_guard lock(mutex_);
        EXPECT_EQ(nextRequest_, 0) << "the form took the request";
        // The row numbered -1 stands for a thread that did not get as far as storing its buffer.
        return buffer_ ? rowOf(*buffer_) : Row{-1, "", "", ""};
    }

private:
    rt::LONG thread_ = 0;
    std::mutex mutex_;
    std::optional<CustomerRecord> buffer_;
    rt::BYTE nextRequest_ = 0;
};

std::string trimmed(std::string s) {
    // Numbers are shown with blanks in front, so "   5" becomes "5". For a text of blanks only,
    // find_first_not_of gives npos and the whole text is erased; clip then takes off the blanks at
    // the end.
    s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
    return std::string(rt::clip(s));
}

TEST_F(VeskelTest, InsertWithOkAppendsTheTypedRow) {
    const rt::WindowHandle f = start();
    FormRun run(app::kInsertRecord, 0);
    const rt::WindowHandle form = user_.window("P19$WINDOW");
    EXPECT_EQ(user_.title(form), "Update Queue Element");
    EXPECT_EQ(rt::windowDef(form)->kind, rt::WindowKind::MdiChild);
    EXPECT_EQ(trimmed(user_.shownText(form, "?CUS:CUSTOMERNUMBER")), "5") << "count plus 1";
    // An insert already has its number, so the focus starts at control 4, the first name; a change
    // starts at control 1.
    EXPECT_EQ(rt::focus(form), 4) << "typing starts at the first name";
    user_.type(form, "?CUS:FIRSTNAME", "Kari");
    user_.type(form, "?CUS:LASTNAME", "Nordmann");
    user_.type(form, "?CUS:PHONE", "555-0000");
    user_.press(form, "?OKBUTTON");
    // end() joins the form's thread, so the queue is compared only after the form has finished
    // with it.
    EXPECT_EQ(run.end(), (Row{5, "Kari", "Nordmann", "555-0000"}));
    EXPECT_FALSE(user_.isOpen("P19$WINDOW"));
    EXPECT_EQ(rows(), samplesThen({{5, "Kari", "Nordmann", "555-0000"}}));
    closeFrame(f);
    app::IniClass reader;
    reader.Init(iniFile_);
    EXPECT_EQ(reader.TryFetch("UpdateTstQueue", "Width"), "156");
}

TEST_F(VeskelTest, InsertEndedOtherwiseStoresNothing) {
    const rt::WindowHandle f = start();
    {
        SCOPED_TRACE("Cancel: the buffer is blank again");
        FormRun run(app::kInsertRecord, 0);
        const rt::WindowHandle form = user_.window("P19$WINDOW");
        user_.type(form, "?CUS:FIRSTNAME", "Kari");
        user_.press(form, "?CANCELBUTTON");
        // Cancel also takes back the proposed number: the buffer holds 0 and not 5.
        EXPECT_EQ(run.end(), (Row{0, "", "", ""}));
        EXPECT_EQ(rows(), kSamples);
    }
    {
        SCOPED_TRACE("the close box: the buffer keeps what was typed");
        FormRun run(app::kInsertRecord, 0);
        const rt::WindowHandle form = user_.window("P19$WINDOW");
        user_.type(form, "?CUS:FIRSTNAME", "Zed");
        user_.close(form);
        // Unlike Cancel, closing the window leaves the proposed 5 and the typed name in the
        // buffer; only the queue stays as it was.
        EXPECT_EQ(run.end(), (Row{5, "Zed", "", ""}));
        EXPECT_EQ(rows(), kSamples);
    }
    {
        SCOPED_TRACE("Esc");
        FormRun run(app::kInsertRecord, 0);
        const rt::WindowHandle form = user_.window("P19$WINDOW");
        user_.pressKey(form, "?CUS:FIRSTNAME", rt::kKeyEsc);
        // Esc behaves like the close box here: the proposed number is still in the buffer.
        EXPECT_EQ(run.end().number, 5);
        EXPECT_EQ(rows(), kSamples);
    }
    {
        SCOPED_TRACE("no request: OK stores nothing");
        // Without a request the form proposes no number, so the number stays 0 from the cleared
        // buffer. OK closes the form and keeps the typed name in the buffer, but the queue does
        // not change.
        FormRun run(0, 0);
        const rt::WindowHandle form = user_.window("P19$WINDOW");
        user_.type(form, "?CUS:FIRSTNAME", "None");
        user_.press(form, "?OKBUTTON");
        EXPECT_EQ(run.end(), (Row{0, "None", "", ""}));
        EXPECT_EQ(rows(), kSamples);
    }
    closeFrame(f);
}

TEST_F(VeskelTest, ChangeWithOkWritesTheRowInPlaceAndCancelPutsTheBufferBack) {
    const rt::WindowHandle f = start();
    {
        FormRun run(app::kChangeRecord, 2);
        const rt::WindowHandle form = user_.window("P19$WINDOW");
        EXPECT_EQ(trimmed(user_.shownText(form, "?CUS:CUSTOMERNUMBER")), "2");
        EXPECT_EQ(user_.shownText(form, "?CUS:LASTNAME"), "Hauge");
        EXPECT_EQ(rt::focus(form), 1) << "a change starts at the number";
        user_.type(form, "?CUS:LASTNAME", "Lie");
        // The number is edited as well, to show that the row is written back to its place and is
        // not looked up by its number: row 2 becomes number 42 and remains second.
        user_.type(form, "?CUS:CUSTOMERNUMBER", "42");
        user_.press(form, "?OKBUTTON");
        EXPECT_EQ(run.end(), (Row{42, "Eira", "Lie", "555-1234"}));
    }
    std::vector<Row> want = kSamples;
    want[1] = {42, "Eira", "Lie", "555-1234"};
    EXPECT_EQ(rows(), want);
    {
        FormRun run(app::kChangeRecord, 3);
        const rt::WindowHandle form = user_.window("P19$WINDOW");
        user_.type(form, "?CUS:FIRSTNAME", "Other");
        user_.press(form, "?CANCELBUTTON");
        // Queue rows count from 1 and the table from 0, so row 3 is kSamples[2].
        EXPECT_EQ(run.end(), kSamples[2]) << "the buffer holds the fetched row again";
    }
    EXPECT_EQ(rows(), want);
    closeFrame(f);
}

TEST_F(VeskelTest, AChangeOfARowAnotherThreadDeletedStoresNothing) {
    const rt::WindowHandle f = start();
    FormRun run(app::kChangeRecord, 2);
    const rt::WindowHandle form = user_.window("P19$WINDOW");
    user_.type(form, "?CUS:LASTNAME", "Gone");
    // The form's window is open, so its thread has already fetched the row. get() here uses this
    // thread's own buffer and position, leaving the form's copy untouched.
    ASSERT_TRUE(TestQ.get(2));  // this thread deletes the row the form's thread fetched
    ASSERT_TRUE(TestQ.del());
    user_.press(form, "?OKBUTTON");
    run.end();
    // Three rows remain. The row that moved up into position 2, Strand's, must be unchanged, and
    // the edited row must not come back as a new one.
    EXPECT_EQ(rows(), (std::vector<Row>{kSamples[0], kSamples[2], kSamples[3]}));
    closeFrame(f);
}

TEST_F(VeskelTest, TheProposedNumberIsTheCountPlusOneEvenAfterDeletions) {
    const rt::WindowHandle f = start();
    ASSERT_TRUE(TestQ.get(1));
    ASSERT_TRUE(TestQ.del());
    FormRun run(app::kInsertRecord, 0);
    const rt::WindowHandle form = user_.window("P19$WINDOW");
    // With one row deleted three remain, and 3 + 1 = 4, which Bakken's row already has. Nothing
    // demands unique numbers, so OK stores a second row numbered 4 at the end.
    EXPECT_EQ(trimmed(user_.shownText(form, "?CUS:CUSTOMERNUMBER")), "4")
        << "the number the last row already has";
    user_.press(form, "?OKBUTTON");
    run.end();
    const auto all = rows();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[2].number, 4);
    EXPECT_EQ(all[3].number, 4);
    closeFrame(f);
}

TEST_F(VeskelTest, ANumberThatDoesNotFitALongIsRefusedByTheEntry) {
    const rt::WindowHandle f = start();
    FormRun run(app::kInsertRecord, 0);
    const rt::WindowHandle form = user_.window("P19$WINDOW");
    // The first value is 2^32 + 1, which would turn into 1 if cut to 32 bits; the others lie one
    // above the largest and one below the smallest LONG. All three must leave the proposed 5 in
    // place.
    for (const char* typed : {"4294967297", "2147483648", "-2147483649"}) {
        SCOPED_TRACE(typed);
        user_.type(form, "?CUS:CUSTOMERNUMBER", typed);
        EXPECT_EQ(trimmed(user_.shownText(form, "?CUS:CUSTOMERNUMBER")), "5")
            << "the old value shows again";
    }
    // The smallest LONG is still accepted, so the limit is exact.
    user_.type(form, "?CUS:CUSTOMERNUMBER", "-2147483648");
    EXPECT_EQ(trimmed(user_.shownText(form, "?CUS:CUSTOMERNUMBER")), "-2147483648");
    user_.press(form, "?OKBUTTON");
    // Written as a subtraction because 2147483648 by itself does not fit an int, so negating it
    // would give a wider type.
    EXPECT_EQ(run.end().number, -2147483647 - 1);
    EXPECT_EQ(rows().back().number, -2147483647 - 1) << "stored as typed, never wrapped";
    closeFrame(f);
}

}  // namespace
