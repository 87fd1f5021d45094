// The installed display, message boxes, the clipboard, and the input calls that
// change view state directly (geometry, scrolling, answers).
#include "platform/runtime/display.h"

#include <algorithm>
#include <utility>

#include "platform/runtime/threads.h"
#include "platform/runtime/window_internal.h"

namespace rt {

using detail::Control;
using detail::Pending;
using detail::State;
using detail::Window;

namespace {

// Shows nothing; answers every message box with its default button.
class NullDisplay final : public Display {
public:
    void windowOpened(WindowHandle, std::shared_ptr<const WindowDef>, LONG,
                      const WindowView&) override {}
    void windowChanged(WindowHandle, const WindowView&) override {}
    void controlChanged(WindowHandle, int, const ControlView&) override {}
    void listChanged(WindowHandle, int, const ListView&) override {}
    void windowClosed(WindowHandle) override {}
    void standardAction(WindowHandle, StdAction) override {}
    void clipboardChanged(const std::string&) override {}
    // Answers from inside the call, which locks the state's mutex again; message() therefore calls
    // askMessage unlocked. The answer is already queued when message() begins to wait.
    void askMessage(const MessageRequest& r) override { input::answer(r.id, r.defaultButton); }
    void showPreview(const PreviewRequest& r) override {
        // Hands back the settings it was given, so the program sees them unchanged.
        input::previewClosed(r.id, {PreviewOutcome::Closed, r.settings});
    }
    void printPages(std::shared_ptr<const ReportPages>) override {}
};

}  // namespace

// Gives the rest of the runtime a display that shows nothing, without exposing the class.
std::shared_ptr<Display> detail::nullDisplay() {
    return std::make_shared<NullDisplay>();
}

namespace {

// The display that showed them goes away: every message box still waiting is
// answered with its default button, every preview as left unchanged, so that no
// thread waits on a display that is gone.
void answerPending(State& s) {
    // The caller holds the state's mutex. Entries are cleared after the loop rather than inside
    // it, and a late answer for one of them then finds no box and is refused.
    for (auto& [id, m] : s.messages) {
        Pending p;
        p.input = detail::Input::Answer;
        p.answerId = id;
        p.button = m.defaultButton;
        detail::enqueue(s, m.thread, std::move(p));
    }
    s.messages.clear();
    for (auto& [id, v] : s.previews) {
        if (v.thread == 0) continue;  // answered; its thread has yet to take it
        Pending p;
        p.input = detail::Input::Answer;
        p.answerId = id;
        // Setting the thread to 0 marks the preview as answered. The entry stays because preview()
        // reads its result there, and that result was filled in beforehand as closed with the
        // original settings.
        detail::enqueue(s, std::exchange(v.thread, 0), std::move(p));
    }
}

}  // namespace

std::shared_ptr<Display> installDisplay(std::shared_ptr<Display> display) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    // Holds the replaced display past the end of the lock, so the assignment below cannot run its
    // destructor while the mutex is held.
    std::shared_ptr<Display> old = s.display;
    s.display = display ? std::move(display) : std::make_shared<NullDisplay>();
    // Set even when null was passed, so choosing the null display on purpose also keeps
    // installDefaultDisplay from replacing it.
    s.displayInstalled = true;
    // Installing the same display again leaves its open boxes waiting, since it can still answer
    // them.
    if (s.display != old) answerPending(s);
    return old;
}

bool installDefaultDisplay(std::shared_ptr<Display> display) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    // A null display is refused without setting the flag, so a later default can still be
    // installed.
    if (s.displayInstalled || !display) return false;
    s.display = std::move(display);
    s.displayInstalled = true;
    return true;
}

std::shared_ptr<Display> installedDisplay() {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    return s.display;
}

namespace {

// Waits on the calling thread `me`, with the lock held, for the answer with this id;
// the thread's other events wait meanwhile, but its windows still redraw what other
// threads left stale.
int awaitAnswer(State& s, detail::ThreadEvents& te, std::unique_lock<std::mutex>& lock, int id,
                LONG me) {
    // The mutex stays held from the search to the wait, which releases it in one step, so an
    // answer cannot slip in between unnoticed. A wake-up for something else just goes round again.
    for (;;) {
        if (detail::runWindowCalls(lock, s, te)) continue;
        // Searches the whole queue, not just its front, and takes out the one matching entry.
        // Events queued before it keep their places for the loop to handle later.
        auto it = std::find_if(te.queue.begin(), te.queue.end(), [&](const Pending& p) {
            return p.input == detail::Input::Answer && p.answerId == id;
        });
        if (it != te.queue.end()) {
            // Copied first, because erasing the entry ends the life of what the iterator points
            // to.
            const int answer = it->button;
            te.queue.erase(it);
            return answer;
        }
        if (te.stale) detail::refreshThread(s, me);
        // Both marks are set under the lock before idle is notified, so a thread woken by it sees
        // this one as waiting, and for which answer.
        te.waitAnswer = id;
        te.waiting = true;
        s.idle.notify_all();
        te.cv.wait(lock);
        te.waiting = false;
        te.waitAnswer = 0;
    }
}

}  // namespace

