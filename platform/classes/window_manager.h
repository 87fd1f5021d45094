// The window manager (WindowManager) and the toolbar it carries (ToolbarClass).
//
// A WindowManager runs one window between Init and Kill: Run() calls Init, runs
// the window's event loop when Init returned 0 (Ask), calls Kill and returns the
// outcome. Each event of the loop goes to TakeEvent, which hands it on:
//   a control's event (field() != 0):
//     accepted       -> TakeAccepted
//     new selection  -> TakeNewSelection
//     rejected       -> TakeRejected
//     then, unless one of those returned non-zero, TakeFieldEvent (every field event)
//   a window's event (field() == 0) -> TakeWindowEvent:
//     close window   -> TakeCloseEvent (0 lets the window close)
//     close down     -> TakeCloseEvent, then the loop ends
//     notify         -> TakeNotify
//     open window    -> the focus goes to FIRSTFIELD
// TakeSelected (a control gained the focus) is there for overrides; the runtime
// does not report that event yet, so the loop never calls it.
// Handlers registered for the window (rt::registerEvent) see each event before
// TakeEvent does, and may keep it from it (events.h).
// Every Take* returns a level: 0 (benign) goes on, 5 (notify) marks the event as
// handled (the loop skips what it would do after it: a close-window event then
// does not close), 3 (fatal) ends the loop.
//
// Decisions:
// - The loop never closes the window: it ends on a close-window event that nothing
//   refused, and the procedure that opened the window frees it after Kill.
// - RESPONSE is the outcome: SetResponse sets it and asks the window to close; a
//   close by other means (the standard Close action, the user closing the window,
//   Esc) leaves it as it is, so Run returns 2 (cancelled) when nothing set it.
// - AddItem(control, response): accepting that control is SetResponse(response),
//   through TakeCompleted when the response is 1 (completed).
// - SetAlerts alerts Esc on the window; Esc then asks the window to close.
// - The runtime writes an entry into its variable as soon as it is completed, so
//   Update has nothing pending to write; Reset sends the variables' present values
//   to the display.
// - Kill returns 5 when the manager is already killed or was never initialised,
//   so that what a Kill override closes is closed once.
// A manager belongs to the thread that runs its window.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/classes/error_class.h"
#include "platform/runtime/events.h"
#include "platform/runtime/types.h"

namespace app {

// Levels the operations return.
inline constexpr rt::BYTE kLevelBenign = 0;  // go on
inline constexpr rt::BYTE kLevelFatal = 3;   // end the loop (or: Init failed)
inline constexpr rt::BYTE kLevelNotify = 5;  // handled; also Kill's "nothing to kill"

// Responses.
inline constexpr rt::BYTE kRequestCompleted = 1;
inline constexpr rt::BYTE kRequestCancelled = 2;

// Requests.
inline constexpr rt::BYTE kInsertRecord = 1;
inline constexpr rt::BYTE kChangeRecord = 2;

// Something a toolbar control acts on (a browse, a form).
class ToolbarTarget {
public:
    virtual ~ToolbarTarget() = default;
    // Takes the accepted control when it is one of the target's; true when taken.
    virtual bool TakeToolbar(rt::LONG control) = 0;
};

// The toolbar of a window: the targets its controls act on, in the order added.
// Init makes the list, Kill drops it; AddTarget before Init does nothing.
class ToolbarClass {
public:
    ToolbarClass();
    virtual ~ToolbarClass();
    ToolbarClass(const ToolbarClass&) = delete;
    ToolbarClass& operator=(const ToolbarClass&) = delete;

    void Init();
    void Kill();
    void AddTarget(ToolbarTarget& target);
    // Offers an accepted control to the targets, first added first; true when one
    // took it. False before Init.
    bool TakeEvent(rt::LONG control);

    std::unique_ptr<std::vector<ToolbarTarget*>> LIST;  // null outside Init ... Kill
};

class WindowManager {
public:
    WindowManager();
    virtual ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Fields the generated procedures set and read.
    rt::BYTE REQUEST = 0;            // the request the procedure runs with
    rt::LONG FIRSTFIELD = 0;         // the control that gets the focus first; 0 none
    rt::LONG* VCRREQUEST = nullptr;  // the thread's VCR request cell
    ErrorClass* ERRORS = nullptr;    // where the procedure reports
    rt::BYTE FILESOPENED = 0;        // the procedure opened its files
    rt::BYTE OPENED = 0;             // set by Open
    rt::BYTE RESPONSE = 0;           // 1 completed, 2 cancelled, 0 not set

    // Virtual operations, in slot order.
    virtual void Ask();  // runs the event loop of the window
    virtual rt::BYTE Init();
    virtual rt::BYTE Kill();
    virtual void Open();  // Open(window, 0) on the window given last
    virtual void Open(rt::WindowHandle window, rt::WindowHandle owner = 0);
    virtual void PrimeFields() {}  // no fields to prime here
    virtual void PrimeUpdate() {}  // no record to prime here
    virtual void Reset(rt::BYTE force = 0);
    virtual void RestoreField(rt::LONG /*control*/) {}  // no saved field values here
    virtual rt::BYTE Run();
    virtual rt::BYTE Run(rt::USHORT /*number*/, rt::BYTE /*request*/) {
        return kRequestCancelled;  // no procedures by number: nothing ran
    }
    virtual void SetAlerts();
    virtual void SetResponse(rt::BYTE response);
    virtual rt::BYTE TakeAccepted();
    virtual rt::BYTE TakeCompleted();
    virtual rt::BYTE TakeCloseEvent();
    virtual rt::BYTE TakeEvent();
    virtual rt::BYTE TakeFieldEvent();
    virtual rt::BYTE TakeNewSelection();
    virtual rt::BYTE TakeNotify();
    virtual rt::BYTE TakeRejected();
    virtual rt::BYTE TakeSelected();
    virtual rt::BYTE TakeWindowEvent();
    virtual void Update();
    virtual void TakeDisableButton() {}                             // no buttons to disable here
    virtual rt::BYTE InsertAction() { return kLevelBenign; }        // no record to insert here
    virtual rt::BYTE ChangeAction() { return kLevelBenign; }        // no record to change here
    virtual rt::BYTE DeleteAction() { return kLevelBenign; }        // no record to delete here
    virtual rt::BYTE SaveOnChangeAction() { return kLevelBenign; }  // nothing to save here
    virtual rt::BYTE SaveOnInsertAction() { return kLevelBenign; }  // nothing to save here

    // Attaches a toolbar (Init'ed here, Kill'ed by Kill); accepted controls that no
    // registered item takes are offered to its targets.
    void AddItem(ToolbarClass& toolbar);
    // Accepting `control` sets RESPONSE to `response` and closes the window.
    void AddItem(rt::LONG control, rt::BYTE response);

    // The window given to Open; 0 before.
    rt::WindowHandle Window() const noexcept { return window_; }

private:
    enum class Life { Fresh, Live, Dead };

    Life life_ = Life::Fresh;
    rt::WindowHandle window_ = 0;
    ToolbarClass* toolbar_ = nullptr;
    std::map<rt::LONG, rt::BYTE> responses_;  // control -> response
};

}  // namespace app
