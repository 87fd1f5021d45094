// The INI manager: file names, case-insensitive names, atomic write-through,
// files that must not be touched, FetchField, the Init ... Kill life, and window
// geometry saved and restored checked.
#include "platform/classes/ini_class.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/classes/message_sink.h"
#include "platform/runtime/display.h"
#include "platform/runtime/window.h"
#include "platform/files/test_support.h"
#include "platform/runtime/queue.h"

namespace {

namespace fs = std::filesystem;
using app::CapturingSink;
using app::IniClass;
using namespace std::literals;

// A file that cannot be opened reads as "", just like an empty one, so tests for a missing file
// use fs::exists or a folder listing instead. Binary mode hands back CR LF and any NUL byte as
// they are on disk.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The length comes from the view, so bytes after a NUL are written too, which the binary case
// needs. The stream is closed when the function returns, so an Init that follows sees the whole
// content. An existing file is truncated in place and keeps its mode.
void writeAll(const fs::path& p, std::string_view data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

int temporaryFiles(const fs::path& dir) {
    int n = 0;
    // extension() takes the text from the last dot, so ".X.INI.123.0.tmp" counts, and the
    // comparison adds 1 or 0. A folder of mode 0555 can still be listed.
    for (const auto& e : fs::directory_iterator(dir)) n += e.path().extension() == ".tmp";
    return n;
}

// The names in a folder, but for the lock files of INI files (".<name>.lock"),
// which a save makes and leaves (TheLockFileIsMadeBesideTheFileAndStays).
std::set<std::string> entries(const fs::path& dir) {
    // A directory is walked in no fixed order, and the set makes the result comparable. Callers
    // compare the whole set, so one stray temporary file is enough to fail them.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        // Both ends of the name are tested, so an ordinary file that merely ends in ".INI.lock"
        // would still be listed.
        if (!(name.starts_with('.') && name.ends_with(".INI.lock"))) names.insert(name);
    }
    return names;
}

// Each test runs in a fresh directory of its own, which is the current directory.
class IniTest : public testing::Test {
protected:
    files::testing::TempCwd cwd_;
    // Bound to what cwd_.path() gives. Members are initialised in the order they are declared, so
    // cwd_ has to stay above this line.
    const fs::path& dir_ = cwd_.path();
};

TEST_F(IniTest, FileNamesResolveAgainstTheCurrentDirectory) {
    fs::create_directory("sub");
    struct Case {
        std::string given;
        fs::path want;
    };
    // The case with ".." expects a folded path: FileName is compared as text, so "sub/../R.INI"
    // would fail even though it names the same file.
    const Case cases[] = {
        {".\\Tolvane.INI", dir_ / "Tolvane.INI"},
        {"Brenmar.INI", dir_ / "Brenmar.INI"},
        {"sub\\Q.INI", dir_ / "sub" / "Q.INI"},
        {".\\sub\\..\\R.INI", dir_ / "R.INI"},
        {"", dir_ / (std::string(program_invocation_short_name) + ".INI")},
        {(dir_ / "sub" / "Abs.INI").string(), dir_ / "sub" / "Abs.INI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("given \"" + c.given + "\"");
        IniClass ini;
        ini.Init(c.given);
        EXPECT_EQ(ini.FileName(), c.want.string());
        // FileName alone would only show what the manager believes. Writing a key and reading it
        // back at the wanted path proves that the file itself went there, and not, for example,
        // into one whose name contains a backslash.
        ini.Update("Main", "XPos", "10");
        EXPECT_EQ(readAll(c.want), "[Main]\nXPos=10\n");
    }
}

TEST_F(IniTest, NamesMatchInAnyCase) {
    writeAll("X.INI", "[WINDOW]\nXPOS=10\nypos = 20 \n");
    IniClass ini;
    ini.Init(".\\X.INI");
    EXPECT_EQ(ini.Fetch("window", "xPos"), "10");
    EXPECT_EQ(ini.Fetch("Window", "YPos"), "20");
    // The file says XPOS, the call says xpos. A match that minded case would take this for a new
    // key and leave two of them in the section.
    ini.Update("window", "xpos", "11");
    EXPECT_EQ(ini.Fetch("WINDOW", "XPOS"), "11");
    // The existing spelling is kept, no second key appears, the other line stays.
    EXPECT_EQ(readAll("X.INI"), "[WINDOW]\nXPOS=11\nypos = 20 \n");
}

TEST_F(IniTest, FetchDefaultsAndTryFetch) {
    writeAll("X.INI", "[S]\nEmpty=\nK=v\n");
    IniClass ini;
    ini.Init("X.INI");
    EXPECT_EQ(ini.Fetch("S", "K", "d"), "v");
    EXPECT_EQ(ini.Fetch("S", "Missing", "d"), "d");
    EXPECT_EQ(ini.Fetch("Nowhere", "K", "d"), "d");
    EXPECT_EQ(ini.Fetch("S", "Empty", "d"), "");  // present but empty is not absent
    EXPECT_EQ(ini.TryFetch("S", "K"), "v");
    // TryFetch gives the same "" for a missing key and for one with an empty value. Where the
    // difference matters, Fetch with a default shows it, as with "Empty" above.
    EXPECT_EQ(ini.TryFetch("S", "Missing"), "");
}

TEST_F(IniTest, FetchField) {
    writeAll("X.INI", "[Q]\nENTRY_1=Name,=,Smith,AND\nOne=alone\nGaps=,b,,d\n");
    IniClass ini;
    ini.Init("X.INI");
    struct Case {
        const char* key;
        rt::LONG field;
        std::string want;
    };
    // Empty pieces count as fields: ",b,,d" has four, so field 2 is "b", field 3 is "" and field 4
    // is "d". Asking for field 5 of a value with four, or for field 0 or -1, gives "" and not an
    // error.
    const Case cases[] = {
        {"ENTRY_1", 1, "Name"}, {"ENTRY_1", 2, "="}, {"ENTRY_1", 3, "Smith"}, {"ENTRY_1", 4, "AND"},
        {"ENTRY_1", 5, ""},     {"ENTRY_1", 0, ""},  {"ENTRY_1", -1, ""},     {"One", 1, "alone"},
        {"One", 2, ""},         {"Gaps", 1, ""},     {"Gaps", 2, "b"},        {"Gaps", 3, ""},
        {"Gaps", 4, "d"},       {"Missing", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " field " + std::to_string(c.field));
        EXPECT_EQ(ini.FetchField("Q", c.key, c.field), c.want);
    }
}

TEST_F(IniTest, ValuesLoseSurroundingBlanksAsTheFileWould) {
    IniClass ini;
    ini.Init("X.INI");
    ini.Update("S", "Name", "  Smith     ");
    // The value in memory has to be clipped at the time it is set. Otherwise this manager would
    // give the padded text while the next one, reading the file, gives "Smith".
    EXPECT_EQ(ini.Fetch("S", "Name"), "Smith");
    IniClass again;
    again.Init("X.INI");
    EXPECT_EQ(again.Fetch("S", "Name"), "Smith");
}

// The old file is replaced by a rename, never rewritten in place: a second link to
// it keeps the old bytes, and no temporary file is left behind.
TEST_F(IniTest, SaveReplacesTheFileAtomically) {
    const std::string before = "[Main]\nXPos=10\n";
    writeAll("X.INI", before);
    ::chmod("X.INI", 0640);
    // Both names now stand for one inode. Bytes written in place would show through old-link as
    // well, while a rename only points X.INI at a new inode.
    ASSERT_EQ(::link("X.INI", "old-link"), 0);
    IniClass ini;
    ini.Init("X.INI");
    ini.Update("Main", "YPos", "20");
    EXPECT_EQ(readAll("old-link"), before);
    EXPECT_EQ(readAll("X.INI"), "[Main]\nXPos=10\nYPos=20\n");
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"X.INI", "old-link"}));
    struct stat st {};
    ASSERT_EQ(::stat("X.INI", &st), 0);
    // The new file is a different inode, so it has 0640 only because the save carried the mode
    // over. The mask drops the file type bits from st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the file's mode is kept";
}