int message(std::string_view text, std::string_view caption, int buttons, int defaultButton,
            Icon icon) {
    constexpr int kAll = kButtonOk | kButtonYes | kButtonNo | kButtonCancel;
    // Drops bits that are not buttons; if nothing is left the box offers OK, so there is always
    // something to answer with.
    buttons &= kAll;
    if (buttons == 0) buttons = kButtonOk;
    // The default must be exactly one of the offered buttons. d & (d - 1) is nonzero when more
    // than one bit is set. With buttons 6 and default 8 the two share no bit, so the default
    // becomes 6 & -6 = 2.
    if ((defaultButton & buttons) == 0 || (defaultButton & (defaultButton - 1)) != 0)
        defaultButton = buttons & -buttons;  // the lowest button offered

    const LONG me = threadNumber();
    State& s = detail::state();
    std::unique_lock lock(s.mutex);
    MessageRequest r;
    // Boxes and previews draw their ids from the same counter, so awaitAnswer can match on the id
    // alone.
    r.id = s.nextMessage++;
    r.thread = me;
    r.owner = detail::currentWindowOf(s, me);
    r.text = std::string(text);
    r.caption = std::string(caption);
    r.buttons = buttons;
    r.defaultButton = defaultButton;
    r.icon = icon;
    // Must be entered before the display is asked: an answer given inside askMessage would
    // otherwise find no box, be refused, and leave this thread waiting.
    s.messages[r.id] = {me, buttons, defaultButton};
    detail::ThreadEvents& te = detail::threadEvents(s, me);
    // Stays raised while the box waits and is lowered after the answer, with idle notified so that
    // threads waiting on it look again.
    ++te.depth;
    detail::refreshThread(s, me);  // the box shows over the windows as they are now
    // The copy keeps the display alive during the unlocked call even if another thread installs a
    // new one. In that case the default answer has already been queued, and a later one from the
    // old display is refused.
    std::shared_ptr<Display> display = s.display;
    lock.unlock();
    display->askMessage(r);
    lock.lock();
    const int answer = awaitAnswer(s, te, lock, r.id, me);
    --te.depth;
    s.idle.notify_all();
    return answer;
}

PreviewResult preview(std::shared_ptr<const ReportPages> pages, const PreviewSettings& settings,
                      bool allowUserZoom, std::string_view title) {
    const LONG me = threadNumber();
    State& s = detail::state();
    std::unique_lock lock(s.mutex);
    PreviewRequest r;
    r.id = s.nextMessage++;
    r.thread = me;
    r.owner = detail::currentWindowOf(s, me);
    r.pages = std::move(pages);
    r.settings = settings;
    r.allowUserZoom = allowUserZoom;
    r.title = std::string(title);
    // Filled in advance with the outcome for a display that goes away, so answerPending has just
    // to wake the thread.
    s.previews[r.id] = {me, {PreviewOutcome::Closed, settings}};
    detail::ThreadEvents& te = detail::threadEvents(s, me);
    ++te.depth;
    detail::refreshThread(s, me);
    std::shared_ptr<Display> display = s.display;
    lock.unlock();
    display->showPreview(r);
    lock.lock();
    // The returned button means nothing for a preview; what the user did is in the entry's result,
    // which previewClosed stores before it queues the answer.
    awaitAnswer(s, te, lock, r.id, me);
    PreviewResult result = s.previews[r.id].result;
    // The entry is removed here, by the thread that waited for it, and not when the answer
    // arrives.
    s.previews.erase(r.id);
    --te.depth;
    s.idle.notify_all();
    return result;
}

void printPages(std::shared_ptr<const ReportPages> pages) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    // Called with the mutex held, unlike askMessage and showPreview. The display must not call
    // back from here into functions that take the same lock.
    s.display->printPages(std::move(pages));
}

void setWaitCursor(bool on) {
    const LONG me = threadNumber();
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    // The flag is kept for each thread, and the display hears about changes alone: setting it on
    // twice sends one call.
    bool& shown = detail::threadEvents(s, me).waitCursor;
    if (shown == on) return;
    shown = on;
    s.display->waitCursor(me, on);
}

bool waitCursorShown(LONG thread) {
    const LONG n = thread ? thread : threadNumber();
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    // Thread 0 stands for the caller. A thread without an entry reads as not showing the cursor.
    const auto it = s.threads.find(n);
    return it != s.threads.end() && it->second->waitCursor;
}

std::string clipboard() {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    return s.clipboard;
}

