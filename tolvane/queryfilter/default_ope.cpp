// The four built-in operator tables, packed at compile time from their rows into
// the stored byte format (cfilterlist.h). Packing runs while compiling and checks
// each block's size, so a row typed wrong here does not build.
#include <array>
#include <cstddef>
#include <string_view>

#include "tolvane/queryfilter/cfilterlist.h"

namespace {

// The typed rows are packed into byte blocks at compile time. Packer writes a row count and then
// the rows back to back, in the layout the header gives the readers, and stops the build when the
// bytes and the block's declared size differ. Plain and extended rows go through separate pack
// functions because their byte layouts differ.
struct PlainRow {
    std::string_view name;
    std::string_view tmpl;
};
// An operator for one column type. Brace initialisation relies on the order type, name, template,
// which is also the order of the packed bytes.
struct ExtendedRow {
    rt::ULONG type;
    std::string_view name;
    std::string_view tmpl;
};

// Appends to a block it does not own, so the block must outlive it. used_ is the next free
// position and never passes size_.
class Packer {
public:
    constexpr explicit Packer(rt::BYTE* at, std::size_t size) : at_(at), size_(size) {}
    constexpr void byte(std::size_t b) {
        // Both tests come before the write. In a constant expression, reaching a throw is a
        // compile error, so the text shows up in the build output.
        if (used_ == size_ || b > 0xFF) throw "an operator table does not fit its block";
        at_[used_++] = static_cast<rt::BYTE>(b);
    }
    // Lowest byte first: number(22, 2) writes 22, 0. The value must fit in the given bytes, since
    // the mask drops higher bits before byte() could reject them.
    constexpr void number(std::size_t n, int bytes) {
        for (int i = 0; i < bytes; ++i) byte((n >> (8 * i)) & 0xFF);
    }
    // The length takes one byte, so a text over 255 characters stops the build. The queue fields
    // are narrower, 25 for a name and 100 for a template, and that is not checked here.
    constexpr void text(std::string_view s) {
        byte(s.size());
        // Where char is signed, a character above 127 would become a huge size_t without this cast
        // and fail the range test in byte().
        for (char c : s) byte(static_cast<unsigned char>(c));
    }
    // Call it after the last row; byte() catches a block that is too small, this one that is too
    // large. Only the length counts: a ">" typed as "<" still builds.
    constexpr void done() const {
        if (used_ != size_) throw "an operator table leaves bytes of its block unused";
    }

private:
    rt::BYTE* at_;
    std::size_t size_;
    std::size_t used_ = 0;
};

template <std::size_t Size, std::size_t Rows>
constexpr std::array<rt::BYTE, Size> packPlain(const std::array<PlainRow, Rows>& rows) {
    std::array<rt::BYTE, Size> block{};
    Packer p(block.data(), Size);
    p.number(Rows, 2);
    for (const PlainRow& r : rows) {
        p.text(r.name);
        p.text(r.tmpl);
        // The closing ULONG of a plain row. "Equal" with "[Col] = [Val]" thus takes 1 + 5 + 1 + 13
        // + 4 = 24 bytes.
        p.number(0, 4);
    }
    p.done();
    return block;
}

template <std::size_t Size, std::size_t Rows>
constexpr std::array<rt::BYTE, Size> packExtended(const std::array<ExtendedRow, Rows>& rows) {
    std::array<rt::BYTE, Size> block{};
    Packer p(block.data(), Size);
    p.number(Rows, 2);
    for (const ExtendedRow& r : rows) {
        // The type leads the row and no ULONG closes it, so a reader of plain rows cannot walk
        // this block.
        p.number(r.type, 4);
        p.text(r.name);
        p.text(r.tmpl);
    }
    p.done();
    return block;
}

// The pattern operators carry their own quotes, because the wildcard must stand inside the
// literal. A row removed without lowering 22 leaves an empty one of 6 bytes; for "Equal" that is
// 18 bytes short, and done() stops the build.
constexpr std::array<PlainRow, 22> kSqlRows{{
    {"Equal", "[Col] = [Val]"},
    {"Not Equal", "[Col] <> [Val]"},
    {"Greater Than", "[Col] > [Val]"},
    {"Not Greater Than", "[Col] <= [Val]"},
    {"Less Than", "[Col] < [Val]"},
    {"Not Less Than", "[Col] >= [Val]"},
    {"Greater or Equal", "[Col] >= [Val]"},
    {"Not Greater or Equal", "[Col] < [Val]"},
    {"Less or Equal", "[Col] <= [Val]"},
    {"Not Less or Equal", "[Col] > [Val]"},
    {"Begins With", "[Col] LIKE '[VAL]%'"},
    {"Not Begins With", "[Col] NOT LIKE '[VAL]%'"},
    {"Ends With", "[Col] LIKE '%[VAL]'"},
    {"Not Ends With", "[Col] NOT LIKE '%[VAL]'"},
    {"Contains", "[Col] LIKE '%[VAL]%'"},
    {"Not Contains", "[Col] NOT LIKE '%[VAL]%'"},
    {"Between", "[Col] BETWEEN [V1] AND [V2]"},
    {"Not Between", "[Col] NOT BETWEEN [V1] AND [V2]"},
    {"IN", "[Col] IN ([MV])"},
    {"Not IN", "[COL] NOT IN ([MV])"},
    {"Is Null", "[COL] IS NULL"},
    {"Not Null", "[COL] IS NOT NULL"},
}};

// The same 22 names as in kSqlRows, so a row's operator name exists in both syntaxes. Keep the
// capitals in "[COL] = [VAL]": by the header, FillColOpe looks for exactly that text to set
// DefaultOpeOnDrop.
constexpr std::array<PlainRow, 22> kFilterRows{{
    {"Equal", "[COL] = [VAL]"},
    {"Not Equal", "[COL] <> [VAL]"},
    {"Greater Than", "[COL] > [VAL]"},
    {"Not Greater Than", "[COL] <= [VAL]"},
    {"Less Than", "[COL] < [VAL]"},
    {"Not Less Than", "[COL] >= [VAL]"},
    {"Greater or Equal", "[COL] >= [VAL]"},
    {"Not Greater or Equal", "[COL] < [VAL]"},
    {"Less or Equal", "[COL] <= [VAL]"},
    {"Not Less or Equal", "[COL] > [VAL]"},
    {"Begins With", "MATCH([COL], '[VAL]*')"},
    {"Not Begins With", "NOT MATCH([COL], '[VAL]*')"},
    {"Ends With", "MATCH([COL], '*[VAL]')"},
    {"Not Ends With", "NOT MATCH([COL], '*[VAL]')"},
    {"Contains", "MATCH([COL], '*[VAL]*')"},
    {"Not Contains", "NOT MATCH([COL], '*[VAL]*')"},
    {"Between", "INRANGE([COL], [V1], [V2])"},
    {"Not Between", "NOT INRANGE([COL], [V1], [V2])"},
    {"IN", "INLIST([COL], [MV]) <> 0"},
    {"Not IN", "NOT (INLIST([COL], [MV]) <> 0)"},
    {"Is Null", "NULL([COL]) = 1"},
    {"Not Null", "NULL([COL]) = 0"},
}};

// The argument must be a string literal, as the pieces are joined by the compiler. Both sides are
// compared as text, so the column's style number and the value's picture must yield the same
// layout and change together.
#define SQL_DATE(op) "CONVERT(char(15), [COL], 111) " op " '[PIC, @d10][VAL]'"
#define SQL_TIME(op) "CONVERT(char(15), [COL], 108) " op " '[PIC, @t04][VAL]'"

// Fourteen operators for each of types 4 and 5. The pattern and null operators have no row here,
// only their plain template.
constexpr std::array<ExtendedRow, 28> kSqlExRows{{
    {4, "Equal", SQL_DATE("=")},
    {4, "Not Equal", SQL_DATE("<>")},
    {4, "Between", "CONVERT(char(15), [COL], 111) BETWEEN '[PIC, @d10][V1]' AND '[PIC, @d10][V2]'"},
    {4, "Not Between",
     "CONVERT(char(15), [COL], 111) NOT BETWEEN '[PIC, @d10][V1]' AND '[PIC, @d10][V2]'"},
    {4, "Greater Than", SQL_DATE(">")},
    {4, "Not Greater Than", SQL_DATE("<=")},
    {4, "Greater or Equal", SQL_DATE(">=")},
    {4, "Not Greater or Equal", SQL_DATE("<")},
    {4, "Less Than", SQL_DATE("<")},
    {4, "Not Less Than", SQL_DATE(">=")},
    {4, "Less or Equal", SQL_DATE("<=")},
    {4, "Not Less or Equal", SQL_DATE(">")},
    {4, "IN", "CONVERT(char(15), [COL], 111) IN ([MV])"},
    {4, "Not IN", "CONVERT(char(15), [COL], 111) NOT IN ([MV])"},
    {5, "Equal", SQL_TIME("=")},
    {5, "Not Equal", SQL_TIME("<>")},
    {5, "Between", "CONVERT(char(15), [COL], 108) BETWEEN '[PIC, @t04][V1]' AND '[PIC, @t04][V2]'"},
    {5, "Not Between",
     "CONVERT(char(15), [COL], 108) NOT BETWEEN '[PIC, @t04][V1]' AND '[PIC, @t04][V2]'"},
    {5, "Greater Than", SQL_TIME(">")},
    {5, "Not Greater Than", SQL_TIME("<=")},
    {5, "Greater or Equal", SQL_TIME(">=")},
    {5, "Not Greater or Equal", SQL_TIME("<")},
    {5, "Less Than", SQL_TIME("<")},
    {5, "Not Less Than", SQL_TIME(">=")},
    {5, "Less or Equal", SQL_TIME("<=")},
    {5, "Not Less or Equal", SQL_TIME(">")},
    {5, "IN", "CONVERT(char(15), [COL], 108) IN ([MV])"},
    {5, "Not IN", "CONVERT(char(15), [COL], 108) NOT IN ([MV])"},
}};

// The value is converted and the column left as it is; FILTER_TIME does the reverse and compares
// formatted text.
#define FILTER_DATE(op) "[COL] " op " deformat('[VAL]', [APP_PIC])"
#define FILTER_TIME(op) "format([COL], [APP_PIC]) " op " '[VAL]'"
// Expands to four rows without a trailing comma, which the place of use adds. V1 and V2 stand
// without quotes, unlike VAL in FILTER_DATE, since the header has bounds of types 4 and 5 quoted
// already.
#define FILTER_RANGE_AND_SET(type)                                                             \
    {type, "Between", "inrange([COL], deformat([V1], [APP_PIC]), deformat([V2], [APP_PIC]))"}, \
        {type, "Not Between",                                                                  \
         "not inrange([COL], deformat([V1], [APP_PIC]), deformat([V2], [APP_PIC]))"},          \
        {type, "IN", "INLIST(left(format([COL], [APP_PIC])), [MV]) <> 0"}, {                   \
        type, "Not IN", "NOT (INLIST(left(format([COL], [APP_PIC])), [MV]) <> 0)"              \
    }

// Ten comparisons and four macro rows per type make 28, and two text ranges make 30. The OR in the
// last row binds weaker than AND, so its condition needs the parentheses the header promises
// before it is joined to others.
constexpr std::array<ExtendedRow, 30> kFilterExRows{{
    {4, "Equal", FILTER_DATE("=")},
    {4, "Not Equal", FILTER_DATE("<>")},
    {4, "Greater Than", FILTER_DATE(">")},
    {4, "Not Greater Than", FILTER_DATE("<=")},
    {4, "Less Than", FILTER_DATE("<")},
    {4, "Not Less Than", FILTER_DATE(">=")},
    {4, "Greater or Equal", FILTER_DATE(">=")},
    {4, "Not Greater or Equal", FILTER_DATE("<")},
    {4, "Less or Equal", FILTER_DATE("<=")},
    {4, "Not Less or Equal", FILTER_DATE(">")},
    FILTER_RANGE_AND_SET(4),
    {5, "Equal", FILTER_TIME("=")},
    {5, "Not Equal", FILTER_TIME("<>")},
    {5, "Greater Than", FILTER_TIME(">")},
    {5, "Not Greater Than", FILTER_TIME("<=")},
    {5, "Less Than", FILTER_TIME("<")},
    {5, "Not Less Than", FILTER_TIME(">=")},
    {5, "Greater or Equal", FILTER_TIME(">=")},
    {5, "Not Greater or Equal", FILTER_TIME("<")},
    {5, "Less or Equal", FILTER_TIME("<=")},
    {5, "Not Less or Equal", FILTER_TIME(">")},
    FILTER_RANGE_AND_SET(5),
    {18, "Between", "[COL] >= [V1] AND [COL] <= [V2]"},
    {18, "Not Between", "[COL] < [V1] OR [COL] > [V2]"},
}};

}  // namespace

// constinit forces the packing into compile time, so the block is ready before any dynamic
// initialiser runs. The size stands here twice and once in the header: renaming "Equal" to
// "Equals" makes 759 bytes, and all three must follow.
TOLVANE_API extern constinit const std::array<rt::BYTE, 758> DefaultOpeSQL =
    packPlain<758>(kSqlRows);
TOLVANE_API extern constinit const std::array<rt::BYTE, 1972> DefaultOpeSQLEx =
    packExtended<1972>(kSqlExRows);
TOLVANE_API extern constinit const std::array<rt::BYTE, 794> DefaultOpeFilter =
    packPlain<794>(kFilterRows);
TOLVANE_API extern constinit const std::array<rt::BYTE, 1769> DefaultOpeFilterEx =
    packExtended<1769>(kFilterExRows);
