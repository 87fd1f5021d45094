// Runtime windows: opening structures with their bindings, closing, properties,
// geometry, and bringing the display up to date (the model's side of display.h).
#include "platform/runtime/window.h"

#include <algorithm>
#include <charconv>

#include "platform/runtime/resources.h"
#include "platform/runtime/text.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window_internal.h"

namespace rt {

using detail::Control;
using detail::State;
using detail::Window;

// The four overloads append an entry and return the object, so calls can be chained. An entry
// holds either a queue pointer or a variable, and names its control either by label or by number.
Bindings& Bindings::use(std::string label, QueueBase& queue) {
    entries_.push_back({std::move(label), 0, &queue, {}});
    return *this;
}
// The null queue pointer is what tells openWindow() that this entry binds a variable. An empty
// FieldRef is accepted here and refused there.
Bindings& Bindings::use(std::string label, FieldRef variable) {
    entries_.push_back({std::move(label), 0, nullptr, variable});
    return *this;
}
// The label stays empty when a control is named by number; openWindow() takes an empty label as
// the sign to use the number.
Bindings& Bindings::use(int control, QueueBase& queue) {
    entries_.push_back({{}, control, &queue, {}});
    return *this;
}
Bindings& Bindings::use(int control, FieldRef variable) {
    entries_.push_back({{}, control, nullptr, variable});
    return *this;
}

namespace detail {

// A function-local static is initialised once even if several threads arrive together. The display
// starts as nullDisplay(), so code here calls s.display without testing it for null.
State& state() {
    static State* s = [] {
        auto* made = new State;  // never destroyed: runtime threads may outlive main
        made->display = nullDisplay();
        return made;
    }();
    return *s;
}

// The pointer leads into the map of windows, so it is good only while the caller keeps the lock
// and the window is not erased. An unknown handle gives null.
Window* findWindow(State& s, WindowHandle h) {
    auto it = s.windows.find(h);
    return it == s.windows.end() ? nullptr : it->second.get();
}

// Walks from the highest handle down, so the first match is the thread's newest window. With
// windows 3 and 5 on thread 1 and 4 on thread 2, thread 1 gets 5. A thread without windows gets 0.
WindowHandle currentWindowOf(State& s, LONG thread) {
    for (auto it = s.windows.rbegin(); it != s.windows.rend(); ++it)
        if (it->second->thread == thread) return it->first;
    return 0;
}

// Key 0 marks an emptied slot in the alert lists (see alertSet()), so it is turned away before the
// search; otherwise a free slot would count as a match. Pass a null control to ask about the
// window's own keys alone.
bool alerted(const Window& w, const Control* c, int key) {
    if (key == 0) return false;
    auto has = [key](const std::vector<int>& v) {
        return std::find(v.begin(), v.end(), key) != v.end();
    };
    return has(w.alerts) || (c && has(c->alerts));
}

// Scrolls by the least that brings the row into view. With first 5 and 10 rows in view, row 3
// gives first 3, row 20 gives first 11 and row 8 changes nothing. Row 0, no selection, leaves the
// list where it is. The queue's length is not checked here; listOf() trims `first` later.
void showRow(Control& c, LONG row) {
    if (row < 1) return;
    if (row < c.first) c.first = row;
    if (row >= c.first + c.rowsInView) c.first = row - c.rowsInView + 1;
}

// The answer decides whether bound variables and queues may be read during this call. Callers hand
// it on as `owner`.
bool ownedHere(const Window& w) noexcept {
    return threadNumberIfAny() == w.thread;
}

namespace {

// The three readers of program data below take `owner`: false on any thread but
// the window's owner, which then gets what the owner last sent.
std::string entryText(const Control& c, bool owner) {
    if (!c.variable) return c.text;
    // Before the owner's first refresh nothing has been sent, so another thread gets an empty
    // text.
    if (!owner) return c.sentView ? c.sentView->text : std::string();
    const Picture* pic = c.def->picture ? &*c.def->picture : nullptr;
    // A null picture means the value is turned into text without one.
    return cellText(readRef(c.variable), pic);
}

LONG progressValue(const Control& c, bool owner) {
    if (!c.variable) return c.value;
    if (!owner) return c.sentView ? c.sentView->value : 0;
    // A variable that holds something other than an integer shows as 0. An integer beyond 32 bits
    // is held at the limit instead of wrapping: 3000000000 becomes 2147483647.
    const FieldValue v = readRef(c.variable);
    auto* n = std::get_if<std::int64_t>(&v);
    return n ? static_cast<LONG>(std::clamp<std::int64_t>(*n, LONG_MINVAL, LONG_MAXVAL)) : 0;
}

LONG rows(Control& c, bool owner) {
    if (!c.queue) return 0;
    // The count is kept for the other threads, which get the number of rows the owner saw last,
    // here or in listOf(), and do not touch the queue.
    if (owner) c.knownRows = c.queue->records();
    return c.knownRows;
}

// On the owner only (entries and progress bars read their variables).
ControlView viewOf(const Control& c) {
    ControlView v;
    v.text = c.isEntry() ? entryText(c, true) : c.text;
    v.hidden = c.hidden;
    v.enabled = !c.disabled;
    v.value = progressValue(c, true);
    v.low = c.low;
    v.high = c.high;
    v.headers = c.headers;
    // Only a list without a format needs widths taken from its queue; a format brings its own
    // columns.
    if (c.isList() && !c.format() && c.queue) v.columnChars = unformattedWidths(*c.queue);
    v.cellList = c.cellList;
    v.cellRow = c.cellRow;
    v.cellColumn = c.cellColumn;
    v.vscroll = c.vscroll;
    v.readOnly = c.readOnly;
    // Zeros are free slots left by alertSet() and do not go to the display.
    for (int k : c.alerts)
        if (k) v.alerts.push_back(k);
    return v;
}

// A list bound to no queue shows no rows.
struct NoRows final : RowReader {
    LONG records() const noexcept override { return 0; }
    std::string_view recordText(LONG) const override { return {}; }
};

// On the owner only. The count and the rows in view are read in one step of the
// queue, so that a queue other threads change is never read between two of their
// steps.
ListView listOf(Control& c) {
    ListView v;
    // One reader serves both cases, so a list without a queue goes through the same trimming as a
    // bound one and ends with total 0, first 1 and no rows.
    auto read = [&](const RowReader& rows) {
        v.total = rows.records();
        c.knownRows = v.total;
        // The last page stays full where it can. With 25 rows and 10 in view lastFirst is 16, so a
        // `first` of 20 drops to 16 and rows 16 to 25 are read. With 4 rows the sum is -5, which
        // max() lifts to 1; clamp() needs that, as its upper bound must not fall below its lower
        // one.
        const LONG lastFirst = std::max<LONG>(1, v.total - c.rowsInView + 1);
        c.first = std::clamp<LONG>(c.first, 1, lastFirst);
        v.first = c.first;
        // Only the view is trimmed. c.selected keeps its value, so the selection shows again if
        // the queue grows back.
        v.selected = std::min(c.selected, v.total);
        const LONG end = std::min<LONG>(v.total, c.first + c.rowsInView - 1);
        // Only the rows in view are read and sent, so the cost follows the height of the list and
        // not the length of the queue. For an empty queue `end` is 0 and the loop does not run.
        for (LONG n = c.first; n <= end; ++n) v.rows.push_back(listCells(c.format(), rows, n));
    };
    if (c.queue) {
        c.queue->readRows(read);
    } else {
        read(NoRows());
    }
    return v;
}

// A drop list whose variable the program changed selects the row showing it.
void matchDropList(Control& c) {
    // Both the variable's text and the cells pass through clip() before they are compared, so
    // padding it removes makes no difference.
    const std::string want(clip(valueText(readRef(c.variable))));
    // dropShown remembers the text matched last. While the variable stays the same the rows are
    // not searched again, and a selection made in some other way since then is left alone.
    if (want == c.dropShown) return;
    c.dropShown = want;
    // Cleared before the search, so a text that no row shows ends with nothing selected.
    c.selected = 0;
    if (!c.queue) return;
    c.queue->readRows([&](const RowReader& rows) {
        const LONG total = rows.records();
        for (LONG n = 1; n <= total; ++n) {
            const auto cells = listCells(c.format(), rows, n);
            // Only the first cell of a row counts, and the first matching row wins: if rows 3 and
            // 5 both show the text, row 3 is selected.
            if (!cells.empty() && clip(cells.front()) == want) {
                c.selected = n;
                break;
            }
        }
    });
    showRow(c, c.selected);
}

}  // namespace

// The first cell of a row as the list shows it. The result is empty without a queue, for a row out
// of range and for a row without cells.
std::string firstCell(Control& c, LONG row) {
    std::string out;
    if (!c.queue) return out;
    c.queue->readRows([&](const RowReader& rows) {
        // Checked inside readRows(), so the count and the row come from the same step of the queue
        // and a row removed by another thread cannot slip in between.
        if (row < 1 || row > rows.records()) return;
        auto cells = listCells(c.format(), rows, row);
        if (!cells.empty()) out = std::move(cells.front());
    });
    return out;
}

// Called wherever a window leaves the model, in closeLocked() and closeThreadWindows(), with the
// lock held.
void forgetRegistrations(State& s, WindowHandle h) {
    std::erase_if(s.registrations, [h](const Registration& r) { return r.window == h; });
}

// Built from the model alone, without bound variables or queues, so any thread that holds the lock
// may call it. A window is blocked while its thread has a later one: with 3 and 7 on one thread, 3
// is blocked and 7 is not, and window 9 of another thread changes nothing.
WindowView viewOf(const State& s, const Window& w) {
    WindowView v;
    v.title = w.title;
    v.geometry = w.normal;
    v.geometrySet = w.geometrySet;
    v.hidden = w.hidden;
    v.minimised = w.minimised;
    v.maximised = w.maximised;
    v.active = s.active == w.handle;
    // Handles only grow: a later window of the thread has a higher one.
    v.blocked = std::any_of(s.windows.upper_bound(w.handle), s.windows.end(),
                            [&](const auto& other) { return other.second->thread == w.thread; });
    v.focus = w.focus;
    v.stateReports = w.stateReports;
    for (int k : w.alerts)
        if (k) v.alerts.push_back(k);
    return v;
}

// Sends the window's view only when it differs from the one sent last. sentView is replaced after
// the display call, so if that call throws, the next refresh tries again.
void refreshView(State& s, Window& w) {
    WindowView wv = viewOf(s, w);
    if (!w.sentView || *w.sentView != wv) {
        s.display->windowChanged(w.handle, wv);
        w.sentView = std::move(wv);
    }
}

// Opening or closing one window changes the `blocked` state of the thread's others, so all of them
// are compared again. Controls are left out, which keeps this usable from any thread.
void refreshViews(State& s, LONG thread) {
    for (auto& [h, w] : s.windows)
        if (w->thread == thread) refreshView(s, *w);
}

// Brings the display up to date with one window, sending what differs from the last views sent.
// The caller holds the lock. Bound variables and bound rows are read on the owning thread; for any
// other caller those controls are marked stale and the owner is woken to call refreshThread().
void refreshWindow(State& s, Window& w) {
    refreshView(s, w);
    const bool owner = ownedHere(w);
    bool marked = false;
    for (auto& [n, c] : w.controls) {
        // The whole control waits, not just its value: building its view would read the variable.
        // A change to `hidden` or `disabled` made by another thread therefore also shows once the
        // owner refreshes.
        if (!owner && c.variable) {
            c.stale = marked = true;
            continue;
        }
        ControlView cv = viewOf(c);  // a list's view holds no rows: anyone may send it
        if (!c.sentView || *c.sentView != cv) {
            s.display->controlChanged(w.handle, n, cv);
            c.sentView = std::move(cv);
        }
        if (c.isList()) {
            // The control's own view has gone out by now; only the rows are left for the owner.
            if (!owner && c.queue) {
                c.stale = marked = true;
                continue;
            }
            // Must come before listOf(), because it may change `selected` and `first`, which go
            // into the list view.
            if (c.isDropList() && c.variable) matchDropList(c);
            ListView lv = listOf(c);
            if (!c.sentList || *c.sentList != lv) {
                s.display->listChanged(w.handle, n, lv);
                c.sentList = std::move(lv);
            }
        }
        // Reached only when everything about the control has been sent; the two `continue` paths
        // above leave it stale.
        c.stale = false;
    }
    // One wake-up after the loop serves all the controls marked in it. The flag tells the woken
    // thread that there is something to refresh.
    if (marked) {
        ThreadEvents& te = threadEvents(s, w.thread);
        te.stale = true;
        te.cv.notify_all();
    }
}

void refreshThread(State& s, LONG thread) {
    // Cleared before the refresh, because refreshWindow() sets it again when the caller turns out
    // not to own the window. Clearing it afterwards would lose that mark.
    threadEvents(s, thread).stale = false;
    for (auto& [h, w] : s.windows)
        if (w->thread == thread) refreshWindow(s, *w);
}

// Stores text typed or set for an entry and tells whether it was taken. An unbound entry keeps the
// text itself; a bound one writes to its variable, through the picture if it has one.
bool takeEntryText(Control& c, std::string_view text) {
    if (!c.variable) {
        c.text = std::string(text);
        return true;
    }
    const Picture* pic = c.def->picture ? &*c.def->picture : nullptr;
    if (!pic) return writeText(c.variable, text);
    if (pic->kind() == Picture::Kind::String) return writeText(c.variable, pic->deformatText(text));
    // Text that the picture cannot read as a number gives no value: the variable stays as it was
    // and the result is false.
    auto v = pic->deformatNumber(text);
    return v && writeNumber(c.variable, *v);
}

// Moves the active mark and refreshes both windows concerned. Handle 0 stands for no active
// window.
void setActive(State& s, WindowHandle h) {
    if (s.active == h) return;
    const WindowHandle was = s.active;
    // Set before the refreshes, since viewOf() works out `active` by comparing each handle with
    // s.active.
    s.active = h;
    // The old window may already be gone: closeLocked() comes here after erasing it, and then only
    // the new one is refreshed.
    if (Window* old = findWindow(s, was)) refreshWindow(s, *old);
    if (Window* now = findWindow(s, h)) refreshWindow(s, *now);
}

}  // namespace detail

namespace {

// The queues a window's lists listen to, and letting go of them (without the
// runtime's lock: a queue takes its own lock to do it).
using Listening = std::vector<std::pair<QueueBase*, int>>;

// Copies the pairs out under the lock, so they can still be used after the window is erased. A
// listener of 0 means the control is not listening.
Listening listeningOf(const Window& w) {
    Listening out;
    for (const auto& [n, c] : w.controls)
        if (c.queue && c.listener) out.emplace_back(c.queue, c.listener);
    return out;
}

void stopListening(const Listening& l) {
    for (const auto& [queue, id] : l) queue->unlisten(id);
}

// Names a control in error messages. Control 3 labelled Name in window Main gives "Main, control 3
// (Name)".
std::string describe(const WindowDef& d, const ControlDef& c) {
    std::string s = d.label + ", control " + std::to_string(c.number);
    if (!c.label.empty()) s += " (" + c.label + ")";
    return s;
}

// The article is part of the text, so that it fits straight after "is bound to" in the messages.
const char* kindName(ControlKind k) {
    switch (k) {
        case ControlKind::Button:
            return "a button";
        case ControlKind::Prompt:
            return "a prompt";
        case ControlKind::Entry:
            return "an entry";
        case ControlKind::List:
            return "a list";
        case ControlKind::Progress:
            return "a progress bar";
        case ControlKind::Text:
            return "a text";
        case ControlKind::DropList:
            return "a drop list";
    }
    // Reached for a value that is none of the kinds above.
    return "a control";
}

// Reads a whole number and gives 0 for anything else, without an error. " +42" gives 42; "12x",
// "1.5" and an empty text give 0. So does "3000000000", which does not fit 32 bits and is not cut
// to the limit.
LONG toLong(std::string_view s) noexcept {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    s = clip(s);
    // std::from_chars accepts neither leading spaces nor a plus sign, so both are taken off first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    LONG v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end test refuses a text with something after the digits, which from_chars alone would
    // accept.
    return (ec == std::errc() && end == s.data() + s.size()) ? v : 0;
}

// Indexes count from 1. For the keys 5, 0, 9 index 2 gives "0" and index 3 gives "9", while
// kAddAlertIndex gives "2", the number of slots in use. An index outside the list gives "0", the
// same as a free slot.
std::string alertGet(const std::vector<int>& alerts, int index) {
    if (index == prop::kAddAlertIndex)
        return std::to_string(std::count_if(alerts.begin(), alerts.end(), [](int k) { return k; }));
    if (index < 1 || static_cast<std::size_t>(index) > alerts.size()) return "0";
    return std::to_string(alerts[static_cast<std::size_t>(index) - 1]);
}

// kAddAlertIndex adds a key in the first free slot or at the end; any other index overwrites that
// slot, and key 0 frees it. Adding 9 to 5, 0 gives 5, 9, and adding 7 then gives 5, 9, 7. A key
// already in the list is added again.
void alertSet(std::vector<int>& alerts, int index, int key) {
    if (index == prop::kAddAlertIndex) {
        if (key == 0) return;
        auto free = std::find(alerts.begin(), alerts.end(), 0);
        if (free != alerts.end()) {
            *free = key;
        } else {
            alerts.push_back(key);
        }
        return;
    }
    // kAddAlertIndex itself has returned above, so the highest slot that can be set directly is
    // one below it. This also bounds the resize that follows, which fills the gap with zeros:
    // setting slot 4 of a list of one leaves 2 and 3 free.
    if (index < 1 || index > prop::kAddAlertIndex) return;
    if (static_cast<std::size_t>(index) > alerts.size())
        alerts.resize(static_cast<std::size_t>(index), 0);
    alerts[static_cast<std::size_t>(index) - 1] = key;
}

// The first entry, list or button in the order of the structure gets the focus when the window
// opens; other kinds, drop lists among them, are passed over. 0 means none.
int firstFocusable(const WindowDef& d) {
    for (const ControlDef& c : d.controls)
        if (c.kind == ControlKind::Entry || c.kind == ControlKind::List ||
            c.kind == ControlKind::Button)
            return c.number;
    return 0;
}

// Counts 10 units for a row and 10 for the header line, if any column has one. A height of 85
// gives 8 rows, or 7 with a header. A height too small for one row still gives 1, and a list
// without a height gets 10.
int rowsFor(const ControlDef& c) {
    if (c.at.height == kDefault || c.at.height <= 0) return 10;
    const bool header =
        c.format && std::any_of(c.format->columns().begin(), c.format->columns().end(),
                                [](const ListColumn& k) { return k.hasHeader; });
    return std::max(1, (c.at.height - (header ? 10 : 0)) / 10);
}

}  // namespace

// Looks the structure up and hands it to the other overload. An unknown name throws; no handle
// value is used to report it.
WindowHandle openWindow(std::string_view resource, std::string_view label,
                        const Bindings& bindings) {
    auto def = findWindowDef(resource, label);
    if (!def) {
        throw WindowError("no window structure " + std::string(label) + " in resource " +
                          std::string(resource));
    }
    return openWindow(std::move(def), bindings);
}

// Builds the window, checks it against its bindings, and only then enters it into the model and
// tells the display. A bad structure or binding throws before that, so it leaves neither a window
// nor a queue listener behind.
WindowHandle openWindow(std::shared_ptr<const WindowDef> def, const Bindings& bindings) {
    if (!def) throw WindowError("no window structure");
    const WindowDef& d = *def;
    // Until it goes into s.windows no other thread can reach this object, so it is filled in
    // without the lock.
    auto w = std::make_unique<Window>();
    w->def = def;
    w->title = d.title;
    // What is left to the runtime stays kDefault until the display reports it, so
    // that a snapshot never asks it to undo its own choice.
    w->normal = d.at;
    // Leaves the position of a centred window to the display, whatever the structure says; width
    // and height are kept.
    if (d.centered) w->normal.x = w->normal.y = kDefault;
    w->timer = d.timer;
    w->focus = firstFocusable(d);
    // Numbers for controls made at run time start after those of the structure: with 5 controls,
    // createControl() begins at 6.
    w->nextCreated = static_cast<int>(d.controls.size()) + 1;
    for (const ControlDef& c : d.controls) {
        // A mistake noted in the structure of a control comes out here, when the window is opened.
        if (!c.error.empty()) throw WindowError(describe(d, c) + ": " + c.error);
        Control k;
        k.number = c.number;
        // Points into the shared structure, which w->def keeps alive as long as the window.
        k.def = &c;
        k.text = c.text;
        k.alerts = c.alertKeys;
        k.low = c.rangeLow;
        k.high = c.rangeHigh;
        k.rowsInView = rowsFor(c);
        // Headers are copied per window, because kColumnHeader changes them while the structure is
        // shared and constant.
        if (c.format)
            for (const ListColumn& col : c.format->columns()) k.headers.push_back(col.header);
        w->controls.emplace(c.number, std::move(k));
    }
    // Menu items go into the same map as the controls and are reached by number in the same way,
    // but they carry a `menu` and no `def`.
    for (const MenuDef& m : d.menus) {
        Control k;
        k.number = m.number;
        k.menu = &m;
        k.text = m.text;
        w->controls.emplace(m.number, std::move(k));
    }
    for (const Bindings::Entry& b : bindings.entries()) {
        // A label is turned into a number here; a label the structure does not know must end, like
        // a wrong number, in the error below.
        const int n = b.label.empty() ? b.control : d.numberOf(b.label);
        const ControlDef* c = d.control(n);
        if (!c) {
            throw WindowError(d.label + ": no control " +
                              (b.label.empty() ? std::to_string(b.control) : b.label) + " to bind");
        }
        Control& k = w->controls.at(n);
        if (b.queue) {
            // Drop lists are refused too; they get their queue from setListQueue().
            if (c->kind != ControlKind::List)
                throw WindowError(describe(d, *c) + ": a queue is bound to " + kindName(c->kind));
            if (c->format) {
                const std::string why = checkListFormat(*c->format, *b.queue);
                if (!why.empty()) throw WindowError(describe(d, *c) + ": " + why);
            }
            // If two entries name the same control, the later one replaces the earlier. Listening
            // starts after this loop, so a replaced queue never gets a listener.
            k.queue = b.queue;
        } else {
            if (c->kind != ControlKind::Entry && c->kind != ControlKind::Progress)
                throw WindowError(describe(d, *c) + ": a variable is bound to " +
                                  kindName(c->kind));
            if (!b.variable) throw WindowError(describe(d, *c) + ": the variable is missing");
            k.variable = b.variable;
        }
    }

    // A queue that other threads change says so; every list showing it is then
    // read again by its owner.
    for (auto& [n, k] : w->controls)
        if (k.queue) k.listener = k.queue->listen([q = k.queue] { markListStale(*q); });

    detail::guardThreadExit();  // its windows close when this thread ends
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    // Handles are handed out in rising order under the lock. Finding a thread's newest window and
    // its blocked ones both depend on this order.
    const WindowHandle h = s.nextHandle++;
    w->handle = h;
    w->thread = threadNumber();
    w->due = detail::now(s) + w->timer;
    if (def->kind == WindowKind::MdiChild) {
        // An MDI child joins the newest open frame, whichever thread owns it. If there is none,
        // `frame` stays 0 and the child is tied to no frame.
        for (auto it = s.windows.rbegin(); it != s.windows.rend() && !w->frame; ++it)
            if (it->second->def->kind == WindowKind::MdiFrame) w->frame = it->first;
    }
    // Moving the unique_ptr into the map does not move the Window, so this reference stays good
    // after `w` is empty.
    Window& win = *w;
    s.windows.emplace(h, std::move(w));
    // What the person did in the thread's other windows and the thread has not
    // taken yet would run after this window closes: it is dropped, as a modal
    // window's owner would not have taken it.
    detail::ThreadEvents& te = detail::threadEvents(s, win.thread);
    std::erase_if(te.queue, [](const detail::Pending& p) {
        return p.input != detail::Input::None && p.input != detail::Input::Answer;
    });
    // Done by hand, because setActive() would refresh the new window and so send windowChanged()
    // for a handle the display has not yet been told about.
    const WindowHandle was = s.active;
    s.active = h;
    if (Window* old = detail::findWindow(s, was)) detail::refreshWindow(s, *old);
    // Recorded as sent before windowOpened() hands it over, so the refresh that follows does not
    // send the same window view twice and goes on to the controls.
    win.sentView = detail::viewOf(s, win);
    s.display->windowOpened(h, def, win.thread, *win.sentView);
    detail::refreshWindow(s, win);
    detail::refreshViews(s, win.thread);  // the thread's earlier windows are blocked now
    // Both events go to the thread's own queue, the opening before the focus, and are handled when
    // the thread next takes its events, after this call has returned.
    for (LONG number : {kEventOpenWindow, kEventGainFocus}) {
        detail::Pending p;
        p.event.number = number;
        p.event.window = h;
        detail::enqueue(s, win.thread, std::move(p));
    }
    return h;
}

namespace {
// Takes window h of `thread` out of the model and the display.
void closeLocked(State& s, WindowHandle h, LONG thread) {
    // This destroys the Window, so nothing below may use a pointer to it; the thread number comes
    // in as a copy for that reason. The caller holds the lock.
    s.windows.erase(h);
    detail::forgetRegistrations(s, h);
    detail::ThreadEvents& te = detail::threadEvents(s, thread);
    // Events still waiting for the window would otherwise reach a loop whose window is gone.
    std::erase_if(te.queue, [h](const detail::Pending& p) { return p.event.window == h; });
    te.cv.notify_all();
    s.idle.notify_all();  // a thread without windows may have become idle
    s.display->windowClosed(h);
    if (s.active == h) {
        // Cleared first, so that setActive() does not look for the closed window. The thread's
        // newest remaining window takes over. With none left the handle is 0 again and setActive()
        // returns at once.
        s.active = 0;
        detail::setActive(s, detail::currentWindowOf(s, thread));
    }
    detail::refreshViews(s, thread);  // the window it blocked takes input again
}
}  // namespace

// Before an MDI frame closes, its children close: the calling thread's at once,
// newest first (its other windows stay); each other thread that owns one is told by kEventCloseDown
// on the child and on that thread's later windows (its forms), and has the grace to close them
// itself; what is still open then is closed here. Nothing for other windows.
namespace {
void closeChildren(WindowHandle frame) {
    const LONG me = threadNumber();
    std::vector<WindowHandle> mine, told;
    {
        State& s = detail::state();
        std::lock_guard lock(s.mutex);
        Window* f = detail::findWindow(s, frame);
        if (!f || f->def->kind != WindowKind::MdiFrame) return;
        // The windows are walked in rising order and try_emplace() keeps the first entry, so each
        // thread is left with its oldest child.
        std::map<LONG, WindowHandle> firstChild;  // thread -> its oldest child
        for (auto& [h, w] : s.windows)
            if (w->frame == frame) firstChild.try_emplace(w->thread, h);
        for (auto& [h, w] : s.windows) {
            const auto it = firstChild.find(w->thread);
            // Windows a thread opened before its first child are left alone. If it owns 5, child 8
            // and form 9, then 8 and 9 are told to close and 5 is not.
            if (it == firstChild.end() || h < it->second) continue;
            if (w->thread == me) {
                // Inserting at the front turns the rising walk into newest first.
                if (w->frame == frame) mine.insert(mine.begin(), h);
                continue;
            }
            detail::Pending p;
            p.event.number = kEventCloseDown;
            p.event.window = h;
            detail::enqueue(s, w->thread, std::move(p));
            told.push_back(h);
        }
    }
    // Runs after the block above, because closeWindow() takes the lock itself.
    for (WindowHandle h : mine) closeWindow(h);
    if (told.empty()) return;
    {
        State& s = detail::state();
        std::unique_lock lock(s.mutex);
        // The wait gives up the lock, so the other threads can close their windows meanwhile;
        // closeLocked() signals `idle` each time. It ends early once none of the told windows is
        // open.
        s.idle.wait_for(lock, kCloseDownGrace, [&] {
            return std::none_of(told.begin(), told.end(),
                                [&](WindowHandle h) { return detail::findWindow(s, h); });
        });
    }
    // The windows that were closed in time are still in this list; closeWindow() returns quietly
    // for them.
    for (WindowHandle h : told) closeWindow(h);
}
}  // namespace

// Closes a window from any thread; a handle that is not open is ignored. For a frame,
// closeChildren() comes back here for each child before the frame itself goes.
void closeWindow(WindowHandle h) {
    closeChildren(h);
    Listening listening;
    std::vector<detail::WindowCall> notRun;
    {
        State& s = detail::state();
        std::lock_guard lock(s.mutex);
        Window* w = detail::findWindow(s, h);
        if (!w) return;
        // The listeners and waiting calls have to be collected before closeLocked() destroys the
        // window they belong to.
        listening = listeningOf(*w);
        notRun = detail::takeWindowCalls(s, w->thread, h);
        closeLocked(s, h, w->thread);
    }
    // Both steps run with the lock released. The calls that will no longer run are answered, so
    // none is left without a result.
    detail::answerNotRun(notRun);
    stopListening(listening);
}

// The listener that openWindow() and setListQueue() give to a queue; it runs on whichever thread
// changed the queue. It takes the runtime's lock, compares addresses and reads no rows: it just
// marks the lists and wakes each window's owner, who reads the rows later.
void markListStale(const QueueBase& queue) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    for (auto& [h, w] : s.windows) {
        bool shows = false;
        for (auto& [n, c] : w->controls) {
            if (c.queue != &queue) continue;
            c.stale = shows = true;
        }
        if (!shows) continue;
        detail::ThreadEvents& te = detail::threadEvents(s, w->thread);
        te.stale = true;
        te.cv.notify_all();
    }
}