void setClipboard(std::string_view text) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    s.clipboard = std::string(text);
    // The program's change is passed on to the display. The reverse path, input::clipboardChanged,
    // stores the text without telling the display, which is where it came from.
    s.display->clipboardChanged(s.clipboard);
}

namespace input {

namespace {
// Finds the window and applies a change the display reported, all under one lock. False means that
// no such window was found; a change that decides to do nothing still gives true.
template <class F>
bool changeWindow(const char* what, WindowHandle h, F&& change) noexcept {
    return detail::guardedInput(what, [&] {
        State& s = detail::state();
        std::lock_guard lock(s.mutex);
        Window* w = detail::findWindow(s, h);
        if (!w) return false;
        change(*w);
        w->sentView = detail::viewOf(s, *w);  // the display reported it: nothing to send back
        return true;
    });
}
}  // namespace

bool moved(WindowHandle h, Rect r, std::uint32_t basis) noexcept {
    return changeWindow("moved", h, [&](Window& w) {
        if (w.minimised || w.maximised) return;                    // not the normal geometry
        // A report made before the program's latest geometry is out of date: with basis 4 and
        // geometrySet already 5 it is dropped, so it cannot undo what the program set. kAnyBasis
        // skips this check.
        if (basis != kAnyBasis && basis != w.geometrySet) return;  // the program's set is newer
        // Each part is taken by itself: one given as kDefault keeps its old value, so a report can
        // change the position and leave the size alone.
        if (r.x != kDefault) w.normal.x = r.x;
        if (r.y != kDefault) w.normal.y = r.y;
        if (r.width != kDefault) w.normal.width = r.width;
        if (r.height != kDefault) w.normal.height = r.height;
    });
}

bool minimised(WindowHandle h, bool on) noexcept {
    return changeWindow("minimised", h, [&](Window& w) {
        ++w.stateReports;
        w.minimised = on;
        // The two states exclude each other. Minimising a maximised window clears maximised, and a
        // later minimised(h, false) leaves both off, not maximised again.
        if (on) w.maximised = false;
    });
}

bool maximised(WindowHandle h, bool on) noexcept {
    return changeWindow("maximised", h, [&](Window& w) {
        ++w.stateReports;
        w.maximised = on;
        if (on) w.minimised = false;
    });
}

bool listScrolled(WindowHandle h, int list, LONG firstRow, int rowsInView) noexcept {
    return detail::guardedInput("listScrolled", [&] {
        State& s = detail::state();
        std::lock_guard lock(s.mutex);
        Window* w = detail::findWindow(s, h);
        Control* c = w ? w->control(list) : nullptr;
        if (!c || !c->isList()) return false;
        // Rows count from 1, so a report of 0 or less becomes 1, and at least one row counts as in
        // view even when the list is too small to show it.
        c->first = std::max<LONG>(1, firstRow);
        c->rowsInView = std::max(1, rowsInView);
        detail::refreshWindow(s, *w);  // the rows now in view, read by the list's owner
        return true;
    });
}

void clipboardChanged(std::string text) noexcept {
    detail::guardedInput("clipboardChanged", [&] {
        State& s = detail::state();
        std::lock_guard lock(s.mutex);
        s.clipboard = std::move(text);
        return true;
    });
}

bool answer(int messageId, int button) noexcept {
    return detail::guardedInput("answer", [&] {
        State& s = detail::state();
        std::lock_guard lock(s.mutex);
        // Accepts one offered button for a box still waiting. With buttons 3, an answer of 3
        // overlaps but is two bits (3 & 2 is 2) and is refused; an answer of 0 overlaps nothing.
        auto it = s.messages.find(messageId);
        if (it == s.messages.end() || (button & it->second.buttons) == 0 ||
            (button & (button - 1)) != 0)
            return false;
        Pending p;
        p.input = detail::Input::Answer;
        p.answerId = messageId;
        p.button = button;
        // Read before the erase, which ends the entry. With the entry gone a second answer to the
        // same box returns false.
        const LONG thread = it->second.thread;
        s.messages.erase(it);
        detail::enqueue(s, thread, std::move(p));
        return true;
    });
}

bool previewClosed(int previewId, const PreviewResult& result) noexcept {
    return detail::guardedInput("previewClosed", [&] {
        State& s = detail::state();
        std::lock_guard lock(s.mutex);
        auto it = s.previews.find(previewId);
        // Answered already: the entry stays until the waiting thread takes the result.
        if (it == s.previews.end() || it->second.thread == 0) return false;
        // Stored before the answer is queued and under the same lock, so the waiting thread finds
        // the new result when it wakes.
        it->second.result = result;
        const LONG thread = std::exchange(it->second.thread, 0);
        Pending p;
        p.input = detail::Input::Answer;
        p.answerId = previewId;
        detail::enqueue(s, thread, std::move(p));
        return true;
    });
}

}  // namespace input

}  // namespace rt
