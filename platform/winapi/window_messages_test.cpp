// Window procedures by number, messages that always run on their window's thread,
// ShowWindow, LoadImageA and Shell_NotifyIconA over a recording tray area. Runs
// under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/icons.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "platform/winapi/images.h"
#include "platform/winapi/last_error.h"
#include "platform/winapi/notify_icon.h"
#include "platform/winapi/window_messages.h"

namespace {

using namespace winapi;
using rt::LONG;

// Exercises the window, icon and tray calls against the real runtime, opening windows from small
// definitions built here. Callbacks write into locals of the test that registered them, so each
// such test unregisters before those locals go. Where a failure's error code matters, the last
// error is set to 0 first, so the code read afterwards comes from the call under test. The tray
// tests share a fixture that swaps in a recording area and puts the former one back.
std::shared_ptr<const rt::WindowDef> def(const char* label) {
    return std::make_shared<const rt::WindowDef>(rt::WindowBuilder(label, label).build());
}

TEST(WindowProcs, TheDefaultAnswersTheSessionQueryWithOneAndAllElseWithZero) {
    for (std::int32_t proc : {0, 987654}) {  // the default, and a number never given
        EXPECT_EQ(CallWindowProcA(proc, 1, WM_QUERYENDSESSION, 0, 0), 1);
        for (UINT m : {WM_ENDSESSION, WM_ACTIVATEAPP, UINT{1632}, UINT{0x0100}})
            EXPECT_EQ(CallWindowProcA(proc, 1, m, 1, 1), 0) << m;
    }
}

TEST(WindowProcs, AreCalledByNumberUntilUnregistered) {
    // The first procedure holds a reference to this vector, so it must be unregistered before the
    // test returns.
    std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>> seen;
    const std::int32_t a = RegisterWindowProc([&](HWND h, UINT m, WPARAM w, LPARAM l) {
        seen.emplace_back(h, m, w, l);
        return LRESULT{77};
    });
    const std::int32_t b = RegisterWindowProc([](HWND, UINT, WPARAM, LPARAM) { return 5; });
    EXPECT_GE(a, 1);
    EXPECT_NE(a, b);
    EXPECT_EQ(CallWindowProcA(a, 3, 1632, 1, 0x0202), 77);
    EXPECT_EQ(CallWindowProcA(b, 3, 1632, 1, 0x0202), 5);
    // One entry after two calls: the call by number b did not also reach a.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_tuple(HWND{3}, UINT{1632}, WPARAM{1}, LPARAM{0x0202}));
    UnregisterWindowProc(a);
    EXPECT_EQ(CallWindowProcA(a, 3, WM_QUERYENDSESSION, 0, 0), 1) << "the default again";
    UnregisterWindowProc(b);
}

// A message sent from another thread runs on the window's thread, through the
// procedure its 7CB4h names, at the loop's next turn.
TEST(SendMessage, RunsOnTheWindowsThreadThroughItsProcedure) {
    // A plain LONG is enough: the procedure writes it before the answer is handed over, and
    // SendMessageA returns only after receiving that answer.
    LONG ranOn = 0;
    const std::int32_t proc = RegisterWindowProc([&](HWND, UINT m, WPARAM w, LPARAM) {
        ranOn = rt::threadNumber();
        return static_cast<LRESULT>(m + w);
    });
    std::promise<rt::WindowHandle> opened;
    LONG owner = 0;
    const LONG t = rt::startThread([&] {
        owner = rt::threadNumber();
        const rt::WindowHandle w = rt::openWindow(def("PROCWIN"));
        // Set before the handle is published, so the first message from the test's thread already
        // finds the procedure.
        rt::setProperty(w, 0, rt::prop::kWindowProc, LONG{proc});
        // Also publishes `owner`, which was written earlier on this thread and is read by the test
        // only after get().
        opened.set_value(w);
        // The sends below are answered only while this loop runs; event 900 ends it and lets the
        // thread close the window.
        rt::runEventLoop(w, [](const rt::Event& e) {
            return e.number == 900 ? rt::LoopAction::Break : rt::LoopAction::Continue;
        });
        rt::closeWindow(w);
    });
    ASSERT_NE(t, 0);
    const rt::WindowHandle w = opened.get_future().get();
    // The procedure adds message and wParam: 100 + 5 = 105.
    EXPECT_EQ(SendMessageA(w, 100, 5, 0), 105);
    EXPECT_EQ(ranOn, owner);
    // The property is looked up anew for each message, so this change takes effect on the next
    // send without touching the registration.
    rt::setProperty(w, 0, rt::prop::kWindowProc, LONG{0});
    EXPECT_EQ(SendMessageA(w, WM_QUERYENDSESSION, 0, 0), 1) << "back to the default";
    rt::postToWindow(w, 900);
    // Joining first makes sure the window is closed before the next send. A 0 then means failure,
    // since the default procedure would have answered this query with 1.
    ASSERT_TRUE(rt::joinThread(t));
    SetLastError(0);
    EXPECT_EQ(SendMessageA(w, WM_QUERYENDSESSION, 0, 0), 0) << "closed";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    UnregisterWindowProc(proc);
}

TEST(ShowWindow, RestoreUnminimisesAndShows) {
    const rt::WindowHandle w = rt::openWindow(def("SHOWN"));
    rt::setProperty(w, 0, rt::prop::kHide, LONG{1});
    rt::setProperty(w, 0, rt::prop::kIconize, LONG{1});
    // The result tells the state before the call, hence 0 here although both properties are
    // cleared by it, and 1 from the same command below.
    EXPECT_EQ(ShowWindow(w, SW_RESTORE), 0) << "was not visible";
    EXPECT_EQ(rt::getPropertyLong(w, 0, rt::prop::kHide), 0);
    EXPECT_EQ(rt::getPropertyLong(w, 0, rt::prop::kIconize), 0);
    EXPECT_EQ(ShowWindow(w, SW_RESTORE), 1);
    rt::closeWindow(w);
    SetLastError(0);
    EXPECT_EQ(ShowWindow(w, SW_RESTORE), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(LoadImage, GivesANewHandlePerLoadOfARegisteredIconAndZeroOtherwise) {
    auto reg = rt::IconRegistration::fromBytes("TEST_ICO", {0, 0, 1, 0});
    // Counts are compared with this starting value, so icons already live elsewhere do not disturb
    // the test.
    const int before = liveIcons();
    // The lower-case name finds the icon registered in upper case, and the picture still reports
    // the registered spelling.
    const HICON a = LoadImageA(1, "test_ico", IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR);
    const HICON b = LoadImageA(1, "TEST_ICO", IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR);
    EXPECT_GT(a, 0);
    EXPECT_NE(a, b);
    ASSERT_TRUE(iconPicture(a));
    EXPECT_EQ(iconPicture(a)->name, "TEST_ICO");
    EXPECT_EQ(liveIcons(), before + 2);
    struct Case {
        HINSTANCE instance;
        const char* name;
        UINT type;
        DWORD error;
    };
    // Each row differs from a load that works in one respect: an unknown name, a dot for the
    // underscore, another instance, no name, or another type. The first three count as a name not
    // found, the last two as a bad parameter.
    for (const Case& c : {Case{1, "NONE_ICO", IMAGE_ICON, ERROR_RESOURCE_NAME_NOT_FOUND},
                          Case{1, "TEST.ICO", IMAGE_ICON, ERROR_RESOURCE_NAME_NOT_FOUND},
                          Case{2, "TEST_ICO", IMAGE_ICON, ERROR_RESOURCE_NAME_NOT_FOUND},
                          Case{1, nullptr, IMAGE_ICON, ERROR_INVALID_PARAMETER},
                          Case{1, "TEST_ICO", 0, ERROR_INVALID_PARAMETER}}) {
        SetLastError(0);
        EXPECT_EQ(LoadImageA(c.instance, c.name, c.type, 16, 16, 0), 0);
        EXPECT_EQ(GetLastError(), c.error) << (c.name ? c.name : "null");
    }
    EXPECT_EQ(DestroyIcon(a), 1);
    EXPECT_EQ(DestroyIcon(a), 0) << "once";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ICON_HANDLE);
    // Still succeeds after a is gone: two loads of one icon have separate lifetimes.
    EXPECT_EQ(DestroyIcon(b), 1);
    EXPECT_EQ(liveIcons(), before);
}

// A tray area that records every call it hears.
struct RecordingTray final : TrayArea {
    // Set to false, it makes the area report itself unavailable, which a test uses to provoke
    // ERROR_NOT_SUPPORTED.
    bool present = true;
    mutable std::mutex mutex;
    // Holds copies of the bytes, so a record that a test edits later does not change what was
    // heard.
    std::vector<std::pair<DWORD, std::array<unsigned char, 88>>> calls;
    bool available() const override { return present; }
    void iconChanged(DWORD m, const NOTIFYICONDATAA& d, const TrayIcon&) override {
        std::lock_guard lock(mutex);
        calls.emplace_back(m, bytesOf(d));
    }
};

NOTIFYICONDATAA record(HWND w, UINT flags, HICON icon, const char* tip) {
    NOTIFYICONDATAA d{};
    d.cbSize = 88;
    d.hWnd = w;
    d.uID = 1;
    d.uFlags = flags;
    d.uCallbackMessage = 1632;
    d.hIcon = icon;
    // Copies at most one character less than the field holds; the last byte stays zero from the
    // initialisation above, so a long tip is cut but still terminated.
    std::strncpy(d.szTip, tip, sizeof d.szTip - 1);
    return d;
}

class TrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = installTrayArea(tray_);
        w_ = rt::openWindow(def("TRAYWIN"));
    }
    void TearDown() override {
        // Removes whatever icons a test left behind, so the next one starts with none. A delete
        // needs only the window and the id, and the id is overwritten because record() fills in 1.
        for (const TrayIcon& i : trayIcons()) {
            NOTIFYICONDATAA d = record(i.hWnd, 0, 0, "");
            d.uID = i.uID;
            Shell_NotifyIconA(NIM_DELETE, &d);
        }
        rt::closeWindow(w_);
        // Put back last, so the deletes above are heard by the recording area and not by the
        // former one.
        installTrayArea(previous_);
    }
    std::shared_ptr<RecordingTray> tray_ = std::make_shared<RecordingTray>();
    std::shared_ptr<TrayArea> previous_;
    rt::WindowHandle w_ = 0;
};