void detail::closeThreadWindows(LONG thread) noexcept {
    // The thread's locals are gone by now, so its windows are not refreshed on the
    // way out: they are taken down as they are, newest first.
    Listening listening;
    std::vector<detail::WindowCall> notRun;
    {
        State& s = detail::state();
        std::lock_guard lock(s.mutex);
        // Marks the thread as ending in the same locked step that takes its calls and windows
        // away. closeDown() removes the mark again for its own thread.
        s.ending.insert(thread);
        notRun = detail::takeWindowCalls(s, thread, 0);
        // The handles are gathered first, since erasing while walking the map would invalidate the
        // iterator.
        std::vector<WindowHandle> owned;
        for (auto it = s.windows.rbegin(); it != s.windows.rend(); ++it) {
            if (it->second->thread != thread) continue;
            owned.push_back(it->first);
            const Listening l = listeningOf(*it->second);
            listening.insert(listening.end(), l.begin(), l.end());
        }
        for (WindowHandle h : owned) {
            s.windows.erase(h);
            detail::forgetRegistrations(s, h);
            // No successor is chosen, because all of this thread's windows are going.
            if (s.active == h) s.active = 0;
            // The function is noexcept, so an exception that got out would end the program.
            // Catching it per window also lets the remaining windows close.
            try {
                s.display->windowClosed(h);
            } catch (...) {  // a display that failed: the window is gone from the model anyway
            }
        }
        // Wakes closeDown() and closeChildren(), which may be waiting for these windows to go.
        s.idle.notify_all();
    }
    detail::answerNotRun(notRun);
    // Only queues that listen are reached here (a thread's own plain queues may be
    // gone with its locals); those are shared, so they outlive the thread.
    try {
        stopListening(listening);
    } catch (...) {
    }
}

