// WindowExtenderClass through the public header, headless: a window on the test
// thread with an extender handed every event of its loop, driven by events,
// messages sent to the window and clicks on its tray icon; after each step the
// tray calls the headless notification area recorded and the window's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/headless/headless_tray.h"
#include "platform/runtime/icons.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "platform/runtime/window_calls.h"
#include "platform/runtime/window_internal.h"
#include "platform/winapi/images.h"
#include "platform/winapi/window_messages.h"
#include "tolvane/utility/utility.h"

namespace {

using rt::BYTE;
using rt::LONG;
using namespace winapi;

constexpr LONG kSentinel = 900;

// The host's extender: counts its operations; a left click brings the window back.
struct TestExtender : WindowExtenderClass {
    int left = 0, right = 0, left2 = 0, right2 = 0, shutdowns = 0;
    BYTE answer = 1;
    void TrayIconMouseLeft() override {
        ++left;
        rt::post(kEventFromTray);
    }
    void TrayIconMouseRight() override { ++right; }
    void TrayIconMouseLeft2() override { ++left2; }
    void TrayIconMouseRight2() override { ++right2; }
    BYTE ProcessShutdown() override {
        ++shutdowns;
        return answer;
    }
};

std::shared_ptr<const rt::WindowDef> def(const char* label) {
    return std::make_shared<const rt::WindowDef>(rt::WindowBuilder(label, label).build());
}

// Runs w's loop, handing each event to the extender, until nothing is left: what
// the handling posted or notified is handled too, and so are calls run on the
// window's thread (they come before the sentinel; what they notify, after it).
// Returns the host's events.
std::vector<LONG> pump(rt::WindowHandle w, WindowExtenderClass* ext) {
    std::vector<LONG> seen;
    for (int round = 0; round < 8; ++round) {
        const bool first = round == 0;
        rt::post(kSentinel);
        bool more = false;
        rt::runEventLoop(w, [&](const rt::Event& e) {
            if (e.number == kSentinel) return rt::LoopAction::Break;
            more = true;
            if (ext) ext->TakeEvent();
            seen.push_back(e.number);
            return rt::LoopAction::Cycle;
        });
        if (!more && !first) break;
    }
    return seen;
}

class ExtenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        display::HeadlessTray::instance()->setAvailable(true);
        display::HeadlessTray::instance()->clear();
        w_ = rt::openWindow(def("EXTENDED"));
        pump(w_, nullptr);  // the open and focus events
    }
    void TearDown() override {
        ext_.reset();
        rt::closeWindow(w_);
        display::HeadlessTray::instance()->setAvailable(true);
    }
    void init(BYTE allowShutdown, BYTE allowTray, std::string_view icon = "APP.ICO",
              std::optional<std::string_view> tip = "Veskel") {
        ext_ = std::make_unique<TestExtender>();
        ext_->Init(w_, allowShutdown, allowTray, icon, tip);
    }
    std::vector<LONG> event(LONG n) {
        rt::post(n);
        return pump(w_, ext_.get());
    }
    std::vector<LONG> click(UINT mouse) {
        trayClicked(w_, 1, mouse);
        return pump(w_, ext_.get());
    }
    LRESULT send(UINT message, WPARAM wParam, std::vector<LONG>* events = nullptr) {
        const LRESULT r = SendMessageA(w_, message, wParam, 0);
        auto seen = pump(w_, ext_.get());
        if (events) *events = seen;
        return r;
    }
    std::vector<DWORD> trayMessages() {
        std::vector<DWORD> out;
        for (const auto& c : display::HeadlessTray::instance()->calls()) out.push_back(c.message);
        return out;
    }
    LONG prop(int p) { return rt::getPropertyLong(w_, 0, p); }

    rt::IconRegistration icon_ = rt::IconRegistration::fromBytes("APP_ICO", {0, 0, 1, 0});
    rt::WindowHandle w_ = 0;
    std::unique_ptr<TestExtender> ext_;
};

bool contains(const std::vector<LONG>& v, LONG n) {
    return std::find(v.begin(), v.end(), n) != v.end();
}

