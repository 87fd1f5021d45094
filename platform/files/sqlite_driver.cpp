// The native indexed-file driver on SQLite: schema, opening and creation, record
// encoding, keyset cursors and transactional writes. The on-disk layout and the
// driver's commands are described in sqlite_driver.h; what a driver must do in
// general, in driver.h.
//
// One SqliteFile per File: one connection per thread's file, used by that thread
// alone (SQLITE_OPEN_NOMUTEX). Statements are prepared at open and shared by the
// file's cursors; every use binds all its parameters, steps to the end or to the
// rows it wants, and resets before the operation returns, so no statement keeps a
// read transaction open between operations.
#include "platform/files/sqlite_driver.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include "platform/runtime/decimal.h"
#include "platform/runtime/text.h"

namespace files {

// ---- schema -------------------------------------------------------------------

namespace {

// Names become quoted SQL identifiers, so they are held to letters, digits, '_',
// ':' and '$' (no quote can appear), starting with a letter or '_'.
bool plainIdentifier(std::string_view s) {
    // The empty check also protects s[0] below.
    if (s.empty() || s.size() > 128) return false;
    auto letter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    if (!letter(s[0])) return false;
    for (char c : s) {
        if (!letter(c) && !(c >= '0' && c <= '9') && c != ':' && c != '$') return false;
    }
    return true;
}

// Folds A to Z only and ignores the locale, so a name gives the same result on each machine.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Adds the quotes without escaping anything. This is right only for names that have passed
// plainIdentifier, which is why build checks fields and keys before it puts SQL together.
std::string quoted(std::string_view name) {
    return "\"" + std::string(name) + "\"";
}

// The one place that decides between text and number: it sets the column type, whether a collation
// applies, and how a cursor binds its key value.
bool isTextColumn(rt::FieldKind k) {
    return k == rt::FieldKind::Fixed || k == rt::FieldKind::CString;
}

// These words are written into a file's layout record and compared when it is opened. Changing one
// would make existing files fail as a layout mismatch.
std::string_view kindName(rt::FieldKind k) {
    switch (k) {
        case rt::FieldKind::Long:
            return "LONG";
        case rt::FieldKind::Short:
            return "SHORT";
        case rt::FieldKind::Byte:
            return "BYTE";
        case rt::FieldKind::Fixed:
            return "STRING";
        case rt::FieldKind::CString:
            return "CSTRING";
        case rt::FieldKind::Decimal:
            return "DECIMAL";
        case rt::FieldKind::Group:
            return "GROUP";
    }
    return "?";
}

// The column's definition: type, default and the CHECK that holds it to what the
// field can hold, the same rule decode() applies when reading.
std::string columnDefinition(const rt::FieldDesc& f) {
    const std::string c = quoted(f.name);
    auto range = [&c](std::int64_t lo, std::int64_t hi) {
        return c + " INTEGER NOT NULL DEFAULT 0 CHECK(" + c + " BETWEEN " + std::to_string(lo) +
               " AND " + std::to_string(hi) + ")";
    };
    const std::string bytes = "length(CAST(" + c + " AS BLOB))";
    switch (f.kind) {
        case rt::FieldKind::Long:
            return range(INT32_MIN, INT32_MAX);
        case rt::FieldKind::Short:
            return range(INT16_MIN, INT16_MAX);
        case rt::FieldKind::Byte:
            return range(0, UINT8_MAX);
        case rt::FieldKind::Decimal: {
            std::int64_t most = 0;  // 2 * size - 1 digits of 9
            for (std::size_t i = 0; i < 2 * f.size - 1; ++i) most = most * 10 + 9;
            return range(-most, most);
        }
        case rt::FieldKind::Fixed:
            return c + " TEXT NOT NULL DEFAULT '' CHECK(" + bytes +
                   " <= " + std::to_string(f.size) + " AND substr(" + c + ", -1) <> ' ')";
        case rt::FieldKind::CString:
            return c + " TEXT NOT NULL DEFAULT '' CHECK(" + bytes +
                   " <= " + std::to_string(f.size - 1) + ")";
        case rt::FieldKind::Group:
            break;
    }
    return {};
}

}  // namespace

SqliteSchema SqliteSchema::build(const File& file, std::string& problem) {
    SqliteSchema s;
    problem.clear();
    std::vector<std::string> names;  // lower case: SQLite names ignore case
    auto taken = [&names](std::string_view n) {
        const std::string l = lower(n);
        for (const auto& x : names) {
            if (x == l) return true;
        }
        names.push_back(l);
        return false;
    };
    for (const rt::FieldDesc& f : file.layout()) {
        if (!plainIdentifier(f.name)) {
            problem = "field name \"" + std::string(f.name) +
                      "\" is not a plain name (letters, digits, _ : $)";
            return s;
        }
        const std::string l = lower(f.name);
        if (l == "rowid" || l == "oid" || l == "_rowid_") {
            problem = "field name " + std::string(f.name) + " is reserved by the driver";
            return s;
        }
        if (taken(f.name)) {
            problem = "two fields are named " + std::string(f.name);
            return s;
        }
        if (f.kind != rt::FieldKind::Group) s.columns.push_back(&f);
        s.layoutFields += std::string(f.name) + " " + std::string(kindName(f.kind)) + " " +
                          std::to_string(f.offset) + " " + std::to_string(f.size) + " " +
                          std::to_string(f.places) + "\n";
    }
    if (s.columns.empty()) {
        problem = "the record declares no field that can be stored";
        return s;
    }
    names.clear();
    for (const auto& k : file.keys()) {
        if (!plainIdentifier(k->name())) {
            problem = "key name \"" + k->name() + "\" is not a plain name (letters, digits, _ : $)";
            return s;
        }
        if (taken(k->name())) {
            problem = "two keys are named " + k->name();
            return s;
        }
        s.layoutKeys +=
            k->name() + " " + k->fieldName() + " " + std::to_string(k->attributes()) + "\n";
    }

    std::string columnList;
    std::string params;
    std::string assignments;
    std::string definitions = "rowid INTEGER PRIMARY KEY AUTOINCREMENT";
    for (std::size_t i = 0; i < s.columns.size(); ++i) {
        const rt::FieldDesc& f = *s.columns[i];
        const std::string sep = i ? ", " : "";
        const std::string p = "?" + std::to_string(i + 1);
        columnList += sep + quoted(f.name);
        params += sep + p;
        assignments += sep + quoted(f.name) + " = " + p;
        definitions += ", " + columnDefinition(f);
    }
    const std::string select = "SELECT rowid, " + columnList;

    s.createLayout =
        "CREATE TABLE layout(format INTEGER NOT NULL, record_size INTEGER NOT NULL, "
        "fields TEXT NOT NULL, keys TEXT NOT NULL) STRICT";
    s.insertLayout = "INSERT INTO layout(format, record_size, fields, keys) VALUES(?1, ?2, ?3, ?4)";
    s.selectLayout = "SELECT format, record_size, fields, keys FROM layout";
    s.createRecords = "CREATE TABLE records(" + definitions + ") STRICT";
    s.insert = "INSERT INTO records(" + columnList + ") VALUES(" + params + ")";
    s.update = "UPDATE records SET " + assignments + " WHERE rowid = ?" +
               std::to_string(s.columns.size() + 1);
    s.remove = "DELETE FROM records WHERE rowid = ?1";
    s.count = "SELECT count(*) FROM records";

    for (const auto& k : file.keys()) {
        const rt::FieldDesc* f = k->field();
        if (!f) {
            problem = "key " + k->name() + " names no field of the record";
            return s;
        }
        const bool text = isTextColumn(f->kind);
        const std::string column = quoted(f->name);
        // The value the index holds, and the term it orders by. Every query that
        // walks the key writes them the same way, so that SQLite uses the index.
        const std::string value =
            f->kind == rt::FieldKind::CString ? "rtrim(" + column + ", ' ')" : column;
        const std::string term = text && k->caseInsensitive() ? value + " COLLATE NOCASE" : value;
        const std::string filter = !k->optional() ? "" : text ? term + " <> ''" : column + " <> 0";
        auto where = [&filter](const std::string& cond) {
            if (filter.empty()) return cond.empty() ? std::string() : " WHERE " + cond;
            return " WHERE " + filter + (cond.empty() ? "" : " AND " + cond);
        };
        const std::string from = select + " FROM records";
        const std::string asc = " ORDER BY " + term + ", rowid";
        const std::string desc = " ORDER BY " + term + " DESC, rowid DESC";
        // Among equal values the order is the id's alone; said so, because SQLite
        // would sort an expression index's equal values again.
        const std::string sameAsc = " ORDER BY rowid", sameDesc = " ORDER BY rowid DESC";
        Order o;
        o.first = from + where("") + asc + " LIMIT ?1";
        o.last = from + where("") + desc + " LIMIT ?1";
        o.nextSame = from + where(term + " = ?1 AND rowid > ?2") + sameAsc + " LIMIT ?3";
        o.prevSame = from + where(term + " = ?1 AND rowid < ?2") + sameDesc + " LIMIT ?3";
        o.nextBeyond = from + where(term + " > ?1") + asc + " LIMIT ?2";
        o.prevBeyond = from + where(term + " < ?1") + desc + " LIMIT ?2";
        o.get = from + where(term + " = ?1") + sameAsc + " LIMIT 1";
        o.clash = "SELECT rowid FROM records" + where(term + " = ?1 AND rowid <> ?2") + " LIMIT 1";
        if (!text) o.highest = "SELECT max(" + column + ") FROM records" + where("");
        s.keys.push_back(std::move(o));
        s.createIndexes.push_back(std::string("CREATE ") + (k->unique() ? "UNIQUE " : "") +
                                  "INDEX " + quoted("key:" + k->name()) + " ON records(" + term +
                                  ")" + (filter.empty() ? "" : " WHERE " + filter));
    }
    const std::string from = select + " FROM records";
    s.recordOrder.first = from + " ORDER BY rowid LIMIT ?1";
    s.recordOrder.last = from + " ORDER BY rowid DESC LIMIT ?1";
    s.recordOrder.nextBeyond = from + " WHERE rowid > ?1 ORDER BY rowid LIMIT ?2";
    s.recordOrder.prevBeyond = from + " WHERE rowid < ?1 ORDER BY rowid DESC LIMIT ?2";
    return s;
}

// ---- the driver's file --------------------------------------------------------

namespace {

// An open that met a file in the middle of being made; tried again (never returned).
constexpr int kTryAgain = -1;
constexpr int kOpenAttempts = 20;

int codeFor(int rc) {
    // The connection reports extended codes, whose low byte is the primary code. Without the mask,
    // a specific lock or constraint code would end in the default branch.
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return kNoError;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return kFileLocked;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return kNotDataFile;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return kAccessDenied;
        // Duplicates do not normally get this far: add and put test for the unique-constraint code
        // themselves before they call failure().
        case SQLITE_CONSTRAINT:
        case SQLITE_MISMATCH:
        case SQLITE_TOOBIG:
            return kBadValue;
        default:
            return kDriverFailure;
    }
}

// The path handed to SQLite: a relative name gets "./" so that no name is read as
// a URI or as ":memory:".
std::string sqlitePath(const std::string& name) {
    // front() needs a name that is not empty, which open and create check first. For example
    // ":memory:" becomes "./:memory:", an ordinary file in the current folder.
    return name.front() == '/' ? name : "./" + name;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string systemError(int err) {
    return std::strerror(err);
}

// A name must leave room for the "-wal" and "-shm" SQLite keeps beside the file.
Status checkName(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return {kInvalidName, {}};
    const std::size_t slash = path.rfind('/');
    const std::size_t base = slash == std::string::npos ? path.size() : path.size() - slash - 1;
    if (base == 0) return {kInvalidName, "the name ends in a folder separator"};
    const long max = ::pathconf(folderOf(path).c_str(), _PC_NAME_MAX);
    const std::size_t room = (max > 0 ? static_cast<std::size_t>(max) : NAME_MAX) - 4;
    if (base > room)
        return {kInvalidName, "the name has " + std::to_string(base) + " bytes; a data file's " +
                                  "name may have " + std::to_string(room) +
                                  ", so that its -wal and -shm files fit beside it"};
    return {};
}

// Whether this process may change the file and make files beside it.
bool mayWrite(const std::string& path) {
    return ::access(path.c_str(), R_OK | W_OK) == 0 &&
           ::access(folderOf(path).c_str(), W_OK | X_OK) == 0;
}

// Sole owner of a prepared statement. Copying is ruled out because two owners would finalize it
// twice, and finalizing a null pointer does nothing, so an unused Stmt needs no special treatment.
class Stmt {
public:
    Stmt() = default;
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    int prepare(sqlite3* db, const std::string& sql) {
        sqlite3_finalize(s_);
        s_ = nullptr;
        // An empty text means that the order has no such query. It counts as success and leaves
        // the pointer null, which lets one list of statements serve each kind of key.
        if (sql.empty()) return SQLITE_OK;
        // The length includes the terminating NUL, which spares SQLite a copy of the text. The
        // persistent flag tells it that the statement will be kept and used many times.
        return sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size() + 1),
                                  SQLITE_PREPARE_PERSISTENT, &s_, nullptr);
    }
    void finalize() noexcept {
        sqlite3_finalize(s_);
        s_ = nullptr;
    }
    sqlite3_stmt* get() const noexcept { return s_; }

private:
    sqlite3_stmt* s_ = nullptr;
};

