// The frame around each exported test procedure.
#include "tolvane/test_procedure.h"

#include <exception>
#include <string>

#include "tolvane/zr_provet_unit_test_types.h"

namespace tolvane {

rt::LONG RunTestProcedure(ProvetCell* cell, std::string_view name,
                          void (*steps)(ZR_SYSTEM_STRING&)) noexcept {
    if (cell) *cell = &Result();  // a null cell is never written to
    try {
        ZR_SYSTEM_STRING s;
        BeginUnitTest(name);
        try {
            steps(s);
        } catch (const std::exception& e) {
            if (Result().PASSED) SetUnitTestFailed(e.what(), "Exception");
        } catch (...) {
            if (Result().PASSED) SetUnitTestFailed("unknown exception", "Exception");
        }
        s.Destruct();
    } catch (...) {
        // Only allocation can fail here; the test then counts as failed.
        Result().PASSED = 0;
        Result().MESSAGE = "Exception (out of memory)";
    }
    return 0;
}

}  // namespace tolvane
