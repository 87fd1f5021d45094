// Tray icons kept by (hWnd, uID) under one lock, and the installed tray area.
#include "platform/winapi/notify_icon.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/runtime/window.h"
#include "platform/winapi/images.h"
#include "platform/winapi/last_error.h"
#include "platform/winapi/window_messages.h"

namespace winapi {
namespace {

// Shell_NotifyIconA checks a request, updates the list under the lock and then tells the installed
// area, so the area hears of changes in the order the list took them. trayClicked goes the other
// way, from a click to the callback message of the owning window. The mutex is not recursive and
// is held during available() and iconChanged(), so an area must not call back into these functions
// from there.
struct Tray {
    std::mutex mutex;
    std::vector<TrayIcon> icons;  // in the order added
    std::shared_ptr<TrayArea> area;
    bool installed = false;
};

Tray& tray() {
    static Tray* t = new Tray;  // never destroyed: windows may outlive main
    return *t;
}

BOOL fail(DWORD code) {
    SetLastError(code);
    return 0;
}

// The search is bounded by the field's size: a tip that fills szTip without a NUL is taken whole
// instead of being read past its end.
std::string tipOf(const NOTIFYICONDATAA& d) {
    const char* end = static_cast<const char*>(std::memchr(d.szTip, '\0', sizeof d.szTip));
    return std::string(d.szTip, end ? end : d.szTip + sizeof d.szTip);
}

}  // namespace

BOOL Shell_NotifyIconA(DWORD message, const NOTIFYICONDATAA* data) {
    if (!data || data->cbSize != sizeof(NOTIFYICONDATAA)) return fail(ERROR_INVALID_PARAMETER);
    if (message != NIM_ADD && message != NIM_MODIFY && message != NIM_DELETE)
        return fail(ERROR_INVALID_PARAMETER);
    const NOTIFYICONDATAA d = *data;
    std::shared_ptr<const rt::IconResource> picture;
    // The handle is resolved before the list is touched, so a dead one changes nothing. A zero
    // hIcon with NIF_ICON set is accepted and clears the picture.
    if ((d.uFlags & NIF_ICON) && d.hIcon != 0 && message != NIM_DELETE) {
        picture = iconPicture(d.hIcon);
        if (!picture) return fail(ERROR_INVALID_PARAMETER);
    }
    if (message == NIM_ADD && !rt::isOpen(d.hWnd)) return fail(ERROR_INVALID_PARAMETER);

    Tray& t = tray();
    std::lock_guard lock(t.mutex);
    if (!t.area || !t.area->available()) return fail(ERROR_NOT_SUPPORTED);
    auto it = std::find_if(t.icons.begin(), t.icons.end(),
                           [&](const TrayIcon& i) { return i.hWnd == d.hWnd && i.uID == d.uID; });
    TrayIcon shown;
    if (message == NIM_ADD) {
        if (it != t.icons.end()) return fail(ERROR_INVALID_PARAMETER);
        // The new entry starts blank and goes through the same field updates as NIM_MODIFY, so
        // whatever uFlags leaves out stays zero or empty.
        t.icons.push_back({d.hWnd, d.uID, 0, 0, nullptr, {}});
        it = std::prev(t.icons.end());
    } else if (it == t.icons.end()) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    if (message == NIM_DELETE) {
        // The copy comes before the erase, which invalidates `it`; the area thus receives the
        // icon's last state.
        shown = *it;
        t.icons.erase(it);
    } else {
        if (d.uFlags & NIF_MESSAGE) it->callbackMessage = d.uCallbackMessage;
        if (d.uFlags & NIF_ICON) {
            it->icon = d.hIcon;
            it->picture = picture;
        }
        if (d.uFlags & NIF_TIP) it->tip = tipOf(d);
        shown = *it;
    }
    t.area->iconChanged(message, d, shown);
    return 1;
}

// The swap hands the previous area back to the caller. `installed` is set even for a null area, so
// a later installDefaultTrayArea still returns false.
std::shared_ptr<TrayArea> installTrayArea(std::shared_ptr<TrayArea> area) {
    Tray& t = tray();
    std::lock_guard lock(t.mutex);
    t.installed = true;
    std::swap(t.area, area);
    return area;
}

bool installDefaultTrayArea(std::shared_ptr<TrayArea> area) {
    Tray& t = tray();
    std::lock_guard lock(t.mutex);
    if (t.installed) return false;
    t.installed = true;
    t.area = std::move(area);
    return true;
}

std::vector<TrayIcon> trayIcons() {
    Tray& t = tray();
    std::lock_guard lock(t.mutex);
    return t.icons;
}

bool trayClicked(HWND hWnd, UINT uID, UINT mouseMessage) {
    UINT callback = 0;
    {
        // The lock ends with this block, so code run by the send can call Shell_NotifyIconA
        // without blocking on the mutex.
        Tray& t = tray();
        std::lock_guard lock(t.mutex);
        auto it = std::find_if(t.icons.begin(), t.icons.end(),
                               [&](const TrayIcon& i) { return i.hWnd == hWnd && i.uID == uID; });
        if (it == t.icons.end() || it->callbackMessage == 0) return false;
        callback = it->callbackMessage;
    }
    return SendMessageCallback(hWnd, callback, uID, static_cast<LPARAM>(mouseMessage), {});
}

std::array<unsigned char, sizeof(NOTIFYICONDATAA)> bytesOf(const NOTIFYICONDATAA& data) {
    std::array<unsigned char, sizeof(NOTIFYICONDATAA)> out{};
    std::memcpy(out.data(), &data, sizeof data);
    return out;
}

}  // namespace winapi
