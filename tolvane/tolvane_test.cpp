// The test library from the runner's side and from inside: the assertion helpers'
// messages, the test list, the test-procedure frame, MAIN and Tolvane:INIT.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "frame/program_frame.h"
#include "platform/classes/error_class.h"
#include "platform/classes/ini_class.h"
#include "platform/classes/message_sink.h"
#include "tolvane/test_list.h"
#include "tolvane/test_procedure.h"
#include "tolvane/tolvane_module.h"
#include "tolvane/zr_provet_unit_test_types.h"

// Exercises the test library from two sides: the C exports a runner calls, declared here by hand,
// and the C++ helpers that test procedures use. Both sides write into one shared result object, so
// a case starts it afresh with BeginUnitTest or runs a procedure that puts its own name and
// verdict there. The expected text set by IsEqualTo is separate state that survives BeginUnitTest.
// The Tolvane:INIT cases run in child processes, while the KILL case sets its flag in the test
// process itself.
extern "C" rt::LONG PROVET_GETLISTOFTESTPROCEDURES(ProvetCell* cell) noexcept;
extern "C" rt::LONG CURRENTTESTS() noexcept;
extern "C" rt::LONG SPLITSTRING_VERIFYCOUNTANDVALUES(ProvetCell* cell) noexcept;
extern "C" rt::LONG REPLACEWHOLEWORD_VERIFY(ProvetCell* cell) noexcept;

