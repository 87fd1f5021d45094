// MDISynchronization: the table of TakeEvent, row by row, over the module lock
// that Tolvane's start-up makes (tolvane_module.h, MdiLock).
#include "tolvane/utility/mdi_synchronization.h"

#include "platform/classes/critical_section.h"
#include "platform/classes/error_class.h"
#include "platform/runtime/events.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "platform/runtime/window_calls.h"
#include "tolvane/tolvane_module.h"

namespace {

// Decides for each event of an MDI window whether its host handles it now or later, while one lock
// lets windows open and take the focus one at a time. A fresh event is held back and sent to the
// thread as a notification. When that returns, an open or a gain of focus must find the window
// active or minimised before the lock is released and the event posted again; a close is posted at
// once. The flags let the posted copies through, so they carry the state from one call to the
// next.
constexpr rt::LONG kClose = rt::kEventCloseWindow;  // 513
constexpr rt::LONG kOpen = rt::kEventOpenWindow;    // 515
constexpr rt::LONG kGain = rt::kEventGainFocus;     // 518

std::int64_t steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void reportTimeout() {
    app::ErrorClass* errors = tolvane::ProgramErrorsRef();
    if (!errors) return;
    const app::ErrorEntry entry{MDISynchronization::kMsgWaitTimedOut, app::Level::Benign,
                                "MDI synchronisation", "%Message"};
    // The entry goes in before the throw, so that the manager in use, possibly a host's, knows
    // this id with its level and text.
    errors->AddErrors({&entry, 1});
    errors->ThrowMessage(MDISynchronization::kMsgWaitTimedOut,
                         "Another MDI window held the lock for 2 seconds; this window goes on "
                         "without it.");
}

}  // namespace

MDISynchronization::MDISynchronization() {
    Wait();
    // The first gain of focus belongs to the opening, which the constructor's Wait already covers,
    // so it may pass once without another round.
    GAINFLAG = 1;
}

MDISynchronization::~MDISynchronization() {
    rt::yield();
    Release();
}

void MDISynchronization::Wait() {
    // The lock is recursive: entering twice for one object would need two releases, but Release
    // leaves only once.
    if (LOCKED) return;
    app::CriticalSection* lock = tolvane::MdiLock();
    if (lock && lock->Wait(kWaitTimeout)) {
        LOCKED = 1;
        return;
    }
    if (!reported_) {
        // Set before the report, so a manager that throws is not called again at the next timeout.
        reported_ = true;
        try {
            reportTimeout();
        } catch (...) {
            // A host's error manager that throws must not stop the window.
        }
    }
}

void MDISynchronization::Release() {
    // Cleared even when nothing is held, so the next round of notifying gets its full two seconds.
    renotifyingSince_ = 0;
    if (!LOCKED) return;
    LOCKED = 0;
    if (app::CriticalSection* lock = tolvane::MdiLock()) lock->Release();
}

bool MDISynchronization::ActiveOrMinimised() {
    const rt::WindowHandle w = rt::currentWindow();
    if (rt::getPropertyLong(w, 0, rt::prop::kActive) ||
        rt::getPropertyLong(w, 0, rt::prop::kIconize))
        return true;
    // Something else keeps the activation: after a while, let go as if it were ours.
    return renotifyingSince_ != 0 &&
           steadyNow() - renotifyingSince_ >=
               std::chrono::duration_cast<std::chrono::nanoseconds>(kRenotifyTimeout).count();
}

void MDISynchronization::Renotifying() {
    // Keeps the time of the first attempt. Were it renewed on each attempt, the limit would move
    // along and never be reached: a start at 5.0 s lets go from 7.0 s on.
    if (renotifyingSince_ == 0) renotifyingSince_ = steadyNow();
}

rt::BYTE MDISynchronization::TakeEvent() {
    // Once the close has come back, every event passes, including the close posted again below.
    if (CLOSEFLAG) return 0;
    const rt::LONG me = rt::threadNumber();
    switch (rt::event()) {
        case rt::kEventNotify: {
            rt::LONG code = 0, thread = 0, parameter = 0;
            if (!rt::notification(code, thread, parameter)) return 0;
            if (thread != me) return 0;  // another thread's notification is not ours
            switch (code) {
                case kOpen:
                    if (ActiveOrMinimised()) {
                        rt::yield();
                        Release();
                        rt::post(kOpen, 0, thread);
                        OPENFLAG = 1;
                        return 0;
                    }
                    Renotifying();
                    rt::setProperty(rt::currentWindow(), 0, rt::prop::kActive, rt::LONG{1});
                    // Asks again after activating: the lock stays held until a later notification
                    // finds the window active or minimised.
                    rt::notify(kOpen, thread, 0);
                    return 1;
                case kClose:
                    // The lock is not released here; if still held, it goes with the destructor at
                    // the latest.
                    CLOSEFLAG = 1;
                    rt::post(kClose, 0, thread);
                    return 1;
                case kGain:
                    if (ActiveOrMinimised()) {
                        Release();
                        // Lets the gain of focus posted next pass; without it that event would
                        // take the lock and start the round again.
                        GAINFLAG = 1;
                        rt::post(kGain, 0, thread);
                        return 1;
                    }
                    Renotifying();
                    rt::yield();
                    rt::setProperty(rt::currentWindow(), 0, rt::prop::kActive, rt::LONG{1});
                    rt::notify(kGain, thread, 0);
                    return 1;
                default:
                    return 0;
            }
        }
        case kOpen:
            if (OPENFLAG) {
                OPENFLAG = 0;
                return 0;
            }
            rt::notify(kOpen, 0, 0);
            return 1;
        case kGain:
            if (GAINFLAG) {
                GAINFLAG = 0;
                return 0;
            }
            // Takes the lock before notifying, so the activation that follows happens under it;
            // does nothing if this object still holds it.
            Wait();
            rt::notify(kGain, 0, 0);
            return 1;
        case kClose:
            rt::notify(kClose, 0, 0);
            return 1;
        default:
            return 0;
    }
}
