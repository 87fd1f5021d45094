// Data files and their keys, as the runtime offers them to programs.
//
// A File is one program's handle on one data file: its name, the record buffer it
// reads into and writes from, the layout of that buffer (a record field table,
// record_fields.h), its keys, and the driver it is reached through. A File belongs
// to one thread; each thread that uses a data file has its own File (its own buffer,
// key state, position and driver handle), made and destroyed by the thread's hooks.
// How records are stored, located and locked is the driver's (driver.h); this file
// owns the declarations, the current record, the sequential position and the error
// state, and leaves the record buffer untouched by every operation that fails.
//
// Decisions:
// - The file's name is the path of the data file, as given.
// - Keys are on one field each, ascending. A key's attribute word is a bit set:
//   1 duplicates allowed, 2 optional (a record whose key value is null, zero or
//   blank, is left out of the key), 4 case-insensitive (strings compare without
//   regard to ASCII case), 16 primary, 32 an index (always allows duplicates).
//   String keys compare as fixed strings do: trailing spaces never matter.
// - Auto-number is a key's run-time setting, not part of the stored layout: add()
//   gives a record whose auto-number key field is 0 the key's highest value plus 1
//   (1 when there is none above 0), inside the add's own write, and writes it into
//   the buffer; a failed add puts the 0 back.
// - Declarations are not checked when they are made but when the file is opened or
//   created: a bad one (a key on a field the layout lacks, a field past the end of
//   the buffer, a name the driver cannot store) fails that open with kInvalidRequest
//   and a text saying what is wrong. A key declared while the file is open is
//   known to it from its next open.
// - Sequential reading: setStart(order) places the file before the first record of
//   an order (a key's, or record order when there is no key) and setEnd(order)
//   after the last; next() and previous() read from there. Reading past either end
//   fails with kEndOfFile and places the file at that end, so that the other
//   direction reads back from there. get() reads by key value and does not move the
//   sequential position. A stored record that cannot be read into the buffer (a
//   value another program stored that does not fit its field) fails the read with
//   kBadValue and leaves the buffer as it was; the next read in that direction goes
//   on with the record after it, so that a walk neither skips a record nor sticks.
// - Record ids are never given out twice, so a put() or del() of a record that
//   another program deleted fails with kRecordNotFound and changes nothing.
// - A value is checked the same way when written as when read: what a read would
//   refuse (a NUL-terminated string with no NUL in its field), a write refuses with
//   kBadValue and stores nothing.
// - The current record is the one last read (by the file or one of its views) or
//   added; put() and del() act on it. del() leaves no current record.
// - error() and errorText() describe the last operation on the file or on one of
//   its views: kNoError after a success.
// - Views need not die before their File: a File that dies closes its views and
//   cuts them loose.
// - Callbacks (file_callback.h) are told of every operation on the file or its
//   views, and may refuse it (kRefusedByCallback).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/files/file_callback.h"
#include "platform/runtime/record_fields.h"
#include "platform/runtime/types.h"

