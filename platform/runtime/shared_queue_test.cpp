// SharedQueue: one list of rows, and per thread its own buffer, error and current
// row kept by identity. Interleavings of two threads are driven one step at a time;
// a stress run mixes every step on several threads while a list over the queue redraws.
#include "platform/runtime/shared_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/fixed_string.h"
#include "platform/runtime/display.h"
#include "platform/runtime/runtime_error.h"
#include "platform/runtime/window.h"
#include "platform/runtime/window_def.h"

namespace {

using rt::LONG;
using Ids = std::vector<LONG>;

// Runs one queue from the test thread and a helper thread. A test gets a row, hands the helper a
// closure and then puts or deletes, so each interleaving has one fixed order. Results are read
// back through readRows and compared with expected row numbers, positions and errors. The last
// test gives up the fixed order: four workers run freely, each keeps a tally of its own rows, and
// the queue must match the tallies once all are joined.
struct Row {
    LONG number;
    LONG edits;
    rt::FixedString<12> text;  // always the decimal text of `edits`
};
inline constexpr rt::FieldDesc kRowFields[] = {
    rt::fieldOf<LONG>("R:NUMBER", offsetof(Row, number)),
    rt::fieldOf<LONG>("R:EDITS", offsetof(Row, edits)),
    rt::fieldOf<rt::FixedString<12>>("R:TEXT", offsetof(Row, text)),
};
[[maybe_unused]] rt::FieldTable recordFields(const Row*) {
    return kRowFields;
}

using Queue = rt::SharedQueue<Row>;

// The text "0" agrees with the zero edits, so a row just added already passes the comparison the
// watching display makes.
Row fresh(LONG number) {
    Row r;
    r.number = number;
    r.edits = 0;
    r.text = "0";
    return r;
}

// Two comparisons instead of a subtraction, which could overflow. For 1 against 4 it gives 1 - 0 =
// 1, so 1 goes after 4.
int byNumberDown(const void* a, const void* b) {
    const LONG x = static_cast<const Row*>(a)->number, y = static_cast<const Row*>(b)->number;
    return (x < y) - (x > y);
}
int byNumberUp(const void* a, const void* b) {
    return -byNumberDown(a, b);
}

// A second thread that runs one step when told and returns when it is done.
class Other {
public:
    Other() : thread_([this] { loop(); }) {}
    // The flag is set under the mutex so that the loop cannot miss it between testing its
    // condition and going to sleep. The lock must be released before the join, because the loop
    // needs it to wake up and leave.
    ~Other() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    // Blocks until the step has finished, so a step may capture the caller's locals by reference,
    // and what it writes there can be read right after the return without another lock.
    void run(std::function<void()> step) {
        std::unique_lock<std::mutex> lock(m_);
        job_ = std::move(step);
        cv_.notify_all();
        cv_.wait(lock, [this] { return !job_; });
    }

private:
    void loop() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            cv_.wait(lock, [this] { return stop_ || job_; });
            if (stop_) return;
            // The step runs with the mutex held while the caller sleeps in run, so a step must not
            // call run on the same object.
            job_();
            // An empty job is the signal run waits for. Clearing it also destroys the closure
            // before the caller goes on.
            job_ = nullptr;
            cv_.notify_all();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::function<void()> job_;
    bool stop_ = false;
    // Declared last because members are initialized in declaration order: the loop starts at once
    // and uses the mutex, the condition variable, the job and the stop flag.
    std::thread thread_;
};

class SharedQueueTest : public ::testing::Test {
protected:
    // Goes through the calling thread's buffer, so it overwrites what that buffer held and makes
    // the new row the current one.
    void add(LONG number) {
        q.buffer() = fresh(number);
        q.add();
    }
    // Row positions count from 1. The numbers are copied out inside the callback, which must not
    // call the queue itself: that ends in a runtime error.
    Ids numbers() const {
        Ids out;
        q.readRows([&](const rt::RowReader& rows) {
            for (LONG n = 1; n <= rows.records(); ++n)
                out.push_back(static_cast<const Row*>(rows.rowData(n))->number);
        });
        return out;
    }
    // Gives -1 when no row has the number, so a check for "at most 0" accepts both a row that is
    // gone and one never edited.
    LONG editsOf(LONG number) const {
        LONG edits = -1;
        q.readRows([&](const rt::RowReader& rows) {
            for (LONG n = 1; n <= rows.records(); ++n) {
                const Row* r = static_cast<const Row*>(rows.rowData(n));
                if (r->number == number) edits = r->edits;
            }
        });
        return edits;
    }