// Closes all windows at the end of the program: the caller's at once, then those of other threads,
// which are asked first and have `grace` to comply.
void closeDown(std::chrono::milliseconds grace) {
    const LONG me = threadNumber();
    // The calling thread is about to wait and could not handle a close event for its own windows,
    // so they are taken down directly.
    detail::closeThreadWindows(me);
    State& s = detail::state();
    std::unique_lock lock(s.mutex);
    s.ending.erase(me);  // the program's thread goes on, to unload the modules
    for (auto& [h, w] : s.windows) {
        detail::Pending p;
        p.event.number = kEventCloseDown;
        p.event.window = h;
        detail::enqueue(s, w->thread, std::move(p));
    }
    // Returns as soon as the last window has gone. Whether the time ran out is not looked at,
    // since the loop below finds what is left.
    s.idle.wait_for(lock, grace, [&] { return s.windows.empty(); });
    // openWindows() and closeWindow() lock for themselves. The loop walks a copy of the handles,
    // so a child that closes along with its frame is simply not found when its turn comes.
    lock.unlock();
    // Threads that did not close theirs in time lose them now; their loops end.
    for (WindowHandle h : openWindows()) closeWindow(h);
}

// Drops the thread's event state and answers the calls still waiting for it. Its windows are not
// touched here; closeThreadWindows() is what takes those down.
void detail::forgetThread(LONG thread) noexcept {
    std::vector<detail::WindowCall> notRun;
    {
        State& s = detail::state();
        std::lock_guard lock(s.mutex);
        notRun = detail::takeWindowCalls(s, thread, 0);
        s.threads.erase(thread);
        // The thread moves from `ending` to `ended` under one lock, so no other thread sees it in
        // neither set.
        s.ended.insert(thread);
        s.ending.erase(thread);
        s.idle.notify_all();
    }
    detail::answerNotRun(notRun);
}