// Resets a statement when the scope ends, so that it holds no read transaction and
// no pointer into a buffer after the operation.
class Running {
public:
    explicit Running(sqlite3_stmt* s) : s_(s) {}
    ~Running() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    // Borrowed, not owned: the Stmt it came from must outlive this guard.
    sqlite3_stmt* s_;
};

// The prepared form of one SqliteSchema::Order. Which members are null depends on the key: the two
// for equal values on a unique key, highest on a text key.
struct OrderStmts {
    Stmt first, last, nextSame, nextBeyond, prevSame, prevBeyond, get, clash, highest;
};

// How one field's value goes into a statement: as the record column holds it, or
// as its key compares it (without trailing spaces).
enum class Bind { Column, Key };

class SqliteCursor;

class SqliteFile final : public DriverFile {
public:
    explicit SqliteFile(File& file) : file_(file) {}
    ~SqliteFile() override { close(); }

    Status open(rt::BYTE mode, bool createIfMissing) override;
    Status create() override;
    void close() noexcept override;
    bool isOpen() const noexcept override { return db_ != nullptr; }
    Status command(std::string_view command, std::string& answer) override;
    Status count(std::int64_t& records) override;
    Status get(const Key& key, void* record, RecordId& id) override;
    Status add(void* record, RecordId& id, const Key*& duplicated) override;
    Status put(RecordId id, const void* record, const Key*& duplicated) override;
    Status remove(RecordId id) override;
    std::unique_ptr<DriverCursor> cursor(const Key* order) override;

private:
    friend class SqliteCursor;

