// In-memory queues: typed record lists with one record buffer.
//
// A Queue<Record> keeps its rows in order, numbered from 1. Operations move data
// between the rows and the record buffer (`buffer`), as the runtime's QUEUE does:
// get(n) copies row n into the buffer, add() appends a copy of the buffer, put()
// writes the buffer back over the row last got or added, del() removes that row.
// pointer() is the number of that row (0 when there is none).
//
// QueueBase erases the record type so that an operation can take "any queue": it
// gets, adds, puts, deletes, frees, sorts and clears through the same calls, reads
// the record buffer's bytes, and reads each row as text over the record's whole
// length: for a trivially copyable record that is its bytes; any other record type
// must provide `std::string_view text() const`. A queue that several threads use
// (shared_queue.h) is a QueueBase too; every call is then one step of the calling
// thread, with that thread's own buffer, current row and error.
//
// Decided once for every queue:
// - Positions below 1 or past the count fail with kEntryNotFound in lastError();
//   the buffer and the current row are then unchanged. A success leaves kNoError.
// - changes() moves with every add, put, delete, free and sort that succeeds; a get
//   does not move it. It is a number to compare, not to count with (it wraps).
// - sort() is stable: rows that compare equal keep their order. It leaves no order
//   behind; later adds append. The compare procedure gets nothing but the two
//   records, must not touch the queue it sorts, and must not throw.
// - clear() sets the buffer as a new record is: fixed strings blank, NUL-terminated
//   strings all NUL, numbers 0 (bytes no field describes are zeroed too).
//
// A record type that declares a field table (record_fields.h) lets any queue of it
// be read field by field through fields() and rowData().
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/runtime/record_fields.h"
#include "platform/runtime/types.h"

namespace rt {

// Error codes that queue operations leave in lastError().
inline constexpr int kNoError = 0;
inline constexpr int kEntryNotFound = 30;  // no such row, or no current row

// A compare procedure over two records: negative, 0 or positive.
using CompareProc = int (*)(const void*, const void*);

// Reading rows: the count, a row's text and, with a field table, its fields.
// Pointers and views into a row stay valid until the queue next changes.
class RowReader {
public:
    virtual ~RowReader() = default;
    virtual LONG records() const = 0;
    // Row n (1-based, must exist: std::out_of_range otherwise) as text over the
    // record's whole length.
    virtual std::string_view recordText(LONG n) const = 0;
    // The record's field table; empty when the record type declares none.
    virtual FieldTable fields() const noexcept { return {}; }
    // Row n's record (1-based, must exist), for reading fields through fields().
    virtual const void* rowData(LONG n) const {
        (void)n;
        return nullptr;
    }
};

class QueueBase : public RowReader {
public:
    // The current row's position (0 when there is none) and the last step's error.
    virtual LONG pointer() const = 0;
    virtual int lastError() const = 0;

    // The record's length in bytes and the record buffer's bytes, for a record of
    // values only (a copy can be compared with a row byte for byte); 0 and empty for
    // a record that owns memory.
    virtual std::size_t recordSize() const noexcept = 0;
    virtual std::span<std::byte> bufferBytes() = 0;

    // Copies row n into the buffer and makes it current.
    virtual bool get(LONG n) = 0;
    // Appends a copy of the buffer; it becomes the current row.
    virtual void add() = 0;
    // Inserts a copy of the buffer before row n (n below 1: first; past the end:
    // appended); it becomes the current row. A queue that only appends (a shared
    // queue) adds nothing for a row in the middle and returns false.
    virtual bool insertAt(LONG n) {
        if (n <= records()) return false;
        add();
        return true;
    }
    // Writes the buffer over the current row.
    virtual bool put() = 0;
    // Removes the current row.
    virtual bool del() = 0;
    // Removes every row; the buffer keeps its content.
    virtual void free() = 0;
    // Stable sort of the rows by `compare`.
    virtual void sort(CompareProc compare) = 0;
    virtual void clear() = 0;
    virtual LONG changes() const = 0;

    // Runs `read` with the rows held still, so that the count and the rows it reads
    // belong together. `read` may use the reader it gets and nothing else of the
    // queue. A plain queue hands itself. A list is read this way only on the thread
    // that owns its window, with the runtime's lock held: a queue's own lock is taken
    // after the runtime's, never the other way round.
    virtual void readRows(const std::function<void(const RowReader&)>& read) const { read(*this); }

