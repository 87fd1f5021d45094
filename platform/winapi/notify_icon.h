// Notification-area (tray) icons: Shell_NotifyIconA over the display's tray.
//
// Icons are kept here by (hWnd, uID), whatever the display does with them, and
// every call is answered at once from what is kept and whether the installed
// tray area is there. A display installs a TrayArea to show them; until one is,
// there is no notification area.
//
// Shell_NotifyIconA(message, data):
//   NIM_ADD     a new icon for (hWnd, uID); hWnd must be an open window.
//   NIM_MODIFY  changes the parts uFlags names of a kept icon.
//   NIM_DELETE  forgets a kept icon (its window may have closed meanwhile).
// uFlags says which of uCallbackMessage (NIF_MESSAGE), hIcon (NIF_ICON) and szTip
// (NIF_TIP) the call sets; parts not set stay as they were (0 and "" for a new
// icon). hIcon is 0 (no picture) or a live handle from LoadImageA. A failure
// returns 0 and sets the last error: ERROR_NOT_SUPPORTED (50) without a
// notification area; ERROR_INVALID_PARAMETER (87) for no record or a cbSize not
// 88, another message, an add of an icon already kept, a modify or delete of one
// not kept, a window not open, or an hIcon not live. Success returns 1, and the
// tray area hears the call.
//
// What the person does with an icon comes back through trayClicked: the icon's
// callback message is sent to its window (on the window's thread), wParam the
// uID and lParam the mouse message (WM_LBUTTONUP and the others).
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/icons.h"
#include "platform/winapi/win_types.h"

namespace winapi {

inline constexpr DWORD NIM_ADD = 0;
inline constexpr DWORD NIM_MODIFY = 1;
inline constexpr DWORD NIM_DELETE = 2;
inline constexpr UINT NIF_MESSAGE = 1;
inline constexpr UINT NIF_ICON = 2;
inline constexpr UINT NIF_TIP = 4;

// The 88-byte NOTIFYICONDATAA.
struct NOTIFYICONDATAA {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    char szTip[64];
};
static_assert(sizeof(NOTIFYICONDATAA) == 88);
static_assert(offsetof(NOTIFYICONDATAA, hIcon) == 20 && offsetof(NOTIFYICONDATAA, szTip) == 24);

BOOL Shell_NotifyIconA(DWORD message, const NOTIFYICONDATAA* data);

// A kept icon as the tray area shows it.
struct TrayIcon {
    HWND hWnd = 0;
    UINT uID = 0;
    UINT callbackMessage = 0;
    HICON icon = 0;
    std::shared_ptr<const rt::IconResource> picture;  // null when hIcon is 0
    std::string tip;
};

// What a display gives: whether it has a notification area, and the icons.
// iconChanged runs for each call that succeeded, in the order they succeeded,
// with the record as given and the icon as kept now; it must not block nor call
// back into this file's functions (a GUI display queues it to its own thread).
class TrayArea {
public:
    virtual ~TrayArea() = default;
    virtual bool available() const = 0;
    virtual void iconChanged(DWORD message, const NOTIFYICONDATAA& data, const TrayIcon& icon) = 0;
};

// Installs the display's tray area (null: none) and returns the one replaced.
std::shared_ptr<TrayArea> installTrayArea(std::shared_ptr<TrayArea> area);
// Installs it only when none has been installed yet; true when it did.
bool installDefaultTrayArea(std::shared_ptr<TrayArea> area);

// The icons kept now, in the order they were added.
std::vector<TrayIcon> trayIcons();

// The person used icon (hWnd, uID) with `mouseMessage` (WM_LBUTTONUP, ...): its
// callback message goes to its window, without waiting. False when no such icon
// is kept or it has no callback message.
bool trayClicked(HWND hWnd, UINT uID, UINT mouseMessage);

// The record's 88 bytes as they are in memory.
std::array<unsigned char, sizeof(NOTIFYICONDATAA)> bytesOf(const NOTIFYICONDATAA& data);

}  // namespace winapi
