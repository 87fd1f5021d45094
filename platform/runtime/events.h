// Events: their numbers, each thread's event queue, the event loop of a window,
// posting and notifying between threads, and the clock that drives window timers.
// Windows, controls and properties are window.h's; what the user did reaches the
// queues through display.h's input calls.
//
// Event numbers. 1, 15, 16, 19, 513, 514, 515, 518, 522 and 523 are the runtime's
// fixed numbers; 3 (new selection) and 4 (rejected) are ours. Any other number may
// be posted and is delivered as it is (such as 547 and 564, which programs post to
// themselves).
//
// Queues and loops. Every thread has one queue, in posting order. An event belongs
// to a window (or to none, when it was posted to a thread without a window). The
// loop of window w takes, in order, the first queued event of w or of no window;
// events of the thread's other windows stay queued until their own loop runs
// again. A procedure that runs from inside an event handler opens its own window
// and loop on the same thread; when that loop ends, the outer loop goes on with
// its events, which waited meanwhile, and the accessors below again describe the
// outer loop's event.
//
// Opening a window queues 515 (open window) and then 518 (gain focus) for it.
//
// Timers. A window's timer (property 7C86h) is in hundredths of a second. When it
// is due and the window's loop has no other event to deliver, the loop delivers
// 523 and the timer is due again one period later; ticks missed meanwhile (a
// nested loop was running, or the clock jumped) are not made up. Tests install a
// TestClock, so that timers advance only when the test says so.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/runtime/types.h"

