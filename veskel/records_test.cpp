// The customer and import records: each field where the list, the sorting class
// and the import address it, and a cleared customer buffer reads blank and zero.
#include "veskel/records.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/runtime/queue.h"

namespace {

// One expected entry of a field table; number is the 1-based position that rt::fieldAt looks up.
struct Want {
    int number;
    const char* name;
    rt::FieldKind kind;
    std::size_t offset;
    std::size_t size;
};

// The count is compared first so that a surplus field fails too: the loop looks only at the
// numbers listed in want. A failed ASSERT leaves this helper, not the test that called it.
void expectTable(rt::FieldTable table, const std::vector<Want>& want) {
    ASSERT_EQ(table.size(), want.size());
    for (const Want& w : want) {
        SCOPED_TRACE(w.name);
        const rt::FieldDesc* d = rt::fieldAt(table, w.number);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->name, w.name);
        EXPECT_EQ(d->kind, w.kind);
        EXPECT_EQ(d->offset, w.offset);
        EXPECT_EQ(d->size, w.size);
    }
}

TEST(VeskelRecords, CustomerFieldsAreNumberedFromTheGroup) {
    using K = rt::FieldKind;
    // The null pointer only selects the overload by its type; recordFields leaves its parameter
    // unnamed and returns a constant table.
    expectTable(recordFields(static_cast<const veskel::CustomerRecord*>(nullptr)),
                {{1, "CUS:RECORD", K::Group, 0, 64},
                 {2, "CUS:CUSTOMERNUMBER", K::Long, 0, 4},
                 {3, "CUS:FIRSTNAME", K::Fixed, 4, 20},
                 {4, "CUS:LASTNAME", K::Fixed, 24, 20},
                 {5, "CUS:PHONE", K::Fixed, 44, 20}});
}

TEST(VeskelRecords, ImportFieldsFollowEachOtherInFileOrder) {
    using K = rt::FieldKind;
    // Each offset is the previous offset plus the previous size: 4 + 50 = 54, 54 + 30 = 84, and so
    // on to 196 + 10 = 206, the record's asserted size.
    expectTable(recordFields(static_cast<const veskel::ImportRecord*>(nullptr)),
                {{1, "IMP:NUMBER", K::Long, 0, 4},
                 {2, "IMP:COMPANY", K::Fixed, 4, 50},
                 {3, "IMP:FIRSTNAME", K::Fixed, 54, 30},
                 {4, "IMP:LASTNAME", K::Fixed, 84, 30},
                 {5, "IMP:ADDRESS", K::Fixed, 114, 50},
                 {6, "IMP:CITY", K::Fixed, 164, 30},
                 {7, "IMP:STATE", K::Fixed, 194, 2},
                 {8, "IMP:ZIP", K::Fixed, 196, 10}});
}

TEST(VeskelRecords, MyQKeepsItsLongInTheGroupAndTheTextOutside) {
    using K = rt::FieldKind;
    // The group spans only the long, so its size is 4 and not the record's 24.
    expectTable(recordFields(static_cast<const veskel::MyQRecord*>(nullptr)),
                {{1, "MYQ:RECORD", K::Group, 0, 4},
                 {2, "MYQ:MYLONG", K::Long, 0, 4},
                 {3, "MYQ:ANOTHER", K::Fixed, 4, 20}});
    expectTable(recordFields(static_cast<const veskel::GtsQRecord*>(nullptr)),
                {{1, "GTSQ:NAME", K::Fixed, 0, 20}});
}

TEST(VeskelRecords, AClearedCustomerBufferIsBlankAndZero) {
    rt::Queue<veskel::CustomerRecord> q;
    // Nonblank values go in first, so that the checks cannot pass on a buffer clear() left alone.
    q.buffer.CUSTOMERNUMBER = 7;
    q.buffer.FIRSTNAME = "Ann";
    q.buffer.PHONE = "555";
    q.clear();
    EXPECT_EQ(q.buffer.CUSTOMERNUMBER, 0);
    const auto bytes = q.bufferBytes();
    // Behind the 4-byte number lie three 20-byte strings, 60 bytes in all, compared raw so that
    // zero bytes would not pass for spaces.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 4, 60),
              std::string(60, ' '));
}

}  // namespace
