// The query filter list through its public header, against the built library: the
// operator tables as loaded, one table of filters with the exact expression each
// gives in each syntax (or that it fails), sets, limits, the clipboard, and the
// life of a filter list with its columns, INI manager, list control and face.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/classes/eip_manager.h"
#include "platform/classes/field_pairs.h"
#include "platform/classes/ini_class.h"
#include "platform/files/test_support.h"
#include "platform/runtime/display.h"
#include "platform/runtime/text.h"
#include "platform/runtime/window.h"
#include "tolvane/queryfilter/cfilterlist.h"

namespace {

using rt::BYTE;
using rt::LONG;

// UseSQL is compared with exactly 1. The tests below also give it 2 and 255, and both load the
// record filter's tables, so kRecordFilter is just one of the values that select that syntax.
constexpr BYTE kSQL = 1;
constexpr BYTE kRecordFilter = 0;

// Rows are numbered from 1 and read in queue order, so the result shows the order in which the
// queue keeps its operators, duplicates included.
std::vector<std::string> operatorNames(const rt::Queue<ColOpeQueue>& q) {
    std::vector<std::string> out;
    for (LONG n = 1; n <= q.records(); ++n) out.push_back(q.row(n).OperatorUser.str());
    return out;
}

// The template of the plain operator `name`; "" when there is none.
std::string plainTemplate(CFilterList& f, std::string_view name) {
    // The queue's buffer is both the key and the result: the name goes in, and a successful lookup
    // leaves the found row there, which is where the template is then read. A call therefore
    // overwrites what the buffer held.
    f.ColOpeQ->buffer.OperatorUser = name;
    return rt::getByKey(*f.ColOpeQ, &ColOpeQueue::OperatorUser) ? f.ColOpeQ->buffer.Operator.str()
                                                                : "";
}

// The template of the extended operator `name` for `type`; "" when there is none.
std::string extendedTemplate(CFilterList& f, std::string_view name, LONG type) {
    // Both key fields must be filled before the lookup, since an extended row is found by name and
    // type together. A name that exists for another type gives "" here, and the filter then falls
    // back to the plain template of that name.
    f.ColOpeExQ->buffer.OperatorUser = name;
    f.ColOpeExQ->buffer.ColDataType = type;
    return rt::getByKey(*f.ColOpeExQ, &ColOpeExQueue::OperatorUser, &ColOpeExQueue::ColDataType)
               ? f.ColOpeExQ->buffer.Operator.str()
               : "";
}

// UseSQL has to be set before Init, which chooses the operator tables by it. No window is open, so
// Init gets 0 for both the list control and the window. The list comes back with operators and
// connectors but no columns.
std::unique_ptr<CFilterList> loaded(BYTE useSQL) {
    auto f = std::make_unique<CFilterList>();
    f->UseSQL = useSQL;
    f->Init(0, 0);
    return f;
}

// ---- the operator tables ------------------------------------------------------------

TEST(FilterTables, BlocksHaveTheirSizesAndRowCounts) {
    const struct {
        const char* name;
        TDefaultOpe block;
        std::size_t size;
        int rows;
    } tables[] = {{"DefaultOpeSQL", DefaultOpeSQL, 758, 22},
                  {"DefaultOpeSQLEx", DefaultOpeSQLEx, 1972, 28},
                  {"DefaultOpeFilter", DefaultOpeFilter, 794, 22},
                  {"DefaultOpeFilterEx", DefaultOpeFilterEx, 1769, 30}};
    // A block opens with its row count in two bytes, low byte first: 22 rows are stored as 22, 0
    // and read back as 22 | (0 << 8) = 22. The total size is checked as well, so a lost or added
    // byte in a row shows even when the count still agrees.
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.block.size(), t.size);
        EXPECT_EQ(t.block[0] | (t.block[1] << 8), t.rows);
    }
}

TEST(FilterTables, EachSyntaxLoadsItsOwnPairAndTheConnectors) {
    const struct {
        BYTE useSQL;
        LONG plain, extended;
        const char* onDrop;
        const char* equal;
        const char* contains;
    } cases[] = {
        {kSQL, 22, 28, "", "[Col] = [Val]", "[Col] LIKE '%[VAL]%'"},
        {kRecordFilter, 22, 30, "Equal", "[COL] = [VAL]", "MATCH([COL], '*[VAL]*')"},
        {2, 22, 30, "Equal", "[COL] = [VAL]", "MATCH([COL], '*[VAL]*')"},  // not 1: record filter
        {255, 22, 30, "Equal", "[COL] = [VAL]", "MATCH([COL], '*[VAL]*')"},
    };
    for (const auto& c : cases) {
        // Widened to int so that the trace prints a number; a BYTE sent to a stream would come out
        // as a character.
        SCOPED_TRACE(int{c.useSQL});
        auto f = loaded(c.useSQL);
        EXPECT_EQ(f->ColOpeQ->records(), c.plain);
        EXPECT_EQ(f->ColOpeExQ->records(), c.extended);
        // The two Ref members point at the very queues the list owns, so a row added through one
        // is seen through the other.
        EXPECT_EQ(f->ColOpeQRef, f->ColOpeQ.get());
        EXPECT_EQ(f->ColOpeExQRef, f->ColOpeExQ.get());
        // The SQL table spells its template "[Col] = [Val]", which differs in case from the text
        // looked for, so the member stays blank there. The record filter's "[COL] = [VAL]" matches
        // and gives "Equal". Filling a template does not depend on that case: the SQL form still
        // turns into "A = 1" in the filters below.
        EXPECT_EQ(f->DefaultOpeOnDrop.str(), c.onDrop)
            << "only an exact \"[COL] = [VAL]\" names the operator of a drop";
        EXPECT_EQ(plainTemplate(*f, "Equal"), c.equal);
        EXPECT_EQ(plainTemplate(*f, "Contains"), c.contains);
        std::vector<std::string> connectors;
        // The connectors are compared in row order, so this fixes their order in the queue as well
        // as their spelling. The spelling matters because a filter row is matched against these
        // exact texts, apart from trailing blanks.
        for (LONG n = 1; n <= f->ConnectOpeQ->records(); ++n)
            connectors.push_back(f->ConnectOpeQ->row(n).Operator.str());
        EXPECT_EQ(connectors,
                  (std::vector<std::string>{"AND", "AND (...", "...) AND", "OR", "OR (...",
                                            "...) OR", "DONE", "...) DONE"}));
    }
}

TEST(FilterTables, TheOperatorDropListIsInPlatformStringOrder) {
    // Capitals sort before small letters, which is why "Greater Than" precedes "Greater or Equal"
    // and "IN" precedes "Is Null". An order that ignored case would swap both pairs.
    const std::vector<std::string> order = {"Begins With",
                                            "Between",
                                            "Contains",
                                            "Ends With",
                                            "Equal",
                                            "Greater Than",
                                            "Greater or Equal",
                                            "IN",
                                            "Is Null",
                                            "Less Than",
                                            "Less or Equal",
                                            "Not Begins With",
                                            "Not Between",
                                            "Not Contains",
                                            "Not Ends With",
                                            "Not Equal",
                                            "Not Greater Than",
                                            "Not Greater or Equal",
                                            "Not IN",
                                            "Not Less Than",
                                            "Not Less or Equal",
                                            "Not Null"};
    for (BYTE syntax : {kSQL, kRecordFilter}) {
        SCOPED_TRACE(int{syntax});
        auto f = loaded(syntax);
        EXPECT_EQ(operatorNames(*f->ColOpeQ), order);
        // Starts at the second row because each step compares a row with the one before it. Equal
        // neighbours are allowed: an extended operator has one row for each type it serves, and
        // these rows share a name.
        for (LONG n = 2; n <= f->ColOpeExQ->records(); ++n)
            EXPECT_LE(rt::comparePadded(f->ColOpeExQ->row(n - 1).OperatorUser.view(),
                                        f->ColOpeExQ->row(n).OperatorUser.view()),
                      0)
                << "extended row " << n;
    }
}

