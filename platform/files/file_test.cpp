// Files and keys through the native driver, as a program uses them: key orders,
// key attributes, writes and their refusals, creation, the layout check, damaged
// files, share modes, driver commands and per-thread instances.
#include "platform/files/file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "platform/files/test_support.h"
#include "platform/runtime/threads.h"

namespace files {
namespace {

using testing::fileBytes;
using testing::PeopleFile;
using testing::PersonRecord;
using testing::TempDir;
using testing::writeBytes;

// Base of the tests below. GoogleTest builds a new fixture for each test, so each starts with its
// own folder and with no file at the path until the test makes one.
class PeopleTest : public ::testing::Test {
protected:
    TempDir dir;
    // Initialised from dir, so dir must stay declared above it: members are built in declaration
    // order.
    std::string path = dir.file("people");
};

// Reads from where the file stands to the end of the order, returning the ids.
std::vector<rt::LONG> readAll(PeopleFile& p, bool forward) {
    std::vector<rt::LONG> ids;
    while (forward ? p.file.next() : p.file.previous()) ids.push_back(p.rec.id);
    // A false result ends the loop whatever its cause, so the error is checked here. Without that,
    // a read that failed halfway would pass for a short list. EXPECT and not ASSERT, because
    // ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(p.file.error(), kEndOfFile) << p.file.errorText();
    return ids;
}

// ---- key orders -----------------------------------------------------------------

TEST_F(PeopleTest, WalksEachOrderBothWaysFromEitherEnd) {
    PeopleFile p(path);
    ASSERT_TRUE(p.file.open(kDefaultOpenMode, true)) << p.file.errorText();
    // Added in this order, so record ids 1..5 go to people 3, 1, 5, 2, 4.
    p.add(3, "Ann", "smith");
    p.add(1, "Bob", "Adams");
    p.add(5, "Cy", "Baker");
    p.add(2, "Di", "SMITH");
    p.add(4, "Ed", "adams");

    struct Case {
        const char* name;
        const Key* order;  // null: record order
        std::vector<rt::LONG> forward;
    };
    // Traced for the last name: records 2 and 5 hold adams (people 1 and 4), record 3 holds Baker
    // (person 5), records 1 and 4 hold smith (people 3 and 2). Equal names go by record id, which
    // gives 1, 4, 5, 3, 2.
    const Case cases[] = {
        {"id", &p.keyId, {1, 2, 3, 4, 5}},
        // Equal last names (whatever their case) keep the order they were added in.
        {"last name", &p.keyLastName, {1, 4, 5, 3, 2}},
        {"record order", nullptr, {3, 1, 5, 2, 4}},
    };
    // Off fetches one row per step, on fetches a page. The walks must come out the same, so the
    // whole table runs twice on the same open file.
    for (const char* quick : {"QUICKSCAN=off", "QUICKSCAN=on"}) {
        p.file.send(quick);
        ASSERT_EQ(p.file.error(), kNoError);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + quick);
            // A plain reversal is right even among equal names, because the backward queries sort
            // by descending record id as well. People 1 and 4, both adams, must come back as 4, 1.
            auto backward = c.forward;
            std::reverse(backward.begin(), backward.end());

            // A null order picks the overload without a key, which walks by record id.
            ASSERT_TRUE(c.order ? p.file.setStart(*c.order) : p.file.setStart());
            EXPECT_EQ(readAll(p, true), c.forward);
            // Past the end the file stands at the end: previous reads the last.
            ASSERT_TRUE(p.file.previous());
            EXPECT_EQ(p.rec.id, c.forward.back());

            ASSERT_TRUE(c.order ? p.file.setEnd(*c.order) : p.file.setEnd());
            EXPECT_EQ(readAll(p, false), backward);
            // The failed previous() that ended the walk left the cursor at the start, so next()
            // reads the first record again.
            ASSERT_TRUE(p.file.next());
            EXPECT_EQ(p.rec.id, c.forward.front());

            // Nothing lies before the start or after the end.
            ASSERT_TRUE(c.order ? p.file.setStart(*c.order) : p.file.setStart());
            // At the start a backward step runs no query. It finds no rows and reports end of
            // file, which is an ordinary outcome and not a driver failure.
            EXPECT_FALSE(p.file.previous());
            EXPECT_EQ(p.file.error(), kEndOfFile);
            ASSERT_TRUE(c.order ? p.file.setEnd(*c.order) : p.file.setEnd());
            EXPECT_FALSE(p.file.next());
            EXPECT_EQ(p.file.error(), kEndOfFile);

            // A change of direction mid-walk goes back over the record read last.
            ASSERT_TRUE(c.order ? p.file.setStart(*c.order) : p.file.setStart());
            ASSERT_TRUE(p.file.next());
            ASSERT_TRUE(p.file.next());
            ASSERT_TRUE(p.file.next());
            ASSERT_TRUE(p.file.previous());
            // By id the walk reads 1, 2, 3 and then steps back to 2. With QUICKSCAN on, later
            // records are already in the page. The change of direction has to drop them and search
            // back from the record last delivered, not from the last one fetched.
            EXPECT_EQ(p.rec.id, c.forward[1]);
        }
    }
}

