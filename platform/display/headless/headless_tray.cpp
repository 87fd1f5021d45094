// The headless notification area's record of tray calls.
#include "platform/display/headless/headless_tray.h"

namespace display {

std::shared_ptr<HeadlessTray> HeadlessTray::instance() {
    static std::shared_ptr<HeadlessTray> one = std::make_shared<HeadlessTray>();
    return one;
}

namespace {
// Initialising this constant installs the tray while the library loads; nothing reads its value.
// The instance lives in a function-local static, so it is built in time even though this
// initialiser is what first asks for it.
[[maybe_unused]] const bool kInstalled = winapi::installDefaultTrayArea(HeadlessTray::instance());
}  // namespace

bool HeadlessTray::available() const {
    std::lock_guard lock(mutex_);
    return available_;
}

void HeadlessTray::iconChanged(winapi::DWORD message, const winapi::NOTIFYICONDATAA& data,
                               const winapi::TrayIcon& icon) {
    std::lock_guard lock(mutex_);
    // The structure is copied as well as its bytes, so a recorded call keeps its contents when the
    // caller reuses its own structure.
    calls_.push_back({message, winapi::bytesOf(data), data, icon});
}

void HeadlessTray::setAvailable(bool on) {
    std::lock_guard lock(mutex_);
    available_ = on;
}

std::vector<TrayCall> HeadlessTray::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void HeadlessTray::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

}  // namespace display
