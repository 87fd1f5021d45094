// System-wide properties: texts kept exactly, per number, and shared by threads.
#include "platform/runtime/system_properties.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Sets properties and reads them back, first on one thread and then across several. The threaded
// test has eight writers share one number and makes each text describe itself, so a reader can
// judge any text it sees without knowing who wrote it. The instance number is checked apart, since
// a set must leave it alone.
TEST(SystemProperties, KeepEachTextExactlyUnderItsNumber) {
    EXPECT_EQ(rt::systemProperty(0x7A55), "") << "never set";
    // The length is given because a plain C string would end at the zero byte; all 5 bytes,
    // trailing spaces included, must come back.
    const std::string withNul("a\0b  ", 5);
    for (const std::string& text :
         {std::string("C:\\Data\\"), std::string("  padded  "), withNul, std::string()}) {
        rt::setSystemProperty(rt::sysprop::kDataPath, text);
        EXPECT_EQ(rt::systemProperty(rt::sysprop::kDataPath), text);
    }
    rt::setSystemProperty(0x7A02, "other");
    rt::setSystemProperty(rt::sysprop::kDataPath, "/data");
    EXPECT_EQ(rt::systemProperty(0x7A02), "other") << "numbers do not share a text";
}

// Set on one thread, read on others; many at once neither tear nor lose a text.
TEST(SystemProperties, AreSharedByEveryThread) {
    rt::setSystemProperty(rt::sysprop::kDataPath, "");
    std::thread([] { rt::setSystemProperty(rt::sysprop::kDataPath, "/srv/data"); }).join();
    EXPECT_EQ(rt::systemProperty(rt::sysprop::kDataPath), "/srv/data");

    std::vector<std::thread> threads;
    // Ints, not bools: a vector of bool packs its flags into shared words, and the threads write
    // their flags without a lock.
    std::vector<int> whole(8, 1);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &whole] {
            // Letter and length belong together: thread 2 writes 102 times 'c'. A mix of two texts
            // breaks one or the other.
            const std::string mine(100 + t, char('a' + t));
            for (int i = 0; i < 2000; ++i) {
                rt::setSystemProperty(0x7A10, mine);
                const std::string seen = rt::systemProperty(0x7A10);
                if (seen.size() < 100 || seen.find_first_not_of(seen[0]) != std::string::npos ||
                    seen.size() != std::size_t(100 + (seen[0] - 'a')))
                    whole[t] = 0;
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_TRUE(whole[t]) << "thread " << t << " read a torn text";
}

}  // namespace

namespace {

TEST(SystemProperties, TheInstanceNumberIsOneAndReadOnly) {
    EXPECT_EQ(rt::systemProperty(rt::sysprop::kInstance), "1");
    rt::setSystemProperty(rt::sysprop::kInstance, "7");
    EXPECT_EQ(rt::systemProperty(rt::sysprop::kInstance), "1") << "a set does nothing";
}

}  // namespace