TEST_F(PeopleTest, LastRecordOfAnEmptyFileIsEndOfFileAndLeavesTheBuffer) {
    PeopleFile p(path);
    ASSERT_TRUE(p.file.open(kDefaultOpenMode, true));
    // Recognisable values, so that a read that touched the buffer would show in the comparison
    // below.
    p.set(77, "Kept", "Kept");
    const PersonRecord before = p.rec;
    // Setting a position succeeds on an empty file, since it reads nothing. The step that follows
    // is what finds no record.
    ASSERT_TRUE(p.file.setEnd(p.keyId));
    EXPECT_FALSE(p.file.previous());
    EXPECT_EQ(p.file.error(), kEndOfFile);
    EXPECT_EQ(p.file.errorText(), "there are no more records in this order");
    EXPECT_EQ(std::memcmp(&before, &p.rec, sizeof before), 0);
}

TEST_F(PeopleTest, SequentialReadNeedsAPosition) {
    PeopleFile p(path);
    ASSERT_TRUE(p.file.open(kDefaultOpenMode, true));
    p.add(1, "A", "A");
    // Neither opening nor adding gives a position; setStart or setEnd must come first. The error
    // differs from end of file, so a loop that forgot to set one cannot pass for an empty file.
    EXPECT_FALSE(p.file.next());
    EXPECT_EQ(p.file.error(), kInvalidRequest);
}

// ---- case and trailing spaces ---------------------------------------------------

#pragma pack(push, 1)
struct CodeRecord {
    // The column of a NUL-terminated string keeps its trailing spaces, while the key compares
    // without them. "ab" and "ab  " are thus different stored values that clash on a unique key.
    rt::CString<8> code;
    rt::FixedString<10> label;
};
#pragma pack(pop)
constexpr rt::FieldDesc kCodeFields[] = {
    rt::fieldOf<rt::CString<8>>("COD:CODE", offsetof(CodeRecord, code)),
    rt::fieldOf<rt::FixedString<10>>("COD:LABEL", offsetof(CodeRecord, label)),
};
// The pointer has no name and is never read; its type alone selects this overload. The returned
// table is static, so it outlives each File built on it.
rt::FieldTable recordFields(const CodeRecord*) {
    return kCodeFields;
}

