// Keyed access to a Queue<Record>: inserting at a key's place in ascending order and
// getting the first row whose one or two key fields equal the buffer's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/fixed_string.h"
#include "platform/runtime/queue.h"

namespace {

using rt::LONG;

// Packed, as stored records are: the numbers sit at addresses of any alignment.
#pragma pack(push, 1)
struct Op {
    rt::FixedString<13> name;
    LONG type;
    LONG order;  // the order of arrival, to see where equal keys went
};
#pragma pack(pop)
static_assert(sizeof(Op) == 21);

std::vector<std::string> names(const rt::Queue<Op>& q) {
    std::vector<std::string> out;
    for (LONG n = 1; n <= q.records(); ++n) out.push_back(q.row(n).name.str());
    return out;
}

void addNamed(rt::Queue<Op>& q, LONG type, std::string_view name, LONG order) {
    q.buffer.type = type;
    q.buffer.name = name;
    q.buffer.order = order;
    rt::addByKey(q, &Op::name);
}

TEST(QueueKeyTest, InsertsAtTheKeysPlaceInPlatformStringOrder) {
    rt::Queue<Op> q;
    // Upper case sorts before lower case, a blank before any letter, and a longer
    // text after its own beginning; "IN" comes before "Is Null".
    const char* arriving[] = {"Is Null", "Greater or", "IN", "Greater Than", "Equal", "B",
                              "",        "Begins",     "Ab", "ab",           "A b",   "\xE9t\xE9"};
    LONG order = 0;
    for (const char* n : arriving) addNamed(q, 0, n, ++order);
    EXPECT_EQ(names(q),
              (std::vector<std::string>{"", "A b", "Ab", "B", "Begins", "Equal", "Greater Than",
                                        "Greater or", "IN", "Is Null", "ab", "\xE9t\xE9"}));
    EXPECT_EQ(q.pointer(), 12) << "the row inserted last is current";
}

TEST(QueueKeyTest, EqualKeysKeepTheirOrderOfArrivalAndTheNewRowIsCurrent) {
    rt::Queue<Op> q;
    addNamed(q, 0, "m", 1);
    addNamed(q, 0, "z", 2);
    addNamed(q, 0, "m   ", 3);  // trailing blanks do not make a key greater
    addNamed(q, 0, "a", 4);
    addNamed(q, 0, "m", 5);
    std::vector<LONG> orders;
    for (LONG n = 1; n <= q.records(); ++n) orders.push_back(LONG{q.row(n).order});
    EXPECT_EQ(orders, (std::vector<LONG>{4, 1, 3, 5, 2}));
    EXPECT_EQ(q.pointer(), 4);
    EXPECT_EQ(LONG{q.buffer.order}, 5);
    EXPECT_EQ(q.lastError(), rt::kNoError);
}

TEST(QueueKeyTest, InsertsByTwoKeyFields) {
    rt::Queue<Op> q;
    const struct {
        LONG type;
        const char* name;
    } rows[] = {{18, "Between"}, {4, "Between"}, {5, "Equal"}, {4, "Equal"}, {5, "Between"}};
    LONG order = 0;
    for (const auto& r : rows) {
        q.buffer.type = r.type;
        q.buffer.name = r.name;
        q.buffer.order = ++order;
        rt::addByKey(q, &Op::name, &Op::type);
    }
    std::vector<LONG> orders;
    for (LONG n = 1; n <= q.records(); ++n) orders.push_back(LONG{q.row(n).order});
    EXPECT_EQ(orders, (std::vector<LONG>{2, 5, 1, 4, 3}));
}

class QueueGetByKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        const struct {
            LONG type;
            const char* name;
        } rows[] = {{4, "Equal"}, {5, "Equal"}, {18, "Between"}, {5, "Equal"}, {4, "Between"}};
        LONG order = 0;
        for (const auto& r : rows) {
            q.buffer.type = r.type;
            q.buffer.name = r.name;
            q.buffer.order = ++order;
            q.add();
        }
    }
    rt::Queue<Op> q;
};

TEST_F(QueueGetByKeyTest, FindsTheFirstRowWhoseKeyFieldsEqualTheBuffers) {
    const struct {
        LONG type;
        const char* name;
        bool byType;
        LONG order;  // 0: not found
    } cases[] = {
        {0, "Equal", false, 1}, {0, "Equal   ", false, 1}, {0, "Between", false, 3},
        {5, "Equal", true, 2},  {4, "Between", true, 5},   {18, "Between", true, 3},
        {18, "Equal", true, 0}, {0, "equal", false, 0},    {0, " Equal", false, 0},
        {0, "Equ", false, 0},   {0, "", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.type));
        ASSERT_TRUE(q.get(4));
        q.buffer.type = c.type;
        q.buffer.name = c.name;
        q.buffer.order = -1;
        const bool found =
            c.byType ? rt::getByKey(q, &Op::name, &Op::type) : rt::getByKey(q, &Op::name);
        EXPECT_EQ(found, c.order != 0);
        if (c.order != 0) {
            EXPECT_EQ(LONG{q.buffer.order}, c.order);
            EXPECT_EQ(q.pointer(), c.order);
            EXPECT_EQ(q.lastError(), rt::kNoError);
        } else {
            EXPECT_EQ(LONG{q.buffer.order}, -1) << "the buffer stays as it was";
            EXPECT_EQ(q.pointer(), 4) << "and so does the current row";
            EXPECT_EQ(q.lastError(), rt::kEntryNotFound);
        }
    }
}

TEST(QueueKeyTest, AnEmptyQueueFindsNothingAndTakesTheFirstInsert) {
    rt::Queue<Op> q;
    q.buffer.name = "x";
    EXPECT_FALSE(rt::getByKey(q, &Op::name));
    EXPECT_EQ(q.lastError(), rt::kEntryNotFound);
    rt::addByKey(q, &Op::name);
    EXPECT_EQ(q.records(), 1);
    EXPECT_TRUE(rt::getByKey(q, &Op::name));
}

}  // namespace
