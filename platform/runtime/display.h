// The display interface: what a display (headless or Qt) must do to show the
// runtime's windows, and the calls by which it hands what the user did back.
//
// Rules that keep runtime threads and a GUI thread free of deadlocks:
// - The runtime is the truth. It tells the display every change as a snapshot
//   (WindowView, ControlView, ListView); the display never owns state that a
//   program reads, and a runtime thread never asks the display anything.
// - Display calls come from runtime threads with the runtime's lock held. They must
//   not block and must not call back into the runtime: a GUI display queues them to
//   its own thread (for example a queued invokeMethod) and returns. askMessage is
//   the one call made without the lock.
// - What the user does comes back through the rt::input calls below, from any
//   thread; they turn it into events on the owning thread's queue (or, for pure
//   view facts such as a moved window or a scrolled list, into model state), and
//   never wait for a runtime thread.
// - A message box blocks only the asking thread, which waits for the answer as an
//   event on its own queue.
//
// One display is installed for the whole process. Until one is, a null display
// drops everything and answers each message box with its default button; linking
// the headless display library installs the headless display at load.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/events.h"
#include "platform/runtime/window_def.h"

namespace rt {

struct WindowView {
    std::string title;
    // Normal geometry in dialog units: x, y place the window's outer frame (its
    // title bar's corner), width and height are its client area's.
    Rect geometry;
    // Counts the program's settings of the geometry. A display moves the window to
    // `geometry` only when this changed since it last did: a snapshot sent before
    // the display reported where it placed the window carries the old count and
    // never takes the window back there.
    std::uint32_t geometrySet = 0;
    bool hidden = false;
    bool minimised = false;
    bool maximised = false;
    bool active = false;
    // A later window of the same thread is open: this one takes no input, as the
    // owner of a modal window would not.
    bool blocked = false;
    int focus = 0;
    // How many state reports (input::minimised, input::maximised) the model had
    // taken for the window when it made this view. A display that counts its own
    // knows from it that a view was made before the person's latest change of state
    // reached the model, so that its state is older than what the screen shows and
    // the model now holds.
    LONG stateReports = 0;
    // The keys the window alerts for all its controls (as ControlView::alerts).
    std::vector<int> alerts;
    friend bool operator==(const WindowView&, const WindowView&) = default;
};

struct ControlView {
    std::string text;  // as in property 7C00h
    bool hidden = false;
    bool enabled = true;
    LONG value = 0, low = 0, high = 100;  // progress bars
    std::vector<std::string> headers;     // lists: column headers
    // Lists without a format: each column's width in characters, the full width of
    // the field it shows (list_format.h, unformattedWidths).
    std::vector<int> columnChars;
    // Controls made at run time (window.h, createControl): the list cell it sits
    // over (list 0: none; the display places it there and keeps it there as the
    // list scrolls, hiding it while the row is out of view), a drop list's
    // vertical scroll bar, and an entry or drop list that takes no input.
    int cellList = 0, cellColumn = 0;
    LONG cellRow = 0;
    bool vscroll = false;
    bool readOnly = false;
    // The keys the control alerts (property 7D06h; free slots left out): a display
    // hands such a key to input::pressKey instead of acting on it itself.
    std::vector<int> alerts;
    friend bool operator==(const ControlView&, const ControlView&) = default;
};

// The rows of a list that are in view, already as cells (list_format.h).
struct ListView {
    LONG total = 0;                              // rows in the queue
    LONG first = 1;                              // number of the first row in view
    LONG selected = 0;                           // 0 none
    std::vector<std::vector<std::string>> rows;  // rows first, first+1, ...
    friend bool operator==(const ListView&, const ListView&) = default;
};

// Message box buttons (a set of them is their sum) and icons.
inline constexpr int kButtonOk = 1;
inline constexpr int kButtonYes = 2;
inline constexpr int kButtonNo = 4;
inline constexpr int kButtonCancel = 8;
enum class Icon { None, Information, Question, Exclamation, Stop };

struct ReportPages;  // report.h

// What a print preview keeps between runs.
struct PreviewSettings {
    int zoom = 0;  // percent, 10..400; 0 fits the whole page in the window
    Rect place;    // the preview window in pixels; kDefault parts: the display's choice
    bool maximised = false;
    friend bool operator==(const PreviewSettings&, const PreviewSettings&) = default;
};

struct PreviewRequest {
    int id = 0;              // answer with input::previewClosed(id, result)
    LONG thread = 0;         // the asking thread
    WindowHandle owner = 0;  // its current window, 0 none
    std::shared_ptr<const ReportPages> pages;
    PreviewSettings settings;
    bool allowUserZoom = false;  // the user may change the zoom
    std::string title;
};

enum class PreviewOutcome { Closed, Printed };

struct PreviewResult {
    PreviewOutcome outcome = PreviewOutcome::Closed;
    PreviewSettings settings;  // as the user left them
};

struct MessageRequest {
    int id = 0;              // answer with input::answer(id, button)
    LONG thread = 0;         // the asking thread
    WindowHandle owner = 0;  // its current window, 0 none
    std::string text;
    std::string caption;
    int buttons = kButtonOk;
    int defaultButton = kButtonOk;
    Icon icon = Icon::None;
};

class Display {
public:
    virtual ~Display() = default;
    virtual void windowOpened(WindowHandle w, std::shared_ptr<const WindowDef> def, LONG thread,
                              const WindowView& view) = 0;
    virtual void windowChanged(WindowHandle w, const WindowView& view) = 0;
    virtual void controlChanged(WindowHandle w, int control, const ControlView& view) = 0;
    virtual void listChanged(WindowHandle w, int control, const ListView& view) = 0;
    // The list now shows another queue: every row it shows may be another, and an
    // unformatted list may have fewer columns. A listChanged with the new rows
    // follows. A display that keeps nothing of a list but its last snapshot need not
    // act.
    virtual void listSourceChanged(WindowHandle w, int control) {
        (void)w;
        (void)control;
    }
    // A control made at run time (window.h, createControl): its structure, which
    // stays valid as long as the display keeps it; controlChanged (and for a drop
    // list listChanged) follow. A display that shows nothing of it need not act.
    virtual void controlCreated(WindowHandle w, int control,
                                std::shared_ptr<const ControlDef> def) {
        (void)w;
        (void)control;
        (void)def;
    }
    // A control made at run time was destroyed; nothing more comes for it.
    virtual void controlDestroyed(WindowHandle w, int control) {
        (void)w;
        (void)control;
    }
    virtual void windowClosed(WindowHandle w) = 0;
    // A standard action other than Close (window list, tile, cut, help, ...).
    virtual void standardAction(WindowHandle w, StdAction action) = 0;
    virtual void clipboardChanged(const std::string& text) = 0;
    // Called without the runtime's lock; must return at once.
    virtual void askMessage(const MessageRequest& request) = 0;
    // Shows the pages in a preview window, from which the user may print them or
    // save them as PDF, until the user leaves it. Called without the runtime's lock;
    // must return at once.
    virtual void showPreview(const PreviewRequest& request) = 0;
    // Prints the pages on the printer (the display may ask which one). Must return
    // at once.
    virtual void printPages(std::shared_ptr<const ReportPages> pages) = 0;
    // The wait cursor shows (on) over every window of `thread`, those it opens
    // later included, or the normal cursor comes back (off).
    virtual void waitCursor(LONG thread, bool on) {
        (void)thread;
        (void)on;
    }
};

// Installs a display for the process (null: the null display) and returns the one
// it replaces. Windows already open are not shown again on the new one. Message
// boxes and previews that the old display was asked for and that still wait are
// answered as if the person cancelled them: a box with its default button, a
// preview as closed with its settings unchanged.
std::shared_ptr<Display> installDisplay(std::shared_ptr<Display> display);
// Installs `display` only when none has been installed yet; true when it did.
bool installDefaultDisplay(std::shared_ptr<Display> display);
std::shared_ptr<Display> installedDisplay();

// Shows a message box and waits for the answer; returns the button chosen. A
// default button that is not offered counts as the first one offered; buttons 0
// counts as kButtonOk. Meanwhile the thread's other events wait and its timers do
// not fire.
int message(std::string_view text, std::string_view caption = {}, int buttons = kButtonOk,
            int defaultButton = 0, Icon icon = Icon::None);

// Shows a report's pages in the display's preview and waits until the user leaves
// it; meanwhile the thread's other events wait and its timers do not fire, as for
// a message box. The null display answers Closed with the settings unchanged.
PreviewResult preview(std::shared_ptr<const ReportPages> pages, const PreviewSettings& settings,
                      bool allowUserZoom, std::string_view title = "Print Preview");
// Hands the pages to the display's printer; returns at once.
void printPages(std::shared_ptr<const ReportPages> pages);

// The wait cursor over the calling thread's windows: shown by setWaitCursor(true)
// until setWaitCursor(false) (settings do not nest). A thread that ends takes its
// setting with it.
void setWaitCursor(bool on);
// Whether the wait cursor shows over the windows of `thread` (0: the calling one).
bool waitCursorShown(LONG thread = 0);

// The clipboard's text, as the runtime knows it (set by a program or reported by the
// display), and setting it.
std::string clipboard();
void setClipboard(std::string_view text);

// What the user did, reported by a display (or a scripted user) from any thread.
// Each call does nothing when the window is not open. Calls that name a control
// that does not exist, or that is disabled or hidden, do nothing and return false.
// While a later window of the same thread is open (a procedure's window opened
// from this one's loop), a window takes no input: the acts below, up to
// closeRequest, return false; and opening that later window drops the acts still
// queued for the thread's earlier windows, so that none runs after it closes.
// None of them reads a program's queue or variable (the owner of the window does
// that, see window.h), and none throws: a failure inside is written to stderr and
// the call returns false.
namespace input {
// A click on a button or a menu item (keycode 81h), or the Enter key for the
// default button: its standard action, or kEventAccepted.
bool press(WindowHandle w, int control) noexcept;
// A click on row `row` (1-based, clamped to the rows) with the given key code: the
// row is selected and kEventNewSelection follows. On a drop list this is choosing
// the row: its bound variable takes the row's first shown cell, then
// kEventNewSelection and kEventAccepted; a read-only drop list takes no choice.
bool selectRow(WindowHandle w, int list, LONG row, int keyCode = kKeyMouseLeft) noexcept;
// A double-click on a row: selected as above, then key 5 is handled: alerted, it
// gives kEventPreAlertKey and kEventAlertKey; else kEventAccepted for the list.
// On a list without rows (any row given) nothing is selected and there is no
// kEventNewSelection, but key 5 is handled the same way (mouse state: row 0, the
// rows' zone). A double-click on the header is not a double-click on a row: the
// display reports none.
bool doubleClickRow(WindowHandle w, int list, LONG row) noexcept;
// A click on the header of column `column` with 81h, 101h or 201h: the mouse state
// is set (row 0, zone header, the column); an alerted key code then gives
// kEventPreAlertKey and kEventAlertKey, otherwise nothing happens.
bool clickHeader(WindowHandle w, int list, int column, int keyCode = kKeyMouseLeft) noexcept;
// The entry was completed with `text`: read under its picture into the variable,
// then kEventAccepted; text that does not read leaves the variable as it was and
// gives kEventRejected (the entry shows the variable again). A read-only entry
// takes nothing (false).
bool typeText(WindowHandle w, int entry, std::string text) noexcept;
// A key on a control (0: the window): alerted on the control or the window, it
// gives kEventPreAlertKey and kEventAlertKey; Enter otherwise presses the default
// button; any other key does nothing.
bool pressKey(WindowHandle w, int control, int keyCode) noexcept;
// Text dropped on a control: kEventDrop carrying the text.
bool drop(WindowHandle w, int control, std::string text) noexcept;
// The user asked to close the window: kEventCloseWindow.
bool closeRequest(WindowHandle w) noexcept;
// The user activated the window: it becomes the active one, kEventGainFocus.
bool activate(WindowHandle w) noexcept;
// View facts, applied to the model at once, with no event. A geometry reported
// while the window is minimised or maximised is not its normal one and is ignored.
// `basis` is the WindowView::geometrySet the display had applied when it measured;
// a report on an older basis is ignored (the program has set the geometry since,
// and the display is about to follow it). kAnyBasis: the report always applies.
// Each state report is counted in the window's views (WindowView::stateReports).
inline constexpr std::uint32_t kAnyBasis = UINT32_MAX;
bool moved(WindowHandle w, Rect geometry, std::uint32_t basis = kAnyBasis) noexcept;
bool minimised(WindowHandle w, bool on) noexcept;
bool maximised(WindowHandle w, bool on) noexcept;
bool listScrolled(WindowHandle w, int list, LONG firstRow, int rowsInView) noexcept;
void clipboardChanged(std::string text) noexcept;
// The answer to a message box; false when no box with that id waits or the button
// was not offered.
bool answer(int messageId, int button) noexcept;
// The user left a preview; false when no preview with that id waits.
bool previewClosed(int previewId, const PreviewResult& result) noexcept;
}  // namespace input

}  // namespace rt
