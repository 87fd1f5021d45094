// The native driver seen from outside: what it leaves on disk and that any SQLite
// tool can read and change it, that its keyset queries use the key indexes, and
// how it meets other programs: their connections and locks, their deletes and
// adds, writers killed mid-write, processes racing to create one file, long names.
// A second connection in this process stands in for another program where locks do
// not matter; where they do, a child process is the other program (these tests run
// without other threads, so a forked child is safe).
#include "platform/files/sqlite_driver.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/test_support.h"

namespace files {
namespace {

using testing::fileBytes;
using testing::PeopleFile;
using testing::PersonRecord;
using testing::sqliteShell;
using testing::TempDir;

// Another program's connection to a data file: SQLite with nothing of ours
// registered, as any tool would have it.
class Raw {
public:
    explicit Raw(const std::string& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, flags, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(db_, 5000);
    }
    ~Raw() { sqlite3_close_v2(db_); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    int exec(const std::string& sql) {
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    }
    std::string error() const { return sqlite3_errmsg(db_); }
    // Every row of a query, its columns joined with '|'.
    std::vector<std::string> rows(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db_) << " in " << sql;
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* t = sqlite3_column_text(st, i);
                row += (i ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "NULL");
            }
            out.push_back(row);
        }
        sqlite3_finalize(st);
        return out;
    }
    sqlite3* db() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// ---- other processes --------------------------------------------------------------

// Runs `body` in a child process, which ends with the code the body returns.
pid_t inChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    EXPECT_GT(pid, 0) << "fork failed";
    return pid;
}

// The child's exit code, or 128 + the signal that ended it.
int waitFor(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs `body` as a user who may read the folder and its files and write neither:
// under root in a child that becomes nobody; otherwise with the folder and the
// files made read-only meanwhile. Returns what the body returns.
int asReaderOnly(const TempDir& dir, const std::function<int()>& body) {
    namespace fs = std::filesystem;
    if (::geteuid() == 0) {
        fs::permissions(dir.path(), fs::perms(0755));
        for (const auto& e : fs::directory_iterator(dir.path()))
            fs::permissions(e.path(), fs::perms(0644));
        return waitFor(inChild([&] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                return 99;
            return body();
        }));
    }
    for (const auto& e : fs::directory_iterator(dir.path()))
        fs::permissions(e.path(), fs::perms(0444));
    fs::permissions(dir.path(), fs::perms(0555));
    const int code = body();
    fs::permissions(dir.path(), fs::perms(0755));
    for (const auto& e : fs::directory_iterator(dir.path()))
        fs::permissions(e.path(), fs::perms(0644));
    return code;
}

std::vector<std::string> namesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SqliteDriverTest : public ::testing::Test {
protected:
    // Must stay ahead of path, whose initializer calls dir.file(): members are initialized in the
    // order they are declared.
    TempDir dir;
    std::string path = dir.file("people");
};

// ---- on disk, and other SQLite tools ---------------------------------------------------

