// Modules, threads and per-thread data: the registry of module tables, each
// thread's attachment to them, thread numbers and threads with a stack size.
//
// Invariants: a table's handle is its index and is never reused (at most 64 tables
// per process, one bit each in a thread's attachment mask). A table's hooks run
// without the registry lock held, so hooks may call back into the runtime. A thread
// is marked attached to a table before its hooks run, so a hook that reaches
// per-thread data does not attach the same table again.
//
// Threads made by startThread are detached from the start, so that one whose
// number nobody keeps gives its stack back when it ends. Joining is the
// registry's own: a started thread is listed as running until the last of its
// thread-local objects is gone, then as ended until someone joins it.
#include "platform/runtime/threads.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace rt {
namespace {

constexpr int kMaxTables = 64;

struct Registry {
    std::mutex mutex;
    std::vector<ModuleTable> tables;       // by handle
    std::atomic<std::uint64_t> loaded{0};  // bit per handle
    std::atomic<LONG> nextThread{1};
    // Threads made by startThread that nobody joined yet: true while they run,
    // false once they ended.
    std::map<LONG, bool> started;
    std::condition_variable threadEnded;
};

Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: threads may outlive main
    return *r;
}

// Trivially destructible, so it is usable at any point of a thread's end.
struct ThreadState {
    LONG number;
    std::uint64_t attached;
    bool ended;
    bool guarded;
    int keyCode;
};
thread_local ThreadState t_state;

// Detaches a thread that the runtime did not start when that thread exits.
struct ExitGuard {
    ~ExitGuard() {
        detachThread();
        t_state.ended = true;
    }
};
thread_local ExitGuard t_guard;

ModuleTable tableAt(int handle) {
    std::lock_guard lock(registry().mutex);
    return registry().tables[static_cast<std::size_t>(handle)];
}

void runThreadKill(ModuleTable table) noexcept {
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        if (!it->threadKill) continue;
        try {
            it->threadKill();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "thread end of module %s failed: %s\n", it->name, e.what());
        } catch (...) {
            std::fprintf(stderr, "thread end of module %s failed\n", it->name);
        }
    }
}

void detachFrom(int handle) noexcept {
    const std::uint64_t bit = std::uint64_t{1} << handle;
    if (!(t_state.attached & bit)) return;
    t_state.attached &= ~bit;
    runThreadKill(tableAt(handle));
}

}  // namespace

int loadModules(ModuleTable table) {
    Registry& r = registry();
    int handle;
    {
        std::lock_guard lock(r.mutex);
        if (r.tables.size() >= kMaxTables) raiseRuntimeError(413, "too many module tables");
        handle = static_cast<int>(r.tables.size());
        r.tables.push_back(table);
    }
    for (const ModuleEntry& e : table)
        if (e.moduleInit) e.moduleInit();
    r.loaded.fetch_or(std::uint64_t{1} << handle);
    attachThread();
    return handle;
}

void unloadModules(int handle) {
    Registry& r = registry();
    const std::uint64_t bit = std::uint64_t{1} << handle;
    if (!(r.loaded.load() & bit)) return;
    detachFrom(handle);
    r.loaded.fetch_and(~bit);
    ModuleTable table = tableAt(handle);
    for (auto it = table.rbegin(); it != table.rend(); ++it)
        if (it->moduleKill) it->moduleKill();
}

int runProgram(ModuleTable table, int (*body)()) {
    threadNumber();  // the program's thread takes its number before any hook asks
    const int handle = loadModules(table);
    const int rc = body();
    unloadModules(handle);
    return rc;
}

void attachThread() {
    if (t_state.ended) return;  // a thread that is ending is not started again
    const std::uint64_t missing = registry().loaded.load() & ~t_state.attached;
    if (!missing) return;
    if (!t_state.guarded) {
        t_state.guarded = true;
        (void)&t_guard;  // odr-use: constructs the exit guard for this thread
    }
    threadNumber();
    for (int h = 0; h < kMaxTables; ++h) {
        const std::uint64_t bit = std::uint64_t{1} << h;
        if (!(missing & bit)) continue;
        t_state.attached |= bit;
        ModuleTable table = tableAt(h);
        for (const ModuleEntry& e : table)
            if (e.bindFiles) e.bindFiles();
        for (const ModuleEntry& e : table)
            if (e.threadInit) e.threadInit();
    }
}