// True for the moment of the call only: a window of another thread may close as soon as the lock
// is released.
bool isOpen(WindowHandle h) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    return detail::findWindow(s, h) != nullptr;
}

WindowHandle currentWindow() {
    const LONG me = threadNumber();
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    return detail::currentWindowOf(s, me);
}

// Gives 0 for a window that is not open.
LONG windowThread(WindowHandle h) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    Window* w = detail::findWindow(s, h);
    return w ? w->thread : 0;
}

// The caller shares ownership, so the structure stays valid even if the window closes meanwhile.
std::shared_ptr<const WindowDef> windowDef(WindowHandle h) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    Window* w = detail::findWindow(s, h);
    return w ? w->def : nullptr;
}

// A snapshot in rising order, oldest window first.
std::vector<WindowHandle> openWindows() {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    std::vector<WindowHandle> out;
    for (auto& [h, w] : s.windows) out.push_back(h);
    return out;
}

namespace {

// Reads a property that the model does not interpret, stored as text under its number and index.
// find() is used so that asking adds no entry; a property never set reads as empty.
std::string kept(const std::map<std::pair<int, int>, std::string>& other, int p, int index) {
    auto it = other.find({p, index});
    return it == other.end() ? std::string() : it->second;
}

// Values leave as text, with "1" and "0" for yes and no. Properties not listed come from the store
// that windowSet() fills.
std::string windowGet(const State& s, const Window& w, int p, int index) {
    switch (p) {
        case prop::kText:
            return w.title;
        case prop::kHide:
            return w.hidden ? "1" : "0";
        case prop::kIconize:
            return w.minimised ? "1" : "0";
        case prop::kMaximize:
            return w.maximised ? "1" : "0";
        case prop::kTimer:
            return std::to_string(w.timer);
        case prop::kHandle:
            return std::to_string(w.handle);
        case prop::kActive:
            return s.active == w.handle ? "1" : "0";
        case prop::kAlertKey:
            return alertGet(w.alerts, index);
        case prop::kWindowProc: {
            // Reads as "0" until it has been set, not as an empty text like other stored
            // properties.
            std::string v = kept(w.other, p, index);
            return v.empty() ? "0" : v;
        }
        default:
            return kept(w.other, p, index);
    }
}

// Goes by stages: properties of any control, then those of lists, then those of progress bars.
// What no stage answers comes from the stored values, so a list property asked of a button is read
// from there.
std::string controlGet(Control& c, int p, int index, bool owner) {
    switch (p) {
        case prop::kText:
            return c.isEntry() ? detail::entryText(c, owner) : c.text;
        case prop::kHide:
            return c.hidden ? "1" : "0";
        case prop::kAlertKey:
            return alertGet(c.alerts, index);
        case prop::kReadOnly:
            // Has a meaning of its own just for controls made at run time. For the others it is
            // stored and read back as plain text, and controlSet() draws the same line.
            if (c.ownDef) return c.readOnly ? "1" : "0";
            break;
        case prop::kVScroll:
            if (c.isDropList()) return c.vscroll ? "1" : "0";
            break;
        default:
            break;
    }
    if (c.isList()) {
        const auto* f = c.format();
        const int cols = f ? static_cast<int>(f->columns().size()) : 0;
        // Guards the index into `headers`, which holds one entry for each column of the format.
        const bool col = index >= 1 && index <= cols;
        switch (p) {
            case prop::kSelected:
                // Trimmed to the rows there are: with row 9 selected and 4 rows left it answers 4,
                // as the display shows it.
                return std::to_string(std::min(c.selected, detail::rows(c, owner)));
            case prop::kMouseDownRow:
                return std::to_string(c.mouseRow);
            case prop::kMouseDownColumn:
                return std::to_string(c.mouseColumn);
            case prop::kMouseDownZone:
                return std::to_string(c.mouseZone);
            case prop::kColumnHeader:
                return col ? c.headers[static_cast<std::size_t>(index) - 1] : "";
            case prop::kColumnExists:
                return col ? "1" : "";
            case prop::kColumnField:
                return col ? std::to_string(columnField(*f, index)) : "";
            default:
                break;
        }
    }
    if (c.isProgress()) {
        switch (p) {
            case prop::kProgress:
                return std::to_string(detail::progressValue(c, owner));
            case prop::kRangeLow:
                return std::to_string(c.low);
            case prop::kRangeHigh:
                return std::to_string(c.high);
            default:
                break;
        }
    }
    return kept(c.other, p, index);
}

void windowSet(State& s, Window& w, int p, std::string_view value, int index) {
    // Read once for all the numeric cases. A value that is not a number counts as 0, so it
    // switches a yes/no property off.
    const LONG n = toLong(value);
    switch (p) {
        case prop::kText:
            w.title = std::string(value);
            return;
        case prop::kHide:
            w.hidden = n != 0;
            return;
        case prop::kIconize:
            w.minimised = n != 0;
            // Minimised and maximised exclude each other. Turning one off does not bring the other
            // back.
            if (w.minimised) w.maximised = false;
            return;
        case prop::kMaximize:
            w.maximised = n != 0;
            if (w.maximised) w.minimised = false;
            return;
        case prop::kTimer:
            // A negative time counts as 0. The new period starts now, and the owner is woken so
            // that a wait begun under the old due time does not go on.
            w.timer = std::max<LONG>(0, n);
            w.due = detail::now(s) + w.timer;
            detail::threadEvents(s, w.thread).cv.notify_all();
            return;
        case prop::kHandle:
            return;
        case prop::kActive:
            if (n) {
                detail::setActive(s, w.handle);
            } else if (s.active == w.handle) {
                detail::setActive(s, 0);
            }
            return;
        case prop::kAlertKey:
            alertSet(w.alerts, index, n);
            return;
        default:
            w.other[{p, index}] = std::string(value);
            return;
    }
}

// The counterpart of controlGet(), with the same stages and conditions. The two have to change
// together, or a value would be written in one place and read from another.
void controlSet(Control& c, int p, std::string_view value, int index, bool owner) {
    const LONG n = toLong(value);
    switch (p) {
        case prop::kText:
            if (c.isEntry()) {
                // For a bound entry this writes the program's variable. Text the picture cannot
                // read leaves it unchanged, and the refresh then shows the old value.
                detail::takeEntryText(c, value);
            } else {
                c.text = std::string(value);
            }
            return;
        case prop::kHide:
            c.hidden = n != 0;
            return;
        case prop::kAlertKey:
            alertSet(c.alerts, index, n);
            return;
        case prop::kReadOnly:
            if (!c.ownDef) break;
            c.readOnly = n != 0;
            return;
        case prop::kVScroll:
            if (!c.isDropList()) break;
            c.vscroll = n != 0;
            return;
        default:
            break;
    }
    if (c.isList()) {
        const auto* f = c.format();
        const int cols = f ? static_cast<int>(f->columns().size()) : 0;
        switch (p) {
            case prop::kSelected:
                // Held between 0 and the known number of rows: with 10 rows, 12 selects row 10 and
                // -1 selects nothing. Another thread is held to the count the owner saw last.
                c.selected = std::clamp<LONG>(n, 0, detail::rows(c, owner));
                detail::showRow(c, c.selected);
                return;
            // These can be read but not set. Returning here keeps a written value from landing
            // among the stored properties.
            case prop::kMouseDownRow:
            case prop::kMouseDownColumn:
            case prop::kMouseDownZone:
            case prop::kColumnExists:
            case prop::kColumnField:
                return;
            case prop::kColumnHeader:
                if (index >= 1 && index <= cols)
                    c.headers[static_cast<std::size_t>(index) - 1] = std::string(value);
                return;
            default:
                break;
        }
    }
    if (c.isProgress()) {
        switch (p) {
            case prop::kProgress:
                if (c.variable) {
                    writeNumber(c.variable, n);
                } else {
                    c.value = n;
                }
                return;
            case prop::kRangeLow:
                c.low = n;
                return;
            case prop::kRangeHigh:
                c.high = n;
                return;
            default:
                break;
        }
    }
    c.other[{p, index}] = std::string(value);
}

}  // namespace

