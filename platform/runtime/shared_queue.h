// A queue that the threads of a process share.
//
// SharedQueue<Record> keeps one list of rows for the process and, for each thread
// that uses it, that thread's own record buffer, error code and current row. Every
// call is one step taken under the queue's one lock (get, add, put, delete, free,
// sort, a read of rows as text, a list's read of its rows in view; the count is
// published under it and read without it), so no step sees a row half written, and
// no step touches another thread's buffer: a thread reads and fills its buffer
// freely between steps.
//
// The current row is kept by its identity, not its position:
// - get(n) makes row n current; add() appends the buffer and makes the new row
//   current.
// - put() writes over the current row wherever other threads' sorts, adds and
//   deletes have moved it; del() removes it wherever it is. When another thread
//   has deleted it (or freed the queue), both store nothing and fail with
//   kEntryNotFound.
// - pointer() is the position the current row has now; after the thread's own
//   del(), the position the row had; 0 when there is none or another thread
//   deleted it.
// A thread's buffer is blank the first time it uses the queue (cleared as
// QueueBase::clear() says) and keeps one address while the thread lives, so a
// form's entries can bind to it. A thread's side is dropped when the thread ends.
//
// Rows carry a 64-bit identity beside the record, in blocks of rows: no node per
// row, and growing the queue never copies the rows already there.
//
// A change (add, put, delete, free, sort) moves changes() and then calls every
// listener (QueueBase::listen), on the changing thread, after the lock is let go.
// A listener may still be called once by a change that began before unlisten()
// returned, so it must find what it marks rather than hold it.
//
// A compare procedure runs inside the lock, and readRows' reader only there: using
// the queue from either is runtime error kQueueReentered, not a deadlock.
// Records must be values only (trivially copyable).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/runtime/queue.h"

namespace rt {

// The queue was used from inside its own sort's compare procedure or row read.
inline constexpr int kQueueReentered = 413;

namespace detail {

// One thread's side of one shared queue.
struct SharedSlot {
    virtual ~SharedSlot() = default;
    std::uint64_t current = 0;  // identity of the current row; 0 none
    LONG seenAt = 0;            // the position it was last found at
    ULONG seenMoves = 0;        // the queue's moves then
    LONG deletedAt = 0;         // after this thread's own del(): where the row was
    int error = kNoError;
};

// Rows in blocks of a fixed count: positions are computed, and growing allocates
// one more block without moving the rows already stored.
template <class Row>
class RowBlocks {
public:
    static constexpr std::size_t kPerBlock =
        sizeof(Row) >= 65536 ? 1 : 65536 / sizeof(Row);  // about 64 KiB a block

    std::size_t size() const noexcept { return size_; }
    Row& operator[](std::size_t i) noexcept { return blocks_[i / kPerBlock][i % kPerBlock]; }
    const Row& operator[](std::size_t i) const noexcept {
        return blocks_[i / kPerBlock][i % kPerBlock];
    }
    void push_back(const Row& r) {
        if (size_ == blocks_.size() * kPerBlock)
            blocks_.push_back(std::make_unique_for_overwrite<Row[]>(kPerBlock));
        (*this)[size_++] = r;
    }
    // Removes row i; the rows after it move up by one.
    void erase(std::size_t i) noexcept {
        // `i` is the hole; each pass closes it within one block and, when rows follow
        // in the next block, moves the hole to that block's first row.
        while (i + 1 < size_) {
            const std::size_t blockEnd = std::min(size_, (i / kPerBlock + 1) * kPerBlock);
            Row* at = &(*this)[i];
            std::memmove(static_cast<void*>(at), at + 1, (blockEnd - i - 1) * sizeof(Row));
            if (blockEnd < size_) (*this)[blockEnd - 1] = (*this)[blockEnd];
            i = blockEnd;
        }
        --size_;
        if (blocks_.size() * kPerBlock - size_ > kPerBlock) blocks_.pop_back();
    }
    void clear() noexcept {
        blocks_.clear();
        size_ = 0;
    }
    // Copies every row out, in order, and back.
    void copyTo(std::vector<Row>& out) const {
        out.clear();
        out.reserve(size_);
        for (std::size_t b = 0; b * kPerBlock < size_; ++b) {
            const std::size_t n = std::min(kPerBlock, size_ - b * kPerBlock);
            out.insert(out.end(), blocks_[b].get(), blocks_[b].get() + n);
        }
    }
    void copyFrom(const std::vector<Row>& in) noexcept {
        for (std::size_t b = 0; b * kPerBlock < size_; ++b) {
            const std::size_t n = std::min(kPerBlock, size_ - b * kPerBlock);
            std::memcpy(static_cast<void*>(blocks_[b].get()), in.data() + b * kPerBlock,
                        n * sizeof(Row));
        }
    }
    // Bytes held: the blocks and their index.
    std::size_t bytes() const noexcept {
        return blocks_.size() * kPerBlock * sizeof(Row) +
               blocks_.capacity() * sizeof(std::unique_ptr<Row[]>);
    }

private:
    std::vector<std::unique_ptr<Row[]>> blocks_;
    std::size_t size_ = 0;
};

}  // namespace detail

// What every shared queue has whatever its record: the lock, the threads' sides,
// the change count and the listeners.
class SharedQueueBase : public QueueBase {
public:
    ~SharedQueueBase() override;
    SharedQueueBase(const SharedQueueBase&) = delete;
    SharedQueueBase& operator=(const SharedQueueBase&) = delete;

