// Window procedures and the messages sent to them, on the runtime's windows.
//
// A window procedure is a function numbered from 1 (RegisterWindowProc); a
// window's property 7CB4h holds the number of its procedure, 0 for the default
// one. A message sent to a window always runs on the window's own thread, at its
// loop's next turn (platform/runtime/window_calls.h), through the procedure its
// 7CB4h names at that moment. CallWindowProcA calls a procedure by number on the
// calling thread; 0 or a number no longer registered is the default procedure.
//
// The default procedure (DefWindowProcA) answers WM_QUERYENDSESSION with 1 (the
// session may end) and every other message with 0.
//
// ShowWindow(hwnd, SW_RESTORE) un-minimises the window and shows it; it returns
// whether the window was visible before (not hidden and not minimised). Other
// commands: SW_HIDE hides, SW_SHOW shows, SW_MINIMIZE minimises. An unknown
// window gives 0 and the last error ERROR_INVALID_WINDOW_HANDLE.
#pragma once

#include <functional>

#include "platform/winapi/win_types.h"

namespace winapi {

inline constexpr UINT WM_QUERYENDSESSION = 0x0011;
inline constexpr UINT WM_ENDSESSION = 0x0016;
inline constexpr UINT WM_ACTIVATEAPP = 0x001C;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;

using WindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Gives the procedure its number (from 1, never reused while registered).
std::int32_t RegisterWindowProc(WindowProc proc);
// The number goes back to being no procedure; calls to it reach the default one.
void UnregisterWindowProc(std::int32_t proc);

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(std::int32_t proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Sends a message to a window and waits for its answer. On the window's own
// thread it runs at once; from another thread it waits for the window's loop's
// next turn. 0 with the last error ERROR_INVALID_WINDOW_HANDLE when the window is
// not open or closes first. The waiting thread runs no loop meanwhile, so two
// threads that send to each other's windows at once wait for ever: a thread with
// windows of its own sends with SendMessageCallback.
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The same without waiting, for displays, which must never wait on a window's
// thread: `done` runs (on the window's thread, or on the calling one when the
// window is not open) with whether the message was answered and the answer.
// False at once when the window is not open (done is not called then).
bool SendMessageCallback(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                         std::function<void(bool answered, LRESULT result)> done);

BOOL ShowWindow(HWND hwnd, int command);

}  // namespace winapi
