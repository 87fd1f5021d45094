// Module hooks, thread attachment, thread numbers and once-only set-ups.
#include "platform/runtime/threads.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks the thread runtime on real threads, mostly by having module hooks write to one shared
// log. A test empties the log with takeLog, performs a step and compares the whole log with an
// expected list, so an extra, missing or misplaced hook fails it. The mutex is needed because
// hooks also note from started and foreign threads. A test that loads a table unloads it again,
// since a loaded table would run its hooks on the threads of later tests.
std::mutex g_logMutex;
std::vector<std::string> g_log;

void note(std::string s) {
    std::lock_guard lock(g_logMutex);
    g_log.push_back(std::move(s));
}
// Reads and empties the log under one lock, so a note from another thread lands either in this
// result or in the next one.
std::vector<std::string> takeLog() {
    std::lock_guard lock(g_logMutex);
    return std::exchange(g_log, {});
}
// Asking gives a thread its number if it has none yet, but runs no hooks.
std::string tn() {
    return std::to_string(rt::threadNumber());
}

// Notes the start and end of its own life, so the log shows where an explicitly managed object
// falls among the hooks.
struct Tracked {
    explicit Tracked(int v) : value(v) { note("construct " + std::to_string(v)); }
    ~Tracked() { note("destroy " + std::to_string(value)); }
    int value;
};
// Nothing is constructed when a thread starts: each thread's copy is zeroed and not live until the
// thread start hook of "first" runs on it.
thread_local rt::ThreadInstance<Tracked> t_tracked;

// The hooks stand in the order module start, module end, thread start, thread end, file binding.
// "second" binds no files, which also covers the skipping of null hooks.
const rt::ModuleEntry kTable[] = {
    {"first", [] { note("A init"); }, [] { note("A kill"); },
     [] {
         note("A thread init " + tn());
         t_tracked.construct(rt::threadNumber());
     },
     [] {
         note("A thread kill " + tn());
         t_tracked.destroy();
     },
     [] { note("A bind " + tn()); }},
    {"second", [] { note("B init"); }, [] { note("B kill"); }, [] { note("B thread init"); },
     [] { note("B thread kill"); }, nullptr},
};

TEST(ModuleTable, LoadAttachDetachUnloadInOrder) {
    takeLog();
    const int h = rt::loadModules(kTable);
    const std::string me = tn();
    // The thread is already attached by loadModules, so this call runs no hooks and adds nothing
    // to the log.
    EXPECT_EQ(rt::GetThreadInstance(t_tracked).value, rt::threadNumber());
    rt::unloadModules(h);
    const std::vector<std::string> want = {
        "A init",          "B init",        "A bind " + me,  "A thread init " + me,
        "construct " + me, "B thread init", "B thread kill", "A thread kill " + me,
        "destroy " + me,   "B kill",        "A kill"};
    EXPECT_EQ(takeLog(), want);
    EXPECT_FALSE(t_tracked.live());
    // The first unload cleared the table's loaded bit, and the call returns on seeing that, before
    // it detaches or runs any hook.
    rt::unloadModules(h);  // a second unload does nothing
    EXPECT_TRUE(takeLog().empty());
}

TEST(ModuleTable, StartedThreadRunsItsHooksAroundTheBody) {
    const int h = rt::loadModules(kTable);
    // Drops what loading noted for this thread, leaving only the started thread's hooks to
    // compare.
    takeLog();
    int seen = 0;
    const rt::LONG n =
        rt::startThread([&] { seen = rt::GetThreadInstance(t_tracked).value; }, 25000);
    ASSERT_GT(n, 0);
    // The join returns only after the thread has ended, which also makes the plain int `seen`
    // readable here without a lock.
    ASSERT_TRUE(rt::joinThread(n));
    EXPECT_EQ(seen, n);
    const std::string s = std::to_string(n);
    const std::vector<std::string> want = {
        "A bind " + s,   "A thread init " + s, "construct " + s, "B thread init",
        "B thread kill", "A thread kill " + s, "destroy " + s};
    EXPECT_EQ(takeLog(), want);
    EXPECT_FALSE(rt::joinThread(n)) << "a thread is joined once";
    rt::unloadModules(h);
    takeLog();
}