TEST_F(PeopleTest, StringKeysCompareAsFixedStrings) {
    struct Case {
        const char* name;
        unsigned attributes;
        std::vector<std::string> added;
        std::vector<std::string> order;  // codes in key order; empty: second add refused
    };
    // By byte, B (0x42) and C (0x43) come before a (0x61) and b (0x62), hence B, C, a, b. With
    // case folded, b and B are equal and stand in the order added, the first before the fourth.
    const Case cases[] = {
        {"case-insensitive unique refuses a case variant", kKeyNoCase, {"ab", "AB"}, {}},
        {"trailing spaces never count", kKeyNoCase, {"ab", "ab  "}, {}},
        {"case-sensitive unique keeps case variants", 0, {"ab", "AB"}, {"AB", "ab"}},
        {"case-sensitive still ignores trailing spaces", 0, {"ab", "ab "}, {}},
        {"case-insensitive order folds case",
         kKeyNoCase | kKeyDuplicates,
         {"b", "C", "a", "B"},
         {"a", "b", "B", "C"}},
        {"case-sensitive order is by byte",
         kKeyDuplicates,
         {"b", "C", "a", "B"},
         {"B", "C", "a", "b"}},
        // Trailing spaces are not stored, so a value comes before its extensions,
        // even by a byte below the space.
        {"a value comes before its longer extensions",
         kKeyDuplicates,
         {"ab", "ab\x01", "a"},
         {"a", "ab", "ab\x01"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the File that works on it, so that the File is destroyed first. The
        // number in the file name gives each case a file of its own; a shared one would hold
        // records and key attributes of the case before.
        CodeRecord rec{};
        File f(dir.file("codes" + std::to_string(++n)), rec);
        f.bind(sqliteDriver());
        // Added before the open, which builds the schema from the keys declared by then.
        Key& key = f.addKey("COD:KEY", "COD:CODE", c.attributes);
        ASSERT_TRUE(f.open(kDefaultOpenMode, true)) << f.errorText();
        bool refused = false;
        for (const std::string& code : c.added) {
            rec.code = code;
            if (!f.add()) {
                EXPECT_EQ(f.error(), kDuplicateKey);
                EXPECT_EQ(f.errorKey(), &key);
                refused = true;
            }
        }
        // Checks both directions: a case with no expected order must be refused, and a case with
        // one must not be.
        EXPECT_EQ(refused, c.order.empty());
        if (refused) {
            EXPECT_EQ(f.records(), 1);
            continue;
        }
        std::vector<std::string> got;
        ASSERT_TRUE(f.setStart(key));
        while (f.next()) got.push_back(rec.code.str());
        EXPECT_EQ(got, c.order);
    }
}

TEST_F(PeopleTest, GetByKeyIgnoresCaseAndDoesNotMoveTheWalk) {
    PeopleFile p(path);
    ASSERT_TRUE(p.file.open(kDefaultOpenMode, true));
    p.add(1, "Bob", "Adams");
    p.add(2, "Ann", "Smith");
    p.add(3, "Cy", "smith");

    ASSERT_TRUE(p.file.setStart(p.keyId));
    ASSERT_TRUE(p.file.next());
    // A get looks at its key's field alone. The buffer still holds person 1's other values, and
    // they play no part in the search.
    p.rec.lastName = "SMITH";
    ASSERT_TRUE(p.file.get(p.keyLastName)) << p.file.errorText();
    EXPECT_EQ(p.rec.id, 2);  // the first of the two equal values
    // The position is kept in the cursor, not in the buffer, so the walk goes on from id 1
    // although get has just put person 2 there. Had get moved the walk, this would read person 3.
    ASSERT_TRUE(p.file.next());
    EXPECT_EQ(p.rec.id, 2);  // the walk went on from id 1

    p.rec.lastName = "Jones";
    const PersonRecord before = p.rec;
    EXPECT_FALSE(p.file.get(p.keyLastName));
    EXPECT_EQ(p.file.error(), kRecordNotFound);
    // A record is decoded aside and copied to the buffer once it is complete, so a get that finds
    // nothing leaves the buffer as the program filled it.
    EXPECT_EQ(std::memcmp(&before, &p.rec, sizeof before), 0);
}

// ---- optional keys --------------------------------------------------------------

TEST_F(PeopleTest, NullValuesAreLeftOutOfOptionalKeys) {
    PeopleFile p(path);
    // Unique, since kKeyDuplicates is not given, and added before the open so that it becomes part
    // of the created file.
    Key& optionalName = p.file.addKey("PEO:KEYOPTNAME", "PEO:LASTNAME", kKeyOptional);
    ASSERT_TRUE(p.file.open(kDefaultOpenMode, true));
    p.add(0, "Zero", "Blank-less");
    p.add(2, "Two", "");
    p.add(0, "Zero again", "   ");  // two nulls never clash on a unique key
    p.add(1, "One", "Named");

    std::vector<std::string> byId;
    ASSERT_TRUE(p.file.setStart(p.keyId));
    while (p.file.next()) byId.push_back(p.rec.firstName.str());
    // The ids added were 0, 2, 0, 1. Both zeros are missing from the key, which leaves 1 (One) and
    // 2 (Two).
    EXPECT_EQ(byId, (std::vector<std::string>{"One", "Two"}));

    std::vector<std::string> byName;
    ASSERT_TRUE(p.file.setEnd(optionalName));
    while (p.file.previous()) byName.push_back(p.rec.firstName.str());
    // Walked from the end: Named, then Blank-less. The empty name and the one of three spaces are
    // both null to the key, because trailing spaces do not count.
    EXPECT_EQ(byName, (std::vector<std::string>{"One", "Zero"}));

    EXPECT_EQ(p.file.records(), 4);  // the records themselves are all there
    // Two records hold id 0, yet the key cannot find them: its queries carry the same filter as
    // its index.
    p.rec.id = 0;
    EXPECT_FALSE(p.file.get(p.keyId));
    EXPECT_EQ(p.file.error(), kRecordNotFound);
}

// ---- duplicates and auto-number ---------------------------------------------------

TEST_F(PeopleTest, DuplicateOnAUniqueKeyIsRefusedAndChangesNothing) {
    PeopleFile p(path);
    ASSERT_TRUE(p.file.open(kDefaultOpenMode, true));
    p.add(7, "Seven", "First");
    p.add(8, "Eight", "Second");

    p.set(7, "Other", "Other");
    const PersonRecord before = p.rec;
    EXPECT_FALSE(p.file.add());
    EXPECT_EQ(p.file.error(), kDuplicateKey);
    EXPECT_EQ(p.file.errorKey(), &p.keyId);
    EXPECT_EQ(p.file.errorText(), "the record would duplicate a unique key (PEO:KEYID)");
    // The program may correct the id and add again, so a refused add must leave its other values
    // in place.
    EXPECT_EQ(std::memcmp(&before, &p.rec, sizeof before), 0);
    EXPECT_EQ(p.file.records(), 2);

    // A change that would duplicate is refused too, and the stored record stays.
    p.rec.id = 8;
    // Makes Eight the current record, the one the put below acts on.
    ASSERT_TRUE(p.file.get(p.keyId));
    p.rec.id = 7;
    EXPECT_FALSE(p.file.put());
    EXPECT_EQ(p.file.error(), kDuplicateKey);
    // The refused put left 7 in the buffer, and get takes its key value from there, so the id is
    // set back before the stored record is read again.
    p.rec.id = 8;
    ASSERT_TRUE(p.file.get(p.keyId));
    EXPECT_EQ(p.rec.firstName, "Eight");
    p.rec.id = 7;
    ASSERT_TRUE(p.file.get(p.keyId));
    EXPECT_EQ(p.rec.firstName, "Seven");
}

TEST_F(PeopleTest, AutoNumberGivesTheNextIdAndOnlyToZero) {
    PeopleFile p(path);
    p.keyId.setAutoNumber(true);
    // A second unique key, which ignores case. It lets an add fail after its number has been
    // chosen, as "D" does against "d".
    Key& uniqueFirst = p.file.addKey("PEO:KEYFIRST", "PEO:FIRSTNAME", kKeyNoCase);
    ASSERT_TRUE(p.file.open(kDefaultOpenMode, true));

    struct Step {
        rt::LONG id;
        const char* first;
        int error;
        rt::LONG idAfter;  // the buffer's id after the add
    };
    // A zero id becomes the highest stored id plus one. An id given by the program is kept, so
    // after 10 the next is 11. "D" is given 12, refused and set back to 0, and as nothing was
    // stored "e" gets 12 and not 13. Once the largest LONG is stored, one more does not fit, so
    // "g" fails.
    const Step steps[] = {
        {0, "a", kNoError, 1},      {0, "b", kNoError, 2},
        {10, "c", kNoError, 10},    {0, "d", kNoError, 11},
        {0, "D", kDuplicateKey, 0},  // refused by the other key: the number is taken back
        {0, "e", kNoError, 12},     {rt::LONG_MAXVAL, "f", kNoError, rt::LONG_MAXVAL},
        {0, "g", kBadValue, 0},  // no number left
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.first);
        p.set(s.id, s.first, "x");
        EXPECT_EQ(p.file.add(), s.error == kNoError);
        EXPECT_EQ(p.file.error(), s.error) << p.file.errorText();
        // The key is named for a duplicate and for no other error; the add of "g" must not leave
        // the one reported for "D".
        EXPECT_EQ(p.file.errorKey(), s.error == kDuplicateKey ? &uniqueFirst : nullptr);
        EXPECT_EQ(p.rec.id, s.idAfter);
    }
    // Eight adds less the two refused, "D" and "g".
    EXPECT_EQ(p.file.records(), 6);
}

// ---- put, delete, count -----------------------------------------------------------

TEST_F(PeopleTest, PutAndDeleteActOnTheRecordReadLast) {
    PeopleFile p(path);
    ASSERT_TRUE(p.file.open(kDefaultOpenMode, true));
    // Open but with nothing read or added yet, so there is no record to change.
    EXPECT_FALSE(p.file.put());
    EXPECT_EQ(p.file.error(), kNoCurrentRecord);
    p.add(1, "A", "Moore");
    p.add(2, "B", "Lane");
    p.add(3, "C", "King");

    ASSERT_TRUE(p.file.setStart(p.keyLastName));
    ASSERT_TRUE(p.file.next());  // King
    // The change moves the record from the front of the order to its end, but the cursor still
    // stands at King, the value it read. The next step therefore gives Lane; had the cursor
    // followed the record to Zeal, it would meet the end of the file.
    p.rec.lastName = "Zeal";
    ASSERT_TRUE(p.file.put()) << p.file.errorText();
    ASSERT_TRUE(p.file.next());  // Lane
    ASSERT_TRUE(p.file.del());
    // The first delete cleared the current record, so a repeated call cannot remove a neighbour.
    EXPECT_FALSE(p.file.del());
    EXPECT_EQ(p.file.error(), kNoCurrentRecord);
    EXPECT_EQ(p.file.records(), 2);

    ASSERT_TRUE(p.file.setStart(p.keyLastName));
    EXPECT_EQ(readAll(p, true), (std::vector<rt::LONG>{1, 3}));  // Moore, Zeal

    p.file.close();
    ASSERT_TRUE(p.file.open());
    EXPECT_FALSE(p.file.del());  // closing forgets the current record
    EXPECT_EQ(p.file.error(), kNoCurrentRecord);
}

TEST_F(PeopleTest, OperationsOnAClosedFileSayItIsNotOpen) {
    PeopleFile p(path);
    struct Op {
        const char* name;
        bool (*run)(PeopleFile&);
    };
    // One row for each operation, so a failure names its call. records() gives a number and not a
    // bool; its row comes out false because the count is negative when it fails.
    const Op ops[] = {
        {"next", [](PeopleFile& x) { return x.file.next(); }},
        {"setStart", [](PeopleFile& x) { return x.file.setStart(x.keyId); }},
        {"get", [](PeopleFile& x) { return x.file.get(x.keyId); }},
        {"add", [](PeopleFile& x) { return x.file.add(); }},
        {"put", [](PeopleFile& x) { return x.file.put(); }},
        {"del", [](PeopleFile& x) { return x.file.del(); }},
        {"records", [](PeopleFile& x) { return x.file.records() >= 0; }},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.name);
        EXPECT_FALSE(op.run(p));
        EXPECT_EQ(p.file.error(), kNotOpen);
    }
}