    Queue q;
    // Declared after the queue, so it is destroyed first and its thread is joined while the queue
    // still exists.
    Other other;
};

TEST_F(SharedQueueTest, EachThreadHasItsOwnBlankBufferAtOneAddress) {
    add(1);
    add(2);
    ASSERT_TRUE(q.get(2));
    Row* mine = &q.buffer();
    Row* theirs = nullptr;
    bool blank = false;
    other.run([&] {
        theirs = &q.buffer();
        blank = q.buffer().number == 0 && q.buffer().text == "";
        EXPECT_EQ(q.pointer(), 0) << "no current row before its first step";
        EXPECT_TRUE(q.get(1));
        // This failure must leave row 1 in the helper's buffer and the error on the helper's side;
        // the second run checks both.
        EXPECT_FALSE(q.get(7));
    });
    EXPECT_NE(mine, theirs);
    EXPECT_TRUE(blank);
    EXPECT_EQ(&q.buffer(), mine) << "the same address on every call";
    EXPECT_EQ(q.buffer().number, 2) << "the other thread's get filled its own buffer";
    EXPECT_EQ(q.pointer(), 2);
    EXPECT_EQ(q.lastError(), 0) << "the other thread's failed get is its own error";
    other.run([&] {
        EXPECT_EQ(q.lastError(), 30);
        EXPECT_EQ(q.buffer().number, 1);
        EXPECT_EQ(&q.buffer(), theirs);
    });
}

// This thread gets row 2 of 1..4 and edits it; the other thread does something; then
// this thread puts (or deletes).
TEST_F(SharedQueueTest, APutLandsOnTheRowGotWhateverTheOtherThreadDid) {
    const struct {
        const char* between;
        std::function<void(Queue&)> step;
        bool stored;
        LONG pointerAfter;  // before this thread's put
        Ids rowsAfter;      // after this thread's put
    } cases[] = {
        {"nothing", [](Queue&) {}, true, 2, {1, 2, 3, 4}},
        {"a sort", [](Queue& x) { x.sort(byNumberDown); }, true, 3, {4, 3, 2, 1}},
        {"an add", [](Queue& x) { x.buffer() = fresh(9), x.add(); }, true, 2, {1, 2, 3, 4, 9}},
        {"a delete before it", [](Queue& x) { x.get(1), x.del(); }, true, 1, {2, 3, 4}},
        {"a delete after it", [](Queue& x) { x.get(3), x.del(); }, true, 2, {1, 2, 4}},
        {"a delete of it", [](Queue& x) { x.get(2), x.del(); }, false, 0, {1, 3, 4}},
        {"a delete of it and an add of the same record",
         [](Queue& x) {
             // The helper's buffer still holds record 2 after the delete, so the add appends an
             // equal record. It is a different row all the same, and the first thread's put must
             // fail instead of landing on it.
             x.get(2), x.del();
             x.add();
         },
         false,
         0,
         {1, 3, 4, 2}},
        {"a free", [](Queue& x) { x.free(); }, false, 0, {}},
        {"a sort, a delete before it and an add",
         [](Queue& x) {
             // The sort gives 4, 3, 2, 1; deleting the first leaves 3, 2, 1; the add makes 3, 2,
             // 1, 8. Row 2 ends at position 2, where it began, though everything around it moved.
             x.sort(byNumberDown);
             x.get(1), x.del();
             x.buffer() = fresh(8), x.add();
         },
         true,
         2,
         {3, 2, 1, 8}},
        {"a get and put of the same row",
         [](Queue& x) {
             // The helper stores 50 edits first, then this thread stores 7 from its older copy.
             // The later put wins whole; an intervening change does not make it fail.
             x.get(2);
             x.buffer().edits = 50;
             x.put();
         },
         true,
         2,
         {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("between get and put: ") + c.between);
        // Each case starts again from rows 1 to 4 with no edits, so the expected positions do not
        // depend on earlier cases.
        q.free();
        for (LONG n : {1, 2, 3, 4}) add(n);
        ASSERT_TRUE(q.get(2));
        q.buffer().edits = 7;
        q.buffer().text = "7";
        other.run([&] { c.step(q); });
        EXPECT_EQ(q.pointer(), c.pointerAfter);
        EXPECT_EQ(q.put(), c.stored);
        EXPECT_EQ(q.lastError(), c.stored ? 0 : 30);
        EXPECT_EQ(numbers(), c.rowsAfter);
        // Asked again after the put: neither storing the row nor reading the rows moves the
        // current row, and a lost row stays at 0.
        EXPECT_EQ(q.pointer(), c.pointerAfter);
        if (c.stored) {
            EXPECT_EQ(editsOf(2), 7) << "the edit landed on customer 2";
        }
        for (LONG n : {1, 3, 4, 8, 9}) EXPECT_LE(editsOf(n), 0) << "customer " << n << " untouched";
    }
}

TEST_F(SharedQueueTest, ADeleteRemovesTheRowGotWhateverTheOtherThreadDid) {
    const struct {
        const char* between;
        std::function<void(Queue&)> step;
        bool deleted;
        LONG pointerAfter;  // after this thread's delete
        Ids rowsAfter;
    } cases[] = {
        {"nothing", [](Queue&) {}, true, 2, {1, 3, 4}},
        {"a sort", [](Queue& x) { x.sort(byNumberDown); }, true, 3, {4, 3, 1}},
        {"a delete before it", [](Queue& x) { x.get(1), x.del(); }, true, 1, {3, 4}},
        {"a delete of it", [](Queue& x) { x.get(2), x.del(); }, false, 0, {1, 3, 4}},
        {"an add", [](Queue& x) { x.buffer() = fresh(9), x.add(); }, true, 2, {1, 3, 4, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("between get and delete: ") + c.between);
        q.free();
        for (LONG n : {1, 2, 3, 4}) add(n);
        ASSERT_TRUE(q.get(2));
        other.run([&] { c.step(q); });
        EXPECT_EQ(q.del(), c.deleted);
        EXPECT_EQ(q.lastError(), c.deleted ? 0 : 30);
        EXPECT_EQ(numbers(), c.rowsAfter);
        // A thread's own delete keeps the position: 2 when row 2 goes from 1, 2, 3, 4. If the
        // other thread deleted the row, the position is 0.
        EXPECT_EQ(q.pointer(), c.pointerAfter) << "after its own delete: where the row was";
        EXPECT_FALSE(q.put()) << "nothing is current after a delete";
    }
}

TEST_F(SharedQueueTest, AnAddIsCurrentWhereverItMoves) {
    add(5);
    add(3);
    EXPECT_EQ(q.pointer(), 2);
    other.run([&] { q.sort(byNumberUp); });
    EXPECT_EQ(q.pointer(), 1);
    // No get came before this put. The add alone made row 3 current, and the sort carried it from
    // position 2 to position 1.
    q.buffer().edits = 1;
    EXPECT_TRUE(q.put());
    EXPECT_EQ(editsOf(3), 1);
    EXPECT_EQ(editsOf(5), 0);
}

TEST_F(SharedQueueTest, ListenersHearEveryChangeAfterTheLockIsLetGo) {
    // Plain variables are enough although the helper's sort also triggers the listener: this
    // thread is waiting in run at that time.
    int heard = 0;
    LONG seen = -1;
    const int id = q.listen([&] {
        ++heard;
        seen = q.records();  // the lock is free again: the queue can be read
    });
    add(1);
    q.get(1);
    q.put();
    other.run([&] { q.sort(byNumberUp); });
    q.del();
    q.put();  // fails: nothing current
    // The add, the put, the sort and the delete count. The get changes no row and the last put
    // fails, so neither is heard.
    EXPECT_EQ(heard, 4);
    EXPECT_EQ(seen, 0);
    q.unlisten(id);
    add(2);
    EXPECT_EQ(heard, 4);
}

TEST_F(SharedQueueTest, RowsReadAsTextAreCopies) {
    add(1);
    const std::string_view text = q.recordText(1);
    ASSERT_EQ(text.size(), sizeof(Row));
    other.run([&] {
        q.get(1);
        q.buffer().number = 42;
        q.put();
    });
    // The number is the first field of the row, so its bytes open the text. They are copied out
    // because a text view promises no alignment for a LONG.
    LONG n;
    std::memcpy(&n, text.data(), sizeof n);
    EXPECT_EQ(n, 1) << "the copy does not change with the row";
    EXPECT_THROW((void)q.recordText(2), std::out_of_range);
}

// The compare lambda captures nothing, so it needs a global to find the queue.
Queue* g_sorting = nullptr;  // the queue a compare procedure wrongly reaches

TEST_F(SharedQueueTest, UsingTheQueueFromItsOwnSortOrRowReadIsARuntimeError) {
    // In this style the death test starts the program afresh for its child process instead of
    // carrying on in a bare fork, which matters because the helper thread is already running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    g_sorting = &q;
    // Two rows, so that the sort has a pair to compare and really calls the procedure.
    add(1);
    add(2);
    q.readRows([&](const rt::RowReader& rows) { EXPECT_EQ(rows.records(), 2); });
    EXPECT_DEATH(q.readRows([&](const rt::RowReader&) { q.get(1); }), "Runtime error 413");
    EXPECT_DEATH(q.sort([](const void*, const void*) { return g_sorting->put() ? 1 : 0; }),
                 "Runtime error 413");
}

TEST_F(SharedQueueTest, AThreadsSideEndsWithTheThread) {
    add(1);
    // Repeated because a system may reuse a thread's id after the join; a later thread must not
    // inherit the buffer of an earlier one.
    for (int i = 0; i < 3; ++i) {
        std::thread t([&] {
            EXPECT_EQ(q.buffer().number, 0) << "a new thread starts blank";
            EXPECT_TRUE(q.get(1));
            EXPECT_EQ(q.buffer().number, 1);
        });
        t.join();
    }
    // A queue that dies before the threads that used it.
    auto gone = std::make_unique<Queue>();
    // Gives the helper a side in a queue that dies while the helper lives on. The next queue it
    // touches must show no current row.
    other.run([&] { gone->add(); });
    gone.reset();
    Queue fresh;
    other.run([&] { EXPECT_EQ(fresh.pointer(), 0); });
}

// Sees every list view the runtime sends and counts the rows that are not whole:
// a row's edits and its text always go together.
class WatchingDisplay final : public rt::Display {
public:
    void windowOpened(rt::WindowHandle, std::shared_ptr<const rt::WindowDef>, LONG,
                      const rt::WindowView&) override {}
    void windowChanged(rt::WindowHandle, const rt::WindowView&) override {}
    void controlChanged(rt::WindowHandle, int, const rt::ControlView&) override {}
    void listChanged(rt::WindowHandle, int, const rt::ListView& view) override {
        ++views;
        // A view may not carry more rows than the total it reports. Raising a negative total to 0
        // keeps the cast from turning it into a huge size.
        if (view.rows.size() > static_cast<std::size_t>(std::max<LONG>(view.total, 0))) ++torn;
        for (const auto& cells : view.rows)
            if (cells.size() != 3 || cells[1] != cells[2]) ++torn;
    }
    void windowClosed(rt::WindowHandle) override {}
    void standardAction(rt::WindowHandle, rt::StdAction) override {}
    void clipboardChanged(const std::string&) override {}
    void askMessage(const rt::MessageRequest&) override {}
    void showPreview(const rt::PreviewRequest&) override {}
    void printPages(std::shared_ptr<const rt::ReportPages>) override {}

    std::atomic<long> views{0};
    std::atomic<int> torn{0};
};

// Threads sort, add, delete, get and put while a list over the queue redraws on the
// thread that owns its window. Each thread edits and deletes only its own
// customers, so at the end every customer it kept has exactly the edits it
// counted, and every row the list showed was whole.
TEST_F(SharedQueueTest, StressEveryStepOnSeveralThreadsWhileAListRedraws) {
    constexpr int kThreads = 4;
    constexpr int kSteps = 3000;
    auto display = std::make_shared<WatchingDisplay>();
    // The watcher is in place before the window opens, and the former display returns only after
    // the window has closed.
    auto previous = rt::installDisplay(display);
    const auto def = std::make_shared<const rt::WindowDef>(
        rt::WindowBuilder("S$WINDOW", "Shared")
            .size(200, 100)
            .list("?LIST1")
            .at(4, 4, 190, 90)
            .format("40L(2)|M~Number~@n-14@#1#40L(2)|M~Edits~@n-14@#2#48L(2)|M~Text~@s12@#3#")
            .build());
    const rt::WindowHandle w = rt::openWindow(def, rt::Bindings().use("?LIST1", q));
    std::atomic<int> running{kThreads};
    // Sized before the threads start, so each worker writes only its own map and needs no lock;
    // the maps are merged after the joins.
    std::vector<std::map<LONG, LONG>> kept(kThreads);  // per thread: number -> edits
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            // A fixed seed per worker repeats its random numbers from run to run, though not how
            // the threads interleave.
            std::mt19937 rng(static_cast<unsigned>(t) + 1);
            auto& mine = kept[static_cast<std::size_t>(t)];
            // Worker 0 numbers from 100000, worker 1 from 200000. With at most 3000 adds each, the
            // ranges never meet, and dividing by 100000 tells the owner: 203000 gives 2, worker 1.
            LONG next = (t + 1) * 100000;
            auto ownsBuffer = [&] { return q.buffer().number / 100000 == t + 1; };
            for (int i = 0; i < kSteps; ++i) {
                // Of ten values, 0 to 2 add, 3 to 6 edit, 7 deletes, and 8 and 9 sort. A worker
                // with no rows left adds whatever the draw.
                const unsigned what = rng() % 10;
                if (what < 3 || mine.empty()) {
                    q.buffer() = fresh(next);
                    q.add();
                    mine[next++] = 0;
                } else if (what < 8) {
                    // The count can be stale by the time of the get, since others delete
                    // meanwhile; a failed get just skips the step. The test for 0 also prevents a
                    // remainder by zero.
                    const LONG count = q.records();
                    if (count == 0 || !q.get(static_cast<LONG>(rng() % count) + 1) || !ownsBuffer())
                        continue;
                    if (what < 7) {
                        Row& b = q.buffer();
                        b.edits += 1;
                        b.text = std::to_string(b.edits);
                        // Must succeed: only this worker deletes its rows, and a sort by another
                        // thread moves the row without making it lose its place as current.
                        if (!q.put()) ADD_FAILURE() << "a put of an own row failed";
                        mine[b.number] = b.edits;
                    } else {
                        if (!q.del()) ADD_FAILURE() << "a delete of an own row failed";
                        // Relies on the delete leaving the record in the buffer, where its number
                        // is still needed.
                        mine.erase(q.buffer().number);
                    }
                } else {
                    q.sort(rng() % 2 ? byNumberUp : byNumberDown);
                }
            }
            --running;
        });
    }
    // The owner redraws, scrolling through the rows as a person would.
    for (LONG turn = 1; running.load() > 0; ++turn) {
        // Every other turn at the last row, where a delete shortens what is in view.
        const LONG count = q.records();
        // With 10 rows, turn 3 selects row 10 and turn 4 selects 4 % 11 = 4. Adding 1 keeps the
        // divisor above zero when the queue is empty.
        rt::setProperty(w, 1, rt::prop::kSelected, turn % 2 ? count : turn % (count + 1));
        rt::redisplay(w);
    }
    // The counter reaches zero just before a worker ends, so the join is still needed before the
    // tallies are read.
    for (auto& t : workers) t.join();
    rt::closeWindow(w);
    rt::installDisplay(previous);
    EXPECT_EQ(display->torn.load(), 0);
    // Without a single view, the count of torn rows would be zero and prove nothing.
    EXPECT_GT(display->views.load(), 0);
    std::map<LONG, LONG> want, have;
    for (const auto& m : kept) want.insert(m.begin(), m.end());
    q.readRows([&](const rt::RowReader& rows) {
        for (LONG n = 1; n <= rows.records(); ++n) {
            const Row* r = static_cast<const Row*>(rows.rowData(n));
            have[r->number] = r->edits;
        }
    });
    // Equal maps rule out a lost row, a deleted row that came back and an edit that was dropped or
    // landed on another customer.
    EXPECT_EQ(have, want);
}

}  // namespace
