#include "string/zr_system_string.h"

#include <gtest/gtest.h>

TEST(ZrSystemString, AssignAndGet) {
    ZR_SYSTEM_STRING s;
    s.Assign("abc");
    EXPECT_EQ(s.Get(), "abc");
}