TEST(FilterTables, ExtendedRowsApplyByNameAndType) {
    // Each case asks for one name and type pair. An empty template is a valid answer and sends the
    // filter to the plain table: "Begins With" has no row for type 4, so a date column gives DUE
    // LIKE '2020%' in the expression tests, with no CONVERT around it.
    const struct {
        BYTE useSQL;
        const char* name;
        LONG type;
        const char* tmpl;  // "": no extended row, the plain one applies
    } cases[] = {
        {kSQL, "Not Less or Equal", 4, "CONVERT(char(15), [COL], 111) > '[PIC, @d10][VAL]'"},
        {kSQL, "Between", 5,
         "CONVERT(char(15), [COL], 108) BETWEEN '[PIC, @t04][V1]' AND '[PIC, @t04][V2]'"},
        {kSQL, "Not IN", 4, "CONVERT(char(15), [COL], 111) NOT IN ([MV])"},
        {kSQL, "Begins With", 4, ""},
        {kSQL, "Between", 18, ""},  // a text column always uses the plain templates in SQL
        {kSQL, "Equal", 1, ""},
        {kRecordFilter, "Not Less or Equal", 4, "[COL] > deformat('[VAL]', [APP_PIC])"},
        {kRecordFilter, "Greater Than", 5, "format([COL], [APP_PIC]) > '[VAL]'"},
        {kRecordFilter, "Not Between", 5,
         "not inrange([COL], deformat([V1], [APP_PIC]), deformat([V2], [APP_PIC]))"},
        {kRecordFilter, "IN", 4, "INLIST(left(format([COL], [APP_PIC])), [MV]) <> 0"},
        {kRecordFilter, "Between", 18, "[COL] >= [V1] AND [COL] <= [V2]"},
        {kRecordFilter, "Not Between", 18, "[COL] < [V1] OR [COL] > [V2]"},
        {kRecordFilter, "Equal", 18, ""},
        {kRecordFilter, "Begins With", 4, ""},
        {kRecordFilter, "Between", 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(c.type));
        auto f = loaded(c.useSQL);
        EXPECT_EQ(extendedTemplate(*f, c.name, c.type), c.tmpl);
    }
}

TEST(FilterTables, LoadingATableTwiceKeepsEveryOperatorTwice) {
    auto f = loaded(kSQL);
    // Filling appends and does not replace, so a second load doubles the counts: 22 + 22 = 44
    // plain rows and 28 + 28 = 56 extended ones. Sorting puts the two rows of a name side by side,
    // hence "Begins With" at indexes 0 and 1 and "Not Null" at the last index, 43.
    f->FillColOpe(DefaultOpeSQL);
    f->FillColOpeEx(DefaultOpeSQLEx);
    EXPECT_EQ(f->ColOpeQ->records(), 44);
    EXPECT_EQ(f->ColOpeExQ->records(), 56);
    const auto names = operatorNames(*f->ColOpeQ);
    EXPECT_EQ(names[0], "Begins With");
    EXPECT_EQ(names[1], "Begins With");
    EXPECT_EQ(names[43], "Not Null");
}

TEST(FilterTables, ReadersStopAtARowRunningPastTheBlock) {
    // The first three plain rows of the SQL table: "Equal", "Not Equal", "Greater Than".
    std::size_t threeRows = 2;
    for (int row = 0; row < 3; ++row) {
        // Steps over one stored row: a length byte and the name, a length byte and the template,
        // then a ULONG of four bytes. "Equal" with "[Col] = [Val]" takes 1 + 5 + 1 + 13 + 4 = 24
        // bytes, so the offset goes from 2, just past the count, to 26.
        threeRows += 1 + DefaultOpeSQL[threeRows];
        threeRows += 1 + DefaultOpeSQL[threeRows] + 4;
    }
    const std::vector<BYTE> plain(DefaultOpeSQL.begin(), DefaultOpeSQL.end());
    // Lengths to cut the block to, with the rows that should survive. From two bytes up the count
    // still says 22, so a reader trusting it would run past the end. A row counts only when it is
    // there whole, closing ULONG included: the fifth cut leaves two of that ULONG's four bytes and
    // still gives 3 rows.
    const struct {
        const char* what;
        std::size_t length;
        LONG rows;
    } cut[] = {{"whole", plain.size(), 22},
               {"three rows", threeRows, 3},
               {"within a name", threeRows + 3, 3},
               {"within a template", threeRows + 9, 3},
               {"within the closing ULONG", threeRows + 1 + 9 + 1 + 13 + 2, 3},
               {"the count only", 2, 0},
               {"half a count", 1, 0},
               {"nothing", 0, 0}};
    for (const auto& c : cut) {
        SCOPED_TRACE(c.what);
        // A new list for each cut, because loading adds to the rows already there. Init is not
        // called, as it would load the full tables first.
        CFilterList f;
        f.FillColOpe(TDefaultOpe(plain.data(), c.length));
        EXPECT_EQ(f.ColOpeQ->records(), c.rows);
    }

    // An extended block whose count promises more rows than it holds.
    std::vector<BYTE> extended(DefaultOpeFilterEx.begin(), DefaultOpeFilterEx.end());
    // Extended rows are laid out differently: a type of four bytes comes first, then the name and
    // the template, each behind its length byte, and no ULONG closes the row. The offset again
    // starts past the two count bytes.
    std::size_t twoRows = 2;
    for (int row = 0; row < 2; ++row) {
        twoRows += 4;
        twoRows += 1 + extended[twoRows];
        twoRows += 1 + extended[twoRows];
    }
    // The count bytes at the front are left alone, so the block still promises 30 rows while
    // holding two and the start of a third. The reader has to notice that even the type of the
    // third row is cut.
    extended.resize(twoRows + 2);  // and two bytes of a third row's type
    CFilterList f;
    f.FillColOpeEx(extended);
    // An ASSERT, because the checks after it read rows 1 and 2 and would mean nothing if the count
    // were wrong.
    ASSERT_EQ(f.ColOpeExQ->records(), 2);
    EXPECT_EQ(f.ColOpeExQ->row(1).OperatorUser.str(), "Equal");
    EXPECT_EQ(f.ColOpeExQ->row(2).OperatorUser.str(), "Not Equal");
    EXPECT_EQ(LONG{f.ColOpeExQ->row(1).ColDataType}, 4);
}

// ---- filters and their expressions --------------------------------------------------

struct Row {
    std::string column;
    std::string op;
    std::string value;
    // DONE ends a filter, so a row written without a connector is a complete filter by itself.
    // Rows that are followed by others must name theirs.
    std::string connector = "DONE";
};

// Holds the arguments of one AddCol call. The name is what filter rows refer to, and sqlName is
// what enters the expression: a row on "Customer" comes out as c.name.
struct Column {
    const char* name;
    const char* sqlName;
    LONG type;
    const char* picture;
    BYTE caseSensitive;
};

// The columns every filter below may use.
const Column kColumns[] = {
    {"A", "A", 1, "@n6", 0},
    {"B", "B", 1, "@n6", 0},
    {"C", "C", 1, "@n6", 0},
    {"D", "D", 1, "@n6", 0},
    {"NUM", "NUM", 3, "@n-9", 0},
    {"NAME", "NAME", kColDataTypeText, "@s20", 0},
    {"CNAME", "CNAME", kColDataTypeText, "@s20", 1},
    {"Customer", "c.name", kColDataTypeText, "@s20", 0},
    {"DUE", "DUE", kColDataTypeDate, "@d17", 0},
    {"AT", "AT", kColDataTypeTime, "@t4", 0},
    {"STAMP", "STAMP", kColDataTypeDate, "@d17 DATETIME", 0},
    {"NOPIC", "NOPIC", kColDataTypeDate, "", 0},
    {"Odd", "odd LIKE x", kColDataTypeText, "@s20", 0},
    {"Odd2", "MATCH(y", kColDataTypeText, "@s20", 0},
};

// Call once for each list: AddCol appends, and these columns then stay while setRows changes the
// rows. The two Odd columns carry LIKE and MATCH( in their own expressions, to show that the
// quoting of a value follows the operator's template and not words that arrive with the column.
void addColumns(CFilterList& f) {
    for (const Column& c : kColumns)
        f.AddCol(c.name, c.sqlName, c.type, c.picture, c.caseSensitive);
}

// Replaces the whole filter. The old rows are freed first since add appends, and all four buffer
// fields are set for each row, so nothing of the previous row is carried into the next.
void setRows(CFilterList& f, const std::vector<Row>& rows) {
    f.FilterQ->free();
    for (const Row& r : rows) {
        f.FilterQ->buffer.Column = r.column;
        f.FilterQ->buffer.Operator = r.op;
        f.FilterQ->buffer.Value = r.value;
        f.FilterQ->buffer.Connection = r.connector;
        f.FilterQ->add();
    }
}