TEST_F(TrayTest, KeepsIconsByWindowAndIdAndTellsTheAreaEachCall) {
    auto reg = rt::IconRegistration::fromBytes("TRAY_ICO", {1});
    const HICON icon = LoadImageA(1, "TRAY_ICO", IMAGE_ICON, 16, 16, 0);
    NOTIFYICONDATAA add = record(w_, NIF_MESSAGE | NIF_ICON | NIF_TIP, icon, "Tip");
    EXPECT_EQ(Shell_NotifyIconA(NIM_ADD, &add), 1);
    ASSERT_EQ(trayIcons().size(), 1u);
    EXPECT_EQ(trayIcons()[0].tip, "Tip");
    EXPECT_EQ(trayIcons()[0].callbackMessage, 1632u);
    EXPECT_EQ(trayIcons()[0].picture->name, "TRAY_ICO");
    // Without NIF_MESSAGE the callback message is ignored, while NIF_ICON with handle 0 does count
    // and takes the icon away.
    NOTIFYICONDATAA modify = record(w_, NIF_ICON | NIF_TIP, 0, "New tip");
    modify.uCallbackMessage = 999;  // not named by the flags: kept as it was
    EXPECT_EQ(Shell_NotifyIconA(NIM_MODIFY, &modify), 1);
    EXPECT_EQ(trayIcons()[0].tip, "New tip");
    EXPECT_EQ(trayIcons()[0].icon, 0);
    EXPECT_EQ(trayIcons()[0].callbackMessage, 1632u);
    // The record from the add still serves, although tip and icon have changed since: the icon is
    // found by window and id.
    EXPECT_EQ(Shell_NotifyIconA(NIM_DELETE, &add), 1);
    EXPECT_TRUE(trayIcons().empty());
    ASSERT_EQ(tray_->calls.size(), 3u);
    EXPECT_EQ(tray_->calls[0].first, NIM_ADD);
    EXPECT_EQ(tray_->calls[0].second, bytesOf(add)) << "the 88 bytes as given";
    EXPECT_EQ(tray_->calls[1].first, NIM_MODIFY);
    EXPECT_EQ(tray_->calls[2].first, NIM_DELETE);
    DestroyIcon(icon);
}