namespace {

using namespace tolvane;

// ---- assertion helpers ----------------------------------------------------------

class AssertionHelpers : public ::testing::Test {
protected:
    // The expected text must be forgotten explicitly, since neither a new unit test nor a new
    // fixture clears it; without this a case could compare against text left by the one before.
    void SetUp() override {
        ForgetExpectedString();
        ResetResultObject();
        BeginUnitTest("Case");
    }
    std::string message() const { return Result().MESSAGE.str(); }
};

// Each row fixes the whole message, punctuation included. The caller's text comes first with its
// trailing spaces dropped, then one space and the bracketed reason, so an omitted message leaves a
// text that begins with a space.
TEST_F(AssertionHelpers, FailureMessagesHaveTheirShape) {
    struct Case {
        const char* name;
        const char* expected;  // nullptr: no IsEqualTo before the assertion
        const char* actual;
        const char* msg;  // nullptr: omitted
        rt::BYTE passed;
        const char* wantMessage;
    };
    const Case cases[] = {
        {"count differs", "4", "3", "Wrong number of lines from split", 0,
         "Wrong number of lines from split (Expected '4', received '3')"},
        {"no expected text yet", nullptr, "x", "m", 0,
         "m (Expected string may not be null - use IsNull instead)"},
        {"omitted message", "abc", "abd", nullptr, 0, " (Expected 'abc', received 'abd')"},
        {"message's trailing spaces dropped", "a", "b", "msg   ", 0,
         "msg (Expected 'a', received 'b')"},
        {"case matters", "abc", "Abc", nullptr, 0, " (Expected 'abc', received 'Abc')"},
        {"leading space matters", "abc", " abc", nullptr, 0, " (Expected 'abc', received ' abc')"},
        {"received keeps its trailing spaces", "x", "y  ", nullptr, 0,
         " (Expected 'x', received 'y  ')"},
        {"expected loses its trailing spaces", "abc   ", "abc", nullptr, 1, ""},
        {"received's trailing spaces ignored", "abc", "abc   ", nullptr, 1, ""},
        {"blank expected is an empty text", "   ", "", nullptr, 1, ""},
        {"blank expected against a letter", "  ", "a", nullptr, 0, " (Expected '', received 'a')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed in every round: the second row has no expected text, and without this it would be
        // compared with the '4' of the first row.
        ForgetExpectedString();
        BeginUnitTest("Case");
        // A row without expected text passes a plain 1 as the condition. The assertion still
        // fails, because a true condition does not replace the missing text.
        const rt::BYTE cond = c.expected ? IsEqualTo(c.expected) : 1;
        const rt::BYTE got = c.msg ? AssertThat(c.actual, cond, c.msg) : AssertThat(c.actual, cond);
        EXPECT_EQ(got, c.passed);
        // The returned value and the stored one must agree: a procedure's code uses the first,
        // while a runner sees only the result object.
        EXPECT_EQ(Result().PASSED, c.passed);
        EXPECT_EQ(message(), c.wantMessage);
    }
}

TEST_F(AssertionHelpers, NumbersCompareAsDecimalText) {
    EXPECT_EQ(AssertThat(-12, IsEqualTo("-12")), 1);
    // The number is turned into text and the texts are compared, so 3 becomes '3' and differs from
    // '03' although the values are equal.
    EXPECT_EQ(AssertThat(3, IsEqualTo("03")), 0);
    EXPECT_EQ(message(), " (Expected '03', received '3')");
}

TEST_F(AssertionHelpers, FirstFailureStandsAndLaterAssertionsReturnAtOnce) {
    EXPECT_EQ(AssertThat("b", IsEqualTo("a"), "first"), 0);
    // This comparison would succeed by itself. It returns 0 because the unit test has already
    // failed, and neither its message nor its description is stored.
    EXPECT_EQ(AssertThat("same", IsEqualTo("same"), "second", "described"), 0);
    EXPECT_EQ(message(), "first (Expected 'a', received 'b')");
    EXPECT_EQ(Result().DESCRIPTION.str(), "") << "a returning assertion writes nothing";
}

TEST_F(AssertionHelpers, ExpectedTextOutlivesTheAssertionAndTheTest) {
    IsEqualTo("kept");
    // The plain 1 stands in for IsEqualTo's return value; the text compared is the one kept from
    // the call above.
    EXPECT_EQ(AssertThat("kept", 1), 1);
    BeginUnitTest("Next");
    EXPECT_EQ(AssertThat("kept", 1), 1) << "no new IsEqualTo: same expected text";
    ASSERT_TRUE(UnitTestExpectedString());
    EXPECT_EQ(*UnitTestExpectedString(), "kept");
}

TEST_F(AssertionHelpers, DescriptionOfThePassingAssertion) {
    EXPECT_EQ(AssertThat("a", IsEqualTo("a"), "m", "first description"), 1);
    // A passing assertion without a description leaves the stored one alone instead of blanking
    // it.
    EXPECT_EQ(AssertThat("a", IsEqualTo("a"), "m"), 1);
    EXPECT_EQ(Result().DESCRIPTION.str(), "first description");
}

TEST_F(AssertionHelpers, OtherComparisonKinds) {
    IsEqualTo("same");
    // Set after IsEqualTo, whose kept text the not-equal comparison uses as well: 'other' differs
    // from 'same' and passes.
    UnitTestType() = kTypeNotEqual;
    EXPECT_EQ(AssertThat("other", 1, "m"), 1);
    // Trailing spaces do not count here either, so 'same' followed by two spaces is identical to
    // 'same' and the not-equal assertion fails.
    EXPECT_EQ(AssertThat("same  ", 1, "m"), 0);
    EXPECT_EQ(message(), "m (Values are identical)");

    // The failure just above would make the next assertion return at once, so a new unit test has
    // to begin before the unknown kind can be reached.
    BeginUnitTest("Unknown");
    UnitTestType() = 7;
    EXPECT_EQ(AssertThat("x", 1, "not used"), 0);
    // With an unknown kind the caller's message is discarded, which leaves only the space and the
    // bracketed reason.
    EXPECT_EQ(message(), " (Unknown test type)");
}

TEST_F(AssertionHelpers, BeginUnitTestResetsAndCutsTheName) {
    // Fails on purpose and passes a description, so that there is a verdict and a message for the
    // next call to reset.
    AssertThat("b", IsEqualTo("a"), "m", "d");
    BeginUnitTest(std::string(150, 'N'));
    EXPECT_EQ(Result().PASSED, 1);
    EXPECT_EQ(message(), "");
    EXPECT_EQ(Result().DESCRIPTION.str(), "");
    EXPECT_EQ(Result().PROCEDURENAME.str(), std::string(99, 'N'));
}

TEST_F(AssertionHelpers, LongTextsAreCutToTheirFields) {
    // The 1200 letters of the message alone overfill the field, so the cut at 999 removes the rest
    // of them and the whole bracketed part with the received text.
    AssertThat(std::string(1500, 'r'), IsEqualTo("e"), std::string(1200, 'm'));
    EXPECT_EQ(message().size(), 999u);
    EXPECT_EQ(message(), std::string(999, 'm'));
    // Starts over after the failed assertion above; otherwise the next one would return early and
    // store no description.
    BeginUnitTest("Long description");
    AssertThat("e", IsEqualTo("e"), "m", std::string(2000, 'd'));
    EXPECT_EQ(Result().DESCRIPTION.str().size(), 999u);
}

// ---- the test list --------------------------------------------------------------

TEST(TestList, EntryRefillsTheSameQueueWithTheTwentyThreeTests) {
    ProvetCell first = nullptr, second = nullptr;
    ASSERT_EQ(PROVET_GETLISTOFTESTPROCEDURES(&first), 0);
    auto* holder = static_cast<TestProcedureList*>(first);
    ASSERT_EQ(holder, &TheTestProcedureList()) << "the holder, not its queue";
    rt::Queue<TestProceduresQueue>* queue = holder->LIST;  // a copy: the field is unaligned
    ASSERT_NE(queue, nullptr);

    // Dirty the record buffer as a runner might; new rows must not inherit it.
    queue->buffer.PASSED = 1;
    queue->buffer.TESTRESULT = "stale";
    queue->buffer.MARK = 9;
    // The second call must empty the queue before filling it: the count stays 23 rather than
    // growing to 46, and holder and queue keep their addresses, so a pointer a runner has kept
    // stays usable.
    ASSERT_EQ(PROVET_GETLISTOFTESTPROCEDURES(&second), 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(static_cast<void*>(holder->LIST), static_cast<void*>(queue));
    ASSERT_EQ(queue->records(), 23);

    // Rows count from 1. The spots cover both groups, the change of group between rows 2 and 3,
    // and the last row.
    const struct {
        int row;
        const char* group;
        const char* name;
    } spots[] = {
        {1, "CurrentTests", "AppendSpace_Verify"},
        {2, "CurrentTests", "AppendNothing_Verify"},
        {3, "_000_Default", "PrependString_Verify"},
        {4, "_000_Default", "SplitString_LeadingDelmiter_VerifyCountAndValues"},
        {10, "_000_Default", "SplitString_VerifyCountAndValues"},
        {23, "_000_Default", "InsertStringIntoFilePath_Verify"},
    };
    for (const auto& s : spots) {
        SCOPED_TRACE(s.name);
        const TestProceduresQueue& r = queue->row(s.row);
        EXPECT_EQ(r.TESTGROUP.str(), s.group);
        EXPECT_EQ(r.TESTNAME.str(), s.name);
    }
    // Checks every row, because the values put into the buffer above (PASSED 1, MARK 9, 'stale')
    // would show up in any row added without clearing the buffer first.
    for (rt::LONG n = 1; n <= 23; ++n) {
        const TestProceduresQueue& r = queue->row(n);
        EXPECT_EQ(r.PRIORITY.str(), "10.00");
        EXPECT_EQ(+r.TESTGROUPORDER, 0);  // + reads the packed field by value
        EXPECT_EQ(r.PASSED, 0);
        EXPECT_EQ(r.MARK, 0);
        EXPECT_EQ(r.TESTRESULT.str(), "");
        EXPECT_EQ(+r.TESTRESULTSTYLE, 0);
    }
    // Calling the group's own export succeeds but adds no rows to the list.
    EXPECT_EQ(CURRENTTESTS(), 0);
    EXPECT_EQ(queue->records(), 23);
}

TEST(TestList, NullCellIsNotWritten) {
    EXPECT_EQ(PROVET_GETLISTOFTESTPROCEDURES(nullptr), 0);
    EXPECT_EQ(SPLITSTRING_VERIFYCOUNTANDVALUES(nullptr), 0);
    // With no cell to receive its address, the result is read from the shared object directly.
    EXPECT_EQ(Result().PASSED, 1);
}

// ---- the test-procedure frame ----------------------------------------------------

TEST(TestProcedure, ExportsShareTheResultObjectAndRepeatCleanly) {
    ProvetCell a = nullptr, b = nullptr;
    EXPECT_EQ(SPLITSTRING_VERIFYCOUNTANDVALUES(&a), 0);
    EXPECT_EQ(a, &Result());
    EXPECT_EQ(Result().PROCEDURENAME.str(), "SplitString_VerifyCountAndValues");
    EXPECT_EQ(Result().PASSED, 1);
    // Runs the same export twice: the second round must find the same object and an empty message,
    // so nothing may pile up between runs.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(REPLACEWHOLEWORD_VERIFY(&b), 0);
        EXPECT_EQ(b, a);
        EXPECT_EQ(Result().PROCEDURENAME.str(), "ReplaceWholeWord_Verify");
        EXPECT_EQ(Result().PASSED, 1);
        EXPECT_EQ(Result().MESSAGE.str(), "");
    }
}

// The return value is 0 even for a failure or an exception; the verdict travels only through the
// result object. An exception becomes the message 'Exception (boom)', but one thrown after a
// failed assertion leaves that first message standing.
TEST(TestProcedure, FailingAndThrowingStepsAreRecordedAndReturnZero) {
    struct Case {
        const char* name;
        void (*steps)(ZR_SYSTEM_STRING&);
        const char* wantMessage;
    };
    const Case cases[] = {
        {"fails", [](ZR_SYSTEM_STRING& s) { AssertThat(s.Get(), IsEqualTo("x"), "empty"); },
         "empty (Expected 'x', received '')"},
        {"throws", [](ZR_SYSTEM_STRING&) { throw std::runtime_error("boom"); }, "Exception (boom)"},
        {"fails, then throws",
         [](ZR_SYSTEM_STRING&) {
             AssertThat("a", IsEqualTo("b"), "first");
             throw std::runtime_error("later");
         },
         "first (Expected 'b', received 'a')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProvetCell cell = nullptr;
        EXPECT_EQ(RunTestProcedure(&cell, c.name, c.steps), 0);
        EXPECT_EQ(cell, &Result());
        EXPECT_EQ(Result().PASSED, 0);
        EXPECT_EQ(Result().MESSAGE.str(), c.wantMessage);
        EXPECT_EQ(Result().PROCEDURENAME.str(), c.name);
    }
}

// ---- MAIN and Tolvane:INIT ---------------------------------------------------------

TEST(Main, ReportsProcedureNotDefinedAndCancelsOnThisThreadOnly) {
    // Must exist before MAIN runs, on either thread, since it collects the messages that the
    // checks at the end count.
    app::CapturingSink sink;
    rt::setKeyCode(13);
    rt::GetThreadInstance(GlobalResponse) = 1;
    // The -1 values show that the thread really wrote its readings. A new thread starts with its
    // own response at 0, although this thread has just set 1.
    int otherBefore = -1, otherAfter = -1;
    std::thread other([&] {
        otherBefore = rt::GetThreadInstance(GlobalResponse);
        MAIN();
        otherAfter = rt::GetThreadInstance(GlobalResponse);
    });
    // Joining first makes the two readings safe to read here and fixes the order of the messages:
    // index 0 comes from the other thread, index 1 from this one.
    other.join();
    EXPECT_EQ(otherBefore, 0);
    EXPECT_EQ(otherAfter, 2);
    EXPECT_EQ(GlobalResponse, 1) << "another thread's MAIN leaves this thread alone";
    MAIN();
    EXPECT_EQ(GlobalResponse, 2);
    EXPECT_EQ(rt::keyCode(), 0);
    const auto shown = sink.messages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].id, 27);
    EXPECT_EQ(shown[1].level, app::Level::Notify);
    EXPECT_EQ(shown[1].title, "Procedure not defined");
    EXPECT_EQ(shown[1].text, "The Procedure Main has not been defined.");
}

class TolvaneInitTest : public ::testing::Test {
protected:
    // The threadsafe style starts the test program again for each child, so the flag behind
    // Tolvane:INIT is unset there even if this process has already used it.
    static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Each scenario runs in a fresh process, since the first call counts once per load.
TEST_F(TolvaneInitTest, FirstCallAdoptsOnlyTheManagersItPasses) {
    // The block runs in the child, where failed expectations would not reach this process, so its
    // checks are folded into the exit code. std::exit does not destroy the block's locals, so an
    // adopted host manager still exists while the child shuts down.
    EXPECT_EXIT(
        {
            app::IniClass hostIni;
            app::ErrorClass hostErrors;
            app::ErrorClass* own = ProgramErrorsRef();
            TolvaneInit(nullptr, &hostIni);
            TolvaneInit(&hostErrors, nullptr);  // too late: changes nothing
            const bool ok = InitCalled() && ProgramErrorsRef() == own &&
                            ProgramIniRef() == &hostIni && own == &*ProgramErrors;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Two nulls still use up the one effective call: the flag is taken before the pointers are looked
// at, so the managers offered afterwards are ignored.
TEST_F(TolvaneInitTest, SecondCallAfterTwoNullsChangesNothing) {
    EXPECT_EXIT(
        {
            app::IniClass hostIni;
            app::ErrorClass hostErrors;
            TolvaneInit(nullptr, nullptr);
            TolvaneInit(&hostErrors, &hostIni);
            const bool ok =
                ProgramErrorsRef() == &*ProgramErrors && ProgramIniRef() == &*ProgramIni;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(TolvaneInitTest, MainReportsThroughTheHostsManager) {
    // The two managers get different procedure names, so the captured message tells which of them
    // reported it.
    EXPECT_EXIT(
        {
            app::CapturingSink sink;
            app::ErrorClass hostErrors;
            hostErrors.SetProcedureName("HostProcedure");
            ProgramErrors->SetProcedureName("OwnProcedure");
            TolvaneInit(&hostErrors, nullptr);
            MAIN();
            const auto shown = sink.messages();
            const bool ok =
                shown.size() == 1 && shown[0].id == 27 && shown[0].procedure == "HostProcedure";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Eight threads compete and exactly one sees the flag unset, so the sum must be 1. The vector has
// its full size before the threads start, which keeps the addresses they pass valid.
TEST_F(TolvaneInitTest, FirstCallRuleHoldsAcrossThreads) {
    EXPECT_EXIT(
        {
            constexpr int kThreads = 8;
            std::vector<app::ErrorClass> hosts(kThreads);
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i)
                threads.emplace_back([&, i] { TolvaneInit(&hosts[i], nullptr); });
            for (auto& t : threads) t.join();
            int adopted = 0;
            for (auto& h : hosts) adopted += ProgramErrorsRef() == &h;
            std::exit(adopted == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TolvaneKillTest, LeavesTheListAndTheTestsWorking) {
    // Only sets a flag, and nothing in the module clears it again, so KillCalled stays true for
    // whatever runs later in this process.
    TolvaneKill();
    EXPECT_TRUE(KillCalled());
    ProvetCell cell = nullptr;
    PROVET_GETLISTOFTESTPROCEDURES(&cell);
    EXPECT_EQ(static_cast<TestProcedureList*>(cell)->LIST->records(), 23);
    EXPECT_EQ(SPLITSTRING_VERIFYCOUNTANDVALUES(&cell), 0);
    EXPECT_EQ(Result().PASSED, 1);
}

}  // namespace
