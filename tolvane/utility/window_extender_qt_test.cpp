// WindowExtenderClass under the Qt display, offscreen, where the desktop has no
// notification area: sending the window to the tray fails, so it stays shown and
// the extender posts the event that brings it back.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/display/qt/qt_test_support.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "platform/winapi/last_error.h"
#include "tolvane/utility/utility.h"

namespace {

using rt::LONG;

TEST(QtExtender, WithoutANotificationAreaTheWindowStaysShown) {
    std::vector<LONG> seen;
    rt::BYTE onTray = 9;
    LONG hidden = 9;
    winapi::DWORD error = 0;
    const int rc = display::testing::runQt([&] {
        const rt::WindowHandle w = rt::openWindow(std::make_shared<const rt::WindowDef>(
            rt::WindowBuilder("TRAYLESS", "Trayless").size(120, 60).build()));
        WindowExtenderClass ext;
        ext.Init(w, 1, 1, "APP.ICO", "Veskel");
        rt::post(WindowExtenderClass::kEventToTray);
        rt::runEventLoop(w, [&](const rt::Event& e) {
            ext.TakeEvent();
            seen.push_back(e.number);
            if (e.number == WindowExtenderClass::kEventToTray) error = winapi::GetLastError();
            return e.number == WindowExtenderClass::kEventFromTray ? rt::LoopAction::Break
                                                                   : rt::LoopAction::Continue;
        });
        onTray = ext.GetOnTray();
        hidden = rt::getPropertyLong(w, 0, rt::prop::kHide);
        rt::closeWindow(w);
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(onTray, 0);
    EXPECT_EQ(hidden, 0);
    EXPECT_EQ(error, 50u) << "no notification area";
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), WindowExtenderClass::kEventFromTray) << "547 posted";
}

}  // namespace