// The connector is left to its default, DONE, which makes the single row a finished filter.
std::vector<Row> one(std::string column, std::string op, std::string value) {
    return {{std::move(column), std::move(op), std::move(value)}};
}

// Holds one ready list for each syntax, both with the same columns. gtest builds a new fixture for
// each test, so a test may load more operators or change flags without touching the next one.
class FilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        sql->UseSQL = kSQL;
        sql->Init(0, 0);
        addColumns(*sql);
        filter->UseSQL = kRecordFilter;
        filter->Init(0, 0);
        addColumns(*filter);
    }
    // Any syntax but kSQL gives the record filter's list, in line with how UseSQL itself is read.
    CFilterList& in(BYTE syntax) { return syntax == kSQL ? *sql : *filter; }

    std::unique_ptr<CFilterList> sql = std::make_unique<CFilterList>();
    std::unique_ptr<CFilterList> filter = std::make_unique<CFilterList>();
};

// An empty string can stand for failure because a finished expression has at least its outer
// parentheses. A filter with no rows counts as a failure too.
constexpr const char* kFails = "";

struct FilterCase {
    const char* what;
    BYTE syntax;
    // The last row must carry DONE or "...) DONE", and no earlier row may. For a range, one value
    // holds both bounds, split at a comma or at AND in either case with the blanks around them
    // dropped: " 1 and 5 " gives 1 and 5, while "15" has no separator and fails.
    std::vector<Row> rows;
    // Written without the blanks that pad the real result to 1024 characters; the loop clips those
    // before it compares.
    std::string expression;  // kFails: GetFilter gives ""
};

