// What every exported test procedure of the library does around its own steps:
// a fresh string instance, the result object's address in the caller's cell, the
// test begun under its name, and the instance released. The procedure returns 0
// whether the test passed or failed; the outcome is only in the result object.
// Nothing thrown by the steps leaves the export: the test is recorded as failed with
// the exception's text.
#pragma once

#include <string_view>

#include "string/zr_system_string.h"
#include "tolvane/provet_records.h"

#define TOLVANE_EXPORT extern "C" __attribute__((visibility("default")))

// Declares and defines an exported test procedure: TOLVANE_TEST(EXPORT, "MixedName") { steps on s }
#define TOLVANE_TEST(EXPORT, NAME)                                     \
    static void EXPORT##_Steps(ZR_SYSTEM_STRING& s);                   \
    TOLVANE_EXPORT rt::LONG EXPORT(ProvetCell* cell) noexcept {        \
        return tolvane::RunTestProcedure(cell, NAME, &EXPORT##_Steps); \
    }                                                                  \
    static void EXPORT##_Steps([[maybe_unused]] ZR_SYSTEM_STRING& s)

namespace tolvane {

rt::LONG RunTestProcedure(ProvetCell* cell, std::string_view name,
                          void (*steps)(ZR_SYSTEM_STRING&)) noexcept;

}  // namespace tolvane