// Control 0 means the window itself. A window or control that does not exist gives an empty text,
// as a property never set does.
std::string getProperty(WindowHandle h, int control, int property, int index) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    Window* w = detail::findWindow(s, h);
    if (!w) return "";
    if (control == 0) return windowGet(s, *w, property, index);
    Control* c = w->control(control);
    return c ? controlGet(*c, property, index, detail::ownedHere(*w)) : "";
}

// Goes through the text form, so a missing window, an empty value and a text that is no number all
// give 0.
LONG getPropertyLong(WindowHandle h, int control, int property, int index) {
    return toLong(getProperty(h, control, property, index));
}

// Changes the model, then lets refreshWindow() work out what the display must hear. If the window
// or control is unknown, nothing changes and nothing is sent.
void setProperty(WindowHandle h, int control, int property, std::string_view value, int index) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    Window* w = detail::findWindow(s, h);
    if (!w) return;
    if (control == 0) {
        windowSet(s, *w, property, value, index);
    } else if (Control* c = w->control(control)) {
        controlSet(*c, property, value, index, detail::ownedHere(*w));
    } else {
        return;
    }
    detail::refreshWindow(s, *w);
}

void setProperty(WindowHandle h, int control, int property, LONG value, int index) {
    setProperty(h, control, property, std::to_string(value), index);
}

