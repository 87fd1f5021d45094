// Runtime windows: opening a window structure with its bindings, closing it, and
// the numbered properties of a window and its controls. The runtime model is the
// truth: programs read and set state here, never in a display; every change is
// sent on to the installed display (display.h) without waiting. The event loop is
// events.h's.
//
// Handles are small numbers from 1, never reused. A window belongs to the thread
// that opened it; the thread's current window is the one it opened last that is
// still open. When that thread ends, the windows it still owns close. Any thread
// may read and set properties. Setting a property of a window or control that is
// not open does nothing; reading one gives "".
//
// Program data (a list's queue, an entry's or a progress bar's variable) is read
// only on the thread that owns the window: another thread that changes the window
// leaves those controls stale and wakes the owner, which reads them again at its
// next turn (its loop or message box about to wait, or its own change or
// redisplay). Another thread reading such a property gets what the owner last
// showed: an entry's text, a progress bar's value, and a selected row clamped to
// the rows the owner last saw. Setting a bound entry's text or a progress bar's
// value writes the variable from the calling thread; that is the program's own
// write to its variable.
//
// Controls are addressed by number (menu entries by their negative numbers);
// control 0 is the window itself. Property values are texts; numbers are decimal
// text (getPropertyLong reads them, "" as 0). Properties (index: see each):
//   7C00h text        window: title; button, prompt, text, menu entry: its text;
//                     entry: the bound variable as its picture shows it (setting it
//                     reads the text under the picture into the variable, as typing)
//   7C14h, 7C15h      progress bar: range low, high
//   7C20h             list: row the mouse went down on (0: the header or none)
//   7C23h             list: column the mouse went down on (0: none)
//   7C26h             list: zone the mouse went down in (kZoneRows, kZoneHeader)
//   7C65h hide        window or control: 1 hidden
//   7C69h             window: 1 minimised
//   7C6Ah             window: 1 maximised (our number)
//   7C86h             window: timer period in hundredths of a second, 0 off
//   7C8Fh             list: selected row, 0 none; a set is clamped to 0..rows, and
//                     a read is clamped to the rows the queue has now
//   7C96h             window: its handle (read-only)
//   7C97h             window: 1 the active window; setting 1 activates it, 0
//                     deactivates it when it is the active one
//   7CA6h             progress bar: value (the bound variable when there is one)
//   7C6Bh             created drop list: 1 shows a vertical scroll bar (our number)
//   7C6Ch             created entry or drop list: 1 read-only, takes no typing or
//                     choice (our number)
//   7CB4h             window: its window procedure, a number platform/winapi gives
//                     out (0, the default, until set); kept as set, with no effect
//                     here
//   7D06h [i]         alert key in slot i (1-based) of a control, or of the window
//                     for control 0; 0 or "" clears the slot; index 255 adds the
//                     key in the first free slot; a read of index 255 gives the
//                     number of keys
//   7E03h [c]         list: header text of column c
//   7E0Ah [c]         list: "1" when column c exists, "" otherwise (read-only)
//   7E0Eh [c]         list: queue field number that column c shows (read-only)
// Mouse state and column facts are read-only; setting them does nothing. Any other
// number (such as 7CFDh or 7900h) is kept as set and read back, with no effect.
//
// Geometry is in dialog units: x and y place the window's outer frame, width and
// height are its client area. A window keeps its normal geometry (the one it has
// when neither minimised nor maximised), which is what a program saves and restores.
// What the structure leaves to the runtime (kDefault, and the place of a centred
// window) reads as 0 until the display reports where it placed the window
// (display.h, input::moved); setGeometry always wins over a report the display
// made before it saw the set.
//
// A thread's windows nest: while a later window of the thread is open, the earlier
// ones take no input (display.h, input).
#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/events.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/record_fields.h"
#include "platform/runtime/window_def.h"

