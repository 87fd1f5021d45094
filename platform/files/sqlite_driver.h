// The native indexed-file driver: each data file is one SQLite database.
//
// On disk (format 1):
//   layout   one row: (format, record_size, fields, keys), written when the file is
//            created and compared with the declaration at every open. `fields` has
//            one line per layout field, "NAME KIND OFFSET SIZE PLACES" (KIND one of
//            LONG SHORT BYTE STRING CSTRING DECIMAL GROUP); `keys` one line per
//            key, "NAME FIELD ATTRIBUTES". A file whose row differs is refused.
//   records  one column per field, named as the field, in layout order; a group is
//            no column (its members are). Numbers (LONG, SHORT, BYTE, and packed
//            decimals as scaled integers) are INTEGER; fixed strings TEXT without
//            their trailing spaces; NUL-terminated strings TEXT up to the NUL. STRICT
//            and NOT NULL, so nothing else can be stored there.
//   an index per key, "key:NAME", on the key's column: UNIQUE when the key is
//   unique; partial (WHERE the value is not null: <> 0, or a blank string) when it
//   is optional; strings collated FIXEDNOCASE when case-insensitive, else FIXED.
// Collations, registered on every connection (registerCollations): FIXED compares
// bytes as fixed strings do, the shorter side padded with spaces; FIXEDNOCASE
// compares as if both sides were upper-cased (ASCII letters only). A key's order
// is its index order: key value, then rowid.
//
// Opening reads, never writes: a file that is missing (and not to be created),
// unreadable, damaged, of another layout or locked is reported and left as it was.
// Creation builds the database under a temporary name beside the file and links it
// into place only if no file of that name exists, so a data file appears complete
// or not at all and an existing one is never replaced. Every write is one
// transaction (BEGIN IMMEDIATE) with bound values; a failed one is rolled back.
// Locks are SQLite's own; none is ever broken.
//
// Share modes: deny none (and the compatibility mode 0) shares the file; any other
// deny mode holds it exclusively from open to close (SQLite has no lock that keeps
// out writers alone), or, opened read-only, keeps out other writers.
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

struct sqlite3;

namespace files {

Driver& sqliteDriver();

inline constexpr int kSqliteFormat = 1;
inline constexpr int kQuickScanPage = 256;
inline constexpr int kDefaultLockWaitMs = 1000;
inline constexpr const char* kCollationFixed = "FIXED";
inline constexpr const char* kCollationNoCase = "FIXEDNOCASE";

// The two collations as functions: <0, 0, >0.
int compareFixed(std::string_view a, std::string_view b, bool noCase) noexcept;
// Registers FIXED and FIXEDNOCASE on a connection; returns an SQLite result code.
int registerCollations(sqlite3* db) noexcept;

// The SQL of one file's layout. Every name in it comes from the declaration and is
// checked to be a plain identifier before it is quoted.
struct SqliteSchema {
    // The statements that walk and search one order. Parameters: a key value ?1 and
    // a record id ?2 where the position needs both, a LIMIT last.
    struct Order {
        std::string first;       // (limit)
        std::string last;        // (limit)
        std::string nextSame;    // equal value, later id (value, id, limit); empty when unique
        std::string nextBeyond;  // later value (value, limit)
        std::string prevSame;    // (value, id, limit); empty when unique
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