// Gives the normal geometry, also while the window is minimised or maximised. A window that is not
// open gives Rect{}.
Rect geometry(WindowHandle h) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    Window* w = detail::findWindow(s, h);
    if (!w) return Rect{};
    Rect r = w->normal;
    for (LONG* part : {&r.x, &r.y, &r.width, &r.height})
        if (*part == kDefault) *part = 0;  // not known yet
    return r;
}

void setGeometry(WindowHandle h, Rect r) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    Window* w = detail::findWindow(s, h);
    // geometry() answers Rect{} for a window that is not open, so handing such a result on changes
    // nothing.
    if (!w || r == Rect{}) return;
    // A part left at kDefault keeps its present value, so a caller can move a window without
    // sizing it.
    if (r.x != kDefault) w->normal.x = r.x;
    if (r.y != kDefault) w->normal.y = r.y;
    if (r.width != kDefault) w->normal.width = r.width;
    if (r.height != kDefault) w->normal.height = r.height;
    ++w->geometrySet;  // even to the same values: the display may have moved meanwhile
    // geometrySet is part of the window view, so the raised count alone makes it differ from the
    // last one sent, and the refresh passes it on.
    detail::refreshWindow(s, *w);
}

int focus(WindowHandle h) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    Window* w = detail::findWindow(s, h);
    return w ? w->focus : 0;
}