    int lastError() const override { return slot().error; }
    LONG changes() const noexcept override {
        return static_cast<LONG>(changes_.load(std::memory_order_relaxed));
    }
    int listen(Listener listener) override;
    void unlisten(int id) override;

protected:
    SharedQueueBase();

    // The calling thread's side, made (by makeSlot) the first time it asks.
    detail::SharedSlot& slot() const;
    virtual std::unique_ptr<detail::SharedSlot> makeSlot() const = 0;

    // A step: raises kQueueReentered when the calling thread is inside this
    // queue's sort or row read, then holds the lock.
    std::unique_lock<std::mutex> step() const;
    // Marks the calling thread as inside this queue (a sort or a row read).
    class Inside {
    public:
        explicit Inside(const SharedQueueBase& q) noexcept;
        ~Inside();
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;

    private:
        const SharedQueueBase* previous_;
    };

    // Under the lock: counts a change and takes the listeners to call.
    std::shared_ptr<const std::vector<std::pair<int, Listener>>> changedLocked() noexcept;
    // After the lock: calls them.
    static void notify(const std::shared_ptr<const std::vector<std::pair<int, Listener>>>& ls);

    mutable std::mutex mutex_;
    ULONG moves_ = 0;  // under the lock: moved by every step that moves or removes rows

private:
    friend struct SharedQueueThreads;
    void dropSlot(std::uint64_t thread) noexcept;

    std::uint64_t serial_;
    mutable std::unordered_map<std::uint64_t, std::unique_ptr<detail::SharedSlot>> slots_;
    std::atomic<ULONG> changes_{0};
    std::shared_ptr<const std::vector<std::pair<int, Listener>>> listeners_;
    int nextListener_ = 1;
};

template <class Record>
class SharedQueue final : public SharedQueueBase {
    static_assert(kValuesOnly<Record>, "a shared queue holds records of values only");

public:
    SharedQueue() = default;

    // The calling thread's record buffer.
    Record& buffer() const { return typedSlot().buffer; }

    FieldTable fields() const noexcept override { return fieldTableOf<Record>(); }
    std::size_t recordSize() const noexcept override { return sizeof(Record); }
    std::span<std::byte> bufferBytes() override {
        return {reinterpret_cast<std::byte*>(&buffer()), sizeof(Record)};
    }
    void clear() override { clearBuffer(buffer()); }

    // The count as the last step left it: it is kept beside the rows under the lock,
    // so reading it needs no lock of its own.
    LONG records() const noexcept override { return published_.load(std::memory_order_acquire); }
    // A copy of row n, kept in the calling thread's side until its next read.
    std::string_view recordText(LONG n) const override {
        return {static_cast<const char*>(rowData(n)), sizeof(Record)};
    }
    const void* rowData(LONG n) const override {
        Slot& s = typedSlot();
        auto lock = step();
        s.copy = rows_[checked(n)].record;
        return &s.copy;
    }

    LONG pointer() const override {
        Slot& s = typedSlot();
        auto lock = step();
        if (s.current == 0) return s.deletedAt;
        return locate(s);
    }

