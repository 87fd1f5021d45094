// The runner's list entry: the 23 tests of the library, by group, in a fixed order.
#include "tolvane/test_list.h"

#include <exception>

#include "tolvane/test_procedure.h"

namespace tolvane {
namespace {

constexpr rt::ULONG kTestProcedureListTag = 0x54504C53;  // object header of the holder

TestProcedureList g_list;

struct Row {
    const char* group;
    const char* name;
};

constexpr Row kTests[] = {
    {"CurrentTests", "AppendSpace_Verify"},
    {"CurrentTests", "AppendNothing_Verify"},
    {"_000_Default", "PrependString_Verify"},
    {"_000_Default", "SplitString_LeadingDelmiter_VerifyCountAndValues"},
    {"_000_Default", "ReplaceString_Verify"},
    {"_000_Default", "SplitStringWithMultipleDelimiters_VerifyCountAndValues"},
    {"_000_Default", "SplitString_BugReport_IndexOutOfRange"},
    {"_000_Default", "FindIndexOf_Verify"},
    {"_000_Default", "IsAlpha_Verify"},
    {"_000_Default", "SplitString_VerifyCountAndValues"},
    {"_000_Default", "ReplaceWord_Bug_1_VerifyFix"},
    {"_000_Default", "DoesStringEndWith_Verify"},
    {"_000_Default", "FindLastIndexOf_Verify"},
    {"_000_Default", "InsertStringIntoString_Verify"},
    {"_000_Default", "ReplaceWholeWord_Verify"},
    {"_000_Default", "ReplaceMultipleWords_Verify"},
    {"_000_Default", "TrimString_Verify"},
    {"_000_Default", "SplitString_ReplaceOneLine_Verify"},
    {"_000_Default", "SplitString_DelmitersOnly_VerifyCountAndValues"},
    {"_000_Default", "DoesStringBeginWith_Verify"},
    {"_000_Default", "SplitString_ChangeOneLine_VerifyWhole"},
    {"_000_Default", "ReplaceStringWithClearedCString_Verify"},
    {"_000_Default", "InsertStringIntoFilePath_Verify"},
};
static_assert(std::size(kTests) == 23);

}  // namespace

TestProcedureList& TheTestProcedureList() noexcept {
    return g_list;
}

void ConstructTestProcedureList() {
    g_list.header = kTestProcedureListTag;
    g_list.LIST = new rt::Queue<TestProceduresQueue>;
}

void DestroyTestProcedureList() noexcept {
    if (g_list.LIST) g_list.LIST->free();
    delete g_list.LIST;
    g_list.LIST = nullptr;
}

}  // namespace tolvane

TOLVANE_EXPORT rt::LONG PROVET_GETLISTOFTESTPROCEDURES(ProvetCell* cell) noexcept {
    using tolvane::g_list;
    if (cell) *cell = &g_list;
    if (!g_list.LIST) return 0;
    try {
        rt::Queue<TestProceduresQueue>& q = *g_list.LIST;
        q.free();
        q.reserve(std::size(tolvane::kTests));
        for (const tolvane::Row& row : tolvane::kTests) {
            // Every row starts clean: no result or pass flag carried over from the last one.
            q.buffer = TestProceduresQueue{};
            q.buffer.PRIORITY.setWhole(10);
            q.buffer.TESTGROUP = row.group;
            q.buffer.TESTNAME = row.name;
            q.buffer.TESTGROUPORDER = 0;
            q.add();
        }
    } catch (const std::exception&) {
        g_list.LIST->free();  // a partial list is worse than none
    }
    return 0;
}

TOLVANE_EXPORT rt::LONG CURRENTTESTS() noexcept {
    return 0;
}