// ---- creation ----------------------------------------------------------------------

TEST_F(PeopleTest, CreatesOnlyAFileThatIsMissing) {
    {
        PeopleFile p(path);
        // Without the second argument a missing file is an error and is not made.
        EXPECT_FALSE(p.file.open());
        EXPECT_EQ(p.file.error(), kFileNotFound);
        EXPECT_FALSE(std::filesystem::exists(path));

        ASSERT_TRUE(p.file.open(kDefaultOpenMode, true)) << p.file.errorText();
        EXPECT_EQ(p.file.records(), 0);
        p.add(1, "Kept", "Kept");
        p.file.close();

        // Creation is asked for again, but the file is there, so it is opened with its record and
        // not replaced.
        ASSERT_TRUE(p.file.open(kDefaultOpenMode, true));
        EXPECT_EQ(p.file.records(), 1);
        p.file.close();
    }
    // Taken after the handle has closed, when SQLite has folded the log into the data file, so the
    // comparison below sees the refused create() alone.
    const std::string bytes = fileBytes(path);
    PeopleFile again(path);
    EXPECT_FALSE(again.file.create());
    EXPECT_EQ(again.file.error(), kFileExists);
    EXPECT_EQ(fileBytes(path), bytes);

    // Creation leaves nothing but the data file and the two files of its log.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    // A directory lists its entries in no fixed order, so they are sorted before the comparison.
    // The finished list also proves that the temporary file the database is built in has gone.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"people", "people-shm", "people-wal"}));
}