    bool get(LONG n) override {
        Slot& s = typedSlot();
        auto lock = step();
        if (n < 1 || n > count()) return fail(s);
        const Row& r = rows_[index(n)];
        s.buffer = r.record;
        stand(s, r.id, n);
        return ok(s);
    }
    void add() override {
        Slot& s = typedSlot();
        auto lock = step();
        rows_.push_back({s.buffer, nextId_});
        publish();
        stand(s, nextId_++, count());
        ok(s);
        auto ls = changedLocked();
        lock.unlock();
        notify(ls);
    }
    bool put() override {
        Slot& s = typedSlot();
        auto lock = step();
        const LONG at = locate(s);
        if (at == 0) return fail(s);
        rows_[index(at)].record = s.buffer;
        ok(s);
        auto ls = changedLocked();
        lock.unlock();
        notify(ls);
        return true;
    }
    bool del() override {
        Slot& s = typedSlot();
        auto lock = step();
        const LONG at = locate(s);
        if (at == 0) return fail(s);
        rows_.erase(index(at));
        publish();
        ++moves_;
        s.current = 0;
        s.deletedAt = at;
        ok(s);
        auto ls = changedLocked();
        lock.unlock();
        notify(ls);
        return true;
    }
    void free() override {
        Slot& s = typedSlot();
        auto lock = step();
        rows_.clear();
        publish();
        ++moves_;
        s.current = 0;
        s.deletedAt = 0;
        ok(s);
        auto ls = changedLocked();
        lock.unlock();
        notify(ls);
    }
    void sort(CompareProc compare) override {
        Slot& s = typedSlot();
        auto lock = step();
        {
            Inside inside(*this);
            std::vector<Row> all;
            rows_.copyTo(all);
            std::stable_sort(all.begin(), all.end(),
                             [compare](const Row& a, const Row& b) noexcept {
                                 return compare(&a.record, &b.record) < 0;
                             });
            rows_.copyFrom(all);
        }
        ++moves_;
        ok(s);
        auto ls = changedLocked();
        lock.unlock();
        notify(ls);
    }

    void readRows(const std::function<void(const RowReader&)>& read) const override {
        auto lock = step();
        Inside inside(*this);
        const Held held(*this);
        read(held);
    }

    // Bytes the rows take (blocks and their index), for measuring.
    std::size_t rowBytes() const {
        auto lock = step();
        return rows_.bytes();
    }

private:
    struct Row {
        Record record;
        std::uint64_t id;
    };
    struct Slot : detail::SharedSlot {
        Record buffer;
        Record copy;  // the last row read through rowData or recordText
    };

    // The rows as they are, for a read inside readRows.
    class Held final : public RowReader {
    public:
        explicit Held(const SharedQueue& q) noexcept : q_(q) {}
        LONG records() const noexcept override { return q_.count(); }
        std::string_view recordText(LONG n) const override {
            return {reinterpret_cast<const char*>(&q_.rows_[q_.checked(n)].record), sizeof(Record)};
        }
        FieldTable fields() const noexcept override { return q_.fields(); }
        const void* rowData(LONG n) const override { return &q_.rows_[q_.checked(n)].record; }

    private:
        const SharedQueue& q_;
    };

    static void clearBuffer(Record& r) noexcept { r = blankRecord<Record>(); }
    std::unique_ptr<detail::SharedSlot> makeSlot() const override {
        auto s = std::make_unique<Slot>();
        clearBuffer(s->buffer);
        return s;
    }
    Slot& typedSlot() const { return static_cast<Slot&>(slot()); }

    LONG count() const noexcept { return static_cast<LONG>(rows_.size()); }
    void publish() noexcept { published_.store(count(), std::memory_order_release); }
    static std::size_t index(LONG n) noexcept { return static_cast<std::size_t>(n) - 1; }
    std::size_t checked(LONG n) const {
        if (n < 1 || n > count()) throw std::out_of_range("no such row in the queue");
        return index(n);
    }
    void stand(Slot& s, std::uint64_t id, LONG at) const noexcept {
        s.current = id;
        s.seenAt = at;
        s.seenMoves = moves_;
        s.deletedAt = 0;
    }
    static bool ok(Slot& s) noexcept {
        s.error = kNoError;
        return true;
    }
    static bool fail(Slot& s) noexcept {
        s.error = kEntryNotFound;
        return false;
    }

    // Under the lock: the current row's position now, 0 when it is gone. Nothing
    // has moved when the moves count is the one last seen; otherwise the search
    // starts where the row was, since deletes move it by a little and adds not at
    // all.
    LONG locate(Slot& s) const noexcept {
        if (s.current == 0) return 0;
        const LONG n = count();
        if (s.seenMoves == moves_ && s.seenAt >= 1 && s.seenAt <= n) return s.seenAt;
        const LONG from = std::clamp<LONG>(s.seenAt, 1, std::max<LONG>(n, 1));
        for (LONG d = 0; from - d >= 1 || from + d <= n; ++d) {
            for (LONG at : {from - d, from + d}) {
                if (at < 1 || at > n || rows_[index(at)].id != s.current) continue;
                s.seenAt = at;
                s.seenMoves = moves_;
                return at;
            }
        }
        s.current = 0;  // identities are never given twice: it is gone for good
        s.deletedAt = 0;
        return 0;
    }

    detail::RowBlocks<Row> rows_;
    std::atomic<LONG> published_{0};
    std::uint64_t nextId_ = 1;
};

}  // namespace rt