// 4,096 random bytes without NUL, fixed by the seed; the last line has no line end
// and the first line end is LF, so what a save adds is known.
std::string randomText() {
    // The standard fixes the sequence of mt19937 but not how uniform_int_distribution maps it, so
    // another standard library may give other bytes. The two adjustments below therefore make the
    // needed properties hold for whatever bytes come out.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> byte(1, 255);
    std::string s(4096, ' ');
    for (char& c : s) c = static_cast<char>(byte(rng));
    s.back() = 'x';
    const std::size_t lf = s.find('\n');
    // With CR LF as the first line end, the save would add its lines with CR LF and the expected
    // "\n\n[Main]\nXPos=10\n" would not match. The test for lf > 0 keeps the index from running
    // below the start of the string.
    if (lf != std::string::npos && lf > 0 && s[lf - 1] == '\r') s[lf - 1] = 'x';
    return s;
}

// One save as data: the file holds `before`, a single Update sets `entries` in `section`, and the
// file must then equal `after` byte for byte. The strings are owned here because IniClass::Entry
// holds its key as a view.
struct SaveCase {
    std::string name;
    std::string before;
    std::string section;
    std::vector<std::pair<std::string, std::string>> entries;  // saved in one Update
    std::string after;
};

std::vector<SaveCase> saveCases() {
    const std::string noise = randomText();
    // 10 * 1024 * 1024 is 10,485,760 bytes without a line break. A reader with a fixed line buffer
    // would cut it, and a key search that gave up there would miss the XPos behind it.
    const std::string longLine(10 * 1024 * 1024, 'x');
    const std::string bom = "\xEF\xBB\xBF";
    // Two rules are easy to miss. Blanks around an old value stay, so "=  old  " becomes "=  new
    // ", but a value of blanks alone is replaced whole, so "Empty =   " becomes "Empty =v". A last
    // line without a line end gets one only if something must follow it: changing XPos in
    // "[Main]\nXPos=1" gives "[Main]\nXPos=9" with no line end added.
    return {
        {"comments, blank lines and a line without '='",
         "; top\n\n[Main]\n; where the window was\nXPos = 1 \njust words\n\n; the end\n\n# "
         "really\n",
         "Main",
         {{"XPos", "5"}, {"YPos", "2"}},
         "; top\n\n[Main]\n; where the window was\nXPos = 5 \nYPos=2\njust words\n\n; the end\n\n"
         "# really\n"},
        {"random bytes without NUL",
         noise,
         "Main",
         {{"XPos", "10"}},
         noise + "\n\n[Main]\nXPos=10\n"},
        {"a 10 MB line without '=' among the keys",
         "[Main]\n" + longLine + "\nXPos=1\n",
         "Main",
         {{"XPos", "2"}},
         "[Main]\n" + longLine + "\nXPos=2\n"},
        {"a 10 MB last line without a line end",
         "[Main]\nXPos=1\n" + longLine,
         "Main",
         {{"YPos", "2"}},
         "[Main]\nXPos=1\nYPos=2\n" + longLine},
        {"duplicate sections: the first is written, the second kept",
         "[A]\nK=1\n[B]\nX=1\n[a]\nK=2\nL=3\n",
         "A",
         {{"K", "9"}, {"L", "8"}},
         "[A]\nK=9\nL=8\n[B]\nX=1\n[a]\nK=2\nL=3\n"},
        {"duplicate keys: the first is written, the second kept",
         "[S]\nK=first\nk=second\n",
         "S",
         {{"k", "new"}},
         "[S]\nK=new\nk=second\n"},
        {"CR LF line ends",
         "[Main]\r\nXPos=1\r\n; end\r\n",
         "Main",
         {{"XPos", "5"}, {"YPos", "2"}},
         "[Main]\r\nXPos=5\r\nYPos=2\r\n; end\r\n"},
        {"CR LF line ends, a new section",
         "[Main]\r\nXPos=1\r\n",
         "New",
         {{"K", "v"}},
         "[Main]\r\nXPos=1\r\n\r\n[New]\r\nK=v\r\n"},
        {"a UTF-8 byte-order mark before the section written",
         bom + "[Main]\nXPos=1\n; J\xC3\xB6rg\n",
         "main",
         {{"XPos", "2"}},
         bom + "[Main]\nXPos=2\n; J\xC3\xB6rg\n"},
        {"only a byte-order mark", bom, "Main", {{"XPos", "1"}}, bom + "[Main]\nXPos=1\n"},
        {"no line end at the end, a key added",
         "[Main]\nXPos=1",
         "Main",
         {{"YPos", "2"}},
         "[Main]\nXPos=1\nYPos=2\n"},
        {"no line end at the end, its value changed",
         "[Main]\nXPos=1",
         "Main",
         {{"XPos", "9"}},
         "[Main]\nXPos=9"},
        {"blanks around names and values",
         "[S]\n  Key\t=  old  \nEmpty =   \n",
         "S",
         {{"key", "new"}, {"EMPTY", "v"}},
         "[S]\n  Key\t=  new  \nEmpty =v\n"},
        {"a header with blanks and a comment",
         "  [ Main ]  ; c\nXPos=1\n",
         "Main",
         {{"XPos", "3"}},
         "  [ Main ]  ; c\nXPos=3\n"},
        {"a section line without ']' ends the section before it",
         "[Main]\nXPos=1\n[Other\nA=1\n",
         "Main",
         {{"YPos", "2"}},
         "[Main]\nXPos=1\nYPos=2\n[Other\nA=1\n"},
        {"a section line without ']' opens no section",
         "[Main]\nXPos=1\n[Other\nA=1\n",
         "Other",
         {{"A", "2"}},
         "[Main]\nXPos=1\n[Other\nA=1\n\n[Other]\nA=2\n"},
        {"keys before the first section belong to none",
         "K=1\n[Main]\n",
         "Main",
         {{"K", "2"}},
         "K=1\n[Main]\nK=2\n"},
        {"a section without keys",
         "[Main]\n; nothing yet\n[Next]\n",
         "Main",
         {{"K", "1"}},
         "[Main]\nK=1\n; nothing yet\n[Next]\n"},
        {"only comments",
         "; nothing yet\n\n; still nothing",
         "Main",
         {{"YPos", "2"}},
         "; nothing yet\n\n; still nothing\n\n[Main]\nYPos=2\n"},
        {"a file that ends in a blank line",
         "[A]\nK=1\n\n",
         "B",
         {{"K", "2"}},
         "[A]\nK=1\n\n[B]\nK=2\n"},
        {"the same value again",
         "[Main]\nXPos = 1 \r\n",
         "Main",
         {{"XPos", "1"}},
         "[Main]\nXPos = 1 \r\n"},
        {"an empty file", "", "Main", {{"XPos", "1"}}, "[Main]\nXPos=1\n"},
    };
}

// One save through the manager changes the keys it writes and no other byte.
TEST_F(IniTest, ASaveKeepsEveryLineItDoesNotWrite) {
    for (const SaveCase& c : saveCases()) {
        SCOPED_TRACE(c.name);
        // Every case reuses X.INI, and this truncates what the case before it left. The folder
        // listing further down can therefore expect exactly one name in each round.
        writeAll("X.INI", c.before);
        CapturingSink sink;
        {
            IniClass ini;
            ini.Init("X.INI");
            std::vector<IniClass::Entry> entries;
            // The key becomes a view into c.entries, which outlives the call, while the value is
            // copied into the Entry. The vector then converts to a span, so all the keys go out in
            // one save.
            for (const auto& [k, v] : c.entries) entries.emplace_back(k, v);
            ini.Update(c.section, entries);
        }
        const std::string after = readAll("X.INI");
        // On a mismatch EXPECT_EQ would print both strings, 10 MB each in the long cases. Above
        // 1000 bytes only the sizes and the position of the first difference are shown.
        if (after.size() > 1000 || c.after.size() > 1000) {
            // The form with four iterators stops at the end of the shorter string, so a truncated
            // file does not send it past the end.
            const auto diff =
                std::mismatch(after.begin(), after.end(), c.after.begin(), c.after.end());
            EXPECT_TRUE(after == c.after)
                << "sizes " << after.size() << " and " << c.after.size()
                << ", first difference at byte " << (diff.first - after.begin());
        } else {
            EXPECT_EQ(after, c.after);
        }
        EXPECT_TRUE(sink.messages().empty());
        EXPECT_EQ(entries(dir_), (std::set<std::string>{"X.INI"}));
        IniClass reader;
        reader.Init("X.INI");
        // A fresh manager has nothing in memory, so this reads what reached the disk. The default
        // "absent" tells a key that was not found from one with an empty value. In the case with
        // duplicate sections it also shows that reading picks the same section that was written.
        for (const auto& [k, v] : c.entries) EXPECT_EQ(reader.Fetch(c.section, k, "absent"), v);
    }
}