namespace files {

class Driver;
class DriverFile;
class DriverCursor;
class View;

// Error codes (error()).
inline constexpr int kNoError = 0;
inline constexpr int kFileNotFound = 2;      // missing, and not to be created
inline constexpr int kAccessDenied = 5;      // no permission, or a write on a read-only open
inline constexpr int kFileLocked = 32;       // held by another program past the lock recovery
inline constexpr int kEndOfFile = 33;        // no further record in this order
inline constexpr int kNoCurrentRecord = 34;  // put or delete with nothing read
inline constexpr int kRecordNotFound = 35;   // no record with this key value, or it is gone
inline constexpr int kNotDataFile = 36;      // damaged, or not a data file at all
inline constexpr int kNotOpen = 37;
inline constexpr int kNeedsRecovery = 38;  // readable only after a program that may write it
inline constexpr int kDuplicateKey = 40;   // the record would duplicate a unique key (errorKey())
inline constexpr int kInvalidName = 45;
inline constexpr int kLayoutMismatch = 47;  // stored layout differs from the declaration
inline constexpr int kAlreadyOpen = 52;
inline constexpr int kFileExists = 53;         // create() on a file that is there
inline constexpr int kInvalidRequest = 75;     // bad declaration, open mode, argument or key
inline constexpr int kBadValue = 76;           // a value does not fit its field, either way
inline constexpr int kUnknownCommand = 80;     // a driver command the driver does not know
inline constexpr int kDriverFailure = 90;      // anything else the driver met
inline constexpr int kRefusedByCallback = 91;  // a file callback refused the operation

// A short description of an error code, such as "the file is locked by another program".
std::string_view errorDescription(int code) noexcept;

// Key attribute bits.
inline constexpr unsigned kKeyDuplicates = 1;
inline constexpr unsigned kKeyOptional = 2;
inline constexpr unsigned kKeyNoCase = 4;
inline constexpr unsigned kKeyPrimary = 16;
inline constexpr unsigned kKeyIndex = 32;
inline constexpr unsigned kKeyAllBits =
    kKeyDuplicates | kKeyOptional | kKeyNoCase | kKeyPrimary | kKeyIndex;

// Open modes: an access in the low nibble, a share mode in the high one.
inline constexpr rt::BYTE kReadOnly = 0x00;
inline constexpr rt::BYTE kWriteOnly = 0x01;  // opened for reading and writing
inline constexpr rt::BYTE kReadWrite = 0x02;
inline constexpr rt::BYTE kDenyAll = 0x10;
inline constexpr rt::BYTE kDenyWrite = 0x20;
inline constexpr rt::BYTE kDenyRead = 0x30;
inline constexpr rt::BYTE kDenyNone = 0x40;
inline constexpr rt::BYTE kDefaultOpenMode = kReadWrite | kDenyNone;
// Whether a mode byte is one of the access and share combinations above (0x00 in
// the high nibble shares like deny none).
bool validOpenMode(rt::BYTE mode) noexcept;

// The value of a number field (LONG, SHORT, BYTE, packed decimal as its scaled
// integer); nullopt for a text field or a damaged decimal.
std::optional<std::int64_t> numberIn(const rt::FieldDesc& field, const void* record) noexcept;

// The stored row number that the driver gives a record; 0 is no record.
using RecordId = std::int64_t;

// The result of one operation: a code and, on failure, a detail text (may be empty).
struct Status {
    int code = kNoError;
    std::string detail;
    explicit operator bool() const noexcept { return code == kNoError; }
};

class File;

class Key {
public:
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    const std::string& name() const noexcept { return name_; }
    const std::string& fieldName() const noexcept { return fieldName_; }
    unsigned attributes() const noexcept { return attributes_; }
    bool unique() const noexcept { return !(attributes_ & (kKeyDuplicates | kKeyIndex)); }
    bool optional() const noexcept { return attributes_ & kKeyOptional; }
    bool caseInsensitive() const noexcept { return attributes_ & kKeyNoCase; }
    File& file() const noexcept { return *file_; }

    bool autoNumber() const noexcept { return autoNumber_; }
    void setAutoNumber(bool on) noexcept { autoNumber_ = on; }

    // The key's field in the file's layout; null when the layout has no field of
    // that name (the file then refuses to open).
    const rt::FieldDesc* field() const noexcept;
    // Whether a record's key value is null (zero or blank), so that an optional
    // key leaves the record out.
    bool isNull(const void* record) const noexcept;

private:
    friend class File;
    Key(File& file, std::string name, std::string fieldName, unsigned attributes);

    File* file_;
    std::string name_;
    std::string fieldName_;
    unsigned attributes_;
    int fieldIndex_;  // into the layout, -1 when there is no such field
    bool autoNumber_ = false;
};

class File {
public:
    // `buffer` holds `size` bytes laid out as `layout` says; both must outlive the file.
    File(std::string name, rt::FieldTable layout, void* buffer, std::size_t size);
    // A file over a record whose type declares its field table.
    template <class Record>
    File(std::string name, Record& buffer)
        : File(std::move(name), recordFields(static_cast<const Record*>(nullptr)), &buffer,
               sizeof(Record)) {}
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // ---- declaration (while the file is closed) ----
    // Declares a key; its reference stays valid as long as the file.
    Key& addKey(std::string name, std::string fieldName, unsigned attributes);
    const std::vector<std::unique_ptr<Key>>& keys() const noexcept { return keys_; }
    // Binds the file to a driver (which must outlive the file); a closed file may
    // be bound again. Driver commands sent before are forgotten.
    void bind(Driver& driver);
    Driver* driver() const noexcept { return driver_; }

