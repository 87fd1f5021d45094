// Thread queues, the event loop and what it does with the user's input, posting and
// notifying, the timer clock and idle detection.
#include "platform/runtime/events.h"

#include <algorithm>
#include <stdexcept>

#include "platform/runtime/threads.h"
#include "platform/runtime/window_internal.h"

namespace rt {

using detail::Control;
using detail::Input;
using detail::Pending;
using detail::State;
using detail::ThreadEvents;
using detail::Window;

namespace {

// The event each running loop of this thread handles now, innermost last. A deque,
// so that a nested loop's push leaves references to the outer events valid.
thread_local std::deque<Event> t_events;

// Fixed once at start-up from the steady clock, so setting the system's date or time does not
// shift timers. waitTurn turns due times back into clock points from this same origin.
const std::chrono::steady_clock::time_point kEpoch = std::chrono::steady_clock::now();

std::int64_t realNow() noexcept {
    using namespace std::chrono;
    // Whole hundredths of a second, rounded down: 1234 ms after kEpoch gives 123.
    return duration_cast<milliseconds>(steady_clock::now() - kEpoch).count() / 10;
}

}  // namespace

namespace detail {

// The caller holds the state's mutex. The entry is made on first use and lives behind a
// unique_ptr, so a reference to it does not depend on where the map keeps its slot.
ThreadEvents& threadEvents(State& s, LONG thread) {
    auto& slot = s.threads[thread];
    if (!slot) slot = std::make_unique<ThreadEvents>();
    return *slot;
}

std::int64_t now(const State& s) {
    return s.testClock ? s.testNow : realNow();
}

// The caller holds the state's mutex. The wake-up goes out whatever the thread waits for; a loop
// that finds the record is not for it simply waits again.
void enqueue(State& s, LONG thread, Pending p) {
    if (s.ended.count(thread)) return;  // nobody will ever take it
    ThreadEvents& te = threadEvents(s, thread);
    te.queue.push_back(std::move(p));
    te.cv.notify_all();
}

}  // namespace detail

namespace {

// A timer of 0 means none. Both sides are in hundredths on the clock that now() picks, so the test
// clock drives timers too.
bool timerDue(const State& s, const Window& w) {
    return w.timer > 0 && detail::now(s) >= w.due;
}

// A record for window 0 goes to whichever loop looks first; one for another window stays queued
// for that window's loop. With records for windows 3 and 5 queued, the loop of 5 takes the second
// and leaves the first. Answers are left for the message box or preview that waits for them.
bool forLoop(const Pending& p, WindowHandle h) {
    return p.input != Input::Answer && (p.event.window == h || p.event.window == 0);
}

// Whether the thread's innermost wait could take something now (a stale window
// to refresh counts: the thread is about to wake for it).
bool deliverable(State& s, const ThreadEvents& te) {
    if (te.stale || !te.calls.empty()) return true;
    // While the thread waits for an answer, other events and due timers stay where they are, so
    // they do not make it busy.
    if (te.waitAnswer) {
        return std::any_of(te.queue.begin(), te.queue.end(), [&](const Pending& p) {
            return p.input == Input::Answer && p.answerId == te.waitAnswer;
        });
    }
    if (std::any_of(te.queue.begin(), te.queue.end(),
                    [&](const Pending& p) { return forLoop(p, te.waitWindow); }))
        return true;
    // A window that is gone counts as something to do: the loop will wake, find it missing and
    // return.
    Window* w = detail::findWindow(s, te.waitWindow);
    return !w || timerDue(s, *w);
}

// A thread outside any loop with a window open is running the procedure around
// that window: opening it, or finishing after its loop ended.
bool ownsWindow(const State& s, LONG thread) {
    return std::any_of(s.windows.begin(), s.windows.end(),
                       [&](const auto& w) { return w.second->thread == thread; });
}

bool allIdle(State& s, LONG caller) {
    for (auto& [n, te] : s.threads) {
        if (n == caller) continue;  // it waits here, so it runs no loop now
        // Inside a loop a thread is idle when it sleeps with nothing to take. The second test is
        // needed because `waiting` stays true between a notify and the moment the thread gets the
        // lock back: a record queued in that gap already shows in deliverable. Outside any loop, a
        // thread counts as busy as long as it has a window open.
        if (te->depth > 0 ? (!te->waiting || deliverable(s, *te)) : ownsWindow(s, n)) return false;
    }
    return true;
}

// Blocks until something may have changed for the waiter; the caller re-checks.
void waitTurn(std::unique_lock<std::mutex>& lock, State& s, ThreadEvents& te,
              const Window* timerOf) {
    // Set under the lock, which the wait releases as it goes to sleep, so waitIdle cannot see
    // `waiting` true while this thread is still working.
    te.waiting = true;
    s.idle.notify_all();
    // With the test clock running, real time says nothing about when a timer is due, so the sleep
    // has no deadline and TestClock::advance does the waking.
    if (timerOf && timerOf->timer > 0 && !s.testClock) {
        // One hundredth past the due time, so that the timer is due when the wait runs out: due
        // 123 sleeps until 1240 ms after kEpoch, when realNow gives 124.
        const auto at = kEpoch + std::chrono::milliseconds((timerOf->due + 1) * 10);
        te.cv.wait_until(lock, at);
    } else {
        te.cv.wait(lock);
    }
    te.waiting = false;
}

Event eventFor(const Window& w, LONG number, LONG control, int key) {
    Event e;
    e.number = number;
    e.control = control;
    e.window = w.handle;
    e.keyCode = key;
    return e;
}

// An alerted key: the pre-alert event, then the alert event.
void alertEvents(std::vector<Event>& out, const Window& w, LONG control, int key) {
    out.push_back(eventFor(w, kEventPreAlertKey, control, key));
    out.push_back(eventFor(w, kEventAlertKey, control, key));
}

void pressed(State& s, Window& w, Control& c, int key, std::vector<Event>& out) {
    // Tested here as well as in apply, because the Enter key reaches the default button through
    // the window's controls without passing apply's own test.
    if (c.disabled || c.hidden) return;
    StdAction action = StdAction::None;
    if (c.menu) {
        if (c.menu->kind != MenuKind::Item) return;
        action = c.menu->action;
    } else if (c.def) {
        action = c.def->action;
    }
    // Close becomes an event, so the program's handler decides what happens. Any other standard
    // action goes straight to the display, under the lock, and the program gets no event for it.
    if (action == StdAction::Close) {
        out.push_back(eventFor(w, kEventCloseWindow, 0, key));
    } else if (action != StdAction::None) {
        s.display->standardAction(w.handle, action);
    } else {
        out.push_back(eventFor(w, kEventAccepted, c.number, key));
    }
}

// Returns false and changes nothing when the list has no queue or no rows. Otherwise the row is
// clamped: in a list of 5 rows, row 0 selects 1 and row 9 selects 5.
bool selectRow(Control& c, LONG row) {
    const LONG total = c.queue ? c.queue->records() : 0;
    if (total == 0) return false;
    c.selected = std::clamp<LONG>(row, 1, total);
    c.mouseRow = c.selected;
    c.mouseColumn = 0;
    c.mouseZone = kZoneRows;
    detail::showRow(c, c.selected);
    return true;
}

// Turns one queued record into the events the loop delivers (none, one or more),
// changing the model as the user's action does.
std::vector<Event> apply(State& s, Window& w, Pending& p) {
    std::vector<Event> out;
    if (p.input == Input::None) {
        // A posted event may carry window 0; it takes the window of the loop that picked it up, so
        // the handler sees a real handle.
        p.event.window = w.handle;
        out.push_back(std::move(p.event));
        return out;
    }
    if (p.input == Input::Close) {
        out.push_back(eventFor(w, kEventCloseWindow, 0, 0));
        return out;
    }
    if (p.input == Input::Key && p.event.control == 0) {  // a key on the window itself
        if (detail::alerted(w, nullptr, p.key)) {
            alertEvents(out, w, 0, p.key);
        } else if (p.key == kKeyEnter) {
            // The resulting event names the default button, not the window or the control that had
            // the key.
            for (auto& [n, d] : w.controls)
                if (d.def && d.def->isDefault) pressed(s, w, d, kKeyEnter, out);
        }
        return out;
    }
    Control* c = w.control(p.event.control);
    // The input call tested this when it queued the record, but events handled since may have
    // destroyed, disabled or hidden the control; the act is then dropped without an event.
    if (!c || c->disabled || c->hidden) return out;
    switch (p.input) {
        case Input::Press:
            pressed(s, w, *c, p.key, out);
            break;
        case Input::Select:
            if (c->isList() && selectRow(*c, p.row))
                out.push_back(eventFor(w, kEventNewSelection, c->number, p.key));
            break;
        case Input::DoubleClick:
            if (!c->isList() || !selectRow(*c, p.row)) break;
            out.push_back(eventFor(w, kEventNewSelection, c->number, kKeyMouseLeft2));
            if (detail::alerted(w, c, kKeyMouseLeft2)) {
                alertEvents(out, w, c->number, kKeyMouseLeft2);
            } else {
                out.push_back(eventFor(w, kEventAccepted, c->number, kKeyMouseLeft2));
            }
            break;
        case Input::Header:
            if (!c->isList()) break;
            // The mouse state is set before the alert test, so it holds for the alert events and
            // also when the key is not alerted.
            c->mouseRow = 0;
            c->mouseColumn = p.column;
            c->mouseZone = kZoneHeader;
            if (detail::alerted(w, c, p.key)) alertEvents(out, w, c->number, p.key);
            break;
        case Input::Type:
            if (detail::takeEntryText(*c, p.text)) {
                out.push_back(eventFor(w, kEventAccepted, c->number, 0));
            } else {
                // The variable has not changed, so its view would equal the one last sent;
                // forgetting that one makes the refresh below send it again.
                c->sentView.reset();  // show the variable again over the refused text
                out.push_back(eventFor(w, kEventRejected, c->number, 0));
            }
            // Shown at once, so that what other threads read of the entry is the
            // variable as it now is.
            detail::refreshWindow(s, w);
            break;
        case Input::Key:
            if (detail::alerted(w, c, p.key)) {
                alertEvents(out, w, c->number, p.key);
            } else if (p.key == kKeyEnter) {
                for (auto& [n, d] : w.controls)
                    if (d.def && d.def->isDefault) pressed(s, w, d, kKeyEnter, out);
            }
            break;
        case Input::Drop: {
            Event e = eventFor(w, kEventDrop, c->number, 0);
            e.text = std::move(p.text);
            out.push_back(std::move(e));
            break;
        }
        default:
            break;
    }
    return out;
}

}  // namespace

// Each round takes one record from the thread's queue under the lock, turns it into events with
// apply, and hands these to the handler with the lock released. The handler may therefore post
// events, open windows or run a nested loop. Returns at once when the window is not open or
// belongs to another thread.
void runEventLoop(WindowHandle h, const EventHandler& handler) {
    State& s = detail::state();
    const LONG me = threadNumber();
    {
        std::lock_guard lock(s.mutex);
        Window* w = detail::findWindow(s, h);
        if (!w || w->thread != me) return;
        ++w->loops;
        ++detail::threadEvents(s, me).depth;
    }
    // A slot for this loop's events, overwritten for each one. A nested loop pushes its own and
    // pops it on leaving, so currentEvent then gives the outer event again.
    t_events.emplace_back();
    struct Leave {
        State& s;
        LONG me;
        WindowHandle h;
        // Runs on every way out, including an exception from the handler. It takes the mutex
        // itself, which works because the loop's own lock sits in an inner scope and is gone by
        // then.
        ~Leave() {
            t_events.pop_back();
            std::lock_guard lock(s.mutex);
            // The handler may have closed the window, so it is looked up again.
            if (Window* w = detail::findWindow(s, h)) {
                --w->loops;
                w->loopEnded = true;
            }
            --detail::threadEvents(s, me).depth;
            s.idle.notify_all();
        }
    } leave{s, me, h};

    // For example, a double-click on an alerted list gives three: new selection, pre-alert key and
    // alert key. All are delivered before the queue is looked at again.
    std::deque<Event> ready;  // events of one input, delivered one after another
    for (;;) {
        if (ready.empty()) {
            std::unique_lock lock(s.mutex);
            ThreadEvents& te = detail::threadEvents(s, me);
            for (;;) {
                if (detail::runWindowCalls(lock, s, te)) continue;  // lower layers' calls first
                // Looked up afresh in each round, because the lock is released while waiting and
                // the window may have closed meanwhile.
                Window* w = detail::findWindow(s, h);
                if (!w) return;
                auto it = std::find_if(te.queue.begin(), te.queue.end(),
                                       [h](const Pending& p) { return forLoop(p, h); });
                if (it != te.queue.end()) {
                    Pending p = std::move(*it);
                    te.queue.erase(it);
                    for (Event& e : apply(s, *w, p)) ready.push_back(std::move(e));
                    if (!ready.empty()) break;
                    // The record gave no event, for instance because its control is disabled by
                    // now; look for the next one.
                    continue;
                }
                // Reached when no record for this loop is queued, so waiting input goes before the
                // timer.
                if (timerDue(s, *w)) {
                    // Counted from now and not from the old due time, so missed ticks merge into
                    // one: with timer 100 and due 500, a loop that gets here at 730 delivers one
                    // event and is next due at 830.
                    w->due = detail::now(s) + w->timer;
                    ready.push_back(eventFor(*w, kEventTimer, 0, 0));
                    break;
                }
                detail::refreshThread(s, me);
                // Tells deliverable which window this wait is for, so that waitIdle can judge from
                // another thread whether it would wake.
                te.waitWindow = h;
                waitTurn(lock, s, te, w);
                te.waitWindow = 0;
            }
        }
        Event e = std::move(ready.front());
        ready.pop_front();
        // An event without a key leaves the last key code in place.
        if (e.keyCode) setKeyCode(e.keyCode);
        t_events.back() = e;
        const LoopAction a = handler(t_events.back());
        // Events of the same input still in `ready` are dropped with the loop.
        if (a == LoopAction::Break || !isOpen(h)) return;
        // A close event ends the loop when the handler returns Continue; to stay open, the handler
        // must return an action other than Continue and Break.
        if (e.number == kEventCloseWindow && a == LoopAction::Continue) return;
    }
}

// Outside any loop this is an empty event. Inside one, the reference is to the loop's slot, whose
// content changes with the next event, so copy what must last longer.
const Event& currentEvent() noexcept {
    static const Event none;
    return t_events.empty() ? none : t_events.back();
}
LONG event() noexcept {
    return currentEvent().number;
}
LONG field() noexcept {
    return currentEvent().control;
}
LONG accepted() noexcept {
    const Event& e = currentEvent();
    return e.number == kEventAccepted ? e.control : 0;
}
bool notification(LONG& code, LONG& thread, LONG& parameter) noexcept {
    const Event& e = currentEvent();
    // The flag tells an event sent by notify from one that post made with the same number and no
    // data. On false the three arguments are left untouched.
    if (e.number != kEventNotify || !e.hasNotification) return false;
    code = e.notifyCode;
    thread = e.notifyThread;
    parameter = e.notifyParameter;
    return true;
}

void post(LONG eventNumber, LONG control, LONG thread) {
    const LONG target = thread ? thread : threadNumber();
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    Pending p;
    p.event.number = eventNumber;
    p.event.control = control;
    // The window is fixed at posting time: if the target opens another window before taking the
    // event, it waits for the loop of the earlier one.
    p.event.window = detail::currentWindowOf(s, target);
    detail::enqueue(s, target, std::move(p));
}

void postToWindow(WindowHandle w, LONG eventNumber, LONG control) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    Window* win = detail::findWindow(s, w);
    if (!win) return;
    Pending p;
    p.event.number = eventNumber;
    p.event.control = control;
    p.event.window = w;
    detail::enqueue(s, win->thread, std::move(p));
}

