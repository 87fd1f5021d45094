// MDISynchronization: the threads of an MDI program open their windows, and take
// the focus, one at a time. An object holds the one process-wide lock (made by
// Tolvane's start-up, gone at its shut-down) from its construction, and again from
// each later gain of focus, until its window is active or minimised; meanwhile the
// window's open-window, gain-focus and close-window events are held back and
// delivered again later through NOTIFY and POST.
//
// For a host: construct one object per window procedure before the window opens
// (a local of the procedure), call TakeEvent for every event of the window's loop
// before handling it, skip the event whenever TakeEvent returns true, and let the
// object go when the procedure ends. The window is always the calling thread's
// current window; every operation runs on the object's own thread.
//
// Decided here, once:
// - Wait waits at most kWaitTimeout for a holder that does not let go (one whose
//   window never opens, or whose thread is stuck). The thread then goes on without
//   the lock (LOCKED 0) and says so, once per object, through Tolvane's error
//   manager at the Benign level.
// - An object that has re-notified for kRenotifyTimeout without its window
//   becoming active or minimised (something else keeps the activation) releases as
//   if it were.
// - TakeEvent acts only on notifications its own thread sent: another thread's
//   513, 515 or 518 passes (false) and touches nothing.
// - The lock is recursive: nested windows on one thread each hold it.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/runtime/types.h"
#include "tolvane/utility/tolvane_api.h"

class TOLVANE_API MDISynchronization {
public:
    static constexpr std::chrono::milliseconds kWaitTimeout{2000};
    static constexpr std::chrono::milliseconds kRenotifyTimeout{2000};
    // The error manager's message for a Wait that gave up.
    static constexpr int kMsgWaitTimedOut = 1102;

    // Construct: Wait, then GAINFLAG := 1.
    MDISynchronization();
    // Destruct: YIELD, then Release.
    ~MDISynchronization();
    MDISynchronization(const MDISynchronization&) = delete;
    MDISynchronization& operator=(const MDISynchronization&) = delete;

    // Enters the module lock when this object does not hold it (at most
    // kWaitTimeout); nothing when it does.
    void Wait();
    // Leaves the module lock when this object holds it; otherwise nothing.
    void Release();
    // True when the object took the current event over (the host skips it now).
    rt::BYTE TakeEvent();

    rt::BYTE CLOSEFLAG = 0;
    rt::BYTE OPENFLAG = 0;
    rt::BYTE GAINFLAG = 0;
    rt::BYTE LOCKED = 0;

private:
    TOLVANE_LOCAL bool ActiveOrMinimised();
    TOLVANE_LOCAL void Renotifying();

    std::int64_t renotifyingSince_ = 0;  // steady-clock ns of the first re-notify; 0 none
    bool reported_ = false;              // the timed-out Wait has been reported
};