// A control the window does not have is ignored. Whether it is hidden or disabled is not looked
// at.
void setFocus(WindowHandle h, int control) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    Window* w = detail::findWindow(s, h);
    if (!w || !w->control(control)) return;
    w->focus = control;
    detail::refreshWindow(s, *w);
}

// False also when the window or the control does not exist.
bool enabled(WindowHandle h, int control) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    Window* w = detail::findWindow(s, h);
    Control* c = w ? w->control(control) : nullptr;
    return c && !c->disabled;
}

void setEnabled(WindowHandle h, int control, bool on) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    Window* w = detail::findWindow(s, h);
    Control* c = w ? w->control(control) : nullptr;
    if (!c) return;
    c->disabled = !on;
    detail::refreshWindow(s, *w);
}

// For a program that has changed its bound variables or queues directly, which the model does not
// notice by itself. Called from another thread, it marks the bound controls for the owner.
void redisplay(WindowHandle h) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    if (Window* w = detail::findWindow(s, h)) detail::refreshWindow(s, *w);
}

void setListQueue(WindowHandle h, int list, QueueBase& queue) {
    // The list listens to its new queue from before the swap; whichever queue ends
    // up unused (the old one, or the new one when the swap fails) is let go of after
    // it, outside the runtime's lock.
    struct Release {
        QueueBase* queue;
        int listener;
        // `release` is declared before the lock, so it is destroyed after it: on each way out,
        // whether by return, exception or success, the lock is already free when unlisten() runs.
        ~Release() {
            if (queue && listener) queue->unlisten(listener);
        }
    } release{&queue, queue.listen([q = &queue] { markListStale(*q); })};
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    Window* w = detail::findWindow(s, h);
    Control* c = w && list > 0 ? w->control(list) : nullptr;
    // Leaving here, or through the errors below, the guard still holds the new queue's listener
    // and removes it. The list keeps its old queue untouched.
    if (!c) return;
    if (!c->isList())
        throw WindowError(describe(*w->def, *c->def) + ": a queue is bound to " +
                          kindName(c->def->kind));
    if (const ListFormat* f = c->format()) {
        const std::string why = checkListFormat(*f, queue);
        if (!why.empty()) throw WindowError(describe(*w->def, *c->def) + ": " + why);
    }
    // From here on the guard holds the old listener, so it must be given the old queue as well: an
    // id is only good for the queue that issued it. A list that had no queue leaves null and
    // nothing is removed.
    std::swap(release.listener, c->listener);
    release.queue = c->queue;
    c->queue = &queue;
    // Row numbers of the old queue mean nothing in the new one, so the list starts at the top with
    // nothing selected.
    c->selected = 0;
    c->first = 1;
    c->sentList.reset();  // the next refresh sends the new rows whatever they are
    s.display->listSourceChanged(h, list);
    detail::refreshWindow(s, *w);
}