    Status failure(int rc) {
        lastRc_ = rc;
        return {codeFor(rc), db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)};
    }
    Status openExisting(const std::string& path, bool readOnly, bool exclusive);
    Status connect(const std::string& path, bool readOnly, bool exclusive);
    Status checkLayout();
    Status prepareAll();
    Status createFile(const std::string& path);
    Status buildDatabase(const std::string& tempPath);
    Status writable() const {
        if (readOnly_) return {kAccessDenied, "the file is open for reading only"};
        return {};
    }
    int orderOf(const Key* key) const noexcept;  // -1 record order, -2 unknown
    Status bindRecord(sqlite3_stmt* st, const void* record) const;
    Status bindValue(sqlite3_stmt* st, int param, const rt::FieldDesc& f, const void* record,
                     Bind how) const;
    Status decode(sqlite3_stmt* st, unsigned char* image) const;
    void deliver(const unsigned char* image, void* record) const noexcept {
        for (auto [from, to] : spans_)
            std::memcpy(static_cast<unsigned char*>(record) + from, image + from, to - from);
    }
    Status exec(Stmt& s) {
        Running r(s.get());
        const int rc = sqlite3_step(s.get());
        return rc == SQLITE_DONE ? Status{} : failure(rc);
    }
    template <class Body>
    Status inTransaction(Body body);
    const Key* clashingKey(const void* record, RecordId self);

    File& file_;
    sqlite3* db_ = nullptr;
    bool readOnly_ = false;
    bool checked_ = false;  // the layout check passed: the file is ours
    int lastRc_ = SQLITE_OK;
    SqliteSchema schema_;
    std::vector<const Key*> keys_;  // the keys known at open, in schema order
    // Runs parallel to keys_ and schema_.keys, so one index finds a key, its SQL and its
    // statements.
    std::vector<OrderStmts> orders_;
    OrderStmts recordOrder_;
    Stmt insert_, update_, remove_, count_, begin_, commit_, rollback_;
    std::vector<std::pair<std::size_t, std::size_t>> spans_;  // bytes a read writes
    // Kept here as well as in SQLite because it may be set while the file is closed, and it
    // survives a close. connect hands it to each new connection.
    int lockWaitMs_ = kDefaultLockWaitMs;
    bool quickScan_ = false;
    std::uint64_t writes_ = 0;  // counts this connection's writes; cursors drop read-ahead
};

// A keyset walk: the cursor remembers the (key value, id) of the record it stands
// on, as the key's index holds them, and asks for the records beyond it, a page at
// a time when QUICKSCAN is on. Read-ahead is dropped when the direction changes or
// the connection writes. A row that does not decode ends a page before it; a step
// that starts with it fails with kBadValue and stands on it, so that the walk
// neither skips it nor sticks at it.
class SqliteCursor final : public DriverCursor {
public:
    SqliteCursor(SqliteFile& f, int order) : f_(f), order_(order) {
        if (order_ >= 0) {
            key_ = f.keys_[static_cast<std::size_t>(order_)];
            const rt::FieldDesc* field = key_->field();
            keyField_ = field;
            textKey_ = isTextColumn(field->kind);
            clipTerm_ = field->kind == rt::FieldKind::CString;
            const auto& columns = f.schema_.columns;
            termColumn_ = static_cast<int>(std::find(columns.begin(), columns.end(), field) -
                                           columns.begin()) +
                          1;
        }
    }
    void toStart() noexcept override {
        at_ = At::Start;
        standRow_ = -1;
        dropAhead();
    }
    void toEnd() noexcept override {
        at_ = At::End;
        standRow_ = -1;
        dropAhead();
    }
    Status step(bool forward, void* record, RecordId& id) override;

private:
    // Start and End lie outside the records. Just Row makes id_ and the key value meaningful.
    enum class At { Start, End, Row };

    void dropAhead() noexcept {
        rows_ = 0;
        taken_ = 0;
    }
    Status fetch(bool forward);
    // Reads up to `limit` rows into the read-ahead. A row that does not decode, or
    // a step that fails, ends the run: after rows were read it is left for the next
    // fetch and `stopped` is set; as the first row it is the run's result, and a
    // row that does not decode is remembered in bad_.
    Status run(Stmt& s, int limit, bool bindValue, bool bindId, bool& stopped);
    void standOn(RecordId id, std::int64_t number, std::string_view text);
    // Copies the key value of the read-ahead row stood on out of the page, which
    // the next fetch overwrites.
    void keepPosition();
    std::string_view termText(sqlite3_stmt* st) const {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, termColumn_));
        const std::string_view v(t ? t : "",
                                 static_cast<std::size_t>(sqlite3_column_bytes(st, termColumn_)));
        return clipTerm_ ? rt::clip(v) : v;
    }

    SqliteFile& f_;
    int order_;
    const Key* key_ = nullptr;
    const rt::FieldDesc* keyField_ = nullptr;
    bool textKey_ = false;
    // The key's column in a row (0 in record order). Its value is the index's,
    // but that a NUL-terminated string's key leaves out its trailing spaces.
    int termColumn_ = 0;
    bool clipTerm_ = false;
    At at_ = At::Start;
    RecordId id_ = 0;
    // The key value of the record stood on: that of read-ahead row standRow_ while
    // it is not -1 (taken from the page only when needed), else these.
    int standRow_ = -1;
    std::int64_t valueNumber_ = 0;
    std::string valueText_;
    // Read-ahead: rows_ records beyond the position, taken_ of them delivered, each
    // with its id and, for a string key, how many bytes of its field are stored
    // (the rest is padding).
    std::vector<unsigned char> images_;
    std::vector<RecordId> ids_;
    std::vector<std::uint32_t> keyBytes_;
    std::size_t rows_ = 0;
    std::size_t taken_ = 0;
    bool aheadForward_ = true;
    std::uint64_t aheadWrites_ = 0;
    // The row that failed to decode at the head of the last fetch.
    bool bad_ = false;
    RecordId badId_ = 0;
    std::int64_t badNumber_ = 0;
    std::string badText_;
};