TEST_F(ExtenderTest, ToTheTrayAndBackWithALeftClick) {
    init(1, 1);
    EXPECT_NE(prop(rt::prop::kWindowProc), 0) << "the extender's procedure";
    event(WindowExtenderClass::kEventToTray);
    ASSERT_EQ(trayMessages(), (std::vector<DWORD>{NIM_ADD}));
    const auto add = display::HeadlessTray::instance()->calls()[0];
    NOTIFYICONDATAA expected{};
    expected.cbSize = 88;
    expected.hWnd = w_;
    expected.uID = 1;
    expected.uFlags = 7;
    expected.uCallbackMessage = 1632;
    expected.hIcon = ext_->ICONHANDLE;
    std::strcpy(expected.szTip, "Veskel");
    EXPECT_EQ(add.bytes, bytesOf(expected)) << "the 88 bytes";
    EXPECT_NE(ext_->ICONHANDLE, 0);
    EXPECT_EQ(ext_->GetOnTray(), 1);
    EXPECT_EQ(prop(rt::prop::kHide), 1);
    EXPECT_EQ(prop(rt::prop::kActive), 0);

    const auto seen = click(WM_LBUTTONUP);
    EXPECT_EQ(ext_->left, 1);
    EXPECT_TRUE(contains(seen, WindowExtenderClass::kEventFromTray));
    EXPECT_EQ(trayMessages(), (std::vector<DWORD>{NIM_ADD, NIM_DELETE}));
    EXPECT_EQ(display::HeadlessTray::instance()->calls()[1].data.uFlags, 7u);
    EXPECT_EQ(ext_->GetOnTray(), 0);
    EXPECT_EQ(prop(rt::prop::kHide), 0);
    EXPECT_EQ(prop(rt::prop::kActive), 1);
    EXPECT_TRUE(trayIcons().empty());
}

