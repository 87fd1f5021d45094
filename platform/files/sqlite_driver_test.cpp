// The native driver seen from outside: what it leaves on disk, that its keyset
// queries use the key indexes, its collations, and how it meets databases and locks
// of other programs (a second SQLite connection stands in for another program).
#include "platform/files/sqlite_driver.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/test_support.h"

namespace files {
namespace {

using testing::fileBytes;
using testing::PeopleFile;
using testing::PersonRecord;
using testing::TempDir;

// Another program's connection to a data file.
class Raw {
public:
    // The default flags create a missing file, so a Raw on a fresh path starts a new, empty
    // database.
    explicit Raw(const std::string& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, flags, nullptr), SQLITE_OK);
        // The key indexes name FIXED or FIXEDNOCASE. SQLite rejects a statement that needs a
        // collation its connection does not know, so without this an INSERT into records would
        // fail.
        EXPECT_EQ(registerCollations(db_), SQLITE_OK);
    }
    // Closing rolls back a transaction still open, so a test that stops early at a failed ASSERT
    // leaves no lock behind for later code.
    ~Raw() { sqlite3_close_v2(db_); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    int exec(const std::string& sql) {
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    }
    // Every row of a query, its columns joined with '|'.
    std::vector<std::string> rows(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* st = nullptr;
        // On a failed prepare st stays null: the loop is skipped, finalizing null does nothing,
        // and the caller gets no rows besides the reported failure.
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db_) << " in " << sql;
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                // SQLite converts numbers to text here, and a null pointer means SQL NULL. A
                // record with id 7 and first name Ann therefore begins "7|Ann".
                const auto* t = sqlite3_column_text(st, i);
                row += (i ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "NULL");
            }
            out.push_back(row);
        }
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

TEST(FixedCollation, ComparesAsFixedStrings) {
    struct Case {
        const char* a;
        const char* b;
        bool noCase;
        int want;  // sign
    };
    // Padding decides "ab" against "ab\x01": the missing byte counts as a space (0x20), which is
    // above 0x01, so the shorter string is greater. "[" (0x5B) lies between "Z" and "a", so it
    // sorts before "a" as it stands but after "A" once letters are upper-cased.
    const Case cases[] = {
        {"abc", "abc", false, 0},  {"abc", "abc   ", false, 0}, {"", "   ", false, 0},
        {"abc", "ABC", false, 1},  {"abc", "ABC  ", true, 0},   {"Smith", "SMITH", true, 0},
        {"a", "B", false, 1},      {"a", "B", true, -1},        {"ab", "ab\x01", false, 1},
        {"ab", "abc", false, -1},  {"[", "a", false, -1},       {"[", "A", true, 1},
        {"\xe9", "\xc9", true, 1},  // only ASCII letters fold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int got = compareFixed(c.a, c.b, c.noCase);
        // Only the sign of the result is promised, so it is reduced to -1, 0 or 1 first: -7 gives
        // 0 - 1 = -1.
        EXPECT_EQ((got > 0) - (got < 0), c.want);
        // Swapping the sides must flip the sign; an index built with a collation that breaks this
        // could not be searched reliably.
        const int back = compareFixed(c.b, c.a, c.noCase);
        EXPECT_EQ((back > 0) - (back < 0), -c.want);
    }
}

class SqliteDriverTest : public ::testing::Test {
protected:
    // Must stay ahead of path, whose initializer calls dir.file(): members are initialized in the
    // order they are declared.
    TempDir dir;
    std::string path = dir.file("people");
};

TEST_F(SqliteDriverTest, LeavesTheDocumentedLayoutOnDisk) {
    {
        PeopleFile p(path);
        ASSERT_TRUE(p.file.open(kDefaultOpenMode, true));
        p.add(7, "Ann  ", "Smith", "F");
    }
    Raw raw(path, SQLITE_OPEN_READONLY);
    EXPECT_EQ(raw.rows("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name"),
              (std::vector<std::string>{"layout", "records"}));
    // The offsets add up to the record size: 4 + 30 + 30 + 1 = 65. The trailing 6 is the optional
    // and case-insensitive attributes of PEO:KEYID combined, the 5 the duplicates and
    // case-insensitive ones of PEO:KEYLASTNAME.
    EXPECT_EQ(raw.rows("SELECT format, record_size, fields, keys FROM layout"),
              std::vector<std::string>{"1|65|"
                                       "PEO:ID LONG 0 4 0\n"
                                       "PEO:FIRSTNAME STRING 4 30 0\n"
                                       "PEO:LASTNAME STRING 34 30 0\n"
                                       "PEO:GENDER STRING 64 1 0\n"
                                       "|PEO:KEYID PEO:ID 6\n"
                                       "PEO:KEYLASTNAME PEO:LASTNAME 5\n"});
    EXPECT_EQ(raw.rows("SELECT name, type, \"notnull\" FROM pragma_table_info('records')"),
              (std::vector<std::string>{"PEO:ID|INTEGER|1", "PEO:FIRSTNAME|TEXT|1",
                                        "PEO:LASTNAME|TEXT|1", "PEO:GENDER|TEXT|1"}));
    // PEO:KEYID is unique because it does not allow duplicates, and partial because it is
    // optional; PEO:KEYLASTNAME is neither.
    EXPECT_EQ(raw.rows("SELECT name, \"unique\", partial FROM pragma_index_list('records') "
                       "ORDER BY name"),
              (std::vector<std::string>{"key:PEO:KEYID|1|1", "key:PEO:KEYLASTNAME|0|0"}));
    EXPECT_EQ(raw.rows("SELECT coll FROM pragma_index_xinfo('key:PEO:KEYLASTNAME') WHERE key"),
              std::vector<std::string>{kCollationNoCase});
    // Fixed strings are stored without their padding.
    EXPECT_EQ(raw.rows("SELECT * FROM records"), std::vector<std::string>{"7|Ann|Smith|F"});
}