TEST_F(IniTest, ReadingFollowsProfileFileRules) {
    writeAll("X.INI",
             "K=before any section\n"
             "[A]\nK=1\nk=2\n"
             "[B]\n Spaced Key = spaced value \nNoEquals\n=no name\n"
             "[a]\nK=3\nL=only in the second [A]\n"
             "[Broken\nM=after a broken section line\n"
             "  [ C ]  trailing\nM=c\n; X=commented\n# Y=commented\n"
             "[D]\r\nCR=lf\r\nEmpty=\r\n");
    struct Case {
        const char *section, *key;
        std::optional<std::string> want;
    };
    // nullopt stands for a key that must not be found. After "[Broken" the line "M=..." belongs
    // neither to "Broken" nor to the section "a" before it, so both lookups miss, while "M" under
    // "[ C ]" gives "c". "Empty" in D expects "": present, with the CR of its line end not taken
    // for a value.
    const Case cases[] = {
        {"A", "K", "1"},
        {"a", "k", "1"},
        {"A", "L", std::nullopt},
        {"B", "spaced key", "spaced value"},
        {"B", "NoEquals", std::nullopt},
        {"B", "", std::nullopt},
        {"Broken", "M", std::nullopt},
        {"a", "M", std::nullopt},
        {"C", "M", "c"},
        {"C", "X", std::nullopt},
        {"C", "; X", std::nullopt},
        {"D", "CR", "lf"},
        {"D", "Empty", ""},
        {"", "K", std::nullopt},
    };
    IniClass ini;
    ini.Init("X.INI");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("[") + c.section + "] " + c.key);
        // Since the default is a word that no value in the file uses, one comparison covers both a
        // wrong value and a key found where there should be none.
        const std::string got = ini.Fetch(c.section, c.key, "absent");
        EXPECT_EQ(got, c.want.value_or("absent"));
    }
}

// A file the user may not write is not replaced, root or not: the mode decides.
TEST_F(IniTest, AFileThatMayNotBeWrittenIsReportedOnceAndKept) {
    struct Case {
        const char* name;
        const char* file;  // as given to Init
        fs::path path;
        mode_t fileMode, folderMode;  // the folder is the file's own
    };
    fs::create_directory("ro");
    // Mode 0466 gives write permission to group and others but not to the owner, who runs the
    // test. In the last case the file itself may be written, but the new file has to be created in
    // the folder before it can be renamed, and 0555 forbids that.
    const Case cases[] = {
        {"a read-only file", ".\\Brenmar.INI", dir_ / "Brenmar.INI", 0444, 0700},
        {"a file only its group and others may write", "ro\\X.INI", dir_ / "ro" / "X.INI", 0466,
         0755},
        {"a folder that cannot take the temporary file", "ro\\X.INI", dir_ / "ro" / "X.INI", 0644,
         0555},
    };
    const std::string before = "[Main]\nXPos=1\n; kept\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = c.path.parent_path();
        // The last two cases share one path, so each round starts from a new file. This works
        // because the end of a round gives the folder back its write permission.
        fs::remove(c.path);
        writeAll(c.path, before);
        // ASSERT_EQ inside the lambda leaves only the lambda, so a failed chmod marks the test as
        // failed but the round goes on.
        auto setModes = [&](mode_t file, mode_t dir) {
            ASSERT_EQ(::chmod(c.path.c_str(), file), 0);
            ASSERT_EQ(::chmod(folder.c_str(), dir), 0);
        };
        setModes(c.fileMode, c.folderMode);
        CapturingSink sink;
        IniClass ini;
        ini.Init(c.file);
        ini.Update("Main", "XPos", "2");
        ini.Update("Main", "YPos", "3");
        // By now three saves have failed: two with a new value each and one plain retry. The
        // single message expected below covers all three.
        ini.Update();
        ASSERT_EQ(sink.messages().size(), 1u) << "one message for the failure, not one a save";
        EXPECT_EQ(sink.messages()[0].id, app::kMsgIniNotSaved);
        EXPECT_THAT(sink.messages()[0].text, testing::HasSubstr(c.path.string()));
        EXPECT_EQ(readAll(c.path), before);
        struct stat st {};
        ASSERT_EQ(::stat(c.path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.fileMode);
        EXPECT_EQ(ini.Fetch("Main", "XPos"), "2") << "the change lives on in memory";
        EXPECT_EQ(temporaryFiles(folder), 0);

        // Once the file may be written, the pending changes go in; a new failure
        // is reported again.
        setModes(0644, 0755);
        ini.Update();
        // Both pending values arrive in this one save. XPos is changed in its own line, and YPos
        // goes after the last key, ahead of the comment that closes the file.
        EXPECT_EQ(readAll(c.path), "[Main]\nXPos=2\nYPos=3\n; kept\n");
        setModes(c.fileMode, c.folderMode);
        ini.Update("Main", "XPos", "4");
        // The save that worked in between ended the silence, so this failure adds a second message
        // to the one from the start of the round.
        EXPECT_EQ(sink.messages().size(), 2u);
        EXPECT_EQ(readAll(c.path), "[Main]\nXPos=2\nYPos=3\n; kept\n");
        // Needed for the fs::remove and writeAll of the next round, and for the folder to be
        // cleared after the last one.
        setModes(0644, 0755);
    }
}

