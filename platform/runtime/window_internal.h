// Internal to platform/runtime: the one state behind window.h, events.h and
// display.h (open windows, thread queues, message boxes, the clock, the display).
// Nothing outside window.cpp, events.cpp and display.cpp includes it, but for
// threads.cpp, which ends a thread's windows and queue when the thread ends.
//
// Who reads program data. A window's queues and bound variables belong to the
// thread that owns the window (they are its locals and globals, changed without
// any lock), so only that thread reads them: it formats a list's rows, an entry's
// text and a progress bar's value when it refreshes. Any other thread that
// changes a window (a property, activation, scrolling from the display) refreshes
// only what is the model's own (titles, state, headers, the selection number) and
// marks the rest stale; the owner is woken and refreshes it at its next turn: when
// its loop or message box next waits, or when it changes or redisplays the window.
// What another thread reads of program data is what the owner last sent.
//
// Invariants, all kept under State::mutex:
// - Every Window in `windows` is open; its handle is its key; handles only grow, so
//   a thread's current window is its open window with the highest handle.
// - A thread's queue holds its events in posting order; events of a closed window
//   are removed when it closes.
// - ThreadEvents::depth counts the loops and message waits running on the thread;
//   `waiting` is true only while the innermost of them waits for the condition
//   variable, with waitWindow or waitAnswer saying what it would take.
// - A control is `stale` only while its owner has not refreshed it since another
//   thread changed it; then the owner's ThreadEvents::stale is set too.
// - A thread that ended has no windows and no queue; posts to it are dropped.
// - A thread's window calls (window_calls.h) are all for its open windows: closing
//   a window, or the thread's end, takes its calls out and answers them as not run.
// - The display is never null, and display calls (except askMessage) are made with
//   the mutex held.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/display.h"
#include "platform/runtime/events.h"
#include "platform/runtime/window.h"

namespace rt::detail {

struct Control {
    int number = 0;
    const ControlDef* def = nullptr;  // null for menu entries
    const MenuDef* menu = nullptr;    // null for controls
    std::string text;
    bool hidden = false;
    bool disabled = false;
    std::vector<int> alerts;  // slot i is alerts[i-1]; 0 is a free slot
    FieldRef variable;        // entries and progress bars
    QueueBase* queue = nullptr;
    std::vector<std::string> headers;
    LONG selected = 0;
    LONG first = 1;
    int rowsInView = 10;
    LONG mouseRow = 0, mouseColumn = 0, mouseZone = kZoneNone;
    LONG value = 0, low = 0, high = 100;
    std::map<std::pair<int, int>, std::string> other;  // (property, index) -> value
    std::optional<ControlView> sentView;
    std::optional<ListView> sentList;
    bool stale = false;  // changed by another thread; the owner refreshes it
    LONG knownRows = 0;  // rows of the queue when the owner last read it
    int listener = 0;    // the queue's listener id (QueueBase::listen); 0 none
    // Controls made at run time own their structure (a drop list's format may be
    // replaced: each replacement is a new def, so a display may keep the old one).
    std::shared_ptr<const ControlDef> ownDef;
    bool readOnly = false;
    bool vscroll = false;
    int cellList = 0, cellColumn = 0;  // the list cell it sits over; 0 none
    LONG cellRow = 0;
    std::string dropShown;  // a drop list: what its variable held when last matched

    // A drop list is a list too: it shows a queue under a format and selects rows.
    bool isList() const noexcept {
        return def && (def->kind == ControlKind::List || def->kind == ControlKind::DropList);
    }
    bool isDropList() const noexcept { return def && def->kind == ControlKind::DropList; }
    bool isEntry() const noexcept { return def && def->kind == ControlKind::Entry; }
    bool isProgress() const noexcept { return def && def->kind == ControlKind::Progress; }
    const ListFormat* format() const noexcept {
        return def && def->format ? &*def->format : nullptr;
    }
};

struct Window {
    WindowHandle handle = 0;
    LONG thread = 0;
    std::shared_ptr<const WindowDef> def;
    std::string title;
    Rect normal;
    std::uint32_t geometrySet = 0;  // settings of `normal` by the program (WindowView)
    bool hidden = false, minimised = false, maximised = false;
    LONG timer = 0;
    std::int64_t due = 0;
    int focus = 0;
    std::vector<int> alerts;
    std::map<std::pair<int, int>, std::string> other;
    std::map<int, Control> controls;  // menus negative, controls positive
    std::optional<WindowView> sentView;
    LONG stateReports = 0;   // state reports taken from the display (WindowView)
    int loops = 0;           // loops of this window running now (windowStatus)
    bool loopEnded = false;  // a loop of it has ended
    int nextCreated = 0;     // the number the next control made at run time gets
    WindowHandle frame = 0;  // an MDI child: the frame it opened in (the newest then)