TEST_F(PeopleTest, CreateMakesAnEmptyFile) {
    PeopleFile p(path);
    ASSERT_TRUE(p.file.create()) << p.file.errorText();
    // create() builds the file and closes it again; using it takes an open of its own.
    EXPECT_FALSE(p.file.isOpen());
    ASSERT_TRUE(p.file.open());
    EXPECT_EQ(p.file.records(), 0);
}

TEST_F(PeopleTest, NamesThatAreNoFileFail) {
    PeopleFile missingFolder(dir.file("no-such-folder/people"));
    // The open finds no file and goes on to creation, which cannot make its temporary file in a
    // folder that does not exist. The error is therefore about the name and not kFileNotFound.
    EXPECT_FALSE(missingFolder.file.open(kDefaultOpenMode, true));
    EXPECT_EQ(missingFolder.file.error(), kInvalidName);

    std::filesystem::create_directory(path);
    PeopleFile folder(path);
    EXPECT_FALSE(folder.file.open(kDefaultOpenMode, true));
    EXPECT_EQ(folder.file.error(), kInvalidName) << folder.file.errorText();
    EXPECT_TRUE(std::filesystem::is_empty(path));

    // Must be turned away before a path is built for SQLite, since that step looks at the name's
    // first character.
    PeopleFile unnamed("");
    EXPECT_FALSE(unnamed.file.open(kDefaultOpenMode, true));
    EXPECT_EQ(unnamed.file.error(), kInvalidName);
}

// Files that are there but are not this layout's data file: each is refused, even
// with creation asked for, and left byte for byte as it was.
TEST_F(PeopleTest, RefusesFilesOfAnotherLayoutAndLeavesThemAsTheyWere) {
    {
        PeopleFile original(path);
        ASSERT_TRUE(original.file.open(kDefaultOpenMode, true));
        original.add(1, "Ann", "Smith");
    }
    struct Variant {
        const char* name;
        std::vector<rt::FieldDesc> fields;
        std::vector<std::tuple<std::string, std::string, unsigned>> keys;
    };
    using Fixed30 = rt::FixedString<30>;
    const std::vector<rt::FieldDesc> people(std::begin(testing::kPersonFields),
                                            std::end(testing::kPersonFields));
    // The file stores its keys as text (name, field and attribute number, in order) and compares
    // that text whole. These two must match PeopleFile's own declaration, or the variants would
    // differ for more than the reason they name.
    const std::tuple<std::string, std::string, unsigned> keyId{"PEO:KEYID", "PEO:ID", 6};
    const std::tuple<std::string, std::string, unsigned> keyLast{"PEO:KEYLASTNAME", "PEO:LASTNAME",
                                                                 5};
    std::vector<rt::FieldDesc> renamed = people;
    renamed[1] = rt::fieldOf<Fixed30>("PEO:FORENAME", 4);
    std::vector<rt::FieldDesc> shorter = people;
    // Starts at 61 and ends at 65, the size of the buffer below, so the declaration itself is
    // valid and the refusal has to come from the layout check.
    shorter[3] = rt::fieldOf<rt::LONG>("PEO:GENDER", 61);
    const Variant variants[] = {
        {"a field renamed", renamed, {keyId, keyLast}},
        {"a field of another type", shorter, {keyId, keyLast}},
        {"a key attribute changed", people, {keyId, {"PEO:KEYLASTNAME", "PEO:LASTNAME", 4}}},
        {"a key more", people, {keyId, keyLast, {"PEO:KEYFIRST", "PEO:FIRSTNAME", 1}}},
        {"a key less", people, {keyId}},
    };
    const std::string bytes = fileBytes(path);
    for (const Variant& v : variants) {
        // Denying all takes another route: it needs the write lock, which is taken after the
        // layout check because taking it could write to a file that is not ours. The cast is
        // needed because | gives an int.
        for (rt::BYTE mode : {kDefaultOpenMode, rt::BYTE(kReadWrite | kDenyAll)}) {
            SCOPED_TRACE(std::string(v.name) + (mode == kDefaultOpenMode ? "" : ", deny all"));
            unsigned char buffer[65] = {};
            File f(path, v.fields, buffer, sizeof buffer);
            f.bind(sqliteDriver());
            for (const auto& [name, field, attrs] : v.keys) f.addKey(name, field, attrs);
            EXPECT_FALSE(f.open(mode, true));
            EXPECT_EQ(f.error(), kLayoutMismatch) << f.errorText();
            EXPECT_EQ(fileBytes(path), bytes);
        }
    }
    // The control: the declaration the file was made with still opens it and finds its record.
    PeopleFile same(path);
    ASSERT_TRUE(same.file.open()) << same.file.errorText();
    EXPECT_EQ(same.file.records(), 1);
}

