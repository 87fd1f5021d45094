// WindowExtenderClass: its window procedure, bound to one instance and window
// through a Binding that outlives the instance, and TakeEvent's handling of the
// notifications that procedure sends back to the window's own loop.
#include "tolvane/utility/window_extender.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/runtime/system_properties.h"
#include "platform/runtime/text.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "platform/runtime/window_calls.h"
#include "platform/winapi/images.h"
#include "platform/winapi/last_error.h"
#include "platform/winapi/window_messages.h"

// What the registered procedure reaches: the instance while it lives, and what
// to hand messages on to once it is gone.
struct TOLVANE_LOCAL WindowExtenderClass::Binding {
    std::atomic<WindowExtenderClass*> instance{nullptr};
    std::atomic<winapi::HWND> window{0};
    std::atomic<rt::LONG> original{0};
};

namespace {

// The thread's most recently initialised extender.
thread_local WindowExtenderClass* t_chain = nullptr;

constexpr std::size_t kIconNameMax = 127;
constexpr std::size_t kToolTipMax = 63;

// At most `max` bytes, never ending inside a UTF-8 character.
std::string_view cut(std::string_view s, std::size_t max) {
    if (s.size() <= max) return s;
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

template <std::size_t N>
void store(char (&field)[N], std::string_view text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

}  // namespace

WindowExtenderClass::WindowExtenderClass() = default;

WindowExtenderClass::~WindowExtenderClass() {
    if (ONTRAY) {  // as the close event: the icon goes, the window is shown
        DeleteTrayIcon();
        rt::setProperty(MAINWINDOW, 0, rt::prop::kHide, rt::LONG{0});
        rt::setProperty(MAINWINDOW, 0, rt::prop::kActive, rt::LONG{1});
        ONTRAY = 0;
    }
    if (binding_) {
        binding_->instance = nullptr;  // from now on its procedure hands everything on
        const int status = rt::windowStatus(MAINWINDOW);
        if (status == rt::kWindowNotOpen) {
            winapi::UnregisterWindowProc(proc_);
        } else if ((status == rt::kWindowLoopEnded || status == rt::kWindowThreadEnding) &&
                   rt::getPropertyLong(MAINWINDOW, 0, rt::prop::kWindowProc) == proc_) {
            rt::setProperty(MAINWINDOW, 0, rt::prop::kWindowProc, ORIGWNDPROC);
            winapi::UnregisterWindowProc(proc_);
        }
    }
    // Off the thread's chain; one that goes out of turn is unlinked where it stands,
    // so that the chain never holds a gone instance.
    if (t_chain == this) {
        t_chain = PRVWINEXT;
    } else {
        for (WindowExtenderClass* e = t_chain; e; e = e->PRVWINEXT) {
            if (e->PRVWINEXT != this) continue;
            e->PRVWINEXT = PRVWINEXT;
            break;
        }
    }
    if (ICONHANDLE) winapi::DestroyIcon(ICONHANDLE);
}

void WindowExtenderClass::TrayIconMouseLeft() {}
void WindowExtenderClass::TrayIconMouseRight() {}
void WindowExtenderClass::TrayIconMouseLeft2() {}
void WindowExtenderClass::TrayIconMouseRight2() {}
rt::BYTE WindowExtenderClass::ProcessShutdown() {
    return 1;
}

void WindowExtenderClass::Init(rt::WindowHandle window, rt::BYTE allowShutdown,
                               rt::BYTE allowTrayIcon, std::string_view iconName,
                               std::optional<std::string_view> toolTip) {
    MAINWINDOW = window;
    ALLOWSHUTDOWN = allowShutdown;
    ALLOWTRAYICON = allowTrayIcon;
    TOTRAYONLOSEFOCUS = 0;
    if (t_chain != this) {  // a second Init keeps its place on the chain
        PRVWINEXT = t_chain;
        t_chain = this;
    }
    ORIGWNDPROC = rt::getPropertyLong(window, 0, rt::prop::kWindowProc);
    if (!binding_) {
        binding_ = std::make_shared<Binding>();
        proc_ = winapi::RegisterWindowProc(
            [b = binding_](winapi::HWND h, winapi::UINT m, winapi::WPARAM w, winapi::LPARAM l) {
                WindowExtenderClass* self = b->instance.load();
                if (self && h == b->window.load()) return self->WindowProc(h, m, w, l);
                return winapi::CallWindowProcA(b->original.load(), h, m, w, l);
            });
    }
    binding_->window = window;
    binding_->original = ORIGWNDPROC;
    binding_->instance = this;
    rt::setProperty(window, 0, rt::prop::kWindowProc, proc_);
    SetIconName(iconName);
    if (toolTip) SetToolTip(*toolTip);
}

winapi::LRESULT WindowExtenderClass::WindowProc(winapi::HWND hwnd, winapi::UINT message,
                                                winapi::WPARAM wParam, winapi::LPARAM lParam) {
    if (message == kTrayMessage) {
        switch (static_cast<winapi::UINT>(lParam) & 0xFFFFu) {
            case winapi::WM_LBUTTONUP:
                rt::notify(kNotifyMouseLeft, 0, static_cast<rt::LONG>(wParam));
                break;
            case winapi::WM_LBUTTONDBLCLK:
                rt::notify(kNotifyMouseLeft2, 0, static_cast<rt::LONG>(wParam));
                break;
            case winapi::WM_RBUTTONUP:
                rt::notify(kNotifyMouseRight, 0, static_cast<rt::LONG>(wParam));
                break;
            case winapi::WM_RBUTTONDBLCLK:
                rt::notify(kNotifyMouseRight2, 0, static_cast<rt::LONG>(wParam));
                break;
            default:  // button-downs and mouse moves
                break;
        }
        return 0;
    }
    switch (message) {
        case winapi::WM_QUERYENDSESSION:
            if (!ALLOWSHUTDOWN) return 0;
            ONSHUTDOWN = ProcessShutdown();
            return ONSHUTDOWN;
        case winapi::WM_ENDSESSION:
            if (!ALLOWSHUTDOWN) return 0;
            if (wParam == 0) {  // called off: the program goes on
                ONSHUTDOWN = 0;
                return 1;
            }
            rt::notify(kNotifyShutdown, 0, 0);
            return 1;
        case winapi::WM_ACTIVATEAPP:
            if (wParam == 0) {
                rt::notify(kNotifyLostActivation, 0, 0);
                return 1;
            }
            break;
        default:
            break;
    }
    return winapi::CallWindowProcA(ORIGWNDPROC, hwnd, message, wParam, lParam);
}

void WindowExtenderClass::TakeEvent() {
    switch (rt::event()) {
        case rt::kEventCloseDown:
            return;
        case rt::kEventCloseWindow:
            if (ONTRAY) {
                DeleteTrayIcon();
                rt::setProperty(MAINWINDOW, 0, rt::prop::kHide, rt::LONG{0});
                rt::setProperty(MAINWINDOW, 0, rt::prop::kActive, rt::LONG{1});
                ONTRAY = 0;
            }
            return;
        case kEventFromTray:
            if (ONTRAY) RestoreFromTray();
            return;
        case kEventToTray:
            if (!SendToTray()) rt::post(kEventFromTray, 0, 0);
            return;
        case rt::kEventNotify: {
            rt::LONG code = 0, thread = 0, parameter = 0;
            if (!rt::notification(code, thread, parameter)) return;
            if (thread == rt::threadNumber()) {
                if (ONTRAY) {
                    switch (code) {
                        case kNotifyMouseLeft:
                            TrayIconMouseLeft();
                            break;
                        case kNotifyMouseRight:
                            TrayIconMouseRight();
                            break;
                        case kNotifyMouseLeft2:
                            TrayIconMouseLeft2();
                            break;
                        case kNotifyMouseRight2:
                            TrayIconMouseRight2();
                            break;
                        default:
                            break;
                    }
                } else if (code == kNotifyLostActivation && TOTRAYONLOSEFOCUS) {
                    SendToTray();
                }
            }
            if (code == kNotifyShutdown) rt::post(rt::kEventCloseDown, 0, 0);
            return;
        }
        default:
            return;
    }
}

rt::BYTE WindowExtenderClass::SendToTray() {
    if (ALLOWTRAYICON && !ONTRAY) {
        if (AddTrayIcon()) {
            rt::setProperty(MAINWINDOW, 0, rt::prop::kHide, rt::LONG{1});
            rt::setProperty(MAINWINDOW, 0, rt::prop::kActive, rt::LONG{0});
            ONTRAY = 1;
        } else {
            ONTRAY = 0;
        }
    }
    return ONTRAY;
}

void WindowExtenderClass::RestoreFromTray() {
    if (!ONTRAY) return;
    ONTRAY = 0;
    DeleteTrayIcon();
    rt::setProperty(MAINWINDOW, 0, rt::prop::kHide, rt::LONG{0});
    rt::setProperty(MAINWINDOW, 0, rt::prop::kActive, rt::LONG{1});
    winapi::ShowWindow(rt::getPropertyLong(MAINWINDOW, 0, rt::prop::kHandle), winapi::SW_RESTORE);
}

void WindowExtenderClass::FillNid(winapi::UINT flags) {
    NID.cbSize = sizeof(winapi::NOTIFYICONDATAA);
    // A window that closed meanwhile reads 0; its icon is still known by its handle.
    const rt::LONG handle = rt::getPropertyLong(MAINWINDOW, 0, rt::prop::kHandle);
    NID.hWnd = handle ? handle : MAINWINDOW;
    NID.uID = kTrayId;
    NID.uFlags = flags;
    NID.uCallbackMessage = kTrayMessage;
    NID.hIcon = ICONHANDLE;
    std::memcpy(NID.szTip, TOOLTIP, sizeof NID.szTip);
}

rt::BYTE WindowExtenderClass::AddTrayIcon() {
    FillNid(winapi::NIF_MESSAGE | winapi::NIF_ICON | winapi::NIF_TIP);
    if (winapi::Shell_NotifyIconA(winapi::NIM_ADD, &NID)) return 1;
    return winapi::GetLastError() == 0 ? 1 : 0;
}

void WindowExtenderClass::ModifyTrayIcon() {
    FillNid(winapi::NIF_ICON | winapi::NIF_TIP);
    winapi::Shell_NotifyIconA(winapi::NIM_MODIFY, &NID);
}

void WindowExtenderClass::DeleteTrayIcon() {
    FillNid(winapi::NIF_MESSAGE | winapi::NIF_ICON | winapi::NIF_TIP);
    winapi::Shell_NotifyIconA(winapi::NIM_DELETE, &NID);
}

void WindowExtenderClass::SetToolTip(std::string_view text) {
    store(TOOLTIP, cut(text, kToolTipMax));
    if (ONTRAY && ALLOWTRAYICON) ModifyTrayIcon();
}

void WindowExtenderClass::SetIconName(std::string_view name) {
    store(ICONNAME, cut(name, kIconNameMax));
    const std::size_t len = std::strlen(ICONNAME);
    const bool blank = std::all_of(ICONNAME, ICONNAME + len, [](char c) { return c == ' '; });
    if (!blank && len >= 4 && ICONNAME[len - 4] == '.') ICONNAME[len - 4] = '_';
    const rt::LONG old = ICONHANDLE;
    const auto instance =
        static_cast<winapi::HINSTANCE>(std::stol(rt::systemProperty(rt::sysprop::kInstance)));
    ICONHANDLE =
        winapi::LoadImageA(instance, ICONNAME, winapi::IMAGE_ICON, 16, 16, winapi::LR_DEFAULTCOLOR);
    if (ONTRAY && ALLOWTRAYICON) ModifyTrayIcon();
    if (old && old != ICONHANDLE) winapi::DestroyIcon(old);  // the tray shows the new one now
}

rt::BYTE WindowExtenderClass::GetOnTray() {
    return ONTRAY;
}
rt::BYTE WindowExtenderClass::GetToTrayOnLoseFocus() {
    return TOTRAYONLOSEFOCUS;
}
rt::BYTE WindowExtenderClass::GetAllowShutdown() {
    return ALLOWSHUTDOWN;
}
rt::BYTE WindowExtenderClass::GetAllowTrayIcon() {
    return ALLOWTRAYICON;
}
void WindowExtenderClass::SetToTrayOnLoseFocus(rt::BYTE value) {
    TOTRAYONLOSEFOCUS = value;
}
void WindowExtenderClass::SetAllowShutdown(rt::BYTE value) {
    if (!ONSHUTDOWN) ALLOWSHUTDOWN = value;
}
void WindowExtenderClass::SetAllowTrayIcon(rt::BYTE value) {
    if (!ONTRAY) ALLOWTRAYICON = value;
}