TEST_F(SqliteDriverTest, LeavesTheDocumentedLayoutOnDisk) {
    {
        PeopleFile p(path);
        ASSERT_TRUE(p.file.open(kDefaultOpenMode, true));
        p.add(7, "Ann  ", "Smith", "F");
    }
    Raw raw(path, SQLITE_OPEN_READONLY);
    EXPECT_EQ(raw.rows("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name"),
              (std::vector<std::string>{"layout", "records", "sqlite_sequence"}));
    EXPECT_EQ(raw.rows("SELECT format, record_size, fields, keys FROM layout"),
              std::vector<std::string>{"2|65|"
                                       "PEO:ID LONG 0 4 0\n"
                                       "PEO:FIRSTNAME STRING 4 30 0\n"
                                       "PEO:LASTNAME STRING 34 30 0\n"
                                       "PEO:GENDER STRING 64 1 0\n"
                                       "|PEO:KEYID PEO:ID 6\n"
                                       "PEO:KEYLASTNAME PEO:LASTNAME 5\n"});
    EXPECT_EQ(raw.rows("SELECT name, type, \"notnull\", pk FROM pragma_table_info('records')"),
              (std::vector<std::string>{"rowid|INTEGER|0|1", "PEO:ID|INTEGER|1|0",
                                        "PEO:FIRSTNAME|TEXT|1|0", "PEO:LASTNAME|TEXT|1|0",
                                        "PEO:GENDER|TEXT|1|0"}));
    EXPECT_EQ(raw.rows("SELECT name, \"unique\", partial FROM pragma_index_list('records') "
                       "ORDER BY name"),
              (std::vector<std::string>{"key:PEO:KEYID|1|1", "key:PEO:KEYLASTNAME|0|0"}));
    EXPECT_EQ(raw.rows("SELECT coll FROM pragma_index_xinfo('key:PEO:KEYLASTNAME') WHERE key"),
              std::vector<std::string>{"NOCASE"});
    EXPECT_EQ(raw.rows("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    // Fixed strings are stored without their padding.
    EXPECT_EQ(raw.rows("SELECT * FROM records"), std::vector<std::string>{"1|7|Ann|Smith|F"});
}

// The sqlite3 shell checks every kind of key a file may have, and what it adds is
// read as the driver's own records are, while what could not be read back is refused.
TEST_F(SqliteDriverTest, TheSqliteShellChecksReadsAndChangesDataFiles) {
    {
        PeopleFile p(path);
        p.file.addKey("PEO:KEYFIRST", "PEO:FIRSTNAME", kKeyOptional | kKeyNoCase);
        p.file.addKey("PEO:KEYGENDER", "PEO:GENDER", kKeyIndex | kKeyNoCase);
        ASSERT_TRUE(p.file.open(kDefaultOpenMode, true));
        p.add(1, "Ann", "Smith", "F");
        p.add(2, "", "jones", "m");
    }
    EXPECT_EQ(sqliteShell(path, "PRAGMA integrity_check").output, "ok\n");
    const auto added =
        sqliteShell(path,
                    "INSERT INTO records(\"PEO:ID\", \"PEO:FIRSTNAME\", \"PEO:LASTNAME\") "
                    "VALUES(3, 'Cy', 'Jones')");
    EXPECT_EQ(added.status, 0) << added.output;
    struct Refused {
        const char* what;
        const char* values;
    };
    const Refused refused[] = {
        {"a fixed string longer than its field", "(4, printf('%31s', 'x'), 'L', 'M')"},
        {"a fixed string with trailing spaces", "(4, 'F ', 'L', 'M')"},
        {"a number outside a LONG", "(5000000000, 'F', 'L', 'M')"},
        {"a duplicate of a unique key", "(1, 'F', 'L', 'M')"},
        {"a duplicate that differs only in case", "(4, 'ann', 'L', 'M')"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        const auto answer = sqliteShell(path, std::string("INSERT INTO records(\"PEO:ID\", ") +
                                                  "\"PEO:FIRSTNAME\", \"PEO:LASTNAME\", " +
                                                  "\"PEO:GENDER\") VALUES" + r.values);
        EXPECT_NE(answer.status, 0) << "stored: " << answer.output;
    }
    EXPECT_EQ(sqliteShell(path, "PRAGMA integrity_check").output, "ok\n");

    PeopleFile p(path);
    p.file.addKey("PEO:KEYFIRST", "PEO:FIRSTNAME", kKeyOptional | kKeyNoCase);
    p.file.addKey("PEO:KEYGENDER", "PEO:GENDER", kKeyIndex | kKeyNoCase);
    ASSERT_TRUE(p.file.open()) << p.file.errorText();
    std::vector<std::string> names;
    ASSERT_TRUE(p.file.setStart(p.keyLastName));
    while (p.file.next()) names.push_back(p.rec.lastName.str() + "/" + p.rec.gender.str());
    EXPECT_EQ(p.file.error(), kEndOfFile) << p.file.errorText();
    EXPECT_EQ(names, (std::vector<std::string>{"jones/m", "Jones/", "Smith/F"}));
}

// Each pair of values in a case-sensitive and a case-insensitive key: which comes
// first as the driver walks it, the same as any SQLite tool sorts them.
TEST_F(SqliteDriverTest, StringKeysOrderAsSqliteToolsSortThem) {
    struct Case {
        const char* a;
        const char* b;
        bool noCase;
        int want;  // the sign of a against b
    };
    const Case cases[] = {
        {"abc", "abc   ", false, 0}, {"abc", "ABC", false, 1}, {"abc", "ABC  ", true, 0},
        {"a", "B", false, 1},        {"a", "B", true, -1},     {"ab", "ab\x01", false, -1},
        {"ab", "abc", false, -1},    {"_", "a", false, -1},    {"_", "A", true, -1},
        {"[", "Z", false, 1},        {"[", "z", true, -1},     {"\xe9", "\xc9", true, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b + (c.noCase ? ", case-insensitive" : ""));
        EXPECT_EQ(testing::compareKeyText(c.a, c.b, c.noCase), c.want) << "the model";
        PeopleFile p(dir.file("pair" + std::to_string(++n)));
        Key& key =
            p.file.addKey("PEO:KEYFIRST", "PEO:FIRSTNAME", kKeyDuplicates | (c.noCase ? 4u : 0u));
        ASSERT_TRUE(p.file.open(kDefaultOpenMode, true));
        p.add(1, c.a, "L");
        p.add(2, c.b, "L");
        std::vector<rt::LONG> order;
        ASSERT_TRUE(p.file.setStart(key));
        while (p.file.next()) order.push_back(p.rec.id);
        // Equal values keep the order they were added in.
        const std::vector<rt::LONG> want =
            c.want > 0 ? std::vector<rt::LONG>{2, 1} : std::vector<rt::LONG>{1, 2};
        EXPECT_EQ(order, want);
        Raw raw(p.file.name(), SQLITE_OPEN_READONLY);
        const std::string collate = c.noCase ? " COLLATE NOCASE" : "";
        const auto tool = raw.rows("SELECT \"PEO:ID\" FROM records ORDER BY \"PEO:FIRSTNAME\"" +
                                   collate + ", rowid");
        EXPECT_EQ(tool, c.want > 0 ? (std::vector<std::string>{"2", "1"})
                                   : (std::vector<std::string>{"1", "2"}));
    }
}

// Every keyset query must walk its key's index: a query that scans the table or
// sorts would make each page of a walk cost the whole file.
TEST_F(SqliteDriverTest, KeysetQueriesUseTheKeyIndexes) {
    struct Record {
        rt::LONG id;
        rt::CString<8> code;
        rt::FixedString<10> name;
    };
    const rt::FieldDesc fields[] = {
        rt::fieldOf<rt::LONG>("R:ID", offsetof(Record, id)),
        rt::fieldOf<rt::CString<8>>("R:CODE", offsetof(Record, code)),
        rt::fieldOf<rt::FixedString<10>>("R:NAME", offsetof(Record, name)),
    };
    Record rec{};
    File f(path, fields, &rec, sizeof rec);
    f.bind(sqliteDriver());
    f.addKey("R:KEYID", "R:ID", kKeyOptional);
    f.addKey("R:KEYCODE", "R:CODE", kKeyNoCase);
    f.addKey("R:KEYOPTCODE", "R:CODE", kKeyOptional | kKeyDuplicates);
    f.addKey("R:KEYNAME", "R:NAME", kKeyOptional | kKeyNoCase | kKeyDuplicates);
    ASSERT_TRUE(f.create()) << f.errorText();
    std::string problem;
    const SqliteSchema schema = SqliteSchema::build(f, problem);
    ASSERT_EQ(problem, "");
    Raw raw(path, SQLITE_OPEN_READONLY);
    for (std::size_t k = 0; k < schema.keys.size(); ++k) {
        const std::string index = "key:" + f.keys()[k]->name();
        const auto& o = schema.keys[k];
        for (const std::string* sql : {&o.first, &o.last, &o.nextSame, &o.nextBeyond, &o.prevSame,
                                       &o.prevBeyond, &o.get, &o.clash, &o.highest}) {
            if (sql->empty()) continue;
            SCOPED_TRACE(*sql);
            const auto plan = raw.rows("EXPLAIN QUERY PLAN " + *sql);
            ASSERT_FALSE(plan.empty());
            for (const std::string& step : plan) {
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
    const Case cases[] = {
        {"another program's database",
         {"CREATE TABLE t(a)", "INSERT INTO t VALUES(1)"},
         false,
         kNotDataFile},
        {"no layout record", {"DELETE FROM layout"}, true, kNotDataFile},
        {"a later format", {"UPDATE layout SET format = 3"}, true, kLayoutMismatch},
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
            Raw raw(file);
            for (const auto& sql : c.sql) ASSERT_EQ(raw.exec(sql), SQLITE_OK) << sql;
        }
        const std::string bytes = fileBytes(file);
        PeopleFile p(file);
        EXPECT_FALSE(p.file.open(kDefaultOpenMode, true));
        EXPECT_EQ(p.file.error(), c.error) << p.file.errorText();
        EXPECT_EQ(fileBytes(file), bytes);
    }
}

// A file the driver wrote in its first format (custom collations, ids that could
// come again) is of another layout: refused in every mode, and left byte for byte
// with nothing beside it.
TEST_F(SqliteDriverTest, AFileOfTheEarlierFormatIsOfAnotherLayoutAndLeftAsItWas) {
    {
        Raw raw(path);
        // The first format's collations, so that its indexes can be built here.
        auto bytes = [](void*, int na, const void* a, int nb, const void* b) {
            const int c = std::memcmp(a, b, static_cast<std::size_t>(std::min(na, nb)));
            return c ? c : na - nb;
        };
        for (const char* name : {"FIXED", "FIXEDNOCASE"})
            sqlite3_create_collation(raw.db(), name, SQLITE_UTF8, nullptr, bytes);
        for (const char* sql :
             {"CREATE TABLE layout(format INTEGER NOT NULL, record_size INTEGER NOT NULL, "
              "fields TEXT NOT NULL, keys TEXT NOT NULL) STRICT",
              "INSERT INTO layout VALUES(1, 65, 'PEO:ID LONG 0 4 0\nPEO:FIRSTNAME STRING 4 30 "
              "0\nPEO:LASTNAME STRING 34 30 0\nPEO:GENDER STRING 64 1 0\n', 'PEO:KEYID PEO:ID "
              "6\nPEO:KEYLASTNAME PEO:LASTNAME 5\n')",
              "CREATE TABLE records(\"PEO:ID\" INTEGER NOT NULL, \"PEO:FIRSTNAME\" TEXT NOT "
              "NULL, \"PEO:LASTNAME\" TEXT NOT NULL, \"PEO:GENDER\" TEXT NOT NULL) STRICT",
              "CREATE UNIQUE INDEX \"key:PEO:KEYID\" ON records(\"PEO:ID\") WHERE \"PEO:ID\" "
              "<> 0",
              "CREATE INDEX \"key:PEO:KEYLASTNAME\" ON records(\"PEO:LASTNAME\" COLLATE "
              "FIXEDNOCASE)",
              "INSERT INTO records VALUES(1, 'Ann', 'Smith', 'F')"}) {
            ASSERT_EQ(raw.exec(sql), SQLITE_OK) << raw.error();
        }
    }
    const std::string bytes = fileBytes(path);
    const rt::BYTE modes[] = {kDefaultOpenMode, kReadOnly | kDenyNone, kReadWrite | kDenyAll,
                              kReadOnly | kDenyWrite};
    for (rt::BYTE mode : modes) {
        SCOPED_TRACE(int(mode));
        PeopleFile p(path);
        EXPECT_FALSE(p.file.open(mode, true));
        EXPECT_EQ(p.file.error(), kLayoutMismatch) << p.file.errorText();
        EXPECT_NE(p.file.errorText().find("format 1"), std::string::npos) << p.file.errorText();
    }
    EXPECT_EQ(fileBytes(path), bytes);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"people"});
}

// ---- locks ------------------------------------------------------------------------

// Another program holds the file alone: the open waits as long as it was told, then
// reports the lock, and the file opens once the other program lets it go.
TEST_F(SqliteDriverTest, AFileHeldByAnotherProgramIsRetriedThenReported) {
    {
        PeopleFile p(path);
        ASSERT_TRUE(p.file.open(kDefaultOpenMode, true));
        p.add(1, "Ann", "Smith");
    }
    testing::Shell other({path});
    other.send("PRAGMA locking_mode = EXCLUSIVE;\nBEGIN EXCLUSIVE;\n.print held\n");
    ASSERT_TRUE(other.waitFor("held")) << other.printed();
    const std::string bytes = fileBytes(path);

    PeopleFile p(path);
    p.file.send("RECOVER=0");
    EXPECT_FALSE(p.file.open());  // no waiting asked for: at once
    EXPECT_EQ(p.file.error(), kFileLocked) << p.file.errorText();

    p.file.send("RECOVER=1");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(p.file.open(kReadOnly | kDenyNone));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(p.file.error(), kFileLocked) << p.file.errorText();
    EXPECT_GE(waited, std::chrono::milliseconds(900)) << "the open did not wait for the lock";
    EXPECT_EQ(fileBytes(path), bytes);

    other.send("COMMIT;\n");
    EXPECT_EQ(other.finish(), 0) << other.printed();
    ASSERT_TRUE(p.file.open()) << p.file.errorText();
    EXPECT_EQ(p.file.records(), 1);
}

TEST_F(SqliteDriverTest, AWriteWaitsForAnotherWriterThenFailsAndChangesNothing) {
    PeopleFile p(path);
    ASSERT_TRUE(p.file.open(kDefaultOpenMode, true));
    p.add(1, "Ann", "Smith");
    p.file.send("RECOVER=1");

    Raw other(path);
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    ASSERT_EQ(other.exec("INSERT INTO records(\"PEO:ID\", \"PEO:FIRSTNAME\", \"PEO:LASTNAME\", "
                         "\"PEO:GENDER\") VALUES(9, 'Un', 'Committed', 'F')"),
              SQLITE_OK)
        << other.error();
    EXPECT_EQ(p.file.records(), 1);  // reading goes on beside a writer
    p.set(2, "Bob", "Jones");
    EXPECT_FALSE(p.file.add());
    EXPECT_EQ(p.file.error(), kFileLocked);
    ASSERT_EQ(other.exec("ROLLBACK"), SQLITE_OK);

    EXPECT_EQ(p.file.records(), 1);
    EXPECT_TRUE(p.file.add()) << p.file.errorText();
    EXPECT_EQ(p.file.records(), 2);
}

// While another program adds records back to back, readers that open, count, walk
// and close again and again are never refused, and see the file grow.
TEST_F(SqliteDriverTest, ReadersGetInBesideABusyWriter) {
    {
        PeopleFile p(path);
        ASSERT_TRUE(p.file.create());
    }
    const pid_t writer = inChild([this] {
        PeopleFile w(path);
        w.keyId.setAutoNumber(true);
        if (!w.file.open()) return 1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < until) {
            w.set(0, "Busy", "Writer");
            if (!w.file.add()) return 2;
        }
        return 0;
    });
    int refused = 0, opens = 0;
    std::int64_t seen = 0, first = -1;
    std::string why;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    while (std::chrono::steady_clock::now() < until) {
        for (rt::BYTE mode : {kDefaultOpenMode, rt::BYTE(kReadOnly | kDenyNone)}) {
            PeopleFile r(path);
            ++opens;
            if (!r.file.open(mode)) {
                ++refused;
                why = r.file.errorText();
                continue;
            }
            const std::int64_t n = r.file.records();
            if (n < seen) ADD_FAILURE() << "the file shrank from " << seen << " to " << n;
            seen = std::max(seen, n);
            if (first < 0) first = n;
            r.file.setEnd(r.keyId);
            for (int i = 0; i < 10 && r.file.previous(); ++i) {
            }
            if (r.file.error() != kNoError && r.file.error() != kEndOfFile) {
                ++refused;
                why = r.file.errorText();
            }
        }
    }
    EXPECT_EQ(waitFor(writer), 0) << "the writer failed";
    EXPECT_EQ(refused, 0) << "of " << opens << " opens; last: " << why;
    EXPECT_GT(seen, first) << "the writer made no progress while read";
}

// ---- record ids ---------------------------------------------------------------------

// Program A has read the last record; program B deletes it and adds another.
// A's put and delete find nothing, whichever record it was, and B's record stays;
// a walk in record order that stood on the deleted record reads B's next.
TEST_F(SqliteDriverTest, ARecordIdIsNeverGivenOutAgain) {
    PeopleFile a(path), b(path);
    ASSERT_TRUE(a.file.open(kDefaultOpenMode, true));
    ASSERT_TRUE(b.file.open());
    for (rt::LONG id : {1, 2, 3}) a.add(id, "First", "Added");

    struct Case {
        const char* name;
        bool (*act)(File&);
    };
    const Case cases[] = {
        {"put", [](File& f) { return f.put(); }},
        {"delete", [](File& f) { return f.del(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(a.file.setEnd());
        ASSERT_TRUE(a.file.previous());  // the last record
        const rt::LONG gone = a.rec.id;

        b.rec.id = gone;
        ASSERT_TRUE(b.file.get(b.keyId));
        ASSERT_TRUE(b.file.del());
        b.add(gone + 100, "Added", "After");

        a.rec.firstName = "Overwritten";
        EXPECT_FALSE(c.act(a.file));
        EXPECT_EQ(a.file.error(), kRecordNotFound) << a.file.errorText();
        b.rec.id = gone + 100;
        ASSERT_TRUE(b.file.get(b.keyId));
        EXPECT_EQ(b.rec.firstName, "Added");

        EXPECT_TRUE(a.file.next()) << a.file.errorText();
        EXPECT_EQ(a.rec.id, gone + 100) << "the walk skipped the record added after";
    }

    // Ids stay given out across closing, reopening and deleting the last record.
    a.file.close();
    b.file.close();
    {
        Raw raw(path);
        ASSERT_EQ(raw.exec("DELETE FROM records WHERE rowid = (SELECT max(rowid) FROM records)"),
                  SQLITE_OK);
    }
    ASSERT_TRUE(a.file.open());
    a.add(500, "Last", "Added");
    Raw raw(path, SQLITE_OPEN_READONLY);
    EXPECT_EQ(raw.rows("SELECT rowid FROM records ORDER BY rowid"),
              (std::vector<std::string>{"1", "2", "6"}));
}

// ---- walks beside other programs ------------------------------------------------------

// A walk on the unique id key stands on a record; another program changes or
// deletes it and adds a record with the value it had: the walk reads that record,
// which comes after the position (same value, later id).
TEST_F(SqliteDriverTest, AWalkOnAUniqueKeyReadsARecordThatTookTheValueItStoodOn) {
    struct Case {
        const char* name;
        bool sameProgram;  // the walking connection makes the changes itself
        bool quickScan;
        bool deleteIt;
    };
    const Case cases[] = {
        {"another program changes it", false, false, false},
        {"another program deletes it", false, false, true},
        {"this program changes it, reading ahead", true, true, false},
        {"this program deletes it, reading ahead", true, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file("walk" + std::to_string(++n));
        PeopleFile walker(file), other(file);
        ASSERT_TRUE(walker.file.open(kDefaultOpenMode, true));
        ASSERT_TRUE(other.file.open());
        for (rt::LONG id : {1, 2, 3, 4}) walker.add(id, "Old", "Record");
        walker.file.send(c.quickScan ? "QUICKSCAN=on" : "QUICKSCAN=off");
        ASSERT_TRUE(walker.file.setStart(walker.keyId));
        ASSERT_TRUE(walker.file.next());
        ASSERT_TRUE(walker.file.next());
        ASSERT_EQ(walker.rec.id, 2);

        PeopleFile& writer = c.sameProgram ? walker : other;
        if (!c.sameProgram) {
            writer.rec.id = 2;
            ASSERT_TRUE(writer.file.get(writer.keyId));
        }
        if (c.deleteIt) {
            ASSERT_TRUE(writer.file.del());
        } else {
            writer.rec.id = 20;
            ASSERT_TRUE(writer.file.put());
        }
        writer.add(2, "New", "Record");

        std::vector<std::string> rest;
        while (walker.file.next())
            rest.push_back(std::to_string(walker.rec.id) + walker.rec.firstName.str());
        EXPECT_EQ(walker.file.error(), kEndOfFile);
        std::vector<std::string> want{"2New", "3Old", "4Old"};
        if (!c.deleteIt) want.push_back("20Old");
        EXPECT_EQ(rest, want);
    }
}

// Records that another program stored with values their fields cannot hold: each
// is reported when the walk reaches it, the buffer stays, and the next read goes on
// with the record after it, in either order, reading ahead or not. In a group of
// equal values longer than a read-ahead page the bad records fall mid-page.
TEST_F(SqliteDriverTest, AWalkReportsEachRecordThatDoesNotFitAndGoesOnPastIt) {
    PeopleFile p(path);
    ASSERT_TRUE(p.file.open(kDefaultOpenMode, true));
    constexpr int kRecords = 600;
    for (int i = 1; i <= kRecords; ++i) p.add(i, "F", i % 7 ? "Same" : "Other");
    const std::set<rt::LONG> bad{3, 100, 101, 300, kRecords};  // ids in the one "Same" group
    {
        Raw other(path);
        ASSERT_EQ(other.exec("PRAGMA ignore_check_constraints = ON"), SQLITE_OK);
        for (rt::LONG id : bad) {
            ASSERT_EQ(other.exec("UPDATE records SET \"PEO:FIRSTNAME\" = printf('%40s', 'x'), "
                                 "\"PEO:LASTNAME\" = 'Same' WHERE \"PEO:ID\" = " +
                                 std::to_string(id)),
                      SQLITE_OK);
        }
    }
    // 0 stands for a record that does not fit. By last name: "Other", then "Same".
    std::vector<rt::LONG> byName, byId;
    for (int i = 7; i <= kRecords; i += 7)
        if (!bad.count(i)) byName.push_back(i);
    for (int i = 1; i <= kRecords; ++i) {
        const rt::LONG shown = bad.count(i) ? 0 : i;
        if (i % 7 || bad.count(i)) byName.push_back(shown);
        byId.push_back(shown);
    }

    struct Case {
        const char* name;
        const Key* order;
        bool forward;
    };
    const Case cases[] = {
        {"last name, forward", &p.keyLastName, true},
        {"last name, backward", &p.keyLastName, false},
        {"id, forward", &p.keyId, true},
        {"record order, backward", nullptr, false},
    };
    for (const char* quick : {"QUICKSCAN=on", "QUICKSCAN=off"}) {
        p.file.send(quick);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + quick);
            std::vector<rt::LONG> expected = c.order == &p.keyLastName ? byName : byId;
            if (!c.forward) std::reverse(expected.begin(), expected.end());
            if (c.order) {
                ASSERT_TRUE(c.forward ? p.file.setStart(*c.order) : p.file.setEnd(*c.order));
            } else {
                ASSERT_TRUE(c.forward ? p.file.setStart() : p.file.setEnd());
            }
            std::vector<rt::LONG> got;
            for (int guard = 0; guard < 2 * kRecords; ++guard) {
                p.rec.id = -1;
                const bool ok = c.forward ? p.file.next() : p.file.previous();
                if (!ok && p.file.error() == kEndOfFile) break;
                if (!ok) {
                    EXPECT_EQ(p.file.error(), kBadValue) << p.file.errorText();
                    EXPECT_EQ(p.rec.id, -1) << "a failed read changed the buffer";
                }
                got.push_back(ok ? p.rec.id : 0);
            }
            EXPECT_EQ(got, expected);
        }
    }
}

// ---- writers killed mid-write ---------------------------------------------------------

// A child adds records and reports each one once it is added; it is killed at some
// moment. The file then opens for reading only, holding every reported record,
// for this user and for one who may write neither the folder nor the files.
TEST_F(SqliteDriverTest, AReadOnlyOpenAfterAKilledWriterReadsWhatWasCommitted) {
    std::mt19937 random(5);
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const std::string file = dir.file("killed" + std::to_string(trial));
        {
            PeopleFile made(file);
            ASSERT_TRUE(made.file.create());
        }
        int reports[2];
        ASSERT_EQ(::pipe(reports), 0);
        const pid_t writer = inChild([&] {
            ::close(reports[0]);
            PeopleFile w(file);
            w.keyId.setAutoNumber(true);
            if (!w.file.open()) return 1;
            for (;;) {
                w.set(0, "Killed", "Writer");
                if (!w.file.add()) return 2;
                if (::write(reports[1], &w.rec.id, sizeof w.rec.id) != sizeof w.rec.id) return 3;
            }
        });
        ::close(reports[1]);
        // The kill falls at a random moment after the first add, however slowly
        // the child starts (a sanitizer build on a busy machine can take long).
        rt::LONG id = 0, reported = 0;
        ASSERT_EQ(::read(reports[0], &reported, sizeof reported), ssize_t(sizeof reported))
            << "the writer added nothing";
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 100));
        ::kill(writer, SIGKILL);
        EXPECT_EQ(waitFor(writer), 128 + SIGKILL);
        while (::read(reports[0], &id, sizeof id) == sizeof id) reported = id;
        ::close(reports[0]);
        ASSERT_GT(reported, 0) << "the writer added nothing before it was killed";

        auto readBack = [&file, reported] {
            PeopleFile r(file);
            if (!r.file.open(kReadOnly | kDenyNone)) {
                ADD_FAILURE() << r.file.errorText();
                return 1;
            }
            const std::int64_t n = r.file.records();
            // Every reported record; at most the one being added when killed more.
            if (n != reported && n != reported + 1) return 2;
            r.rec.id = reported;
            return r.file.get(r.keyId) ? 0 : 3;
        };
        EXPECT_EQ(asReaderOnly(dir, readBack), 0) << "one who may not write";
        EXPECT_EQ(readBack(), 0);
    }
}

// One who may read a data file but write neither it nor its folder reads it through
// the -wal and -shm that stay beside it; holding it alone or writing takes the right
// to write. Where a tool that keeps no log beside the file closed it last, that
// reader is told what the file needs.
TEST_F(SqliteDriverTest, OneWhoMayOnlyReadOpensForReadingAndIsToldWhatElseNeedsWriting) {
    {
        PeopleFile p(path);
        ASSERT_TRUE(p.file.open(kDefaultOpenMode, true));
        p.add(1, "Ann", "Smith");
    }
    ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
    ASSERT_TRUE(std::filesystem::exists(path + "-shm"));
    const int reader = asReaderOnly(dir, [this] {
        struct Case {
            rt::BYTE mode;
            int error;
            const char* detail;
        };
        const Case cases[] = {
            {kReadOnly | kDenyNone, kNoError, ""},
            {kReadOnly | kDenyWrite, kAccessDenied, "keeping other programs out needs the right"},
            {kReadWrite | kDenyNone, kAccessDenied, "the file can only be read"},
        };
        int failures = 0;
        for (const Case& c : cases) {
            PeopleFile p(path);
            const bool ok = p.file.open(c.mode);
            if (ok != (c.error == kNoError) || p.file.error() != c.error ||
                p.file.errorText().find(c.detail) == std::string::npos ||
                (ok && p.file.records() != 1)) {
                std::fprintf(stderr, "mode %d: %s\n", c.mode, p.file.errorText().c_str());
                ++failures;
            }
        }
        return failures;
    });
    EXPECT_EQ(reader, 0);

    EXPECT_EQ(sqliteShell(path, "PRAGMA integrity_check").output, "ok\n");  // removes them
    ASSERT_FALSE(std::filesystem::exists(path + "-wal"));
    const int stranger = asReaderOnly(dir, [this] {
        PeopleFile p(path);
        if (p.file.open(kReadOnly | kDenyNone)) return 1;
        return p.file.error() == kNeedsRecovery &&
                       p.file.errorText().find("-wal and -shm") != std::string::npos
                   ? 0
                   : 2;
    });
    EXPECT_EQ(stranger, 0);
    PeopleFile p(path);
    ASSERT_TRUE(p.file.open(kReadOnly | kDenyNone)) << p.file.errorText();  // this user may
    EXPECT_EQ(p.file.records(), 1);
}

// A file someone turned to a rollback journal, left by a writer killed inside a
// transaction: a read-only open by one who may write the file undoes the half-done
// change first; one who may not is told the file needs recovery.
TEST_F(SqliteDriverTest, AHalfDoneRollbackJournalIsRecoveredOrReportedAsNeedingIt) {
    {
        PeopleFile p(path);
        ASSERT_TRUE(p.file.open(kDefaultOpenMode, true));
        for (rt::LONG id = 1; id <= 5; ++id) p.add(id, "Committed", "Before");
    }
    {
        Raw raw(path);
        ASSERT_EQ(raw.rows("PRAGMA journal_mode = DELETE"), std::vector<std::string>{"delete"});
    }
    const pid_t writer = inChild([this] {
        Raw raw(path);
        raw.exec("PRAGMA cache_size = 1");  // the change reaches the file before commit
        raw.exec("BEGIN IMMEDIATE");
        for (int i = 0; i < 2000; ++i)
            raw.exec("INSERT INTO records(\"PEO:ID\", \"PEO:FIRSTNAME\") VALUES(" +
                     std::to_string(100 + i) + ", printf('%30s', 'half'))");
        ::kill(::getpid(), SIGKILL);
        return 0;
    });
    EXPECT_EQ(waitFor(writer), 128 + SIGKILL);
    ASSERT_TRUE(std::filesystem::exists(path + "-journal")) << "no journal was left";

    const int stranger = asReaderOnly(dir, [this] {
        PeopleFile r(path);
        if (r.file.open(kReadOnly | kDenyNone)) return 1;
        if (r.file.error() != kNeedsRecovery) return 2;
        return r.file.errorText() ==
                       "the file needs recovery by a program that may write it (a program "
                       "that stopped while writing it left changes to undo)"
                   ? 0
                   : 3;
    });
    EXPECT_EQ(stranger, 0);

    PeopleFile r(path);
    ASSERT_TRUE(r.file.open(kReadOnly | kDenyNone)) << r.file.errorText();
    EXPECT_EQ(r.file.records(), 5);
    EXPECT_EQ(sqliteShell(path, "PRAGMA integrity_check").output, "ok\n");
}

// ---- creation ----------------------------------------------------------------------

// Dozens of processes open one new file at once, most creating it: each open with
// create succeeds and opens the one file; each open without it succeeds or finds
// no file, never a half-made one.
TEST_F(SqliteDriverTest, ProcessesRacingToCreateOneFileAllOpenIt) {
    constexpr int kProcesses = 40;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string file = dir.file("race" + std::to_string(round));
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < kProcesses; ++i) {
            const bool create = i % 4 != 0;
            children.push_back(inChild([&, create, i] {
                ::close(gate[1]);
                char go;
                if (::read(gate[0], &go, 1) != 0) return 98;  // waits for the gate to close
                PeopleFile p(file);
                const rt::BYTE mode = i % 3 ? kDefaultOpenMode : rt::BYTE(kReadOnly | kDenyNone);
                if (p.file.open(mode, create)) return p.file.records() == 0 ? 0 : 97;
                // Without create, finding no file yet is an answer; a half-made one is not.
                return !create && p.file.error() == kFileNotFound ? 0 : p.file.error();
            }));
        }
        ::close(gate[0]);
        ::close(gate[1]);  // all at once
        std::vector<int> codes;
        for (pid_t c : children) codes.push_back(waitFor(c));
        EXPECT_EQ(codes, std::vector<int>(kProcesses, 0));
        EXPECT_EQ(sqliteShell(file, "PRAGMA integrity_check").output, "ok\n");
    }
    for (const std::string& name : namesIn(dir.path()))
        EXPECT_EQ(name.rfind("race", 0), 0u) << "left behind: " << name;
}

