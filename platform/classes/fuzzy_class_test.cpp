// The fuzzy matcher's options: kept, read back, cleared by Init and Kill.
#include "platform/classes/fuzzy_class.h"

#include <gtest/gtest.h>

#include "platform/classes/message_sink.h"

namespace {

TEST(FuzzyClass, OptionsAreKeptUntilInitOrKill) {
    app::FuzzyClass fuzzy;
    fuzzy.Init();
    EXPECT_EQ(fuzzy.Option(1), 0);
    EXPECT_EQ(fuzzy.Option(2), 0);
    fuzzy.SetOption(1, 1);
    fuzzy.SetOption(2, 0);
    EXPECT_EQ(fuzzy.Option(1), 1);
    EXPECT_EQ(fuzzy.Option(2), 0);
    // The byte is stored as given, not reduced to 0 or 1.
    fuzzy.SetOption(2, 7);
    EXPECT_EQ(fuzzy.Option(2), 7);
    // Option 1 still holds 1 here, so the 0 read next comes from Init.
    fuzzy.Init();
    EXPECT_EQ(fuzzy.Option(1), 0);
    fuzzy.SetOption(1, 1);
    fuzzy.Kill();
    EXPECT_EQ(fuzzy.Option(1), 0);
}

TEST(FuzzyClass, UnknownOptionIsReportedAndNotKept) {
    app::FuzzyClass fuzzy;
    fuzzy.Init();
    app::CapturingSink sink;
    // 0 and 3 sit just outside the valid range 1 to 2.
    for (rt::BYTE option : {rt::BYTE{0}, rt::BYTE{3}, rt::BYTE{255}}) {
        // The cast makes the trace print a number, not a character.
        SCOPED_TRACE(int(option));
        fuzzy.SetOption(option, 1);
        EXPECT_EQ(fuzzy.Option(option), 0);
    }
    // One message per rejected SetOption; the three Option reads add none.
    EXPECT_EQ(sink.messages().size(), 3u);
    EXPECT_EQ(fuzzy.Option(1), 0);
    EXPECT_EQ(fuzzy.Option(2), 0);
}

}  // namespace