// A pid that no process has any more: a child that has ended and been reaped.
pid_t endedPid() {
    // Without the waitpid the child would stay a zombie, and its pid would still count as
    // existing. _exit ends the child without running the exit handlers and buffered output it
    // inherited from the test program. The number is free only until the system gives it to a new
    // process.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

TEST_F(IniTest, ASaveRemovesTheTemporaryFilesOfWritersThatNoLongerRun) {
    const std::string gone = std::to_string(endedPid());
    // This child sleeps in pause() until it is killed further down, so its pid belongs to a
    // running process for the whole save.
    const pid_t running = ::fork();
    if (running == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string alive = std::to_string(running);
    const std::string self = std::to_string(::getpid());
    const std::set<std::string> removed = {".X.INI." + gone + ".0.tmp",
                                           ".X.INI." + gone + ".17.tmp"};
    // A name is cleared only if it fits ".X.INI.<pid>.<number>.tmp" and its pid has no process.
    // Those in the second half miss the pattern: no number at all, "x1" in place of one, no
    // leading dot, or pid 0, which no writer can have.
    const std::set<std::string> kept = {
        ".X.INI." + alive + ".3.tmp",  // its writer runs
        ".X.INI." + self + ".9.tmp",   // this process's own
        ".Y.INI." + gone + ".0.tmp",   // another file's
        ".X.INI." + gone + ".tmp",    ".X.INI." + gone + ".x1.tmp",
        "X.INI." + gone + ".0.tmp",   ".X.INI.0.1.tmp",
    };
    for (const auto& n : removed) writeAll(n, "half a save");
    for (const auto& n : kept) writeAll(n, "not ours to remove");
    IniClass ini;
    ini.Init("X.INI");
    ini.Update("S", "K", "v");
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
    // The save writes a temporary file too, but its name is gone after the rename. What remains is
    // exactly the kept names plus X.INI.
    std::set<std::string> want = kept;
    want.insert("X.INI");
    EXPECT_EQ(entries(dir_), want);
}

TEST_F(IniTest, WritesThroughASymbolicLink) {
    fs::create_directory("real");
    writeAll("real/X.INI", "[S]\nA=1\n");
    fs::create_symlink("real/X.INI", "X.INI");
    IniClass ini;
    ini.Init("X.INI");
    ini.Update("S", "B", "2");
    // A rename onto the link's own name would have put a regular file here and left real/X.INI
    // with its old content, so these checks go together. The listing of "real" shows that the
    // temporary file did not stay beside the target.
    EXPECT_TRUE(fs::is_symlink("X.INI"));
    EXPECT_EQ(readAll("real/X.INI"), "[S]\nA=1\nB=2\n");
    EXPECT_EQ(entries(dir_ / "real"), (std::set<std::string>{"X.INI"}));
}

TEST_F(IniTest, TwoManagersOnOneFileKeepEachOthersChanges) {
    IniClass first;
    IniClass second;
    first.Init("X.INI");
    second.Init("X.INI");
    first.Update("Main", "XPos", "1");
    second.Update("Browse2", "XPos", "2");
    // `first` read the file before `second` wrote to it. If it saved from its own memory,
    // [Browse2] would vanish here; it survives because the save starts from the file on disk.
    first.Update("Main", "YPos", "3");
    IniClass reader;
    reader.Init("X.INI");
    EXPECT_EQ(reader.Fetch("Main", "XPos"), "1");
    EXPECT_EQ(reader.Fetch("Browse2", "XPos"), "2");
    EXPECT_EQ(reader.Fetch("Main", "YPos"), "3");
    EXPECT_EQ(first.Fetch("Browse2", "XPos"), "2") << "a write also takes in the file as it is";
}

TEST_F(IniTest, AFailedWriteIsReportedOnceAndUpdateRetries) {
    fs::create_directory("gone");
    IniClass ini;
    ini.Init("gone\\X.INI");
    // Init ran while the folder existed, so the resolved name is valid and only the later writes
    // fail. fs::remove throws on a folder that is not empty, so this line also requires that Init
    // left nothing in it.
    fs::remove("gone");
    CapturingSink sink;
    ini.Update("S", "A", "1");
    ini.Update("S", "B", "2");
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(sink.messages()[0].id, app::kMsgIniNotSaved);
    EXPECT_EQ(sink.messages()[0].level, app::Level::Notify);
    EXPECT_THAT(sink.messages()[0].text, testing::HasSubstr((dir_ / "gone" / "X.INI").string()));
    EXPECT_EQ(ini.Fetch("S", "A"), "1");
    fs::create_directory("gone");
    // No new value is set. The call only sends what the two failed saves left pending, and A and B
    // both arrive. A save that succeeds is not announced, so the message count stays at 1.
    ini.Update();
    EXPECT_EQ(readAll("gone/X.INI"), "[S]\nA=1\nB=2\n");
    EXPECT_EQ(sink.messages().size(), 1u);
}

TEST_F(IniTest, UpdateWithoutChangesWritesNothing) {
    IniClass ini;
    ini.Init("X.INI");
    ini.Update();
    // The file did not exist at Init, and a save without changes must not create it, not even
    // empty.
    EXPECT_FALSE(fs::exists("X.INI"));
}

// A file that exists but cannot be read as text is reported once and never
// written; the manager goes on with defaults and keeps changes in memory.
struct UnreadableCase {
    // One kind of file that Init must refuse. `make` is a plain function pointer, so the lambdas
    // given for it capture nothing. It runs inside the test body, when the fresh folder is already
    // the current directory.
    const char* name;
    std::string (*make)();  // makes X.INI; returns its bytes, "" when not a regular file
    bool needsNonRoot;
};

class IniUnreadableTest : public IniTest, public testing::WithParamInterface<UnreadableCase> {};

TEST_P(IniUnreadableTest, ReportedOnceAndLeftAsItIs) {
    const UnreadableCase& c = GetParam();
    // Permission bits do not stop root from reading, so for root the mode 0 file would be read
    // normally and nothing would be reported.
    if (c.needsNonRoot && ::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    const std::string before = c.make();
    // Noted before the manager runs, for two uses: the kind of file must be the same afterwards,
    // and only a regular file may be read back, since opening a fifo for reading waits until some
    // writer opens it.
    const bool regular = fs::is_regular_file("X.INI");
    CapturingSink sink;
    IniClass ini;
    ini.Init(".\\X.INI");
    EXPECT_EQ(ini.Fetch("Main", "XPos", "default"), "default") << "nothing of it is read";
    ini.Update("Main", "XPos", "10");
    ini.Update("Main", "YPos", "20");
    ini.Update();
    EXPECT_EQ(ini.Fetch("Main", "XPos"), "10");
    // Messages are counted after Kill, so the single report has to cover Init, the fetch, the
    // three Update calls and Kill together.
    ini.Kill();

    const auto shown = sink.messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, app::kMsgIniNotRead);
    EXPECT_EQ(shown[0].level, app::Level::Notify);
    EXPECT_THAT(shown[0].text, testing::HasSubstr((dir_ / "X.INI").string()));
    EXPECT_EQ(fs::is_regular_file("X.INI"), regular);
    if (regular) {
        // The file of mode 0 cannot be opened even by its owner. Read permission is added only
        // now, when the manager has let go of the file, so it has no influence on what was tested.
        fs::permissions("X.INI", fs::perms::owner_read, fs::perm_options::add);
        EXPECT_EQ(readAll("X.INI"), before) << "the file was changed";
    }
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"X.INI"}));
}

INSTANTIATE_TEST_SUITE_P(Files, IniUnreadableTest,
                         testing::Values(UnreadableCase{"directory",
                                                        [] {
                                                            fs::create_directory("X.INI");
                                                            return std::string();
                                                        },
                                                        false},
                                         UnreadableCase{"fifo",
                                                        [] {
                                                            EXPECT_EQ(::mkfifo("X.INI", 0644), 0);
                                                            return std::string();
                                                        },
                                                        false},
                                         UnreadableCase{
                                             "binary",
                                             [] {
                                                 // The s suffix builds the string with its length. As
                                                 // a plain literal it would end at the NUL, and the
                                                 // file would be an ordinary readable INI file.
                                                 const std::string bytes =
                                                     "[Main]\nXPos=1\n\0\x01\x02[Other]\nA=1\n"s;
                                                 writeAll("X.INI", bytes);
                                                 return bytes;
                                             },
                                             false},
                                         UnreadableCase{"no permission",
                                                        [] {
                                                            const std::string bytes =
                                                                "[Main]\nXPos=1\n";
                                                            writeAll("X.INI", bytes);
                                                            ::chmod("X.INI", 0);
                                                            return bytes;
                                                        },
                                                        true}),
                         [](const testing::TestParamInfo<UnreadableCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in the name
                             // of a parameterised test, so "no permission" becomes
                             // "no_permission".
                             std::string n = info.param.name;
                             for (char& ch : n) {
                                 if (ch == ' ') ch = '_';
                             }
                             return n;
                         });

TEST_F(IniTest, NamesAndValuesTheFileCannotHoldChangeNothing) {
    struct Case {
        std::string section, key, value;
    };
    // Each of these would read back as something else. "K=1" with value "v" gives the line
    // "K=1=v", which is key K with value "1=v"; ";K" becomes a comment; " S" loses its blank; a
    // line break splits one line into two.
    const Case cases[] = {
        {"", "K", "v"},        {"S]x", "K", "v"},   {"S\nT", "K", "v"}, {" S", "K", "v"},
        {"S", "", "v"},        {"S", "K=1", "v"},   {"S", "K\r", "v"},  {"S", "[K", "v"},
        {"S", ";K", "v"},      {"S", "#K", "v"},    {"S", "K ", "v"},   {"S", "K", "line\nbreak"},
        {"S", "K", "nul\0x"s}, {"S\0T"s, "K", "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.section + "] " + c.key + "=" + c.value);
        // Sink and manager are new for each case, so the count of 1 belongs to this name alone,
        // and a message already shown for an earlier case cannot hide this one.
        CapturingSink sink;
        IniClass ini;
        ini.Init("X.INI");
        ini.Update(c.section, c.key, c.value);
        ASSERT_EQ(sink.messages().size(), 1u);
        EXPECT_EQ(sink.messages()[0].id, app::kMsgIniBadName);
        EXPECT_FALSE(fs::exists("X.INI"));
        EXPECT_EQ(ini.TryFetch(c.section, c.key), "");
    }
}

