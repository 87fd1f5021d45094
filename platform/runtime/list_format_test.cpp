// List format strings: the parsed columns of well-formed strings, the errors of
// malformed ones, and the cells a queue row shows under a format or without one.
#include "platform/runtime/list_format.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "platform/runtime/decimal.h"
#include "platform/runtime/fixed_string.h"

namespace {

using rt::Align;
using rt::ListFormat;
using rt::LONG;

// What a test says about one column; fields left at their defaults are checked too.
struct Col {
    // The cases fill these members by position, so their order must stay as it is. Members left
    // out at the end take their defaults: {10, L} expects no indent, border, header, picture or
    // field number.
    int width;
    Align align;
    int indent = 0;
    bool border = false;
    bool resize = false;
    std::string header = "";
    Align headerAlign = Align::Left;
    int headerIndent = 0;
    // The text between the "@" marks; empty means that no picture may be parsed.
    std::string picture = "";
    int field = 0;
};

// The name becomes part of the test's name, and PrintTo makes a failure show the format string
// instead of the raw bytes of the struct.
struct ParseCase {
    const char* name;
    const char* text;
    std::vector<Col> columns;
    friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, GivesTheColumns) {
    const ParseCase& c = GetParam();
    std::string error;
    auto f = ListFormat::parse(c.text, &error);
    // Fatal, like the size check after it, because the loop dereferences the format and indexes
    // its columns by the expected count.
    ASSERT_TRUE(f) << c.text << ": " << error;
    ASSERT_EQ(f->columns().size(), c.columns.size()) << c.text;
    for (std::size_t i = 0; i < c.columns.size(); ++i) {
        const rt::ListColumn& got = f->columns()[i];
        const Col& want = c.columns[i];
        SCOPED_TRACE("column " + std::to_string(i + 1));
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.align, want.align);
        EXPECT_EQ(got.indent, want.indent);
        EXPECT_EQ(got.rightBorder, want.border);
        EXPECT_EQ(got.resizable, want.resize);
        EXPECT_EQ(got.header, want.header);
        // Whether a header is expected follows from its text, so this table cannot describe an
        // empty header; "8L~~" has a test of its own.
        EXPECT_EQ(got.hasHeader, !want.header.empty());
        // The header's alignment and indent are compared only when a header was parsed, so a
        // column without one need not state them.
        if (got.hasHeader) {
            EXPECT_EQ(got.headerAlign, want.headerAlign);
            EXPECT_EQ(got.headerIndent, want.headerIndent);
        }
        EXPECT_EQ(got.pictureText, want.picture);
        EXPECT_EQ(got.picture.has_value(), !want.picture.empty());
        EXPECT_EQ(got.field, want.field);
    }
}

// Short names that keep the tables of expected columns readable.
const Align L = Align::Left, R = Align::Right, C = Align::Center, D = Align::Decimal;

