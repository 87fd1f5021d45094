// Veskel's procedures: Main (the MDI frame, which fills TestQ), UpdateTstQueue
// (the form that adds a row or changes one) and ListTestQ (the customer browse,
// started on a thread of its own), with the window structures of the procedure
// module Veskel001 in the resource VESKEL001_RSC.
#pragma once

#include "platform/runtime/window_def.h"

namespace veskel {

// The message recorded, at the benign level, when a fault in the import file ends
// the import.
inline constexpr int kMsgImportStopped = 801;

// The form on TestQ's record buffer of the calling thread. The caller sets
// GlobalRequest to 1 (insert; the buffer cleared) or 2 (change; the row to change
// fetched, so that it is the thread's current row). OK appends the buffer (1) or
// writes it over the current row (2); Cancel puts the buffer back as it came; a
// close by other means stores nothing and leaves the buffer as typed.
void UpdateTstQueue();

// The customer browse; Main starts it on a new thread.
void ListTestQ();

// The browse's window structure P11$WINDOW, for the module's resource.
rt::WindowDef BrowseWindowDef();

}  // namespace veskel
