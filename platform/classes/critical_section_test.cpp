// CriticalSection: one holder at a time across threads, recursive on one thread,
// a timed wait that gives up holding nothing, and a Release by a thread that does
// not hold it changing nothing. Runs under ThreadSanitizer too.
#include "platform/classes/critical_section.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(CriticalSection, LetsOneThreadInAtATime) {
    app::CriticalSection cs;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    int counter = 0;  // guarded by cs alone: ThreadSanitizer sees any overlap
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                cs.Wait();
                const int now = ++inside;
                if (now > most) most = now;
                ++counter;
                --inside;
                cs.Release();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(counter, 6 * 300);
}

TEST(CriticalSection, IsRecursiveAndHeldUntilLeftAsOftenAsEntered) {
    app::CriticalSection cs;
    cs.Wait();
    EXPECT_TRUE(cs.Wait(10ms)) << "the holder enters again at once";
    cs.Wait();
    cs.Release();
    cs.Release();
    EXPECT_TRUE(cs.HeldHere());
    bool otherGot = true;
    std::thread([&] { otherGot = cs.Wait(50ms); }).join();
    EXPECT_FALSE(otherGot) << "still held once";
    cs.Release();
    EXPECT_FALSE(cs.HeldHere());
    std::thread([&] {
        otherGot = cs.Wait(1s);
        cs.Release();
    }).join();
    EXPECT_TRUE(otherGot);
}

TEST(CriticalSection, ATimedWaitGivesUpHoldingNothing) {
    app::CriticalSection cs;
    cs.Wait();
    std::thread([&] {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(cs.Wait(100ms));
        EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
        EXPECT_FALSE(cs.HeldHere());
        cs.Release();  // holds nothing: changes nothing
    }).join();
    EXPECT_TRUE(cs.HeldHere()) << "a stranger's Release left it held";
    cs.Release();
    cs.Release();  // once more than entered: nothing
    EXPECT_FALSE(cs.HeldHere());
    EXPECT_TRUE(cs.Wait(0ms)) << "free again";
    cs.Release();
}

TEST(CriticalSection, AWaiterGetsItWhenTheHolderLeaves) {
    app::CriticalSection cs;
    cs.Wait();
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        cs.Wait();
        got = true;
        cs.Release();
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(got.load());
    cs.Release();
    waiter.join();
    EXPECT_TRUE(got.load());
}

}  // namespace
