// CriticalSection: a lock that threads enter (Wait) and leave (Release), held
// across any amount of work, such as several turns of an event loop.
//
// Decisions:
// - Recursive: the thread that holds it may enter again, as nested windows on one
//   thread do, and holds it until it has left as often as it entered.
// - Release by a thread that does not hold it does nothing (a lock is never left
//   for someone else).
// - Wait(timeout) gives up after the timeout and returns false, holding nothing.
// - A holder that ends without leaving keeps it held; destroying a held lock is
//   the owner's mistake and is not checked.
// Any thread may call any operation.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace app {

class CriticalSection {
public:
    CriticalSection() = default;
    virtual ~CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    virtual void Wait();
    // True when the calling thread holds the lock within `timeout`.
    virtual bool Wait(std::chrono::milliseconds timeout);
    virtual void Release();

    // Whether the calling thread holds it now.
    bool HeldHere() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::thread::id owner_;
    int depth_ = 0;
};

}  // namespace app