TEST_F(PeopleTest, DamagedFilesAreReportedAndLeftAlone) {
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    std::string noise(8192, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    // The 15 characters and the NUL make up the 16 bytes an SQLite file starts with. Dropping 16
    // bytes of noise keeps the total at 8192. This file passes the first look and must fail on
    // what follows.
    std::string noisyHeader = "SQLite format 3";
    noisyHeader.push_back('\0');
    noisyHeader += noise.substr(16);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"random bytes", noise},
        {"random bytes behind the SQLite header", noisyHeader},
        {"a text file", "name,gender\nAnn,F\n"},
        {"an empty file", ""},
    };
    for (const auto& c : cases) {
        for (rt::BYTE mode : {kDefaultOpenMode, rt::BYTE(kReadWrite | kDenyAll)}) {
            SCOPED_TRACE(std::string(c.name) + (mode == kDefaultOpenMode ? "" : ", deny all"));
            // Written anew for each mode, so that what one open might do to the file cannot affect
            // the next. The empty file matters most: SQLite takes it for a database with no
            // tables, and a write transaction would fill it.
            writeBytes(path, c.bytes);
            PeopleFile p(path);
            EXPECT_FALSE(p.file.open(mode, true));
            EXPECT_EQ(p.file.error(), kNotDataFile) << p.file.errorText();
            EXPECT_EQ(fileBytes(path), c.bytes);
            // A refused open must not leave SQLite's own files behind either.
            for (const char* beside : {"-journal", "-wal", "-shm"})
                EXPECT_FALSE(std::filesystem::exists(path + beside)) << beside;
        }
    }
}

TEST_F(PeopleTest, UnreadableFileIsAccessDenied) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    {
        PeopleFile p(path);
        ASSERT_TRUE(p.file.create());
    }
    const std::string bytes = fileBytes(path);
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    PeopleFile p(path);
    // The file is there but cannot be read. That must not be taken for a missing file, or the open
    // would go on to create one.
    EXPECT_FALSE(p.file.open(kDefaultOpenMode, true));
    EXPECT_EQ(p.file.error(), kAccessDenied) << p.file.errorText();
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(fileBytes(path), bytes);

    // A file that may be read but not written opens for reading only.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // SQLite falls back to reading when it may not write. The driver notices and refuses, so a
    // program that asked to write learns it at the open and not at its first add.
    EXPECT_FALSE(p.file.open(kReadWrite | kDenyNone));
    EXPECT_EQ(p.file.error(), kAccessDenied);
    EXPECT_TRUE(p.file.open(kReadOnly | kDenyNone)) << p.file.errorText();
}

// ---- declarations -------------------------------------------------------------------

