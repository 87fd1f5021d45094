// Text helpers: CLIP, LEFT, UPPER, padded comparison, NUL cut, INSTRING and the
// LONG length check. Each behaviour is a table of cases looped under SCOPED_TRACE;
// a trace names the case by its input with control bytes escaped.
#include "platform/runtime/text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using namespace std::literals;
using rt::LONG;

constexpr LONG kMin = std::numeric_limits<LONG>::min();
constexpr LONG kMax = std::numeric_limits<LONG>::max();

std::string Show(std::string_view s) {
    return ::testing::PrintToString(std::string(s));
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

struct Unary {
    std::string_view in;
    std::string_view want;
};

TEST(Clip, RemovesOnlyTrailingSpaces) {
    const Unary cases[] = {
        {"", ""},
        {"   ", ""},
        {"ab  ", "ab"},
        {"  ab", "  ab"},
        {" a b ", " a b"},
        {"ab\t", "ab\t"},       // only the space is padding
        {"ab\0 "sv, "ab\0"sv},  // a NUL is text
        // Long padding is skipped in blocks: text just before, inside and after a
        // block's edge.
        {"x       ", "x"},
        {"x        ", "x"},
        {"                x", "                x"},
        {"abcdefgh                ", "abcdefgh"},
        {"abcdefg x               ", "abcdefg x"},
        {"a                      \t                ", "a                      \t"},
        {"                                ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.in));
        const std::string_view got = rt::clip(c.in);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(got.data(), c.in.data()) << "clip is a view into its argument";
    }
}

TEST(Left, MovesLeadingSpacesToTheEndKeepingLength) {
    const Unary cases[] = {
        {"", ""},       {"ab", "ab"},       {"  ab", "ab  "},
        {"   ", "   "}, {" a b ", "a b  "}, {"\t a", "\t a"},  // a tab is not a space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.in));
        const std::string got = rt::left(c.in);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(got.size(), c.in.size());
    }
}

TEST(Upper, TurnsOnlyAsciiLettersToCapitals) {
    const Unary cases[] = {
        {"", ""},
        {"abcxyz", "ABCXYZ"},
        {"MiXeD 09_", "MIXED 09_"},
        {"@[`{", "@[`{"},  // the neighbours of both letter ranges
        {"\xe4\xf6\xff\x80", "\xe4\xf6\xff\x80"},
        {"a\0b"sv, "A\0B"sv},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.in));
        EXPECT_EQ(rt::upper(c.in), c.want);
    }
}

TEST(Upper, UpperCharOverEveryByte) {
    // Covers the negative half of a signed char as well.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const char want = (b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : c;
        EXPECT_EQ(rt::upperChar(c), want) << "byte " << b;
    }
}

TEST(IsBlank, EmptyOrOnlySpaces) {
    const struct {
        std::string_view in;
        bool want;
    } cases[] = {
        {"", true},    {" ", true},  {"    ", true},  {" a ", false},
        {"\t", false}, {"a", false}, {"\0"sv, false}, {"   x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.in));
        EXPECT_EQ(rt::isBlank(c.in), c.want);
    }
}

TEST(PaddedComparison, ShorterSideCountsAsSpacePadded) {
    const struct {
        std::string_view a, b;
        int order;  // sign of a against b
    } cases[] = {
        {"abc", "abc", 0},
        {"abc", "abc   ", 0},
        {"", "", 0},
        {"", "    ", 0},
        {"abc", "abd", -1},
        {"abc", "abcd", -1},
        {"abc", "ABC", 1},  // case counts
        {"  a", "a", -1},   // leading spaces count
        {"a", " a", 1},
        // Below the space: "ab" reads as "ab " and a space sorts after a tab, although
        // plain comparison of the clipped texts would put "ab" first.
        {"ab", "ab\t", 1},
        {"ab", "ab\0"sv, 1},
        {"a\x80", "a", 1},  // bytes compare unsigned
        {"a\xff", "a\x7f", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.a) + " vs " + Show(c.b));
        EXPECT_EQ(Sign(rt::comparePadded(c.a, c.b)), c.order);
        EXPECT_EQ(Sign(rt::comparePadded(c.b, c.a)), -c.order);
        EXPECT_EQ(rt::equalPadded(c.a, c.b), c.order == 0);
        EXPECT_EQ(rt::equalPadded(c.b, c.a), c.order == 0);
    }
}

TEST(UntilNul, CutsAtTheFirstNul) {
    const Unary cases[] = {
        {"", ""}, {"abc", "abc"}, {"ab\0cd"sv, "ab"}, {"\0abc"sv, ""}, {"a\0\0"sv, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.in));
        const std::string_view got = rt::untilNul(c.in);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(got.data(), c.in.data());
    }
}

