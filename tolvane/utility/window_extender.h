// WindowExtenderClass: a notification-area (tray) icon for one window, to which
// the window can be sent and from which it comes back, and the host's say over
// the session's end (logoff or shutdown). Init replaces the window's procedure
// (property 7CB4h) with the extender's, which turns the tray icon's mouse
// messages, the session messages and the loss of activation into notifications;
// the host hands every event of the window's loop to TakeEvent, which acts on them
// and calls the overridable operations below.
//
// For a host: construct, Init once the window is open, TakeEvent for every event
// of the window, and let the object go when the window is done. A host that wants
// a click on the icon to bring the window back overrides TrayIconMouseLeft (the
// default does nothing), for example to post event 547.
//
// Method-table order: TrayIconMouseLeft, TrayIconMouseRight, TrayIconMouseLeft2,
// TrayIconMouseRight2, ProcessShutdown; then the destructor.
//
// Decided here, once:
// - Each extender's procedure is bound to its own instance and window; a window
//   without an extender keeps its own procedure, whatever other windows of the
//   thread do. The thread's chain of instances (PRVWINEXT) is still kept.
// - Destruction puts 7CB4h back to ORIGWNDPROC when the window's status is 0, 3
//   or 4 and 7CB4h still names the extender's procedure; otherwise that procedure
//   hands every message on to ORIGWNDPROC from then on, never to the gone
//   instance. With ONTRAY 1 it first does what the close event does (the icon
//   deleted, the window shown). Its icon handle is freed.
// - WM_ENDSESSION with wParam 0 (the session's end was called off) notifies
//   nothing and sets ONSHUTDOWN back to 0.
// - Names are cut at 127 bytes and tool tips at 63, fewer when a UTF-8 character
//   would be split.
// - A replaced icon handle is freed once the tray shows the new one (at once when
//   the window is not in the tray).
// All operations run on the window's own thread.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/runtime/events.h"
#include "platform/runtime/types.h"
#include "platform/winapi/notify_icon.h"
#include "tolvane/utility/tolvane_api.h"

class TOLVANE_API WindowExtenderClass {
public:
    static constexpr rt::LONG kEventToTray = 564;    // 234h: the window goes to the tray
    static constexpr rt::LONG kEventFromTray = 547;  // 223h: it comes back
    static constexpr rt::LONG kNotifyLostActivation = 517;
    static constexpr rt::LONG kNotifyShutdown = 514;
    static constexpr rt::LONG kNotifyMouseLeft = 1633;
    static constexpr rt::LONG kNotifyMouseRight = 1634;
    static constexpr rt::LONG kNotifyMouseLeft2 = 1635;
    static constexpr rt::LONG kNotifyMouseRight2 = 1636;
    static constexpr winapi::UINT kTrayMessage = 1632;  // 660h
    static constexpr winapi::UINT kTrayId = 1;

    // Construct: does nothing.
    WindowExtenderClass();
    WindowExtenderClass(const WindowExtenderClass&) = delete;
    WindowExtenderClass& operator=(const WindowExtenderClass&) = delete;

    virtual void TrayIconMouseLeft();
    virtual void TrayIconMouseRight();
    virtual void TrayIconMouseLeft2();
    virtual void TrayIconMouseRight2();
    // The answer to a session-end query; true by default.
    virtual rt::BYTE ProcessShutdown();
    // Destruct (see above); after the five in the method table.
    virtual ~WindowExtenderClass();

    void Init(rt::WindowHandle window, rt::BYTE allowShutdown, rt::BYTE allowTrayIcon,
              std::string_view iconName, std::optional<std::string_view> toolTip = std::nullopt);
    void TakeEvent();
    rt::BYTE SendToTray();
    void RestoreFromTray();
    rt::BYTE AddTrayIcon();
    void ModifyTrayIcon();
    void DeleteTrayIcon();
    void SetToolTip(std::string_view text);
    void SetIconName(std::string_view name);

    rt::BYTE GetOnTray();
    rt::BYTE GetToTrayOnLoseFocus();
    rt::BYTE GetAllowShutdown();
    rt::BYTE GetAllowTrayIcon();
    void SetToTrayOnLoseFocus(rt::BYTE value);
    void SetAllowShutdown(rt::BYTE value);
    void SetAllowTrayIcon(rt::BYTE value);

    rt::WindowHandle MAINWINDOW = 0;
    WindowExtenderClass* PRVWINEXT = nullptr;
    rt::LONG ORIGWNDPROC = 0;
    rt::BYTE ALLOWTRAYICON = 0;
    rt::BYTE TOTRAYONLOSEFOCUS = 0;
    rt::BYTE ALLOWSHUTDOWN = 0;
    rt::BYTE ONTRAY = 0;
    rt::BYTE ONSHUTDOWN = 0;
    winapi::NOTIFYICONDATAA NID{};
    char ICONNAME[128] = {};
    rt::LONG ICONHANDLE = 0;
    char TOOLTIP[64] = {};
    rt::LONG TOOLTIPHANDLE = 0;

private:
    struct Binding;
    // The extender's window procedure, for its own window.
    TOLVANE_LOCAL winapi::LRESULT WindowProc(winapi::HWND hwnd, winapi::UINT message,
                                             winapi::WPARAM wParam, winapi::LPARAM lParam);
    TOLVANE_LOCAL void FillNid(winapi::UINT flags);

    std::shared_ptr<Binding> binding_;  // what the procedure reaches; outlives the object
    rt::LONG proc_ = 0;                 // the procedure's number; 0 before Init
};