TEST_F(TrayTest, EachFailureSetsItsLastErrorAndReachesNoArea) {
    NOTIFYICONDATAA good = record(w_, 7, 0, "x");
    ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &good), 1);
    // Forgets the successful add, so the check for an empty list at the end covers the failures
    // alone.
    tray_->calls.clear();
    NOTIFYICONDATAA badSize = good;
    badSize.cbSize = 504;
    NOTIFYICONDATAA other = good;
    other.uID = 2;
    // Built on `other`, whose id 2 is still free, as is `closed` below. With id 1 the add would be
    // refused as a second one, and the bad icon or window would prove nothing.
    NOTIFYICONDATAA deadIcon = other;
    deadIcon.hIcon = 424242;
    NOTIFYICONDATAA closed = other;
    closed.hWnd = 999999;
    struct Case {
        const char* what;
        DWORD message;
        const NOTIFYICONDATAA* data;
        DWORD error;
    };
    for (const Case& c :
         {Case{"no record", NIM_ADD, nullptr, 87}, Case{"cbSize 504", NIM_ADD, &badSize, 87},
          Case{"second add", NIM_ADD, &good, 87}, Case{"modify unknown", NIM_MODIFY, &other, 87},
          Case{"delete unknown", NIM_DELETE, &other, 87},
          Case{"icon not live", NIM_ADD, &deadIcon, 87},
          Case{"window not open", NIM_ADD, &closed, 87}, Case{"message 7", 7, &good, 87}}) {
        SetLastError(0);
        EXPECT_EQ(Shell_NotifyIconA(c.message, c.data), 0) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // The record itself has a free id, an open window and no icon to look up, so the refusal comes
    // from the missing area.
    tray_->present = false;
    SetLastError(0);
    EXPECT_EQ(Shell_NotifyIconA(NIM_ADD, &other), 0);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_TRUE(tray_->calls.empty());
    // Restored for TearDown, which still has to delete the icon added at the start.
    tray_->present = true;
}