// Every keyset query must walk its key's index: a query that scans the table or
// sorts would make each page of a walk cost the whole file.
TEST_F(SqliteDriverTest, KeysetQueriesUseTheKeyIndexes) {
    PeopleFile p(path);
    // Adds an optional string key, which gets a partial index. SQLite uses such an index only when
    // the query's own condition implies the index's, so this key also checks that part of the SQL.
    // It must be declared before create() for its index to exist.
    p.file.addKey("PEO:KEYOPTNAME", "PEO:FIRSTNAME", kKeyOptional | kKeyNoCase | kKeyDuplicates);
    ASSERT_TRUE(p.file.create());
    std::string problem;
    const SqliteSchema schema = SqliteSchema::build(p.file, problem);
    ASSERT_EQ(problem, "");
    Raw raw(path, SQLITE_OPEN_READONLY);
    for (std::size_t k = 0; k < schema.keys.size(); ++k) {
        const std::string index = "key:" + p.file.keys()[k]->name();
        const auto& o = schema.keys[k];
        for (const std::string* sql : {&o.first, &o.last, &o.nextSame, &o.nextBeyond, &o.prevSame,
                                       &o.prevBeyond, &o.get, &o.clash, &o.highest}) {
            // A unique key has no nextSame or prevSame, and a string key no highest.
            if (sql->empty()) continue;
            SCOPED_TRACE(*sql);
            // EXPLAIN QUERY PLAN does not run the query, so the parameters can stay unbound.
            const auto plan = raw.rows("EXPLAIN QUERY PLAN " + *sql);
            ASSERT_FALSE(plan.empty());
            for (const std::string& step : plan) {
                // The text matches both "USING INDEX" and "USING COVERING INDEX". It is required
                // of each step, so a plan that adds a table scan beside the index search fails
                // too.
                EXPECT_NE(step.find("INDEX " + index), std::string::npos) << step;
                EXPECT_EQ(step.find("TEMP B-TREE"), std::string::npos) << step;
            }
        }
    }
}

TEST_F(SqliteDriverTest, OtherDatabasesAreNotDataFilesAndStayUntouched) {
    struct Case {
        const char* name;
        std::vector<std::string> sql;  // run on a file made by the driver, or on a new one
        bool fromDriver;
        int error;
    };
    // PEO:GENDER can be dropped because no key uses it; SQLite refuses to drop an indexed column.
    const Case cases[] = {
        {"another program's database",
         {"CREATE TABLE t(a)", "INSERT INTO t VALUES(1)"},
         false,
         kNotDataFile},
        {"no layout record", {"DELETE FROM layout"}, true, kNotDataFile},
        {"a later format", {"UPDATE layout SET format = 2"}, true, kNotDataFile},
        {"the records table gone", {"DROP TABLE records"}, true, kNotDataFile},
        {"a column gone", {"ALTER TABLE records DROP COLUMN \"PEO:GENDER\""}, true, kNotDataFile},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file("case" + std::to_string(++n));
        if (c.fromDriver) {
            PeopleFile made(file);
            ASSERT_TRUE(made.file.create());
        }
        {
            // The scope closes this connection before the bytes are read, so the snapshot holds
            // the finished change.
            Raw raw(file);
            for (const auto& sql : c.sql) ASSERT_EQ(raw.exec(sql), SQLITE_OK) << sql;
        }
        const std::string bytes = fileBytes(file);
        PeopleFile p(file);
        // Creation is allowed here, yet a file that exists but is refused must not be replaced by
        // a new one.
        EXPECT_FALSE(p.file.open(kDefaultOpenMode, true));
        EXPECT_EQ(p.file.error(), c.error) << p.file.errorText();
        EXPECT_EQ(fileBytes(file), bytes);
    }
}