    // Called after a change by the thread that made it (shared_queue.h). A plain
    // queue is changed only by its owner, who redraws on its own turn, so it calls
    // nothing; listen() gives 0 and unlisten(0) does nothing.
    using Listener = std::function<void()>;
    virtual int listen(Listener listener) {
        (void)listener;
        return 0;
    }
    virtual void unlisten(int id) { (void)id; }
};

// Clears a values-only record through its field table (see clear() above).
void clearRecord(FieldTable fields, std::span<std::byte> record) noexcept;

template <class Record>
concept HasFieldTable = requires(const Record* r) {
    { recordFields(r) } -> std::convertible_to<FieldTable>;
};

template <class Record>
FieldTable fieldTableOf() noexcept {
    if constexpr (HasFieldTable<Record>) {
        return recordFields(static_cast<const Record*>(nullptr));
    } else {
        return {};
    }
}

// A record whose bytes are its value.
template <class Record>
inline constexpr bool kValuesOnly = std::is_trivially_copyable_v<Record>;

// A cleared record: through its field table when it has one, else value-initialised.
template <class Record>
const Record& blankRecord() noexcept {
    static const Record blank = [] {
        Record r{};
        if constexpr (kValuesOnly<Record> && HasFieldTable<Record>)
            clearRecord(fieldTableOf<Record>(), {reinterpret_cast<std::byte*>(&r), sizeof(Record)});
        return r;
    }();
    return blank;
}

template <class Record>
class Queue : public QueueBase {
public:
    Record buffer{};

    FieldTable fields() const noexcept override { return fieldTableOf<Record>(); }
    const void* rowData(LONG n) const override { return &rows_.at(index(n)); }

    LONG records() const noexcept override { return static_cast<LONG>(rows_.size()); }
    LONG pointer() const noexcept override { return pointer_; }
    int lastError() const noexcept override { return error_; }
    LONG changes() const noexcept override { return static_cast<LONG>(changes_); }

    std::string_view recordText(LONG n) const override {
        const Record& r = rows_.at(index(n));
        if constexpr (kValuesOnly<Record>) {
            return {reinterpret_cast<const char*>(&r), sizeof(Record)};
        } else {
            return r.text();
        }
    }

    std::size_t recordSize() const noexcept override {
        return kValuesOnly<Record> ? sizeof(Record) : 0;
    }
    std::span<std::byte> bufferBytes() override {
        if constexpr (kValuesOnly<Record>) {
            return {reinterpret_cast<std::byte*>(&buffer), sizeof(Record)};
        } else {
            return {};
        }
    }

    // Copies row n into the buffer. Out of range: buffer unchanged, kEntryNotFound.
    bool get(LONG n) override {
        if (!valid(n)) return fail();
        buffer = rows_[index(n)];
        pointer_ = n;
        return ok();
    }
    // Appends a copy of the buffer; it becomes the current row.
    void add() override {
        rows_.push_back(buffer);
        pointer_ = records();
        changed();
        ok();
    }
    bool insertAt(LONG n) override {
        add(n);
        return true;
    }
    // Inserts a copy of the buffer before row n; n past the end appends, n below 1 inserts first.
    void add(LONG n) {
        if (n < 1) n = 1;
        if (n > records()) return add();
        rows_.insert(rows_.begin() + index(n), buffer);
        pointer_ = n;
        changed();
        ok();
    }
    // Writes the buffer over the current row.
    bool put() override {
        if (!valid(pointer_)) return fail();
        rows_[index(pointer_)] = buffer;
        changed();
        return ok();
    }
    // Removes the current row; the pointer then names the row that took its place
    // only by number, as in the runtime (the next get decides what is current).
    bool del() override {
        if (!valid(pointer_)) return fail();
        rows_.erase(rows_.begin() + index(pointer_));
        changed();
        return ok();
    }
    // Removes every row; the buffer keeps its content.
    void free() noexcept override {
        rows_.clear();
        pointer_ = 0;
        changed();
        error_ = kNoError;
    }
    // The current row stays the one at the current position (a sort moves rows, not
    // the pointer), as in the runtime.
    void sort(CompareProc compare) override {
        std::stable_sort(
            rows_.begin(), rows_.end(),
            [compare](const Record& a, const Record& b) noexcept { return compare(&a, &b) < 0; });
        changed();
        ok();
    }
    void clear() override { buffer = blankRecord<Record>(); }

