// Queue<Record>: rows numbered from 1 moved through one record buffer, the current
// row (pointer) and error 30 on rows that do not exist; QueueBase reading any queue's
// records as text. Then every queue, plain and shared, through QueueBase alone:
// positions and their codes, the change count, stable sorts and clearing.
#include "platform/runtime/queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/runtime/fixed_string.h"
#include "platform/runtime/shared_queue.h"
#include "platform/runtime/text.h"

namespace {

using rt::LONG;

// The extremes of LONG serve as row numbers far out of range; the queue compares n with 1 and
// records() before index() turns it into an unsigned offset.
constexpr LONG kMin = std::numeric_limits<LONG>::min();
constexpr LONG kMax = std::numeric_limits<LONG>::max();

// A values-only record as stored: no gaps, so its text is exactly its fields.
struct Person {
    LONG id;
    rt::FixedString<8> name;
};
// Four bytes of id plus eight of name make 12. Padding would add bytes to recordText() that
// PersonBytes() does not build, so the byte comparisons rely on this size.
static_assert(sizeof(Person) == 12);
// Being trivially copyable is what makes recordText() take its byte branch for this record.
static_assert(std::is_trivially_copyable_v<Person>);

// A record that owns memory and says itself what its text is.
struct Line {
    std::string s;
    // The view borrows from s, so it holds until s changes or the row is moved or removed.
    std::string_view text() const { return s; }
};
// Keeps Line on the other branch of recordText(), the one that calls text().
static_assert(!std::is_trivially_copyable_v<Line>);

using Ids = std::vector<LONG>;

// GoogleTest builds a new fixture for each test, so q starts empty there. Tests that loop over
// cases have to call q.free() themselves, and that leaves the buffer as it was.
class QueueTest : public ::testing::Test {
protected:
    // Appends one row per id through the buffer, as a program fills a queue.
    void fill(const Ids& ids) {
        // Afterwards the last added row is current and the buffer holds its values: fill({10, 20})
        // on an empty queue leaves pointer 2 and buffer 20, "n20". A test that wants other buffer
        // content must therefore call setBuffer() after fill().
        for (LONG id : ids) {
            q.buffer.id = id;
            q.buffer.name = std::string("n").append(std::to_string(id));
            q.add();
        }
    }
    // Reads through row(), which leaves buffer, pointer and error alone, so it can be called
    // between an operation and the checks on its effects.
    Ids ids() const {
        Ids out;
        for (LONG n = 1; n <= q.records(); ++n) out.push_back(q.row(n).id);
        return out;
    }
    void setBuffer(LONG id, std::string_view name) {
        q.buffer.id = id;
        q.buffer.name = name;
    }