TEST_F(PeopleTest, BadDeclarationsFailTheOpenAndCreateNothing) {
    using Fixed30 = rt::FixedString<30>;
    struct Case {
        const char* name;
        std::vector<rt::FieldDesc> fields;
        std::string keyField;
        unsigned attributes;
        bool autoNumber;
    };
    // Worked numbers: the name at offset 40 has 30 bytes and would end at 70, past the buffer's
    // 64. ROWID is SQLite's own name for the record id. "A:ID" and "a:id" are one name, because
    // SQLite ignores case in column names.
    const Case cases[] = {
        {"a key on no field", {rt::fieldOf<rt::LONG>("A:ID", 0)}, "A:NONE", 0, false},
        {"a quote in a name", {rt::fieldOf<rt::LONG>("A:I\"D", 0)}, "A:I\"D", 0, false},
        {"a field past the buffer", {rt::fieldOf<Fixed30>("A:NAME", 40)}, "A:NAME", 0, false},
        {"a reserved name", {rt::fieldOf<rt::LONG>("ROWID", 0)}, "ROWID", 0, false},
        {"two fields of one name",
         {rt::fieldOf<rt::LONG>("A:ID", 0), rt::fieldOf<rt::LONG>("a:id", 4)},
         "A:ID",
         0,
         false},
        {"auto-number on a string", {rt::fieldOf<Fixed30>("A:NAME", 0)}, "A:NAME", 0, true},
        {"a primary key with duplicates",
         {rt::fieldOf<rt::LONG>("A:ID", 0)},
         "A:ID",
         kKeyPrimary | kKeyDuplicates,
         false},
        {"unknown attribute bits", {rt::fieldOf<rt::LONG>("A:ID", 0)}, "A:ID", 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char buffer[64] = {};
        File f(path, c.fields, buffer, sizeof buffer);
        f.bind(sqliteDriver());
        // addKey takes the declaration as it is; the faults are reported by the open, which checks
        // the whole of it.
        f.addKey("A:KEY", c.keyField, c.attributes).setAutoNumber(c.autoNumber);
        EXPECT_FALSE(f.open(kDefaultOpenMode, true));
        EXPECT_EQ(f.error(), kInvalidRequest) << f.errorText();
        // Creation was asked for, so this shows that the declaration is checked before the disk is
        // touched. It also leaves the path free for the next case.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST_F(PeopleTest, OpenModesAndShareModes) {
    PeopleFile first(path);
    ASSERT_TRUE(first.file.create());
    PeopleFile second(path);
    second.file.send("RECOVER=0");  // no waiting for the lock this test is about

    // The low four bits hold the access asked for, and 3 is none of the known values.
    EXPECT_FALSE(first.file.open(0x03));
    EXPECT_EQ(first.file.error(), kInvalidRequest);

    // Denying others keeps every other handle out until the file is closed.
    ASSERT_TRUE(first.file.open(kReadWrite | kDenyAll)) << first.file.errorText();
    first.add(1, "Only", "Mine");
    EXPECT_FALSE(second.file.open(kReadOnly | kDenyNone));
    EXPECT_EQ(second.file.error(), kFileLocked);
    // The locks last as long as the handle is open, so closing is what lets the second one in.
    first.file.close();
    ASSERT_TRUE(second.file.open(kReadOnly | kDenyNone)) << second.file.errorText();
    EXPECT_EQ(second.file.records(), 1);

    // Opened for reading, a file refuses writes and stays as it was.
    second.set(2, "No", "Write");
    EXPECT_FALSE(second.file.add());
    EXPECT_EQ(second.file.error(), kAccessDenied);
    EXPECT_EQ(second.file.records(), 1);
    EXPECT_FALSE(second.file.open());
    EXPECT_EQ(second.file.error(), kAlreadyOpen);
}

// A holder's share mode against another handle that reads or writes: deny none lets
// it in, and is refused only to one that would hold the file alone; every deny mode
// keeps every other handle out, and a read-only holder still writes nothing.
TEST_F(PeopleTest, ShareModesKeepOthersOutOrLetThemIn) {
    {
        PeopleFile made(path);
        ASSERT_TRUE(made.file.open(kDefaultOpenMode, true));
        made.add(1, "First", "Record");
    }
    struct Case {
        const char* name;
        rt::BYTE holder;
        bool othersIn;
    };
    // The share mode is in the high four bits. None set (compatibility mode) is treated as deny
    // none. The deny modes are not told apart: each one holds the file alone, so even deny write
    // keeps readers out.
    const Case cases[] = {
        {"read-write, deny none", kReadWrite | kDenyNone, true},
        {"read-only, deny none", kReadOnly | kDenyNone, true},
        {"compatibility mode", kReadWrite, true},
        {"read-write, deny write", kReadWrite | kDenyWrite, false},
        {"read-only, deny write", kReadOnly | kDenyWrite, false},
        {"read-only, deny read", kReadOnly | kDenyRead, false},
        {"read-write, deny all", kReadWrite | kDenyAll, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeopleFile holder(path);
        ASSERT_TRUE(holder.file.open(c.holder)) << holder.file.errorText();
        EXPECT_EQ(holder.file.records(), 1);
        holder.set(2, "Held", "Add");
        const bool holderWrites = (c.holder & 0x0F) != kReadOnly;
        EXPECT_EQ(holder.file.add(), holderWrites) << holder.file.errorText();
        if (holderWrites) {
            // An add makes its record the current one, so the delete takes back just that record.
            // The file is left with its single record, which the counts here and in the next case
            // rely on.
            ASSERT_TRUE(holder.file.del());
        } else {
            // A read-only holder that denies others is opened for writing underneath, because its
            // lock needs that. The refusal must therefore come from the mode the program asked
            // for.
            EXPECT_EQ(holder.file.error(), kAccessDenied);
        }
        for (rt::BYTE other : {rt::BYTE(kReadOnly | kDenyNone), rt::BYTE(kReadWrite | kDenyNone)}) {
            SCOPED_TRACE(int(other));
            PeopleFile o(path);
            // Without this each refusal would first wait out the default lock time.
            o.file.send("RECOVER=0");
            EXPECT_EQ(o.file.open(other), c.othersIn) << o.file.errorText();
            if (!c.othersIn) {
                EXPECT_EQ(o.file.error(), kFileLocked);
                continue;
            }
            EXPECT_EQ(o.file.records(), 1);
            if ((other & 0x0F) == kReadWrite) {
                o.set(3, "Beside", "Holder");
                ASSERT_TRUE(o.file.add()) << o.file.errorText();
                ASSERT_TRUE(o.file.del());
            }
        }
        // The other handles were closed at the end of their rounds, so the holder alone stands in
        // the way. A handle that denies none still keeps out one that wants the file for itself.
        PeopleFile alone(path);
        alone.file.send("RECOVER=0");
        EXPECT_FALSE(alone.file.open(kReadWrite | kDenyAll)) << "held beside " << c.name;
        EXPECT_EQ(alone.file.error(), kFileLocked);
    }
}

// ---- values a record cannot hold ---------------------------------------------------------

// A NUL-terminated string of 6 bytes holds at most 5 characters. Six with no NUL
// cannot be read back, so no write stores them; five are stored and read by every
// path: get, walks with and without read-ahead.
TEST_F(PeopleTest, AStringWithNoRoomForItsTerminatorIsRefusedOnWriting) {
#pragma pack(push, 1)
    // A plain char array, so that the test can fill it to the last byte with no terminator.
    struct Tag {
        rt::LONG id;
        char code[6];  // a CSTRING(6) as another program's buffer may hold it
    };
#pragma pack(pop)
    const rt::FieldDesc fields[] = {
        rt::fieldOf<rt::LONG>("TAG:ID", offsetof(Tag, id)),
        {"TAG:CODE", offsetof(Tag, code), rt::FieldKind::CString, 6},
    };
    Tag rec{};
    File f(path, fields, &rec, sizeof rec);
    f.bind(sqliteDriver());
    // Duplicates are allowed, so a refused write here cannot be a clash with the first record.
    Key& byCode = f.addKey("TAG:KEYCODE", "TAG:CODE", kKeyDuplicates);
    ASSERT_TRUE(f.open(kDefaultOpenMode, true)) << f.errorText();

    rec.id = 1;
    std::memcpy(rec.code, "abcde", 6);  // five and the NUL
    ASSERT_TRUE(f.add()) << f.errorText();
    rec.id = 2;
    // The literal has seven bytes with its NUL; copying six leaves the NUL out.
    std::memcpy(rec.code, "abcdef", 6);  // six, no NUL
    const Tag full = rec;
    EXPECT_FALSE(f.add());
    EXPECT_EQ(f.error(), kBadValue);
    EXPECT_NE(f.errorText().find("TAG:CODE"), std::string::npos) << f.errorText();
    EXPECT_EQ(std::memcmp(&rec, &full, sizeof rec), 0);
    EXPECT_EQ(f.records(), 1);
    EXPECT_FALSE(f.get(byCode));  // no such value can be stored, so none is looked for
    EXPECT_EQ(f.error(), kBadValue);

    std::memcpy(rec.code, "abcde", 6);
    // Makes the stored record current, so that the put below is refused for its value and not for
    // want of a record.
    ASSERT_TRUE(f.get(byCode)) << f.errorText();
    std::memcpy(rec.code, "abcdef", 6);
    EXPECT_FALSE(f.put());
    EXPECT_EQ(f.error(), kBadValue);

    for (const char* quick : {"QUICKSCAN=off", "QUICKSCAN=on"}) {
        SCOPED_TRACE(quick);
        f.send(quick);
        for (bool keyed : {true, false}) {
            ASSERT_TRUE(keyed ? f.setStart(byCode) : f.setStart());
            // Fills the field with other bytes, so the comparison proves that the read wrote all
            // six, the terminator included.
            std::memset(rec.code, 'x', 6);
            ASSERT_TRUE(f.next()) << f.errorText();
            // The length is given because a string built from the literal alone would stop at the
            // NUL and compare five bytes.
            EXPECT_EQ(std::string(rec.code, 6), std::string("abcde\0", 6));
            EXPECT_FALSE(f.next());
            EXPECT_EQ(f.error(), kEndOfFile) << f.errorText();
        }
    }
}

// ---- driver commands -----------------------------------------------------------------

TEST_F(PeopleTest, DriverCommands) {
    PeopleFile p(path);
    struct Case {
        const char* command;
        int error;
        const char* answer;
    };
    // Spaces around the name and value are dropped and case is ignored; the answer is the value as
    // understood, so " quickscan = OFF " gives "off". The number must use up the whole value,
    // which is why "10s" fails. A command without "=" is malformed, while an unknown name has an
    // error of its own.
    const Case cases[] = {
        {"QUICKSCAN=on", kNoError, "on"},       {" quickscan = OFF ", kNoError, "off"},
        {"RECOVER=10", kNoError, "10"},         {"RECOVER=0", kNoError, "0"},
        {"RECOVER=-1", kInvalidRequest, ""},    {"RECOVER=10s", kInvalidRequest, ""},
        {"QUICKSCAN=yes", kInvalidRequest, ""}, {"QUICKSCAN", kInvalidRequest, ""},
        {"FASTER=on", kUnknownCommand, ""},
    };
    // Closed first, since the file stays open once opened. The settings belong to the File and can
    // be made before there is a connection.
    for (bool open : {false, true}) {
        if (open) {
            ASSERT_TRUE(p.file.open(kDefaultOpenMode, true));
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.command) + (open ? " (open)" : " (closed)"));
            EXPECT_EQ(p.file.send(c.command), c.answer);
            EXPECT_EQ(p.file.error(), c.error) << p.file.errorText();
        }
    }
}

// ---- threads -----------------------------------------------------------------------

thread_local rt::ThreadInstance<PeopleFile> t_people;

TEST_F(PeopleTest, EachThreadHasItsOwnInstanceAndWritesDoNotCollide) {
    {
        PeopleFile p(path);
        // Made before the threads start, so that they have just to open it.
        ASSERT_TRUE(p.file.create());
    }
    constexpr int kThreads = 4;
    constexpr int kEach = 25;
    std::vector<std::thread> threads;
    // Sized in advance: each thread appends to its own inner vector and the outer one does not
    // change, so no lock is needed.
    std::vector<std::vector<rt::LONG>> ids(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. The rest may be references,
        // as the threads are joined before those objects go out of scope.
        threads.emplace_back([&, t] {
            PeopleFile& mine = t_people.construct(path);
            mine.keyId.setAutoNumber(true);
            mine.file.send("RECOVER=30");  // the others hold the write lock in turn
            // Inside a thread a failed ASSERT leaves this lambda and not the test; the ids it did
            // not add then show in the counts at the end.
            ASSERT_TRUE(mine.file.open()) << mine.file.errorText();
            for (int i = 0; i < kEach; ++i) {
                mine.set(0, "T" + std::to_string(t), "Thread");
                // The highest id is read and the record inserted in one transaction that holds the
                // write lock from its start, so two threads cannot be given the same number.
                ASSERT_TRUE(mine.file.add()) << mine.file.errorText();
                ids[static_cast<std::size_t>(t)].push_back(mine.rec.id);
            }
            // Done by the thread that built the instance, since a connection is used by its own
            // thread alone.
            t_people.destroy();
        });
    }
    // ids may be read once the threads have ended.
    for (auto& th : threads) th.join();
    std::set<rt::LONG> all;
    for (const auto& v : ids) all.insert(v.begin(), v.end());
    // A set drops repeats, so a size of 4 * 25 = 100 means no number was given twice. With 1 as
    // the lowest and 100 as the highest, none was skipped either.
    EXPECT_EQ(all.size(), std::size_t{kThreads * kEach});
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), kThreads * kEach);
}

}  // namespace
}  // namespace files