TEST_F(SqliteDriverTest, AFileLockedByAnotherProgramIsRetriedThenReported) {
    {
        PeopleFile p(path);
        ASSERT_TRUE(p.file.open(kDefaultOpenMode, true));
        p.add(1, "Ann", "Smith");
    }
    const std::string bytes = fileBytes(path);
    Raw other(path);
    // An exclusive transaction keeps out readers as well, so even the reads made by an open are
    // blocked.
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);

    PeopleFile p(path);
    p.file.send("RECOVER=0");
    EXPECT_FALSE(p.file.open());  // no waiting asked for: at once
    EXPECT_EQ(p.file.error(), kFileLocked);

    p.file.send("RECOVER=1");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(p.file.open());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(p.file.error(), kFileLocked) << p.file.errorText();
    // Half of the requested second is enough to tell waiting from failing at once, without
    // depending on exact sleep times.
    EXPECT_GE(waited, std::chrono::milliseconds(500)) << "the open did not wait for the lock";
    EXPECT_EQ(fileBytes(path), bytes);

    ASSERT_EQ(other.exec("COMMIT"), SQLITE_OK);
    // The same object opens after two failures, so a failed open must leave nothing behind that
    // blocks the next.
    ASSERT_TRUE(p.file.open()) << p.file.errorText();
    EXPECT_EQ(p.file.records(), 1);
}

TEST_F(SqliteDriverTest, AWriteWaitsForAnotherWriterThenFailsAndChangesNothing) {
    PeopleFile p(path);
    ASSERT_TRUE(p.file.open(kDefaultOpenMode, true));
    p.add(1, "Ann", "Smith");
    p.file.send("RECOVER=1");

    Raw other(path);
    // Unlike BEGIN EXCLUSIVE, this takes only the write lock: other connections can still read,
    // but none can start a write.
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    ASSERT_EQ(other.exec("INSERT INTO records VALUES(9, 'Un', 'Committed', 'F')"), SQLITE_OK);
    // Record 9 is not committed, so it is not counted.
    EXPECT_EQ(p.file.records(), 1);  // reading goes on beside a writer
    p.set(2, "Bob", "Jones");
    EXPECT_FALSE(p.file.add());
    EXPECT_EQ(p.file.error(), kFileLocked);
    ASSERT_EQ(other.exec("ROLLBACK"), SQLITE_OK);

    EXPECT_EQ(p.file.records(), 1);
    // The buffer still holds Bob from the failed add, so the same record is simply added again.
    EXPECT_TRUE(p.file.add()) << p.file.errorText();
    // Two means that Bob was stored once and that record 9 went with the rollback.
    EXPECT_EQ(p.file.records(), 2);
}

TEST_F(SqliteDriverTest, StoredValuesThatDoNotFitAreReportedWhenReached) {
    PeopleFile p(path);
    ASSERT_TRUE(p.file.open(kDefaultOpenMode, true));
    for (int i = 1; i <= 5; ++i) p.add(i, "F", "L");
    {
        // printf pads on the left: 39 spaces and then the x, 40 characters for a field of 30.
        // Dropping trailing spaces cannot make it fit.
        Raw other(path);
        ASSERT_EQ(other.exec("UPDATE records SET \"PEO:FIRSTNAME\" = printf('%40s', 'x') "
                             "WHERE \"PEO:ID\" = 3"),
                  SQLITE_OK);
        // An INTEGER column holds 64 bits, but a LONG ends at 2147483647. The record remains the
        // highest id, so it is the first one met from the end.
        ASSERT_EQ(other.exec("UPDATE records SET \"PEO:ID\" = 5000000000 WHERE \"PEO:ID\" = 5"),
                  SQLITE_OK);
    }
    // With read-ahead, one page can hold all five records, bad ones included; the error must still
    // wait until the walk reaches record 3.
    p.file.send("QUICKSCAN=on");
    ASSERT_TRUE(p.file.setStart(p.keyId));
    ASSERT_TRUE(p.file.next());
    ASSERT_TRUE(p.file.next());
    const PersonRecord before = p.rec;
    EXPECT_FALSE(p.file.next());
    EXPECT_EQ(p.file.error(), kBadValue);
    EXPECT_NE(p.file.errorText().find("PEO:FIRSTNAME"), std::string::npos) << p.file.errorText();
    // A refused record must not be left half copied in the buffer. PersonRecord is packed, so
    // there are no padding bytes to upset the comparison.
    EXPECT_EQ(std::memcmp(&before, &p.rec, sizeof before), 0);

    ASSERT_TRUE(p.file.setEnd(p.keyId));
    EXPECT_FALSE(p.file.previous());  // the highest id no longer fits a LONG
    EXPECT_EQ(p.file.error(), kBadValue);
    EXPECT_NE(p.file.errorText().find("PEO:ID"), std::string::npos) << p.file.errorText();
}

}  // namespace
}  // namespace files