// Each row: the extender set-up, the steps, and what must hold after the last.
TEST_F(ExtenderTest, EventAndMessageSequences) {
    struct Step {
        enum Kind { Event, Click, Notify, Message, Minimise, NoArea } kind;
        LONG a = 0;
        LONG b = 0;
    };
    struct Row {
        const char* what;
        BYTE allowTray;
        BYTE toTrayOnLoseFocus;
        std::vector<Step> steps;
        std::vector<DWORD> tray;  // the tray calls, in order
        BYTE onTray;
        LONG hidden, minimised;
        bool fromTrayPosted;  // the host saw 547 posted by the extender
        int left, right, left2, right2;
    };
    using S = Step;
    const std::vector<Row> rows{
        {"tray not allowed: 564 posts 547", 0, 0, {{S::Event, 564}}, {}, 0, 0, 0, true, 0, 0, 0, 0},
        {"no notification area: 564 posts 547, window stays",
         1,
         0,
         {{S::NoArea}, {S::Event, 564}},
         {},
         0,
         0,
         0,
         true,
         0,
         0,
         0,
         0},
        {"547 brings it back with ShowWindow",
         1,
         0,
         {{S::Event, 564}, {S::Minimise}, {S::Event, 547}},
         {NIM_ADD, NIM_DELETE},
         0,
         0,
         0,
         false,
         0,
         0,
         0,
         0},
        {"the close event removes the icon without ShowWindow",
         1,
         0,
         {{S::Event, 564}, {S::Minimise}, {S::Event, 513}},
         {NIM_ADD, NIM_DELETE},
         0,
         0,
         1,
         false,
         0,
         0,
         0,
         0},
        {"right, double-clicks and button-downs",
         1,
         0,
         {{S::Event, 564},
          {S::Click, WM_RBUTTONUP},
          {S::Click, WM_LBUTTONDBLCLK},
          {S::Click, WM_RBUTTONDBLCLK},
          {S::Click, WM_LBUTTONDOWN},
          {S::Click, WM_RBUTTONDOWN},
          {S::Click, 0x0200}},
         {NIM_ADD},
         1,
         1,
         0,
         false,
         0,
         1,
         1,
         1},
        {"tray notifications while not on the tray call nothing",
         1,
         0,
         {{S::Notify, 1633}, {S::Notify, 1634}, {S::Notify, 1635}, {S::Notify, 1636}},
         {},
         0,
         0,
         0,
         false,
         0,
         0,
         0,
         0},
        {"losing activation goes to the tray when asked",
         1,
         1,
         {{S::Message, WM_ACTIVATEAPP, 0}},
         {NIM_ADD},
         1,
         1,
         0,
         false,
         0,
         0,
         0,
         0},
        {"losing activation stays put otherwise",
         1,
         0,
         {{S::Message, WM_ACTIVATEAPP, 0}},
         {},
         0,
         0,
         0,
         false,
         0,
         0,
         0,
         0},
        {"gaining activation does nothing",
         1,
         1,
         {{S::Message, WM_ACTIVATEAPP, 1}},
         {},
         0,
         0,
         0,
         false,
         0,
         0,
         0,
         0},
        {"564 twice adds once",
         1,
         0,
         {{S::Event, 564}, {S::Event, 564}},
         {NIM_ADD},
         1,
         1,
         0,
         false,
         0,
         0,
         0,
         0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        display::HeadlessTray::instance()->clear();
        display::HeadlessTray::instance()->setAvailable(true);
        rt::setProperty(w_, 0, rt::prop::kIconize, LONG{0});
        rt::setProperty(w_, 0, rt::prop::kHide, LONG{0});
        init(1, r.allowTray);
        ext_->SetToTrayOnLoseFocus(r.toTrayOnLoseFocus);
        bool posted = false;
        for (const Step& s : r.steps) {
            std::vector<LONG> seen;
            switch (s.kind) {
                case S::Event:
                    seen = event(s.a);
                    seen.erase(seen.begin());  // the event the test posted
                    break;
                case S::Click:
                    seen = click(static_cast<UINT>(s.a));
                    break;
                case S::Notify:
                    rt::notify(s.a, 0, 1);
                    seen = pump(w_, ext_.get());
                    break;
                case S::Message:
                    send(static_cast<UINT>(s.a), static_cast<WPARAM>(s.b), &seen);
                    break;
                case S::Minimise:
                    rt::setProperty(w_, 0, rt::prop::kIconize, LONG{1});
                    break;
                case S::NoArea:
                    display::HeadlessTray::instance()->setAvailable(false);
                    break;
            }
            if (contains(seen, WindowExtenderClass::kEventFromTray)) posted = true;
        }
        EXPECT_EQ(trayMessages(), r.tray);
        EXPECT_EQ(ext_->GetOnTray(), r.onTray);
        EXPECT_EQ(prop(rt::prop::kHide), r.hidden);
        EXPECT_EQ(prop(rt::prop::kIconize), r.minimised);
        EXPECT_EQ(posted, r.fromTrayPosted);
        EXPECT_EQ(ext_->left, r.left);
        EXPECT_EQ(ext_->right, r.right);
        EXPECT_EQ(ext_->left2, r.left2);
        EXPECT_EQ(ext_->right2, r.right2);
        ext_.reset();  // on the tray: deletes the icon and shows the window
        EXPECT_TRUE(trayIcons().empty());
        EXPECT_EQ(prop(rt::prop::kHide), 0);
        EXPECT_EQ(prop(rt::prop::kWindowProc), 0) << "put back (status 3)";
    }
}

TEST_F(ExtenderTest, TheSessionQueryIsTheHostsToAnswer) {
    init(0, 1);
    EXPECT_EQ(send(WM_QUERYENDSESSION, 0), 0) << "refused";
    EXPECT_EQ(ext_->shutdowns, 0) << "ProcessShutdown is not asked";
    std::vector<LONG> seen;
    EXPECT_EQ(send(WM_ENDSESSION, 1, &seen), 0);
    EXPECT_FALSE(contains(seen, rt::kEventCloseDown));

    ext_->SetAllowShutdown(1);
    ext_->answer = 0;
    EXPECT_EQ(send(WM_QUERYENDSESSION, 0), 0);
    EXPECT_EQ(ext_->shutdowns, 1);
    ext_->answer = 1;
    EXPECT_EQ(send(WM_QUERYENDSESSION, 0), 1);
    EXPECT_EQ(ext_->ONSHUTDOWN, 1);
    ext_->SetAllowShutdown(0);
    EXPECT_EQ(ext_->GetAllowShutdown(), 1) << "locked by the accepted query";
    // Called off: nothing notified, ONSHUTDOWN back to 0 (and ALLOWSHUTDOWN free).
    EXPECT_EQ(send(WM_ENDSESSION, 0, &seen), 1);
    EXPECT_FALSE(contains(seen, rt::kEventCloseDown));
    EXPECT_EQ(ext_->ONSHUTDOWN, 0);
    EXPECT_EQ(send(WM_QUERYENDSESSION, 0), 1);
    EXPECT_EQ(send(WM_ENDSESSION, 1, &seen), 1);
    EXPECT_TRUE(contains(seen, rt::kEventCloseDown)) << "514 posted";
    // Other messages reach the replaced (default) procedure.
    EXPECT_EQ(send(0x0100, 0), 0);
}

TEST_F(ExtenderTest, NamesAndTipsAreCutAndTheIconLookedUpByResourceName) {
    struct Case {
        std::string name;
        std::string kept;
    };
    const std::string long130(130, 'n');
    const std::string utf8 = std::string(126, 'a') + "\xC3\xA9";  // é at bytes 127-128
    for (const Case& c :
         {Case{"APP.ICO", "APP_ICO"}, Case{"ABC", "ABC"}, Case{"APP.ICON", "APP.ICON"},
          Case{".ICO", "_ICO"}, Case{"    ", "    "}, Case{long130, long130.substr(0, 127)},
          Case{utf8, std::string(126, 'a')}}) {
        init(1, 1, c.name);
        EXPECT_EQ(std::string(ext_->ICONNAME), c.kept) << c.name;
        EXPECT_EQ(ext_->ICONHANDLE != 0, c.kept == "APP_ICO") << c.name;
    }
    const std::string tip70(70, 't');
    const std::string tipUtf8 = std::string(62, 'a') + "\xC3\xA9";
    init(1, 1, "APP.ICO", tip70);
    EXPECT_EQ(std::string(ext_->TOOLTIP), std::string(63, 't'));
    event(WindowExtenderClass::kEventToTray);
    EXPECT_EQ(std::string(display::HeadlessTray::instance()->calls().back().data.szTip),
              std::string(63, 't'))
        << "reaches the shell cut";
    ext_->SetToolTip(tipUtf8);
    EXPECT_EQ(std::string(ext_->TOOLTIP), std::string(62, 'a'));
    EXPECT_EQ(trayMessages().back(), NIM_MODIFY);
    EXPECT_EQ(display::HeadlessTray::instance()->calls().back().data.uFlags, 6u);
    // Omitting the tip keeps it.
    ext_->Init(w_, 1, 1, "APP.ICO");
    EXPECT_EQ(std::string(ext_->TOOLTIP), std::string(62, 'a'));
}

TEST_F(ExtenderTest, AReplacedIconIsFreedOnceTheTrayShowsTheNewOne) {
    const int before = liveIcons();
    init(1, 1);
    EXPECT_EQ(liveIcons(), before + 1);
    event(WindowExtenderClass::kEventToTray);
    const HICON first = ext_->ICONHANDLE;
    ext_->SetIconName("APP.ICO");
    EXPECT_NE(ext_->ICONHANDLE, first);
    EXPECT_EQ(trayMessages().back(), NIM_MODIFY);
    EXPECT_EQ(display::HeadlessTray::instance()->calls().back().data.hIcon, ext_->ICONHANDLE);
    EXPECT_EQ(liveIcons(), before + 1) << "the old one freed";
    ext_->SetIconName("NONE.ICO");
    EXPECT_EQ(ext_->ICONHANDLE, 0);
    EXPECT_EQ(liveIcons(), before);
    ext_->SetAllowTrayIcon(0);
    EXPECT_EQ(ext_->GetAllowTrayIcon(), 1) << "not while on the tray";
    ext_.reset();
    EXPECT_EQ(liveIcons(), before);
}

// Destruction at each window status: 7CB4h is put back at 0, 3 and 4; otherwise
// the procedure hands every message on to the one it replaced.
TEST_F(ExtenderTest, DestructAtEachStatus) {
    int original = 0;
    const std::int32_t recorder = RegisterWindowProc([&](HWND, UINT m, WPARAM, LPARAM) {
        if (m == WM_QUERYENDSESSION) ++original;
        return LRESULT{42};
    });
    struct Row {
        int status;
        bool putBack;
    };
    for (const Row& r : {Row{1, false}, Row{2, false}, Row{3, true}, Row{4, true}}) {
        SCOPED_TRACE(r.status);
        const rt::WindowHandle w = rt::openWindow(def("STATUS"));
        rt::setProperty(w, 0, rt::prop::kWindowProc, LONG{recorder});
        auto ext = std::make_unique<TestExtender>();
        ext->Init(w, 1, 1, "APP.ICO");
        const LONG mine = rt::getPropertyLong(w, 0, rt::prop::kWindowProc);
        ASSERT_NE(mine, recorder);
        rt::detail::State& s = rt::detail::state();
        if (r.status == 3) pump(w, ext.get());
        if (r.status == 4) {
            std::lock_guard lock(s.mutex);
            s.ending.insert(rt::threadNumber());
        }
        if (r.status == 2) {
            rt::post(kSentinel);
            rt::runEventLoop(w, [&](const rt::Event& e) {
                if (e.number != kSentinel) return rt::LoopAction::Cycle;
                EXPECT_EQ(rt::windowStatus(w), 2);
                ext.reset();
                return rt::LoopAction::Break;
            });
        } else {
            EXPECT_EQ(rt::windowStatus(w), r.status);
            ext.reset();
        }
        if (r.status == 4) {
            std::lock_guard lock(s.mutex);
            s.ending.erase(rt::threadNumber());
        }
        const LONG now = rt::getPropertyLong(w, 0, rt::prop::kWindowProc);
        EXPECT_EQ(now, r.putBack ? recorder : mine);
        original = 0;
        EXPECT_EQ(SendMessageA(w, WM_QUERYENDSESSION, 0, 0), 42) << "handed on";
        EXPECT_EQ(original, 1);
        rt::closeWindow(w);
    }
    // Status 0: the window closed first; nothing is left to put back.
    const rt::WindowHandle w = rt::openWindow(def("GONE"));
    auto ext = std::make_unique<TestExtender>();
    ext->Init(w, 1, 1, "APP.ICO");
    ext->SendToTray();
    rt::closeWindow(w);
    EXPECT_EQ(rt::windowStatus(w), 0);
    ext.reset();
    EXPECT_TRUE(trayIcons().empty()) << "the icon of a window already closed is deleted";
    UnregisterWindowProc(recorder);
}

// Two extended windows on one thread each answer through their own instance; a
// third window keeps its own procedure.
TEST_F(ExtenderTest, TwoExtendedWindowsOnOneThreadKeepTheirOwnInstances) {
    init(1, 1);
    ext_->answer = 1;
    const rt::WindowHandle w2 = rt::openWindow(def("SECOND"));
    const rt::WindowHandle w3 = rt::openWindow(def("PLAIN"));
    TestExtender second;
    second.Init(w2, 1, 1, "APP.ICO");
    second.answer = 0;
    EXPECT_EQ(second.PRVWINEXT, ext_.get()) << "the thread's chain";
    {
        // Two more on the third window; the earlier of them goes out of turn and
        // leaves the chain where it stood.
        auto middle = std::make_unique<TestExtender>();
        middle->Init(w3, 1, 1, "APP.ICO");
        TestExtender last;
        last.Init(w3, 1, 1, "APP.ICO");
        EXPECT_EQ(last.PRVWINEXT, middle.get());
        middle.reset();
        EXPECT_EQ(last.PRVWINEXT, &second);
    }
    rt::setProperty(w3, 0, rt::prop::kWindowProc, LONG{0});  // back to its own
    EXPECT_EQ(SendMessageA(w_, WM_QUERYENDSESSION, 0, 0), 1);
    EXPECT_EQ(SendMessageA(w2, WM_QUERYENDSESSION, 0, 0), 0);
    EXPECT_EQ(ext_->shutdowns, 1);
    EXPECT_EQ(second.shutdowns, 1);
    EXPECT_EQ(rt::getPropertyLong(w3, 0, rt::prop::kWindowProc), 0);
    EXPECT_EQ(SendMessageA(w3, WM_QUERYENDSESSION, 0, 0), 1) << "the default answers";
    second.SendToTray();
    ext_->SendToTray();
    EXPECT_EQ(trayIcons().size(), 2u);
    rt::closeWindow(w3);
    rt::closeWindow(w2);
}

// A message to the window from another thread runs on the window's thread, and
// the notifications it sends arrive at the window's loop.
TEST(ExtenderThreads, MessagesFromAnotherThreadRunOnTheWindowsThread) {
    auto reg = rt::IconRegistration::fromBytes("THREAD_ICO", {1});
    std::promise<rt::WindowHandle> opened;
    std::promise<void> closed;
    std::vector<LONG> seen;
    const LONG t = rt::startThread([&] {
        const rt::WindowHandle w = rt::openWindow(def("THREADED"));
        TestExtender ext;
        ext.Init(w, 1, 1, "THREAD.ICO");
        ext.SetToTrayOnLoseFocus(1);
        opened.set_value(w);
        rt::runEventLoop(w, [&](const rt::Event& e) {
            ext.TakeEvent();
            seen.push_back(e.number);
            return e.number == kSentinel ? rt::LoopAction::Break : rt::LoopAction::Cycle;
        });
        closed.get_future().wait();
        rt::closeWindow(w);
    });
    ASSERT_NE(t, 0);
    const rt::WindowHandle w = opened.get_future().get();
    EXPECT_EQ(SendMessageA(w, WM_ACTIVATEAPP, 0, 0), 1);
    EXPECT_EQ(SendMessageA(w, WM_QUERYENDSESSION, 0, 0), 1);
    ASSERT_TRUE(rt::waitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(rt::getPropertyLong(w, 0, rt::prop::kHide), 1) << "went to the tray";
    rt::postToWindow(w, kSentinel);
    closed.set_value();
    ASSERT_TRUE(rt::joinThread(t));
    EXPECT_TRUE(contains(seen, rt::kEventNotify));
    EXPECT_TRUE(trayIcons().empty()) << "Destruct deleted the icon";
}

}  // namespace