TEST(ModuleTable, ForeignThreadAttachesOnFirstUseAndDetachesAtExit) {
    const int h = rt::loadModules(kTable);
    takeLog();
    std::string number;
    // The runtime did not start this thread, so its end hooks hang on the exit guard that
    // attaching sets up. They run while the thread exits, before join returns.
    std::thread([&] {
        number = tn();  // a number alone does not attach
        note("body");
        rt::GetThreadInstance(t_tracked);
    }).join();
    const std::vector<std::string> want = {
        "body",          "A bind " + number, "A thread init " + number, "construct " + number,
        "B thread init", "B thread kill",    "A thread kill " + number, "destroy " + number};
    EXPECT_EQ(takeLog(), want);
    rt::unloadModules(h);
    takeLog();
}

// A module whose thread hooks use its module object, which its module end destroys.
namespace unloading {
std::atomic<bool> alive{false};
std::atomic<int> running{0}, ran{0}, misuses{0};
// Looks at the module object before and after the sleep, to catch both a hook that starts too late
// and a module end that comes while a hook is running.
void useModuleObject() {
    ++running;
    if (!alive) ++misuses;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // long enough to be caught
    if (!alive) ++misuses;
    ++ran;
    --running;
}
const rt::ModuleEntry kUnloadingTable[] = {
    {"unloading", [] { alive = true; },
     [] {
         if (running != 0) ++misuses;  // a thread hook still uses what goes now
         alive = false;
     },
     &useModuleObject, &useModuleObject, nullptr},
};
}  // namespace unloading

// Lets thread start and end hooks race with the unloading. Each hook must either finish before the
// module end hook runs or not start at all.
TEST(ModuleTable, UnloadingWaitsForRunningThreadHooksAndStartsNoNewOnes) {
    using unloading::alive, unloading::misuses, unloading::ran;
    misuses = 0;
    ran = 0;
    const int h = rt::loadModules(unloading::kUnloadingTable);  // this thread's start hook: 1
    // Threads attached and about to end, and threads starting, while the module unloads.
    std::mutex m;
    std::condition_variable go;
    bool end = false;
    std::vector<rt::LONG> threads;
    for (int i = 0; i < 8; ++i) {
        // Attachment comes before the body, so a thread waiting here has run its start hook. With
        // this thread's own, that makes the 9 runs awaited below.
        threads.push_back(rt::startThread([&] {
            std::unique_lock lock(m);
            go.wait(lock, [&] { return end; });
        }));
    }
    while (ran < 9) std::this_thread::yield();  // the eight have run their start hooks
    {
        // The flag changes under the mutex the waiters test it with; otherwise a thread could miss
        // the notification between its test and its sleep.
        std::lock_guard lock(m);
        end = true;
    }
    go.notify_all();
    // These four may attach before or after the table leaves the loaded set; a late one simply
    // runs its body without hooks.
    for (int i = 0; i < 4; ++i) threads.push_back(rt::startThread([] {}));
    rt::unloadModules(h);
    // Ends every thread before the counters are read and before the mutex, condition and flag they
    // refer to go out of scope.
    for (rt::LONG t : threads) ASSERT_TRUE(rt::joinThread(t));
    EXPECT_EQ(misuses, 0) << "a thread hook ran on a module object its module end destroyed";
    EXPECT_FALSE(alive);
}

TEST(ModuleTable, ThreadDataOutsideItsThreadIsARuntimeError) {
    rt::RuntimeErrorThrower thrower;
    std::thread([] {
        // The error is caught inside the thread, because an exception leaving a std::thread's
        // function terminates the process.
        try {
            t_tracked.get();
            ADD_FAILURE() << "no runtime error";
        } catch (const rt::RuntimeError& e) {
            EXPECT_EQ(e.code(), 412);
        }
    }).join();
}

TEST(Threads, NumbersAreDistinctAndStable) {
    const rt::LONG mine = rt::threadNumber();
    EXPECT_EQ(rt::threadNumber(), mine);
    // Sized beforehand, so each thread writes an element of its own and the vector never moves.
    std::vector<rt::LONG> seen(3);
    std::vector<rt::LONG> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(rt::startThread([&, i] { seen[i] = rt::threadNumber(); }));
    for (rt::LONG id : ids) ASSERT_TRUE(rt::joinThread(id));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i], ids[i]);
        EXPECT_NE(seen[i], mine);
    }
    // A thread's own number is refused at once; waiting for itself would never end.
    EXPECT_FALSE(rt::joinThread(mine));
    EXPECT_FALSE(rt::joinThread(999999));
}

