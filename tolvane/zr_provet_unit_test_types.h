// Assertion helpers of the test library: start a test, compare a received value with
// an expected one, and record the first failure in the shared result object.
//
// A test calls BeginUnitTest(name), then AssertThat(actual, IsEqualTo(expected),
// message). IsEqualTo runs first (it is an argument) and records the expected text
// without its trailing spaces; AssertThat compares case-sensitively, with trailing
// spaces insignificant. The first failed assertion clears PASSED and writes MESSAGE;
// later assertions of the same test return 0 at once. Numbers are compared as their
// decimal text.
//
// All state is module-wide and unguarded: tests run one at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/types.h"
#include "tolvane/provet_records.h"

namespace tolvane {

// The result object handed to the runner (one for the library).
UnitTestResult& Result() noexcept;
void ResetResultObject() noexcept;  // object header set, fields zero

inline constexpr rt::LONG kTypeEqual = 1;
inline constexpr rt::LONG kTypeNotEqual = 2;

// The expected text and comparison kind of the next assertion (exposed for tests).
const std::optional<std::string>& UnitTestExpectedString() noexcept;
rt::LONG& UnitTestType() noexcept;
void ForgetExpectedString() noexcept;  // back to the state at load

void BeginUnitTest(std::string_view name);
rt::BYTE IsEqualTo(std::string_view expected);
rt::BYTE AssertThat(std::string_view actual, rt::BYTE condition,
                    std::optional<std::string_view> message = std::nullopt,
                    std::optional<std::string_view> description = std::nullopt);
rt::BYTE AssertThat(rt::LONG actual, rt::BYTE condition,
                    std::optional<std::string_view> message = std::nullopt,
                    std::optional<std::string_view> description = std::nullopt);
void SetUnitTestFailed(std::string_view reason, std::string_view message);
void FailUnknownTestType(std::string_view reason);
// The trace sink: takes the text and discards it.
void WriteTrace(std::string_view text) noexcept;

}  // namespace tolvane