void notify(LONG code, LONG thread, LONG parameter) {
    const LONG me = threadNumber();
    const LONG target = thread ? thread : me;
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    Pending p;
    p.event.number = kEventNotify;
    p.event.window = detail::currentWindowOf(s, target);
    p.event.hasNotification = true;
    p.event.notifyCode = code;
    // The handler reads the sender here, not the target, so it knows whom to answer.
    p.event.notifyThread = me;
    p.event.notifyParameter = parameter;
    detail::enqueue(s, target, std::move(p));
}

std::int64_t clockNow() noexcept {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    return detail::now(s);
}

TestClock::TestClock() {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    if (s.testClock) throw std::logic_error("a test clock is already running");
    // Starts from the real time, so due times set before the test clock began keep their meaning.
    s.testNow = realNow();
    s.testClock = true;
}

TestClock::~TestClock() {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    s.testClock = false;
    // Threads that went to sleep under the test clock have no deadline; this wakes them to wait
    // again with a real one, without which their timers would not fire until some other event
    // came.
    for (auto& [n, te] : s.threads) te->cv.notify_all();
}

void TestClock::advance(std::int64_t hundredths) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    if (hundredths > 0) s.testNow += hundredths;
    // A waitIdle called right after this does not return early: deliverable compares due times
    // with the new time even before the sleeping threads have run.
    for (auto& [n, te] : s.threads) te->cv.notify_all();
}

