// FixedString<N> (space-padded, no terminator) and CString<N> (NUL-terminated):
// exact byte layout, cutting on assignment, and comparisons that ignore trailing
// spaces.
#include "platform/runtime/fixed_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

using namespace std::literals;

// Checks at compile time that neither string type adds bytes or alignment, then runs both through
// tables of inputs whose expected results are whole fields, so padding counts as much as text.
// FixedString is inspected through view(), which includes the padding, while CString is inspected
// through its raw data, because its view ends at the first NUL. Table rows are traced with Show,
// which prints them quoted and escaped so that NULs, tabs and trailing spaces can be read in a
// failure. The tests share no state, and many fill a field with other text first so that leftovers
// would show.
std::string Show(std::string_view s) {
    return ::testing::PrintToString(std::string(s));
}

// Both stand in packed records, so their size is exactly N bytes.
static_assert(sizeof(rt::FixedString<1>) == 1);
static_assert(sizeof(rt::FixedString<7>) == 7);
static_assert(sizeof(rt::CString<1>) == 1);
static_assert(sizeof(rt::CString<10>) == 10);
// Holds because the implicit copy operations stay in place; the string_view constructor and
// assignment are not copy operations. A user-written copy constructor or destructor would break
// it.
static_assert(std::is_trivially_copyable_v<rt::FixedString<5>>);
static_assert(std::is_trivially_copyable_v<rt::CString<5>>);
// With alignment 1 a field can start at any offset of a record without filler bytes before it.
static_assert(alignof(rt::FixedString<5>) == 1 && alignof(rt::CString<5>) == 1);

struct FieldCase {
    std::string_view in;
    std::string_view bytes;  // the whole field afterwards
};

TEST(FixedString, DefaultIsAllSpaces) {
    const rt::FixedString<4> s;
    EXPECT_EQ(s.view(), "    ");
    EXPECT_EQ(s.str(), "");
    EXPECT_EQ(rt::FixedString<4>::size(), 4u);
}

TEST(FixedString, AssignmentPadsWithSpacesOrCuts) {
    // The field is 5 bytes wide, so "abc" gains two spaces and "abcdefg" loses "fg". The sv suffix
    // keeps all three bytes of "a\0b"; a plain literal would end at its NUL.
    const FieldCase cases[] = {
        {"", "     "},        {"abc", "abc  "}, {"abcde", "abcde"},
        {"abcdefg", "abcde"}, {"  x", "  x  "}, {"a\0b"sv, "a\0b  "sv},  // bytes, not C text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.in));
        const rt::FixedString<5> constructed(c.in);
        EXPECT_EQ(constructed.view(), c.bytes);

        // Over a field already full of other text: nothing of the old content stays.
        rt::FixedString<5> assigned("ZZZZZ");
        assigned = c.in;
        EXPECT_EQ(assigned.view(), c.bytes);

        rt::FixedString<5> viaAssign("ZZZZZ");
        viaAssign.assign(c.in);
        EXPECT_EQ(viaAssign.view(), c.bytes);
    }
}

TEST(FixedString, StrAndClippedDropOnlyTrailingSpaces) {
    const rt::FixedString<6> s(" a b");
    EXPECT_EQ(s.clipped(), " a b");
    EXPECT_EQ(s.str(), " a b");
    EXPECT_EQ(s.view(), " a b  ");
}

TEST(FixedString, ClearRefillsWithSpaces) {
    rt::FixedString<3> s("xyz");
    s.clear();
    EXPECT_EQ(s.view(), "   ");
}

TEST(FixedString, CompareWithTextIgnoresTrailingSpaces) {
    const rt::FixedString<5> s("abc");
    // Only spaces count as padding, so the tab in "abc\t" makes a difference, as do leading spaces
    // and letter case.
    const struct {
        std::string_view text;
        bool equal;
    } cases[] = {
        {"abc", true},   {"abc  ", true}, {"abc        ", true},  // longer than the field
        {"abcd", false}, {"ABC", false},  {" abc", false},
        {"ab", false},   {"", false},     {"abc\t", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.text));
        EXPECT_EQ(s == c.text, c.equal);
        EXPECT_EQ(s != c.text, !c.equal);  // rewritten from ==
    }
    EXPECT_TRUE(rt::FixedString<3>() == "");
    EXPECT_TRUE(rt::FixedString<3>() == "      ");
}

TEST(FixedString, TruncatedValueComparesAsItsFirstNBytes) {
    const rt::FixedString<3> s("abcdef");
    EXPECT_TRUE(s == "abc");
    // The cut "def" is gone for good: the stored "abc" counts as "abc" plus spaces and differs
    // from "abcdef" at the fourth byte.
    EXPECT_FALSE(s == "abcdef");
}

