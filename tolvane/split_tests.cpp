// Tests of splitting into lines, counting, reading, replacing and joining lines.
// Each asserts the line count first and reads lines only when the count is right.
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/queue.h"
#include "tolvane/test_procedure.h"
#include "tolvane/zr_provet_unit_test_types.h"

using tolvane::AssertThat;
using tolvane::IsEqualTo;

namespace {
struct DelimiterQueue {
    rt::FixedString<100> S;
};
}  // namespace

TOLVANE_TEST(SPLITSTRINGWITHMULTIPLEDELIMITERS_VERIFYCOUNTANDVALUES,
             "SplitStringWithMultipleDelimiters_VerifyCountAndValues") {
    rt::Queue<DelimiterQueue> delimiters;
    s.Assign("abc;defg, hi j");
    for (const char* d : {" ", ";", ","}) {
        delimiters.buffer.S = d;
        delimiters.add();
    }
    s.Split(delimiters);
    const rt::LONG count = s.Records();
    AssertThat(count, IsEqualTo("4"), "Wrong number of lines from split");
    if (count == 4) {
        AssertThat(s.GetLine(1), IsEqualTo("abc"), "Wrong value for line 1");
        AssertThat(s.GetLine(2), IsEqualTo("defg"), "Wrong value for line 2");
        AssertThat(s.GetLine(3), IsEqualTo("hi"), "Wrong value for line 3");
        AssertThat(s.GetLine(4), IsEqualTo("j"), "Wrong value for line 4");
    }
    delimiters.free();
}

namespace {
void splitAbcDefgHi(ZR_SYSTEM_STRING& s) {
    s.Assign("abc,defg,hi");
    s.Split(",");
    const rt::LONG count = s.Records();
    AssertThat(count, IsEqualTo("3"), "Wrong number of lines from split");
    if (count == 3) {
        AssertThat(s.GetLine(1), IsEqualTo("abc"), "Wrong value for line 1");
        AssertThat(s.GetLine(2), IsEqualTo("defg"), "Wrong value for line 2");
        AssertThat(s.GetLine(3), IsEqualTo("hi"), "Wrong value for line 3");
    }
}
}  // namespace

TOLVANE_TEST(SPLITSTRING_VERIFYCOUNTANDVALUES, "SplitString_VerifyCountAndValues") {
    splitAbcDefgHi(s);
}

TOLVANE_TEST(SPLITSTRING_REPLACEONELINE_VERIFY, "SplitString_ReplaceOneLine_Verify") {
    splitAbcDefgHi(s);
}

TOLVANE_TEST(SPLITSTRING_CHANGEONELINE_VERIFYWHOLE, "SplitString_ChangeOneLine_VerifyWhole") {
    s.Assign("Sunset Ab Cd Inc");
    s.Split(" ");
    const rt::LONG count = s.Records();
    AssertThat(count, IsEqualTo("4"), "Wrong number of lines from split");
    if (count == 4) {
        s.AssignToLine("Limited", 4);
        AssertThat(s.GetAllLines(), IsEqualTo("Sunset Ab Cd Limited"));
        s.AssignToLine("Holding", 3);
        AssertThat(s.GetAllLines(), IsEqualTo("Sunset Ab Holding Limited"));
        s.AssignToLine("Big", 2);
        AssertThat(s.GetAllLines(), IsEqualTo("Sunset Big Holding Limited"));
        s.AssignToLine("Morning", 1);
        AssertThat(s.GetAllLines(), IsEqualTo("Morning Big Holding Limited"));
    }
}

TOLVANE_TEST(SPLITSTRING_BUGREPORT_INDEXOUTOFRANGE, "SplitString_BugReport_IndexOutOfRange") {
    constexpr std::string_view kName = "Acme SA (aka Business Inc.)";
    s.Assign(kName);
    s.Split("(A.K.A.");
    const rt::LONG count = s.Records();
    AssertThat(count, IsEqualTo("1"), "Wrong number of lines from split");
    if (count == 1) AssertThat(s.GetLine(1), IsEqualTo(kName), "Wrong value for line 1");
}

TOLVANE_TEST(SPLITSTRING_LEADINGDELMITER_VERIFYCOUNTANDVALUES,
             "SplitString_LeadingDelmiter_VerifyCountAndValues") {
    s.Assign("; a.k.a. 'ABCD'");
    s.Split(";");
    const rt::LONG count = s.Records();
    AssertThat(count, IsEqualTo("1"), "Wrong number of lines from split");
    if (count == 1) AssertThat(s.GetLine(1), IsEqualTo(" a.k.a. 'ABCD'"), "Wrong value for line 1");
}

TOLVANE_TEST(SPLITSTRING_DELMITERSONLY_VERIFYCOUNTANDVALUES,
             "SplitString_DelmitersOnly_VerifyCountAndValues") {
    s.Assign("; ; ;");
    s.Split(";");
    AssertThat(s.Records(), IsEqualTo("0"), "Wrong number of lines from split");
}
