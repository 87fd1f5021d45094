// The native indexed-file driver: each data file is one SQLite database, made so
// that any SQLite tool (the sqlite3 shell among them) can open, check, query and
// change it: it uses SQLite's built-in collations and functions only.
//
// On disk (format 2):
//   layout   one row: (format, record_size, fields, keys), written when the file is
//            created and compared with the declaration at every open. `fields` has
//            one line per layout field, "NAME KIND OFFSET SIZE PLACES" (KIND one of
//            LONG SHORT BYTE STRING CSTRING DECIMAL GROUP); `keys` one line per
//            key, "NAME FIELD ATTRIBUTES". A file whose row differs, or that another
//            format of this driver wrote, is of another layout and is refused.
//   records  rowid INTEGER PRIMARY KEY AUTOINCREMENT: the record id, never given
//            out twice (not after the last record is deleted, nor across restarts
//            and programs), so a put or delete addressed to a record that is gone
//            finds nothing. Then one column per field, named as the field, in
//            layout order; a group is no column (its members are). Numbers (LONG,
//            SHORT, BYTE, and packed decimals as scaled integers) are INTEGER; fixed
//            strings TEXT without their trailing spaces (padded again when read);
//            NUL-terminated strings TEXT up to the NUL. STRICT, NOT NULL, DEFAULT 0
//            or '' (a cleared field), and a CHECK per column that holds it to what
//            its field can hold (the number's range, the string's bytes, no
//            trailing space in a fixed string): whatever program writes, a value is
//            refused on writing exactly when it could not be read back.
//   an index per key, "key:NAME", on the key's term: the column, or for a
//   NUL-terminated string rtrim(column, ' ') (its trailing spaces belong to the
//   value, not to the key); COLLATE NOCASE when case-insensitive; UNIQUE when the
//   key is unique; partial (WHERE the term is not null: <> 0, or <> '') when it is
//   optional.
//
// Key order is the index order: the term, then the record id. A string term
// compares byte by byte without trailing spaces, a value before its longer
// extensions (BINARY), NOCASE folding ASCII letters to lower case. That is how
// fixed strings compare except in two places: a byte below the space right after a
// common start (padded, "ab\x01" would come before "ab"; here after), and, in a
// case-insensitive key, the six characters [ \ ] ^ _ ` (here before the letters).
// Equality, and so uniqueness and every get, is exactly the fixed strings'.
//
// Journal: WAL, so that readers never wait for a writer, and a writer waits only for
// another writer's transaction. Beside a data file NAME lie NAME-wal and NAME-shm,
// kept when the last program closes it (emptied): a program that may only read,
// in a folder it cannot write, still opens the file through them. For a moment
// during creation a temporary ".new-XXXXXXXX" lies in the same folder. A name may
// have at most NAME_MAX - 4 bytes, so that NAME-wal fits.
//
// Opening reads, never writes: a file that is missing (and not to be created),
// unreadable, damaged, of another layout or locked is reported and left as it was.
// An open that races another program's creation retries until it sees the finished
// file. A read-only open of a file that a program stopped while writing reads its
// last committed state; where that first needs a program that may write the file
// (a hot rollback journal) and the user may, the driver recovers the file first,
// else the open fails with kNeedsRecovery. Creation builds the database under a
// temporary name in the same folder and links it into place only if no file of that
// name exists, so a data file appears complete or not at all and an existing one is
// never replaced; it refuses while a non-empty NAME-wal of a vanished file lies
// there, whose changes SQLite would replay into the new file. Every write is one
// transaction (BEGIN IMMEDIATE) with bound values; a failed one is rolled back.
// Locks are SQLite's own; none is ever broken.
//
// Share modes: deny none (and the compatibility mode 0) shares the file; any other
// deny mode, read-only or not, holds it alone from open to close (WAL has no lock
// that keeps out writers alone), which takes the right to write the file.
//
// Driver commands, accepted open or closed, answered with the value now in force:
//   QUICKSCAN=on|off   on: sequential reads and views read ahead in pages of
//                      kQuickScanPage records (a page does not see later changes by
//                      other programs); off (the default): each read is a query.
//   RECOVER=n          wait up to n seconds (0..32767) for another program's lock
//                      before an operation fails with kFileLocked; 0 does not
//                      wait. This is the file manager's lock recovery. Until it is
//                      sent, a lock is waited for kDefaultLockWaitMs, so that the
//                      moment another program takes to commit costs no error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files/driver.h"

namespace files {

Driver& sqliteDriver();

inline constexpr int kSqliteFormat = 2;
inline constexpr int kQuickScanPage = 256;
inline constexpr int kDefaultLockWaitMs = 1000;

// The SQL of one file's layout. Every name in it comes from the declaration and is
// checked to be a plain identifier before it is quoted.
struct SqliteSchema {
    // The statements that walk and search one order. Parameters: a key value ?1 and
    // a record id ?2 where the position needs both, a LIMIT last. Rows are the id
    // and the columns.
    struct Order {
        std::string first;       // (limit)
        std::string last;        // (limit)
        std::string nextSame;    // equal value, later id (value, id, limit); keys only
        std::string nextBeyond;  // later value (value, limit)
        std::string prevSame;    // (value, id, limit); keys only
        std::string prevBeyond;  // (value, limit)
        std::string get;         // first record with the value (value)
        std::string clash;       // another record with the value (value, id)
        std::string highest;     // the highest value (numbers only)
    };

    // Builds the SQL; on a declaration the driver cannot store, `problem` says why.
    static SqliteSchema build(const File& file, std::string& problem);

    std::vector<const rt::FieldDesc*> columns;  // layout fields that are columns
    std::string layoutFields;                   // the layout record's texts
    std::string layoutKeys;
    std::string createLayout;
    std::string insertLayout;  // (format, record_size, fields, keys)
    std::string selectLayout;
    std::string createRecords;
    std::vector<std::string> createIndexes;
    std::string insert;  // columns in order
    std::string update;  // columns in order, then the id
    std::string remove;  // (id)
    std::string count;
    std::vector<Order> keys;  // in the file's key order
    Order recordOrder;        // by rowid: only first, last and the Beyond pair
};

}  // namespace files