// Any name the folder takes can be made, up to the room the -wal and -shm beside
// it need; a longer one is refused with a reason and nothing is made.
TEST_F(SqliteDriverTest, LongNamesAreMadeUpToTheRoomOfTheFilesBesideThem) {
    const long max = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
    ASSERT_GE(max, 255);
    for (std::size_t length : {std::size_t{240}, std::size_t(max - 4)}) {
        SCOPED_TRACE(length);
        const std::string file = dir.file(std::string(length, 'n'));
        {
            PeopleFile p(file);
            ASSERT_TRUE(p.file.open(kDefaultOpenMode, true)) << p.file.errorText();
            p.add(1, "Long", "Name");
        }
        PeopleFile p(file);
        ASSERT_TRUE(p.file.open(kReadOnly | kDenyNone)) << p.file.errorText();
        EXPECT_EQ(p.file.records(), 1);
    }
    PeopleFile tooLong(dir.file(std::string(static_cast<std::size_t>(max - 3), 'x')));
    EXPECT_FALSE(tooLong.file.open(kDefaultOpenMode, true));
    EXPECT_EQ(tooLong.file.error(), kInvalidName);
    EXPECT_NE(tooLong.file.errorText().find("-wal"), std::string::npos) << tooLong.file.errorText();
    for (const std::string& name : namesIn(dir.path()))
        EXPECT_NE(name[0], '.') << "a temporary file was left: " << name;
    EXPECT_EQ(namesIn(dir.path()).size(), 6u);  // two files with their -wal and -shm
}

// A -wal left by a file that is gone would be replayed into a new file of the name.
TEST_F(SqliteDriverTest, CreationRefusesUnderTheLogOfAVanishedFile) {
    {
        PeopleFile p(path);
        ASSERT_TRUE(p.file.open(kDefaultOpenMode, true));
        p.add(1, "Old", "File");
        p.add(2, "Old", "File");
        // The log holds the adds until a checkpoint; closing empties it.
        std::filesystem::copy_file(path + "-wal", dir.file("saved-wal"));
    }
    std::filesystem::remove(path);
    std::filesystem::copy_file(dir.file("saved-wal"), path + "-wal",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string log = fileBytes(path + "-wal");
    ASSERT_FALSE(log.empty());

    PeopleFile p(path);
    EXPECT_FALSE(p.file.open(kDefaultOpenMode, true));
    EXPECT_NE(p.file.errorText().find("people-wal"), std::string::npos) << p.file.errorText();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(fileBytes(path + "-wal"), log);
}

}  // namespace
}  // namespace files