TEST_F(IniTest, KillThenEverythingDoesNothingUntilInit) {
    writeAll("X.INI", "[S]\nA=1\n");
    IniClass ini;
    ini.Init("X.INI");
    ini.Kill();
    ini.Update("S", "B", "2");
    ini.Update();
    EXPECT_EQ(readAll("X.INI"), "[S]\nA=1\n");
    EXPECT_EQ(ini.Fetch("S", "A", "none"), "none");
    EXPECT_EQ(ini.FileName(), "");
    ini.Init("X.INI");
    EXPECT_EQ(ini.Fetch("S", "A"), "1");
    // The Update made after Kill was dropped, not kept for later: the new Init starts from the
    // file, which holds only A.
    EXPECT_EQ(ini.Fetch("S", "B", "none"), "none");
}

TEST_F(IniTest, TheFirstOptionIsTheStorageKindAndEveryKindIsAPlainFile) {
    for (rt::LONG kind : {0, 1, 2, -1, 99}) {
        SCOPED_TRACE(kind);
        // Removing the file gives every kind the same start, so the text expected below is that of
        // a new file. In the first round there is nothing to remove, which fs::remove accepts.
        fs::remove("X.INI");
        IniClass ini;
        EXPECT_EQ(ini.NVType, 0) << "before Init";
        ini.Init("X.INI", kind, 7);
        EXPECT_EQ(ini.NVType, kind);
        ini.Update("S", "A", "1");
        EXPECT_EQ(readAll("X.INI"), "[S]\nA=1\n");
    }
}

TEST_F(IniTest, BeforeInitNothingHappens) {
    IniClass ini;
    ini.Update("S", "A", "1");
    EXPECT_EQ(ini.Fetch("S", "A", "d"), "d");
    // An empty folder also rules out a file under the default name made from the program's name.
    EXPECT_TRUE(entries(dir_).empty());
}

TEST_F(IniTest, ByteOrderMarkAndOtherBytesSurviveARewrite) {
    // "M\xFCller" is not valid UTF-8, since FC stands there as a single byte. Values must
    // therefore be handled as bytes: any decoding and encoding on the way would change this line
    // or refuse the file.
    const std::string before = "\xEF\xBB\xBF[S]\nName=J\xC3\xB6rg\nLatin=M\xFCller\n";
    writeAll("X.INI", before);
    IniClass ini;
    ini.Init("X.INI");
    EXPECT_EQ(ini.Fetch("s", "latin"), "M\xFCller");
    ini.Update("S", "New", "1");
    EXPECT_EQ(readAll("X.INI"), before + "New=1\n");
}

TEST_F(IniTest, SharedByThreads) {
    IniClass ini;
    ini.Init("X.INI");
    std::vector<std::thread> threads;
    // Each thread has a section of its own, so nobody else changes the key it has just set and it
    // can check the value at once. All of them still write one file through one manager: 4 threads
    // with 25 updates each make 100 saves, and one lost update shows up as a missing key.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&ini, t] {
            const std::string section = "P" + std::to_string(t);
            for (int i = 0; i < 25; ++i) {
                ini.Update(section, "K" + std::to_string(i), std::to_string(i));
                EXPECT_EQ(ini.Fetch(section, "K" + std::to_string(i)), std::to_string(i));
            }
        });
    }
    for (auto& th : threads) th.join();
    IniClass reader;
    reader.Init("X.INI");
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(reader.Fetch("P" + std::to_string(t), "K24"), "24");
    }
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"X.INI"}));
}

// Window geometry, on windows the test thread opens itself (no event loop needed).
class IniGeometryTest : public IniTest {
protected:
    void TearDown() override {
        // The list holds every window opened through open(), including one that a test has closed
        // itself, so closeWindow is also called on a handle that is already closed.
        for (rt::WindowHandle w : opened_) rt::closeWindow(w);
        IniTest::TearDown();
    }
    // A window of the structure at 10, 20, 150 x 100 (or with no position of its own).
    rt::WindowHandle open(bool positioned = true) {
        // Builds a new structure for every window, so two windows of one test share no state
        // through it. Without a position the runtime picks the place, which the fallback test
        // relies on. The size is set either way.
        rt::WindowBuilder b("GEO$WINDOW", "Geometry");
        if (positioned) b.position(10, 20);
        b.size(150, 100).button("?OK", "OK");
        const rt::WindowHandle w = rt::openWindow(std::make_shared<rt::WindowDef>(b.build()));
        opened_.push_back(w);
        return w;
    }
    static bool maximised(rt::WindowHandle w) {
        return rt::getPropertyLong(w, 0, rt::prop::kMaximize) != 0;
    }
    std::vector<rt::WindowHandle> opened_;
};