namespace rt {

namespace prop {
inline constexpr int kText = 0x7C00;
inline constexpr int kRangeLow = 0x7C14;
inline constexpr int kRangeHigh = 0x7C15;
inline constexpr int kMouseDownRow = 0x7C20;
inline constexpr int kMouseDownColumn = 0x7C23;
inline constexpr int kMouseDownZone = 0x7C26;
inline constexpr int kHide = 0x7C65;
inline constexpr int kIconize = 0x7C69;
inline constexpr int kMaximize = 0x7C6A;
inline constexpr int kVScroll = 0x7C6B;
inline constexpr int kReadOnly = 0x7C6C;
inline constexpr int kTimer = 0x7C86;
inline constexpr int kSelected = 0x7C8F;
inline constexpr int kHandle = 0x7C96;
inline constexpr int kActive = 0x7C97;
inline constexpr int kProgress = 0x7CA6;
inline constexpr int kWindowProc = 0x7CB4;
inline constexpr int kAlertKey = 0x7D06;
inline constexpr int kColumnHeader = 0x7E03;
inline constexpr int kColumnExists = 0x7E0A;
inline constexpr int kColumnField = 0x7E0E;
inline constexpr int kAddAlertIndex = 255;  // index of 7D06h that adds a key
}  // namespace prop

// Mouse-down zones of a list (property 7C26h).
inline constexpr int kZoneNone = 0;
inline constexpr int kZoneRows = 1;
inline constexpr int kZoneHeader = 2;

// Opening failed: no such structure, a bad binding, a malformed format or picture,
// or a list whose format asks for fields its queue's record does not have.
class WindowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The program variables a structure's controls show, by use label (any case) or
// control number: a list's queue; an entry's or a progress bar's variable.
class Bindings {
public:
    Bindings& use(std::string label, QueueBase& queue);
    Bindings& use(std::string label, FieldRef variable);
    Bindings& use(int control, QueueBase& queue);
    Bindings& use(int control, FieldRef variable);

