// CriticalSection: an owner and a depth under a mutex, and a condition variable
// that waiters sleep on until the depth goes back to 0.
#include "platform/classes/critical_section.h"

namespace app {

void CriticalSection::Wait() {
    const auto me = std::this_thread::get_id();
    std::unique_lock lock(mutex_);
    if (depth_ > 0 && owner_ == me) {
        ++depth_;
        return;
    }
    released_.wait(lock, [&] { return depth_ == 0; });
    owner_ = me;
    depth_ = 1;
}

bool CriticalSection::Wait(std::chrono::milliseconds timeout) {
    const auto me = std::this_thread::get_id();
    std::unique_lock lock(mutex_);
    if (depth_ > 0 && owner_ == me) {
        ++depth_;
        return true;
    }
    if (!released_.wait_for(lock, timeout, [&] { return depth_ == 0; })) return false;
    owner_ = me;
    depth_ = 1;
    return true;
}

void CriticalSection::Release() {
    std::lock_guard lock(mutex_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;
    if (--depth_ == 0) {
        owner_ = {};
        released_.notify_one();
    }
}

bool CriticalSection::HeldHere() const {
    std::lock_guard lock(mutex_);
    return depth_ > 0 && owner_ == std::this_thread::get_id();
}

}  // namespace app