    Control* control(int n) {
        auto it = controls.find(n);
        return it == controls.end() ? nullptr : &it->second;
    }
};

enum class Input { None, Press, Select, DoubleClick, Header, Type, Key, Drop, Close, Answer };

// A handler registered for a window's events (events.h, registerEvent).
struct Registration {
    std::uint64_t id = 0;
    LONG event = 0;
    RegisteredHandler handler = nullptr;
    void* object = nullptr;
    WindowHandle window = 0;
    int control = 0;  // 0: any control
};

struct Pending {
    Event event;  // number, control and window; the rest for plain events
    Input input = Input::None;
    LONG row = 0;
    int column = 0;
    int key = 0;
    bool toFocus = false;  // a key the program queued: for the control focused when taken
    std::string text;
    int answerId = 0;
    int button = 0;
};

// A call a lower layer runs on a window's thread (window_calls.h).
struct WindowCall {
    WindowHandle window = 0;
    std::function<LONG()> call;
    std::function<void(bool, LONG)> done;
};

struct ThreadEvents {
    std::deque<Pending> queue;
    std::deque<WindowCall> calls;  // run before the next event, in order
    std::condition_variable cv;
    int depth = 0;
    bool waiting = false;
    WindowHandle waitWindow = 0;  // waiting in this window's loop
    int waitAnswer = 0;           // waiting for this message box
    bool stale = false;           // a window of the thread has stale controls
    bool waitCursor = false;      // the wait cursor shows over the thread's windows
};

struct OpenMessage {
    LONG thread = 0;
    int buttons = 0;
    int defaultButton = 0;
};

struct OpenPreview {
    LONG thread = 0;
    PreviewResult result;  // set when the user left it
};

struct State {
    std::mutex mutex;
    std::condition_variable idle;
    std::map<WindowHandle, std::unique_ptr<Window>> windows;
    WindowHandle nextHandle = 1;
    WindowHandle active = 0;
    std::map<LONG, std::unique_ptr<ThreadEvents>> threads;
    std::set<LONG> ended;   // threads that ended: nothing is queued for them
    std::set<LONG> ending;  // threads whose end has begun (windowStatus 4)
    std::shared_ptr<Display> display;
    bool displayInstalled = false;
    std::string clipboard;
    bool testClock = false;
    std::int64_t testNow = 0;
    std::map<int, OpenMessage> messages;
    std::map<int, OpenPreview> previews;
    int nextMessage = 1;                      // message boxes and previews share the numbers
    std::vector<Registration> registrations;  // in registration order
    std::uint64_t nextRegistration = 1;
};

State& state();
// The display used until one is installed.
std::shared_ptr<Display> nullDisplay();

// All below need the mutex held.
Window* findWindow(State& s, WindowHandle h);
ThreadEvents& threadEvents(State& s, LONG thread);
WindowHandle currentWindowOf(State& s, LONG thread);
std::int64_t now(const State& s);
WindowView viewOf(const State& s, const Window& w);
// Whether the calling thread owns w, and so may read its program data.
bool ownedHere(const Window& w) noexcept;
// Sends what changed since the last send; on another thread than the owner, only
// the model's own state, marking the rest stale and waking the owner.
void refreshWindow(State& s, Window& w);
// Sends the window's own view when it changed, without its controls (so it reads
// no queue and may run on any thread).
void refreshView(State& s, Window& w);
// The same for every window of a thread: which of them is blocked changed.
void refreshViews(State& s, LONG thread);
// The owner's refresh of all its windows (the calling thread must be `thread`).
void refreshThread(State& s, LONG thread);
// Alerted on the control or on the window.
bool alerted(const Window& w, const Control* c, int key);
// Makes row `row` visible in the list.
void showRow(Control& c, LONG row);
// An entry completed with `text`: true when the variable (or the entry) took it.
bool takeEntryText(Control& c, std::string_view text);
// The window closes: its registrations end.
void forgetRegistrations(State& s, WindowHandle h);
// The first shown cell of row `row` of a list (owner only); "" when none.
std::string firstCell(Control& c, LONG row);
// Queues p for the thread; dropped when the thread ended.
void enqueue(State& s, LONG thread, Pending p);
void setActive(State& s, WindowHandle h);

// Runs the thread's pending window calls, with the lock released around each;
// true when it ran (or answered) any. The caller holds `lock` and re-checks after.
bool runWindowCalls(std::unique_lock<std::mutex>& lock, State& s, ThreadEvents& te);
// Takes the thread's calls for window h (0: all of them) out of its queue, for
// the caller to answer as not run once it has let go of the lock.
std::vector<WindowCall> takeWindowCalls(State& s, LONG thread, WindowHandle h);
void answerNotRun(std::vector<WindowCall>& calls) noexcept;

// Runs the body of an rt::input call so that no exception leaves it: displays call
// them from their own thread, often inside a toolkit's handler where nothing could
// catch it. A failure is written to stderr and the call returns false.
template <class F>
bool guardedInput(const char* what, F&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rt::input::%s failed: %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "rt::input::%s failed\n", what);
    }
    return false;
}

// The end of a thread, for threads.cpp; each takes the mutex itself. The windows
// it still owns close, newest first; then (after its end hooks) its queue goes.
void closeThreadWindows(LONG thread) noexcept;
void forgetThread(LONG thread) noexcept;
// Makes sure the calling thread's end runs the above even when the runtime did not
// start it (defined in threads.cpp).
void guardThreadExit() noexcept;

}  // namespace rt::detail