    rt::Queue<Person> q;
};

TEST_F(QueueTest, StartsEmptyWithNoCurrentRow) {
    EXPECT_EQ(q.records(), 0);
    EXPECT_EQ(q.pointer(), 0);
    EXPECT_EQ(q.lastError(), rt::kNoError);
}

TEST_F(QueueTest, AddAppendsACopyOfTheBuffer) {
    setBuffer(1, "ann");
    q.add();
    EXPECT_EQ(q.pointer(), 1);
    setBuffer(2, "bob");
    q.add();
    EXPECT_EQ(q.records(), 2);
    EXPECT_EQ(q.pointer(), 2);
    setBuffer(3, "cy");  // rows hold copies, not the buffer
    EXPECT_EQ(ids(), (Ids{1, 2}));
    EXPECT_TRUE(q.row(1).name == "ann");
    EXPECT_TRUE(q.row(2).name == "bob");
    EXPECT_EQ(q.lastError(), rt::kNoError);
}

TEST_F(QueueTest, GetCopiesTheRowIntoTheBufferAndMakesItCurrent) {
    fill({10, 20, 30});
    // fill() leaves row 3 current, so starting with 2 and never repeating a number makes each
    // get() move the pointer.
    for (LONG n : {2, 3, 1}) {
        SCOPED_TRACE(n);
        // Overwrites what the previous get() or fill() left, so that matching values can only have
        // come from the row.
        setBuffer(-1, "junk");
        ASSERT_TRUE(q.get(n));
        EXPECT_EQ(q.buffer.id, n * 10);
        EXPECT_TRUE(q.buffer.name == std::string("n").append(std::to_string(n * 10)));
        EXPECT_EQ(q.pointer(), n);
        EXPECT_EQ(q.lastError(), rt::kNoError);
    }
}

TEST_F(QueueTest, GetOfARowThatDoesNotExistChangesNothing) {
    fill({10, 20, 30});
    // With three rows, 0 and 4 are the nearest numbers outside the valid range 1 to 3.
    for (LONG n : {0, -1, 4, 100, kMin, kMax}) {
        SCOPED_TRACE(n);
        // Restores pointer 2 and clears the error of the previous round, so the error checked
        // below comes from this round's get(n).
        ASSERT_TRUE(q.get(2));
        setBuffer(7, "keep");
        EXPECT_FALSE(q.get(n));
        EXPECT_EQ(q.lastError(), rt::kEntryNotFound);
        EXPECT_EQ(q.lastError(), 30);
        EXPECT_EQ(q.buffer.id, 7);
        EXPECT_TRUE(q.buffer.name == "keep");
        EXPECT_EQ(q.pointer(), 2) << "the current row stays what it was";
        EXPECT_EQ(ids(), (Ids{10, 20, 30}));
    }
    rt::Queue<Person> empty;
    EXPECT_FALSE(empty.get(1));
    EXPECT_EQ(empty.lastError(), rt::kEntryNotFound);
}

TEST_F(QueueTest, NextSuccessfulOperationClearsTheError) {
    const struct {
        const char* name;
        std::function<void(rt::Queue<Person>&)> op;
    } ops[] = {
        {"get", [](auto& x) { x.get(1); }},    {"add", [](auto& x) { x.add(); }},
        {"add(n)", [](auto& x) { x.add(1); }}, {"put", [](auto& x) { x.put(); }},
        {"del", [](auto& x) { x.del(); }},     {"free", [](auto& x) { x.free(); }},
    };
    for (const auto& o : ops) {
        SCOPED_TRACE(o.name);
        q.free();
        fill({10, 20});
        ASSERT_TRUE(q.get(1));
        // The failed get() sets the error but leaves row 1 current, which put and del need in
        // order to succeed.
        ASSERT_FALSE(q.get(9));
        ASSERT_EQ(q.lastError(), rt::kEntryNotFound);
        o.op(q);
        EXPECT_EQ(q.lastError(), rt::kNoError);
    }
}

TEST_F(QueueTest, AddAtPositionInsertsBeforeThatRow) {
    const struct {
        LONG n;
        Ids want;
        // The row number where the record lands, which differs from n when n is clamped: with
        // three rows, add(5) appends and gives 4, and add(-5) inserts first and gives 1.
        LONG pointer;
    } cases[] = {
        {1, {99, 10, 20, 30}, 1}, {2, {10, 99, 20, 30}, 2},  {3, {10, 20, 99, 30}, 3},
        {4, {10, 20, 30, 99}, 4}, {5, {10, 20, 30, 99}, 4},  {kMax, {10, 20, 30, 99}, 4},
        {0, {99, 10, 20, 30}, 1}, {-5, {99, 10, 20, 30}, 1}, {kMin, {99, 10, 20, 30}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("add(" + std::to_string(c.n) + ")");
        q.free();
        fill({10, 20, 30});
        setBuffer(99, "new");
        q.add(c.n);
        EXPECT_EQ(ids(), c.want);
        EXPECT_EQ(q.pointer(), c.pointer);
        EXPECT_EQ(q.row(q.pointer()).id, 99) << "the inserted row is current";
        EXPECT_EQ(q.lastError(), rt::kNoError);
    }
    // With no rows, n below 1 is raised to 1, and 1 is already past records() == 0, so each of
    // these values ends in a plain append.
    for (LONG n : {kMin, 0, 1, 2, kMax}) {
        SCOPED_TRACE("add(" + std::to_string(n) + ") on an empty queue");
        rt::Queue<Person> empty;
        empty.buffer.id = 5;
        empty.add(n);
        ASSERT_EQ(empty.records(), 1);
        EXPECT_EQ(empty.row(1).id, 5);
        EXPECT_EQ(empty.pointer(), 1);
    }
}

TEST_F(QueueTest, PutWritesTheBufferOverTheCurrentRow) {
    fill({10, 20, 30});
    ASSERT_TRUE(q.get(2));
    setBuffer(77, "changed");
    ASSERT_TRUE(q.put());
    EXPECT_EQ(ids(), (Ids{10, 77, 30}));
    EXPECT_TRUE(q.row(2).name == "changed");
    EXPECT_EQ(q.pointer(), 2);

    setBuffer(88, "ins");
    // Inserts 88 before 10 and makes it row 1, so the put() below replaces 88 with 89 and leaves
    // 10, 77 and 30 in place.
    q.add(1);
    setBuffer(89, "ins2");
    ASSERT_TRUE(q.put());  // over the row just inserted
    EXPECT_EQ(ids(), (Ids{89, 10, 77, 30}));
}

TEST_F(QueueTest, PutAndDelWithoutACurrentRowFailAndChangeNothing) {
    // Three ways to have no current row. The pointer is 0 in the first two; in the third it is
    // still 2 while one row remains, so the range check rejects it.
    const struct {
        const char* scene;
        std::function<void()> setUp;
        Ids rows;
    } scenes[] = {
        {"empty queue", [] {}, {}},
        {"after free",
         [this] {
             fill({1, 2});
             q.free();
         },
         {}},
        {"after deleting the last row",
         [this] {
             fill({1, 2});
             q.get(2);
             q.del();
         },
         {1}},
    };
    for (const auto& s : scenes) {
        SCOPED_TRACE(s.scene);
        q.free();
        s.setUp();
        // 42 occurs in no scene's rows, so a put() that wrote anything would show up in ids().
        setBuffer(42, "x");
        EXPECT_FALSE(q.put());
        EXPECT_EQ(q.lastError(), rt::kEntryNotFound);
        EXPECT_EQ(ids(), s.rows);
        EXPECT_FALSE(q.del());
        EXPECT_EQ(q.lastError(), rt::kEntryNotFound);
        EXPECT_EQ(ids(), s.rows);
    }
}

TEST_F(QueueTest, DelRemovesTheCurrentRowAndThePointerKeepsItsNumber) {
    // The pointer keeps the deleted row's number, so a browse can select the row
    // before it as pointer() - 1 (0 when the first row went).
    const struct {
        LONG got;
        Ids want;
    } cases[] = {
        {1, {20, 30, 40, 50}},
        {3, {10, 20, 40, 50}},
        {5, {10, 20, 30, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("get(" + std::to_string(c.got) + "), del()");
        q.free();
        fill({10, 20, 30, 40, 50});
        ASSERT_TRUE(q.get(c.got));
        ASSERT_TRUE(q.del());
        EXPECT_EQ(q.lastError(), rt::kNoError);
        EXPECT_EQ(ids(), c.want);
        EXPECT_EQ(q.records(), 4);
        // After get(3) and del(), pointer 3 names the row holding 40, and a second del() would
        // remove that one. After get(5) the number is past the four remaining rows, so put() and
        // del() would fail until another row becomes current.
        EXPECT_EQ(q.pointer(), c.got);
        EXPECT_EQ(q.buffer.id, c.got * 10) << "the buffer keeps the deleted record";
    }
}

TEST_F(QueueTest, DelAfterAddRemovesTheAddedRow) {
    fill({10, 20});
    setBuffer(15, "mid");
    // Gives 10, 15, 20 with row 2 current, so del() takes out 15 and not the last row.
    q.add(2);
    ASSERT_TRUE(q.del());
    EXPECT_EQ(ids(), (Ids{10, 20}));
}

TEST_F(QueueTest, FreeRemovesEveryRowButKeepsTheBuffer) {
    fill({10, 20, 30});
    ASSERT_TRUE(q.get(2));
    // Leaves an error for free() to clear, while the buffer keeps row 2's values from the get()
    // before it.
    ASSERT_FALSE(q.get(0));
    q.free();
    EXPECT_EQ(q.records(), 0);
    EXPECT_EQ(q.pointer(), 0);
    EXPECT_EQ(q.lastError(), rt::kNoError);
    EXPECT_EQ(q.buffer.id, 20);
    EXPECT_TRUE(q.buffer.name == "n20");
    EXPECT_FALSE(q.get(1));
    q.add();  // the queue is usable again
    EXPECT_EQ(ids(), (Ids{20}));
}

// What an operation on "any queue" sees: the count, the current row, the error and
// every record's text.
struct Seen {
    LONG records;
    LONG pointer;
    int error;
    std::vector<std::string> texts;
};

// Works through the base class alone and does not disturb the queue. The texts are copied into
// strings, so the snapshot stays valid when rows later change or move.
Seen Look(const rt::QueueBase& q) {
    Seen s{q.records(), q.pointer(), q.lastError(), {}};
    for (LONG n = 1; n <= q.records(); ++n) s.texts.emplace_back(q.recordText(n));
    return s;
}

// Builds the expected 12 bytes of a Person; name8 must already be padded to eight characters. Id
// 0x01020304 gives 04 03 02 01, and -2 gives FE FF FF FF. The result matches stored rows on a
// little-endian machine, since recordText() exposes the bytes as they lie in memory.
std::string PersonBytes(LONG id, std::string_view name8) {
    std::string out(4, '\0');
    const auto u = static_cast<rt::ULONG>(id);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((u >> (8 * i)) & 0xFF);  // little-endian
    return out + std::string(name8);
}

TEST_F(QueueTest, RecordTextOfAValuesOnlyRecordIsItsBytes) {
    setBuffer(0x01020304, "ann");
    q.add();
    // Eight characters fill the name completely, whereas "ann" above is padded with five blanks.
    setBuffer(-2, "bobby234");
    q.add();
    ASSERT_TRUE(q.get(1));
    const Seen s = Look(q);
    EXPECT_EQ(s.records, 2);
    EXPECT_EQ(s.pointer, 1);
    EXPECT_EQ(s.error, rt::kNoError);
    ASSERT_EQ(s.texts.size(), 2u);
    EXPECT_EQ(s.texts[0], PersonBytes(0x01020304, "ann     "));
    EXPECT_EQ(s.texts[1], PersonBytes(-2, "bobby234"));
    EXPECT_EQ(q.recordText(2).size(), sizeof(Person));
    // Because the view points into the queue's storage, adding or deleting rows can invalidate it.
    EXPECT_EQ(q.recordText(2).data(), reinterpret_cast<const char*>(&q.row(2)))
        << "the text is the stored row itself, not a copy";
}

TEST(QueueBase, RecordTextOfAnOwningRecordIsWhatItSays) {
    rt::Queue<Line> lines;
    for (const char* s : {"first", "", "third line"}) {
        lines.buffer.s = s;
        lines.add();
    }
    // Row 4 does not exist, so the error is set while the pointer stays at 3 from the last add();
    // the snapshot must show both.
    EXPECT_FALSE(lines.get(4));
    const Seen s = Look(lines);
    EXPECT_EQ(s.records, 3);
    EXPECT_EQ(s.pointer, 3);
    EXPECT_EQ(s.error, rt::kEntryNotFound);
    EXPECT_EQ(s.texts, (std::vector<std::string>{"first", "", "third line"}));
    // Changes the stored row directly, without buffer or put(); recordText() asks the record at
    // each call and so returns the new text.
    lines.row(2).s = "second";
    EXPECT_EQ(lines.recordText(2), "second");
}

TEST(QueueBase, OneFunctionReadsQueuesOfDifferentRecordTypes) {
    rt::Queue<Line> lines;
    lines.buffer.s = "abc";
    lines.add();
    rt::Queue<rt::CString<4>> codes;
    codes.buffer = "xy";
    codes.add();
    // Adds the same buffer again: equal records are kept as separate rows.
    codes.add();
    ASSERT_TRUE(codes.get(1));

    const rt::QueueBase* any[] = {&lines, &codes};
    const Seen a = Look(*any[0]);
    const Seen b = Look(*any[1]);
    EXPECT_EQ(a.texts, (std::vector<std::string>{"abc"}));
    EXPECT_EQ(b.records, 2);
    EXPECT_EQ(b.pointer, 1);
    // The whole field, terminator and filler included.
    EXPECT_EQ(b.texts, (std::vector<std::string>{{"xy\0\0", 4}, {"xy\0\0", 4}}));
}

// ---- any queue, plain or shared --------------------------------------------------

struct Customer {
    LONG number;
    rt::FixedString<8> name;
    rt::CString<4> code;
};
static_assert(sizeof(Customer) == 16);
inline constexpr rt::FieldDesc kCustomerFields[] = {
    rt::groupOf("C:RECORD", 0, sizeof(Customer)),
    rt::fieldOf<LONG>("C:NUMBER", offsetof(Customer, number)),
    rt::fieldOf<rt::FixedString<8>>("C:NAME", offsetof(Customer, name)),
    rt::fieldOf<rt::CString<4>>("C:CODE", offsetof(Customer, code)),
};
[[maybe_unused]] rt::FieldTable recordFields(const Customer*) {
    return kCustomerFields;
}

Customer& bufferOf(rt::Queue<Customer>& q) {
    return q.buffer;
}
Customer& bufferOf(rt::SharedQueue<Customer>& q) {
    return q.buffer();
}

// The keys a compare procedure reads, as a list-sorting class hands them: the
// procedure itself gets nothing but the two records.
struct SortKey {
    int field;      // in the record's field table
    int direction;  // +1 ascending, -1 descending
    bool noCase;
};
thread_local const std::vector<SortKey>* t_keys = nullptr;
thread_local int t_compares = 0;

int compareByKeys(const void* a, const void* b) {
    ++t_compares;
    for (const SortKey& k : *t_keys) {
        const rt::FieldDesc& d = kCustomerFields[k.field - 1];
        int c = 0;
        if (d.kind == rt::FieldKind::Long) {
            LONG x, y;
            std::memcpy(&x, static_cast<const char*>(a) + d.offset, sizeof x);
            std::memcpy(&y, static_cast<const char*>(b) + d.offset, sizeof y);
            c = (x > y) - (x < y);
        } else {
            std::string x = rt::valueText(rt::readField(d, a));
            std::string y = rt::valueText(rt::readField(d, b));
            if (k.noCase) {
                x = rt::upper(x);
                y = rt::upper(y);
            }
            c = rt::comparePadded(x, y);
        }
        if (c) return c < 0 ? -k.direction : k.direction;
    }
    return 0;
}

template <class Q>
class AnyQueueTest : public ::testing::Test {
protected:
    // One row per (number, name), added through the buffer.
    void fill(const std::vector<std::pair<LONG, std::string>>& rows) {
        for (const auto& [n, name] : rows) {
            bufferOf(q).number = n;
            bufferOf(q).name = name;
            bufferOf(q).code = "c" + std::to_string(n % 100);
            base().add();
        }
    }
    Ids numbers() {
        Ids out;
        base().readRows([&](const rt::RowReader& rows) {
            for (LONG n = 1; n <= rows.records(); ++n)
                out.push_back(static_cast<const Customer*>(rows.rowData(n))->number);
        });
        return out;
    }
    void sortBy(const std::vector<SortKey>& keys) {
        t_keys = &keys;
        base().sort(compareByKeys);
        t_keys = nullptr;
    }
    rt::QueueBase& base() { return q; }
    Customer& buf() { return bufferOf(q); }

    Q q;
};

using QueueKinds = ::testing::Types<rt::Queue<Customer>, rt::SharedQueue<Customer>>;
TYPED_TEST_SUITE(AnyQueueTest, QueueKinds);

TYPED_TEST(AnyQueueTest, GetByPositionAndItsCodes) {
    this->fill({{10, "a"}, {20, "b"}, {30, "c"}});
    const struct {
        LONG n;
        bool found;
    } cases[] = {{0, false},  {1, true},     {3, true},    {4, false},
                 {-1, false}, {kMax, false}, {kMin, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("get(" + std::to_string(c.n) + ")");
        rt::QueueBase& q = this->base();
        ASSERT_TRUE(q.get(2));
        this->buf().number = 99;
        EXPECT_EQ(q.get(c.n), c.found);
        EXPECT_EQ(q.lastError(), c.found ? 0 : 30);
        EXPECT_EQ(this->buf().number, c.found ? c.n * 10 : 99);
        EXPECT_EQ(q.pointer(), c.found ? c.n : 2);
    }
    rt::QueueBase& q = this->base();
    q.free();
    EXPECT_FALSE(q.get(1));
    EXPECT_EQ(q.lastError(), 30);
}

TYPED_TEST(AnyQueueTest, ChangeCountMovesWithEveryChangeAndNotWithAGet) {
    rt::QueueBase& q = this->base();
    const struct {
        const char* step;
        std::function<void()> run;
        bool moves;
    } steps[] = {
        {"add", [&] { q.add(); }, true},
        {"get", [&] { q.get(1); }, false},
        {"failed get", [&] { q.get(9); }, false},
        {"put", [&] { q.put(); }, true},
        {"sort",
         [&] {
             this->sortBy({{2, 1, false}});
         },
         true},
        {"count, pointer, read",
         [&] { (void)q.records(), (void)q.pointer(), (void)this->numbers(); }, false},
        {"clear", [&] { q.clear(); }, false},
        {"get of the last row", [&] { q.get(q.records()); }, false},
        {"del", [&] { q.del(); }, true},
        {"failed put", [&] { q.put(); }, false},
        {"failed del", [&] { q.del(); }, false},
        {"free", [&] { q.free(); }, true},
        {"free of an empty queue", [&] { q.free(); }, true},
    };
    this->fill({{1, "x"}});
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        const LONG before = q.changes();
        s.run();
        EXPECT_EQ(q.changes() != before, s.moves);
    }
}

TYPED_TEST(AnyQueueTest, StableSortsByACompareProcedure) {
    // (number, name): equal names with different cases, equal numbers, order of adding.
    const std::vector<std::pair<LONG, std::string>> rows = {{5, "bob"}, {3, "Ann"}, {5, "ann"},
                                                            {1, "Bob"}, {3, "cy"},  {2, "ann"}};
    const struct {
        const char* scene;
        std::vector<SortKey> keys;
        Ids want;
    } cases[] = {
        {"equal numbers keep their order", {{2, 1, false}}, {1, 2, 3, 3, 5, 5}},
        {"case-sensitive names", {{3, 1, false}}, {3, 1, 5, 2, 5, 3}},
        {"names without case, ties in adding order", {{3, 1, true}}, {3, 5, 2, 5, 1, 3}},
        {"names descending without case, then numbers descending",
         {{3, -1, true}, {2, -1, false}},
         {3, 5, 1, 5, 3, 2}},
        {"numbers descending, then names ascending",
         {{2, -1, false}, {3, 1, false}},
         {5, 5, 3, 3, 2, 1}},
        {"everything equal: nothing moves", {}, {5, 3, 5, 1, 3, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        this->base().free();
        this->fill(rows);
        this->sortBy(c.keys);
        EXPECT_EQ(this->numbers(), c.want);
        EXPECT_EQ(this->base().lastError(), 0);
    }
    // Names tell the ties apart: with names descending without case, "bob" (added
    // first) stays before "Bob".
    this->base().free();
    this->fill(rows);
    this->sortBy({{3, -1, true}});
    std::vector<std::string> names;
    for (LONG n = 1; n <= this->base().records(); ++n) {
        ASSERT_TRUE(this->base().get(n));
        names.push_back(this->buf().name.str());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"cy", "bob", "Bob", "Ann", "ann", "ann"}));
}

TYPED_TEST(AnyQueueTest, SortsOfEmptyAndOneRowQueuesAndAddsAfterASort) {
    const std::vector<SortKey> byNumber = {{2, 1, false}};
    t_compares = 0;
    this->sortBy(byNumber);
    EXPECT_EQ(this->base().records(), 0);
    this->fill({{7, "one"}});
    this->sortBy(byNumber);
    EXPECT_EQ(this->numbers(), (Ids{7}));
    EXPECT_EQ(t_compares, 0) << "nothing to compare in a queue of less than two rows";

    this->fill({{3, "x"}, {9, "y"}});
    this->sortBy(byNumber);
    this->fill({{1, "late"}});  // a sort leaves no order behind: the add appends
    EXPECT_EQ(this->numbers(), (Ids{3, 7, 9, 1}));
}

TYPED_TEST(AnyQueueTest, ClearBlanksStringsAndZeroesNumbers) {
    rt::QueueBase& q = this->base();
    std::memset(q.bufferBytes().data(), 'x', q.bufferBytes().size());
    q.clear();
    Customer want;
    std::memset(static_cast<void*>(&want), 0, sizeof want);
    want.name = "";  // eight spaces; the NUL-terminated code stays all NUL
    ASSERT_EQ(q.recordSize(), sizeof(Customer));
    EXPECT_EQ(std::memcmp(q.bufferBytes().data(), &want, sizeof want), 0);
    EXPECT_EQ(this->buf().number, 0);
    EXPECT_TRUE(this->buf().name == "");
    EXPECT_EQ(std::string(this->buf().code.data, 4), std::string(4, '\0'));
}

TYPED_TEST(AnyQueueTest, ABufferCopyFindsItsRowByteForByte) {
    // As a sorting class keeps the selected record across a sort: copy the buffer,
    // sort, and walk the rows for the first one equal to the copy.
    rt::QueueBase& q = this->base();
    this->fill({{4, "d"}, {2, "b"}, {2, "b"}, {3, "c"}});
    ASSERT_TRUE(q.get(3));
    const auto bytes = q.bufferBytes();
    const std::vector<std::byte> copy(bytes.begin(), bytes.end());
    this->sortBy({{2, -1, false}});
    LONG found = 0;
    for (LONG n = 1; n <= q.records() && !found; ++n) {
        ASSERT_TRUE(q.get(n));
        if (std::memcmp(q.bufferBytes().data(), copy.data(), copy.size()) == 0) found = n;
    }
    EXPECT_EQ(found, 3) << "the first of the two identical rows";
    this->buf().number = -1;
    EXPECT_EQ(std::string(q.recordText(3)).substr(0, 4), std::string("\2\0\0\0", 4))
        << "reading a row gives the row, not the buffer";
}

}  // namespace
