// GoogleTest tests of ZR_SYSTEM_STRING (Parts 1.101 to 1.103 and the decisions in
// the header). Each group of behaviour is one table of cases run in a loop under
// SCOPED_TRACE; a failure names the case by its input.
#include "string/zr_system_string.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/runtime/fixed_string.h"
#include "platform/runtime/queue.h"

namespace {

using namespace std::literals;
using LONG = ZR_SYSTEM_STRING::LONG;
using Lines = std::vector<std::string>;

// The two ends of LONG go in as positions, steps and counts to show that clamping comes before
// arithmetic. InsertAt subtracts 1 from its position, which would overflow for this smallest value
// had the position not been raised to 1 first.
constexpr LONG kMin = std::numeric_limits<LONG>::min();
constexpr LONG kMax = std::numeric_limits<LONG>::max();

// Holds "The" with a capital and "the" without, and "ox" only inside "fox". A case-sensitive
// search for "The" therefore has one match, and a whole-word search for "ox" has none that it may
// replace.
constexpr std::string_view kFox = "The quick brown fox jumped over the lazy dog.";

// ---- helpers ----------------------------------------------------------------------

// A text as a C-like literal, so that traces show spaces, CR, LF and NUL.
std::string Show(std::string_view s) {
    // The text is built one character at a time between quotes. A quote or backslash inside it is
    // escaped as well, so two different texts cannot give the same trace.
    std::string out = "\"";
    // The loop variable is unsigned char on purpose. With a signed char, a byte such as 0xFF would
    // be negative, would fall into the c < 32 test for the wrong reason and would be printed as
    // FFFFFFFF once widened to int.
    for (unsigned char c : s) {
        switch (c) {
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\0':
                out += "\\0";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (c < 32 || c >= 127) {
                    // Four characters and the terminating NUL are needed for a form such as \xFF,
                    // so eight bytes are enough, and snprintf is bound by the buffer size in any
                    // case.
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02X", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// An absent value gets a word of its own, so that a trace tells a left-out argument from an
// explicit 0. Replace treats the two alike, both for the count and for the whole-word flag, and
// the tests try them separately.
std::string Show(std::optional<LONG> n) {
    return n ? std::to_string(*n) : "omitted";
}

// Each element goes through the text overload above, so an empty line shows as "" between the
// commas, while a list with no lines shows as {}.
std::string Show(const Lines& lines) {
    std::string out = "{";
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? ", " : "") + Show(lines[i]);
    return out + "}";
}

// Every line, read through GetLine.
Lines LinesOf(const ZR_SYSTEM_STRING& s) {
    // Lines are numbered from 1 and the bound comes from Records, which is 0 without a lines
    // queue. The result is then empty both for a missing queue and for a queue with no rows, which
    // is why ExpectLines tests the pointer separately.
    Lines out;
    for (LONG n = 1; n <= s.Records(); ++n) out.push_back(s.GetLine(n));
    return out;
}

// The value as every reader sees it, and the block invariant: a block
// holds exactly the text and exists only for a text of length 1 or more.
void ExpectValue(const ZR_SYSTEM_STRING& s, std::string_view expected) {
    // The same text is checked through the copying reader and directly in the field, so a
    // difference between the two shows up. The length is compared as well, which catches lost
    // trailing spaces or a cut at an inner NUL.
    EXPECT_EQ(s.Get(), expected);
    EXPECT_EQ(s.VALUE.view(), expected);
    EXPECT_EQ(s.VALUE.length(), static_cast<LONG>(expected.size()));
    // This catches a block left behind for an empty text. Trim of "   " and Assign of "" must end
    // with no block, since several methods use hasBlock to decide that there is nothing to do.
    EXPECT_EQ(s.VALUE.hasBlock(), !expected.empty());
}

// The lines: `queue` tells whether a lines queue exists at all (split state).
void ExpectLines(const ZR_SYSTEM_STRING& s, bool queue, const Lines& expected) {
    // The flag and the list are separate because an empty list has two causes. Splitting ",,," on
    // "," leaves a queue with no rows (true, {}), and splitting "   " leaves no queue (false, {}).
    // Records is 0 in both.
    EXPECT_EQ(s.LINES != nullptr, queue);
    EXPECT_EQ(s.Records(), static_cast<LONG>(expected.size()));
    EXPECT_EQ(LinesOf(s), expected);
    // Number 0 and, below, the number after the last line are the nearest ones outside the range.
    // With no lines these are 0 and 1, so the check also covers a missing queue.
    EXPECT_EQ(s.GetLine(0), "");
    EXPECT_EQ(s.GetLine(static_cast<LONG>(expected.size()) + 1), "");
}

// The state with no value block and no lines queue, shared by a new instance, one after Destruct
// and one on which an operation found nothing to do.
void ExpectInitial(const ZR_SYSTEM_STRING& s) {
    ExpectValue(s, "");
    ExpectLines(s, false, {});
    EXPECT_EQ(s.GetAllLines(), "");
}

// Exposes the protected Length() (inline in the header).
struct Probe : ZR_SYSTEM_STRING {
    using ZR_SYSTEM_STRING::Length;
};

// Delimiter queue records. Each record is read as text over its whole length.
struct FixedRow {  // space-padded, wider than a delimiter may be
    // At 150 characters the field takes a delimiter of 99 dashes and one more character whole, so
    // the cut to 99 seen in the tests is made by Split and not by this row.
    rt::FixedString<150> v;
};
struct CStringRow {  // NUL-terminated, like a delimiter queue of C strings
    rt::CString<100> v;
};
// The tests fill all eight bytes themselves with memset or memcpy. Nothing here guarantees a NUL
// or padding, which makes it possible to build a record that has neither.
struct RawRow {  // bytes as they are
    char bytes[8];
};
struct TwoFieldRow {  // two fields read as one text
    rt::FixedString<1> a;
    rt::FixedString<3> b;
};
// These rows have no text() member, so their record text has to come from their own bytes, and
// that is only meaningful for trivially copyable types. LinesQueue is different: its std::string
// may keep the characters elsewhere, and it offers text() instead.
static_assert(std::is_trivially_copyable_v<FixedRow>);
static_assert(std::is_trivially_copyable_v<CStringRow>);
static_assert(std::is_trivially_copyable_v<TwoFieldRow>);

// Works for a row with a field named v. The text is put into the queue's buffer first and add()
// then makes a record of it, so the records stand in the order of the list. That order matters to
// Split when two delimiters match at the same place.
template <class Row>
void AddRows(rt::Queue<Row>& q, const std::vector<std::string>& delims) {
    for (const std::string& d : delims) {
        q.buffer.v = d;
        q.add();
    }
}
// The lines row has LINE and no v, so it needs its own overload. For this queue type the compiler
// prefers a plain function to the template above, and callers can use the same name for all three
// kinds.
void AddRows(rt::Queue<LinesQueue>& q, const std::vector<std::string>& delims) {
    for (const std::string& d : delims) {
        q.buffer.LINE = d;
        q.add();
    }
}

// Read-only anonymous memory larger than a LONG can count, for the refusal of
// over-long values. No page is ever touched when the class refuses in time.
class HugeText {
public:
    static constexpr std::size_t kSize = std::size_t{1} << 31;  // INT32_MAX + 1
    // An anonymous mapping reads as zero bytes and gets memory only when a page is used.
    // MAP_NORESERVE asks the system not to set aside swap space for the whole 2 GiB, which makes
    // the mapping more likely to succeed on a small machine.
    HugeText()
        : p_(mmap(nullptr, kSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {}
    // The mapping belongs to this object, so a view taken from it must not be used after the
    // object is gone. A failed mapping has nothing to release and is left out.
    ~HugeText() {
        if (ok()) munmap(p_, kSize);
    }
    // A copy would hold the same address, and both destructors would unmap it.
    HugeText(const HugeText&) = delete;
    HugeText& operator=(const HugeText&) = delete;
    // mmap reports failure with MAP_FAILED, which is not a null pointer, so a test against nullptr
    // would take a failed mapping for a good one.
    bool ok() const { return p_ != MAP_FAILED; }
    // The length is not checked here: n must be at most kSize, and ok() must have returned true
    // before the characters are used.
    std::string_view view(std::size_t n) const { return {static_cast<const char*>(p_), n}; }

private:
    void* p_;
};

// ---- class shape and initial state --------------------------------------------------

static_assert(std::is_polymorphic_v<ZR_SYSTEM_STRING>, "IsAlpha sits in the method table");
// Deleting the copy operations also keeps the compiler from declaring move operations, so an
// instance cannot be moved either. That is why the tests create one instance per case and hand it
// to their lambdas by reference.
static_assert(!std::is_copy_constructible_v<ZR_SYSTEM_STRING>);
static_assert(!std::is_copy_assignable_v<ZR_SYSTEM_STRING>);
// Construction sets up two empty members and cannot throw, so it must not start to allocate a
// block or a lines queue.
static_assert(std::is_nothrow_default_constructible_v<ZR_SYSTEM_STRING>);

TEST(ZrSystemStringLifetime, ConstructionClearsTheInstance) {
    ZR_SYSTEM_STRING s;
    ExpectInitial(s);
    // Length() is protected, so it is read through Probe. On a cleared instance it gives the 0
    // that InsertAt and SubString use when they clamp positions.
    Probe p;
    EXPECT_EQ(p.Length(), 0);
}

// Every method works on a cleared instance, and the readers give
// the empty text or 0.
TEST(ZrSystemStringLifetime, EveryMethodWorksOnAClearedInstance) {
    ZR_SYSTEM_STRING s;
    EXPECT_EQ(s.Get(), "");
    EXPECT_EQ(s.SubString(1, 10), "");
    EXPECT_EQ(s.IndexOf("a", 1), 0);
    EXPECT_EQ(s.LastIndexOf("a"), 0);
    EXPECT_EQ(static_cast<int>(s.BeginsWith("a")), 0);
    EXPECT_EQ(static_cast<int>(s.EndsWith("a")), 0);
    // The one reader here whose result is not empty or 0: IsAlpha looks at its argument and not at
    // the value, so having no value makes no difference to it.
    EXPECT_EQ(s.IsAlpha("a"), 1);
    EXPECT_EQ(s.Records(), 0);
    EXPECT_EQ(s.GetLine(1), "");
    EXPECT_EQ(s.GetAllLines(), "");
    EXPECT_EQ(s.GetAllLines(","), "");
    // The readers above must not have created a block or a lines queue as a side effect.
    ExpectInitial(s);

    struct Case {
        const char* name;
        std::function<void(ZR_SYSTEM_STRING&)> op;
    };
    // Append, Prepend and Assign get the empty text here because any other text would make a
    // value. InsertAt can be given "x", since it returns before it looks at the position when
    // there is no block. AppendLine has no row, because even without text it adds CR LF and so
    // makes a value.
    const Case cases[] = {
        {"Append(\"\")", [](ZR_SYSTEM_STRING& x) { x.Append(""); }},
        {"Prepend(\"\")", [](ZR_SYSTEM_STRING& x) { x.Prepend(""); }},
        {"Assign(\"\")", [](ZR_SYSTEM_STRING& x) { x.Assign(""); }},
        {"InsertAt(\"x\", 1)", [](ZR_SYSTEM_STRING& x) { x.InsertAt("x", 1); }},
        {"InsertAt(\"x\", 0)", [](ZR_SYSTEM_STRING& x) { x.InsertAt("x", 0); }},
        {"InsertAt(\"x\", 5)", [](ZR_SYSTEM_STRING& x) { x.InsertAt("x", 5); }},
        {"InsertAt(\"x\", INT32_MIN)", [](ZR_SYSTEM_STRING& x) { x.InsertAt("x", kMin); }},
        {"InsertAt(\"x\", INT32_MAX)", [](ZR_SYSTEM_STRING& x) { x.InsertAt("x", kMax); }},
        {"Trim()", [](ZR_SYSTEM_STRING& x) { x.Trim(); }},
        {"Replace(\"a\", \"b\")", [](ZR_SYSTEM_STRING& x) { x.Replace("a", "b"); }},
        {"Replace(\"\", \"b\")", [](ZR_SYSTEM_STRING& x) { x.Replace("", "b"); }},
        {"ReplaceWord(\"a\", \"b\", 1)", [](ZR_SYSTEM_STRING& x) { x.ReplaceWord("a", "b", 1); }},
        {"Split(\",\")", [](ZR_SYSTEM_STRING& x) { x.Split(","); }},
        {"Split(queue)",
         [](ZR_SYSTEM_STRING& x) {
             // Split copies the two delimiters and only then sees that there is no value. It
             // returns before it creates a lines queue, so LINES stays null.
             rt::Queue<FixedRow> q;
             AddRows(q, {",", ";"});
             x.Split(q);
         }},
        {"AssignToLine(\"x\", 1)", [](ZR_SYSTEM_STRING& x) { x.AssignToLine("x", 1); }},
        {"Destruct()", [](ZR_SYSTEM_STRING& x) { x.Destruct(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZR_SYSTEM_STRING x;
        c.op(x);
        ExpectInitial(x);
    }
}

// ---- Assign and Get ----------------------------------------------------------------

TEST(ZrSystemStringValue, AssignTakesTheFullText) {
    // The sv suffix and the explicit length keep an inner NUL as part of the text, where a plain
    // literal would end at it. The three spaces must survive as a value of length 3: blank is not
    // the same as empty here.
    const std::string_view cases[] = {
        "", "abc", "   ", "x ", " x", "a\0b"sv, "\r\n", "\xFF\x80", std::string_view("\0", 1),
    };
    for (std::string_view text : cases) {
        SCOPED_TRACE(Show(text));
        Probe s;
        s.Assign(text);
        ExpectValue(s, text);
        EXPECT_EQ(s.Length(), static_cast<LONG>(text.size()));
        // Assigning over an existing value replaces it entirely.
        Probe t;
        // The second instance starts with a longer value. For the empty text the old block must go
        // without a new one taking its place, which ExpectValue sees through hasBlock.
        t.Assign("previous value");
        t.Assign(text);
        ExpectValue(t, text);
        EXPECT_EQ(t.Length(), static_cast<LONG>(text.size()));
    }
}

// Independence is checked both ways: changing the returned string leaves the value alone, and
// assigning a new value leaves the earlier string alone.
TEST(ZrSystemStringValue, GetReturnsACopy) {
    ZR_SYSTEM_STRING s;
    s.Assign("abc");
    std::string copy = s.Get();
    copy[0] = 'X';
    ExpectValue(s, "abc");
    s.Assign("def");
    EXPECT_EQ(copy, "Xbc");
}

// ---- Append, AppendLine, Prepend ---------------------------------------------------

struct EditCase {
    // Assigned before the edit under test. An empty text here means that the edit starts with no
    // block at all.
    std::string_view initial;
    std::string_view text;
    std::string_view expected;
};

TEST(ZrSystemStringValue, Append) {
    // Nothing is clipped on either side: "  " with " " appended has three spaces. Appending "" to
    // no value must still leave no block.
    const EditCase cases[] = {
        {"", "", ""},
        {"", "b", "b"},
        {"a", "", "a"},
        {"a", " ", "a "},
        {"a", "b", "ab"},
        {"  ", " ", "   "},
        {"ab", "c\0d"sv, "abc\0d"sv},
        {"", "  ", "  "},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(Show(c.initial) + " Append " + Show(c.text));
        ZR_SYSTEM_STRING s;
        s.Assign(c.initial);
        s.Append(c.text);
        ExpectValue(s, c.expected);
    }
}

TEST(ZrSystemStringValue, AppendSequences) {
    ZR_SYSTEM_STRING s;
    s.Assign("a");
    s.Append("");
    s.Append("b");
    ExpectValue(s, "ab");

    // The space must survive the next call. If Append clipped the current value before adding to
    // it, the result would be "ab" and not "a b".
    s.Assign("a");
    s.Append(" ");
    s.Append("b");
    ExpectValue(s, "a b");
}

TEST(ZrSystemStringValue, AppendLine) {
    // CR LF is added even for an empty text, so the row with no value and no text ends with a
    // value of length 2. The trailing space of "b " stays in front of the line end.
    const EditCase withText[] = {
        {"", "xyz", "xyz\r\n"}, {"a", "", "a\r\n"},     {"a", "b", "ab\r\n"},
        {"", "", "\r\n"},       {"a", "b ", "ab \r\n"}, {"x\r\n", "y", "x\r\ny\r\n"},
    };
    for (const EditCase& c : withText) {
        SCOPED_TRACE(Show(c.initial) + " AppendLine " + Show(c.text));
        ZR_SYSTEM_STRING s;
        s.Assign(c.initial);
        s.AppendLine(c.text);
        ExpectValue(s, c.expected);
    }
    // The form without an argument passes an empty view to the other one, so these results match
    // those for the text "". The text column of the rows is not used in this loop.
    const EditCase noText[] = {{"", "", "\r\n"}, {"a", "", "a\r\n"}, {"a\r\n", "", "a\r\n\r\n"}};
    for (const EditCase& c : noText) {
        SCOPED_TRACE(Show(c.initial) + " AppendLine()");
        ZR_SYSTEM_STRING s;
        s.Assign(c.initial);
        s.AppendLine();
        ExpectValue(s, c.expected);
    }
}

TEST(ZrSystemStringValue, Prepend) {
    // The new value is put together from the text and the old value in a fresh block. When both
    // are empty the result is the no-value state again, not an empty block.
    const EditCase cases[] = {
        {"abc", "def", "defabc"}, {"", "x", "x"},         {"", "", ""},     {"abc", "", "abc"},
        {"abc", " ", " abc"},     {"abc", "x ", "x abc"}, {" ", " ", "  "},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(Show(c.initial) + " Prepend " + Show(c.text));
        ZR_SYSTEM_STRING s;
        s.Assign(c.initial);
        s.Prepend(c.text);
        ExpectValue(s, c.expected);
    }
}

// ---- InsertAt ----------------------------------------------------------------------

TEST(ZrSystemStringValue, InsertAt) {
    struct Case {
        std::string_view initial;
        std::string_view text;
        LONG position;
        std::string_view expected;
    };
    // A position names the character in front of which the text goes. For "abcdef" and 4 the cut
    // is at offset 3, giving "abc" + "xyz" + "def". For 6 it is at offset 5, and 7 is greater than
    // the length 6, so the call turns into an Append. The rows below 1 are all raised to 1.
    const Case cases[] = {
        {"abcdef", "xyz", 4, "abcxyzdef"},
        {"abcdef", "xyz", 1, "xyzabcdef"},
        {"abcdef", "xyz", 0, "xyzabcdef"},
        {"abcdef", "xyz", -1, "xyzabcdef"},
        {"abcdef", "xyz", kMin, "xyzabcdef"},
        {"abcdef", "xyz", 2, "axyzbcdef"},
        {"abcdef", "xyz", 6, "abcdexyzf"},  // before the last character
        {"abcdef", "xyz", 7, "abcdefxyz"},  // one past the end appends
        {"abcdef", "xyz", 23, "abcdefxyz"},
        {"abcdef", "xyz", kMax, "abcdefxyz"},
        {"abcdef", "", 3, "abcdef"},
        {"abcdef", " ", 4, "abc def"},
        {"a", "b", 1, "ba"},
        {"a", "b", 2, "ab"},
        {"   ", "x", 2, " x  "},
        // With no value nothing is inserted, whatever the position.
        {"", "xyz", 1, ""},
        {"", "xyz", 0, ""},
        {"", "xyz", 5, ""},
        {"", "xyz", kMin, ""},
        {"", "xyz", kMax, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.initial) + " InsertAt(" + Show(c.text) + ", " +
                     std::to_string(c.position) + ")");
        ZR_SYSTEM_STRING s;
        s.Assign(c.initial);
        s.InsertAt(c.text, c.position);
        ExpectValue(s, c.expected);
    }
}

// LastIndexOf finds the last backslash, InsertAt adds a folder level there.
TEST(ZrSystemStringValue, InsertAFolderLevelBeforeTheFileName) {
    ZR_SYSTEM_STRING s;
    s.Assign("c:\\dir\\a\\file.txt");
    // The backslashes stand at positions 3, 7 and 9. The assertion stops the test if the last one
    // is not found there, because the insertion below depends on that position.
    const LONG last = s.LastIndexOf("\\");
    ASSERT_EQ(last, 9);
    // The text goes in front of the backslash at 9, so it brings its own leading backslash and the
    // old one stays in place to separate the new folder from the file name.
    s.InsertAt("\\files", last);
    ExpectValue(s, "c:\\dir\\a\\files\\file.txt");
}

// ---- Trim ----------------------------------------------------------------------------

TEST(ZrSystemStringValue, Trim) {
    struct Case {
        std::string_view initial;
        std::string_view expected;
    };
    // For "  abcde " the first character that is not a space is at offset 2, the rest is "abcde ",
    // and clipping removes the last space. A value of spaces only has no such character and is
    // assigned the empty text, which releases its block. Tab, CR and LF stop the trimming on
    // either side.
    const Case cases[] = {
        {"  abcde ", "abcde"}, {"   ", ""},          {" ", ""},   {"abc", "abc"},
        {" a b ", "a b"},      {" x", "x"},          {"x ", "x"}, {"", ""},
        {"\tab\t", "\tab\t"},  // only spaces are trimmed
        {" \r\n ", "\r\n"},    {"  a  b  ", "a  b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.initial) + " Trim");
        ZR_SYSTEM_STRING s;
        s.Assign(c.initial);
        s.Trim();
        ExpectValue(s, c.expected);
    }
}

// ---- SubString -----------------------------------------------------------------------

TEST(ZrSystemStringValue, SubString) {
    struct Case {
        std::string_view value;
        LONG start, end;
        std::string_view expected;
    };
    // The end is lowered to the length first. For 3 to 99 it becomes 6, and 6 - 3 + 1 gives the 4
    // characters "cdef". An end below the start, down to the smallest LONG, returns before that
    // subtraction is reached, so the extreme pairs cannot overflow.
    const Case cases[] = {
        {"abcdef", 3, 99, "cdef"},
        {"abcdef", 7, 99, ""},
        {"abcdef", 4, 2, ""},
        {"abcdef", 1, 0, ""},
        {"abcdef", 1, 6, "abcdef"},
        {"abcdef", 1, 1, "a"},
        {"abcdef", 6, 6, "f"},
        {"abcdef", 2, 4, "bcd"},
        {"abcdef", 3, 3, "c"},
        {"abcdef", 6, kMax, "f"},
        {"abcdef", 7, 7, ""},
        // Start below 1 (left to the implementer): clamped to 1 before any arithmetic.
        {"abcdef", 0, 3, "abc"},
        {"abcdef", -5, 2, "ab"},
        {"abcdef", kMin, kMax, "abcdef"},
        {"abcdef", kMin, 1, "a"},
        {"abcdef", kMin, kMin, ""},
        {"abcdef", kMax, kMax, ""},
        {"abcdef", kMax, kMin, ""},
        {"abcdef", 1, kMin, ""},
        {"abcdef", 1, -1, ""},
        {"a b  ", 2, 5, " b  "},  // trailing spaces are part of the value
        {"", 1, 1, ""},
        {"", 1, 99, ""},
        {"", 0, 0, ""},
        {"", kMin, kMax, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.value) + " SubString(" + std::to_string(c.start) + ", " +
                     std::to_string(c.end) + ")");
        ZR_SYSTEM_STRING s;
        s.Assign(c.value);
        EXPECT_EQ(s.SubString(c.start, c.end), c.expected);
        // Reading a part must leave the value as it was.
        ExpectValue(s, c.value);
    }
}

// ---- Destruct ------------------------------------------------------------------------

TEST(ZrSystemStringLifetime, Destruct) {
    struct Case {
        const char* name;
        std::function<void(ZR_SYSTEM_STRING&)> setup;
    };
    // Each setup reaches a different combination of block and queue. Splitting ",," on "," is
    // worth its own row because it leaves a queue object without rows, which has to be released
    // although Records is already 0.
    const Case cases[] = {
        {"fresh instance", [](ZR_SYSTEM_STRING&) {}},
        {"with a value", [](ZR_SYSTEM_STRING& s) { s.Assign("abc"); }},
        {"with a blank value", [](ZR_SYSTEM_STRING& s) { s.Assign("   "); }},
        {"split",
         [](ZR_SYSTEM_STRING& s) {
             s.Assign("a,b");
             s.Split(",");
         }},
        {"split into no rows",
         [](ZR_SYSTEM_STRING& s) {
             s.Assign(",,");
             s.Split(",");
         }},
        {"split and edited",
         [](ZR_SYSTEM_STRING& s) {
             s.Assign("a,b");
             s.Split(",");
             s.AssignToLine("zzz", 2);
         }},
        {"destructed already",
         [](ZR_SYSTEM_STRING& s) {
             s.Assign("a");
             s.Destruct();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZR_SYSTEM_STRING s;
        c.setup(s);
        s.Destruct();
        ExpectInitial(s);
        s.Destruct();  // a second Destruct finds nothing to release
        ExpectInitial(s);
        // The instance is usable again afterwards.
        s.Assign("x y");
        // Splitting after a Destruct shows that both members can be filled again. The lines belong
        // to the new value, and nothing of the earlier split is left.
        s.Split(" ");
        ExpectValue(s, "x y");
        ExpectLines(s, true, {"x", "y"});
        s.Destruct();
        ExpectInitial(s);
    }
}

// ---- IndexOf and LastIndexOf -------------------------------------------------------

TEST(ZrSystemStringSearch, IndexOf) {
    struct Case {
        std::string_view value, text;
        LONG step;
        LONG expected;
    };
    // With "abcabc" and step 2 the positions tried are 1, 3 and 5, so "b" is found at 5 and the
    // one at 2 is passed over. With step 3 only 1 and 4 are tried, both an "a", and "b" gives 0.
    // For the largest step the second position would no longer fit in a LONG, so the search has to
    // end after position 1.
    const Case cases[] = {
        {"abcdefghi", "fgh", 1, 6},
        {"ab\\cdefghi", "\\", 1, 3},
        {"abcdefghi", "a", 1, 1},
        {"abcdefghi", "i", 1, 9},
        {"abcdefghi", "abcdefghi", 1, 1},
        {"abcdefghi", "abcdefghij", 1, 0},
        {"abcdefghi", "x", 1, 0},
        {"abcdefghi", "FGH", 1, 0},  // case-sensitive
        {"abcABC", "B", 1, 5},
        {"aaa", "aa", 1, 1},
        {"abab", "ab", 1, 1},
        {"ab cd", "b ", 1, 2},  // trailing spaces of the text count
        {"ab cd", "d ", 1, 0},
        {"a\0b"sv, "\0b"sv, 1, 2},
        // A step of 0 or less counts as 1.
        {"abcdefghi", "fgh", 0, 6},
        {"abcdefghi", "fgh", -1, 6},
        {"abcdefghi", "fgh", kMin, 6},
        {"abcdefghi", "x", 0, 0},
        // Other steps try the positions 1, 1 + step, 1 + 2 * step, ...
        {"abcabc", "b", 2, 5},
        {"abcabc", "c", 2, 3},
        {"abcabc", "b", 3, 0},
        {"abcabc", "a", 3, 1},
        {"abcabc", "abc", 3, 1},
        {"xxxabc", "abc", 3, 4},
        {"xxabc", "abc", 3, 0},  // at 3, between the tried positions
        {"abcabc", "a", kMax, 1},
        {"abcabc", "b", kMax, 0},
        // An empty search text is found nowhere.
        {"abc", "", 1, 0},
        {"abc", "", 0, 0},
        {"abc", "", kMax, 0},
        // No value.
        {"", "a", 1, 0},
        {"", "", 1, 0},
        {"", " ", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.value) + " IndexOf(" + Show(c.text) + ", " + std::to_string(c.step) +
                     ")");
        ZR_SYSTEM_STRING s;
        s.Assign(c.value);
        EXPECT_EQ(s.IndexOf(c.text, c.step), c.expected);
        ExpectValue(s, c.value);
    }
}

TEST(ZrSystemStringSearch, LastIndexOf) {
    struct Case {
        std::string_view value, text;
        LONG expected;
    };
    // The search runs from the right and compares the text in full. In "aaa" the last "aa" starts
    // at offset 1 and gives 2, where IndexOf gives 1 for the same input. Without a match the
    // result is 0, which no real position can be.
    const Case cases[] = {
        {"ababcd", "ab", 3}, {"abc\\def\\ghi", "\\", 8},
        {"aaa", "aa", 2},  // overlapping occurrences count
        {"aaaa", "aa", 3},   {"abc", "abc", 1},
        {"abc", "abcd", 0},  {"abc", "x", 0},
        {"abcABC", "b", 2},  {"abcABC", "B", 5},
        {"a", "a", 1},       {"abc ", "c ", 3},
        {"abc", "c ", 0},  // trailing spaces of the text count
        {"a b c", " ", 4},   {"abc", "", 0},
        {"", "a", 0},        {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.value) + " LastIndexOf(" + Show(c.text) + ")");
        ZR_SYSTEM_STRING s;
        s.Assign(c.value);
        EXPECT_EQ(s.LastIndexOf(c.text), c.expected);
        ExpectValue(s, c.value);
    }
}

// ---- BeginsWith and EndsWith -------------------------------------------------------

TEST(ZrSystemStringSearch, BeginsWithAndEndsWith) {
    struct Case {
        std::string_view value, text;
        int begins, ends;
    };
    // Both sides lose their trailing spaces before they are compared. "abc   " becomes "abc", so
    // "c" is compared at offset 3 - 1 = 2 and matches. "abc  d" has as many characters as that
    // value has with its spaces, yet it is longer than the clipped value and fails. A blank text
    // clips to nothing and gives 0 for both ends.
    const Case cases[] = {
        {"abcdefghi", "a", 1, 0},
        {"abcdefghi", "abc", 1, 0},
        {"abcdefghi", "abcdefghi", 1, 1},
        {"abcdefghi", "bc", 0, 0},
        {"abcdefghi", "abcdefghij", 0, 0},
        {"abcdefghi", "", 0, 0},
        {"abcdefghi", "ghi", 0, 1},
        {"abcdefghi", "i", 0, 1},
        {"abcdefghi", "AB", 1, 0},  // case is ignored
        {"abcdefghi", "GHI", 0, 1},
        {"abcdefghi", "aBcDeFgHi", 1, 1},
        {"abcdefghi", "   ", 0, 0},     // blank text
        {"abcdefghi", "abc   ", 1, 0},  // trailing spaces of the text are ignored
        {"abcdefghi", "ghi  ", 0, 1},
        {"abcdefghi", " abc", 0, 0},  // leading spaces count
        {"abc   ", "c", 0, 1},        // trailing spaces of the value are ignored
        {"abc   ", "abc", 1, 1},
        {"abc   ", "abc ", 1, 1},
        {"abc   ", "abc  d", 0, 0},
        {" abc", " a", 1, 0},
        {" abc", "a", 0, 0},
        {" abc", "abc", 0, 1},
        {" abc", " abc", 1, 1},
        {"ab cd", "ab c", 1, 0},
        {"ab cd", "b cd", 0, 1},
        {"ab cd", "b c", 0, 0},
        {"AbC", "aBc", 1, 1},
        {"a1_", "A1_", 1, 1},
        {"a1_", "1_", 0, 1},
        {"a1_", "A1", 1, 0},
        {"   ", " ", 0, 0},  // blank value, blank text
        {"   ", "a", 0, 0},  // blank value
        {"", "a", 0, 0},     // no value
        {"", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.value) + " BeginsWith/EndsWith " + Show(c.text));
        ZR_SYSTEM_STRING s;
        s.Assign(c.value);
        // The results are compared as int so that a failure prints them as numbers.
        EXPECT_EQ(static_cast<int>(s.BeginsWith(c.text)), c.begins);
        EXPECT_EQ(static_cast<int>(s.EndsWith(c.text)), c.ends);
        ExpectValue(s, c.value);
    }
}

// ---- IsAlpha -------------------------------------------------------------------------

TEST(ZrSystemStringSearch, IsAlpha) {
    struct Case {
        std::string_view text;
        LONG expected;
    };
    // "@", "[", "`" and "{" are the direct neighbours of the two letter ranges in ASCII, so they
    // catch a bound that is off by one. The codes from 128 up count as no letters, whatever a
    // character set may show for them. One character that is not a letter, a trailing space or NUL
    // included, makes the whole result 0.
    const Case cases[] = {
        {"", 0},      {" ", 0},     {"   ", 0},  {"a", 1},   {"z", 1},    {"A", 1},  {"Z", 1},
        {"AZaz", 1},  {"Hello", 1}, {".", 0},    {",", 0},   {"'", 0},    {";", 0},  {"@", 0},
        {"[", 0},     {"`", 0},     {"{", 0},    {"0", 0},   {"9", 0},    {"_", 0},  {"\xC4", 0},
        {"\xE9", 0},  {"\xFF", 0},  {"\x80", 0}, {"ab1", 0}, {"abc ", 0}, {" a", 0}, {"a b", 0},
        {"a\0"sv, 0}, {"\0"sv, 0},  {"\t", 0},
    };
    // The same arguments go to an instance without a value and to one whose value has no letters.
    // The results must agree.
    ZR_SYSTEM_STRING empty;
    ZR_SYSTEM_STRING digits;  // IsAlpha reads only its argument, never the value
    digits.Assign("123");
    for (const Case& c : cases) {
        SCOPED_TRACE("IsAlpha(" + Show(c.text) + ")");
        EXPECT_EQ(empty.IsAlpha(c.text), c.expected);
        EXPECT_EQ(digits.IsAlpha(c.text), c.expected);
    }
    ExpectValue(digits, "123");
}

// ---- Replace and ReplaceWord -------------------------------------------------------

enum class Mode {
    Plain,  // Replace(find, repl[, count]) and Replace(find, repl, count, 0)
    Word,   // ReplaceWord(find, repl[, count]) and Replace(find, repl, count, 1)
};

// An absent count stands for an argument left out. RunReplaceCase turns each row into two calls
// that must give the same value, so a row states its expected text once for both.
struct ReplaceCase {
    std::string_view value, find, repl;
    std::optional<LONG> count;
    Mode mode;
    std::string_view expected;
};

// The first block goes through the shorter call for the mode, the second through Replace with an
// explicit flag of 1 or 0. Each starts from a new instance, so the first result cannot influence
// the second.
void RunReplaceCase(const ReplaceCase& c) {
    const bool word = c.mode == Mode::Word;
    SCOPED_TRACE(Show(c.value) + (word ? " ReplaceWord(" : " Replace(") + Show(c.find) + ", " +
                 Show(c.repl) + ", count " + Show(c.count) + ")");
    {
        SCOPED_TRACE(word ? "through ReplaceWord" : "through Replace, flag omitted");
        ZR_SYSTEM_STRING s;
        s.Assign(c.value);
        if (word) {
            // The branches differ in whether the last argument is written at all, which puts the
            // default argument of the header to use. Passing the optional directly would not do
            // that.
            if (c.count)
                s.ReplaceWord(c.find, c.repl, *c.count);
            else
                s.ReplaceWord(c.find, c.repl);
        } else {
            if (c.count)
                s.Replace(c.find, c.repl, *c.count);
            else
                s.Replace(c.find, c.repl);
        }
        ExpectValue(s, c.expected);
    }
    {
        SCOPED_TRACE(word ? "through Replace, flag 1" : "through Replace, flag 0");
        ZR_SYSTEM_STRING s;
        s.Assign(c.value);
        // Here the optional goes through as it is, so an absent count arrives as nullopt together
        // with an explicit flag.
        s.Replace(c.find, c.repl, c.count, word ? 1 : 0);
        ExpectValue(s, c.expected);
    }
}

TEST(ZrSystemStringReplace, SpecExamples) {
    // In "cab ab" the first "ab" is at offset 1 behind the letter "c" and is skipped, but it still
    // raises the number found to 1. A count of 1 therefore ends the search with nothing replaced,
    // and a count of 2 reaches the one at offset 4. "ltd" is skipped in "ltda" because of the
    // letter after it.
    const ReplaceCase cases[] = {
        {kFox, "quick brown", "fast green", std::nullopt, Mode::Plain,
         "The fast green fox jumped over the lazy dog."},
        {"abcdef", "a", "", std::nullopt, Mode::Plain, "bcdef"},
        {kFox, "brown", "green", std::nullopt, Mode::Plain,
         "The quick green fox jumped over the lazy dog."},
        {kFox, "brown", "green", std::nullopt, Mode::Word,
         "The quick green fox jumped over the lazy dog."},
        {kFox, "ox", "cow", std::nullopt, Mode::Plain,
         "The quick brown fcow jumped over the lazy dog."},
        {kFox, "ox", "cow", std::nullopt, Mode::Word, kFox},
        {kFox, "The quick", "A slow", std::nullopt, Mode::Word,
         "A slow brown fox jumped over the lazy dog."},
        {kFox, "dog", "horse", std::nullopt, Mode::Word,
         "The quick brown fox jumped over the lazy horse."},
        {kFox, "The", "A", std::nullopt, Mode::Word, "A quick brown fox jumped over the lazy dog."},
        {kFox, "The", "", std::nullopt, Mode::Word, " quick brown fox jumped over the lazy dog."},
        {kFox, "dog", "", std::nullopt, Mode::Word, "The quick brown fox jumped over the lazy ."},
        {"abc ltda", "ltd", "limited", std::nullopt, Mode::Word, "abc ltda"},
        {"abc ltda", "ltda", "limited", std::nullopt, Mode::Word, "abc limited"},
        {"aa", "a", "aa", std::nullopt, Mode::Plain, "aaaa"},
        // A skipped occurrence uses up the count.
        {"cab ab", "ab", "X", 1, Mode::Word, "cab ab"},
        {"cab ab", "ab", "X", 2, Mode::Word, "cab X"},
        {"cab ab", "ab", "X", std::nullopt, Mode::Word, "cab X"},
    };
    for (const ReplaceCase& c : cases) RunReplaceCase(c);
}

TEST(ZrSystemStringReplace, CountLimits) {
    // A count of 0 or below means no limit, just like a count left out, and one above the number
    // of occurrences changes nothing. In "xa ya a" the letters before the first two occurrences
    // make them skipped, so a count of 2 is used up before the third, and a count of 3 reaches it.
    const ReplaceCase cases[] = {
        {"aaa", "a", "b", 1, Mode::Plain, "baa"},
        {"aaa", "a", "b", 2, Mode::Plain, "bba"},
        {"aaa", "a", "b", 3, Mode::Plain, "bbb"},
        {"aaa", "a", "b", 4, Mode::Plain, "bbb"},
        {"aaa", "a", "b", 0, Mode::Plain, "bbb"},
        {"aaa", "a", "b", -1, Mode::Plain, "bbb"},
        {"aaa", "a", "b", kMin, Mode::Plain, "bbb"},
        {"aaa", "a", "b", kMax, Mode::Plain, "bbb"},
        {"aaa", "a", "b", std::nullopt, Mode::Plain, "bbb"},
        {"aaa", "a", "bb", 2, Mode::Plain, "bbbba"},
        {"aaa", "a", "", 2, Mode::Plain, "a"},
        {"a a a", "a", "b", 2, Mode::Word, "b b a"},
        {"a a a", "a", "b", 0, Mode::Word, "b b b"},
        {"a a a", "a", "b", -5, Mode::Word, "b b b"},
        // Skipped occurrences count as found.
        {"cab ab ab", "ab", "X", 2, Mode::Word, "cab X ab"},
        {"cab ab ab", "ab", "X", 3, Mode::Word, "cab X X"},
        {"xa ya a", "a", "b", 2, Mode::Word, "xa ya a"},
        {"xa ya a", "a", "b", 3, Mode::Word, "xa ya b"},
    };
    for (const ReplaceCase& c : cases) RunReplaceCase(c);
}

// The decisions: resume after the inserted text, never search it again; resume one
// character after a skipped match's start; an empty find text changes nothing.
TEST(ZrSystemStringReplace, ResumePositionAndEmptyTexts) {
    // For "aabb" with "ab" removed, the match at offset 1 leaves "a" in front and "b" behind. The
    // result "ab" equals the search text, but the search goes on in the old value from offset 3
    // and never sees the joined text. For "aaa" with "aa" the search resumes at offset 2, where a
    // single "a" is left, so the result is "ba".
    const ReplaceCase cases[] = {
        {"aaa", "a", "", std::nullopt, Mode::Plain, ""},
        {"abcabc", "abc", "", std::nullopt, Mode::Plain, ""},
        {"cab ab", "ab", "xxxxx", std::nullopt, Mode::Word, "cab xxxxx"},
        {"ab", "a", "ba", std::nullopt, Mode::Plain, "bab"},
        {"aXa", "a", "aa", std::nullopt, Mode::Plain, "aaXaa"},
        {"aab", "ab", "b", std::nullopt, Mode::Plain, "ab"},  // "a"+"b" is not searched again
        {"abb", "ab", "a", std::nullopt, Mode::Plain, "ab"},  // inserted "a"+"b" neither
        {"aabb", "ab", "", std::nullopt, Mode::Plain, "ab"},  // text before the cut stays behind
        {"aaaa", "aa", "b", std::nullopt, Mode::Plain, "bb"},
        {"aaa", "aa", "b", std::nullopt, Mode::Plain, "ba"},
        {"abab", "ab", "abab", std::nullopt, Mode::Plain, "abababab"},
        {"abc", "abc", "", std::nullopt, Mode::Plain, ""},
        {"abc", "abc", "", std::nullopt, Mode::Word, ""},
        // Empty find text: nothing changes, in every mode and with any count.
        {"abc", "", "x", std::nullopt, Mode::Plain, "abc"},
        {"abc", "", "x", 2, Mode::Plain, "abc"},
        {"abc", "", "", std::nullopt, Mode::Plain, "abc"},
        {"abc", "", "x", std::nullopt, Mode::Word, "abc"},
        // Not found, or the find text does not fit.
        {"abc", "x", "y", std::nullopt, Mode::Plain, "abc"},
        {"ab", "abc", "x", std::nullopt, Mode::Plain, "ab"},
        {"Aa", "a", "x", std::nullopt, Mode::Plain, "Ax"},  // case-sensitive
        // Trailing spaces count in the find text and in the replacement.
        {"a b a", "a ", "X", std::nullopt, Mode::Plain, "Xb a"},
        {"abc", "b", "  ", std::nullopt, Mode::Plain, "a  c"},
        {"abc", "c", "  ", std::nullopt, Mode::Plain, "ab  "},
        {"a\0b"sv, "\0"sv, "-", std::nullopt, Mode::Plain, "a-b"},
        // No value: nothing happens.
        {"", "a", "b", std::nullopt, Mode::Plain, ""},
        {"", "", "b", std::nullopt, Mode::Plain, ""},
        {"", "a", "b", std::nullopt, Mode::Word, ""},
    };
    for (const ReplaceCase& c : cases) RunReplaceCase(c);
}

// The whole-word test looks at the neighbours in the value as it stands after the
// earlier replacements of the same call.
TEST(ZrSystemStringReplace, WholeWordNeighbours) {
    // In "..a" the first "." has no character before it and becomes "Q". The second then has "Q"
    // before it, taken from the end of the new text, and is skipped, giving "Q.a". With "-"
    // inserted, the second is stopped by the "a" after it. The literal with \xC4 is written in two
    // pieces because the letters "ab" directly after it would be read as more hex digits.
    const ReplaceCase cases[] = {
        {"ab", "ab", "X", std::nullopt, Mode::Word, "X"},
        {"ab ab", "ab", "X", std::nullopt, Mode::Word, "X X"},
        {"abab", "ab", "X", std::nullopt, Mode::Word, "abab"},
        {"ab,ab.ab", "ab", "X", std::nullopt, Mode::Word, "X,X.X"},
        {"cab abc", "ab", "X", std::nullopt, Mode::Word, "cab abc"},
        // Digits, underscore and the codes 128 to 255 are not letters.
        {"1ab_ab\xC4"
         "ab",
         "ab", "X", std::nullopt, Mode::Word, "1X_X\xC4X"},
        {"9ab9", "ab", "X", std::nullopt, Mode::Word, "9X9"},
        {"@ab[", "ab", "X", std::nullopt, Mode::Word, "@X["},
        {"`ab{", "ab", "X", std::nullopt, Mode::Word, "`X{"},
        {"Aab", "ab", "X", std::nullopt, Mode::Word, "Aab"},
        {"abZ", "ab", "X", std::nullopt, Mode::Word, "abZ"},
        // A skipped match: the search goes on one character after its start, so an
        // overlapping occurrence is still found.
        {"a...", "..", "X", std::nullopt, Mode::Word, "a.X"},
        {"aaa a", "aa", "X", std::nullopt, Mode::Word, "aaa a"},
        // The inserted letter "Q" now stands before the second ".".
        {"..a", ".", "Q", std::nullopt, Mode::Word, "Q.a"},
        {"..", ".", "Q", std::nullopt, Mode::Word, "Q."},
        {"..a", ".", "-", std::nullopt, Mode::Word, "-.a"},
        {"..", ".", "-", std::nullopt, Mode::Word, "--"},
        // After a removal, the neighbour is what stood before the removed text.
        {"1..b", ".", "", std::nullopt, Mode::Word, "1.b"},
        {"..", ".", "", std::nullopt, Mode::Word, ""},
        {"..a", ".", "", std::nullopt, Mode::Word, ".a"},
        {"a..", ".", "", std::nullopt, Mode::Word, "a."},
        {".a.a", ".a", "", std::nullopt, Mode::Word, ""},  // no character before any more
        {"a . b", " ", "", std::nullopt, Mode::Word, "a . b"},
        {"1 2", " ", "", std::nullopt, Mode::Word, "12"},
        // The same inputs in plain mode ignore the neighbours.
        {"..a", ".", "Q", std::nullopt, Mode::Plain, "QQa"},
        {"cab abc", "ab", "X", std::nullopt, Mode::Plain, "cX Xc"},
    };
    for (const ReplaceCase& c : cases) RunReplaceCase(c);
}

// Whole-word mode is on when the flag is given and not 0.
TEST(ZrSystemStringReplace, WholeWordFlag) {
    struct Case {
        // Goes to Replace unchanged, so an absent flag is passed as nullopt.
        std::optional<LONG> flag;
        std::string_view expected;
    };
    // Plain mode replaces both occurrences and gives "cX X". In whole-word mode the "c" protects
    // the first one. Negative and extreme flags stand here because the flag is compared only with
    // 0, not tested for its sign or for being exactly 1.
    const Case cases[] = {
        {std::nullopt, "cX X"}, {0, "cX X"},     {1, "cab X"},    {2, "cab X"},
        {-1, "cab X"},          {kMin, "cab X"}, {kMax, "cab X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("flag " + Show(c.flag));
        ZR_SYSTEM_STRING s;
        s.Assign("cab ab");
        s.Replace("ab", "X", std::nullopt, c.flag);
        ExpectValue(s, c.expected);
    }
}

TEST(ZrSystemStringReplace, WebAddressSlashesThenExtension) {
    ZR_SYSTEM_STRING s;
    s.Assign("http://www.example.com/files/page.html");
    // Two slashes in a row are two separate occurrences, so each becomes one backslash and the
    // pair stays a pair.
    s.Replace("/", "\\");
    ExpectValue(s, "http:\\\\www.example.com\\files\\page.html");
    // The second call works on the result of the first. The longer text ".html" gives way to a
    // shorter one, so the end of the value moves forward.
    s.Replace(".html", ".zip");
    ExpectValue(s, "http:\\\\www.example.com\\files\\page.zip");
}

TEST(ZrSystemStringReplace, ClearedNulTerminatedReplacement) {
    const rt::CString<20> cleared;
    // Makes sure that the replacement really is the empty text before the result is judged.
    ASSERT_TRUE(cleared.view().empty());
    ZR_SYSTEM_STRING s;
    s.Assign("abcdef");
    // An empty replacement removes what was found. Only an empty search text makes Replace do
    // nothing.
    s.Replace("a", cleared.view());
    ExpectValue(s, "bcdef");
}

// A subclass that redefines IsAlpha changes what Replace counts as a word character:
// the call goes through the method table.
class WordCharsString : public ZR_SYSTEM_STRING {
public:
    // Widens the base class's idea of a word character and keeps a record of what it was asked, so
    // tests can check both the effect on Replace and the arguments it passes.
    LONG IsAlpha(std::string_view text) override {
        // The text is copied into a string because the view may point at a character that is local
        // to one round of Replace's loop, and a stored view would be invalid when the test reads
        // it.
        seen.emplace_back(text);
        // The extra characters count only when the text is a single character. A longer text such
        // as "a1" goes to the base class and gives 0 there.
        if (text.size() == 1 && ((text[0] >= '0' && text[0] <= '9') || text[0] == '_')) return 1;
        // The class name in front makes this a direct call of the base version. Without it the
        // call would come back to this method and never end.
        return ZR_SYSTEM_STRING::IsAlpha(text);
    }
    // Grows with each call and is not cleared by anything here, so a test that compares it in full
    // needs a new instance.
    std::vector<std::string> seen;
};

class NoWordCharsString : public ZR_SYSTEM_STRING {
public:
    // Answering 0 for any text removes the whole-word restriction, so whole-word replacing gives
    // the same result as plain replacing. The counter tells the two apart, since plain mode does
    // not make this call.
    LONG IsAlpha(std::string_view) override {
        ++calls;
        return 0;
    }
    int calls = 0;
};

TEST(ZrSystemStringReplace, WholeWordCallsTheOverriddenIsAlpha) {
    struct Case {
        std::string_view value, find, repl;
        std::string_view base;         // ZR_SYSTEM_STRING's own IsAlpha
        std::string_view wordChars;    // digits and "_" are word characters too
        std::string_view noWordChars;  // nothing is a word character
    };
    // In "a_b b" the first "b" stands behind "_". The base class does not see a letter there and
    // replaces it, while the subclass with digits and "_" skips it and replaces only the last one.
    // Each row has at least one occurrence with a neighbour, so the checks below on the recorded
    // calls cannot fail for lack of a question.
    const Case cases[] = {
        {"a_b b", "b", "X", "a_X X", "a_b X", "a_X X"},
        {"21 1", "1", "#", "2# #", "21 #", "2# #"},
        {"ab_cd", "cd", "X", "ab_X", "ab_cd", "ab_X"},
        {kFox, "ox", "cow", kFox, kFox, "The quick brown fcow jumped over the lazy dog."},
        {"cab ab", "ab", "X", "cab X", "cab X", "cX X"},
        {"_9 9", "9", "N", "_N N", "_9 N", "_N N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.value) + " ReplaceWord(" + Show(c.find) + ", " + Show(c.repl) + ")");
        ZR_SYSTEM_STRING base;
        base.Assign(c.value);
        base.ReplaceWord(c.find, c.repl);
        ExpectValue(base, c.base);

        WordCharsString words;
        // Replace is not virtual and is defined in the base class. Going through a base reference
        // shows that the subclass takes effect because of the object's own type and not because of
        // the type the caller sees.
        ZR_SYSTEM_STRING& asBase = words;  // called through a base reference
        asBase.Assign(c.value);
        asBase.ReplaceWord(c.find, c.repl);
        ExpectValue(words, c.wordChars);
        EXPECT_FALSE(words.seen.empty());
        for (const std::string& arg : words.seen) {
            SCOPED_TRACE("IsAlpha argument " + Show(arg));
            EXPECT_EQ(arg.size(), 1u);  // one neighbouring character at a time
        }

        NoWordCharsString none;
        ZR_SYSTEM_STRING& noneBase = none;
        noneBase.Assign(c.value);
        // Uses Replace with the flag instead of ReplaceWord, so that the override is shown to work
        // for both ways into whole-word mode.
        noneBase.Replace(c.find, c.repl, std::nullopt, 1);
        ExpectValue(none, c.noWordChars);
        EXPECT_GT(none.calls, 0);
    }
}

TEST(ZrSystemStringReplace, IsAlphaIsAskedOnlyAboutExistingNeighbours) {
    struct Case {
        std::string_view value, find;
        // The character before an occurrence is asked about first. If it counts as a letter the
        // occurrence is already skipped, and the character after it is not asked about.
        Lines seen;  // the arguments IsAlpha receives, in order
    };
    // In ".ab" the match ends where the value ends, and in "ab." it starts where the value starts.
    // Asking anyway would mean reading outside the value, or passing an empty text that the
    // overrides would have to cope with.
    const Case cases[] = {
        {"ab", "ab", {}},      // no character before, none after
        {"ab.", "ab", {"."}},  // only the character after
        {".ab", "ab", {"."}},  // only the character before
        {"ab", "x", {}},       // no occurrence
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.value) + " ReplaceWord(" + Show(c.find) + ", \"X\")");
        WordCharsString s;
        s.Assign(c.value);
        s.ReplaceWord(c.find, "X");
        EXPECT_EQ(s.seen, c.seen);
    }
    // Plain replacing never asks.
    WordCharsString plain;
    plain.Assign("cab ab");
    // The first call turns "cab ab" into "cX X" with the flag left out, the second turns that into
    // "cY Y" with the flag 0. Neither may ask about neighbours.
    plain.Replace("ab", "X");
    plain.Replace("X", "Y", std::nullopt, 0);
    ExpectValue(plain, "cY Y");
    EXPECT_TRUE(plain.seen.empty());
}

TEST(ZrSystemStringReplace, IsAlphaDispatchesThroughTheMethodTable) {
    WordCharsString words;
    NoWordCharsString none;
    ZR_SYSTEM_STRING& w = words;
    ZR_SYSTEM_STRING& n = none;
    // The base class gives 0 for "7", so the 1 can only come from the override.
    EXPECT_EQ(w.IsAlpha("7"), 1);
    EXPECT_EQ(w.IsAlpha("a"), 1);
    EXPECT_EQ(n.IsAlpha("a"), 0);
    EXPECT_EQ(none.calls, 1);
}

// After a split, a Replace that replaces nothing leaves the lines; one that replaces
// at least one occurrence releases them.
TEST(ZrSystemStringReplace, LinesSurviveOnlyWhenNothingIsReplaced) {
    struct Case {
        const char* name;
        std::function<void(ZR_SYSTEM_STRING&)> op;
        bool linesStay;
        std::string_view value;
    };
    // What counts is whether a replacement took place, not whether the text differs: "c" replaced
    // by "c" gives an equal value and still releases the lines. In "xb,b,c" the search for "x"
    // meets the letter "b" after it and is skipped, and the search for "b" with a count of 1 ends
    // at the first one, which stands behind "x".
    const Case cases[] = {
        {"no occurrence", [](ZR_SYSTEM_STRING& s) { s.Replace("q", "z"); }, true, "xb,b,c"},
        {"empty find text", [](ZR_SYSTEM_STRING& s) { s.Replace("", "z"); }, true, "xb,b,c"},
        {"every occurrence skipped", [](ZR_SYSTEM_STRING& s) { s.ReplaceWord("x", "z"); }, true,
         "xb,b,c"},
        {"count used up by a skipped one", [](ZR_SYSTEM_STRING& s) { s.ReplaceWord("b", "B", 1); },
         true, "xb,b,c"},
        {"one replaced", [](ZR_SYSTEM_STRING& s) { s.Replace(",", ";", 1); }, false, "xb;b,c"},
        {"all replaced", [](ZR_SYSTEM_STRING& s) { s.Replace(",", ";"); }, false, "xb;b;c"},
        {"replaced by the same text", [](ZR_SYSTEM_STRING& s) { s.Replace("c", "c"); }, false,
         "xb,b,c"},
        {"whole word replaced", [](ZR_SYSTEM_STRING& s) { s.ReplaceWord("b", "B"); }, false,
         "xb,B,c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZR_SYSTEM_STRING s;
        s.Assign("xb,b,c");
        s.Split(",");
        // Without three lines at the start, the check that they are gone afterwards would prove
        // nothing, so the case ends here if the split went wrong.
        ASSERT_EQ(s.Records(), 3);
        c.op(s);
        ExpectValue(s, c.value);
        if (c.linesStay) {
            ExpectLines(s, true, {"xb", "b", "c"});
        } else {
            ExpectLines(s, false, {});
        }
    }
}

// ---- Split(STRING) -------------------------------------------------------------------

struct SplitCase {
    // Owned strings, not views, because some rows are joined at run time from the dashes. A view
    // of such a temporary would point to released memory by the time the loop runs.
    std::string value;
    std::string delimiter;
    bool queue;  // a lines queue exists afterwards
    Lines lines;
};

TEST(ZrSystemStringSplit, SplitOnOneDelimiter) {
    const std::string dashes99(99, '-');
    const std::string twentySeven = "John Smith (aka Johnny Sm.)";
    const std::string fifteen = "; abcdefghijklm";
    // These assertions pin the lengths that the two names promise, so an edit of the texts cannot
    // change them unnoticed.
    ASSERT_EQ(twentySeven.size(), 27u);
    ASSERT_EQ(fifteen.size(), 15u);
    // A segment before a delimiter is dropped when blank, but the remainder after the last one is
    // kept: "a, ,b" gives two lines and "a,  " gives "a" and "  ". In "a," the search ends behind
    // the delimiter, so there is no remainder. In "aaab" the "aa" at offset 0 leaves an empty
    // segment, and "ab" remains. "x\0y" is cut to "x", so "axyb" gives "a" and "yb".
    const SplitCase cases[] = {
        {"abc,defg,hi", ",", true, {"abc", "defg", "hi"}},
        {"abc,defg,hi,", ",", true, {"abc", "defg", "hi"}},
        {"abc,defg,hi, ", ",", true, {"abc", "defg", "hi", " "}},
        {twentySeven, "(A.K.A.", true, {twentySeven}},
        {fifteen, ";", true, {" abcdefghijklm"}},
        {"; ; ;", ";", true, {}},
        {"Anna Maria Louise Berg", " ", true, {"Anna", "Maria", "Louise", "Berg"}},
        {"a, b", ", ", true, {"a", " b"}},  // the trailing space of ", " is removed
        {"a b  c", " ", true, {"a", "b", "c"}},
        {"a b  c", "", true, {"a", "b", "c"}},     // empty: a single space
        {"a b  c", "   ", true, {"a", "b", "c"}},  // blank: a single space
        {"abc", ",", true, {"abc"}},               // never occurs: the whole value
        {"a,,b", ",", true, {"a", "b"}},           // adjacent delimiters
        {"a, ,b", ",", true, {"a", "b"}},          // blank segment dropped
        {",a", ",", true, {"a"}},                  // delimiter at the start
        {"a,", ",", true, {"a"}},                  // delimiter at the end
        {",", ",", true, {}},
        {",,,", ",", true, {}},
        {"abc", "abc", true, {}},
        {"abc", "c", true, {"ab"}},
        {"a,  ", ",", true, {"a", "  "}},  // blank remainder is kept
        {"  a  ", ",", true, {"  a  "}},
        {"  a  ,b", ",", true, {"  a  ", "b"}},  // kept segments keep their spaces
        {"a,b  ", ",", true, {"a", "b  "}},
        {"a<>b<>c", "<>", true, {"a", "b", "c"}},
        {"<>a<>", "<>", true, {"a"}},
        {"a<><>b", "<>", true, {"a", "b"}},
        {"a<b>c", "<>", true, {"a<b>c"}},
        {"ab", "abc", true, {"ab"}},       // longer than the value: never tried
        {"a xb", " x", true, {"a", "b"}},  // leading spaces of a delimiter stay
        {"a  ,b ,c", "  ,", true, {"a", "b ,c"}},
        {"aaab", "aa", true, {"ab"}},
        {"aXbxc", "x", true, {"aXb", "c"}},  // case-sensitive
        {"a\r\nb\r\n", "\r\n", true, {"a", "b"}},
        // More than 99 characters: cut to the first 99.
        {"a" + dashes99 + "b" + dashes99 + "c",
         dashes99 + std::string(21, '#'),
         true,
         {"a", "b", "c"}},
        {"a" + dashes99 + "b", dashes99 + "  ", true, {"a", "b"}},
        {"a" + dashes99 + "-b", dashes99 + "-", true, {"a", "-b"}},
        // A NUL ends the delimiter; a delimiter that is then empty is a single space.
        {"axyb", "x\0y"s, true, {"a", "yb"}},
        {"a b", "\0"s, true, {"a", "b"}},
        {"a\0b c"s, "\0"s, true, {"a\0b"s, "c"}},
        {"a,b c", "\0,"s, true, {"a,b", "c"}},
        // Blank or absent values have no lines at all.
        {"   ", ",", false, {}},
        {"   ", " ", false, {}},
        {"", ",", false, {}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(Show(c.value) + " Split(" + Show(c.delimiter) + ")");
        ZR_SYSTEM_STRING s;
        s.Assign(c.value);
        s.Split(c.delimiter);
        ExpectValue(s, c.value);  // splitting never changes the value
        ExpectLines(s, c.queue, c.lines);
    }
}

// ---- Split(QUEUE) --------------------------------------------------------------------

struct QueueSplitCase {
    // The value is split three times, once for each kind of record, and is expected to give the
    // same lines each time.
    std::string value;
    // The order is significant: of two delimiters that match at the same offset, the earlier one
    // in the list is used.
    std::vector<std::string> delimiters;
    bool queue;
    Lines lines;
};

// Runs one case with three kinds of caller queue: space-padded records, NUL-terminated
// records, and a queue whose record provides text().
void RunQueueSplitCase(const QueueSplitCase& c) {
    SCOPED_TRACE(Show(c.value) + " Split(queue " + Show(c.delimiters) + ")");
    // Takes the common base of the queues, so the three kinds go through the same overload of
    // Split and only the way a record is read as text differs between them.
    auto check = [&](const rt::QueueBase& q, const char* kind) {
        SCOPED_TRACE(kind);
        ZR_SYSTEM_STRING s;
        s.Assign(c.value);
        s.Split(q);
        ExpectValue(s, c.value);
        ExpectLines(s, c.queue, c.lines);
        EXPECT_EQ(q.records(), static_cast<LONG>(c.delimiters.size()));  // left as it was
    };
    rt::Queue<FixedRow> fixed;
    AddRows(fixed, c.delimiters);
    check(fixed, "FixedString<150> records");
    rt::Queue<CStringRow> cstr;
    AddRows(cstr, c.delimiters);
    check(cstr, "CString<100> records");
    rt::Queue<LinesQueue> text;
    AddRows(text, c.delimiters);
    check(text, "LinesQueue records");
}

TEST(ZrSystemStringSplit, SplitOnAQueueOfDelimiters) {
    const std::string dashes99(99, '-');
    // In "ab12cd1ef" both "12" and "1" match at offset 2, and the first in the queue wins. With
    // "12" first the search resumes at 4, the remembered match of "1" at 2 is out of date, and a
    // new scan finds it at 6, giving "ab", "cd" and "ef". With "1" first it resumes at 3, so the
    // "2" stays in the second line.
    const QueueSplitCase cases[] = {
        {"abc;defg, hi j", {" ", ";", ","}, true, {"abc", "defg", "hi", "j"}},
        {"abc,defg,hi", {","}, true, {"abc", "defg", "hi"}},  // one-record queue
        {"abc,defg,hi", {",", "xyz"}, true, {"abc", "defg", "hi"}},
        {"abc,defg,hi", {",d", ","}, true, {"abc", "efg", "hi"}},
        {"abc,defg,hi", {",", ",d"}, true, {"abc", "defg", "hi"}},  // first in the queue wins
        {"abc,defg,hi", {}, true, {"abc,defg,hi"}},                // no delimiters: the whole value
        {"abc,defg,hi", {",", ","}, true, {"abc", "defg", "hi"}},  // duplicates
        // Delimiters of different lengths at the start, the end and next to each other.
        {"--a+b--+c+", {"+", "--"}, true, {"a", "b", "c"}},
        {"--a+b--+c+", {"--", "+"}, true, {"a", "b", "c"}},
        {"+--a", {"+", "--"}, true, {"a"}},
        {"a--+", {"--", "+"}, true, {"a"}},
        {"ab12cd1ef", {"12", "1"}, true, {"ab", "cd", "ef"}},
        {"ab12cd1ef", {"1", "12"}, true, {"ab", "2cd", "ef"}},
        {"a<>b<c>d", {"<>", "<", ">"}, true, {"a", "b", "c", "d"}},
        {"a<>b<c>d", {"<", "<>", ">"}, true, {"a", "b", "c", "d"}},
        {";,;", {";", ","}, true, {}},
        {"a, b;c", {", ", ";"}, true, {"a", " b", "c"}},  // trailing space removed
        {"a b;c", {"   ", ";"}, true, {"a", "b", "c"}},   // blank: a single space
        {"a b;c", {"", ";"}, true, {"a", "b", "c"}},      // empty: a single space
        {"a;b", {"xyz"}, true, {"a;b"}},
        {"ab", {"abc", "b"}, true, {"a"}},  // a delimiter that does not fit is not tried
        {"a" + dashes99 + "b", {dashes99 + "#", "+"}, true, {"a", "b"}},  // cut to 99
        {"", {","}, false, {}},
        {"  ", {",", " "}, false, {}},
    };
    for (const QueueSplitCase& c : cases) RunQueueSplitCase(c);
}

// Records are cut at their first NUL before they are clipped; a cleared or zero record
// becomes " ", never an empty delimiter. A record is read over its whole length.
TEST(ZrSystemStringSplit, DelimiterRecordsAreReadAsText) {
    struct Case {
        const char* name;
        std::function<void(ZR_SYSTEM_STRING&)> split;
        Lines lines;
    };
    // All rows split the value "a b,b,c", which has a space and two commas, so the lines tell
    // which delimiter a record was read as: a space cuts only after the first "a", a comma cuts
    // twice.
    const Case cases[] = {
        {"cleared CString record",
         [](ZR_SYSTEM_STRING& s) {
             rt::Queue<CStringRow> q;
             q.add();  // buffer is cleared
             q.buffer.v = ",";
             q.add();
             s.Split(q);
         },
         {"a", "b", "b", "c"}},
        {"cleared FixedString record",
         [](ZR_SYSTEM_STRING& s) {
             rt::Queue<FixedRow> q;
             q.add();
             s.Split(q);
         },
         {"a", "b,b,c"}},
        {"zero bytes",
         [](ZR_SYSTEM_STRING& s) {
             rt::Queue<RawRow> q;
             // Sets the bytes explicitly, so the case does not depend on how the queue prepares
             // its buffer. The record text is cut at once and becomes the single space.
             std::memset(q.buffer.bytes, 0, sizeof q.buffer.bytes);
             q.add();
             s.Split(q);
         },
         {"a", "b,b,c"}},
        {"NUL first, text after it",
         [](ZR_SYSTEM_STRING& s) {
             rt::Queue<RawRow> q;
             // memcpy with a fixed count copies past the leading NUL, where a string copy would
             // stop. The commas behind the NUL must not be taken as a delimiter: if they were, the
             // value would not be split at its space.
             std::memcpy(q.buffer.bytes, "\0,,,,,,,", 8);
             q.add();
             s.Split(q);
         },
         {"a", "b,b,c"}},
        {"text, NUL, more text",
         [](ZR_SYSTEM_STRING& s) {
             rt::Queue<RawRow> q;
             // The cut at the NUL leaves ",". If the record were only clipped, its text would
             // still hold the NUL and the "b", would match nowhere, and the value would stay in
             // one line.
             std::memcpy(q.buffer.bytes, ",\0 b    ", 8);
             q.add();
             s.Split(q);
         },
         {"a b", "b", "c"}},
        {"record without any NUL or padding",
         [](ZR_SYSTEM_STRING& s) {
             rt::Queue<RawRow> q;
             // The count 8 leaves out the literal's own terminator, so the record is full and
             // holds no NUL. Reading it must stop at the end of the record. The text is one
             // character longer than the value, so the whole value remains as one line.
             std::memcpy(q.buffer.bytes, "a b,b,c!", 8);  // never matches
             q.add();
             s.Split(q);
         },
         {"a b,b,c"}},
        {"cleared LinesQueue record",
         [](ZR_SYSTEM_STRING& s) {
             rt::Queue<LinesQueue> q;
             // The row's string is empty, and it reaches Split through text(). It is turned into a
             // single space like the cleared byte records.
             q.add();
             s.Split(q);
         },
         {"a", "b,b,c"}},
        {"two fields read as one text",
         [](ZR_SYSTEM_STRING& s) {
             rt::Queue<TwoFieldRow> q;
             q.buffer.a = "b";
             q.buffer.b = ",";  // record text "b,  " gives the delimiter "b,"
             // With "b," as the delimiter the value is cut at offset 2 and again at offset 4. The
             // segment between the two is empty and dropped, which leaves "a " and "c". Read from
             // its first field alone, the record would be "b" and the commas would stay in the
             // lines.
             q.add();
             s.Split(q);
         },
         {"a ", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZR_SYSTEM_STRING s;
        s.Assign("a b,b,c");
        // Each delimiter queue is local to its lambda and gone when the lines are checked, so the
        // lines must not refer to it.
        c.split(s);
        ExpectValue(s, "a b,b,c");
        ExpectLines(s, true, c.lines);
    }
}

TEST(ZrSystemStringSplit, SplittingAgainReplacesTheLines) {
    ZR_SYSTEM_STRING s;
    s.Assign("a,b;c");
    s.Split(",");
    ExpectLines(s, true, {"a", "b;c"});
    // Split starts from the value again and not from the lines of the split before. Working on "a"
    // and "b;c" would give three lines, but the value gives "a,b" and "c".
    s.Split(";");
    ExpectLines(s, true, {"a,b", "c"});
    s.AssignToLine("edited", 1);
    s.Split(";");  // the edit goes with the old lines
    ExpectLines(s, true, {"a,b", "c"});
    rt::Queue<FixedRow> q;
    AddRows(q, {",", ";"});
    s.Split(q);
    ExpectLines(s, true, {"a", "b", "c"});
    // The same queue is used a second time with the same result, so Split neither empties nor
    // alters it.
    s.Split(q);
    ExpectLines(s, true, {"a", "b", "c"});
    s.Split("x");
    ExpectLines(s, true, {"a,b;c"});
    ExpectValue(s, "a,b;c");
}

// ---- Records, GetLine ----------------------------------------------------------------

TEST(ZrSystemStringLines, EveryChangeOfTheValueReleasesTheLines) {
    struct Case {
        const char* name;
        std::function<void(ZR_SYSTEM_STRING&)> op;
        std::string_view value;
    };
    // Several rows leave the text as it was, such as Append(""), InsertAt("", 2) and a Trim that
    // removes nothing, and the lines still go. These methods do not compare old and new text. Of
    // the editing methods only Replace keeps the lines when it has nothing to do.
    const Case cases[] = {
        {"Assign(other)", [](ZR_SYSTEM_STRING& s) { s.Assign("x"); }, "x"},
        {"Assign(same)", [](ZR_SYSTEM_STRING& s) { s.Assign("xb,b,c"); }, "xb,b,c"},
        {"Assign(\"\")", [](ZR_SYSTEM_STRING& s) { s.Assign(""); }, ""},
        {"Append(\"\")", [](ZR_SYSTEM_STRING& s) { s.Append(""); }, "xb,b,c"},
        {"Append(\"d\")", [](ZR_SYSTEM_STRING& s) { s.Append("d"); }, "xb,b,cd"},
        {"AppendLine(\"d\")", [](ZR_SYSTEM_STRING& s) { s.AppendLine("d"); }, "xb,b,cd\r\n"},
        {"AppendLine()", [](ZR_SYSTEM_STRING& s) { s.AppendLine(); }, "xb,b,c\r\n"},
        {"Prepend(\"\")", [](ZR_SYSTEM_STRING& s) { s.Prepend(""); }, "xb,b,c"},
        {"Prepend(\"d\")", [](ZR_SYSTEM_STRING& s) { s.Prepend("d"); }, "dxb,b,c"},
        {"InsertAt(\"d\", 1)", [](ZR_SYSTEM_STRING& s) { s.InsertAt("d", 1); }, "dxb,b,c"},
        {"InsertAt(\"d\", 99)", [](ZR_SYSTEM_STRING& s) { s.InsertAt("d", 99); }, "xb,b,cd"},
        {"InsertAt(\"\", 2)", [](ZR_SYSTEM_STRING& s) { s.InsertAt("", 2); }, "xb,b,c"},
        {"Trim() removing nothing", [](ZR_SYSTEM_STRING& s) { s.Trim(); }, "xb,b,c"},
        {"Replace(\",\", \";\")", [](ZR_SYSTEM_STRING& s) { s.Replace(",", ";"); }, "xb;b;c"},
        {"ReplaceWord(\"b\", \"B\")", [](ZR_SYSTEM_STRING& s) { s.ReplaceWord("b", "B"); },
         "xb,B,c"},
        {"Destruct()", [](ZR_SYSTEM_STRING& s) { s.Destruct(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZR_SYSTEM_STRING s;
        s.Assign("xb,b,c");
        s.Split(",");
        ASSERT_EQ(s.Records(), 3);
        c.op(s);
        ExpectValue(s, c.value);
        // The queue itself must be gone, not just emptied, because a queue without rows stands for
        // a split that found only blank segments.
        ExpectLines(s, false, {});
        EXPECT_EQ(s.GetAllLines(), "");
        EXPECT_EQ(s.GetAllLines(","), "");
    }
}

TEST(ZrSystemStringLines, ReadersLeaveTheLines) {
    struct Case {
        const char* name;
        std::function<void(ZR_SYSTEM_STRING&)> op;
    };
    const Case cases[] = {
        {"Get", [](ZR_SYSTEM_STRING& s) { (void)s.Get(); }},
        {"SubString", [](ZR_SYSTEM_STRING& s) { (void)s.SubString(1, 3); }},
        {"IndexOf", [](ZR_SYSTEM_STRING& s) { (void)s.IndexOf(",", 1); }},
        {"LastIndexOf", [](ZR_SYSTEM_STRING& s) { (void)s.LastIndexOf(","); }},
        {"BeginsWith", [](ZR_SYSTEM_STRING& s) { (void)s.BeginsWith("x"); }},
        {"EndsWith", [](ZR_SYSTEM_STRING& s) { (void)s.EndsWith("c"); }},
        {"IsAlpha", [](ZR_SYSTEM_STRING& s) { (void)s.IsAlpha("x"); }},
        {"Records", [](ZR_SYSTEM_STRING& s) { (void)s.Records(); }},
        {"GetLine", [](ZR_SYSTEM_STRING& s) { (void)s.GetLine(2); }},
        {"GetAllLines", [](ZR_SYSTEM_STRING& s) { (void)s.GetAllLines(";"); }},
        {"AssignToLine out of range", [](ZR_SYSTEM_STRING& s) { s.AssignToLine("z", 4); }},
        {"Replace with no occurrence", [](ZR_SYSTEM_STRING& s) { s.Replace("zz", "y"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZR_SYSTEM_STRING s;
        s.Assign("xb,b,c");
        s.Split(",");
        c.op(s);
        ExpectValue(s, "xb,b,c");
        ExpectLines(s, true, {"xb", "b", "c"});
    }
}

TEST(ZrSystemStringLines, GetLine) {
    ZR_SYSTEM_STRING s;
    // The segments are cut exactly at the commas, so the spaces around "a" and before "c" belong
    // to the lines.
    s.Assign(" a ,b,  c");
    s.Split(",");
    struct Case {
        LONG n;
        std::string_view expected;
    };
    const Case cases[] = {
        {1, " a "}, {2, "b"}, {3, "  c"},  // full length, spaces included
        {0, ""},    {-1, ""}, {4, ""},    {kMin, ""}, {kMax, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("GetLine(" + std::to_string(c.n) + ")");
        EXPECT_EQ(s.GetLine(c.n), c.expected);
    }
    std::string copy = s.GetLine(2);  // a copy the caller owns
    copy = "changed";
    EXPECT_EQ(s.GetLine(2), "b");

    ZR_SYSTEM_STRING noLines;
    // The numbers that had a line above must now give the empty text as well, since a value on its
    // own has no lines.
    noLines.Assign("a,b");  // a value, never split
    for (const Case& c : cases) {
        SCOPED_TRACE("no lines: GetLine(" + std::to_string(c.n) + ")");
        EXPECT_EQ(noLines.GetLine(c.n), "");
    }
    EXPECT_EQ(noLines.Records(), 0);
}

// ---- AssignToLine ----------------------------------------------------------------------

TEST(ZrSystemStringLines, AssignToLineFromTheLastLineToTheFirst) {
    struct Step {
        std::string_view text;
        LONG n;
        std::string_view joined;
    };
    // The steps run on one instance and build on each other, so each joined text contains the
    // edits of the steps before it. Going from the last line to the first shows that changing one
    // line does not move the others.
    const Step steps[] = {
        {"Lund", 4, "Anna Maria Louise Lund"},
        {"Eva", 3, "Anna Maria Eva Lund"},
        {"Sofia", 2, "Anna Sofia Eva Lund"},
        {"Karin", 1, "Karin Sofia Eva Lund"},
    };
    ZR_SYSTEM_STRING s;
    s.Assign("Anna Maria Louise Berg");
    s.Split(" ");
    ASSERT_EQ(s.Records(), 4);
    for (const Step& st : steps) {
        SCOPED_TRACE("AssignToLine(" + Show(st.text) + ", " + std::to_string(st.n) + ")");
        s.AssignToLine(st.text, st.n);
        EXPECT_EQ(s.GetLine(st.n), st.text);
        // The lines are joined with the default single space, which is also what the value was
        // split on, so the joined text has the form of the original value while the value itself
        // does not change.
        EXPECT_EQ(s.GetAllLines(), st.joined);
        EXPECT_EQ(s.Records(), 4);
        ExpectValue(s, "Anna Maria Louise Berg");  // the value stays as it was
    }
}

TEST(ZrSystemStringLines, AssignToLine) {
    struct Case {
        std::string_view text;
        LONG n;
        Lines lines;
        // The same lines joined with ",", where each line loses its trailing spaces. It can
        // therefore differ from the lines column, which holds the texts as stored.
        std::string_view joinedComma;
    };
    const Case cases[] = {
        {"x", 2, {"a", "x", "c"}, "a,x,c"},
        {"", 2, {"a", "", "c"}, "a,,c"},  // the empty text gives an empty line
        {"   ", 3, {"a", "b", "   "}, "a,b,"},
        {"x  ", 1, {"x  ", "b", "c"}, "x,b,c"},  // kept in full, clipped when joined
        {"  x", 1, {"  x", "b", "c"}, "  x,b,c"},
        {"x,y", 2, {"a", "x,y", "c"}, "a,x,y,c"},
        {"a\0b"sv, 1, {"a\0b"s, "b", "c"}, "a\0b,b,c"sv},
        // Out of range: nothing changes.
        {"x", 0, {"a", "b", "c"}, "a,b,c"},
        {"x", -1, {"a", "b", "c"}, "a,b,c"},
        {"x", 4, {"a", "b", "c"}, "a,b,c"},
        {"x", kMin, {"a", "b", "c"}, "a,b,c"},
        {"x", kMax, {"a", "b", "c"}, "a,b,c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("AssignToLine(" + Show(c.text) + ", " + std::to_string(c.n) + ")");
        ZR_SYSTEM_STRING s;
        s.Assign("a,b,c");
        s.Split(",");
        s.AssignToLine(c.text, c.n);
        ExpectLines(s, true, c.lines);
        EXPECT_EQ(s.GetAllLines(","), c.joinedComma);
        ExpectValue(s, "a,b,c");
    }
}

TEST(ZrSystemStringLines, AssignToLineWithoutLinesDoesNothing) {
    struct Case {
        const char* name;
        std::function<void(ZR_SYSTEM_STRING&)> setup;
        std::string_view value;
        bool queue;
    };
    const Case cases[] = {
        {"no value", [](ZR_SYSTEM_STRING&) {}, "", false},
        {"value, never split", [](ZR_SYSTEM_STRING& s) { s.Assign("a,b"); }, "a,b", false},
        {"blank value split",
         [](ZR_SYSTEM_STRING& s) {
             s.Assign("  ");
             s.Split(",");
         },
         "  ", false},
        {"split into no rows",
         [](ZR_SYSTEM_STRING& s) {
             s.Assign(",,");
             s.Split(",");
         },
         ",,", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZR_SYSTEM_STRING s;
        c.setup(s);
        s.AssignToLine("x", 1);
        s.AssignToLine("x", 0);
        ExpectValue(s, c.value);
        EXPECT_EQ(s.LINES != nullptr, c.queue);
        EXPECT_EQ(s.Records(), 0);
        EXPECT_EQ(s.GetLine(1), "");
        EXPECT_EQ(s.GetAllLines(), "");
    }
}

// ---- GetAllLines -------------------------------------------------------------------------

// Lines as a split leaves them.
TEST(ZrSystemStringLines, GetAllLinesOfASplit) {
    struct Case {
        std::string_view value, splitOn;
        std::optional<std::string_view> join;  // an empty optional: the argument is omitted
        std::string_view expected;
    };
    // For "a, " the lines are "a" and " ". Joining starts with "a", adds "," and then the second
    // line clipped to nothing, which gives "a,". The first line gets no delimiter before it. A
    // delimiter that is not blank is used in full, so "; " keeps its space before the next line.
    const Case cases[] = {
        {"Anna Maria Louise Berg", " ", std::nullopt, "Anna Maria Louise Berg"},
        {"a,b", ",", ",", "a,b"},
        {"a,b", ",", "; ", "a; b"},  // trailing spaces of the delimiter stay
        {"a,b", ",", "--", "a--b"},
        {"a,b", ",", " - ", "a - b"},
        {"a,b", ",", "", "a b"},  // blank delimiter: a single space
        {"a,b", ",", "   ", "a b"},
        {"a,b,c", ",", "\r\n", "a\r\nb\r\nc"},
        {"a, ", ",", ",", "a,"},  // a blank last line leaves the delimiter at the end
        {"a, ", ",", std::nullopt, "a "},
        {"a  ,b  ", ",", ",", "a,b"},  // lines lose their trailing spaces
        {"a  ,b  ", ",", std::nullopt, "a b"},
        {" a, b", ",", ",", " a, b"},  // leading spaces stay
        {"abc", ",", ",", "abc"},
        {"abc  ", ",", ",", "abc"},
        {",, x", ",", ",", " x"},
        {" , ,a", ",", ",", "a"},
        {"; ; ;", ";", std::nullopt, ""},  // a lines queue with no rows
        {"; ; ;", ";", ",", ""},
        {"", ",", std::nullopt, ""},  // no lines queue at all
        {"", ",", ",", ""},
        {"   ", ",", ",", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.value) + " Split(" + Show(c.splitOn) + ") GetAllLines(" +
                     (c.join ? Show(*c.join) : std::string("omitted")) + ")");
        ZR_SYSTEM_STRING s;
        s.Assign(c.value);
        s.Split(c.splitOn);
        // Joining clips the lines only in its result. This copy is compared afterwards to show
        // that the stored lines keep their trailing spaces.
        const Lines before = LinesOf(s);
        // The two calls differ so that the default argument is used when the row has no delimiter.
        EXPECT_EQ(c.join ? s.GetAllLines(*c.join) : s.GetAllLines(), c.expected);
        ExpectValue(s, c.value);
        EXPECT_EQ(LinesOf(s), before);
    }
    ZR_SYSTEM_STRING never;  // a value that was never split
    never.Assign("a,b");
    EXPECT_EQ(never.GetAllLines(), "");
    EXPECT_EQ(never.GetAllLines(","), "");
}

// Lines set one by one with AssignToLine, so that blank and empty lines can stand
// anywhere (a split keeps a blank line only at the end).
TEST(ZrSystemStringLines, GetAllLinesOfEditedLines) {
    struct Case {
        Lines lines;
        std::optional<std::string_view> join;
        std::string_view expected;
    };
    // Before each delimiter the running result is clipped. For "abc", " " and "hi" with ", " it is
    // "abc", then "abc, ", then clipped to "abc," and joined to ", hi", giving "abc,, hi". With
    // the default space the blank line's own space is clipped away again, so "abc hi" has one
    // space and not two. A blank first line still leaves its delimiter in front.
    const Case cases[] = {
        // A blank middle line adds only its delimiter; with the default, nothing.
        {{"abc", " ", "hi"}, ",", "abc,,hi"},
        {{"abc", " ", "hi"}, std::nullopt, "abc hi"},
        {{"abc", "", "hi"}, ",", "abc,,hi"},
        {{"abc", "", "hi"}, std::nullopt, "abc hi"},
        {{"abc", " ", "hi"}, ", ", "abc,, hi"},  // the running result loses its trailing space
        {{"abc", " ", " ", "hi"}, ",", "abc,,,hi"},
        {{" ", "abc"}, ",", ",abc"},
        {{" ", "abc"}, std::nullopt, " abc"},
        {{"abc", " "}, ",", "abc,"},
        {{"abc", " "}, std::nullopt, "abc "},
        {{" ", " "}, ",", ","},
        {{"a  ", "  b  ", "c"}, "|", "a|  b|c"},
        {{"a"}, ",", "a"},
        {{"a  "}, std::nullopt, "a"},
        {{"  "}, ",", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("lines " + Show(c.lines) + " GetAllLines(" +
                     (c.join ? Show(*c.join) : std::string("omitted")) + ")");
        // "x,x,...,x" split on "," gives one placeholder line per wanted line.
        std::string placeholders(2 * c.lines.size() - 1, ',');
        // For three lines the text has 2 * 3 - 1 = 5 characters and becomes "x,x,x". The
        // placeholders must not be blank, since Split drops blank segments in front of a
        // delimiter. A case needs at least one line, because for none the unsigned length would
        // wrap around.
        for (std::size_t i = 0; i < placeholders.size(); i += 2) placeholders[i] = 'x';
        ZR_SYSTEM_STRING s;
        s.Assign(placeholders);
        s.Split(",");
        ASSERT_EQ(s.Records(), static_cast<LONG>(c.lines.size()));
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            // The index counts from 0 and the lines from 1.
            s.AssignToLine(c.lines[i], static_cast<LONG>(i) + 1);
        }
        ExpectLines(s, true, c.lines);
        EXPECT_EQ(c.join ? s.GetAllLines(*c.join) : s.GetAllLines(), c.expected);
        ExpectValue(s, placeholders);
    }
}

// ---- arguments that point into the instance's own value or lines -------------------------

TEST(ZrSystemStringAliasing, ArgumentsIntoTheOwnValueOrLines) {
    using S = ZR_SYSTEM_STRING;
    // Returns a view into the stored line itself. GetLine would return a copy, and the argument
    // would then no longer overlap the instance. There is no range check, so the line must exist.
    auto line = [](S& s, LONG n) { return std::string_view(s.LINES->row(n).LINE); };
    struct Case {
        const char* name;
        std::function<void(S&)> op;
        std::string_view value;
        bool queue;
        Lines lines;
    };
    // Each operation has to read its argument before it releases the memory behind it.
    // InsertAt(value, 3) needs the old value three times: "ab", then "ab,cd", then ",cd". Split on
    // its own lines takes "ab" and "cd" as delimiters and copies them before the old queue goes,
    // and only "," lies between the two matches.
    const Case cases[] = {
        {"Assign(value)", [](S& s) { s.Assign(s.VALUE.view()); }, "ab,cd", false, {}},
        {"Assign(part of value)",
         [](S& s) { s.Assign(s.VALUE.view().substr(3)); },
         "cd",
         false,
         {}},
        {"Assign(line 2)", [&](S& s) { s.Assign(line(s, 2)); }, "cd", false, {}},
        {"Append(value)", [](S& s) { s.Append(s.VALUE.view()); }, "ab,cdab,cd", false, {}},
        {"Append(line 1)", [&](S& s) { s.Append(line(s, 1)); }, "ab,cdab", false, {}},
        {"AppendLine(value)",
         [](S& s) { s.AppendLine(s.VALUE.view()); },
         "ab,cdab,cd\r\n",
         false,
         {}},
        {"AppendLine(line 2)", [&](S& s) { s.AppendLine(line(s, 2)); }, "ab,cdcd\r\n", false, {}},
        {"Prepend(part of value)",
         [](S& s) { s.Prepend(s.VALUE.view().substr(0, 2)); },
         "abab,cd",
         false,
         {}},
        {"Prepend(line 2)", [&](S& s) { s.Prepend(line(s, 2)); }, "cdab,cd", false, {}},
        {"InsertAt(value, 3)",
         [](S& s) { s.InsertAt(s.VALUE.view(), 3); },
         "abab,cd,cd",
         false,
         {}},
        {"InsertAt(line 1, 99)", [&](S& s) { s.InsertAt(line(s, 1), 99); }, "ab,cdab", false, {}},
        {"InsertAt(line 2, 1)", [&](S& s) { s.InsertAt(line(s, 2), 1); }, "cdab,cd", false, {}},
        {"Replace(part of value, value)",
         [](S& s) { s.Replace(s.VALUE.view().substr(0, 2), s.VALUE.view()); },
         "ab,cd,cd",
         false,
         {}},
        {"Replace(value, part of value)",
         [](S& s) { s.Replace(s.VALUE.view(), s.VALUE.view().substr(3)); },
         "cd",
         false,
         {}},
        {"Replace(line 2, line 1)",
         [&](S& s) { s.Replace(line(s, 2), line(s, 1)); },
         "ab,ab",
         false,
         {}},
        {"Replace(line 1, part of line 3)",
         [&](S& s) {
             s.Assign("ab,ab,ab");
             s.Split(",");
             s.Replace(line(s, 1), line(s, 3).substr(1));
         },
         "b,b,b",
         false,
         {}},
        {"ReplaceWord(line 1, value)",
         [&](S& s) { s.ReplaceWord(line(s, 1), s.VALUE.view()); },
         "ab,cd,cd",
         false,
         {}},
        {"Split(part of value)",
         [](S& s) { s.Split(s.VALUE.view().substr(2, 1)); },
         "ab,cd",
         true,
         {"ab", "cd"}},
        {"Split(line 1)", [&](S& s) { s.Split(line(s, 1)); }, "ab,cd", true, {",cd"}},
        {"Split(own lines queue)", [](S& s) { s.Split(*s.LINES); }, "ab,cd", true, {","}},
        {"AssignToLine(line 1, 2)",
         [&](S& s) { s.AssignToLine(line(s, 1), 2); },
         "ab,cd",
         true,
         {"ab", "ab"}},
        {"AssignToLine(line 1, 1)",
         [&](S& s) { s.AssignToLine(line(s, 1), 1); },
         "ab,cd",
         true,
         {"ab", "cd"}},
        {"AssignToLine(part of line 2, 2)",
         [&](S& s) { s.AssignToLine(line(s, 2).substr(1), 2); },
         "ab,cd",
         true,
         {"ab", "d"}},
        {"AssignToLine(value, 1)",
         [](S& s) { s.AssignToLine(s.VALUE.view(), 1); },
         "ab,cd",
         true,
         {"ab,cd", "cd"}},
        {"readers with own texts",
         [&](S& s) {
             // The readers release nothing, so these views stay valid from one check to the next.
             // "cd" starts at position 4 of the value, and the delimiter in the last check is the
             // comma inside the value.
             EXPECT_EQ(s.IndexOf(s.VALUE.view(), 1), 1);
             EXPECT_EQ(s.LastIndexOf(line(s, 2)), 4);
             EXPECT_EQ(static_cast<int>(s.BeginsWith(line(s, 1))), 1);
             EXPECT_EQ(static_cast<int>(s.EndsWith(line(s, 2))), 1);
             EXPECT_EQ(s.GetAllLines(s.VALUE.view().substr(2, 1)), "ab,cd");
         },
         "ab,cd",
         true,
         {"ab", "cd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        S s;
        s.Assign("ab,cd");
        s.Split(",");
        ASSERT_EQ(s.Records(), 2);
        c.op(s);
        ExpectValue(s, c.value);
        ExpectLines(s, c.queue, c.lines);
    }
}

// ---- values longer than a LONG can count -----------------------------------------------

TEST(ZrSystemStringLimits, AValueLongerThanALongIsRefused) {
    const HugeText huge;
    // Whether so large a mapping is possible depends on the machine, so a failure there skips the
    // test and does not count against the class.
    if (!huge.ok()) GTEST_SKIP() << "cannot map 2 GiB of address space here";
    const std::string_view over = huge.view(HugeText::kSize);  // INT32_MAX + 1 characters
    using S = ZR_SYSTEM_STRING;
    struct Case {
        const char* name;
        std::function<void(S&)> op;
    };
    // The sizes are chosen to pass the limit by exactly one. With the 5 characters of "ab,cd",
    // Append and Prepend get INT32_MAX - 4 more, and AppendLine gets INT32_MAX - 6 because its CR
    // LF adds 2. For ReplaceWord the "ab" has no character before it and a comma after it, so it
    // passes the whole-word test and the length check is reached.
    const Case cases[] = {
        {"Assign", [&](S& s) { s.Assign(over); }},
        {"Append to reach INT32_MAX + 1",
         [&](S& s) { s.Append(huge.view(static_cast<std::size_t>(kMax) - 4)); }},
        {"AppendLine to reach INT32_MAX + 1",
         [&](S& s) { s.AppendLine(huge.view(static_cast<std::size_t>(kMax) - 6)); }},
        {"Prepend to reach INT32_MAX + 1",
         [&](S& s) { s.Prepend(huge.view(static_cast<std::size_t>(kMax) - 4)); }},
        {"InsertAt inside", [&](S& s) { s.InsertAt(over, 2); }},
        {"InsertAt past the end", [&](S& s) { s.InsertAt(over, 99); }},
        {"Replace", [&](S& s) { s.Replace(",", over); }},
        {"ReplaceWord", [&](S& s) { s.ReplaceWord("ab", over); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        S s;
        s.Assign("ab,cd");  // 5 characters
        // The lines are there to show that the refusal comes before they are released. An
        // operation that dropped them first and then failed would leave the value right but the
        // instance changed.
        s.Split(",");
        EXPECT_THROW(c.op(s), std::length_error);
        ExpectValue(s, "ab,cd");  // left as it was, lines included
        ExpectLines(s, true, {"ab", "cd"});
    }
    // The same refusal without an earlier value. A failed Assign or Append must not leave a block
    // behind, so the instance still counts as having no value.
    S fresh;
    EXPECT_THROW(fresh.Assign(over), std::length_error);
    ExpectInitial(fresh);
    EXPECT_THROW(fresh.Append(over), std::length_error);
    ExpectInitial(fresh);
}

// ---- long values against searches, splits and replaces done by hand -----------------
//
// The class scans long values in blocks and jumps between candidates; these references
// go position by position, as the operations are defined, over values long enough to
// cross every block edge.

// First 0-based position of `needle` at or after `from`; npos when none.
std::size_t FindByHand(std::string_view hay, std::string_view needle, std::size_t from = 0) {
    for (std::size_t p = from; p + needle.size() <= hay.size(); ++p) {
        if (hay.substr(p, needle.size()) == needle) return p;
    }
    return std::string_view::npos;
}

LONG IndexByHand(std::string_view hay, std::string_view needle) {
    const std::size_t p = FindByHand(hay, needle);
    return p == std::string_view::npos ? 0 : static_cast<LONG>(p + 1);
}

LONG LastIndexByHand(std::string_view hay, std::string_view needle) {
    LONG result = 0;
    for (std::size_t p = 0; (p = FindByHand(hay, needle, p)) != std::string_view::npos; ++p) {
        result = static_cast<LONG>(p + 1);
    }
    return result;
}

// Split of a non-blank value by working delimiters (already clipped, never empty).
Lines SplitByHand(std::string_view v, const std::vector<std::string>& delims) {
    Lines lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t best = std::string_view::npos, length = 0;
        for (const std::string& d : delims) {
            const std::size_t p = FindByHand(v, d, start);
            if (p < best) {
                best = p;
                length = d.size();
            }
        }
        if (best == std::string_view::npos) {
            lines.emplace_back(v.substr(start));
            return lines;
        }
        const std::string_view segment = v.substr(start, best - start);
        if (segment.find_first_not_of(' ') != std::string_view::npos) lines.emplace_back(segment);
        start = best + length;
        if (start >= v.size()) return lines;
    }
}

// Replace as one rewrite per occurrence, resuming after the inserted text, or one
// character after an occurrence that the whole-word test skipped.
std::string ReplaceByHand(std::string v, std::string_view find, std::string_view by, LONG count,
                          bool whole) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    std::size_t resume = 0;
    LONG found = 0;
    for (std::size_t p; (p = FindByHand(v, find, resume)) != std::string_view::npos;) {
        const std::size_t end = p + find.size();
        if (whole && ((p > 0 && letter(v[p - 1])) || (end < v.size() && letter(v[end])))) {
            resume = p + 1;
        } else {
            v = v.substr(0, p) + std::string(by) + v.substr(end);
            resume = p + by.size();
        }
        if (++found == count) break;
    }
    return v;
}

// A reproducible text of `n` characters drawn from `alphabet`.
std::string TextOf(std::string_view alphabet, std::size_t n, unsigned seed) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s += alphabet[(seed >> 16) % alphabet.size()];
    }
    return s;
}

TEST(ZrSystemStringLongValues, SearchesFindWhatAScanByHandFinds) {
    // Each value repeats the needle with one character changed, so that every byte of
    // the needle stands in the value many times over before any real occurrence: a
    // search that jumps from candidate to candidate stops often and in vain.
    const std::string_view needles[] = {"q",
                                        "ab",
                                        "aab",
                                        "fox",
                                        "needle",
                                        "a\0b"sv,
                                        "abcdefghijklmnopq",
                                        "zzzzzzzzzzzzzzzzzzzzzzzzy"};
    for (std::string_view needle : needles) {
        std::string nearMiss(needle);
        nearMiss.back() = nearMiss.back() == '#' ? '%' : '#';
        std::string nearMissFirst(needle);
        nearMissFirst.front() = nearMissFirst.front() == '#' ? '%' : '#';
        std::string misses;
        for (int i = 0; i < 80; ++i) misses += i % 2 ? nearMiss : nearMissFirst + ' ';
        const std::string needleText(needle);
        const std::string values[] = {
            misses,                                           // never there
            needleText + misses,                              // first
            misses + needleText,                              // last
            misses + needleText + misses + needleText + "x",  // twice, far apart
            misses.substr(0, 17) + needleText + misses,       // soon after the start
            needleText + needleText + needleText,             // back to back
            TextOf("ab \0"sv, 700, 3) + needleText + TextOf("ab", 300, 4),
        };
        for (const std::string& v : values) {
            SCOPED_TRACE(Show(needle) + " in a value of " + std::to_string(v.size()));
            ZR_SYSTEM_STRING s;
            s.Assign(v);
            EXPECT_EQ(s.IndexOf(needle, 1), IndexByHand(v, needle));
            EXPECT_EQ(s.LastIndexOf(needle), LastIndexByHand(v, needle));
        }
    }
    // An occurrence that starts one character after a candidate that failed, at every
    // count of failed candidates before it (a search may change its method on the way).
    for (std::size_t misses = 0; misses <= 40; ++misses) {
        std::string v;
        for (std::size_t i = 0; i < misses; ++i) v += "#b";
        v += "#abb#b";
        SCOPED_TRACE(std::to_string(misses) + " candidates before \"abb\"");
        ZR_SYSTEM_STRING s;
        s.Assign(v);
        EXPECT_EQ(s.IndexOf("abb", 1), IndexByHand(v, "abb"));
        EXPECT_EQ(s.LastIndexOf("abb"), LastIndexByHand(v, "abb"));
    }
    // Overlapping occurrences over a long run of one character.
    ZR_SYSTEM_STRING s;
    const std::string run(1000, 'a');
    s.Assign(run + "b");
    EXPECT_EQ(s.IndexOf("aab", 1), 999);
    EXPECT_EQ(s.LastIndexOf("aa"), 999);
    EXPECT_EQ(s.LastIndexOf("ab"), 1000);
    EXPECT_EQ(s.IndexOf(std::string(1001, 'a'), 1), 0);  // longer than the value
}

TEST(ZrSystemStringLongValues, SplitsCutWhereASplitByHandCuts) {
    // One, a few and many distinct first bytes; delimiters that share a first byte,
    // that are prefixes of each other, and that run across the edges of 16-byte blocks.
    const std::vector<std::vector<std::string>> queues = {
        {","},
        {"\r\n"},
        {",", ";"},
        {";", ",", " ", "|"},
        {";", ",", " ", "|", "#"},
        {"#", "##", ",#"},
        {",#", "#", ","},
        {"ab", "a", "abc"},
        {"abc", "ab"},
        {"xyz"},
        {std::string(99, '#')},
        {std::string(17, '#'), ";"},
    };
    std::vector<std::string> values;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        values.push_back(TextOf("abc,;#| \r\n", 5 + 47 * seed, seed));
    }
    values.push_back(TextOf("ab", 300, 99));
    values.push_back(std::string(40, '#') + "x" + std::string(150, '#') + "y");
    for (const auto& delims : queues) {
        rt::Queue<FixedRow> q;
        AddRows(q, delims);
        for (const std::string& v : values) {
            SCOPED_TRACE(Show(v) + " Split(queue " + Show(delims) + ")");
            ZR_SYSTEM_STRING s;
            s.Assign(v);
            s.Split(q);
            ExpectLines(s, true, SplitByHand(v, delims));
        }
    }
}

// A second split reuses the rows of the first: its lines must be exactly the new ones
// whether it makes more lines, fewer, or lines of the same lengths as before.
TEST(ZrSystemStringLongValues, SplittingAgainGivesOnlyTheNewLines) {
    const std::string v = TextOf("abcd,;", 2000, 7);
    const std::vector<std::vector<std::string>> order = {
        {","}, {";"}, {",", ";"}, {"d"}, {",", ";"}, {"zz"}, {"a", "b", "c"}, {","}, {","},
    };
    ZR_SYSTEM_STRING s;
    s.Assign(v);
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE("split " + std::to_string(i + 1) + " on " + Show(order[i]));
        rt::Queue<FixedRow> q;
        AddRows(q, order[i]);
        s.Split(q);
        const Lines expected = SplitByHand(v, order[i]);
        ExpectLines(s, true, expected);
        // Edits of the same length in every line, which the next split must overwrite.
        for (LONG k = 1; k <= s.Records(); ++k) {
            s.AssignToLine(std::string(expected[static_cast<std::size_t>(k) - 1].size(), '!'), k);
        }
        ExpectValue(s, v);
    }
    ZR_SYSTEM_STRING same;
    same.Assign("ab,cd,ef");
    same.Split(",");
    same.AssignToLine("zz", 2);
    same.Split(",");
    ExpectLines(same, true, {"ab", "cd", "ef"});
}

TEST(ZrSystemStringLongValues, ReplacesWriteWhatRewritesByHandWrite) {
    const std::string prose = TextOf("ab fox", 3000, 5) + " fox";
    struct Case {
        std::string_view find, by;
        LONG count;  // 0: all
        bool whole;
    };
    const Case cases[] = {
        {"fox", "wolf", 0, false}, {"fox", "", 0, false},    {"fox", "f", 0, false},
        {"fox", "fox", 0, false},  {"o", "oo", 0, false},    {"a", "", 0, false},
        {"fox", "wolf", 0, true},  {"fox", "", 0, true},     {"ab", "x", 0, true},
        {"fox", "wolf", 7, false}, {"fox", "wolf", 7, true}, {" ", "  ", 0, false},
        {"b f", "", 0, false},     {"x", "X", 0, false},     {"fox fox", "-", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.find) + " by " + Show(c.by) + " count " + std::to_string(c.count) +
                     (c.whole ? " whole words" : ""));
        ZR_SYSTEM_STRING s;
        s.Assign(prose);
        s.Replace(c.find, c.by, c.count == 0 ? std::nullopt : std::optional<LONG>(c.count),
                  c.whole ? 1 : 0);
        ExpectValue(s, ReplaceByHand(prose, c.find, c.by, c.count, c.whole));
    }
}

// Appends, prepends and inserts of every length up to a few words, at the start, inside
// and at the end, as a plain string would do them.
TEST(ZrSystemStringLongValues, EditsOfEveryShortLength) {
    const std::string base = TextOf("abcdefgh", 37, 11);
    for (std::size_t n = 0; n <= 40; ++n) {
        const std::string text = TextOf("XYZ", n, static_cast<unsigned>(n));
        SCOPED_TRACE("text of " + std::to_string(n));
        ZR_SYSTEM_STRING s;
        s.Assign(base);
        s.Append(text);
        ExpectValue(s, base + text);
        s.Prepend(text);
        ExpectValue(s, text + base + text);
        const std::string before = s.Get();
        s.InsertAt(text, 5);
        ExpectValue(s, before.substr(0, 4) + text + before.substr(4));
        s.AppendLine(text);
        EXPECT_EQ(s.Get().substr(s.Get().size() - n - 2), text + "\r\n");
    }
}

// A line is a block of its own: copying a row copies its text into a new block.
TEST(ZrSystemStringLongValues, LinesRowsCopyTheirText) {
    rt::Queue<LinesQueue> q;
    q.buffer.LINE = "abc";
    q.add();
    q.buffer.LINE = "defgh";
    q.add();
    q.buffer.LINE = "";
    EXPECT_EQ(q.row(1).text(), "abc");
    EXPECT_EQ(q.row(2).text(), "defgh");
    EXPECT_NE(q.row(2).LINE.view().data(), nullptr);
    ASSERT_TRUE(q.get(1));
    EXPECT_EQ(std::string_view(q.buffer.LINE), "abc");
    EXPECT_NE(q.buffer.LINE.view().data(), q.row(1).LINE.view().data());
    q.buffer.LINE = "xyz";
    EXPECT_EQ(q.row(1).text(), "abc");  // the row kept its own text
    LinesQueue moved = std::move(q.row(2));
    EXPECT_EQ(moved.text(), "defgh");
    EXPECT_FALSE(q.row(2).LINE.hasBlock());
    EXPECT_EQ(q.row(2).LINE.length(), 0);
}

}  // namespace
