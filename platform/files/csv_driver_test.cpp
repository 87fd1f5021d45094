// The comma-separated driver over small files: what each line reads as, the faults
// a file can have, the driver string, the names, and the share locks.
#include "platform/files/csv_driver.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/test_support.h"
#include "platform/runtime/fixed_string.h"

namespace {

using files::testing::TempCwd;
using files::testing::TempDir;
using files::testing::writeBytes;
using rt::LONG;

#pragma pack(push, 1)
// Packing leaves no gaps between the fields. The table below takes its offsets from offsetof, so a
// field that is moved or resized here is followed there, but the table's own order must be changed
// by hand.
struct Rec {
    LONG number;
    rt::FixedString<10> name;
    rt::FixedString<6> city;
    rt::SHORT small;
    rt::BYTE tiny;
    rt::CString<5> code;
};
#pragma pack(pop)
// The order of the entries decides which column fills which field. The group spans the whole
// record and comes first; if it took a column, NUMBER would read the second one and everything
// after it would shift. Six columns remain, so in "1,a,b,2,3,c,extra,more" the last two go
// nowhere.
inline constexpr rt::FieldDesc kRecFields[] = {
    rt::groupOf("R:ALL", 0, sizeof(Rec)),  // a group is no column
    rt::fieldOf<LONG>("R:NUMBER", offsetof(Rec, number)),
    rt::fieldOf<rt::FixedString<10>>("R:NAME", offsetof(Rec, name)),
    rt::fieldOf<rt::FixedString<6>>("R:CITY", offsetof(Rec, city)),
    rt::fieldOf<rt::SHORT>("R:SMALL", offsetof(Rec, small)),
    rt::fieldOf<rt::BYTE>("R:TINY", offsetof(Rec, tiny)),
    rt::fieldOf<rt::CString<5>>("R:CODE", offsetof(Rec, code)),
};
// The pointer only selects the overload by record type and is never read.
[[maybe_unused]] rt::FieldTable recordFields(const Rec*) {
    return kRecFields;
}

// One record as the test reads it back.
struct Seen {
    LONG number;
    std::string name;  // the whole field, padding included
    std::string city;
    int small = 0;
    int tiny = 0;
    std::string code;  // up to the NUL
    // Compares every member, so a name or city with wrong padding makes two rows differ even when
    // the visible text is the same.
    bool operator==(const Seen&) const = default;
};
// Lets a failed comparison print readable rows; the quotes make trailing spaces visible.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{" << s.number << ", \"" << s.name << "\", \"" << s.city << "\", " << s.small
              << ", " << s.tiny << ", \"" << s.code << "\"}";
}

// Copies the text into strings of its own, because the next successful read overwrites the same
// record buffer. The small number types widen to int, so a BYTE prints as a number and not as a
// character.
Seen seen(const Rec& r) {
    return {r.number, std::string(r.name.view()), std::string(r.city.view()), r.small,
            r.tiny,   std::string(r.code.view())};
}
// Builds the expected row with name and city brought to their field widths. The widths count
// bytes: "ååååå" is already 10 bytes and gets no space, while "aåååå" is 9 and gets one. The 10
// and 6 must match Rec. The code is left unpadded because seen() stops at its NUL.
Seen row(LONG number, std::string name, std::string city, int small = 0, int tiny = 0,
         std::string code = "") {
    name.resize(10, ' ');
    city.resize(6, ' ');
    return {number, name, city, small, tiny, code};
}

class CsvTest : public ::testing::Test {
protected:
    // Binding happens once here, after all members exist; the tests then open and close the same f
    // repeatedly.
    CsvTest() { f.bind(driver); }

    // Writes `bytes` as the file, opens it, reads it to the first failure.
    std::vector<Seen> readAll(const std::string& bytes) {
        writeBytes(path, bytes);
        std::vector<Seen> out;
        // A failed open gives an empty list, the same as a file without records, so callers must
        // also look at f.error().
        if (!f.open(files::kReadOnly | files::kDenyNone)) return out;
        EXPECT_TRUE(f.setStart());
        while (f.next()) out.push_back(seen(rec));
        return out;
    }

