// Modules, threads and per-thread data: the registry of module tables, each
// thread's attachment to them, thread numbers and threads with a stack size.
//
// Invariants: a table's handle is its index and is never reused (at most 64 tables
// per process, one bit each in a thread's attachment mask). A table's hooks run
// without the registry lock held, so hooks may call back into the runtime. A thread
// is marked attached to a table before its hooks run, so a hook that reaches
// per-thread data does not attach the same table again.
//
// A table's thread hooks and its unloading exclude each other: a thread start or
// end hook runs only while its table is loaded, counted in Registry::running, and
// unloading first takes the table out of `loaded` (so that no hook of it starts
// any more) and then waits until none of its hooks runs before its module end
// hooks destroy the module objects those hooks use.
//
// The end of a thread also reaches the window model (window_internal.h): its
// windows close before its end hooks run, and its queue goes after them.
//
// Threads made by startThread are detached from the start, so that one whose
// number nobody keeps gives its stack back when it ends. Joining is the
// registry's own: a started thread is listed as running until the last of its
// thread-local objects is gone, then as ended until someone joins it.
#include "platform/runtime/threads.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/runtime/window.h"
#include "platform/runtime/window_internal.h"

namespace rt {
namespace {

constexpr int kMaxTables = 64;

struct Registry {
    std::mutex mutex;
    std::vector<ModuleTable> tables;        // by handle
    std::atomic<std::uint64_t> loaded{0};   // bit per handle; cleared under the mutex
    std::array<int, kMaxTables> running{};  // thread hooks of each table running now
    std::condition_variable hooksDone;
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
    std::uint64_t inHooks;  // tables whose thread hooks this thread runs now
    bool ended;
    bool guarded;
    int keyCode;
};
thread_local ThreadState t_state;

// Ends the calling thread as the runtime sees it: its windows, its hooks, its queue.
void endThread() noexcept {
    const LONG n = t_state.number;
    if (n) detail::closeThreadWindows(n);
    detachThread();
    if (n) detail::forgetThread(n);
    t_state.ended = true;
}

// Ends a thread that the runtime did not start when that thread exits.
struct ExitGuard {
    ~ExitGuard() {
        if (!t_state.ended) endThread();
    }
};
thread_local ExitGuard t_guard;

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

// While it lives, the calling thread runs thread hooks of one table; `entered` is
// false when the table is unloaded or being unloaded, and then no hook may run.
class HookRun {
public:
    explicit HookRun(int handle) : handle_(handle), bit_(std::uint64_t{1} << handle) {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        if (!(r.loaded.load() & bit_)) return;
        ++r.running[static_cast<std::size_t>(handle_)];
        t_state.inHooks |= bit_;
        table_ = r.tables[static_cast<std::size_t>(handle_)];
        entered_ = true;
    }
    ~HookRun() {
        if (!entered_) return;
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        --r.running[static_cast<std::size_t>(handle_)];
        t_state.inHooks &= ~bit_;
        r.hooksDone.notify_all();
    }
    HookRun(const HookRun&) = delete;
    HookRun& operator=(const HookRun&) = delete;

    bool entered() const noexcept { return entered_; }
    ModuleTable table() const noexcept { return table_; }

private:
    int handle_;
    std::uint64_t bit_;
    ModuleTable table_;
    bool entered_ = false;
};

void detachFrom(int handle) noexcept {
    const std::uint64_t bit = std::uint64_t{1} << handle;
    if (!(t_state.attached & bit)) return;
    t_state.attached &= ~bit;
    const HookRun run(handle);
    if (run.entered()) runThreadKill(run.table());  // else unloaded: its hooks are gone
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
    ModuleTable table;
    {
        std::unique_lock lock(r.mutex);
        if (!(r.loaded.load() & bit)) return;  // another thread unloads it
        r.loaded.fetch_and(~bit);
        // A hook of this table that unloads it (on this thread) is not waited for.
        const int mine = (t_state.inHooks & bit) ? 1 : 0;
        r.hooksDone.wait(lock, [&] { return r.running[static_cast<std::size_t>(handle)] <= mine; });
        table = r.tables[static_cast<std::size_t>(handle)];
    }
    for (auto it = table.rbegin(); it != table.rend(); ++it)
        if (it->moduleKill) it->moduleKill();
}

int runProgram(ModuleTable table, int (*body)()) {
    threadNumber();  // the program's thread takes its number before any hook asks
    const LONG first = registry().nextThread.load();  // the program's threads come after
    const int handle = loadModules(table);
    // However the body ends, the windows still open close, and the threads the
    // program started end, before the modules go.
    auto end = [handle, first] {
        closeDown(kCloseDownGrace);
        waitForStartedThreads(first, kCloseDownGrace);
        unloadModules(handle);
    };
    int rc;
    try {
        rc = body();
    } catch (...) {
        end();
        throw;
    }
    end();
    return rc;
}

void attachThread() {
    if (t_state.ended) return;  // a thread that is ending is not started again
    const std::uint64_t missing = registry().loaded.load() & ~t_state.attached;
    if (!missing) return;
    detail::guardThreadExit();
    threadNumber();
    for (int h = 0; h < kMaxTables; ++h) {
        const std::uint64_t bit = std::uint64_t{1} << h;
        if (!(missing & bit)) continue;
        t_state.attached |= bit;
        const HookRun run(h);
        if (!run.entered()) continue;  // unloaded meanwhile
        for (const ModuleEntry& e : run.table())
            if (e.bindFiles) e.bindFiles();
        for (const ModuleEntry& e : run.table())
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

LONG threadNumberIfAny() noexcept {
    return t_state.number;
}

void detail::guardThreadExit() noexcept {
    if (t_state.guarded) return;
    t_state.guarded = true;
    (void)&t_guard;  // odr-use: constructs the exit guard for this thread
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
    endThread();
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

bool waitForStartedThreads(LONG first, std::chrono::milliseconds patience) {
    Registry& r = registry();
    const LONG me = t_state.number;
    std::unique_lock lock(r.mutex);
    return r.threadEnded.wait_for(lock, patience, [&] {
        return std::none_of(r.started.begin(), r.started.end(), [&](const auto& t) {
            return t.first >= first && t.first != me && t.second;
        });
    });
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
