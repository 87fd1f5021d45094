// The parts of a shared queue that do not depend on its record: the lock, each
// thread's side and its end, the change count and the listeners.
//
// Invariants:
// - A queue is in the registry from construction to the start of its destruction;
//   a thread's side is dropped only under the registry's lock, so an ending thread
//   never reaches a queue that is going away.
// - A thread's cache entries name queues by serial, never reused, so a queue made
//   at the address of a dead one is never mistaken for it.
#include "platform/runtime/shared_queue.h"

#include <algorithm>

#include "platform/runtime/runtime_error.h"

namespace rt {
namespace {

std::atomic<std::uint64_t> g_nextSerial{1};

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::unordered_map<std::uint64_t, SharedQueueBase*>& registry() {
    static std::unordered_map<std::uint64_t, SharedQueueBase*> r;
    return r;
}

thread_local const SharedQueueBase* t_inside = nullptr;

}  // namespace

// The calling thread's sides in the shared queues it used; they are dropped when
// it ends.
struct SharedQueueThreads {
    struct Entry {
        std::uint64_t queue;
        detail::SharedSlot* slot;
    };
    std::uint64_t serial = g_nextSerial.fetch_add(1);
    std::vector<Entry> entries;

    ~SharedQueueThreads() {
        std::lock_guard<std::mutex> lock(registryMutex());
        for (const Entry& e : entries) {
            auto it = registry().find(e.queue);
            if (it != registry().end()) it->second->dropSlot(serial);
        }
    }
};

namespace {
thread_local SharedQueueThreads t_threads;
}  // namespace

SharedQueueBase::SharedQueueBase() : serial_(g_nextSerial.fetch_add(1)) {
    std::lock_guard<std::mutex> lock(registryMutex());
    registry().emplace(serial_, this);
}

SharedQueueBase::~SharedQueueBase() {
    std::lock_guard<std::mutex> lock(registryMutex());
    registry().erase(serial_);
}

void SharedQueueBase::dropSlot(std::uint64_t thread) noexcept {
    std::unique_ptr<detail::SharedSlot> gone;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = slots_.find(thread);
    if (it == slots_.end()) return;
    gone = std::move(it->second);
    slots_.erase(it);
}

detail::SharedSlot& SharedQueueBase::slot() const {
    auto& entries = t_threads.entries;
    // Most threads use one or two queues; the last one used stands first.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].queue != serial_) continue;
        if (i) std::swap(entries[0], entries[i]);
        return *entries[0].slot;
    }
    detail::SharedSlot* made;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& s = slots_[t_threads.serial];
        if (!s) s = makeSlot();
        made = s.get();
    }
    entries.insert(entries.begin(), {serial_, made});
    return *made;
}

std::unique_lock<std::mutex> SharedQueueBase::step() const {
    if (t_inside == this)
        raiseRuntimeError(kQueueReentered, "a queue was used from inside its own sort or row read");
    return std::unique_lock<std::mutex>(mutex_);
}

SharedQueueBase::Inside::Inside(const SharedQueueBase& q) noexcept : previous_(t_inside) {
    t_inside = &q;
}
SharedQueueBase::Inside::~Inside() {
    t_inside = previous_;
}

std::shared_ptr<const std::vector<std::pair<int, QueueBase::Listener>>>
SharedQueueBase::changedLocked() noexcept {
    changes_.fetch_add(1, std::memory_order_relaxed);
    return listeners_;
}

void SharedQueueBase::notify(
    const std::shared_ptr<const std::vector<std::pair<int, Listener>>>& ls) {
    if (!ls) return;
    for (const auto& [id, listener] : *ls) listener();
}

int SharedQueueBase::listen(Listener listener) {
    auto lock = step();
    auto next = listeners_ ? std::make_shared<std::vector<std::pair<int, Listener>>>(*listeners_)
                           : std::make_shared<std::vector<std::pair<int, Listener>>>();
    const int id = nextListener_++;
    next->emplace_back(id, std::move(listener));
    listeners_ = std::move(next);
    return id;
}

void SharedQueueBase::unlisten(int id) {
    auto lock = step();
    if (!listeners_) return;
    auto next = std::make_shared<std::vector<std::pair<int, Listener>>>(*listeners_);
    std::erase_if(*next, [id](const auto& e) { return e.first == id; });
    if (next->empty()) {
        listeners_.reset();
    } else {
        listeners_ = std::move(next);
    }
}

}  // namespace rt