TEST(Threads, StackSizeIsRaisedToTheFloorAndRoundedToPages) {
    const std::size_t tiny = rt::effectiveStackSize(1);
    EXPECT_GE(tiny, rt::kStackFloor);
    EXPECT_GE(tiny, static_cast<std::size_t>(PTHREAD_STACK_MIN));
    EXPECT_EQ(tiny % 4096, 0u);
    EXPECT_EQ(rt::effectiveStackSize(25000), rt::kStackFloor) << "a small request gets the floor";
    EXPECT_EQ(rt::effectiveStackSize(0), 0u) << "0 keeps the system default";
    EXPECT_EQ(rt::effectiveStackSize(8 << 20), std::size_t{8} << 20);
    // One byte over 8 MiB takes a whole further page: with 4096-byte pages, 8388609 becomes 2049
    // pages, or 8392704 bytes.
    EXPECT_EQ(rt::effectiveStackSize((8 << 20) + 1), (std::size_t{8} << 20) + 4096);
}

// The stack the calling thread runs on, as the thread library made it.
std::size_t ownStackSize() {
    pthread_attr_t attr;
    // On failure the result is 0, which is below any size the caller accepts.
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    std::size_t size = 0;
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    return size;
}

TEST(Threads, AStartedThreadRunsOnTheStackItWasGiven) {
    // 25000 lies below the floor and must be raised to 1 MiB; 3 MiB lies above it and must be
    // kept.
    for (std::size_t asked : {std::size_t{25000}, std::size_t{3} << 20}) {
        std::size_t got = 0;
        const rt::LONG t = rt::startThread([&] { got = ownStackSize(); }, asked);
        ASSERT_NE(t, 0);
        ASSERT_TRUE(rt::joinThread(t));
        EXPECT_GE(got, std::max(asked, rt::kStackFloor)) << "asked for " << asked;
    }
}

// Mappings of the process whose size lies in [low, high] bytes (/proc/self/maps).
int mappingsSized(std::size_t low, std::size_t high) {
    std::ifstream maps("/proc/self/maps");
    int n = 0;
    for (std::string line; std::getline(maps, line);) {
        const std::size_t dash = line.find('-');
        const std::size_t space = line.find(' ');
        if (dash == std::string::npos || space == std::string::npos) continue;
        const std::size_t from = std::stoull(line.substr(0, dash), nullptr, 16);
        // A line starts with two hexadecimal addresses, as in "1000-3000 rw-p": dash 4 and space 9
        // give four digits after the dash, and a size of 0x2000 bytes.
        const std::size_t to = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
        if (to - from >= low && to - from <= high) ++n;
    }
    return n;
}

TEST(Threads, AThreadNobodyJoinsGivesItsStackBackWhenItEnds) {
    constexpr int kThreads = 8;
    // A size no allocator arena has, and far above any stack cache.
    constexpr std::size_t kStack = std::size_t{136} << 20;
    // The range reaches 1 MiB below the stack size because the guard area is taken from the stack
    // and listed as a mapping of its own.
    auto stacks = [] { return mappingsSized(kStack - (1 << 20), kStack); };
    const int before = stacks();
    std::atomic<int> done{0};
    std::vector<rt::LONG> ids;
    for (int i = 0; i < kThreads; ++i) ids.push_back(rt::startThread([&] { ++done; }, kStack));
    for (rt::LONG id : ids) ASSERT_NE(id, 0);
    // The thread library unmaps the stack of a detached thread that has left it
    // at the next thread start or end; threads ending at the same moment can miss
    // each other's, so a short thread of our own is run between looks. A joinable
    // thread keeps its stack whatever runs.
    int held = stacks() - before;
    // Gives up after 500 looks at least 10 ms apart, so a stack that is never returned fails the
    // test instead of hanging it.
    for (int i = 0; i < 500 && (done < kThreads || held > 0); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::thread([] {}).join();
        held = stacks() - before;
    }
    EXPECT_EQ(done, kThreads);
    EXPECT_EQ(held, 0) << "ended threads still hold their stacks";
    // Nobody kept the numbers, but joining an ended thread still succeeds, once.
    for (rt::LONG id : ids) EXPECT_TRUE(rt::joinThread(id));
    for (rt::LONG id : ids) EXPECT_FALSE(rt::joinThread(id)) << "joined twice";
}