TEST_F(TrayTest, AClickSendsTheCallbackMessageToTheWindow) {
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> seen;
    const std::int32_t proc = RegisterWindowProc([&](HWND, UINT m, WPARAM w, LPARAM l) {
        seen.emplace_back(m, w, l);
        return 0;
    });
    rt::setProperty(w_, 0, rt::prop::kWindowProc, LONG{proc});
    NOTIFYICONDATAA add = record(w_, 7, 0, "x");
    ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &add), 1);
    EXPECT_TRUE(trayClicked(w_, 1, WM_LBUTTONUP));
    EXPECT_FALSE(trayClicked(w_, 2, WM_LBUTTONUP)) << "no such icon";
    // Posted before the loop starts, so the loop has an event to end on instead of waiting for
    // ever.
    rt::post(900);
    rt::runEventLoop(w_, [](const rt::Event& e) {
        return e.number == 900 ? rt::LoopAction::Break : rt::LoopAction::Continue;
    });
    ASSERT_EQ(seen.size(), 1u);
    // The window receives the icon's uCallbackMessage as message, its id as wParam and the mouse
    // message as lParam. The single entry also shows that the click on id 2 sent nothing.
    EXPECT_EQ(seen[0], std::make_tuple(UINT{1632}, WPARAM{1}, LPARAM{WM_LBUTTONUP}));
    // The window's property still names this number while TearDown closes the window. From here on
    // it leads to the default procedure and no longer to a lambda that refers to `seen`.
    UnregisterWindowProc(proc);
}

}  // namespace