// ---- opening ------------------------------------------------------------------

Status SqliteFile::open(rt::BYTE mode, bool createIfMissing) {
    if (db_) return {kAlreadyOpen, {}};
    const std::string& name = file_.name();
    if (Status s = checkName(name); !s) return s;
    std::string problem;
    schema_ = SqliteSchema::build(file_, problem);
    if (!problem.empty()) return {kInvalidRequest, problem};

    const bool readOnly = (mode & 0x0F) == kReadOnly;
    const rt::BYTE share = mode & 0xF0;
    const bool exclusive = share != kDenyNone && share != 0;
    Status s = openExisting(name, readOnly, exclusive);
    if (s.code == kFileNotFound && createIfMissing) {
        Status made = createFile(name);
        // Another thread or program may have made it meanwhile: open what is there.
        if (!made && made.code != kFileExists) return made;
        s = openExisting(name, readOnly, exclusive);
    }
    return s;
}

Status SqliteFile::openExisting(const std::string& path, bool readOnly, bool exclusive) {
    Status s;
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        s = connect(path, readOnly, exclusive);
        if (s.code != kTryAgain) break;
    }
    if (s.code == kTryAgain) return {kDriverFailure, "the file kept changing while it was opened"};
    // A read-only handle cannot finish what a program that stopped while writing
    // left (roll back its journal) nor make the files WAL reads through. A handle
    // that may write does that first, where this user may write. (lastRc_ is set
    // only by what failed after SQLite had opened the file.)
    auto needsWriter = [this] {
        const int rc = lastRc_ & 0xFF;
        return rc == SQLITE_READONLY || rc == SQLITE_CANTOPEN;
    };
    if (s || !readOnly || exclusive || !needsWriter()) return s;
    const bool hotJournal = lastRc_ == SQLITE_READONLY_ROLLBACK;
    if (mayWrite(path)) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(sqlitePath(path).c_str(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
            int persist = 1;
            sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
            sqlite3_busy_timeout(db, lockWaitMs_);
            sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
        }
        sqlite3_close_v2(db);
        s = connect(path, readOnly, exclusive);
        if (s || !needsWriter()) return s;
    }
    return {kNeedsRecovery,
            hotJournal ? "a program that stopped while writing it left changes to undo"
                       : "reading it needs its -wal and -shm files, which only a program that may "
                         "write its folder can make"};
}

Status SqliteFile::connect(const std::string& path, bool readOnly, bool exclusive) {
    lastRc_ = SQLITE_OK;
    checked_ = false;
    // Holding a file alone takes a write lock, so a deny mode opens to write.
    const bool sqliteReadOnly = readOnly && !exclusive;
    const int flags =
        (sqliteReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(sqlitePath(path).c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const int err = db ? sqlite3_system_errno(db) : 0;
        std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        if ((rc & 0xFF) != SQLITE_CANTOPEN) return {codeFor(rc), detail};
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return {kFileNotFound, {}};
            if (errno == ENOTDIR) return {kInvalidName, "a folder in its name is a file"};
            return {kAccessDenied, systemError(errno)};
        }
        if (S_ISDIR(st.st_mode)) return {kInvalidName, "the name is a folder"};
        if (err == ENOENT) return {kTryAgain, {}};  // made while SQLite looked for it
        if (err == EACCES || err == EPERM || ::access(path.c_str(), R_OK) != 0)
            return {kAccessDenied, err ? systemError(err) : detail};
        return {kDriverFailure, detail};
    }
    db_ = db;
    readOnly_ = readOnly;
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, lockWaitMs_);
    Status s;
    if (!sqliteReadOnly && sqlite3_db_readonly(db_, "main") == 1) {
        // SQLite reads only when it cannot open the file to write: the user may
        // not, or the file appeared between SQLite's two attempts to open it.
        if (::access(path.c_str(), W_OK) == 0) {
            s = {kTryAgain, {}};
        } else if (readOnly) {
            s = {kAccessDenied, "keeping other programs out needs the right to write the file"};
        } else {
            s = {kAccessDenied, "the file can only be read"};
        }
    }
    // In exclusive locking mode SQLite keeps every lock it takes until close, and
    // uses no shared memory beside the file; set before the first read, so that the
    // layout check's read keeps out every other program. An empty exclusive
    // transaction after the check takes the write lock too: only after it, because
    // on a file that is no database (an empty one) a transaction would write.
    if (s && exclusive) {
        const int r =
            sqlite3_exec(db_, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
        if (r != SQLITE_OK) s = failure(r);
    }
    if (s) s = checkLayout();
    if (s) {
        checked_ = true;
        // The files WAL reads through stay when the last program closes the file,
        // for readers that cannot make them (a folder they may not write).
        int persist = 1;
        sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    }
    if (s && exclusive) {
        const int r = sqlite3_exec(db_, "BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr);
        if (r != SQLITE_OK) s = failure(r);
    }
    if (s) s = prepareAll();
    if (!s) {
        const int keep = lastRc_;
        close();
        lastRc_ = keep;
    }
    return s;
}

Status SqliteFile::checkLayout() {
    Stmt st;
    int rc = st.prepare(db_, schema_.selectLayout);
    if (rc != SQLITE_OK) {
        Status s = failure(rc);
        // A readable database without our layout table is someone else's.
        if ((rc & 0xFF) == SQLITE_ERROR) s = {kNotDataFile, "it holds no layout record"};
        return s;
    }
    Running r(st.get());
    rc = sqlite3_step(st.get());
    if (rc == SQLITE_DONE) return {kNotDataFile, "its layout record is missing"};
    if (rc != SQLITE_ROW) return failure(rc);
    auto text = [&](int col) {
        const auto* p = sqlite3_column_text(st.get(), col);
        return std::string(p ? reinterpret_cast<const char*>(p) : "",
                           static_cast<std::size_t>(sqlite3_column_bytes(st.get(), col)));
    };
    const std::int64_t format = sqlite3_column_int64(st.get(), 0);
    const std::int64_t size = sqlite3_column_int64(st.get(), 1);
    const std::string fields = text(2);
    const std::string keys = text(3);
    if (sqlite3_step(st.get()) != SQLITE_DONE) return {kNotDataFile, "it has two layout records"};
    if (format != kSqliteFormat)
        return {kLayoutMismatch, "it is stored in format " + std::to_string(format) +
                                     " of this driver, which reads format " +
                                     std::to_string(kSqliteFormat)};
    if (size != static_cast<std::int64_t>(file_.recordSize()))
        return {kLayoutMismatch, "its records have " + std::to_string(size) +
                                     " bytes, the declaration " +
                                     std::to_string(file_.recordSize())};
    if (fields != schema_.layoutFields) return {kLayoutMismatch, "its fields differ"};
    if (keys != schema_.layoutKeys) return {kLayoutMismatch, "its keys differ"};
    return {};
}

Status SqliteFile::prepareAll() {
    auto prep = [this](Stmt& s, const std::string& sql) {
        const int rc = s.prepare(db_, sql);
        if (rc == SQLITE_OK) return Status{};
        Status st = failure(rc);
        // The layout record matched, so a table, column or index that will not
        // prepare means the file has been damaged or altered.
        if ((rc & 0xFF) == SQLITE_ERROR) st.code = kNotDataFile;
        return st;
    };
    using Pair = std::pair<Stmt*, const std::string*>;
    auto prepOrder = [&](OrderStmts& o, const SqliteSchema::Order& q) {
        const Pair list[] = {{&o.first, &q.first},       {&o.last, &q.last},
                             {&o.nextSame, &q.nextSame}, {&o.nextBeyond, &q.nextBeyond},
                             {&o.prevSame, &q.prevSame}, {&o.prevBeyond, &q.prevBeyond},
                             {&o.get, &q.get},           {&o.clash, &q.clash},
                             {&o.highest, &q.highest}};
        for (auto [stmt, sql] : list) {
            if (Status s = prep(*stmt, *sql); !s) return s;
        }
        return Status{};
    };
    keys_.clear();
    // The list is fixed here. A key added while the file is open is not in it, and orderOf reports
    // it as unknown.
    for (const auto& k : file_.keys()) keys_.push_back(k.get());
    // Built at full size in one go. OrderStmts can be neither copied nor moved, so the vector
    // could not grow element by element.
    orders_ = std::vector<OrderStmts>(keys_.size());
    const Pair plain[] = {{&insert_, &schema_.insert},
                          {&update_, &schema_.update},
                          {&remove_, &schema_.remove},
                          {&count_, &schema_.count}};
    for (auto [stmt, sql] : plain) {
        if (Status s = prep(*stmt, *sql); !s) return s;
    }
    // IMMEDIATE takes the write lock at the beginning of the transaction. The number add reads for
    // an auto-number key therefore cannot go stale before its insert, and waiting for another
    // writer happens in one place.
    const std::string begin = "BEGIN IMMEDIATE", commit = "COMMIT", rollback = "ROLLBACK";
    if (Status s = prep(begin_, begin); !s) return s;
    if (Status s = prep(commit_, commit); !s) return s;
    if (Status s = prep(rollback_, rollback); !s) return s;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (Status s = prepOrder(orders_[i], schema_.keys[i]); !s) return s;
    }
    if (Status s = prepOrder(recordOrder_, schema_.recordOrder); !s) return s;

    // The bytes a read writes: the columns' fields, adjacent ones merged.
    spans_.clear();
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (const rt::FieldDesc* f : schema_.columns)
        ranges.emplace_back(f->offset, f->offset + f->size);
    // Merging looks at the last span only, which works because the ranges come in order of their
    // start.
    std::sort(ranges.begin(), ranges.end());
    for (auto r : ranges) {
        // Touching ranges join as well as overlapping ones: 0-4, 4-34 and 10-20 become one span
        // 0-34, while a field at 40-44 starts a second span and leaves bytes 34 to 39 alone.
        if (!spans_.empty() && r.first <= spans_.back().second) {
            spans_.back().second = std::max(spans_.back().second, r.second);
        } else {
            spans_.push_back(r);
        }
    }
    return {};
}