TEST(Threads, AJoinWaitsForTheThreadLocalObjectsOfTheThread) {
    struct Last {
        std::atomic<bool>* gone;
        // The delay makes a join that waits only for the body return while `gone` is still false.
        ~Last() {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            *gone = true;
        }
    };
    static std::atomic<bool> gone{false};
    const rt::LONG t = rt::startThread([] {
        // Constructed after the runtime's own end signal on this thread, and thread-local objects
        // go in reverse order, so `gone` is set before the thread is listed as ended.
        static thread_local Last last{&gone};
        (void)last;
    });
    ASSERT_TRUE(rt::joinThread(t));
    EXPECT_TRUE(gone) << "the join returned before the thread's objects were gone";
}

TEST(Threads, TwoJoinsOfOneThreadLetOneSucceed) {
    std::atomic<bool> release{false};
    const rt::LONG t = rt::startThread([&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    std::atomic<int> succeeded{0};
    std::thread a([&] { succeeded += rt::joinThread(t); });
    std::thread b([&] { succeeded += rt::joinThread(t); });
    // Gives both joins time to be waiting on the running thread. The one that wakes first removes
    // the entry and the other then finds none; a join that comes late fails the same way.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release = true;
    a.join();
    b.join();
    EXPECT_EQ(succeeded, 1);
}

TEST(Threads, KeyCodeIsPerThread) {
    rt::setKeyCode(13);
    std::thread([] {
        // A new thread's state starts zeroed, so the 13 set outside is not seen here.
        EXPECT_EQ(rt::keyCode(), 0);
        rt::setKeyCode(27);
    }).join();
    EXPECT_EQ(rt::keyCode(), 13);
    rt::setKeyCode(0);
}

TEST(OnceInit, FlagStates) {
    rt::RuntimeErrorThrower thrower;
    rt::LONG flag = 0;
    EXPECT_EQ(rt::BeginOnceInit(flag), 0);
    EXPECT_EQ(flag, -1);
    try {
        rt::BeginOnceInit(flag);
        ADD_FAILURE() << "re-entry raised nothing";
    } catch (const rt::RuntimeError& e) {
        EXPECT_EQ(e.code(), 411);
    }
    EXPECT_EQ(flag, -1);
    rt::EndOnceInit(flag);
    EXPECT_EQ(flag, 1);
    EXPECT_NE(rt::BeginOnceInit(flag), 0);
    EXPECT_EQ(flag, 1);
}

TEST(OnceInit, FailedSetUpCanBeTriedAgain) {
    rt::RuntimeErrorThrower thrower;
    rt::LONG flag = 0;
    // The exception must reach the caller unchanged, with the flag set back from -1 to 0 on the
    // way.
    EXPECT_THROW(rt::OnceInit(flag, [] { throw std::runtime_error("cannot open"); }),
                 std::runtime_error);
    EXPECT_EQ(flag, 0);
    int runs = 0;
    rt::OnceInit(flag, [&] { ++runs; });
    rt::OnceInit(flag, [&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(flag, 1);
}

TEST(OnceInit, ReentryFromInsideTheSetUpRaises411) {
    rt::RuntimeErrorThrower thrower;
    rt::LONG flag = 0;
    try {
        // The inner call finds the flag at -1 and raises before it enters its own try block, so it
        // is the outer call's handler that puts the flag back to 0.
        rt::OnceInit(flag, [&] { rt::OnceInit(flag, [] {}); });
        ADD_FAILURE() << "nested set-up ran";
    } catch (const rt::RuntimeError& e) {
        EXPECT_EQ(e.code(), 411);
    }
    EXPECT_EQ(flag, 0) << "the interrupted set-up is not marked done";
}

}  // namespace
