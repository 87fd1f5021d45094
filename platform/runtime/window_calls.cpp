// Window status, calls run on a window's thread, and YIELD. The calls queue with
// the thread's events (window_internal.h) and are run by events.cpp's loop and
// display.cpp's message wait through runWindowCalls.
#include "platform/runtime/window_calls.h"

#include <cstdio>
#include <thread>

#include "platform/runtime/window_internal.h"

namespace rt {

using detail::State;

int windowStatus(WindowHandle h) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    detail::Window* w = detail::findWindow(s, h);
    if (!w) return kWindowNotOpen;
    // Asked before the loop count: a thread in `ending` whose window still has loops at 1 gets 4,
    // not 2.
    if (s.ending.count(w->thread)) return kWindowThreadEnding;
    // A window with one loop ended and another running answers 2, not 3.
    if (w->loops > 0) return kWindowLooping;
    return w->loopEnded ? kWindowLoopEnded : kWindowOpened;
}

bool callOnWindowThread(WindowHandle h, std::function<LONG()> call,
                        std::function<void(bool, LONG)> done) {
    State& s = detail::state();
    std::lock_guard lock(s.mutex);
    detail::Window* w = detail::findWindow(s, h);
    // Tests `ended`, not `ending`: a thread that is still closing its windows can take a call,
    // which then runs or is answered as not run. An empty `call` is refused here, since invoking
    // it would throw.
    if (!w || s.ended.count(w->thread) || !call) return false;
    detail::ThreadEvents& te = detail::threadEvents(s, w->thread);
    te.calls.push_back({h, std::move(call), std::move(done)});
    te.cv.notify_all();
    return true;
}

void yield() noexcept {
    std::this_thread::yield();
}

namespace detail {

bool runWindowCalls(std::unique_lock<std::mutex>& lock, State& s, ThreadEvents& te) {
    if (te.calls.empty()) return false;
    while (!te.calls.empty()) {
        // Moved out and popped before the lock goes, because other threads may add to or take from
        // the deque while the call runs.
        WindowCall c = std::move(te.calls.front());
        te.calls.pop_front();
        const bool open = findWindow(s, c.window) != nullptr;
        lock.unlock();
        bool ran = false;
        LONG result = 0;
        if (open) {
            try {
                result = c.call();
                ran = true;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "a call on window %d failed: %s\n", c.window, e.what());
            } catch (...) {
                std::fprintf(stderr, "a call on window %d failed\n", c.window);
            }
        }
        // Runs unlocked and in its own try, so a throwing answer neither skips the calls behind it
        // nor returns to the caller without the lock.
        if (c.done) {
            try {
                c.done(ran, ran ? result : 0);
            } catch (...) {
                std::fprintf(stderr, "the answer of a call on window %d failed\n", c.window);
            }
        }
        // Retaken before the deque is read again; calls queued meanwhile run in this same pass.
        lock.lock();
    }
    return true;
}

// Keeps the order on both sides: from calls for windows 5, 6, 5, h = 5 takes the first and third
// and leaves the one for 6.
std::vector<WindowCall> takeWindowCalls(State& s, LONG thread, WindowHandle h) {
    std::vector<WindowCall> out;
    auto it = s.threads.find(thread);
    if (it == s.threads.end()) return out;
    auto& calls = it->second->calls;
    for (auto c = calls.begin(); c != calls.end();) {
        if (h == 0 || c->window == h) {
            out.push_back(std::move(*c));
            c = calls.erase(c);
        } else {
            ++c;
        }
    }
    return out;
}

void answerNotRun(std::vector<WindowCall>& calls) noexcept {
    for (WindowCall& c : calls) {
        if (!c.done) continue;
        try {
            c.done(false, 0);
        } catch (...) {
        }
    }
    calls.clear();
}

}  // namespace detail

}  // namespace rt