void SqliteFile::close() noexcept {
    for (auto& o : orders_) {
        for (Stmt* s : {&o.first, &o.last, &o.nextSame, &o.nextBeyond, &o.prevSame, &o.prevBeyond,
                        &o.get, &o.clash, &o.highest})
            s->finalize();
    }
    orders_.clear();
    for (Stmt* s : {&recordOrder_.first, &recordOrder_.last, &recordOrder_.nextBeyond,
                    &recordOrder_.prevBeyond, &insert_, &update_, &remove_, &count_, &begin_,
                    &commit_, &rollback_})
        s->finalize();
    keys_.clear();
    // The last program to close a file of ours leaves its -wal empty, so that a
    // reader that cannot write the -shm has no stale log to read through.
    if (db_ && checked_ && !readOnly_)
        sqlite3_exec(db_, "PRAGMA journal_size_limit = 0", nullptr, nullptr, nullptr);
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    checked_ = false;
}

// ---- creation -----------------------------------------------------------------

Status SqliteFile::create() {
    if (db_) return {kAlreadyOpen, {}};
    const std::string& name = file_.name();
    if (Status s = checkName(name); !s) return s;
    std::string problem;
    schema_ = SqliteSchema::build(file_, problem);
    if (!problem.empty()) return {kInvalidRequest, problem};
    return createFile(name);
}

Status SqliteFile::createFile(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return {kFileExists, {}};
    if (errno == ENOTDIR) return {kInvalidName, "a folder in its name is a file"};
    if (::stat((path + "-wal").c_str(), &st) == 0 && st.st_size > 0)
        return {kDriverFailure, path + "-wal holds changes of an earlier file of this name; " +
                                    "move it away before the file is made again"};

    // A short name of our own in the same folder, so that the link below stays on
    // one file system and any name the folder takes can be made; O_EXCL never takes
    // over a file that is there.
    thread_local std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    const std::string folder = folderOf(path);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[9];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        temp = folder + "/.new-" + suffix;
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int err = errno;
        if (err == EACCES || err == EPERM || err == EROFS) return {kAccessDenied, systemError(err)};
        if (err == ENOENT || err == ENOTDIR) return {kInvalidName, "its folder does not exist"};
        return {kDriverFailure, systemError(err)};
    }
    ::close(fd);

    // Files beside the temporary name are left by a creation that stopped; the
    // name is ours now, so they are too.
    auto discardBeside = [&temp] {
        for (const char* beside : {"-journal", "-wal", "-shm"}) ::unlink((temp + beside).c_str());
    };
    auto discard = [&] {
        ::unlink(temp.c_str());
        discardBeside();
    };
    discardBeside();
    if (Status s = buildDatabase(temp); !s) {
        discard();
        return s;
    }
    // link() puts the finished file in place only if the name is free; where the
    // file system has no hard links, renameat2 without replacing does the same.
    if (::link(temp.c_str(), path.c_str()) == 0) {
        discard();
        return {};
    }
    int err = errno;
    if (err != EEXIST) {
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
            discardBeside();
            return {};
        }
        err = errno;
    }
    discard();
    if (err == EEXIST) return {kFileExists, {}};
    if (err == EACCES || err == EPERM || err == EROFS) return {kAccessDenied, systemError(err)};
    return {kDriverFailure, systemError(err)};
}