INSTANTIATE_TEST_SUITE_P(
    Formats, ParseTest,
    ::testing::Values(
        ParseCase{"People",
                  "34L(2)|M~ID~L(1)@n-14@110L(2)|M~First Name~L(0)@s30@111L(2)|M~Last "
                  "Name~L(0)@s30@4L(2)|M~Gender~L(0)@s1@",
                  {{34, L, 2, true, true, "ID", L, 1, "n-14"},
                   {110, L, 2, true, true, "First Name", L, 0, "s30"},
                   {111, L, 2, true, true, "Last Name", L, 0, "s30"},
                   {4, L, 2, true, true, "Gender", L, 0, "s1"}}},
        ParseCase{"Customers with field numbers",
                  "60L(2)|M~Customer Number~L(1)@n-14@#2#80L(2)|M~First Name~L(0)@s20@#3#",
                  {{60, L, 2, true, true, "Customer Number", L, 1, "n-14", 2},
                   {80, L, 2, true, true, "First Name", L, 0, "s20", 3}}},
        ParseCase{"One column, header without its own alignment",
                  "50L(2)|M~Query Name~@s50@",
                  {{50, L, 2, true, true, "Query Name", L, 0, "s50"}}},
        ParseCase{"Header takes the column's alignment",
                  "20R(3)~Amount~@n9@",
                  {{20, R, 3, false, false, "Amount", R, 0, "n9"}}},
        ParseCase{"Header with another alignment and indent",
                  "20D~Total~C(4)",
                  {{20, D, 0, false, false, "Total", C, 4}}},
        ParseCase{"Bare widths and alignments", "10L20r30c", {{10, L}, {20, R}, {30, C}}},
        ParseCase{"Attributes in another order, lower case",
                  "12l(1)@s5@#4#m|~H~",
                  {{12, L, 1, true, true, "H", L, 0, "s5", 4}}},
        ParseCase{
            "Trailing spaces ignored", "5L@s5@   ", {{5, L, 0, false, false, "", L, 0, "s5"}}}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "Header takes
        // the column's alignment" becomes "Header_takes_the_column_s_alignment". Two names that
        // differ only in punctuation would collide, and duplicates are refused. The cast is needed
        // because isalnum is undefined for negative char values.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// The two marks enclose nothing, yet the column must report a header, since a display may treat an
// empty heading differently from none.
TEST(ParseTest, EmptyHeaderStillCountsAsAHeader) {
    auto f = ListFormat::parse("8L~~");
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->columns()[0].hasHeader);
}

struct BadCase {
    const char* text;
    const char* error;  // the whole error text
};

// The full texts are compared, so rewording a message in the parser means changing it here too.
// Positions count from 1: in the last case the "x" follows 22 characters and is reported at 23.
// The blank string is clipped to nothing before parsing, so it gives the same error as the empty
// one, without a column.
TEST(ParseTest, MalformedStringsGiveTheirReason) {
    const BadCase cases[] = {
        {"", "the format is empty"},
        {"   ", "the format is empty"},
        {"L(2)", "column 1: expected a column width, found \"L\" at position 1"},
        {"34", "column 1: expected an alignment L, R, C or D, found the end"},
        {"34X", "column 1: expected an alignment L, R, C or D, found \"X\" at position 3"},
        {"34L(2", "column 1: indent without its closing \")\""},
        {"34L()", "column 1: expected an indent after \"(\", found \")\" at position 5"},
        {"34L~ID", "column 1: header without its closing \"~\""},
        {"34L@n-14", "column 1: picture without its closing \"@\""},
        {"10L20L@x9@", "column 2: picture \"@x9@\" is not a picture"},
        {"10L#2", "column 1: field number without its closing \"#\""},
        {"10L#0#", "column 1: field number 0"},
        {"10L##", "column 1: expected a field number after \"#\", found \"#\" at position 5"},
        {"10L||", "column 1: a second \"|\""},
        {"10L~a~~b~", "column 1: a second header"},
        {"10L@s1@@s2@", "column 1: a second picture"},
        {"10L#1##2#", "column 1: a second field number"},
        {"10L*", "column 1: unexpected \"*\" at position 4"},
        {"10000L", "column 1: width above 9999"},
        {"10L(2)|M~ID~L(1)@n-14@x", "column 1: unexpected \"x\" at position 23"},
    };
    for (const BadCase& c : cases) {
        std::string error;
        EXPECT_FALSE(ListFormat::parse(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << "format \"" << c.text << "\"";
    }
}

// A record whose fields sit in a group, which counts as field 1.
struct Customer {
    LONG number;
    rt::FixedString<20> first;
    rt::FixedString<20> last;
};
// The group comes first and spans the whole record, which makes the number field 2, the first name
// field 3 and the last name field 4. The field numbers in the tests below depend on this order.
inline constexpr rt::FieldDesc kCustomerFields[] = {
    rt::groupOf("CUS:RECORD", 0, sizeof(Customer)),
    rt::fieldOf<LONG>("CUS:NUMBER", offsetof(Customer, number)),
    rt::fieldOf<rt::FixedString<20>>("CUS:FIRST", offsetof(Customer, first)),
    rt::fieldOf<rt::FixedString<20>>("CUS:LAST", offsetof(Customer, last)),
};
// The parameter is unnamed because only its type matters: it selects the table that belongs to
// this record.
rt::FieldTable recordFields(const Customer*) {
    return kCustomerFields;
}

// Has no recordFields overload, so that the tests can cover a queue without a field table.
struct NoTable {
    LONG n;
};

class CellsTest : public ::testing::Test {
protected:
    // The first name starts with three spaces to show that text keeps them, while the number must
    // lose whatever padding its picture adds. The added record is row 1, the one that cells()
    // reads.
    void SetUp() override {
        q.buffer.number = -7;
        q.buffer.first = "   Total Males";
        q.buffer.last = "2";
        q.add();
    }
    std::vector<std::string> cells(const char* format) {
        auto f = ListFormat::parse(format);
        EXPECT_TRUE(f) << format;
        return rt::listCells(&*f, q, 1);
    }
    rt::Queue<Customer> q;
};

TEST_F(CellsTest, ColumnsShowTheirFieldsThroughTheirPictures) {
    EXPECT_EQ(cells("10L@n-14@#2#10L@s20@#3#10L@s4@#4#"),
              (std::vector<std::string>{"-7", "   Total Males", "2"}));
}

TEST_F(CellsTest, WithoutFieldNumbersColumnKShowsFieldK) {
    // Column 1 is the group, so column 2 shows the number and column 3 the first name.
    const auto got = cells("10L10L@n6@10L");
    // Fatal because the next lines index the cells. The first cell, the group's, is left
    // unchecked.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1], "-7");
    EXPECT_EQ(got[2], "   Total Males");
}

// Calls cellText directly, without a queue. The number under "n-14" loses its padding, a zero
// under "n6b" ends as an empty cell, "s3" cuts "abcdef" to "abc", and a null picture gives the
// plain decimal text.
TEST_F(CellsTest, NumberTextLosesItsPaddingTextKeepsLeadingSpaces) {
    auto cell = [](rt::FieldValue v, const char* picture) {
        auto p = rt::Picture::parse(picture);
        return rt::cellText(v, &*p);
    };
    EXPECT_EQ(cell(std::int64_t{13}, "n-14"), "13");
    EXPECT_EQ(cell(std::string("  a"), "s10"), "  a");
    EXPECT_EQ(cell(std::int64_t{0}, "n6b"), "");
    EXPECT_EQ(cell(std::string("abcdef"), "s3"), "abc");
    EXPECT_EQ(rt::cellText(std::int64_t{5}, nullptr), "5");
}

// The record has four fields but gives three cells, as the group is skipped.
TEST_F(CellsTest, UnformattedShowsEveryFieldButGroups) {
    EXPECT_EQ(rt::listCells(nullptr, q, 1),
              (std::vector<std::string>{"-7", "   Total Males", "2"}));
}

// Both strings parse, because the parser knows nothing of the queue. Field 4 is the last one in
// the table, so the first format fits; the five plain columns ask for fields 1 to 5, and only the
// fifth is missing. The first format is refused too once the record has no field table.
TEST_F(CellsTest, FormatCheckNamesAFieldTheRecordLacks) {
    auto ok = ListFormat::parse("10L#4#");
    auto bad = ListFormat::parse("10L10L10L10L10L");
    EXPECT_EQ(rt::checkListFormat(*ok, q), "");
    EXPECT_EQ(rt::checkListFormat(*bad, q), "column 5 shows field 5, but the record has 4 fields");
    rt::Queue<NoTable> plain;
    EXPECT_EQ(rt::checkListFormat(*ok, plain), "the queue's record has no field table");
}

// A field of every kind at its widest value: an unformatted list's column must hold
// each one in full.
struct Widest {
    LONG l;
    rt::SHORT sh;
    rt::BYTE b;
    rt::FixedString<20> fixed;
    rt::CString<8> cstr;
    rt::PackedDecimal<5, 2> dec;
};
inline constexpr rt::FieldDesc kWidestFields[] = {
    rt::groupOf("W:RECORD", 0, sizeof(Widest)),
    rt::fieldOf<LONG>("W:L", offsetof(Widest, l)),
    rt::fieldOf<rt::SHORT>("W:SH", offsetof(Widest, sh)),
    rt::fieldOf<rt::BYTE>("W:B", offsetof(Widest, b)),
    rt::fieldOf<rt::FixedString<20>>("W:FIXED", offsetof(Widest, fixed)),
    rt::fieldOf<rt::CString<8>>("W:CSTR", offsetof(Widest, cstr)),
    rt::fieldOf<rt::PackedDecimal<5, 2>>("W:DEC", offsetof(Widest, dec)),
};
rt::FieldTable recordFields(const Widest*) {
    return kWidestFields;
}

// The group adds no width. The text fields give 20 and 8 - 1 = 7, and the decimal, 5 bytes with 2
// places, gives 9 digits, a sign and a point, so 11.
TEST(UnformattedWidthsTest, EachColumnHoldsItsFieldsWidestText) {
    rt::Queue<Widest> q;
    EXPECT_EQ(rt::unformattedWidths(q), (std::vector<int>{11, 6, 3, 20, 7, 11}))
        << "known from the field table, before any row";
    // From here each field gets a value whose text fills its column: -2147483648 has 11
    // characters, -32768 has 6, and the scaled -999999999 reads -9999999.99, which has 11.
    q.buffer.l = INT32_MIN;
    q.buffer.sh = -32768;
    q.buffer.b = 255;
    q.buffer.fixed = "Maximilian-Alexander";
    q.buffer.cstr = "abcdefg";
    ASSERT_TRUE(q.buffer.dec.setScaled(-999999999));
    q.add();
    const std::vector<std::string> cells = rt::listCells(nullptr, q, 1);
    const std::vector<int> widths = rt::unformattedWidths(q);
    ASSERT_EQ(cells.size(), widths.size()) << "one width per cell";
    // Tests for equality, so a column that is too wide fails as well as one that would cut its
    // text.
    for (std::size_t i = 0; i < cells.size(); ++i)
        EXPECT_EQ(int(cells[i].size()), widths[i]) << "cell " << i + 1 << ": " << cells[i];

    // Without a field table the single column is as wide as the record, and no row has to be added
    // first.
    rt::Queue<NoTable> plain;
    EXPECT_EQ(rt::unformattedWidths(plain), (std::vector<int>{int(sizeof(NoTable))}));
}

}  // namespace
