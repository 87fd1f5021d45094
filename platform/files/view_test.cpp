// Views over a file: long walks in key order across read-ahead pages, writes
// during a walk, independent positions, and views that outlive their file's
// opening or the file itself.
#include "platform/files/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/sqlite_driver.h"
#include "platform/files/test_support.h"

namespace files {
namespace {

using testing::PeopleFile;
using testing::PersonRecord;
using testing::TempDir;

class ViewTest : public ::testing::Test {
protected:
    TempDir dir;
    PeopleFile p{dir.file("people")};
    void SetUp() override {
        ASSERT_TRUE(p.file.open(kDefaultOpenMode, true)) << p.file.errorText();
    }
};

std::vector<rt::LONG> walk(View& v, bool forward) {
    std::vector<rt::LONG> ids;
    PersonRecord& rec = *static_cast<PersonRecord*>(v.file()->buffer());
    while (forward ? v.next() : v.previous()) ids.push_back(rec.id);
    EXPECT_EQ(v.error(), kEndOfFile) << v.errorText();
    return ids;
}

// Enough records that a read-ahead walk takes several pages, with one group of
// equal last names (in mixed case) longer than a page, so that a page boundary
// falls inside the group.
TEST_F(ViewTest, WalksManyRecordsInKeyOrderAcrossPages) {
    const char* names[] = {"Moss", "adams", "Baker", "zeta", "Adams", "moss"};
    constexpr int kRecords = 700;
    struct Row {
        std::string name;
        rt::LONG id;  // ids follow the adding order, so they stand for record ids
    };
    std::vector<Row> model;
    for (int i = 1; i <= kRecords; ++i) {
        // Six in ten and more go to the moss group: over 420 records, more than a page.
        const std::string name = (i % 10 < 6) ? names[i % 2 == 0 ? 0 : 5] : names[i % 6];
        p.add(i, "F" + std::to_string(i), name);
        model.push_back({name, i});
    }
    std::stable_sort(model.begin(), model.end(), [](const Row& a, const Row& b) {
        return testing::compareKeyText(a.name, b.name, true) < 0;
    });
    std::vector<rt::LONG> forward;
    for (const Row& r : model) forward.push_back(r.id);
    std::vector<rt::LONG> backward(forward.rbegin(), forward.rend());
    ASSERT_GT(std::count_if(
                  model.begin(), model.end(),
                  [](const Row& r) { return testing::compareKeyText(r.name, "MOSS", true) == 0; }),
              kQuickScanPage);

    for (const char* quick : {"QUICKSCAN=on", "QUICKSCAN=off"}) {
        SCOPED_TRACE(quick);
        p.file.send(quick);
        View v(p.file);
        ASSERT_TRUE(v.setOrder(&p.keyLastName));
        ASSERT_TRUE(v.open()) << v.errorText();
        EXPECT_EQ(walk(v, true), forward);
        ASSERT_TRUE(v.setEnd());
        EXPECT_EQ(walk(v, false), backward);
    }
}

TEST_F(ViewTest, WritesDuringAWalkAreSeenWhereTheyLand) {
    for (int i = 1; i <= 10; ++i) p.add(i * 10, "F", "N");
    p.file.send("QUICKSCAN=on");  // read-ahead must not hide this connection's writes
    View v(p.file);
    ASSERT_TRUE(v.setOrder(&p.keyId));
    ASSERT_TRUE(v.open());
    std::vector<rt::LONG> seen;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(v.next());
        seen.push_back(p.rec.id);
    }
    // Standing on 30: add one behind and one ahead, delete one ahead.
    p.add(5, "behind", "N");
    p.add(35, "ahead", "N");
    p.rec.id = 40;
    ASSERT_TRUE(p.file.get(p.keyId));
    ASSERT_TRUE(p.file.del());
    while (v.next()) seen.push_back(p.rec.id);
    EXPECT_EQ(v.error(), kEndOfFile);
    EXPECT_EQ(seen, (std::vector<rt::LONG>{10, 20, 30, 35, 50, 60, 70, 80, 90, 100}));
}

TEST_F(ViewTest, ViewsKeepTheirOwnPositionsAndMakeTheCurrentRecord) {
    p.add(1, "A", "Cole");
    p.add(2, "B", "Able");
    p.add(3, "C", "Bush");
    View byId(p.file), byName(p.file), byRecord(p.file);
    ASSERT_TRUE(byId.setOrder(&p.keyId));
    ASSERT_TRUE(byName.setOrder(&p.keyLastName));
    for (View* v : {&byId, &byName, &byRecord}) ASSERT_TRUE(v->open());

    ASSERT_TRUE(byId.next());
    ASSERT_TRUE(byId.next());
    ASSERT_TRUE(byName.next());
    EXPECT_EQ(p.rec.id, 2);
    ASSERT_TRUE(byId.next());
    EXPECT_EQ(p.rec.id, 3);
    EXPECT_EQ(walk(byRecord, true), (std::vector<rt::LONG>{1, 2, 3}));

    // The record a view read is the file's current record.
    ASSERT_TRUE(byName.next());  // Bush, id 3
    p.rec.firstName = "Changed";
    ASSERT_TRUE(p.file.put());
    p.rec.id = 3;
    ASSERT_TRUE(p.file.get(p.keyId));
    EXPECT_EQ(p.rec.firstName, "Changed");
}

TEST_F(ViewTest, OrderAndOpeningRules) {
    PeopleFile other(dir.file("other"));
    View v(p.file);
    EXPECT_FALSE(v.setOrder(&other.keyId));
    EXPECT_EQ(v.error(), kInvalidRequest);
    EXPECT_FALSE(v.next());
    EXPECT_EQ(v.error(), kNotOpen);
    ASSERT_TRUE(v.open());
    EXPECT_FALSE(v.setOrder(&p.keyId));
    EXPECT_EQ(v.error(), kAlreadyOpen);
    EXPECT_EQ(p.file.error(), kAlreadyOpen);  // the view's failure is the file's last error

    // Closing the file closes its views; they open again once it is back.
    p.add(1, "A", "A");
    p.file.close();
    EXPECT_FALSE(v.isOpen());
    EXPECT_FALSE(v.next());
    EXPECT_EQ(v.error(), kNotOpen);
    EXPECT_FALSE(v.open());
    ASSERT_TRUE(p.file.open());
    ASSERT_TRUE(v.open());
    ASSERT_TRUE(v.next());
}

TEST(ViewLifetime, AViewOutlivingItsFileFailsCleanly) {
    TempDir dir;
    auto p = std::make_unique<PeopleFile>(dir.file("people"));
    ASSERT_TRUE(p->file.open(kDefaultOpenMode, true));
    p->add(1, "A", "A");
    View v(p->file);
    ASSERT_TRUE(v.open());
    p.reset();
    EXPECT_EQ(v.file(), nullptr);
    EXPECT_FALSE(v.next());
    EXPECT_EQ(v.error(), kNotOpen);
}

}  // namespace
}  // namespace files