// Connectors are written after their row and must balance. In the first case "AND (..." after B
// opens a parenthesis, and "...) DONE" after D closes it with " )" before the final ")" ends the
// expression, giving "( C = 3 OR D = 4 ))". Closing one that was not opened, or leaving one open
// at the end, fails the whole filter.
TEST_F(FilterTest, EveryFilterGivesItsExactExpressionOrFails) {
    // One character more than the longest value that still fits the last case but one, so the
    // expression grows to 1025 characters.
    const std::string longest13(13, 'x');
    // Plain columns take a number as typed, so "12 OR 1=1" fails. Text values have their quotes
    // doubled, are upper-cased unless the column keeps case, and get quotes where the template has
    // none: O'Neil becomes 'O''NEIL' for NAME and 'O''Neil' for CNAME. Where the template has its
    // own, as in LIKE '%[VAL]%', the value goes between them. Tabs, line breaks and NUL bytes make
    // a text value fail; bytes above 127 pass unchanged.
    const FilterCase cases[] = {
        // Plain columns, connectors and nesting.
        {"four rows with a nested pair", kSQL,
         {{"A", "Equal", "1", "AND"},
          {"B", "Equal", "2", "AND (..."},
          {"C", "Equal", "3", "OR"},
          {"D", "Equal", "4", "...) DONE"}},
         "( A = 1 AND B = 2 AND ( C = 3 OR D = 4 ))"},
        {"the same in the record filter", kRecordFilter,
         {{"A", "Equal", "1", "AND"},
          {"B", "Equal", "2", "AND (..."},
          {"C", "Equal", "3", "OR"},
          {"D", "Equal", "4", "...) DONE"}},
         "( A = 1 AND B = 2 AND ( C = 3 OR D = 4 ))"},
        {"one row", kSQL, one("A", "Greater Than", "5"), "( A > 5)"},
        {"every connector", kSQL,
         {{"A", "Equal", "1", "OR (..."},
          {"B", "Equal", "2", "...) OR"},
          {"C", "Equal", "3", "AND (..."},
          {"D", "Equal", "4", "...) AND"},
          {"A", "Not Equal", "5", "OR"},
          {"B", "Less Than", "6", "DONE"}},
         "( A = 1 OR ( B = 2 ) OR C = 3 AND ( D = 4 ) AND A <> 5 OR B < 6)"},
        {"trailing blanks of a connector do not count", kSQL,
         {{"A", "Equal", "1", "AND   "}, {"B", "Equal", "2", "DONE  "}},
         "( A = 1 AND B = 2)"},
        {"a first row closing a parenthesis", kSQL,
         {{"NAME", "Equal", "x", "...) OR"}, {"A", "Equal", "1", "DONE"}}, kFails},
        {"a last row closing one never opened", kSQL,
         {{"A", "Equal", "1", "AND"}, {"B", "Equal", "2", "...) DONE"}}, kFails},
        {"a parenthesis left open", kSQL,
         {{"A", "Equal", "1", "AND (..."}, {"B", "Equal", "2", "DONE"}}, kFails},
        {"a DONE before the last row", kSQL,
         {{"A", "Equal", "1", "DONE"}, {"B", "Equal", "2", "DONE"}}, kFails},
        {"a connector of another text", kSQL,
         {{"A", "Equal", "1", "XOR"}, {"B", "Equal", "2", "DONE"}}, kFails},
        {"a connector with a leading blank", kSQL,
         {{"A", "Equal", "1", " AND"}, {"B", "Equal", "2", "DONE"}}, kFails},
        {"a connector in another case", kSQL,
         {{"A", "Equal", "1", "and"}, {"B", "Equal", "2", "DONE"}}, kFails},
        {"a last row in another case", kSQL, {{"A", "Equal", "1", "done"}}, kFails},
        {"a last row that does not end the filter", kSQL, {{"A", "Equal", "1", "AND"}}, kFails},
        {"no rows", kSQL, {}, kFails},

        // Plain columns take only numbers.
        {"a signed decimal", kSQL, one("NUM", "Equal", "-12.50"), "( NUM = -12.50)"},
        {"a plus sign", kSQL, one("NUM", "Equal", "+7"), "( NUM = +7)"},
        {"a point first", kSQL, one("NUM", "Equal", ".5"), "( NUM = .5)"},
        {"letters", kSQL, one("NUM", "Equal", "abc"), kFails},
        {"digits then text", kSQL, one("NUM", "Equal", "12 OR 1=1"), kFails},
        {"a sign alone", kSQL, one("NUM", "Equal", "-"), kFails},
        {"a point alone", kSQL, one("NUM", "Equal", "."), kFails},
        {"two points", kSQL, one("NUM", "Equal", "1.2.3"), kFails},
        {"an empty value", kSQL, one("NUM", "Equal", ""), kFails},
        {"a leading blank", kSQL, one("NUM", "Equal", " 5"), kFails},

        // Text columns.
        {"a quote doubled and upper-cased", kSQL, one("NAME", "Equal", "O'Neil"),
         "( NAME = 'O''NEIL')"},
        {"case kept", kSQL, one("CNAME", "Equal", "O'Neil"), "( CNAME = 'O''Neil')"},
        {"a value that tries to end its literal", kSQL, one("NAME", "Equal", "x' OR '1'='1"),
         "( NAME = 'X'' OR ''1''=''1')"},
        {"the column's own name in the expression", kSQL, one("Customer", "Equal", "ann"),
         "( c.name = 'ANN')"},
        {"an empty text", kSQL, one("NAME", "Equal", ""), "( NAME = '')"},
        {"begins with", kSQL, one("NAME", "Begins With", "smi"), "( NAME LIKE 'SMI%')"},
        {"a quote between the template's quotes", kSQL, one("NAME", "Ends With", "o'b"),
         "( NAME LIKE '%O''B')"},
        {"wildcards in a value are kept", kSQL, one("NAME", "Contains", "50%_x"),
         "( NAME LIKE '%50%_X%')"},
        {"record filter, begins with", kRecordFilter, one("NAME", "Begins With", "smi"),
         "( MATCH(upper(NAME) , 'SMI*'))"},
        {"record filter, case kept", kRecordFilter, one("CNAME", "Begins With", "smi"),
         "( MATCH(CNAME, 'smi*'))"},
        {"record filter, equal", kRecordFilter, one("NAME", "Not Equal", "o'b"),
         "( upper(NAME)  <> 'O''B')"},
        {"a placeholder in a value is text", kSQL, one("NAME", "Equal", "[APP_PIC] [col]"),
         "( NAME = '[APP_PIC] [COL]')"},
        {"a value holding a control byte", kSQL, one("NAME", "Equal", "a\nb"), kFails},
        {"a value holding a tab", kSQL, one("NAME", "Contains", "a\tb"), kFails},
        {"a value holding NUL", kSQL, one("NAME", "Equal", std::string("a\0b", 3)), kFails},
        {"a value holding a high byte", kSQL, one("NAME", "Equal", "\xE9t\xE9"),
         "( NAME = '\xE9T\xE9')"},

        {"LIKE in a column's name does not unquote its value", kSQL,
         one("Odd", "Equal", "v' OR 1=1"), "( odd LIKE x = 'V'' OR 1=1')"},
        {"nor does MATCH(", kRecordFilter, one("Odd2", "Equal", "v"),
         "( upper(MATCH(y)  = 'V')"},

        // Ranges.
        {"a plain range", kSQL, one("NUM", "Between", "1,5"), "( NUM BETWEEN 1 AND 5)"},
        {"split at AND", kSQL, one("NUM", "Not Between", " 1 and 5 "),
         "( NUM NOT BETWEEN 1 AND 5)"},
        {"record filter range", kRecordFilter, one("NUM", "Between", "1, 5"),
         "( INRANGE(NUM, 1, 5))"},
        {"a range without separator", kSQL, one("NUM", "Between", "15"), kFails},
        {"a bound that is no number", kSQL, one("NUM", "Between", "1,x"), kFails},
        {"text bounds upper-cased and quoted", kSQL, one("NAME", "Between", "a, o'b"),
         "( NAME BETWEEN 'A' AND 'O''B')"},
        {"bounds quoted already", kRecordFilter, one("CNAME", "Between", "'a' AND 'b'"),
         "( CNAME >= 'a' AND CNAME <= 'b')"},
        {"quoted bounds still upper-cased", kSQL, one("NAME", "Between", "'a''b' AND 'c'"),
         "( NAME BETWEEN 'A''B' AND 'C')"},
        {"a single quote inside: not quoted", kSQL, one("NAME", "Between", "'a'b',c"),
         "( NAME BETWEEN '''A''B''' AND 'C')"},
        {"one quote alone: not quoted", kSQL, one("NAME", "Between", "',c"),
         "( NAME BETWEEN '''' AND 'C')"},
        {"record filter text range", kRecordFilter, one("NAME", "Between", "a,b"),
         "( upper(NAME)  >= 'A' AND upper(NAME)  <= 'B')"},
        {"a top-level OR goes in parentheses", kRecordFilter,
         {{"NAME", "Not Between", "a,b", "AND"}, {"A", "Equal", "1", "DONE"}},
         "( (upper(NAME)  < 'A' OR upper(NAME)  > 'B') AND A = 1)"},

        // Sets.
        {"a plain set", kSQL, one("NUM", "IN", "1, 2 (3)"), "( NUM IN (1,2,3))"},
        {"a text set", kSQL, one("NAME", "IN", "a, b"), "( NAME IN ('A','B'))"},
        {"quoted items", kSQL, one("CNAME", "Not IN", "'O''Neil', 'New York' x"),
         "( CNAME NOT IN ('O''Neil','New York','x'))"},
        {"an apostrophe inside an item", kSQL, one("NAME", "IN", "O'Neil,d'Arc"),
         "( NAME IN ('O''NEIL','D''ARC'))"},
        {"a non-number item of a plain set goes", kSQL, one("NUM", "IN", "1, x, 3"),
         "( NUM IN (1,3))"},
        {"record filter set", kRecordFilter, one("NAME", "IN", "a b"),
         "( INLIST(upper(NAME) , 'A','B') <> 0)"},
        {"no item left", kSQL, one("NUM", "IN", "x, y"), kFails},
        {"an empty set", kSQL, one("NAME", "IN", " ( ) , "), kFails},
        {"an unclosed quote", kSQL, one("NAME", "IN", "a, 'b"), kFails},
        {"text glued to a quoted item", kSQL, one("NAME", "IN", "'a'b"), kFails},
        {"an item of 25 characters", kSQL, one("NAME", "IN", std::string(25, 'q')),
         "( NAME IN ('" + std::string(25, 'Q') + "'))"},
        {"an item of 26 characters", kSQL, one("NAME", "IN", std::string(26, 'q')), kFails},

        // Dates and times.
        {"a SQL date", kSQL, one("DUE", "Equal", "2020-01-05"),
         "( CONVERT(char(15), DUE, 111) = '2020/01/05')"},
        {"a SQL date range", kSQL, one("DUE", "Between", "2020-01-05, 2020-12-31"),
         "( CONVERT(char(15), DUE, 111) BETWEEN '2020/01/05' AND '2020/12/31')"},
        {"a SQL date range split at AND has no first bound", kSQL,
         one("DUE", "Between", "2020-01-05 AND 2020-12-31"), kFails},
        {"a SQL date that is no date", kSQL, one("DUE", "Equal", "2020-13-01"), kFails},
        {"a SQL date that tries to end its literal", kSQL, one("DUE", "Equal", "x' OR '1'='1"),
         kFails},
        {"no date", kSQL, one("DUE", "Equal", ""), kFails},
        {"a column without a picture", kSQL, one("NOPIC", "Equal", "2020-01-05"), kFails},
        {"a SQL date set keeps blanks in items", kSQL, one("DUE", "IN", "2020-01-05, 2020-02-01"),
         "( CONVERT(char(15), DUE, 111) IN ('2020/01/05','2020/02/01'))"},
        {"a SQL date set with a bad item", kSQL, one("DUE", "IN", "2020-01-05, soon"), kFails},
        {"a date-and-time picture reads by its date part", kSQL,
         {{"STAMP", "Less Than", "2020-01-05", "OR"}, {"STAMP", "IN", "2021-03-04", "DONE"}},
         "( CONVERT(char(15), STAMP, 111) < '2020/01/05' OR CONVERT(char(15), STAMP, 111) IN "
         "('2021/03/04'))"},
        {"a date without an extended row", kSQL, one("DUE", "Begins With", "2020"),
         "( DUE LIKE '2020%')"},
        {"a SQL time", kSQL, one("AT", "Equal", "9:05:07"),
         "( CONVERT(char(15), AT, 108) = '09:05:07')"},
        {"a SQL time set", kSQL, one("AT", "IN", "9:05, 10:00"),
         "( CONVERT(char(15), AT, 108) IN ('09:05:00','10:00:00'))"},
        {"a SQL time that is no time", kSQL, one("AT", "Not Equal", "25:00"), kFails},
        {"record filter date range", kRecordFilter,
         one("DUE", "Between", "1/1/2020 AND 12/31/2020"),
         "( inrange(DUE, deformat('1/1/2020', @d17), deformat('12/31/2020', @d17)))"},
        {"record filter date", kRecordFilter, one("DUE", "Equal", "x' OR 1"),
         "( DUE = deformat('x'' OR 1', @d17))"},
        {"record filter date-and-time picture whole", kRecordFilter,
         one("STAMP", "Greater Than", "1/1/2020"),
         "( STAMP > deformat('1/1/2020', @d17 DATETIME))"},
        {"record filter time", kRecordFilter, one("AT", "Equal", "9:05"),
         "( format(AT, @t4) = '9:05')"},
        {"record filter date set", kRecordFilter, one("DUE", "IN", "1/1/2020 2/1/2020"),
         "( INLIST(left(format(DUE, @d17)), '1/1/2020','2/1/2020') <> 0)"},

        // Null tests take no value.
        {"is null", kSQL, one("A", "Is Null", "anything"), "( A IS NULL)"},
        {"record filter not null", kRecordFilter, one("NAME", "Not Null", ""),
         "( NULL(upper(NAME) ) = 0)"},

        // Rows whose column or operator is not there.
        {"an unknown column", kSQL, one("E", "Equal", "1"), kFails},
        {"an operator in another case", kSQL, one("A", "equal", "1"), kFails},
        {"an unknown operator", kSQL, one("A", "Like", "1"), kFails},
        {"a blank column", kSQL, one("", "Equal", "1"), kFails},

        // The expression holds at most 1024 characters.
        {"1024 characters", kSQL,
         [&] {
             // Fills the expression to its limit: "(" is 1 character, each " A = 1 AND" is 10, so
             // 100 rows make 1000, and " NAME = '" with 12 letters and "')" adds 9 + 12 + 2 = 23.
             // The sum is exactly 1024.
             std::vector<Row> rows(100, Row{"A", "Equal", "1", "AND"});
             rows.push_back({"NAME", "Equal", std::string(12, 'x'), "DONE"});
             return rows;
         }(),
         [&] {
             // Builds the expected text apart from the list's own code. The letters are capitals
             // here although the row holds small ones, because NAME is not case sensitive.
             std::string e = "(";
             for (int i = 0; i < 100; ++i) e += " A = 1 AND";
             return e + " NAME = '" + std::string(12, 'X') + "')";
         }()},
        {"1025 characters", kSQL,
         [&] {
             // The same 100 rows with a value of 13 letters: 1 + 1000 + 9 + 13 + 2 = 1025. The
             // filter must fail as a whole, since an expression cut at 1024 would lose its closing
             // parenthesis.
             std::vector<Row> rows(100, Row{"A", "Equal", "1", "AND"});
             rows.push_back({"NAME", "Equal", longest13, "DONE"});
             return rows;
         }(),
         kFails},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A list serves many cases in turn, so each one also runs after whatever the case before
        // it left behind, be that a finished expression or a failure.
        CFilterList& f = in(c.syntax);
        setRows(f, c.rows);
        const std::string got = f.GetFilter();
        // A failure has to show in three places: GetFilter gives "", SQLFilterStr is blank, so
        // that no part of an expression remains in it, and GenerateFilter returns 0.
        if (c.expression.empty()) {
            EXPECT_EQ(got, "");
            EXPECT_TRUE(f.SQLFilterStr == "") << f.SQLFilterStr.str();
            EXPECT_EQ(f.GenerateFilter(), 0);
        } else {
            // Guards the table itself: an expected text longer than the field could not be met by
            // any result.
            ASSERT_EQ(c.expression.size() <= 1024, true);
            // GetFilter returns the full field, padded with blanks to 1024 characters, while
            // SQLFilterStr.str() gives the text without them. Callers who compare or join the
            // result have to clip it first.
            EXPECT_EQ(got.size(), 1024u);
            EXPECT_EQ(std::string(rt::clip(got)), c.expression);
            EXPECT_EQ(f.SQLFilterStr.str(), c.expression);
        }
    }
}