    // Direct row access for the platform layer (1-based, must exist).
    Record& row(LONG n) { return rows_.at(index(n)); }
    const Record& row(LONG n) const { return rows_.at(index(n)); }
    void reserve(std::size_t n) { rows_.reserve(n); }
    // Appends a default row without touching the buffer and returns it.
    Record& emplace() {
        rows_.emplace_back();
        pointer_ = records();
        changed();
        return rows_.back();
    }
    // Appends a row without touching the buffer.
    void push(Record r) {
        rows_.push_back(std::move(r));
        pointer_ = records();
        changed();
    }

private:
    static std::size_t index(LONG n) noexcept { return static_cast<std::size_t>(n) - 1; }
    bool valid(LONG n) const noexcept { return n >= 1 && n <= records(); }
    bool ok() noexcept {
        error_ = kNoError;
        return true;
    }
    bool fail() noexcept {
        error_ = kEntryNotFound;
        return false;
    }
    void changed() noexcept { ++changes_; }

    std::vector<Record> rows_;
    LONG pointer_ = 0;
    int error_ = kNoError;
    ULONG changes_ = 0;
};

// ---- Keyed access ------------------------------------------------------------------
// A key is one or two fields of the record, named by member pointers, and the buffer
// holds the key to look for or to place. Fields compare in the platform's string
// order: fixed strings byte by byte as unsigned bytes, the shorter counting as padded
// with blanks, so trailing blanks never matter and case does; numbers by value.
//
// addByKey(q, &R::a [, &R::b]) inserts a copy of the buffer at its key's place in
// ascending order, after every row whose key is not greater: rows with equal keys
// stay in the order they came. It takes the queue to be in that order already, as
// only these inserts keep it. The new row becomes the current one.
//
// getByKey(q, &R::a [, &R::b]) gets the first row whose key fields equal the
// buffer's (exact; trailing blanks ignored). Without one it fails with
// kEntryNotFound, and the buffer and the current row stay as they were.

namespace detail {

// Fields are read by copy: a field of a packed record may sit at any address.
template <class T>
T loadField(const T* at) noexcept {
    T v;
    std::memcpy(static_cast<void*>(&v), at, sizeof v);
    return v;
}
template <class T>
int keyCompare(const T* a, const T* b) noexcept {
    const T x = loadField(a), y = loadField(b);
    return x < y ? -1 : (y < x ? 1 : 0);
}
// Both fields are padded with blanks to the same width, so their bytes decide.
template <std::size_t N>
int keyCompare(const FixedString<N>* a, const FixedString<N>* b) noexcept {
    return std::memcmp(a->data, b->data, N);
}
template <class T>
bool keyEqual(const T* a, const T* b) noexcept {
    return loadField(a) == loadField(b);
}
template <std::size_t N>
bool keyEqual(const FixedString<N>* a, const FixedString<N>* b) noexcept {
    return a->data[0] == b->data[0] && std::memcmp(a->data, b->data, N) == 0;
}

}  // namespace detail

template <class Record, class... Field>
void addByKey(Queue<Record>& q, Field Record::*... key) {
    static_assert(sizeof...(Field) == 1 || sizeof...(Field) == 2, "a key of one or two fields");
    const Record& b = q.buffer;
    // Binary search for the first row whose key is greater than the buffer's.
    LONG low = 1, high = q.records() + 1;
    while (low < high) {
        const LONG mid = low + (high - low) / 2;
        const Record& r = q.row(mid);
        int c = 0;
        ((c = c != 0 ? c : detail::keyCompare(&(r.*key), &(b.*key))), ...);
        if (c <= 0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    q.add(low);
}

template <class Record, class F>
bool getByKey(Queue<Record>& q, F Record::*key) {
    const LONG n = q.records();
    if (n > 0) {
        const F want = detail::loadField(&(q.buffer.*key));
        const Record* rows = &q.row(1);  // the rows lie in one array
        for (LONG i = 0; i < n; ++i)
            if (detail::keyEqual(&(rows[i].*key), &want)) return q.get(i + 1);
    }
    return q.get(0);  // no row 0: fails with kEntryNotFound and changes nothing
}

template <class Record, class F, class G>
bool getByKey(Queue<Record>& q, F Record::*first, G Record::*second) {
    const LONG n = q.records();
    if (n > 0) {
        const F want1 = detail::loadField(&(q.buffer.*first));
        const G want2 = detail::loadField(&(q.buffer.*second));
        const Record* rows = &q.row(1);
        for (LONG i = 0; i < n; ++i)
            if (detail::keyEqual(&(rows[i].*first), &want1) &&
                detail::keyEqual(&(rows[i].*second), &want2))
                return q.get(i + 1);
    }
    return q.get(0);
}

}  // namespace rt