namespace {

// A created control of an open window, or null; throws nothing.
Control* createdControl(State& s, WindowHandle h, int control, Window** win = nullptr) {
    // `ownDef` is what sets a control made at run time apart from those of the structure. `win` is
    // filled in even when the result is null; when the result is not null, the window is there
    // too.
    Window* w = detail::findWindow(s, h);
    Control* c = w && control > 0 ? w->control(control) : nullptr;
    if (win) *win = w;
    return c && c->ownDef ? c : nullptr;
}

// Gives a created control a changed copy of its structure.
template <class F>
void changeDef(Control& c, F&& change) {
    // A copy is changed and not the structure itself, because createControl() has shared that one
    // with the display, which may still be reading it.
    auto def = std::make_shared<ControlDef>(*c.ownDef);
    change(*def);
    c.ownDef = def;
    // The plain pointer must follow at once: the old structure may have been freed by the
    // assignment above.
    c.def = def.get();
}

}  // namespace

// Adds a bare control to an open window and returns its number, or 0 if the window is not open.
// bindVariable(), setListQueue(), setListFormat() and placeOverCell() then give it content and a
// place.
int createControl(WindowHandle h, ControlKind kind) {
    if (kind != ControlKind::Entry && kind != ControlKind::DropList)
        throw WindowError("only entries and drop lists are made at run time");
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    Window* w = detail::findWindow(s, h);
    if (!w) return 0;
    auto def = std::make_shared<ControlDef>();
    // The counter only rises, so the number of a destroyed control is not given to a later one.
    def->number = w->nextCreated++;
    def->kind = kind;
    Control k;
    k.number = def->number;
    k.ownDef = def;
    k.def = def.get();
    k.rowsInView = 8;
    const int n = k.number;
    w->controls.emplace(n, std::move(k));
    // The display must know the control before the refresh sends its view.
    s.display->controlCreated(h, n, def);
    detail::refreshWindow(s, *w);
    return n;
}

// Binds a created control to a variable, or unbinds it if `variable` is empty. Controls of the
// structure are ignored. A picture counts for entries alone.
void bindVariable(WindowHandle h, int control, FieldRef variable, std::string_view picture) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    Window* w = nullptr;
    Control* c = createdControl(s, h, control, &w);
    if (!c) return;
    std::optional<Picture> pic;
    // Parsed before anything is changed, so a bad picture throws and leaves the control as it was.
    if (c->isEntry() && !picture.empty()) {
        pic = Picture::parse(picture);
        if (!pic)
            throw WindowError(describe(*w->def, *c->def) + ": picture \"" + std::string(picture) +
                              "\" is not a picture");
    }
    // An empty picture text removes an earlier picture, since `pic` is then empty.
    if (c->isEntry()) {
        changeDef(*c, [&](ControlDef& d) {
            d.picture = pic;
            d.pictureText = std::string(picture);
        });
    }
    c->variable = variable;
    c->dropShown.clear();
    c->selected = 0;
    // An empty dropShown would equal the text of an empty variable, and matchDropList() would
    // return without searching. This mark makes it look.
    if (c->isDropList() && variable) c->dropShown = "\x01";  // matched at the next refresh
    // Forces the view out again, and keeps other threads from reading the old variable's text as
    // the current one.
    c->sentView.reset();
    detail::refreshWindow(s, *w);
}

// Ties a created control to one cell of a list in the same window. Any target that is not a row of
// a plain list, such as list 0 or row 0, takes the control off its cell by setting all three
// fields to 0.
void placeOverCell(WindowHandle h, int control, int list, LONG row, int column) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    Window* w = nullptr;
    Control* c = createdControl(s, h, control, &w);
    if (!c) return;
    Control* l = list > 0 ? w->control(list) : nullptr;
    const bool over = l && l->isList() && !l->isDropList() && row > 0;
    c->cellList = over ? list : 0;
    c->cellRow = over ? row : 0;
    c->cellColumn = over ? std::max(1, column) : 0;
    // Scrolls the list, if needed, so that the cell under the control is in view.
    if (over) detail::showRow(*l, row);
    detail::refreshWindow(s, *w);
}

// Gives a created drop list its columns. The text is parsed and checked against the queue first,
// so an error leaves the old format in place.
void setListFormat(WindowHandle h, int control, std::string_view format) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    Window* w = nullptr;
    Control* c = createdControl(s, h, control, &w);
    if (!c) return;
    if (!c->isDropList())
        throw WindowError(describe(*w->def, *c->def) + ": only lists have a format");
    std::string why;
    auto f = ListFormat::parse(format, &why);
    if (!f) throw WindowError(describe(*w->def, *c->def) + ": " + why);
    if (c->queue) {
        why = checkListFormat(*f, *c->queue);
        if (!why.empty()) throw WindowError(describe(*w->def, *c->def) + ": " + why);
    }
    changeDef(*c, [&](ControlDef& d) {
        d.formatText = std::string(format);
        d.format = std::move(f);
    });
    // Headers set through kColumnHeader are lost here: they belonged to the old columns. The count
    // must match the new format, because controlGet() indexes by it.
    c->headers.clear();
    for (const ListColumn& col : c->format()->columns()) c->headers.push_back(col.header);
    if (c->variable) c->dropShown = "\x01";  // the rows show other cells: match again
    c->sentList.reset();
    s.display->listSourceChanged(h, control);
    detail::refreshWindow(s, *w);
}

void destroyControl(WindowHandle h, int control) {
    Listening listening;
    {
        State& s = detail::state();
        std::lock_guard lock(s.mutex);
        Window* w = nullptr;
        Control* c = createdControl(s, h, control, &w);
        if (!c) return;
        // Taken before the erase below, which destroys the control; the same goes for the number
        // of the list it lies on.
        if (c->queue && c->listener) listening.emplace_back(c->queue, c->listener);
        const int list = c->cellList;
        w->controls.erase(control);
        detail::ThreadEvents& te = detail::threadEvents(s, w->thread);
        // Events waiting for this control would otherwise be handled after it is gone.
        std::erase_if(te.queue, [&](const detail::Pending& p) {
            return p.event.window == h && p.event.control == control;
        });
        std::erase_if(s.registrations, [&](const detail::Registration& r) {
            return r.window == h && r.control == control;
        });
        // The focus goes back to the list the control was placed over, if that is still there, and
        // otherwise to nothing.
        if (w->focus == control) w->focus = w->control(list) ? list : 0;
        s.display->controlDestroyed(h, control);
        detail::refreshWindow(s, *w);
    }
    // Outside the block, so the runtime's lock is free when the queue is told.
    stopListening(listening);
}

// False also for a window that is not open.
bool hasControl(WindowHandle h, int control) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    Window* w = detail::findWindow(s, h);
    return w && w->control(control);
}

}  // namespace rt