    // The order of these members matters: path is made from dir, and f from path and rec.
    // Destruction runs the other way, so f goes before the driver it is bound to and before the
    // folder that holds its file.
    TempDir dir;
    std::string path = dir.file("IMPORT1.CSV");
    files::CsvDriver driver{"/ALWAYSQUOTE=off"};
    Rec rec{};
    files::File f{path, rec};
};

// Each scene is a whole file and the rows it must give. A header is no special case: "NUMBER" is
// not a number, so it reads as 0. In the UTF-8 scene "aåååååå" is 13 bytes for a width of 10; the
// fifth å would end at byte 11, so 9 bytes stay and a space fills the field.
TEST_F(CsvTest, LinesReadAsRecords) {
    const std::string mb(1 << 20, 'x');
    // The byte-order mark is a separate literal before the 7, since a hex escape takes every hex
    // digit that follows it and would swallow the 7.
    const struct {
        const char* scene;
        std::string bytes;
        std::vector<Seen> want;
    } cases[] = {
        {"fields in layout order",
         "1,Ann,Oslo,-3,200,ab\n2,Bob,Rome,4,5,cd\n",
         {row(1, "Ann", "Oslo", -3, 200, "ab"), row(2, "Bob", "Rome", 4, 5, "cd")}},
        {"CR LF line ends",
         "1,Ann,Oslo\r\n2,Bob,Rome\r\n",
         {row(1, "Ann", "Oslo"), row(2, "Bob", "Rome")}},
        {"a byte-order mark",
         "\xEF\xBB\xBF"
         "7,Ann,Oslo\n",
         {row(7, "Ann", "Oslo")}},
        {"blank lines", "\n1,a,b\n   \n\t \r\n2,c,d\n\n", {row(1, "a", "b"), row(2, "c", "d")}},
        {"a last line without a line end", "1,a,b\n2,c,d", {row(1, "a", "b"), row(2, "c", "d")}},
        {"quoting",
         "\"3\",\"a,b\",\"x\"\"y\"\n4, \"q\" , p \n",
         {row(3, "a,b", "x\"y"), row(4, "q", "p")}},
        {"a header line", "NUMBER,NAME,CITY\n1,a,b\n", {row(0, "NAME", "CITY"), row(1, "a", "b")}},
        {"fewer fields", "5,Ann\n6\n", {row(5, "Ann", ""), row(6, "", "")}},
        {"more fields", "1,a,b,2,3,c,extra,more\n", {row(1, "a", "b", 2, 3, "c")}},
        {"empty fields", ",,,,,\n", {row(0, "", "")}},
        {"text cut to the width",
         "1,Bartholomew Smith,Trondheim,0,0,abcdefg\n",
         {row(1, "Bartholome", "Trondh", 0, 0, "abcd")}},
        {"cut at a UTF-8 character",
         "1,ååååå,\xE2\x82\xAC\xE2\x82\xAC\n2,aååååå,a\xE2\x82\xAC\xE2\x82\xAC\n"
         "3,abcdefgh\xF0\x9F\x98\x80,abcde\xC3\xA5\n",
         {row(1, "ååååå", "\xE2\x82\xAC\xE2\x82\xAC"), row(2, "aåååå", "a\xE2\x82\xAC"),
          row(3, "abcdefgh", "abcde")}},
        {"bytes that are not UTF-8 cut where they fall",
         "1,\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\n",
         {row(1, std::string(10, '\xE9'), "")}},
        {"a 1 MB line",
         "1," + mb + ",after\n2,\"" + mb + "\",b\n",
         {row(1, "xxxxxxxxxx", "after"), row(2, "xxxxxxxxxx", "b")}},
        {"an empty file", "", {}},
        {"only a byte-order mark and blank lines", "\xEF\xBB\xBF\n\r\n  \n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        f.close();
        EXPECT_EQ(readAll(c.bytes), c.want);
        // Reading stops at any failure, so this tells a true end of file from a failed open or a
        // malformed line that happened to leave the expected rows.
        EXPECT_EQ(f.error(), files::kEndOfFile) << f.errorText();
        EXPECT_FALSE(f.next()) << "stays at the end";
        EXPECT_EQ(f.error(), files::kEndOfFile);
    }
}

// One text goes into three fields of different range: LONG, SHORT and BYTE. So "256" fits the
// first two and is 0 in the BYTE, and "-7" is 0 there because a BYTE has no negative values. A
// value out of range becomes 0; it is neither wrapped nor clamped.
TEST_F(CsvTest, NumbersReadStrictly) {
    const struct {
        const char* text;
        LONG number;
        int small;
        int tiny;
    } cases[] = {
        {"12", 12, 12, 12},
        {"  +5\t", 5, 5, 5},
        {"-7", -7, -7, 0},
        {"\" 42 \"", 42, 42, 42},
        {"007", 7, 7, 7},
        {"255", 255, 255, 255},
        {"256", 256, 256, 0},
        {"32767", 32767, 32767, 0},
        {"-32769", -32769, 0, 0},
        {"2147483647", 2147483647, 0, 0},
        {"-2147483648", -2147483647 - 1, 0, 0},
        {"2147483648", 0, 0, 0},
        {"-2147483649", 0, 0, 0},
        {"99999999999999999999999999", 0, 0, 0},
        {"", 0, 0, 0},
        {"+", 0, 0, 0},
        {"- 5", 0, 0, 0},
        {"1 2", 0, 0, 0},
        {"12a", 0, 0, 0},
        {"0x10", 0, 0, 0},
        {"1.0", 0, 0, 0},
        {"1e3", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("field text: ") + c.text);
        f.close();
        const std::string t = c.text;
        // With an empty text the line is ",a,b,,", which still has commas and so counts as a
        // record, not as a blank line.
        const auto got = readAll(t + ",a,b," + t + "," + t + "\n");
        // Stops the test here on a wrong count, since got[0] would not exist for an empty list.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].number, c.number);
        EXPECT_EQ(got[0].small, c.small);
        EXPECT_EQ(got[0].tiny, c.tiny);
    }
}

TEST_F(CsvTest, AMalformedLineIsAnErrorNamingItsLineAndReadingGoesOn) {
    const struct {
        const char* scene;
        std::string bad;
        const char* says;
    } cases[] = {
        {"a quote never closed", "2,\"open,x", "line 2, the quote at character 3 is never closed"},
        {"an escaped quote before the end", "2,a,\"b\"\"",
         "line 2, the quote at character 5 is never closed"},
        {"a quote inside an unquoted field", "2,ab\"c,d",
         "line 2, character 5: a quote inside a field"},
        {"text after a closing quote", "2,\"ab\"c,d",
         "line 2, character 7: text after the closing quote"},
        {"a carriage return inside the line", "2,a\rb,c", "line 2, character 4: a carriage return"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        f.close();
        writeBytes(path, "1,a,b\n" + c.bad + "\n3,c,d\n");
        ASSERT_TRUE(f.open(files::kReadOnly | files::kDenyNone)) << f.errorText();
        ASSERT_TRUE(f.setStart());
        ASSERT_TRUE(f.next());
        EXPECT_EQ(seen(rec), row(1, "a", "b"));
        EXPECT_FALSE(f.next());
        EXPECT_EQ(f.error(), files::kNotDataFile);
        EXPECT_NE(f.errorText().find(c.says), std::string::npos) << f.errorText();
        // This holds only if a line is found sound before any field is stored; filling the record
        // while parsing would leave the 2 of the bad line in it.
        EXPECT_EQ(seen(rec), row(1, "a", "b")) << "the record is untouched";
        // No new setStart() is needed after the fault: the bad line has been consumed.
        ASSERT_TRUE(f.next()) << f.errorText();
        EXPECT_EQ(seen(rec), row(3, "c", "d"));
        EXPECT_FALSE(f.next());
        EXPECT_EQ(f.error(), files::kEndOfFile);
    }
}

TEST_F(CsvTest, ReadingOnlyAndForwardOnly) {
    const std::string bytes = "1,a,b\n2,c,d\n";
    writeBytes(path, bytes);
    // Opened with write access, so that the refusals below come from the driver and not from a
    // read-only mode.
    ASSERT_TRUE(f.open(files::kReadWrite | files::kDenyWrite));
    // The count is available right after opening, before any record has been read.
    EXPECT_EQ(f.records(), 2);
    ASSERT_TRUE(f.setStart());
    ASSERT_TRUE(f.next());
    // The four operations share one signature, which lets a single loop call them through member
    // pointers. They run while the position is on record 1, so the next() after the loop must give
    // record 2.
    for (auto op :
         {&files::File::add, &files::File::put, &files::File::del, &files::File::previous}) {
        EXPECT_FALSE((f.*op)());
        EXPECT_EQ(f.error(), files::kInvalidRequest);
    }
    EXPECT_EQ(files::testing::fileBytes(path), bytes);
    ASSERT_TRUE(f.next()) << "the position is kept";
    EXPECT_EQ(rec.number, 2);
    ASSERT_TRUE(f.setStart());
    ASSERT_TRUE(f.next()) << "a new start reads from the top";
    EXPECT_EQ(rec.number, 1);
    // Going to the end is itself allowed; next() from there reports the end of the file.
    EXPECT_TRUE(f.setEnd());
    EXPECT_FALSE(f.next());
    EXPECT_EQ(f.error(), files::kEndOfFile);
}

TEST_F(CsvTest, OpeningFailures) {
    files::File never(dir.file("never.csv"), rec);
    never.bind(driver);
    // Before any open, calls fail with kNotOpen, whether or not the file exists.
    EXPECT_FALSE(never.next());
    EXPECT_EQ(never.error(), files::kNotOpen);
    EXPECT_FALSE(never.setStart());
    EXPECT_EQ(never.error(), files::kNotOpen);

    EXPECT_FALSE(never.open(files::kReadOnly | files::kDenyNone));
    EXPECT_EQ(never.error(), files::kFileNotFound);
    // Even with the second argument true the open fails, and the check below confirms that nothing
    // appeared on disk.
    EXPECT_FALSE(never.open(files::kReadOnly | files::kDenyNone, true)) << "never created";
    EXPECT_FALSE(std::filesystem::exists(dir.file("never.csv")));

    std::filesystem::create_directory(dir.file("folder"));
    files::File folder(dir.file("folder"), rec);
    folder.bind(driver);
    EXPECT_FALSE(folder.open(files::kReadOnly | files::kDenyNone));
    EXPECT_EQ(folder.error(), files::kInvalidName);
}

// The file's mode bits decide, for root as for anyone: a read-only file is not
// opened to write, an unreadable one not at all.
TEST_F(CsvTest, PermissionsOfTheFileDecideWhatOpens) {
    using files::kDenyNone, files::kDenyWrite, files::kReadOnly, files::kReadWrite;
    const struct {
        std::filesystem::perms perms;
        rt::BYTE mode;
        int error;
    } cases[] = {
        {std::filesystem::perms::owner_read, kReadOnly | kDenyNone, files::kNoError},
        {std::filesystem::perms::owner_read, kReadWrite | kDenyWrite, files::kAccessDenied},
        {std::filesystem::perms::owner_read, files::kWriteOnly | kDenyNone, files::kAccessDenied},
        {std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
         kReadWrite | kDenyWrite, files::kNoError},
        {std::filesystem::perms::owner_write, kReadOnly | kDenyNone, files::kAccessDenied},
        {std::filesystem::perms::none, kReadOnly | kDenyNone, files::kAccessDenied},
    };
    // Written once before the loop, because later rows take away the permission to write it.
    writeBytes(path, "1,a,b\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "perms " << std::oct << static_cast<int>(c.perms)
                                        << ", mode " << std::hex << int(c.mode));
        std::filesystem::permissions(path, c.perms);
        // Success and error code must agree: open() returns true exactly in the rows that expect
        // kNoError.
        EXPECT_EQ(f.open(c.mode), c.error == files::kNoError);
        EXPECT_EQ(f.error(), c.error) << f.errorText();
        if (c.error == files::kNoError) {
            EXPECT_TRUE(f.setStart());
            EXPECT_TRUE(f.next());
            EXPECT_EQ(rec.number, 1);
        }
        f.close();
    }
}

// A driver with an unsound string can still be made and bound; the fault shows only when a file is
// opened. An option may be repeated, and one without a value or without its leading slash is
// refused.
TEST_F(CsvTest, TheDriverStringIsReadAtOpen) {
    writeBytes(path, "1,a,b\n");
    const struct {
        const char* text;
        bool opens;
    } cases[] = {
        {"/ALWAYSQUOTE=off", true},
        {"/alwaysquote=ON", true},
        {"", true},
        {"/ALWAYSQUOTE=off /ALWAYSQUOTE=on", true},
        {"/ALWAYSQUOTE=maybe", false},
        {"/ALWAYSQUOTE", false},
        {"ALWAYSQUOTE=off", false},
        {"/SEPARATOR=;", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("driver string: ") + c.text);
        files::CsvDriver d(c.text);
        files::File g(path, rec);
        g.bind(d);
        EXPECT_EQ(g.open(files::kReadOnly | files::kDenyNone), c.opens);
        if (!c.opens) {
            EXPECT_EQ(g.error(), files::kInvalidRequest);
        }
    }
}

TEST(CsvNames, ANameIsRelativeToTheCurrentFolderAtOpenAndCaseSensitive) {
    TempCwd cwd;
    std::filesystem::create_directory("a");
    std::filesystem::create_directory("b");
    writeBytes("a/IMPORT1.CSV", "1,a,a\n");
    writeBytes("b/IMPORT1.CSV", "2,b,b\n");
    files::CsvDriver driver("/ALWAYSQUOTE=off");
    Rec rec{};
    files::File f("IMPORT1.CSV", rec);
    f.bind(driver);
    // The File was made while the current folder held no IMPORT1.CSV, so a name resolved at
    // construction would not be found. Number 2 proves that the copy in b was read; the one in a
    // would give 1.
    std::filesystem::current_path(cwd.path() / "b");  // where the open happens counts
    ASSERT_TRUE(f.open(files::kReadOnly | files::kDenyNone)) << f.errorText();
    ASSERT_TRUE(f.setStart());
    ASSERT_TRUE(f.next());
    EXPECT_EQ(rec.number, 2);
    f.close();
    // The current folder is still b, so the name differs from an existing file in case alone. This
    // needs a case-sensitive file system.
    files::File lower("import1.csv", rec);
    lower.bind(driver);
    EXPECT_FALSE(lower.open(files::kReadOnly | files::kDenyNone));
    EXPECT_EQ(lower.error(), files::kFileNotFound);
    std::filesystem::current_path(cwd.path());
}

// The check runs both ways: neither open may use an access the other denies. With kReadWrite |
// kDenyNone held, a later kReadOnly | kDenyWrite is refused although the holder denies nothing,
// because the holder itself writes. Two readers that both deny writing get along.
TEST_F(CsvTest, ShareModesBetweenOpens) {
    writeBytes(path, "1,a,b\n");
    using files::kDenyAll, files::kDenyNone, files::kDenyRead, files::kDenyWrite, files::kReadOnly,
        files::kReadWrite;
    const struct {
        rt::BYTE held;
        rt::BYTE other;
        bool allowed;
    } cases[] = {
        {kReadWrite | kDenyWrite, kReadOnly | kDenyNone, true},
        {kReadWrite | kDenyWrite, kReadWrite | kDenyNone, false},
        {kReadWrite | kDenyWrite, files::kWriteOnly | kDenyNone, false},
        {kReadWrite | kDenyWrite, kReadOnly | kDenyWrite, false},  // it writes: denying it fails
        {kReadOnly | kDenyNone, kReadWrite | kDenyWrite, true},
        {kReadOnly | kDenyWrite, kReadOnly | kDenyWrite, true},
        {kReadOnly | kDenyAll, kReadOnly | kDenyNone, false},
        {kReadOnly | kDenyRead, kReadOnly | kDenyNone, false},
        {kReadWrite | kDenyNone, kReadOnly | kDenyWrite, false},
        {kReadWrite | 0x00, kReadWrite | kDenyNone, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("held " + std::to_string(c.held) + ", other " + std::to_string(c.other));
        ASSERT_TRUE(f.open(c.held)) << f.errorText();
        files::File g(path, rec);
        g.bind(driver);
        // Both opens are in one process, so this also shows that the locks belong to each open and
        // not to the process.
        EXPECT_EQ(g.open(c.other), c.allowed);
        if (!c.allowed) {
            EXPECT_EQ(g.error(), files::kFileLocked) << g.errorText();
        }
        g.close();
        f.close();
        // The same mode on the same file now succeeds, so the refusal above came from the held
        // lock and not from the mode or the file.
        EXPECT_TRUE(g.open(c.other)) << "once the first has closed";
        g.close();
    }
}

// Opens the file to write in a child process; its exit code is the error.
int otherProcessOpensToWrite(const std::string& path) {
    // The child makes its own driver and File, so it competes through a fresh open instead of
    // using the one inherited from the parent.
    const pid_t pid = ::fork();
    if (pid == 0) {
        files::CsvDriver driver;
        Rec rec{};
        files::File f(path, rec);
        f.bind(driver);
        // The result travels as the exit code, of which the parent sees only the low eight bits,
        // so error codes compared this way must lie within 0 to 255. Leaving through _exit runs no
        // destructors or exit handlers of the copied test process.
        f.open(files::kReadWrite | files::kDenyNone);
        ::_exit(f.error());
    }
    // Waiting also makes sure that the child's inherited copies of the parent's descriptors are
    // gone before the caller goes on; a lock on an open file description can outlive the parent's
    // close while a copy stays open.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that did not exit normally gives -1, which no exit status can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CsvTest, AnotherProcessCannotOpenToWriteWhileTheFileIsHeld) {
    writeBytes(path, "1,a,b\n");
    ASSERT_TRUE(f.open(files::kReadWrite | files::kDenyWrite));
    EXPECT_EQ(otherProcessOpensToWrite(path), files::kFileLocked);
    f.close();
    EXPECT_EQ(otherProcessOpensToWrite(path), files::kNoError);
}

// The result is the smaller of width and length, moved back when it would split a character: for
// "ab" and a four-byte character at width 5, the cut falls inside the character and returns to 2.
// Bytes that form no character must not pull the cut back: five stray continuation bytes at width
// 2 still give 2, not 0.
TEST(CsvUtf8, FitNeverCutsACharacter) {
    const struct {
        const char* text;
        std::size_t width;
        std::size_t fit;
    } cases[] = {
        {"abc", 5, 3},
        {"abc", 3, 3},
        {"abc", 2, 2},
        {"a\xC3\xA5", 2, 1},
        {"a\xC3\xA5", 3, 3},
        {"\xE2\x82\xAC", 2, 0},
        {"\xE2\x82\xAC"
         "a",
         3, 3},
        {"ab\xF0\x9F\x98\x80", 5, 2},
        {"\xF0\x9F\x98\x80", 0, 0},
        {"\x80\x80\x80\x80\x80", 2, 2},
        {"\xE9\xE9\xE9", 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(files::utf8Fit(c.text, c.width), c.fit);
    }
}

}  // namespace