struct InstringCase {
    std::string_view needle, hay;
    LONG step, start;
    LONG want;
};

std::string Show(const InstringCase& c) {
    return "instring(" + Show(c.needle) + ", " + Show(c.hay) + ", " + std::to_string(c.step) +
           ", " + std::to_string(c.start) + ")";
}

TEST(Instring, StepOneFindsTheFirstMatchAtOrAfterStart) {
    const InstringCase cases[] = {
        {"b", "abc", 1, 1, 2},
        {"abc", "abc", 1, 1, 1},
        {"B", "abc", 1, 1, 0},  // case-sensitive
        {"a", "aaa", 1, 2, 2},
        {"c", "abc", 1, 3, 3},
        {"bc", "abc", 1, 2, 2},  // last position where the needle still fits
        {"bc", "abc", 1, 3, 0},  // start past it
        {"c", "abc", 1, 4, 0},
        {"b ", "ab", 1, 1, 0},  // the needle's trailing space is searched for
        {"b ", "ab c", 1, 1, 2},
        {"abcd", "abc", 1, 1, 0},
        {"", "abc", 1, 1, 0},
        {"", "", 1, 1, 0},
        {"a", "", 1, 1, 0},
        {"x", "abc", 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c));
        EXPECT_EQ(rt::instring(c.needle, c.hay, c.step, c.start), c.want);
    }
}

TEST(Instring, DefaultsAreStepOneFromTheStart) {
    EXPECT_EQ(rt::instring("c", "abcabc"), 3);
    EXPECT_EQ(rt::instring("c", "abcabc", 1), 3);
}

TEST(Instring, LargerStepTriesOnlyEveryStepthPosition) {
    const InstringCase cases[] = {
        {"b", "abab", 2, 1, 0},  // tries 1 and 3 only
        {"b", "abab", 2, 2, 2},   {"ab", "xxabab", 2, 1, 3},
        {"ab", "xabab", 2, 1, 0},  // 1, 3, 5: never on a match
        {"c", "abc", 2, 1, 3},     // lands exactly on the last position that fits
        {"c", "abcd", 2, 1, 3},   {"d", "abcd", 2, 1, 0},
        {"a", "xxxxxa", 5, 1, 6}, {"a", "xxxxxxa", 5, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c));
        EXPECT_EQ(rt::instring(c.needle, c.hay, c.step, c.start), c.want);
    }
}

TEST(Instring, StepAndStartBelowOneCountAsOne) {
    const InstringCase cases[] = {
        {"c", "abc", 0, 1, 3},       {"c", "abc", -1, 1, 3}, {"c", "abc", kMin, 1, 3},
        {"a", "abc", 1, 0, 1},       {"a", "abc", 1, -7, 1}, {"a", "abc", 1, kMin, 1},
        {"b", "abc", kMin, kMin, 2}, {"b", "abc", 0, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c));
        EXPECT_EQ(rt::instring(c.needle, c.hay, c.step, c.start), c.want);
    }
}

TEST(Instring, ExtremeLongValuesNeitherOverflowNorWrap) {
    const InstringCase cases[] = {
        {"a", "abc", 1, kMax, 0},     {"a", "abc", kMax, kMax, 0},
        {"a", "abc", kMax, 1, 1},  // only the start is tried
        {"b", "abc", kMax, 1, 0},     {"b", "abc", kMax, 2, 2},
        {"c", "abc", kMax, 3, 3},     {"a", "abc", 2, kMax, 0},
        {"a", "abc", kMax, kMin, 1},  {"a", "abc", kMin, kMax, 0},
        {"a", "abc", kMax - 1, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c));
        EXPECT_EQ(rt::instring(c.needle, c.hay, c.step, c.start), c.want);
    }
}

TEST(CheckedLength, CountsUpToLongMaxAndRefusesMore) {
    const std::size_t kLongMax = static_cast<std::size_t>(kMax);
    const struct {
        std::size_t n;
        LONG want;
    } fits[] = {{0, 0}, {1, 1}, {kLongMax - 1, kMax - 1}, {kLongMax, kMax}};
    for (const auto& c : fits) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(rt::checkedLength(c.n), c.want);
    }
    const std::size_t tooLong[] = {
        kLongMax + 1,
        std::size_t{1} << 32,  // would wrap to 0 in a 32-bit cast
        (std::size_t{1} << 32) + 5,
        std::numeric_limits<std::size_t>::max(),
    };
    for (const std::size_t n : tooLong) {
        SCOPED_TRACE(n);
        EXPECT_THROW(rt::checkedLength(n), std::length_error);
    }
}

}  // namespace