TEST_F(IniGeometryTest, SavesTheNormalGeometryAndRestoresIt) {
    struct Case {
        const char* name;
        int property;  // 0 none, else set to 1 before saving
        const char* maximizedSaved;
        bool restoredMaximised;
    };
    const Case cases[] = {
        {"normal", 0, "0", false},
        {"maximised", rt::prop::kMaximize, "1", true},
        {"minimised", rt::prop::kIconize, "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove("G.INI");
        {
            IniClass ini;
            ini.Init("G.INI");
            const rt::WindowHandle w = open();
            // All four numbers differ from the structure's 10, 20, 150, 100, so a saved value
            // taken from the structure by mistake would show. The move comes before maximising or
            // minimising because it is this normal geometry that must reach the file.
            ASSERT_TRUE(rt::input::moved(w, {50, 60, 210, 130}));
            if (c.property) rt::setProperty(w, 0, c.property, 1);
            ini.Update("Main", w);
        }
        // The whole text is compared, which also fixes the order of the five keys and rules out
        // any further line.
        EXPECT_EQ(readAll("G.INI"), "[Main]\nXPos=50\nYPos=60\nWidth=210\nHeight=130\nMaximized=" +
                                        std::string(c.maximizedSaved) + "\n");
        EXPECT_EQ(entries(dir_), (std::set<std::string>{"G.INI"}));

        IniClass ini;
        ini.Init("G.INI");
        const rt::WindowHandle again = open();
        ini.Fetch("main", again);
        // A restored maximised window reports this rectangle too: the normal geometry is set first
        // and stays known behind the maximised state.
        EXPECT_EQ(rt::geometry(again), (rt::Rect{50, 60, 210, 130}));
        EXPECT_EQ(maximised(again), c.restoredMaximised);
    }
}

// Whatever the file holds, the window opens on the screen with a usable size:
// an unusable value gives way to the structure's own.
TEST_F(IniGeometryTest, UnusableValuesFallBackToTheStructure) {
    struct Case {
        std::string key, value;
        rt::Rect want;  // from XPos=50 YPos=60 Width=210 Height=130 with key=value
    };
    // The limits themselves are accepted: XPos 4000 stays, while 4001 gives the structure's 10;
    // Width 8 stays, while 7 gives 150. "+12" reads as 12, but "12.5", "1e3" and "0x40" are no
    // whole numbers. An empty YPos is a bad value and not a missing key, so it gives 20. Only the
    // damaged key falls back; the other three keep what the file says.
    const Case cases[] = {
        {"XPos", "abc", {10, 60, 210, 130}},     {"XPos", "-1", {10, 60, 210, 130}},
        {"XPos", "4001", {10, 60, 210, 130}},    {"XPos", "-50000", {10, 60, 210, 130}},
        {"XPos", "0", {0, 60, 210, 130}},        {"XPos", "4000", {4000, 60, 210, 130}},
        {"XPos", "+12", {12, 60, 210, 130}},     {"YPos", "12.5", {50, 20, 210, 130}},
        {"YPos", "", {50, 20, 210, 130}},        {"YPos", "1e3", {50, 20, 210, 130}},
        {"Width", "0", {50, 60, 150, 130}},      {"Width", "-5", {50, 60, 150, 130}},
        {"Width", "7", {50, 60, 150, 130}},      {"Width", "8", {50, 60, 8, 130}},
        {"Width", "4001", {50, 60, 150, 130}},   {"Height", "99999999999", {50, 60, 210, 100}},
        {"Height", "4000", {50, 60, 210, 4000}}, {"Height", "0x40", {50, 60, 210, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + "=" + c.value);
        std::string text = "[Main]\n";
        for (const auto& [k, v] :
             {std::pair{"XPos", "50"}, {"YPos", "60"}, {"Width", "210"}, {"Height", "130"}}) {
            // Four good lines are written, with the value swapped only where the name equals the
            // case's key. A wrong result therefore points to one bad value.
            text += std::string(k) + "=" + (k == c.key ? c.value : std::string(v)) + "\n";
        }
        writeAll("G.INI", text);
        IniClass ini;
        ini.Init("G.INI");
        const rt::WindowHandle w = open();
        rt::setGeometry(w, {70, 80, 300, 200});  // moved since it opened: still the structure's
        ini.Fetch("Main", w);
        EXPECT_EQ(rt::geometry(w), c.want);
    }
}

TEST_F(IniGeometryTest, AbsentKeysAndOddMaximizedLeaveTheWindowAsItIs) {
    writeAll("G.INI", "[Main]\nXPos=33\nMaximized=yes\n");
    IniClass ini;
    ini.Init("G.INI");
    const rt::WindowHandle w = open();
    ini.Fetch("Main", w);
    // Only XPos is in the file, so 33 replaces 10 and the other three numbers remain the window's
    // own. "yes" is not 1 and changes nothing.
    EXPECT_EQ(rt::geometry(w), (rt::Rect{33, 20, 150, 100}));
    EXPECT_FALSE(maximised(w));

    const rt::WindowHandle other = open();
    ini.Fetch("NoSuchProcedure", other);
    EXPECT_EQ(rt::geometry(other), (rt::Rect{10, 20, 150, 100}));
}

TEST_F(IniGeometryTest, AStructureWithoutAPositionFallsBackToTheRuntimesDefault) {
    writeAll("G.INI", "[Main]\nXPos=junk\nYPos=-3\n");
    IniClass ini;
    ini.Init("G.INI");
    const rt::WindowHandle w = open(false);
    const rt::Rect before = rt::geometry(w);
    ini.Fetch("Main", w);
    // Both coordinates are unusable and the structure has none to offer, so they go back to where
    // the runtime had placed the window. Size keys are absent, which leaves the size alone.
    EXPECT_EQ(rt::geometry(w), before);
}

TEST_F(IniGeometryTest, NothingIsWrittenForAWindowThatIsNotOpenOrAManagerNotInitialised) {
    IniClass ini;
    ini.Init("G.INI");
    const rt::WindowHandle w = open();
    rt::closeWindow(w);
    ini.Update("Main", w);
    ini.Fetch("Main", w);  // nothing to restore, nothing to fail

    IniClass idle;
    const rt::WindowHandle open_ = open();
    idle.Update("Main", open_);
    ini.Kill();
    ini.Update("Main", open_);
    // One check for all the attempts: a closed window, a manager without Init, and a manager after
    // Kill. Any save among them would have left a file in the folder.
    EXPECT_TRUE(entries(dir_).empty());
}

TEST_F(IniGeometryTest, ASectionTheFileCannotHoldIsReportedAndWritesNothing) {
    CapturingSink sink;
    IniClass ini;
    ini.Init("G.INI");
    // As a header this would read "[Ma]in]", which names the section "Ma". The geometry would be
    // saved and then not be found under its own name.
    ini.Update("Ma]in", open());
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(sink.messages()[0].id, app::kMsgIniBadName);
    EXPECT_TRUE(entries(dir_).empty());
}

// ---- edits and queues ---------------------------------------------------------------

#pragma pack(push, 1)
struct Row3 {
    rt::FixedString<12> a;
    rt::LONG n;
    rt::FixedString<12> b;
};
// A group and its members: the members are stored, the group is not.
struct GroupRow {
    rt::FixedString<4> x;
    rt::FixedString<4> y;
};
struct OneField {
    rt::FixedString<8> v;
};
#pragma pack(pop)
// The order of this table is the order of the pieces in a stored row. Offsets come from offsetof,
// so they follow the record if its members change, but a member added to Row3 also needs a line
// here or it is not stored.
inline constexpr rt::FieldDesc kRow3Fields[] = {
    rt::fieldOf<rt::FixedString<12>>("A", offsetof(Row3, a)),
    rt::fieldOf<rt::LONG>("N", offsetof(Row3, n)),
    rt::fieldOf<rt::FixedString<12>>("B", offsetof(Row3, b)),
};
// The parameter has no name and is not read; its type alone picks the table of a record. The array
// lives as long as the program, so a table that refers to it stays valid.
[[maybe_unused]] rt::FieldTable recordFields(const Row3*) {
    return kRow3Fields;
}
// The group covers the same bytes as X and Y together. If it were stored as well, the row "ab,cd"
// would carry its text twice.
inline constexpr rt::FieldDesc kGroupRowFields[] = {
    rt::groupOf("G", 0, sizeof(GroupRow)),
    rt::fieldOf<rt::FixedString<4>>("X", offsetof(GroupRow, x)),
    rt::fieldOf<rt::FixedString<4>>("Y", offsetof(GroupRow, y)),
};
[[maybe_unused]] rt::FieldTable recordFields(const GroupRow*) {
    return kGroupRowFields;
}
inline constexpr rt::FieldDesc kOneFieldFields[] = {
    rt::fieldOf<rt::FixedString<8>>("V", offsetof(OneField, v)),
};
[[maybe_unused]] rt::FieldTable recordFields(const OneField*) {
    return kOneFieldFields;
}

// Rows count from 1, unlike the vector that is returned. Each row becomes "a|n|b", so a failed
// comparison shows readable text instead of the raw bytes of padded fields.
std::vector<std::string> rowsOf(const rt::Queue<Row3>& q) {
    std::vector<std::string> out;
    for (rt::LONG i = 1; i <= q.records(); ++i) {
        const Row3& r = q.row(i);
        out.push_back(r.a.str() + "|" + std::to_string(r.n) + "|" + r.b.str());
    }
    return out;
}

// Each row as it is stored, and that it reads back exactly; rows that could not
// read back as they are refuse the whole queue and write nothing.
TEST_F(IniTest, QueueRowsAreStoredAsTheirFieldsAndReadBackExactly) {
    struct Case {
        const char* name;
        std::string a;
        rt::LONG n;
        std::string b;
        const char* stored;  // null: refused
    };
    // For a value "[x" the stored text is "[[x]": reading drops the first "[" and stops at the
    // first "]", which gives "[x" again. "[a]" would be stored as "[[a]]" and read back as "[a",
    // so it is refused. "a]b" starts with no bracket and is read up to the comma, so its "]" does
    // no harm.
    const Case cases[] = {
        {"plain fields", "NAME", 1, "smi", "NAME,1,smi"},
        {"blank fields keep their commas", "", 0, "", ",0,"},
        {"a comma is bracketed", "NUM", 2, "1,5", "NUM,2,[1,5]"},
        {"a leading bracket is bracketed", "[x", 3, "y", "[[x],3,y"},
        {"a first field beginning with a blank", " x", 4, "y", "[ x],4,y"},
        {"a blank inside the value stays as it is", "x", 5, " y", "x,5, y"},
        {"a closing bracket that needs no brackets", "a]b", 6, "c", "a]b,6,c"},
        {"a negative number", "x", -7, "y", "x,-7,y"},
        {"a bracketed field holding ]", "[a]", 8, "", nullptr},
        {"a comma and a ]", "x", 9, "a,]", nullptr},
        {"a tab", "a\tb", 10, "", nullptr},
        {"a DEL byte", "x", 11, "\x7f", nullptr},
    };
    rt::Queue<Row3> all;
    for (const Case& c : cases) {
        // The buffer keeps its content after add(), so it is cleared before the next case fills
        // it.
        all.buffer = Row3{};
        all.buffer.a = c.a;
        all.buffer.n = c.n;
        all.buffer.b = c.b;
        all.add();
    }
    // The first eight cases can be written and the ninth cannot; the three bad rows behind it do
    // not change the answer.
    EXPECT_EQ(IniClass::FirstUnwritableRow(all), 9) << "the first row that cannot be written";
    IniClass ini;
    ini.Init("Q.INI");
    EXPECT_FALSE(ini.UpdateQ("All", all));
    EXPECT_FALSE(fs::exists("Q.INI")) << "a refused queue writes nothing";

    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string section = "Q" + std::to_string(++i);
        rt::Queue<Row3> one;
        // `i` has just been raised for the section name and counts from 1, as the rows do, so it
        // picks the row that belongs to this case.
        one.buffer = all.row(i);
        one.add();
        EXPECT_EQ(IniClass::FirstUnwritableRow(one), c.stored ? 0 : 1);
        EXPECT_EQ(ini.UpdateQ(section, one), c.stored != nullptr);
        IniClass reader;
        reader.Init("Q.INI");
        if (!c.stored) {
            // By now the file exists, thanks to the good rows before, so its absence can no longer
            // serve as proof. The missing count shows that the refused section was not begun.
            EXPECT_EQ(reader.TryFetch(section, "Entries"), "");
            continue;
        }
        EXPECT_EQ(reader.TryFetch(section, "Entries"), "1");
        EXPECT_EQ(reader.TryFetch(section, "ENTRY_1"), c.stored);
        rt::Queue<Row3> back;
        EXPECT_TRUE(reader.FetchQ(section, back));
        EXPECT_EQ(rowsOf(back), rowsOf(one));
    }
}

TEST_F(IniTest, GroupsAreLeftOutAndALoneEmptyFieldIsBracketed) {
    rt::Queue<GroupRow> groups;
    groups.buffer.x = "ab";
    groups.buffer.y = "cd";
    groups.add();
    rt::Queue<OneField> ones;
    // Stored plainly, this row would be "ENTRY_1=" with nothing after it, which reading takes for
    // no row at all. As "[]" it survives, and two rows come back instead of one.
    ones.buffer.v = "";
    ones.add();
    ones.buffer.v = "v";
    ones.add();
    IniClass ini;
    ini.Init("Q.INI");
    EXPECT_TRUE(ini.UpdateQ("G", groups));
    EXPECT_TRUE(ini.UpdateQ("O", ones));
    EXPECT_EQ(readAll("Q.INI"),
              "[G]\nEntries=1\nENTRY_1=ab,cd\n\n[O]\nEntries=2\nENTRY_1=[]\nENTRY_2=v\n");
    rt::Queue<OneField> back;
    ini.FetchQ("O", back);
    ASSERT_EQ(back.records(), 2);
    EXPECT_EQ(back.row(1).v.str(), "");
    EXPECT_EQ(back.row(2).v.str(), "v");
    rt::Queue<GroupRow> backGroups;
    ini.FetchQ("G", backGroups);
    ASSERT_EQ(backGroups.records(), 1);
    EXPECT_EQ(backGroups.row(1).x.str() + backGroups.row(1).y.str(), "abcd");
}

// Values as a person or another program may have left them, read into rows.
TEST_F(IniTest, EntryValuesSplitFromTheLeft) {
    struct Case {
        const char* value;
        const char* row;  // a|n|b
    };
    // In "[a,b]tail,2,c" the first piece ends at the "]" and "tail" is dropped. "[open,3,c" has no
    // "]" anywhere, so the bracket is ordinary text and the piece ends at the comma. ",,," makes
    // four pieces, of which the record takes three. "   [ lead]" loses its outer blanks first, so
    // the bracket comes to the front and protects the blank inside it.
    const Case cases[] = {
        {"x", "x|0|"},
        {"x,1,y,extra,more", "x|1|y"},
        {"[a,b]tail,2,c", "a,b|2|c"},
        {"[open,3,c", "[open|3|c"},
        {",,,", "|0|"},
        {"x,notanumber,y", "x|0|y"},
        {"   [ lead],4,z", " lead|4|z"},
        {"a,[1,5]", "a|0|"},  // [1,5] is no number: n stays 0, b is missing
        {"a,5,[1,5]", "a|5|1,5"},
        {"a,5,[]", "a|5|"},
        {"a,5,[b", "a|5|[b"},
    };
    // The count is taken from the table, so a case added there is read without any other change.
    std::string text = "[S]\nEntries=" + std::to_string(std::size(cases)) + "\n";
    int i = 0;
    for (const Case& c : cases) text += "ENTRY_" + std::to_string(++i) + "=" + c.value + "\n";
    writeAll("Q.INI", text);
    IniClass ini;
    ini.Init("Q.INI");
    rt::Queue<Row3> q;
    ini.FetchQ("S", q);
    std::vector<std::string> want;
    for (const Case& c : cases) want.push_back(c.row);
    EXPECT_EQ(rowsOf(q), want);
}

// A count that is no whole number is 0; only the keys the section holds are
// visited, in number order, so a huge count costs nothing.
TEST_F(IniTest, DamagedCountsReadAsZeroAndOnlyPresentKeysAreVisited) {
    writeAll("Q.INI",
             "[NotANumber]\nEntries=abc\nENTRY_1=a,1,b\n"
             "[Negative]\nEntries=-3\nENTRY_1=a,1,b\n"
             "[Huge]\nEntries=2000000000000\nENTRY_2=b,2,\nentry_1=a,1,\nENTRY_01=zero,0,\n"
             "ENTRY_3=\nENTRY_x=x,9,\nENTRY_2=second of two,0,\n"
             "[Short]\nEntries=1\nENTRY_1=a,1,\nENTRY_2=b,2,\n"
             "[NoCount]\nENTRY_1=a,1,\n");
    struct Case {
        const char* section;
        std::vector<std::string> rows;
    };
    // In [Huge] the rows come as 1, 2 although 2 stands first in the file. Of the two ENTRY_2
    // lines the first counts, entry_1 matches in any case, ENTRY_01 and ENTRY_x are not numbered
    // keys, and the empty ENTRY_3 is no row. In [Short] the count of 1 hides ENTRY_2.
    const Case cases[] = {
        {"NotANumber", {}},  {"Negative", {}}, {"Huge", {"a|1|", "b|2|"}},
        {"Short", {"a|1|"}}, {"NoCount", {}},  {"Absent", {}},
    };
    IniClass ini;
    ini.Init("Q.INI");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        rt::Queue<Row3> q;
        // A row left from earlier must disappear even when the section is damaged or missing;
        // otherwise the caller would take old rows for the stored ones.
        q.buffer.a = "old";
        q.add();
        ini.FetchQ(c.section, q);
        EXPECT_EQ(rowsOf(q), c.rows);
    }
    ini.Edit([](app::IniEdit& e) {
        EXPECT_EQ(e.FetchCount("Huge", "Entries"), 2000000000000);
        EXPECT_EQ(e.FetchCount("NotANumber", "Entries"), 0);
        // 3 is listed here although FetchQ made no row of it: Numbered asks whether the key
        // exists, not whether it has a value. The largest possible bound returns at once only if
        // the section's keys are walked and not the numbers. The bound itself is included, as the
        // next line shows with 2.
        EXPECT_EQ(e.Numbered("Huge", "ENTRY_", INT64_MAX), (std::vector<std::int64_t>{1, 2, 3}));
        EXPECT_EQ(e.Numbered("Huge", "ENTRY_", 2), (std::vector<std::int64_t>{1, 2}));
    });
}