TEST(FixedString, FieldsOfDifferentLengthsCompareAsPadded) {
    const rt::FixedString<3> abc3("abc");
    const rt::FixedString<8> abc8("abc");
    const rt::FixedString<8> abd8("abd");
    const rt::FixedString<8> tab8("ab\t");
    const rt::FixedString<2> ab2("ab");
    EXPECT_TRUE(abc3 == abc8);
    EXPECT_TRUE(abc8 == abc3);
    EXPECT_FALSE(abc3 == abd8);
    // Called unqualified because compare is a friend defined inside the class, found only through
    // its arguments. For unequal fields just the sign is checked.
    EXPECT_EQ(compare(abc3, abc8), 0);
    EXPECT_LT(compare(abc3, abd8), 0);
    EXPECT_GT(compare(abd8, abc3), 0);
    // "ab" padded is "ab ", and a space sorts after a tab.
    EXPECT_GT(compare(ab2, tab8), 0);
    EXPECT_LT(compare(tab8, ab2), 0);
    EXPECT_GT(compare(abc3, ab2), 0);
}

TEST(FixedString, CopyIsByteForByte) {
    rt::FixedString<4> a("ab");
    rt::FixedString<4> b;
    std::memcpy(&b, &a, sizeof a);
    EXPECT_EQ(b.view(), "ab  ");
}

TEST(CString, DefaultIsEmptyAndAllNul) {
    const rt::CString<4> s;
    EXPECT_EQ(s.view(), "");
    // view() would be empty as soon as the first byte is NUL, so the raw bytes are needed to show
    // that all four were cleared.
    EXPECT_EQ(std::string_view(s.data, 4), "\0\0\0\0"sv);
    EXPECT_EQ(rt::CString<4>::capacity(), 3u);
}

TEST(CString, AssignmentCutsToNMinusOneAndTerminates) {
    const FieldCase cases[] = {
        {"", "\0\0\0\0\0"sv},     {"ab", "ab\0\0\0"sv},
        {"abcd", "abcd\0"sv},                            // exactly the capacity
        {"abcde", "abcd\0"sv},                           // one too many
        {"abcdefgh", "abcd\0"sv}, {"a b ", "a b \0"sv},  // trailing spaces are kept as text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.in));
        const rt::CString<5> constructed(c.in);
        EXPECT_EQ(std::string_view(constructed.data, 5), c.bytes);

        rt::CString<5> assigned("wxyz");
        assigned = c.in;
        EXPECT_EQ(std::string_view(assigned.data, 5), c.bytes) << "old text must not show";
        // The expected text is derived from the expected bytes, so one table row covers both. For
        // "a b " it keeps the last space, which a FixedString would drop.
        EXPECT_EQ(assigned.view(), rt::untilNul(c.bytes));
        EXPECT_EQ(assigned.str(), std::string(rt::untilNul(c.bytes)));
    }
}

TEST(CString, OneByteFieldHoldsOnlyTheTerminator) {
    // The capacity is 0, so no character is copied and the one byte becomes the terminator.
    rt::CString<1> s("abc");
    EXPECT_EQ(rt::CString<1>::capacity(), 0u);
    EXPECT_EQ(s.data[0], '\0');
    EXPECT_EQ(s.view(), "");
}

TEST(CString, ViewStopsAtTheFirstNul) {
    // Assignment copies all five bytes, the inner NUL included; only reading stops there, so "cd"
    // stays in the field unseen.
    const rt::CString<8> s("ab\0cd"sv);
    EXPECT_EQ(s.view(), "ab");
    EXPECT_EQ(s.str(), "ab");
    EXPECT_EQ(std::string_view(s.data, 8), "ab\0cd\0\0\0"sv);
}

TEST(CString, ViewStaysInsideAFieldWithoutTerminator) {
    // A record written byte-wise can leave the field full; the view must not run on.
    struct Packed {
        rt::CString<4> field;
        char guard[4];
    } rec;
    // Writing data directly bypasses assign and so overwrites the terminator. The guard bytes
    // follow the field at once, so a view that ran on would show "xxxxyyyy".
    std::memset(rec.field.data, 'x', sizeof rec.field.data);
    std::memcpy(rec.guard, "yyyy", 4);
    EXPECT_EQ(rec.field.view(), "xxxx");
    EXPECT_EQ(rec.field.str(), "xxxx");
}

TEST(CString, CompareWithTextIgnoresTrailingSpaces) {
    // The comparison uses the text before the first NUL, so the NUL bytes filling the field take
    // no part in it.
    const rt::CString<8> s("abc");
    const struct {
        std::string_view text;
        bool equal;
    } cases[] = {
        {"abc", true},   {"abc   ", true}, {"ab", false},
        {"abcd", false}, {"ABC", false},   {" abc", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.text));
        EXPECT_EQ(s == c.text, c.equal);
    }
    // The two spaces are stored as text, yet equality ignores them.
    EXPECT_TRUE(rt::CString<8>("abc  ") == "abc");
    EXPECT_TRUE(rt::CString<8>() == "  ");
}

}  // namespace

// A default string_view has a null data pointer; assigning it must only clear.
TEST(FixedStrings, AssigningAnEmptyViewWithoutDataClears) {
    // Both fields start full, so an assignment that did nothing would be noticed.
    rt::FixedString<4> f("abcd");
    f = std::string_view();
    EXPECT_EQ(f.view(), "    ");
    rt::CString<4> c("abc");
    c = std::string_view();
    EXPECT_EQ(c.view(), "");
}