namespace rt {

using WindowHandle = LONG;  // small numbers from 1, never reused; 0 is no window

// Event numbers.
inline constexpr LONG kEventAccepted = 1;       // a control was accepted (button, entry, menu item)
inline constexpr LONG kEventNewSelection = 3;   // a list row was selected
inline constexpr LONG kEventRejected = 4;       // an entry's text did not read under its picture
inline constexpr LONG kEventAlertKey = 15;      // an alerted key was pressed
inline constexpr LONG kEventPreAlertKey = 16;   // an alerted key is about to be handled
inline constexpr LONG kEventDrop = 19;          // text was dropped on a control
inline constexpr LONG kEventCloseWindow = 513;  // 201h
inline constexpr LONG kEventCloseDown = 514;    // 202h: the session ends
inline constexpr LONG kEventOpenWindow = 515;   // 203h
inline constexpr LONG kEventGainFocus = 518;    // 206h
inline constexpr LONG kEventNotify = 522;       // 20Ah: a notification arrived
inline constexpr LONG kEventTimer = 523;        // 20Bh

// Key codes as programs compare them (KEYCODE).
inline constexpr int kKeyMouseLeft2 = 5;  // left double-click
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEsc = 27;
inline constexpr int kKeyInsert = 45;
inline constexpr int kKeyDelete = 46;
inline constexpr int kKeyMouseLeft = 0x81;  // plain left click
inline constexpr int kKeyShiftMouseLeft = 0x101;
inline constexpr int kKeyCtrlMouseLeft = 0x201;
inline constexpr int kKeyShiftTab = 265;

struct Event {
    LONG number = 0;
    LONG control = 0;              // 0 for a window event
    WindowHandle window = 0;       // the window it was delivered to
    int keyCode = 0;               // the key or click behind it; 0 when none
    std::string text;              // the dropped text of kEventDrop
    bool hasNotification = false;  // kEventNotify sent with notify()
    LONG notifyCode = 0, notifyThread = 0, notifyParameter = 0;
};

// What a handler tells the loop after an event.
//   Continue: go on; after 513 (close window) the loop ends.
//   Cycle:    go on, skipping what the loop would do after the event (513 then
//             does not end the loop).
//   Break:    end the loop now.
enum class LoopAction { Continue, Cycle, Break };
using EventHandler = std::function<LoopAction(const Event&)>;

// Runs the loop of window w on the calling thread (which must own w) until the
// handler ends it or w is closed. The loop never closes w itself: its owner does.
// Before each wait, the loop brings the display up to date with every window of
// the thread. Returns at once when w is not open or belongs to another thread.
// When one input gives several events (pre-alert then alert) and the loop ends
// between them, the rest are dropped.
void runEventLoop(WindowHandle w, const EventHandler& handler);

// The event being handled by the calling thread's innermost loop (an empty event,
// number 0, outside any loop).
const Event& currentEvent() noexcept;
LONG event() noexcept;     // its number
LONG field() noexcept;     // its control
LONG accepted() noexcept;  // its control when it is kEventAccepted, else 0
// The notification of the current event: true and the three values when it is a
// kEventNotify sent with notify(); false (values untouched) otherwise.
bool notification(LONG& code, LONG& thread, LONG& parameter) noexcept;

// Posts an event to thread `thread` (0: the calling thread), for the window that is
// that thread's current window now. Never waits.
void post(LONG eventNumber, LONG control = 0, LONG thread = 0);
// Posts an event to window w (on its owning thread); nothing when w is not open.
void postToWindow(WindowHandle w, LONG eventNumber, LONG control = 0);
// Posts kEventNotify to thread `thread` (0: the calling thread), carrying the code,
// the calling thread's number and the parameter.
void notify(LONG code, LONG thread = 0, LONG parameter = 0);

// A key press the program queues for window w: taken after the events already
// queued for the thread, and then handled as if typed on the control that has the
// focus at that moment (on the window when none has): alerted there, it gives the
// pre-alert and alert events; Enter not alerted presses the default button; any
// other key does nothing (an unalerted Tab does not move the focus). Nothing when
// w is not open. Any thread may call it.
void queueKeyPress(WindowHandle w, int keyCode);

// Registered handlers. A handler is registered for one event number of window w,
// on one control or (control 0) on any control and the window itself, with the
// object it is called with. Every loop that delivers an event of w (runEventLoop,
// whoever runs it: a window manager, an edit-in-place manager, a dialog) first
// calls the matching handlers in registration order, each with currentEvent() set
// to the event; the level each returns decides what follows:
//   0 (and any level but 3 and 5)  go on: the next handler, then the loop's own
//                                  handling of the event;
//   5                              handled: the rest, and the loop's own handling,
//                                  are skipped (as a handler's Cycle);
//   3                              the loop ends now.
// Registering the same handler, object, event, window and control again keeps
// the one registration. Registrations end when w closes (a handler never runs
// after), or when unregistered; unregistering inside a handler, any handler
// included, takes effect at once: a handler that is no longer registered is not
// called, even for the event being handled. Registering on a closed window does
// nothing. Registrations belong to the thread that owns w; call these there.
using RegisteredHandler = int (*)(void* object);
void registerEvent(LONG eventNumber, RegisteredHandler handler, void* object, WindowHandle w,
                   int control = 0);
void unregisterEvent(LONG eventNumber, RegisteredHandler handler, void* object, WindowHandle w,
                     int control = 0);
// A handler that calls a member function of the object (its result is the level):
//   rt::registerEvent(rt::kEventAccepted, &rt::methodHandler<Filter, &Filter::onAccepted>,
//                     this, window);
template <class T, auto Method>
int methodHandler(void* object) {
    return static_cast<int>((static_cast<T*>(object)->*Method)());
}

// The clock of window timers, in hundredths of a second.
std::int64_t clockNow() noexcept;

// While one exists, the clock stands still except when advanced. One at a time: a
// second one throws std::logic_error.
class TestClock {
public:
    TestClock();
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;
    void advance(std::int64_t hundredths);
};

// For tests and scripted users: waits until every other thread is idle, and false
// when that did not happen within `timeout`. A thread running an event loop (or
// waiting for a message box) is idle while it waits with nothing it could take
// now; any other thread is idle when it has no window open (otherwise it is
// running the procedure around its window, before or after the window's loop).
bool waitIdle(std::chrono::milliseconds timeout);

}  // namespace rt