void detachThread() noexcept {
    const std::uint64_t loaded = registry().loaded.load();
    for (int h = kMaxTables - 1; h >= 0; --h) {
        const std::uint64_t bit = std::uint64_t{1} << h;
        if (!(t_state.attached & bit)) continue;
        if (!(loaded & bit)) {  // unloaded meanwhile: its hooks are gone
            t_state.attached &= ~bit;
            continue;
        }
        detachFrom(h);
    }
}

LONG threadNumber() noexcept {
    if (t_state.number == 0) t_state.number = registry().nextThread.fetch_add(1);
    return t_state.number;
}

std::size_t effectiveStackSize(std::size_t requested) noexcept {
    if (requested == 0) return 0;
    // A request sized for a runtime whose frames were small would overflow here.
    std::size_t minimum = std::max<std::size_t>(kStackFloor, PTHREAD_STACK_MIN);
    const long sys = sysconf(_SC_THREAD_STACK_MIN);
    if (sys > 0) minimum = std::max(minimum, static_cast<std::size_t>(sys));
    const long pageSize = sysconf(_SC_PAGESIZE);
    const std::size_t page = pageSize > 0 ? static_cast<std::size_t>(pageSize) : 4096;
    std::size_t n = std::max(requested, minimum);
    return (n + page - 1) / page * page;
}

namespace {
struct StartBlock {
    std::function<void()> body;
    LONG number;
};

// Made first on a started thread, so that it is the last of the thread's
// thread-local objects to go: only then may a join return.
struct EndSignal {
    LONG number = 0;
    ~EndSignal() {
        if (!number) return;
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.started.find(number);
        if (it != r.started.end()) it->second = false;
        r.threadEnded.notify_all();
    }
};
thread_local EndSignal t_endSignal;

void* threadMain(void* arg) {
    std::unique_ptr<StartBlock> start(static_cast<StartBlock*>(arg));
    t_endSignal.number = start->number;
    t_state.number = start->number;
    try {
        attachThread();
        start->body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "thread %d ended by an exception: %s\n", start->number, e.what());
    } catch (...) {
        std::fprintf(stderr, "thread %d ended by an exception\n", start->number);
    }
    detachThread();
    t_state.ended = true;
    return nullptr;
}
}  // namespace

LONG startThread(std::function<void()> body, std::size_t stackSize) {
    Registry& r = registry();
    auto start = std::make_unique<StartBlock>(StartBlock{std::move(body), 0});
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return 0;
    const std::size_t stack = effectiveStackSize(stackSize);
    if ((stack && pthread_attr_setstacksize(&attr, stack) != 0) ||
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) != 0) {
        pthread_attr_destroy(&attr);
        return 0;
    }
    std::lock_guard lock(r.mutex);  // so that a quick thread cannot be joined before it is listed
    start->number = r.nextThread.fetch_add(1);
    const LONG number = start->number;
    pthread_t id;
    const int rc = pthread_create(&id, &attr, &threadMain, start.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) return 0;
    start.release();
    r.started[number] = true;
    return number;
}

bool joinThread(LONG number) {
    Registry& r = registry();
    if (number == t_state.number) return false;
    std::unique_lock lock(r.mutex);
    decltype(r.started)::iterator it;
    r.threadEnded.wait(lock, [&] {
        it = r.started.find(number);
        return it == r.started.end() || !it->second;
    });
    if (it == r.started.end()) return false;  // unknown, or another join took it
    r.started.erase(it);
    return true;
}

int keyCode() noexcept {
    return t_state.keyCode;
}
void setKeyCode(int code) noexcept {
    t_state.keyCode = code;
}

BYTE BeginOnceInit(LONG& flag) {
    if (flag > 0) return 1;
    if (flag < 0)
        raiseRuntimeError(kOnceInitReentered, "a once-only set-up was re-entered while it runs");
    flag = -1;
    return 0;
}

void EndOnceInit(LONG& flag) noexcept {
    flag = 1;
}
void AbandonOnceInit(LONG& flag) noexcept {
    flag = 0;
}

}  // namespace rt
