// Modules, threads and per-thread data.
//
// A deliverable hands the runtime a table of modules, each with optional hooks:
// module start and end, thread start and end, and file binding. The runtime keeps
// the order the frame relies on:
//   load:    module start hooks in table order; then the loading thread is attached.
//   attach:  (once per thread and table) file-binding hooks, then thread start hooks,
//            both in table order.
//   detach:  thread end hooks in reverse table order (later modules first), at the
//            end of the thread's body or, for a thread the runtime did not start,
//            when that thread exits.
// A thread that ends (its body returned or threw, or a thread the runtime did not
// start exits after it attached or opened a window) first has the windows it still
// owns closed, newest first (calls queued for them on its thread are answered as
// not run, window_calls.h), then its thread end hooks run, then its event queue is
// forgotten: what is posted to it later is dropped.
//   unload:  the calling thread is detached from the table, then the module end
//            hooks run in reverse table order.
// A program runs its body between load and unload on its first thread (runProgram).
// Threads get numbers from 1 in the order they first meet the runtime; the first
// thread of a program is 1.
//
// Per-thread data is declared `thread_local rt::ThreadInstance<T>`: zero storage and
// no constructor of its own, so nothing happens lazily; the frame's thread hooks
// construct and destroy each instance explicitly, in their own order.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <new>
#include <span>
#include <utility>

#include "platform/runtime/runtime_error.h"
#include "platform/runtime/types.h"

namespace rt {

using Hook = void (*)();

struct ModuleEntry {
    const char* name;
    Hook moduleInit = nullptr;
    Hook moduleKill = nullptr;
    Hook threadInit = nullptr;
    Hook threadKill = nullptr;
    Hook bindFiles = nullptr;
};

using ModuleTable = std::span<const ModuleEntry>;

// Loads a table (its entries must outlive it) and attaches the calling thread.
// Returns the table's handle for unloadModules.
int loadModules(ModuleTable table);
void unloadModules(int handle);

// Runs a program: loads the table, attaches the calling thread as thread 1 (or as
// the next number if another thread already met the runtime), runs the body, then
// (also when the body throws) closes the windows still open, telling their threads
// (rt::closeDown, window.h), waits for the threads the program started to end
// (waitForStartedThreads, up to kCloseDownGrace), detaches and unloads. Returns
// the body's exit code.
int runProgram(ModuleTable table, int (*body)());

// Runs the start hooks of every loaded table not yet attached on this thread.
void attachThread();
// Runs the thread end hooks of every table attached on this thread.
void detachThread() noexcept;

// The calling thread's number (1 for the first thread to ask).
LONG threadNumber() noexcept;
// The calling thread's number, or 0 when it has not met the runtime yet; unlike
// threadNumber it never gives the thread a number (a GUI thread stays without one).
LONG threadNumberIfAny() noexcept;

// Starts `body` on a new attached thread with at least `stackSize` bytes of stack
// (never below kStackFloor nor the system minimum; 0 means the system default).
// Returns the new thread's number, or 0 when the thread could not be started.
// A thread that nobody joins gives its stack back when it ends; the registry
// keeps only that it ended, so that a later join still succeeds.
LONG startThread(std::function<void()> body, std::size_t stackSize = 0);
// Waits until a thread started by startThread has ended, its thread-local objects
// included; true at once when it ended before. False for an unknown number, a
// thread already joined, or the calling thread itself.
bool joinThread(LONG number);
// Waits up to `patience` until every thread that startThread started with a
// number from `first` on, the calling thread aside, has ended (its thread-local
// objects included); true when they all did. A later join of them still succeeds.
// runProgram waits so for the threads its program started before the modules end.
bool waitForStartedThreads(LONG first, std::chrono::milliseconds patience);
// The least stack a sized request gets: requests written for small frames (such
// as 25000 bytes) would overflow our deeper ones.
inline constexpr std::size_t kStackFloor = std::size_t{1} << 20;
// The stack size a request is rounded to (page multiple, at least the floor).
std::size_t effectiveStackSize(std::size_t requested) noexcept;

// The runtime's current key code (per thread): the key or click last handled.
int keyCode() noexcept;
void setKeyCode(int code) noexcept;

// Storage for one object whose life is begun and ended explicitly, in the order a
// frame gives: module objects (static storage) and per-thread objects
// (thread_local storage, as ThreadInstance). Using it outside that life is a
// runtime error.
template <class T>
class ExplicitObject {
public:
    ExplicitObject() = default;  // trivial: static and thread storage start zeroed
    ExplicitObject(const ExplicitObject&) = delete;
    ExplicitObject& operator=(const ExplicitObject&) = delete;

    template <class... Args>
    T& construct(Args&&... args) {
        if (live_) destroy();
        T* p = ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
        live_ = true;
        return *p;
    }
    void destroy() noexcept {
        if (!live_) return;
        live_ = false;
        std::launder(reinterpret_cast<T*>(storage_))->~T();
    }
    bool live() const noexcept { return live_; }
    T& get() {
        if (!live_) raiseRuntimeError(kObjectNotLive, "an object was used outside its lifetime");
        return *std::launder(reinterpret_cast<T*>(storage_));
    }
    T* operator->() { return &get(); }
    T& operator*() { return get(); }

    static constexpr int kObjectNotLive = 412;

private:
    alignas(T) unsigned char storage_[sizeof(T)];
    bool live_;
};

template <class T>
using ThreadInstance = ExplicitObject<T>;

// The calling thread's instance of a per-thread variable; attaches the thread first
// if the runtime has not met it yet.
template <class T>
T& GetThreadInstance(ThreadInstance<T>& v) {
    attachThread();
    return v.get();
}
template <class T>
T& GetThreadInstance(T& v) {
    attachThread();
    return v;
}

// Once-only set-up flags: 0 not done, -1 being done, 1 done.
// BeginOnceInit: non-zero when done; on 0 marks the set-up as running and returns 0;
// on -1 (re-entered while running) raises runtime error 411.
BYTE BeginOnceInit(LONG& flag);
void EndOnceInit(LONG& flag) noexcept;
// A set-up that failed: back to "not done", so the next attempt runs it again.
void AbandonOnceInit(LONG& flag) noexcept;

// Runs a once-only set-up: `setup` runs when the flag says it is not done; if it
// throws, the flag goes back to 0 and the exception passes on.
template <class F>
void OnceInit(LONG& flag, F&& setup) {
    if (BeginOnceInit(flag)) return;
    try {
        setup();
    } catch (...) {
        AbandonOnceInit(flag);
        throw;
    }
    EndOnceInit(flag);
}

}  // namespace rt
