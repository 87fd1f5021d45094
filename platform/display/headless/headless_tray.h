// The headless notification area: records every tray call that succeeded, with
// its 88 bytes and the icon as kept after it, and shows nothing. Whether the
// desktop has a notification area is the test's to say (it has one at first).
// Clicks on an icon are winapi::trayClicked's; messages to a window are
// winapi::SendMessageA's.
//
// Loading this library installs it as the tray area unless another was installed
// first. Safe to call from any thread; a read returns a copy.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/winapi/notify_icon.h"

namespace display {

struct TrayCall {
    winapi::DWORD message = 0;  // NIM_ADD, NIM_MODIFY, NIM_DELETE
    std::array<unsigned char, sizeof(winapi::NOTIFYICONDATAA)> bytes{};
    winapi::NOTIFYICONDATAA data{};
    winapi::TrayIcon icon;  // as kept after the call
};

class HeadlessTray final : public winapi::TrayArea {
public:
    static std::shared_ptr<HeadlessTray> instance();

    bool available() const override;
    void iconChanged(winapi::DWORD message, const winapi::NOTIFYICONDATAA& data,
                     const winapi::TrayIcon& icon) override;

    void setAvailable(bool on);
    std::vector<TrayCall> calls() const;
    void clear();

private:
    mutable std::mutex mutex_;
    bool available_ = true;
    std::vector<TrayCall> calls_;
};

}  // namespace display