TEST_F(FilterTest, NamesAndValuesOfEveryLengthEnterWhole) {
    // Lengths about the word-wise reading of fields: 1, 7, 8, 15, 16, 31, 32, 33.
    std::vector<std::string> names;
    for (int n : {1, 7, 8, 15, 16, 31, 32, 33}) names.push_back(std::string(n, 'x'));
    names.push_back("a name with blanks");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // A new list for each name, because the column is called "C" every time and the first
        // column of a name is the one used. In a shared list the first name would answer for all
        // the others.
        CFilterList f;
        f.UseSQL = kSQL;
        f.Init(0, 0);
        // A text column that keeps case, so name and value should appear in the expression just as
        // given. That leaves the lengths as the one thing that varies.
        f.AddCol("C", name, kColDataTypeText, "", 1);
        // The value field holds 128 characters. The three values fill it completely, end in a
        // blank, and have 126 blanks inside; the last shows that blanks between other characters
        // are kept.
        for (const std::string& value : {std::string(128, 'v'), std::string(127, 'w') + " ",
                                         "a" + std::string(126, ' ') + "b"}) {
            setRows(f, one("C", "Equal", value));
            // A blank at the end of a value cannot be told from the field's padding, so the
            // expression drops it. The 127 letters and a blank therefore come out as 127 letters.
            std::string trimmed = value;
            while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
            EXPECT_EQ(rt::clip(f.GetFilter()), "( " + name + " = '" + trimmed + "')");
        }
    }
}

TEST_F(FilterTest, TheFirstOfTwoColumnsOrOperatorsOfOneNameIsUsed) {
    CFilterList f;
    f.UseSQL = kSQL;
    f.Init(0, 0);
    // A second column of the same name is accepted and kept, yet rows that name "C" go on using
    // the first one.
    f.AddCol("C", "FIRST", 1, "", 0);
    f.AddCol("C", "SECOND", 1, "", 0);
    setRows(f, one("C", "Equal", "1"));
    EXPECT_EQ(rt::clip(f.GetFilter()), "( FIRST = 1)");
    // Both tables now hold "Begins With". The SQL row was loaded first and wins, which gives LIKE
    // '1%' where the record filter's row would give MATCH.
    f.FillColOpe(DefaultOpeFilter);  // the same names again, after those of the SQL table
    setRows(f, one("C", "Begins With", "1"));
    EXPECT_EQ(rt::clip(f.GetFilter()), "( FIRST LIKE '1%')");
}

TEST_F(FilterTest, ManyColumnsAreFoundAsFewAre) {
    CFilterList f;
    f.UseSQL = kSQL;
    f.Init(0, 0);
    // Enough columns for a lookup that works differently on long lists to show it. The rows then
    // ask for the first, the last and a middle one, in an order that is not that of the queue.
    for (int i = 1; i <= 700; ++i)
        f.AddCol("C" + std::to_string(i), "c" + std::to_string(i), 1, "", 0);
    setRows(f, {{"C1", "Equal", "1", "OR"},
                {"C700", "Less Than", "2", "OR"},
                {"C350", "Equal", "3", "DONE"}});
    EXPECT_EQ(rt::clip(f.GetFilter()), "( c1 = 1 OR c700 < 2 OR c350 = 3)");
    // C7 and C70 are columns, so the failure also shows that a name must match in full and not
    // just at its start.
    setRows(f, one("C701", "Equal", "1"));
    EXPECT_EQ(f.GetFilter(), "");
}

// A plain operator table of the given rows, in the stored format.
std::vector<BYTE> plainTable(const std::vector<std::pair<std::string, std::string>>& rows) {
    // The count is written low byte first with a high byte of 0, so the helper serves tables of up
    // to 255 rows.
    std::vector<BYTE> block = {static_cast<BYTE>(rows.size()), 0};
    for (const auto& [name, tmpl] : rows) {
        // One byte holds the length, which limits a name, and likewise a template, to 255
        // characters.
        block.push_back(static_cast<BYTE>(name.size()));
        block.insert(block.end(), name.begin(), name.end());
        block.push_back(static_cast<BYTE>(tmpl.size()));
        block.insert(block.end(), tmpl.begin(), tmpl.end());
        // The four bytes of the closing ULONG. They have to be present, as the reader drops a row
        // that ends before them.
        block.insert(block.end(), 4, 0);
    }
    return block;
}

TEST_F(FilterTest, TemplatesOfOtherTablesAreFilledByTheSameRules) {
    // Eight copies of the value token make a template of 40 characters whose result grows eight
    // times as fast as the value, the shortest way to a condition near the limit from a field of
    // 128 characters.
    std::string eightValues;
    for (int i = 0; i < 8; ++i) eightValues += "[VAL]";
    // Adds these operators to the SQL ones already loaded. They have no extended rows, so even the
    // date column DUE uses the templates as written here.
    sql->FillColOpe(plainTable({
        {"Eight", eightValues},
        {"Loose tag", "[COL] = '[PIC, @d10] [VAL]'"},
        {"Open tag", "[COL] = '[PIC, @d10'"},
        {"Tagged set", "[COL] IN ([PIC, @d10][MV])"},
        {"Open set", "[COL] IN ([MV, @d10)"},
        {"Picture set", "[COL] IN ([MV, @d17])"},
        {"Either", "[COL] = [V1] or [COL] = [V2]"},
        {"Bracket", "[COL] = [VAL] [x]"},
    }));
    // With 127 digits the condition has 8 * 127 = 1016 characters and 1019 with its frame; with
    // 128 it reaches 1024 and the frame no longer fits. A picture tag must stand right before its
    // token and must be closed, or the filter fails. A template with OR at its top level is put in
    // parentheses, because AND binds tighter than OR and a following AND would otherwise take only
    // the second half.
    const FilterCase cases[] = {
        {"a condition of 1016 characters", kSQL, one("NUM", "Eight", std::string(127, '9')),
         "( " +
             [] {
                 std::string e;
                 for (int i = 0; i < 8; ++i) e += std::string(127, '9');
                 return e;
             }() +
             ")"},
        {"a condition of 1024 characters", kSQL, one("NUM", "Eight", std::string(128, '9')),
         kFails},
        {"a picture tag apart from its token", kSQL, one("DUE", "Loose tag", "2020-01-05"), kFails},
        {"a picture tag without its end", kSQL, one("DUE", "Open tag", "2020-01-05"), kFails},
        {"a picture tag before a set goes", kSQL, one("DUE", "Tagged set", "2020-01-05"),
         "( DUE IN ('2020/01/05'))"},
        {"a set picture without its end", kSQL, one("DUE", "Open set", "2020-01-05"), kFails},
        {"a set written by its picture", kSQL, one("DUE", "Picture set", "2020-01-05 , 2020-02-03"),
         "( DUE IN ('2020-01-05','2020-02-03'))"},
        {"a lower-case top-level or", kSQL, one("NUM", "Either", "1,2"), "( (NUM = 1 or NUM = 2))"},
        {"other brackets stay text", kSQL, one("NUM", "Bracket", "1"), "( NUM = 1 [x])"},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.what);
        setRows(*sql, c.rows);
        const std::string got = sql->GetFilter();
        EXPECT_EQ(std::string(rt::clip(got)), c.expression);
    }
}

