// Field pairs: both directions copy every pair, in order, byte for byte; pairs of
// different kinds or lengths are refused; nothing happens outside Init ... Kill.
#include "platform/classes/field_pairs.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/runtime/fixed_string.h"

namespace {

using rt::FixedString;

// Exercises the pair list on one text pair and one number pair, whose sides start with different
// values so that a copy shows. The tests cover copying both ways with lookup, refusal of unlike
// pairs, and calls made before Init or after Kill. Each test builds its own Sides, declared before
// the pairs object that points into it.
struct Sides {
    FixedString<5> leftText{"abc"}, rightText{"xyz"};
    rt::LONG leftNumber = 7, rightNumber = -1;
};

TEST(FieldPairs, CopiesEveryPairEachWay) {
    Sides s;
    app::FieldPairsClass pairs;
    pairs.Init();
    pairs.AddPair(s.leftText, s.rightText);
    pairs.AddPair(s.leftNumber, s.rightNumber);
    pairs.AssignLeftToRight();
    EXPECT_EQ(s.rightText, FixedString<5>("abc"));
    EXPECT_EQ(s.rightNumber, 7);
    // New values on the right make the copy back visible; without them both sides would already be
    // equal.
    s.rightText = "new";
    s.rightNumber = 42;
    pairs.AssignRightToLeft();
    EXPECT_EQ(s.leftText, FixedString<5>("new"));
    EXPECT_EQ(s.leftNumber, 42);
    EXPECT_EQ(pairs.PairOfLeft(&s.leftNumber)->Right.at, &s.rightNumber);
    // Only left addresses are searched, so the right field of a known pair is not found.
    EXPECT_EQ(pairs.PairOfLeft(&s.rightNumber), nullptr);
}

TEST(FieldPairs, RefusesPairsThatDoNotMatch) {
    Sides s;
    FixedString<6> longer{"abcdef"};
    rt::BYTE byte = 1;
    app::FieldPairsClass pairs;
    pairs.Init();
    EXPECT_THROW(pairs.AddPair(s.leftText, longer), std::invalid_argument);
    EXPECT_THROW(pairs.AddPair(s.leftNumber, s.rightText), std::invalid_argument);
    EXPECT_THROW(pairs.AddPair(s.leftNumber, byte), std::invalid_argument);
    EXPECT_TRUE(pairs.List->empty());
    pairs.AssignLeftToRight();
    EXPECT_EQ(longer, FixedString<6>("abcdef"));
}

TEST(FieldPairs, DoesNothingOutsideInitAndKill) {
    Sides s;
    app::FieldPairsClass pairs;
    pairs.AddPair(s.leftText, s.rightText);  // before Init: not kept
    pairs.Init();
    // The list now exists but is empty, which shows that the earlier pair was dropped and not held
    // back for Init.
    pairs.AssignLeftToRight();
    EXPECT_EQ(s.rightText, FixedString<5>("xyz"));
    pairs.AddPair(s.leftText, s.rightText);
    pairs.Kill();
    EXPECT_EQ(pairs.List, nullptr);
    pairs.AssignLeftToRight();
    EXPECT_EQ(s.rightText, FixedString<5>("xyz"));
}

}  // namespace