// The number of files renamed into `dir` while `act` runs: each save is one.
template <class Act>
int renamesDuring(const fs::path& dir, Act act) {
    // Non-blocking, so that the read loop ends with an error once the queue is empty instead of
    // waiting for another event. The watch is set before `act` runs, and the kernel queues what
    // happens in between.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0 || ::inotify_add_watch(fd, dir.c_str(), IN_MOVED_TO) < 0) {
        ADD_FAILURE() << "no inotify";
        // No expected count is negative, so the caller's comparison fails as well.
        return -1;
    }
    act();
    int n = 0;
    // The events are read in place through a cast, so the buffer needs their alignment.
    alignas(inotify_event) char buf[4096];
    for (ssize_t got; (got = ::read(fd, buf, sizeof buf)) > 0;) {
        for (char* p = buf; p < buf + got;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(p);
            n += (ev->mask & IN_MOVED_TO) != 0;
            // Events differ in length: a fixed head is followed by `len` bytes of name with
            // padding. Stepping by the head alone would land inside the name.
            p += sizeof(inotify_event) + ev->len;
        }
    }
    ::close(fd);
    return n;
}

TEST_F(IniTest, AnEditReadsTheFileAsItIsAndWritesItOnce) {
    writeAll("X.INI", "; kept\n[A]\nK=1\n");
    IniClass ini;
    ini.Init("X.INI");
    IniClass other;
    other.Init("X.INI");
    other.Update("A", "K", "2");  // after ini read the file
    EXPECT_EQ(ini.Fetch("A", "K"), "1") << "plain fetches read what Init read";

    std::string seen;
    const int writes = renamesDuring(dir_, [&] {
        EXPECT_TRUE(ini.Edit([&](app::IniEdit& e) {
            // The body works through `e`. The edit holds the lock while the body runs, and a call
            // to `ini` from here would ask for what is already taken.
            seen = e.TryFetch("A", "K");
            e.Update("A", "K", "3");
            e.Update("B", "K", "b");
            e.Update("C", "K", "c");
            EXPECT_EQ(e.TryFetch("B", "K"), "b") << "an edit reads its own sets";
        }));
    });
    EXPECT_EQ(seen, "2");
    // Three sections were set, yet one rename is seen. Other programs find the file either without
    // any of the three changes or with all of them.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(readAll("X.INI"), "; kept\n[A]\nK=3\n\n[B]\nK=b\n\n[C]\nK=c\n");
    EXPECT_EQ(ini.Fetch("C", "K"), "c") << "the manager now knows what it wrote";

    // Reading, or setting the values that are there, writes nothing.
    EXPECT_EQ(renamesDuring(dir_,
                            [&] {
                                EXPECT_TRUE(ini.Edit([](app::IniEdit& e) {
                                    (void)e.TryFetch("A", "K");
                                    e.Update("B", "K", "b");
                                }));
                            }),
              0);

    // A refused set: the edit returns false and nothing of it is written.
    CapturingSink sink;
    // The first set is valid and would have succeeded alone. It is given up with the refused one,
    // so K stays 3 in the file checked below.
    EXPECT_FALSE(ini.Edit([](app::IniEdit& e) {
        e.Update("A", "K", "4");
        EXPECT_FALSE(e.Update("A", "Bad=Key", "x"));
    }));
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(sink.messages()[0].id, app::kMsgIniBadName);
    EXPECT_EQ(readAll("X.INI"), "; kept\n[A]\nK=3\n\n[B]\nK=b\n\n[C]\nK=c\n");

    IniClass idle;
    bool ran = false;
    EXPECT_FALSE(idle.Edit([&](app::IniEdit&) { ran = true; })) << "no Init, no edit";
    EXPECT_FALSE(ran);
}