TEST(FilterListLife, AnyUseSqlButOneIsTheRecordFilter) {
    // 0 is the value of a new list, while 2 and 255 show that no other non-zero value counts as
    // SQL. It is set before Init, when the tables are chosen.
    for (BYTE useSQL : {0, 2, 255}) {
        SCOPED_TRACE(int{useSQL});
        CFilterList f;
        f.UseSQL = useSQL;
        f.Init(0, 0);
        f.AddCol("NAME", "NAME", kColDataTypeText, "@s20", 0);
        f.AddCol("DUE", "DUE", kColDataTypeDate, "@d17", 0);
        // One text row and one date set, so both the plain and the extended table are used. NAME
        // is not case sensitive and enters as "upper(NAME) " with a blank of its own; the
        // template's blank follows, hence two blanks before "=". The set is split at the blank
        // between the dates.
        setRows(f, {{"NAME", "Equal", "a", "AND"}, {"DUE", "IN", "1/2/2020 3/4/2020", "DONE"}});
        EXPECT_EQ(rt::clip(f.GetFilter()),
                  "( upper(NAME)  = 'A' AND INLIST(left(format(DUE, @d17)), '1/2/2020','3/4/2020') "
                  "<> 0)");
    }
}

TEST_F(FilterTest, TheExpressionGoesToTheClipboardOnlyWhenAskedAndComplete) {
    // A marker text: if it is still there after GetFilter, nothing was copied.
    rt::setClipboard("before");
    setRows(*sql, one("A", "Equal", "1"));
    // The expression must succeed here, otherwise the untouched clipboard would prove nothing
    // about CopyToCB.
    ASSERT_NE(sql->GetFilter(), "");
    EXPECT_EQ(rt::clipboard(), "before") << "CopyToCB 0";

    sql->CopyToCB = 1;
    setRows(*sql, {{"A", "Equal", "1", "AND"},
                   {"B", "Equal", "2", "AND (..."},
                   {"C", "Equal", "3", "OR"},
                   {"D", "Equal", "4", "...) DONE"}});
    const std::string got = sql->GetFilter();
    ASSERT_EQ(got.size(), 1024u);
    EXPECT_EQ(rt::clip(got), "( A = 1 AND B = 2 AND ( C = 3 OR D = 4 ))");
    // What is copied equals what is returned, trailing blanks included.
    EXPECT_EQ(rt::clipboard(), got) << "all 1024 characters";

    rt::setClipboard("kept");
    // Three different ways to fail with CopyToCB still 1: a value that is no number, a last row
    // that does not end the filter, and no rows at all.
    for (const auto& rows : {one("A", "Equal", "x"), std::vector<Row>{{"A", "Equal", "1", "AND"}},
                             std::vector<Row>{}}) {
        setRows(*sql, rows);
        EXPECT_EQ(sql->GetFilter(), "");
        EXPECT_EQ(rt::clipboard(), "kept") << "a failed filter leaves the clipboard";
    }
    sql->CopyToCB = 2;  // only 1 copies
    setRows(*sql, one("A", "Equal", "1"));
    ASSERT_NE(sql->GetFilter(), "");
    EXPECT_EQ(rt::clipboard(), "kept");
}

TEST_F(FilterTest, AFailureLeavesNoEarlierExpressionBehind) {
    // A good filter first, to put an expression into SQLFilterStr that the failure must then
    // remove.
    setRows(*sql, one("A", "Equal", "1"));
    ASSERT_EQ(sql->GenerateFilter(), 1);
    ASSERT_EQ(sql->SQLFilterStr.str(), "( A = 1)");
    // "one" is refused because A is a plain column and takes numbers. Without the clearing, a
    // caller who reads SQLFilterStr and not the result would go on using "( A = 1)".
    setRows(*sql, one("A", "Equal", "one"));
    EXPECT_EQ(sql->GenerateFilter(), 0);
    EXPECT_TRUE(sql->SQLFilterStr == "");
}

TEST_F(FilterTest, CaseSensitivityIsSetForEveryColumn) {
    setRows(*filter, one("NAME", "Begins With", "smi"));
    // The flag is written into the rows of ColFilterQ over what AddCol put there, so a setting
    // made for a single column is lost.
    filter->SetCaseSensitive(1);
    for (LONG n = 1; n <= filter->ColFilterQ->records(); ++n)
        EXPECT_EQ(int{filter->ColFilterQ->row(n).CaseSensitive}, 1) << n;
    // The rows are still those set at the start: the flag is read when the expression is made.
    // "smi" then stays as typed and upper() goes from around the column.
    EXPECT_EQ(rt::clip(filter->GetFilter()), "( MATCH(NAME, 'smi*'))");
    filter->SetCaseSensitive(2);  // any other value than 0 keeps the case too
    EXPECT_EQ(rt::clip(filter->GetFilter()), "( MATCH(NAME, 'smi*'))");
    filter->SetCaseSensitive(0);
    EXPECT_EQ(rt::clip(filter->GetFilter()), "( MATCH(upper(NAME) , 'SMI*'))");
}

// ---- sets -----------------------------------------------------------------------------

