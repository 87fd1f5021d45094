// What lower layers (platform/winapi) need of a window beyond window.h: its
// status as its thread and loop see it, a call run on its thread, and YIELD.
//
// A window call runs on the window's own thread at the next turn of whichever
// event loop (or message-box wait) that thread runs: before the loop takes its
// next event, outside the program's events (the current event stays what it
// was, and the program's handler never sees the call). Calls run in the order
// they were made. A call whose window closes, or whose thread ends, before its
// turn does not run: `done` hears so. A thread that never runs a loop again
// (it is opening its window, or blocked) holds its calls until it does.
#pragma once

#include <functional>

#include "platform/runtime/events.h"

namespace rt {

// The status of window w:
//   0  not open;
//   1  open, its loop not started yet;
//   2  its loop is running (also while a later window of its thread has its own
//      loop running over it);
//   3  open after its loop ended;
//   4  open while its thread ends (its body returned or threw, and the runtime is
//      taking its windows down).
inline constexpr int kWindowNotOpen = 0;
inline constexpr int kWindowOpened = 1;
inline constexpr int kWindowLooping = 2;
inline constexpr int kWindowLoopEnded = 3;
inline constexpr int kWindowThreadEnding = 4;
int windowStatus(WindowHandle w);

// Queues `call` for w's thread (see above); `done` (may be empty) then runs on
// that thread with true and the call's result, or, when the call cannot run, with
// false and 0, on whichever thread found that out. False at once (nothing
// queued, `done` not called) when w is not open. Never waits. A call that throws
// counts as not run.
bool callOnWindowThread(WindowHandle w, std::function<LONG()> call,
                        std::function<void(bool ran, LONG result)> done = {});

// YIELD: lets the other threads run before the calling one goes on.
void yield() noexcept;

}  // namespace rt