bool waitIdle(std::chrono::milliseconds timeout) {
    const LONG me = threadNumber();
    State& s = detail::state();
    std::unique_lock lock(s.mutex);
    // The condition is tested before the first sleep, so an idle runtime returns true at once;
    // false means the timeout passed first. The calling thread's own queue is not looked at.
    return s.idle.wait_for(lock, timeout, [&] { return allIdle(s, me); });
}

// The input calls of display.h: they check what they can at once and queue the rest
// for the owning thread's loop, which applies it when it takes the record.
namespace input {
namespace {

// Tests the window, then the control, then the caller's own `check`, all under one lock, and
// queues the record if they pass. True means queued, not yet applied: the owning thread's apply
// tests the control again.
template <class F>
bool withControl(const char* what, WindowHandle h, int control, F&& check, Pending p) noexcept {
    return detail::guardedInput(what, [&] {
        State& s = detail::state();
        std::lock_guard lock(s.mutex);
        Window* w = detail::findWindow(s, h);
        if (!w) return false;
        if (detail::currentWindowOf(s, w->thread) != h) return false;  // a later window blocks it
        if (control != 0) {  // 0: the window itself, for keys and close requests
            Control* c = w->control(control);
            if (!c || c->disabled || c->hidden || !check(*c)) return false;
        }
        p.event.window = h;
        p.event.control = control;
        detail::enqueue(s, w->thread, std::move(p));
        return true;
    });
}

Pending record(Input kind) {
    Pending p;
    p.input = kind;
    return p;
}

}  // namespace

bool press(WindowHandle w, int control) noexcept {
    Pending p = record(Input::Press);
    p.key = kKeyMouseLeft;
    // withControl reads control 0 as the window itself, so it is refused here.
    return control != 0 &&
           withControl(
               "press", w, control,
               [](const Control& c) { return c.def || (c.menu && c.menu->kind == MenuKind::Item); },
               std::move(p));
}

bool selectRow(WindowHandle w, int list, LONG row, int keyCode) noexcept {
    Pending p = record(Input::Select);
    // Queued as given; selectRow above clamps it when the loop takes the record, against the
    // number of rows at that time.
    p.row = row;
    p.key = keyCode;
    return withControl(
        "selectRow", w, list, [](const Control& c) { return c.isList(); }, std::move(p));
}

bool doubleClickRow(WindowHandle w, int list, LONG row) noexcept {
    Pending p = record(Input::DoubleClick);
    p.row = row;
    return withControl(
        "doubleClickRow", w, list, [](const Control& c) { return c.isList(); }, std::move(p));
}

bool clickHeader(WindowHandle w, int list, int column, int keyCode) noexcept {
    Pending p = record(Input::Header);
    p.column = column;
    p.key = keyCode;
    return withControl(
        "clickHeader", w, list, [](const Control& c) { return c.isList(); }, std::move(p));
}

bool typeText(WindowHandle w, int entry, std::string text) noexcept {
    Pending p = record(Input::Type);
    p.text = std::move(text);
    return withControl(
        "typeText", w, entry, [](const Control& c) { return c.isEntry(); }, std::move(p));
}

bool pressKey(WindowHandle w, int control, int keyCode) noexcept {
    Pending p = record(Input::Key);
    p.key = keyCode;
    return withControl(
        "pressKey", w, control, [](const Control&) { return true; }, std::move(p));
}

bool drop(WindowHandle w, int control, std::string text) noexcept {
    Pending p = record(Input::Drop);
    p.text = std::move(text);
    return control != 0 &&
           withControl(
               "drop", w, control, [](const Control&) { return true; }, std::move(p));
}

bool closeRequest(WindowHandle w) noexcept {
    return withControl(
        "closeRequest", w, 0, [](const Control&) { return true; }, record(Input::Close));
}

// Unlike the acts above, this does not ask whether a later window blocks this one. The window
// becomes active at once, while the event waits in the queue for a loop of that window.
bool activate(WindowHandle h) noexcept {
    return detail::guardedInput("activate", [&] {
        State& s = detail::state();
        std::lock_guard lock(s.mutex);
        Window* w = detail::findWindow(s, h);
        if (!w) return false;
        detail::setActive(s, h);
        Pending p;
        p.event.number = kEventGainFocus;
        p.event.window = h;
        detail::enqueue(s, w->thread, std::move(p));
        return true;
    });
}

}  // namespace input

}  // namespace rt