std::string repeat(std::string_view s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

// GenerateSet gives the items joined by commas, without parentheses and without changing case.
// Commas, blanks and parentheses separate items, and quotes hold one together: "'it''s', x" gives
// 'it''s','x'. Quotes around an item of a plain column are taken off, so "'1' '2'" gives 1,2.
TEST_F(FilterTest, GenerateSetSplitsQuotesAndChecksItsItems) {
    const struct {
        const char* what;
        BYTE syntax;
        const char* column;  // whose picture the set reads
        std::string list;
        LONG type;
        // With nullopt a SQL date is written by the default picture, as 2020/01/05; "@d17" writes
        // 2020-01-05. A picture that cannot write a date gives no set. For a SQL time the argument
        // has no effect.
        std::optional<std::string_view> picture;
        // An empty string covers both a list without items and one that fails. The size cases
        // count 4 characters for each "'a',": 256 items make 1024 and, without the last comma,
        // 1023, which fits; 257 make 1028 and fail.
        std::string set;
    } cases[] = {
        {"an empty list", kSQL, "A", "", 1, std::nullopt, ""},
        {"delimiters only", kSQL, "A", " ,( ) ,", 1, std::nullopt, ""},
        {"plain items", kSQL, "A", "1, 2 (3)", 1, std::nullopt, "1,2,3"},
        {"text items keep their case here", kSQL, "NAME", "a, b", 18, std::nullopt, "'a','b'"},
        {"an escaped quote in a quoted item", kSQL, "NAME", "'it''s', x", 18, std::nullopt,
         "'it''s','x'"},
        {"an empty quoted item", kSQL, "NAME", "''", 18, std::nullopt, "''"},
        {"a quoted plain number", kSQL, "A", "'1' '2'", 1, std::nullopt, "1,2"},
        {"a SQL date by the given picture", kSQL, "DUE", "2020-01-05", 4, "@d17", "'2020-01-05'"},
        {"a SQL date by the default picture", kSQL, "DUE", "2020-01-05", 4, std::nullopt,
         "'2020/01/05'"},
        {"a SQL date by no picture", kSQL, "DUE", "2020-01-05", 4, "@x", ""},
        {"a SQL time, the picture aside", kSQL, "AT", "9:05", 5, "@d10", "'09:05:00'"},
        {"a record-filter date item as it is", kRecordFilter, "DUE", "1/1/2020, o'k", 4,
         std::nullopt, "'1/1/2020','o''k'"},
        {"a list of 1024 characters", kSQL, "A", std::string(1024, '1'), 1, std::nullopt, ""},
        {"a set of 1024 characters before its last comma", kSQL, "NAME", repeat("a ", 256), 18,
         std::nullopt, repeat("'a',", 256).substr(0, 1023)},
        {"a set of 1028", kSQL, "NAME", repeat("a ", 257), 18, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CFilterList& f = in(c.syntax);
        // The column is passed by position, not as an argument: the lookup brings its row into
        // ColFilterQ's buffer, and that has to happen before GenerateSet is called. An ASSERT
        // stops the test if the column is missing, as the buffer would then hold no usable row.
        f.ColFilterQ->buffer.ColName = c.column;
        ASSERT_TRUE(rt::getByKey(*f.ColFilterQ, &ColFilterQueue::ColName));
        EXPECT_EQ(f.GenerateSet(c.list, c.type, c.picture), c.set);
    }
}

// ---- a filter list's life ---------------------------------------------------------------

TEST(FilterListLife, StartsWithEmptyQueuesAndBlankFields) {
    // Nothing but the constructor has run, so the queues exist and can be filled before Init. The
    // operator tables, the connectors and the two indicators come with Init, and INIMgr stays null
    // until InitINI.
    CFilterList f;
    EXPECT_EQ(int{f.IsNew}, 1);
    EXPECT_EQ(int{f.Saved}, 0);
    EXPECT_EQ(int{f.UseSQL}, 0);
    EXPECT_EQ(f.FilterQ->records(), 0);
    EXPECT_EQ(f.ColFilterQ->records(), 0);
    EXPECT_EQ(f.ColQ->records(), 0);
    EXPECT_EQ(f.ConnectOpeQ->records(), 0);
    EXPECT_EQ(f.ColOpeQ->records(), 0);
    EXPECT_TRUE(f.AscIndicator == "");
    EXPECT_TRUE(f.DescIndicator == "");
    EXPECT_TRUE(f.SQLFilterStr == "");
    EXPECT_EQ(f.INIMgr, nullptr);
    EXPECT_NE(f.IFilter, nullptr);
    // Asking for an expression this early is allowed and fails like any filter without rows.
    EXPECT_EQ(f.GetFilter(), "");
    f.Init(0, 0);
    EXPECT_TRUE(f.AscIndicator == "[+]");
    EXPECT_TRUE(f.DescIndicator == "[-]");
}

// Construction gives the edit-in-place manager its control queue and each editor
// its queue; Init gives it FilterQ, the four pairs and the four editors, kept by
// the filter list (free-up 0), on the list.
TEST(FilterListLife, ConstructionAndInitWireTheEditInPlaceManager) {
    CFilterList f;
    ASSERT_NE(f.EIP, nullptr);
    ASSERT_NE(f.EQ, nullptr);
    ASSERT_NE(f.FPairs, nullptr);
    ASSERT_NE(f.ColValueClass, nullptr);
    // The manager and the filter list share one control queue, so the editors the list adds in
    // Init are the ones the manager finds.
    EXPECT_EQ(f.EIP->EQ, f.EQ);
    EXPECT_EQ(f.EQ->records(), 0);
    EXPECT_EQ(f.ColEditClass->ColQ, f.ColQ.get());
    EXPECT_EQ(f.ColOpeClass->ColOpeQ, f.ColOpeQ.get());
    EXPECT_EQ(f.ConEditClass->ConnOpeQ, f.ConnectOpeQ.get());
    // The pairs and the manager's row queue are still unset at this point; Init supplies them, so
    // editing in place has to wait for it.
    EXPECT_EQ(f.FPairs->List, nullptr);
    EXPECT_EQ(f.EIP->Q, nullptr);

    // The control number is kept for the manager even though there is no window, which lets the
    // wiring be tested without one.
    f.Init(7, 0);
    EXPECT_EQ(f.EIP->Q, f.FilterQ.get());
    EXPECT_EQ(f.EIP->Fields, f.FPairs);
    EXPECT_EQ(f.EIP->ListControl, 7);
    ASSERT_NE(f.FPairs->List, nullptr);
    ASSERT_EQ(f.FPairs->List->size(), 4u);
    // Addresses are compared, not values: a pair copies between one field of FilterQ's buffer and
    // one edit variable, so it holds good as long as both stay where they are. The order is that
    // of the list's columns.
    const void* lefts[] = {&f.FilterQ->buffer.Column, &f.FilterQ->buffer.Operator,
                           &f.FilterQ->buffer.Value, &f.FilterQ->buffer.Connection};
    const void* rights[] = {&f.ColEditVar, &f.ColOpeVar, &f.ColValueVar, &f.ConEditVar};
    // Sizes of the four fields: a column, operator or connector name has room for 25 characters, a
    // value for 128.
    const std::size_t lengths[] = {25, 25, 128, 25};
    for (std::size_t i = 0; i < 4; ++i) {
        const app::FieldPair& p = (*f.FPairs->List)[i];
        EXPECT_EQ(p.Left.at, lefts[i]) << i;
        EXPECT_EQ(p.Right.at, rights[i]) << i;
        EXPECT_EQ(p.Left.size, lengths[i]) << i;
    }
    ASSERT_EQ(f.EQ->records(), 4);
    // The editor at index i serves list column i + 1, since the control queue counts columns from
    // 1. The order must match that of the field pairs, or an editor would work on another column's
    // variable.
    const app::EditClass* editors[] = {f.ColEditClass, f.ColOpeClass, f.ColValueClass,
                                       f.ConEditClass};
    for (rt::LONG i = 1; i <= 4; ++i) {
        const app::EditQueueRecord r = f.EQ->row(i);
        EXPECT_EQ(r.Column, i);
        // With FreeUp 0 the manager does not release the editor; the filter list owns it and does
        // so itself.
        EXPECT_EQ(int{r.FreeUp}, 0);
        EXPECT_EQ(r.Control, editors[i - 1]);
    }
}

TEST(FilterListLife, TheOperatorTablesAreThoseOfUseSqlAtInit) {
    CFilterList f;
    f.Init(0, 0);
    // Set after Init and therefore without effect: the tables of the record filter are loaded
    // already, and both the template and the expression below are still in that syntax.
    f.UseSQL = kSQL;
    EXPECT_EQ(plainTemplate(f, "Begins With"), "MATCH([COL], '[VAL]*')");
    f.AddCol("A", "A", 1, "", 0);
    setRows(f, one("A", "Between", "1,2"));
    EXPECT_EQ(rt::clip(f.GetFilter()), "( INRANGE(A, 1, 2))");
}

TEST(FilterListLife, AddColGivesEachColumnARowInBothQueuesAndItsOwnBlock) {
    CFilterList f;
    // The picture is longer than its field of 25 characters and is cut, not refused. AddCol works
    // here although Init has not run.
    f.AddCol("Surname", "PEO:NAME1", kColDataTypeText, "@s30 and more than 25 characters", 1);
    // The same name again, now with an empty expression. It becomes a second row and does not
    // replace the first.
    f.AddCol("Surname", "", 4, "@d17", 0);
    ASSERT_EQ(f.ColFilterQ->records(), 2);
    ASSERT_EQ(f.ColQ->records(), 2);
    const ColFilterQueue first = f.ColFilterQ->row(1);
    EXPECT_EQ(first.ColName.str(), "Surname");
    // The expression is stored with one blank added, so its block is never empty: nine characters
    // take 10, and the empty one of the second row takes 1.
    EXPECT_EQ(first.ColName_SQL.view(), "PEO:NAME1 ") << "nine characters and a blank";
    EXPECT_EQ(LONG{first.ColName_SQL.length}, 10);
    EXPECT_EQ(LONG{first.ColDataType}, kColDataTypeText);
    EXPECT_EQ(first.ColPicture.str(), "@s30 and more than 25 cha");
    EXPECT_EQ(int{first.CaseSensitive}, 1);
    const ColFilterQueue second = f.ColFilterQ->row(2);
    EXPECT_EQ(second.ColName_SQL.view(), " ");
    const char* firstBlock = first.ColName_SQL.address;
    const char* secondBlock = second.ColName_SQL.address;
    // Each row needs a block to itself, or a change or release for one column would reach the
    // other.
    EXPECT_NE(secondBlock, firstBlock);
    EXPECT_EQ(f.ColQ->row(1).ColName.str(), "Surname");
    EXPECT_EQ(f.ColQ->row(2).ColName.str(), "Surname");
    // AddCol leaves the buffer without an address. If it still pointed at the block of the row
    // just added, the next use of the buffer could alter or release what that row holds.
    const char* inBuffer = f.ColFilterQ->buffer.ColName_SQL.address;
    EXPECT_EQ(inBuffer, nullptr) << "the buffer holds no block of a row";
}

TEST(FilterListLife, ResetEmptiesTheFilterAndItsEditVariables) {
    CFilterList f;
    setRows(f, one("A", "Equal", "1"));
    // Every member that Reset should change is given another value first, so that a check cannot
    // pass just because the member was never touched.
    f.Saved = 1;
    f.IsNew = 0;
    f.ColEditVar = "A";
    f.ColOpeVar = "Equal";
    f.ColValueVar = "1";
    f.ConEditVar = "AND";
    f.CurrentQuery = "q";
    f.Reset();
    EXPECT_EQ(f.FilterQ->records(), 0);
    EXPECT_TRUE(f.FilterQ->buffer.Column == "" && f.FilterQ->buffer.Value == "");
    EXPECT_EQ(int{f.Saved}, 0);
    EXPECT_EQ(int{f.IsNew}, 1);
    EXPECT_TRUE(f.ColEditVar == "" && f.ColOpeVar == "" && f.ColValueVar == "");
    // The connector variable goes back to DONE and not to blank, so the next row entered ends the
    // filter by default.
    EXPECT_TRUE(f.ConEditVar == "DONE");
    EXPECT_TRUE(f.CurrentQuery == "");

    CFilterBase base;  // the base part alone clears no edit variables, it has none
    base.FilterQ->buffer.Column = "A";
    base.FilterQ->add();
    base.Reset();
    EXPECT_EQ(base.FilterQ->records(), 0);
    EXPECT_EQ(int{base.IsNew}, 1);
}

TEST(FilterListLife, TheBaseAloneHasNoOperatorsAndMakesNoExpression) {
    CFilterBase base;
    // The row is a proper last row, so the 0 below comes from the base itself and not from a
    // filter that is unfinished.
    base.FilterQ->buffer.Connection = "DONE";
    base.FilterQ->add();
    EXPECT_EQ(base.GenerateFilter(), 0);
    EXPECT_EQ(base.ParseAndReplace(), "");
    EXPECT_EQ(base.Load(), 0);
    // These two return nothing that could be checked; the calls show that they come back with no
    // INI manager set.
    base.Save("x");
    base.SaveAs("x");
}

TEST(FilterListLife, TheHostsIniManagerIsKeptAndItsOwnIsReleased) {
    // Declared first and so destroyed last, after both the host's manager and the filter lists
    // that use files by relative name.
    files::testing::TempCwd cwd;
    app::IniClass host;
    host.Init("Host.INI");
    {
        CFilterList f;
        // The overload that takes a manager stores its address and leaves DisposeINI 0, so the
        // list does not own it. The host must keep the manager alive for as long as the list may
        // use it.
        f.InitINI(host);
        EXPECT_EQ(f.INIMgr, &host);
        EXPECT_EQ(int{f.DisposeINI}, 0);
    }
    // The list has gone out of scope by now. Writing and reading through the host's manager shows
    // that it was left alone.
    host.Update("S", "K", "still here");
    EXPECT_EQ(host.TryFetch("S", "K"), "still here");

    CFilterList f;
    // Given a file name, the list creates a manager of its own, passes the second argument on as
    // NVType, and sets DisposeINI to 1 to mark it for release.
    ASSERT_EQ(f.InitINI("Queries.INI", 3), 1);
    ASSERT_NE(f.INIMgr, nullptr);
    EXPECT_EQ(int{f.DisposeINI}, 1);
    EXPECT_EQ(LONG{f.INIMgr->NVType}, 3);
    EXPECT_EQ(std::filesystem::path(f.INIMgr->FileName()).filename(), "Queries.INI");
    // A second call replaces the first manager; the host's after it is kept.
    ASSERT_EQ(f.InitINI("Other.INI", 0), 1);
    EXPECT_EQ(std::filesystem::path(f.INIMgr->FileName()).filename(), "Other.INI");
    // Going from an own manager to the host's must also set DisposeINI back to 0, otherwise the
    // list would release the host's object at its end. The list is declared after host, so it ends
    // first, while that manager still exists.
    f.InitINI(host);
    EXPECT_EQ(f.INIMgr, &host);
    EXPECT_EQ(int{f.DisposeINI}, 0);
}

// Counts the calls that reach the named-query slots.
class CountingList : public CFilterList {
public:
    // Declaring Save without an argument here hides the base's Save that takes a name, so a call
    // with a name on a CountingList has to be qualified with the base.
    void Save() override { ++saves; }
    void SaveAs() override { ++savesAs; }
    LONG Load() override {
        ++loads;
        return 0;
    }
    int saves = 0, savesAs = 0, loads = 0;
};

TEST(FilterListLife, TheFaceActsOnItsFilterList) {
    CountingList f;
    f.UseSQL = kSQL;
    f.Init(0, 0);
    ::IFilter& face = *f.IFilter;
    // Columns added through the face land in the list's own queue, so a filter row set directly on
    // the list can name them at once.
    face.AddCol("A", "A", 1, "", 0);
    ASSERT_EQ(f.ColFilterQ->records(), 1);
    setRows(f, one("A", "Equal", "7"));
    EXPECT_EQ(rt::clip(face.GetFilter()), "( A = 7)");
    // The face's three calls carry a name, but what they reach are the versions without one; the
    // text passed has no influence on the counts.
    face.Save("not used");
    face.SaveAs("");
    face.Load("x");
    EXPECT_EQ(f.saves, 1);
    EXPECT_EQ(f.savesAs, 1);
    EXPECT_EQ(f.loads, 1);
    // The qualified name is needed because of the hiding, and it also turns off virtual dispatch,
    // so the base version itself runs. The count staying at 1 shows that it does not pass the call
    // on to Save().
    f.CFilterBase::Save("base");  // slot 5 stays empty
    EXPECT_EQ(f.saves, 1);
    f.RegisterEvents();
    // The four event handlers are summed, so one check covers them all.
    EXPECT_EQ(int{f.onDrop()} + f.onAlertKey() + f.onPreAlertKey() + f.onAccepted(), 0);
}

// ---- the host's list control ------------------------------------------------------------

class FilterListWindowTest : public ::testing::Test {
protected:
    // Makes a window with a list as its single control, which is why the tests address control 1.
    // The caller closes the window; nothing here does it.
    rt::WindowHandle open(const char* format) {
        return rt::openWindow(
            std::make_shared<const rt::WindowDef>(rt::WindowBuilder("HOST$WINDOW", "Host")
                                                      .list("?FILTER")
                                                      .at(0, 0, 200, 100)
                                                      .format(format)
                                                      .build()));
    }
};

TEST_F(FilterListWindowTest, InitMakesTheFilterRowsTheListsRows) {
    const rt::WindowHandle w =
        open("50L~Column~@s25@50L~Operator~@s25@80L~Value~@s128@40L~Con~@s25@");
    CFilterList f;
    // The list box is tied to FilterQ here. The format's four columns, @s25, @s25, @s128 and @s25,
    // agree with the four fields of a filter row, which Init requires.
    f.Init(1, w);
    EXPECT_EQ(f.ListCtrl, 1);
    EXPECT_EQ(f.W, w);
    // Added after Init, so the list box must read the live queue and not a copy taken when it was
    // tied.
    setRows(f, {{"A", "Equal", "1", "AND"}, {"B", "Equal", "2", "DONE"}});
    // Row 2 can be selected only if the list box knows of two rows, so reading 2 back proves the
    // tie without looking at the screen.
    rt::setProperty(w, 1, rt::prop::kSelected, 2);
    EXPECT_EQ(rt::getPropertyLong(w, 1, rt::prop::kSelected), 2) << "the list holds FilterQ";
    EXPECT_EQ(f.FilterQ->records(), 2) << "Init does not touch the rows";
    rt::closeWindow(w);
}

TEST_F(FilterListWindowTest, AListWhoseFormatDoesNotFitTheRowsIsRefused) {
    const rt::WindowHandle w = open("20L@s5@20L@s5@20L@s5@20L@s5@20L@s5@");
    CFilterList f;
    // Five columns cannot be matched to the four fields of a filter row, and Init reports that by
    // throwing. The host has to be ready for the exception; the filter list can still be destroyed
    // normally afterwards, as happens at the end of the test.
    EXPECT_THROW(f.Init(1, w), rt::WindowError);
    rt::closeWindow(w);
}

}  // namespace