Status SqliteFile::buildDatabase(const std::string& tempPath) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(sqlitePath(tempPath).c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    auto fail = [&db](int r) {
        Status s{codeFor(r), db ? sqlite3_errmsg(db) : sqlite3_errstr(r)};
        if (s.code == kNoError) s.code = kDriverFailure;
        sqlite3_close_v2(db);
        return s;
    };
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3_extended_result_codes(db, 1);
    // The journal mode is kept in the file; closing this, the only handle, folds
    // the log into the file and removes the files beside the temporary name.
    if ((rc = sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr)) !=
        SQLITE_OK)
        return fail(rc);
    if ((rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr)) != SQLITE_OK) return fail(rc);
    std::vector<const std::string*> ddl{&schema_.createLayout, &schema_.createRecords};
    for (const auto& index : schema_.createIndexes) ddl.push_back(&index);
    for (const std::string* sql : ddl) {
        if ((rc = sqlite3_exec(db, sql->c_str(), nullptr, nullptr, nullptr)) != SQLITE_OK)
            return fail(rc);
    }
    {
        Stmt ins;
        if ((rc = ins.prepare(db, schema_.insertLayout)) != SQLITE_OK) return fail(rc);
        sqlite3_bind_int64(ins.get(), 1, kSqliteFormat);
        sqlite3_bind_int64(ins.get(), 2, static_cast<sqlite3_int64>(file_.recordSize()));
        sqlite3_bind_text(ins.get(), 3, schema_.layoutFields.c_str(),
                          static_cast<int>(schema_.layoutFields.size()), SQLITE_STATIC);
        sqlite3_bind_text(ins.get(), 4, schema_.layoutKeys.c_str(),
                          static_cast<int>(schema_.layoutKeys.size()), SQLITE_STATIC);
        if ((rc = sqlite3_step(ins.get())) != SQLITE_DONE) return fail(rc);
    }
    if ((rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr)) != SQLITE_OK) return fail(rc);
    if ((rc = sqlite3_close(db)) != SQLITE_OK) return fail(rc);
    return {};
}

// ---- commands -----------------------------------------------------------------

Status SqliteFile::command(std::string_view command, std::string& answer) {
    // Emptied first, so each refusal below leaves no answer from an earlier command.
    answer.clear();
    auto trim = [](std::string_view s) {
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        return rt::clip(s);
    };
    const std::size_t eq = command.find('=');
    if (eq == std::string_view::npos) return {kInvalidRequest, "a command reads NAME=value"};
    // " quickscan = OFF " is cut at the equals sign, trimmed and lowered to "quickscan" and "off".
    const std::string name = lower(trim(command.substr(0, eq)));
    const std::string value = lower(trim(command.substr(eq + 1)));
    if (name == "quickscan") {
        if (value != "on" && value != "off") return {kInvalidRequest, "QUICKSCAN takes on or off"};
        // Read by the cursors at their next fetch. Records already read ahead are still delivered.
        quickScan_ = value == "on";
        answer = value;
        return {};
    }
    if (name == "recover") {
        int seconds = -1;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        // The number must take up the whole value: "10s" stops before the s and is refused, and
        // "-1" parses but fails the range test. The upper limit also keeps the milliseconds small:
        // 32767 seconds are 32,767,000, well within an int.
        if (value.empty() || ec != std::errc() || end != value.data() + value.size() ||
            seconds < 0 || seconds > 32767)
            return {kInvalidRequest, "RECOVER takes a number of seconds from 0 to 32767"};
        lockWaitMs_ = seconds * 1000;
        // An open connection takes the new wait at once. A closed file gets it from connect.
        if (db_) sqlite3_busy_timeout(db_, lockWaitMs_);
        answer = std::to_string(seconds);
        return {};
    }
    // The name goes back trimmed but in the caller's own spelling, so the message shows what was
    // sent.
    return {kUnknownCommand, std::string(trim(command.substr(0, eq)))};
}

// ---- encoding -----------------------------------------------------------------

Status SqliteFile::bindValue(sqlite3_stmt* st, int param, const rt::FieldDesc& f,
                             const void* record, Bind how) const {
    const char* at = static_cast<const char*>(record) + f.offset;
    int rc = SQLITE_OK;
    switch (f.kind) {
        case rt::FieldKind::Fixed:
        case rt::FieldKind::CString: {
            std::string_view v(at, f.size);
            if (f.kind == rt::FieldKind::CString) {
                // What a read could not give back is refused here: a string that
                // fills its field leaves no room for the terminator.
                if (v.find('\0') == std::string_view::npos)
                    return {kBadValue, "field " + std::string(f.name) + " holds " +
                                           std::to_string(f.size) +
                                           " characters and no terminator; it can hold " +
                                           std::to_string(f.size - 1)};
                v = rt::untilNul(v);
                if (how == Bind::Key) v = rt::clip(v);
            } else {
                v = rt::clip(v);
            }
            rc = sqlite3_bind_text(st, param, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
            break;
        }
        case rt::FieldKind::Group:
            return {kInvalidRequest, "a group is not stored"};
        default: {
            const auto n = numberIn(f, record);
            if (!n) return {kBadValue, "field " + std::string(f.name) + " holds no valid decimal"};
            rc = sqlite3_bind_int64(st, param, *n);
        }
    }
    return rc == SQLITE_OK ? Status{} : Status{codeFor(rc), sqlite3_errstr(rc)};
}

Status SqliteFile::bindRecord(sqlite3_stmt* st, const void* record) const {
    for (std::size_t i = 0; i < schema_.columns.size(); ++i) {
        if (Status s =
                bindValue(st, static_cast<int>(i + 1), *schema_.columns[i], record, Bind::Column);
            !s)
            return s;
    }
    return {};
}

// Fills a separate image and not the program's record. If a later column does not fit, the caller
// can give up with the record untouched.
Status SqliteFile::decode(sqlite3_stmt* st, unsigned char* image) const {
    for (std::size_t i = 0; i < schema_.columns.size(); ++i) {
        const rt::FieldDesc& f = *schema_.columns[i];
        const int col = static_cast<int>(i + 1);
        unsigned char* at = image + f.offset;
        auto misfit = [&f] {
            return Status{kBadValue,
                          "the stored value of " + std::string(f.name) + " does not fit the field"};
        };
        switch (f.kind) {
            case rt::FieldKind::Fixed:
            case rt::FieldKind::CString: {
                const unsigned char* t = sqlite3_column_text(st, col);
                const auto n = static_cast<std::size_t>(sqlite3_column_bytes(st, col));
                const bool fixed = f.kind == rt::FieldKind::Fixed;
                // A CString needs one byte for its NUL, so a field of 8 bytes takes at most 7
                // characters, and a fixed string of 8 takes all 8. Longer stored text is an error
                // and is not cut short.
                if (n > (fixed ? f.size : f.size - 1)) return misfit();
                if (n) std::memcpy(at, t, n);
                // Fills the rest of the field, so no bytes of an earlier record remain: "Ann" in a
                // 30-byte fixed string is followed by 27 spaces.
                std::memset(at + n, fixed ? ' ' : '\0', f.size - n);
                break;
            }
            case rt::FieldKind::Group:
                break;
            default: {
                const std::int64_t v = sqlite3_column_int64(st, col);
                if (f.kind == rt::FieldKind::Decimal) {
                    // Columns are read as 64-bit numbers whatever the field's width, so both
                    // branches have to refuse a value which the field cannot hold.
                    if (!rt::decimal::pack(v, at, f.size)) return misfit();
                } else if (!rt::writeNumber(rt::FieldRef(f, image), v)) {
                    return misfit();
                }
            }
        }
    }
    return {};
}

// ---- records ------------------------------------------------------------------

int SqliteFile::orderOf(const Key* key) const noexcept {
    if (!key) return -1;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        // Compared by address, so a key of another File with the same name is not accepted.
        if (keys_[i] == key) return static_cast<int>(i);
    }
    return -2;
}

