// Tolvane's utility classes, as host programs use them: special folders and
// directory creation (special_folder.h), the timer-driven process over a record
// source or a queue (queue_process_manager.h), and insert, update and delete
// triggers on a data file (trigger_manager.h), MDI windows that open and take
// the focus one at a time (mdi_synchronization.h), and a tray icon and a say
// over the session's end for one window (window_extender.h). Include this header and link
// libtolvane.so; these classes are exported, all else in the library is hidden.
#pragma once

#include "tolvane/utility/mdi_synchronization.h"
#include "tolvane/utility/queue_process_manager.h"
#include "tolvane/utility/special_folder.h"
#include "tolvane/utility/trigger_manager.h"
#include "tolvane/utility/window_extender.h"