    const std::string& name() const noexcept { return name_; }
    void setName(std::string name);  // refused (kAlreadyOpen) while open
    rt::FieldTable layout() const noexcept { return layout_; }
    void* buffer() const noexcept { return buffer_; }
    std::size_t recordSize() const noexcept { return size_; }

    // ---- use ----
    // Opens the data file with an access and share mode. With `createIfMissing`, a
    // file that does not exist is created first; a file that exists is never
    // created again, and one that cannot be opened as this layout is left as it is.
    bool open(rt::BYTE mode = kDefaultOpenMode, bool createIfMissing = false);
    // Creates the data file, empty; kFileExists when it is already there.
    bool create();
    void close() noexcept;
    bool isOpen() const noexcept;

    bool setStart(const Key& order);
    bool setStart();  // record order
    bool setEnd(const Key& order);
    bool setEnd();
    bool next();
    bool previous();
    // Reads the first record, in key order, whose key value equals the buffer's.
    bool get(const Key& key);
    bool add();
    bool put();
    bool del();
    // The number of records; -1 when it cannot be counted.
    std::int64_t records();
    // Sends a driver command such as "QUICKSCAN=on" and returns the driver's answer.
    std::string send(std::string_view command);

    // Registers a callback (which must outlive the token or the file); the token
    // removes it when dropped.
    [[nodiscard]] CallbackRegistration addCallback(FileCallbackInterface& callback);

    int error() const noexcept { return error_.code; }
    std::string errorText() const;  // description and detail of error()
    // The driver's detail of error() alone (such as "line 3, character 5: ..."); may be empty.
    const std::string& errorDetail() const noexcept { return error_.detail; }
    // The unique key an add or put would have duplicated (kDuplicateKey), else null.
    const Key* errorKey() const noexcept { return errorKey_; }

private:
    friend class View;
    DriverFile* driverFile() const noexcept { return handle_.get(); }
    // Records an operation's result as the file's last error; true on success.
    bool record(Status status, const Key* key = nullptr);
    // record(), answering the code recorded.
    int settle(Status status, const Key* key = nullptr) {
        record(std::move(status), key);
        return error_.code;
    }
    bool ok() const noexcept { return error_.code == kNoError; }
    // Checks the declarations; empty when they are sound, else what is wrong.
    std::string declarationProblem() const;
    bool usable();  // open and bound, else records kNotOpen
    bool positionAt(const Key* order, bool atEnd);
    bool step(bool forward);
    void dropCursors() noexcept;
    void closeUnreported() noexcept;

    bool hasCallbacks() const noexcept { return callbacks_ && !callbacks_->entries.empty(); }
    // Runs `op`, which does the operation, records its result and returns its
    // error code, between the callbacks (file_callback.h); `view` is the view it
    // is made through, if any.
    template <class Op>
    void reported(rt::LONG code, View* view, Op&& op) {
        if (!hasCallbacks()) {
            op();
            return;
        }
        using F = std::remove_reference_t<Op>;
        reportedCall(
            code, view, [](void* f) -> int { return (*static_cast<F*>(f))(); }, &op);
    }
    void reportedCall(rt::LONG code, View* view, int (*run)(void*), void* op);

    std::string name_;
    rt::FieldTable layout_;
    void* buffer_;
    std::size_t size_;
    std::vector<std::unique_ptr<Key>> keys_;
    Driver* driver_ = nullptr;
    std::unique_ptr<DriverFile> handle_;    // from bind() to the next bind or the end
    std::unique_ptr<DriverCursor> cursor_;  // the sequential position; null when unset
    std::vector<View*> views_;
    std::shared_ptr<detail::CallbackList> callbacks_;  // made by the first addCallback
    RecordId current_ = 0;
    Status error_;
    const Key* errorKey_ = nullptr;
};

}  // namespace files
