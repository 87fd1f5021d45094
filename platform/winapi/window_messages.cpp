// Window procedures by number, sending messages on a window's own thread, and
// ShowWindow on the runtime's window properties.
#include "platform/winapi/window_messages.h"

#include <future>
#include <map>
#include <memory>
#include <mutex>

#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "platform/runtime/window_calls.h"
#include "platform/winapi/last_error.h"

namespace winapi {
namespace {

// Keeps numbered callbacks in one table behind a mutex and routes window messages to them. A send
// looks up the window's owning thread, runs there directly or through the runtime's cross-thread
// call, and only then reads the number from the window's property and finds its callback. The lock
// covers the table, not a running callback, so a callback may itself register, unregister or send.
// Visibility changes bypass the table and work on the window's properties.
struct Procedures {
    std::mutex mutex;
    std::map<std::int32_t, std::shared_ptr<const WindowProc>> procs;
    std::int32_t next = 1;
};

Procedures& procedures() {
    static Procedures* p = new Procedures;  // never destroyed: windows may outlive main
    return *p;
}

// Hands out shared ownership, so a procedure unregistered while it runs, even by itself, lives
// until that call ends.
std::shared_ptr<const WindowProc> find(std::int32_t proc) {
    Procedures& p = procedures();
    std::lock_guard lock(p.mutex);
    auto it = p.procs.find(proc);
    return it == p.procs.end() ? nullptr : it->second;
}

// On the window's thread: through the procedure its property names now.
LRESULT deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const rt::LONG proc = rt::getPropertyLong(hwnd, 0, rt::prop::kWindowProc);
    return CallWindowProcA(proc, hwnd, message, wParam, lParam);
}

}  // namespace

std::int32_t RegisterWindowProc(WindowProc proc) {
    Procedures& p = procedures();
    std::lock_guard lock(p.mutex);
    const std::int32_t n = p.next++;
    p.procs.emplace(n, std::make_shared<const WindowProc>(std::move(proc)));
    return n;
}

void UnregisterWindowProc(std::int32_t proc) {
    // Locals die in reverse order, so this one, declared before the lock, goes after the unlock.
    // Captured state whose destructor registers or unregisters would otherwise lock the same mutex
    // twice.
    std::shared_ptr<const WindowProc> gone;  // destroyed outside the lock
    Procedures& p = procedures();
    std::lock_guard lock(p.mutex);
    auto it = p.procs.find(proc);
    if (it == p.procs.end()) return;
    gone = std::move(it->second);
    p.procs.erase(it);
}

LRESULT DefWindowProcA(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_QUERYENDSESSION ? 1 : 0;
}

LRESULT CallWindowProcA(std::int32_t proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // An empty function can hold a number too; testing *f sends it to the default instead of
    // letting std::function throw.
    if (auto f = find(proc); f && *f) return (*f)(hwnd, message, wParam, lParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const rt::LONG owner = rt::windowThread(hwnd);
    if (owner == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (owner == rt::threadNumberIfAny()) return deliver(hwnd, message, wParam, lParam);
    // Shared because std::function needs a copyable callable and a promise can only be moved.
    auto answer = std::make_shared<std::promise<std::pair<bool, LRESULT>>>();
    auto future = answer->get_future();
    // On false the callback never runs, and as `answer` still holds the promise, get() below would
    // block for ever.
    if (!SendMessageCallback(hwnd, message, wParam, lParam, [answer](bool answered, LRESULT r) {
            answer->set_value({answered, r});
        })) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const auto [answered, result] = future.get();
    if (!answered) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return result;
}

bool SendMessageCallback(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                         std::function<void(bool, LRESULT)> done) {
    // The message is captured by value, since it may run after this call has returned.
    return rt::callOnWindowThread(
        hwnd, [=] { return deliver(hwnd, message, wParam, lParam); },
        [done = std::move(done)](bool ran, rt::LONG result) {
            if (done) done(ran, result);
        });
}

BOOL ShowWindow(HWND hwnd, int command) {
    if (!rt::isOpen(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Read before the switch changes either property: with both set, SW_RESTORE returns 0 and a
    // second one returns 1.
    const bool wasVisible = !rt::getPropertyLong(hwnd, 0, rt::prop::kHide) &&
                            !rt::getPropertyLong(hwnd, 0, rt::prop::kIconize);
    switch (command) {
        case SW_RESTORE:
            rt::setProperty(hwnd, 0, rt::prop::kIconize, rt::LONG{0});
            rt::setProperty(hwnd, 0, rt::prop::kHide, rt::LONG{0});
            break;
        case SW_HIDE:
            rt::setProperty(hwnd, 0, rt::prop::kHide, rt::LONG{1});
            break;
        case SW_SHOW:
            rt::setProperty(hwnd, 0, rt::prop::kHide, rt::LONG{0});
            break;
        case SW_MINIMIZE:
            rt::setProperty(hwnd, 0, rt::prop::kIconize, rt::LONG{1});
            break;
        default:
            break;
    }
    return wasVisible ? 1 : 0;
}

}  // namespace winapi