Status SqliteFile::count(std::int64_t& records) {
    Running r(count_.get());
    const int rc = sqlite3_step(count_.get());
    if (rc != SQLITE_ROW) return failure(rc);
    records = sqlite3_column_int64(count_.get(), 0);
    return {};
}

Status SqliteFile::get(const Key& key, void* record, RecordId& id) {
    const int o = orderOf(&key);
    if (o < 0) return {kInvalidRequest, "key " + key.name() + " is not known to the open file"};
    sqlite3_stmt* st = orders_[static_cast<std::size_t>(o)].get.get();
    Running r(st);
    if (Status s = bindValue(st, 1, *key.field(), record, Bind::Key); !s) return s;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) return {kRecordNotFound, {}};
    if (rc != SQLITE_ROW) return failure(rc);
    std::vector<unsigned char> image(file_.recordSize());
    if (Status s = decode(st, image.data()); !s) return s;
    deliver(image.data(), record);
    id = sqlite3_column_int64(st, 0);
    return {};
}

template <class Body>
Status SqliteFile::inTransaction(Body body) {
    // If the lock cannot be had within the waiting time, the body does not run at all.
    if (Status s = exec(begin_); !s) return s;
    Status s = body();
    if (s) s = exec(commit_);
    // After some errors SQLite has already rolled back by itself, and autocommit is on again. The
    // rollback runs only if a transaction is still open, and its own result is dropped so that the
    // first error is the one returned.
    if (!s && !sqlite3_get_autocommit(db_)) exec(rollback_);
    // Counted after a commit only. The cursors see the new number and discard what they had read
    // ahead.
    if (s) ++writes_;
    return s;
}

const Key* SqliteFile::clashingKey(const void* record, RecordId self) {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        const Key* k = keys_[i];
        if (!k->unique() || (k->optional() && k->isNull(record))) continue;
        sqlite3_stmt* st = orders_[i].clash.get();
        Running r(st);
        if (!bindValue(st, 1, *k->field(), record, Bind::Key)) continue;
        sqlite3_bind_int64(st, 2, self);
        if (sqlite3_step(st) == SQLITE_ROW) return k;
    }
    return nullptr;
}

Status SqliteFile::add(void* record, RecordId& id, const Key*& duplicated) {
    if (Status s = writable(); !s) return s;
    // Auto-number fields are filled in the buffer before the insert and put back
    // to 0 if the add fails, so a failed add leaves the buffer as it was.
    std::vector<const rt::FieldDesc*> numbered;
    auto restore = [&] {
        // Touches only the fields that were numbered here. A number the program supplied itself
        // stays in the buffer.
        for (const rt::FieldDesc* f : numbered) rt::writeNumber(rt::FieldRef(*f, record), 0);
    };
    // Finding the highest number and inserting the record happen under one write lock. Otherwise
    // two programs could both read 11 and both try to store 12.
    Status s = inTransaction([&]() -> Status {
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            const Key* k = keys_[i];
            if (!k->autoNumber() || !k->field()) continue;
            const rt::FieldDesc& f = *k->field();
            // Zero asks for a number and other values are kept. A field that holds no valid number
            // counts as 1 here, so it is passed over and bindRecord reports it.
            if (numberIn(f, record).value_or(1) != 0) continue;
            sqlite3_stmt* st = orders_[i].highest.get();
            Running r(st);
            const int rc = sqlite3_step(st);
            if (rc != SQLITE_ROW) return failure(rc);
            // max() over no records gives one row with NULL, which reads as 0, so numbering starts
            // at 1. The lower bound of 0 makes it start at 1 as well when the stored values are
            // all negative.
            const std::int64_t highest = std::max<std::int64_t>(0, sqlite3_column_int64(st, 0));
            // Noted before the write, so that the field is put back to 0 even if the new number
            // does not fit.
            numbered.push_back(&f);
            if (!rt::writeNumber(rt::FieldRef(f, record), highest + 1))
                return {kBadValue, "auto-number key " + k->name() + " has no number left"};
        }
        // Lives until the body returns, so the insert has been reset by the time the commit runs.
        Running r(insert_.get());
        if (Status b = bindRecord(insert_.get(), record); !b) return b;
        const int rc = sqlite3_step(insert_.get());
        if (rc == SQLITE_CONSTRAINT_UNIQUE) {
            // There is no record of our own to leave out yet. SQLite hands out ids from 1, so 0
            // excludes nothing.
            duplicated = clashingKey(record, 0);
            return {kDuplicateKey, {}};
        }
        if (rc != SQLITE_DONE) return failure(rc);
        id = sqlite3_last_insert_rowid(db_);
        return {};
    });
    if (!s) restore();
    return s;
}

Status SqliteFile::put(RecordId id, const void* record, const Key*& duplicated) {
    if (Status s = writable(); !s) return s;
    return inTransaction([&]() -> Status {
        sqlite3_stmt* st = update_.get();
        Running r(st);
        if (Status b = bindRecord(st, record); !b) return b;
        // The id follows the record's columns, matching the parameter number that build gave it.
        sqlite3_bind_int64(st, static_cast<int>(schema_.columns.size() + 1), id);
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_CONSTRAINT_UNIQUE) {
            // The record's own id is left out, or its unchanged unique keys would be reported as
            // the clash.
            duplicated = clashingKey(record, id);
            return {kDuplicateKey, {}};
        }
        if (rc != SQLITE_DONE) return failure(rc);
        // An update that matches no row is a success to SQLite. The count of changed rows shows
        // that the record has been deleted since it was read, perhaps by another program.
        if (sqlite3_changes(db_) == 0)
            return {kRecordNotFound, "the record is no longer in the file"};
        return {};
    });
}