    struct Entry {
        std::string label;  // empty when bound by number
        int control = 0;
        QueueBase* queue = nullptr;
        FieldRef variable;
    };
    const std::vector<Entry>& entries() const noexcept { return entries_; }

private:
    std::vector<Entry> entries_;
};

// Opens a structure on the calling thread; it becomes the thread's current window
// and the active window. Throws WindowError, with the structure's label and the
// control in the text, when it cannot be opened; nothing is open then.
WindowHandle openWindow(std::string_view resource, std::string_view label,
                        const Bindings& bindings = {});
WindowHandle openWindow(std::shared_ptr<const WindowDef> def, const Bindings& bindings = {});

// Closes w: it leaves the display, and its queued events are dropped. Nothing when
// w is not open. An MDI frame's children (the MDI children opened while it was the
// newest frame) close first: the calling thread's at once, newest first; every
// other thread's are told by kEventCloseDown (514), as are that thread's later
// windows, and closeWindow waits up to kCloseDownGrace for them to close, then
// closes what is left.
void closeWindow(WindowHandle w);
bool isOpen(WindowHandle w);
// The calling thread's current window; 0 when it has none.
WindowHandle currentWindow();
// The thread that owns w; 0 when w is not open.
LONG windowThread(WindowHandle w);
// w's structure; null when w is not open.
std::shared_ptr<const WindowDef> windowDef(WindowHandle w);
// Open windows, oldest first.
std::vector<WindowHandle> openWindows();

std::string getProperty(WindowHandle w, int control, int property, int index = 0);
LONG getPropertyLong(WindowHandle w, int control, int property, int index = 0);
void setProperty(WindowHandle w, int control, int property, std::string_view value, int index = 0);
void setProperty(WindowHandle w, int control, int property, LONG value, int index = 0);

// Normal geometry; all kDefault when w is not open.
Rect geometry(WindowHandle w);
// Sets the normal geometry (kDefault parts keep their value; all kDefault sets
// nothing).
void setGeometry(WindowHandle w, Rect r);

// The control that has the focus (0: none) and giving it to one.
int focus(WindowHandle w);
void setFocus(WindowHandle w, int control);

// A disabled control or menu entry ignores what the user does with it.
bool enabled(WindowHandle w, int control);
void setEnabled(WindowHandle w, int control, bool on);

// Sends w's present state to the display now (otherwise the loop does it before it
// waits): entries and progress bars read their variables again, lists their rows.
// On another thread than the owner, it leaves that reading to the owner.
void redisplay(WindowHandle w);

// Makes `queue` the source of the list `list` of the open window w, checked as a
// binding at opening is: the list's format must find its fields in the queue's
// record. The list then shows the new queue from its first row with no row
// selected; the display hears that the rows were replaced, then gets them. Nothing
// when w is not open or has no such control. Throws WindowError, naming the window
// and control, when the control is not a list or its format does not fit the
// queue; the list keeps its queue then.
void setListQueue(WindowHandle w, int list, QueueBase& queue);

// Controls made at run time. createControl makes an entry or a drop list in the
// open window w and returns its number: above every number of the structure, and
// never given twice while w is open; 0 when w is not open. It starts with no
// variable, no queue, no format, no alerts and no cell, shown and enabled; any
// other kind throws WindowError. The display hears of it (Display::controlCreated).
//   - bindVariable gives it its variable: an entry shows and takes the variable
//     under `picture` (empty: as the variable's value reads); a drop list writes
//     into it the first shown cell of the row chosen, and when the program sets
//     the variable the drop list selects the first row whose first cell shows the
//     same text (trailing spaces aside), or none when no row does; it ignores the
//     picture. A malformed picture throws WindowError and binds nothing.
//   - placeOverCell puts it over column `column` of row `row` of list `list`; it
//     follows that cell as the list scrolls (the display hides it while the row is
//     out of view). Row 0 or a list that is not one of w's: over no cell.
//   - setListFormat gives a drop list its format (as a list's format string); the
//     format must fit the queue when there is one, and a drop list given a queue
//     later is checked then (setListQueue). A malformed or unfitting format throws
//     WindowError and the drop list keeps the format it had. Without a format a
//     drop list shows every field, as an unformatted list does.
//   - setListQueue gives a drop list its queue (as for a list).
// destroyControl takes a control made at run time out of w and the display; the
// events queued for it and not yet taken are dropped, and when it had the focus
// the focus goes to the list it sat over (to none when it sat over none). Handlers
// registered for that control alone end with it.
// Destroying a number that is not such a control of w does nothing.
// The structure's controls cannot be destroyed.
int createControl(WindowHandle w, ControlKind kind);
void bindVariable(WindowHandle w, int control, FieldRef variable, std::string_view picture = {});
void placeOverCell(WindowHandle w, int control, int list, LONG row, int column);
void setListFormat(WindowHandle w, int control, std::string_view format);
void destroyControl(WindowHandle w, int control);
// Whether control `control` (a structure's, a menu entry or one made at run time)
// is in the open window w.
bool hasControl(WindowHandle w, int control);

// The program ends on the calling thread (its body returned or threw): the windows
// this thread still owns close, newest first, as they are; every other thread with
// a window open is told, by kEventCloseDown (514) posted to each of its windows,
// and has `grace` to close them itself; whatever is still open then is closed.
// Returns when no window is open. runProgram calls it when the body returns.
void closeDown(std::chrono::milliseconds grace);
inline constexpr std::chrono::seconds kCloseDownGrace{3};

// A queue changed on some thread: every open list that shows it is marked stale,
// and each list's owner is woken to read the queue again and redraw the list at
// its next turn. Any thread may call it, at any time; it never reads the queue.
// Call it after the change, without holding a lock that the queue's readRows takes
// (the runtime takes its own lock here, and reads under it). A window's lists call
// it themselves for the queues they show (QueueBase::listen).
void markListStale(const QueueBase& queue);

}  // namespace rt
