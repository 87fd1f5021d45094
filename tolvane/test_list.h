// The test-list holder handed to the runner, and its life at module start-up and
// shut-down.
#pragma once

#include "tolvane/provet_records.h"

namespace tolvane {

TestProcedureList& TheTestProcedureList() noexcept;
// Sets the object header and gives LIST a new, empty queue.
void ConstructTestProcedureList();
// Removes every row, disposes of the queue and clears LIST.
void DestroyTestProcedureList() noexcept;

}  // namespace tolvane