Status SqliteFile::remove(RecordId id) {
    if (Status s = writable(); !s) return s;
    return inTransaction([&]() -> Status {
        sqlite3_stmt* st = remove_.get();
        Running r(st);
        sqlite3_bind_int64(st, 1, id);
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE) return failure(rc);
        // As in put, a delete that finds nothing is turned into an error, which also keeps writes_
        // from being counted up.
        if (sqlite3_changes(db_) == 0)
            return {kRecordNotFound, "the record is no longer in the file"};
        return {};
    });
}

// ---- cursors ------------------------------------------------------------------

class FailedCursor final : public DriverCursor {
public:
    // Lets SqliteFile::cursor return an object in each case. The reason is held back and given at
    // each step, because positioning has no way to report it.
    explicit FailedCursor(Status why) : why_(std::move(why)) {}
    void toStart() noexcept override {}
    void toEnd() noexcept override {}
    Status step(bool, void*, RecordId&) override { return why_; }

private:
    Status why_;
};

std::unique_ptr<DriverCursor> SqliteFile::cursor(const Key* order) {
    const int o = orderOf(order);
    // Only -2 is a failure. -1 comes from a null order and asks for record order.
    if (o == -2)
        return std::make_unique<FailedCursor>(
            Status{kInvalidRequest, "key " + order->name() + " is not known to the open file"});
    return std::make_unique<SqliteCursor>(*this, o);
}

Status SqliteCursor::run(Stmt& s, int limit, bool bindValue, bool bindId, bool& stopped) {
    sqlite3_stmt* st = s.get();
    Running r(st);
    int p = 1;
    if (bindValue) {
        // In record order the id is the position, bound where a key value would be.
        int rc = SQLITE_OK;
        if (!key_) {
            rc = sqlite3_bind_int64(st, p, id_);
        } else if (textKey_) {
            rc = sqlite3_bind_text(st, p, valueText_.data(), static_cast<int>(valueText_.size()),
                                   SQLITE_STATIC);
        } else {
            rc = sqlite3_bind_int64(st, p, valueNumber_);
        }
        if (rc != SQLITE_OK) return f_.failure(rc);
        ++p;
    }
    if (bindId) sqlite3_bind_int64(st, p++, id_);
    sqlite3_bind_int(st, p, limit);
    const std::size_t size = f_.file_.recordSize();
    while (true) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) return {};
        if (rc != SQLITE_ROW) {
            if (!rows_) return f_.failure(rc);
            stopped = true;
            return {};
        }
        if (images_.size() < (rows_ + 1) * size) images_.resize((rows_ + 1) * size);
        if (ids_.size() < rows_ + 1) {
            ids_.resize(rows_ + 1);
            keyBytes_.resize(rows_ + 1);
        }
        const RecordId id = sqlite3_column_int64(st, 0);
        if (Status d = f_.decode(st, images_.data() + rows_ * size); !d) {
            if (rows_) {
                stopped = true;
                return {};
            }
            bad_ = true;
            badId_ = id;
            if (textKey_) {
                badText_.assign(termText(st));
            } else if (key_) {
                badNumber_ = sqlite3_column_int64(st, termColumn_);
            }
            return d;
        }
        ids_[rows_] = id;
        if (textKey_)
            keyBytes_[rows_] = static_cast<std::uint32_t>(sqlite3_column_bytes(st, termColumn_));
        ++rows_;
    }
}

void SqliteCursor::keepPosition() {
    if (standRow_ < 0) return;
    const unsigned char* at =
        images_.data() + static_cast<std::size_t>(standRow_) * f_.file_.recordSize();
    if (textKey_) {
        // The stored bytes lead the field; decode() padded after them.
        const std::string_view v(reinterpret_cast<const char*>(at) + keyField_->offset,
                                 keyBytes_[static_cast<std::size_t>(standRow_)]);
        valueText_.assign(clipTerm_ ? rt::clip(v) : v);
    } else if (keyField_) {
        valueNumber_ = numberIn(*keyField_, at).value_or(0);
    }
    standRow_ = -1;
}

Status SqliteCursor::fetch(bool forward) {
    keepPosition();
    dropAhead();
    aheadForward_ = forward;
    aheadWrites_ = f_.writes_;
    const int limit = f_.quickScan_ ? kQuickScanPage : 1;
    OrderStmts& o = order_ < 0 ? f_.recordOrder_ : f_.orders_[static_cast<std::size_t>(order_)];
    bool stopped = false;
    if (at_ == At::Start) return forward ? run(o.first, limit, false, false, stopped) : Status{};
    if (at_ == At::End) return forward ? Status{} : run(o.last, limit, false, false, stopped);
    // Records with the same key value and a later id first, then later values. A
    // unique key too: the record stood on may have changed, and another taken its
    // value with a later id.
    if (key_) {
        if (Status s = run(forward ? o.nextSame : o.prevSame, limit, true, true, stopped); !s)
            return s;
        if (stopped) return {};
    }
    const int rest = limit - static_cast<int>(rows_);
    if (rest > 0) return run(forward ? o.nextBeyond : o.prevBeyond, rest, true, false, stopped);
    return {};
}

void SqliteCursor::standOn(RecordId id, std::int64_t number, std::string_view text) {
    at_ = At::Row;
    id_ = id;
    standRow_ = -1;
    valueNumber_ = number;
    if (textKey_) valueText_.assign(text);
}

Status SqliteCursor::step(bool forward, void* record, RecordId& id) {
    const bool aheadUsable =
        aheadForward_ == forward && aheadWrites_ == f_.writes_ && taken_ < rows_;
    if (!aheadUsable) {
        if (!f_.isOpen()) return {kNotOpen, {}};
        bad_ = false;
        if (Status s = fetch(forward); !s) {
            if (bad_) standOn(badId_, badNumber_, badText_);
            return s;
        }
        if (rows_ == 0) {
            at_ = forward ? At::End : At::Start;
            return {kEndOfFile, {}};
        }
    }
    const std::size_t row = taken_++;
    f_.deliver(images_.data() + row * f_.file_.recordSize(), record);
    id = ids_[row];
    at_ = At::Row;
    id_ = ids_[row];
    standRow_ = static_cast<int>(row);
    return {};
}

// Holds no state of its own, so one driver can serve the files of each thread. What belongs to a
// connection lives in the SqliteFile that attach makes for each File.
class SqliteDriver final : public Driver {
public:
    std::string_view name() const noexcept override { return "SQLITE"; }
    std::unique_ptr<DriverFile> attach(File& file) override {
        return std::make_unique<SqliteFile>(file);
    }
};

}  // namespace

Driver& sqliteDriver() {
    // Built at the first call. The language guarantees that this happens once even if several
    // threads arrive together.
    static SqliteDriver driver;
    return driver;
}

}  // namespace files
