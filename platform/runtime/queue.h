// In-memory queues: typed record lists with one record buffer.
//
// A Queue<Record> keeps its rows in order, numbered from 1. Operations move data
// between the rows and the record buffer (`buffer`), as the runtime's QUEUE does:
// get(n) copies row n into the buffer, add() appends a copy of the buffer, put()
// writes the buffer back over the row last got or added, del() removes that row.
// pointer() is the number of that row (0 when there is none).
//
// QueueBase erases the record type so that an operation can take "any queue" and
// read each record as text over the record's whole length: for a trivially
// copyable record that is its bytes; any other record type must provide
// `std::string_view text() const`.
//
// A record type that declares a field table (record_fields.h) lets any queue of it
// be read field by field through QueueBase::fields() and rowData().
#pragma once

#include <concepts>
#include <cstring>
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

class QueueBase {
public:
    virtual ~QueueBase() = default;
    virtual LONG records() const noexcept = 0;
    // Row n (1-based, must exist) as text over the record's whole length.
    virtual std::string_view recordText(LONG n) const = 0;
    LONG pointer() const noexcept { return pointer_; }
    int lastError() const noexcept { return error_; }
    // The record's field table; empty when the record type declares none.
    virtual FieldTable fields() const noexcept { return {}; }
    // Row n's record (1-based, must exist), for reading fields through fields().
    virtual const void* rowData(LONG n) const {
        (void)n;
        return nullptr;
    }

protected:
    LONG pointer_ = 0;
    int error_ = kNoError;
};

template <class Record>
concept HasFieldTable = requires(const Record* r) {
    { recordFields(r) } -> std::convertible_to<FieldTable>;
};

template <class Record>
class Queue : public QueueBase {
public:
    Record buffer{};

    FieldTable fields() const noexcept override {
        if constexpr (HasFieldTable<Record>) {
            return recordFields(static_cast<const Record*>(nullptr));
        } else {
            return {};
        }
    }
    const void* rowData(LONG n) const override { return &rows_.at(index(n)); }

    LONG records() const noexcept override { return static_cast<LONG>(rows_.size()); }

    std::string_view recordText(LONG n) const override {
        const Record& r = rows_.at(index(n));
        if constexpr (std::is_trivially_copyable_v<Record>) {
            return {reinterpret_cast<const char*>(&r), sizeof(Record)};
        } else {
            return r.text();
        }
    }

    // Copies row n into the buffer. Out of range: buffer unchanged, kEntryNotFound.
    bool get(LONG n) {
        if (!valid(n)) return fail();
        buffer = rows_[index(n)];
        pointer_ = n;
        return ok();
    }
    // Appends a copy of the buffer; it becomes the current row.
    void add() {
        rows_.push_back(buffer);
        pointer_ = records();
        ok();
    }
    // Inserts a copy of the buffer before row n; n past the end appends, n below 1 inserts first.
    void add(LONG n) {
        if (n < 1) n = 1;
        if (n > records()) return add();
        rows_.insert(rows_.begin() + index(n), buffer);
        pointer_ = n;
        ok();
    }
    // Writes the buffer over the current row.
    bool put() {
        if (!valid(pointer_)) return fail();
        rows_[index(pointer_)] = buffer;
        return ok();
    }
    // Removes the current row; the pointer then names the row that took its place
    // only by number, as in the runtime (the next get decides what is current).
    bool del() {
        if (!valid(pointer_)) return fail();
        rows_.erase(rows_.begin() + index(pointer_));
        return ok();
    }
    // Removes every row; the buffer keeps its content.
    void free() noexcept {
        rows_.clear();
        pointer_ = 0;
        error_ = kNoError;
    }

    // Direct row access for the platform layer (1-based, must exist).
    Record& row(LONG n) { return rows_.at(index(n)); }
    const Record& row(LONG n) const { return rows_.at(index(n)); }
    void reserve(std::size_t n) { rows_.reserve(n); }
    // Appends a default row without touching the buffer and returns it.
    Record& emplace() {
        rows_.emplace_back();
        pointer_ = records();
        return rows_.back();
    }
    // Appends a row without touching the buffer.
    void push(Record r) {
        rows_.push_back(std::move(r));
        pointer_ = records();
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

    std::vector<Record> rows_;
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
    return std::memcmp(a->data, b->data, N) == 0;
}

}  // namespace detail

template <class Record, class... Field>
requires(sizeof...(Field) == 1 || sizeof...(Field) == 2) void addByKey(Queue<Record>& q,
                                                                       Field Record::*... key) {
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

template <class Record, class... Field>
requires(sizeof...(Field) == 1 || sizeof...(Field) == 2) bool getByKey(Queue<Record>& q,
                                                                       Field Record::*... key) {
    const Record& b = q.buffer;
    const LONG n = q.records();
    for (LONG i = 1; i <= n; ++i) {
        const Record& r = q.row(i);
        if ((detail::keyEqual(&(r.*key), &(b.*key)) && ...)) return q.get(i);
    }
    return q.get(0);  // no row 0: fails with kEntryNotFound and changes nothing
}

}  // namespace rt