TEST_F(IniTest, TheLockFileIsMadeBesideTheFileAndStays) {
    IniClass ini;
    ini.Init("X.INI");
    ini.Update("S", "K", "v");
    std::set<std::string> names;
    // Walks the folder itself, because entries() leaves out the very name this test looks for.
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"X.INI", ".X.INI.lock"}));
    EXPECT_EQ(readAll(".X.INI.lock"), "") << "the lock file holds nothing";

    // A link's target has its lock file beside it.
    fs::create_directory("real");
    writeAll("real/Y.INI", "");
    fs::create_symlink("real/Y.INI", "Y.INI");
    IniClass linked;
    linked.Init("Y.INI");
    linked.Update("S", "K", "v");
    EXPECT_TRUE(fs::exists("real/.Y.INI.lock"));
    EXPECT_FALSE(fs::exists(".Y.INI.lock"));

    // A folder that takes no new file gets no lock file, not even from root; an edit
    // there still reads, and a save is reported as any failed save.
    fs::create_directory("shut");
    writeAll("shut/Z.INI", "[S]\nK=z\n");
    // The file keeps its write permission; only the folder is closed. What fails below is
    // therefore creating the lock file and the temporary file, not opening Z.INI.
    ASSERT_EQ(::chmod("shut", 0555), 0);
    CapturingSink sink;
    IniClass shut;
    shut.Init("shut/Z.INI");
    std::string read;
    EXPECT_TRUE(shut.Edit([&](app::IniEdit& e) { read = e.TryFetch("S", "K"); }));
    EXPECT_EQ(read, "z");
    EXPECT_FALSE(shut.Edit([](app::IniEdit& e) { e.Update("S", "K", "new"); }));
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(sink.messages()[0].id, app::kMsgIniNotSaved);
    // Opened again before the fixture clears up, since files in a folder without write permission
    // cannot be removed.
    ASSERT_EQ(::chmod("shut", 0755), 0);
    EXPECT_FALSE(fs::exists("shut/.Z.INI.lock"));
    EXPECT_EQ(readAll("shut/Z.INI"), "[S]\nK=z\n");
}

// Writers that read, change and write the same keys at once lose nothing: each
// adds its own keys and one to a shared count, many times over.
TEST_F(IniTest, ConcurrentEditsLoseNoEntry) {
    constexpr int kRounds = 40;
    auto writer = [](const std::string& who) {
        // Each writer makes its own manager, so the two threads do not meet at one manager's
        // mutex. What keeps them apart is the lock file, the same as between the processes.
        IniClass ini;
        ini.Init("X.INI");
        for (int i = 0; i < kRounds; ++i) {
            ini.Edit([&](app::IniEdit& e) {
                // Read and write lie in one edit and so under one lock. Apart, two writers could
                // both read 7 and both store 8, and one round would be lost from the count.
                const std::int64_t n = e.FetchCount("Shared", "Count");
                e.Update("Shared", "Count", std::to_string(n + 1));
                e.Update(who, "K" + std::to_string(i), "1");
            });
        }
    };
    // Two processes and, in this one, two threads with a manager each.
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        // The children are forked before the threads start, because fork copies only the calling
        // thread and a lock held by another one would stay locked in the child.
        const pid_t pid = ::fork();
        if (pid == 0) {
            writer("Process" + std::to_string(p));
            ::_exit(0);
        }
        children.push_back(pid);
    }
    std::thread t1(writer, "Thread1"), t2(writer, "Thread2");
    t1.join();
    t2.join();
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // This shows only that the child came to its end. What it wrote is checked below by a new
        // manager, from the file.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    IniClass reader;
    reader.Init("X.INI");
    // 4 writers with 40 rounds each make 160. A lower number means that two edits read the same
    // count; the loop after it finds keys that were overwritten.
    EXPECT_EQ(reader.Fetch("Shared", "Count"), std::to_string(4 * kRounds));
    for (const char* who : {"Process0", "Process1", "Thread1", "Thread2"}) {
        for (int i = 0; i < kRounds; ++i) {
            EXPECT_EQ(reader.Fetch(who, "K" + std::to_string(i)), "1") << who << " " << i;
        }
    }
    EXPECT_EQ(temporaryFiles(dir_), 0);
}

}  // namespace
