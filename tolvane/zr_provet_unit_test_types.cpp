// Assertion helpers and the result object they fill.
#include "tolvane/zr_provet_unit_test_types.h"

#include "platform/runtime/text.h"

namespace tolvane {
namespace {

constexpr rt::ULONG kUnitTestResultTag = 0x54524553;  // object header of the result object
constexpr std::size_t kMessageWidth = 999;

UnitTestResult g_result;
std::optional<std::string> g_expected;  // absent until the first IsEqualTo
rt::LONG g_type = 0;

std::string cut(std::string_view s, std::size_t n) {
    return std::string(s.substr(0, n));
}

}  // namespace

UnitTestResult& Result() noexcept {
    return g_result;
}

// Leaves g_expected and g_type alone; ForgetExpectedString clears those. PASSED ends at 0, so an
// AssertThat made before the next BeginUnitTest returns 0 at once and writes no message.
void ResetResultObject() noexcept {
    g_result.header = kUnitTestResultTag;
    g_result.PROCEDURENAME.clear();
    g_result.DESCRIPTION.clear();
    g_result.PASSED = 0;
    g_result.MESSAGE.clear();
}

const std::optional<std::string>& UnitTestExpectedString() noexcept {
    return g_expected;
}
rt::LONG& UnitTestType() noexcept {
    return g_type;
}
void ForgetExpectedString() noexcept {
    g_expected.reset();
    g_type = 0;
}

void WriteTrace(std::string_view) noexcept {}

// Sets PASSED to 1, which AssertThat needs before it compares anything. The expected text and
// comparison kind of an earlier test survive this call, and the object header is not touched.
void BeginUnitTest(std::string_view name) {
    g_result.PROCEDURENAME.clear();
    g_result.DESCRIPTION.clear();
    g_result.PASSED = 0;
    g_result.MESSAGE.clear();
    g_result.PASSED = 1;
    g_result.PROCEDURENAME = name;  // cut to the field's 99 characters
}

// The returned 1 is no verdict: AssertThat ignores its condition argument and works from the text
// and kind stored here.
rt::BYTE IsEqualTo(std::string_view expected) {
    // A blank expected text is a present, empty one: only "no IsEqualTo yet" is absent.
    g_type = kTypeEqual;
    g_expected = std::string(rt::clip(expected));
    WriteTrace("IsEqualTo created new string(" + std::to_string(g_expected->size()) + "), value '" +
               *g_expected + "'");
    return 1;
}

// Joins both texts as "message (reason)": message "Count" and reason "Values are identical" give
// "Count (Values are identical)". A blank message leaves the space in front of the bracket.
void SetUnitTestFailed(std::string_view reason, std::string_view message) {
    WriteTrace("SetUnitTestFailed " + std::string(reason));
    g_result.PASSED = 0;
    g_result.MESSAGE = std::string(rt::clip(message)) + " (" + std::string(reason) + ")";
}

void FailUnknownTestType(std::string_view reason) {
    SetUnitTestFailed(reason, "");
}

rt::BYTE AssertThat(std::string_view actual, rt::BYTE /*condition*/,
                    std::optional<std::string_view> message,
                    std::optional<std::string_view> description) {
    WriteTrace("** AssertThat receives testresult '" + std::string(actual) + "'");
    WriteTrace("** UnitTestExpectedString: '" + g_expected.value_or("") + "'");
    const std::string msg = cut(message.value_or(""), kMessageWidth);
    // Keeps the first failure: without this return a later assertion could overwrite MESSAGE or
    // DESCRIPTION.
    if (g_result.PASSED == 0) return 0;
    if (!g_expected) {
        SetUnitTestFailed("Expected string may not be null - use IsNull instead", msg);
        return 0;
    }
    const std::string& expected = *g_expected;
    switch (g_type) {
        case kTypeEqual:
            WriteTrace("ZR_Provet_UnitTestTypes:IsEqualTo - comparing '" +
                       std::string(rt::clip(actual)) + "' with '" + expected + "'");
            if (!rt::equalPadded(actual, expected)) {
                SetUnitTestFailed(
                    "Expected '" + expected + "', received '" + std::string(actual) + "'", msg);
                return 0;
            }
            break;
        // IsEqualTo selects only kTypeEqual. This kind takes effect when it is written through the
        // reference UnitTestType returns, after IsEqualTo has stored the text.
        case kTypeNotEqual:
            WriteTrace("ZR_Provet_UnitTestTypes:IsNotEqualTo - comparing '" +
                       std::string(rt::clip(actual)) + "' with '" + expected + "'");
            if (rt::equalPadded(actual, expected)) {
                SetUnitTestFailed("Values are identical", msg);
                return 0;
            }
            break;
        default:
            FailUnknownTestType("Unknown test type");
            return 0;
    }
    // Reached only when the comparison held. An absent description keeps the one already stored,
    // while a present empty one replaces it.
    if (description) g_result.DESCRIPTION = *description;
    return 1;
}

// Equality is that of the digits, not of the value: 42 matches "42" but not "042" or "+42".
rt::BYTE AssertThat(rt::LONG actual, rt::BYTE condition, std::optional<std::string_view> message,
                    std::optional<std::string_view> description) {
    return AssertThat(std::to_string(actual), condition, message, description);
}

}  // namespace tolvane
