// The wait cursor of a thread's windows: the runtime keeps it per thread and tells
// the display each change once; the headless display records the changes.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/display/headless/headless_display.h"
#include "platform/runtime/display.h"
#include "platform/runtime/threads.h"

namespace {

using Changes = std::vector<std::pair<rt::LONG, bool>>;

// The changes recorded since `from`.
Changes since(std::size_t from) {
    const Changes all = display::HeadlessDisplay::instance()->waitCursors();
    return Changes(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
}

TEST(WaitCursor, ShownAndRestoredPerThreadEachChangeToldOnce) {
    const std::size_t from = display::HeadlessDisplay::instance()->waitCursors().size();
    const rt::LONG me = rt::threadNumber();
    EXPECT_FALSE(rt::waitCursorShown());
    rt::setWaitCursor(true);
    rt::setWaitCursor(true);  // already shown: nothing to tell
    EXPECT_TRUE(rt::waitCursorShown());
    EXPECT_TRUE(rt::waitCursorShown(me));

    rt::LONG other = 0;
    bool otherSawMine = false, otherShown = false;
    other = rt::startThread([&] {
        otherSawMine = rt::waitCursorShown(me);
        otherShown = rt::waitCursorShown();
        rt::setWaitCursor(true);
    });
    ASSERT_TRUE(rt::joinThread(other));
    EXPECT_TRUE(otherSawMine) << "any thread may ask about another";
    EXPECT_FALSE(otherShown) << "a thread starts with the normal cursor";
    EXPECT_FALSE(rt::waitCursorShown(other)) << "an ended thread takes its setting with it";

    rt::setWaitCursor(false);
    rt::setWaitCursor(false);
    EXPECT_FALSE(rt::waitCursorShown());
    EXPECT_EQ(since(from), (Changes{{me, true}, {other, true}, {me, false}}));
}

}  // namespace
