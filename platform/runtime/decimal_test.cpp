// Packed decimals: the BCD codec against hand-encoded fields, round trips at every
// width, refusal of values too wide (field untouched), damaged fields, text form,
// and PackedDecimal<Bytes, Places> on top of them.
#include "platform/runtime/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

// Bytes as spaced hex, so that a failed comparison prints something readable. The buffer holds
// exactly two digits, a space and the terminator. The trailing space is cut off, and an empty
// input returns early because size() - 1 would wrap around.
std::string Hex(const Bytes& b) {
    std::string out;
    char buf[4];
    for (unsigned char c : b) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out.empty() ? out : out.substr(0, out.size() - 1);
}

// Turns a result into text so that a value and nullopt can be compared and printed by the same
// EXPECT_EQ.
std::string Show(std::optional<std::int64_t> v) {
    return v ? std::to_string(*v) : "nullopt";
}

// 10^n - 1: the largest magnitude of n digits.
std::int64_t AllNines(int n) {
    std::int64_t v = 0;
    // Each step appends a nine: 0, 9, 99, 999. Up to n = 18 the result fits int64; the tests here
    // need at most 17.
    for (int i = 0; i < n; ++i) v = v * 10 + 9;
    return v;
}

// The struct must be exactly its bytes, with no padding or extra members, for it to lie directly
// in a record.
static_assert(sizeof(rt::PackedDecimal<4, 2>) == 4);
static_assert(sizeof(rt::PackedDecimal<9, 0>) == 9);
// The default constructor does work, but copying must stay plain byte copying, so adding a copy
// constructor or a destructor with a body would stop the build here.
static_assert(std::is_trivially_copyable_v<rt::PackedDecimal<4, 2>>);

// A value and the exact bytes that stand for it, so one table can check both directions of the
// codec.
struct Encoded {
    std::int64_t value;
    Bytes field;
};

// Checks pack and unpack separately against bytes written by hand. A round trip alone would miss a
// mistake made the same way in both directions.
TEST(DecimalCodec, PacksToBigEndianBcdWithSignNibble) {
    const Encoded cases[] = {
        {0, {0x00, 0x00, 0x00, 0x0C}},
        {1, {0x00, 0x00, 0x00, 0x1C}},
        {10, {0x00, 0x00, 0x01, 0x0C}},
        {1000, {0x00, 0x01, 0x00, 0x0C}},  // 10.00 at two places
        {-1000, {0x00, 0x01, 0x00, 0x0D}},
        {1234567, {0x12, 0x34, 0x56, 0x7C}},
        {-1234567, {0x12, 0x34, 0x56, 0x7D}},
        {9999999, {0x99, 0x99, 0x99, 0x9C}},  // seven digits: the most four bytes hold
        {-9999999, {0x99, 0x99, 0x99, 0x9D}},
        {5, {0x5C}},
        {-9, {0x9D}},
        {AllNines(17), {0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9C}},
        {-AllNines(17), {0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9D}},
        {12345678901234567, {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x7C}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("value " + std::to_string(c.value) + " into " +
                     std::to_string(c.field.size()) + " bytes");
        // The filler is neither zero nor valid BCD, so a byte that pack forgets to write shows up
        // in the comparison.
        Bytes out(c.field.size(), 0xEE);
        ASSERT_TRUE(rt::decimal::pack(c.value, out.data(), out.size()));
        EXPECT_EQ(Hex(out), Hex(c.field));
        // Decodes the expected field rather than out, so unpack is judged independently of what
        // pack produced.
        EXPECT_EQ(Show(rt::decimal::unpack(c.field.data(), c.field.size())), Show(c.value));
    }
}

TEST(DecimalCodec, RoundTripsAtEveryWidth) {
    for (std::size_t bytes = 1; bytes <= 9; ++bytes) {
        // The widest value for this width: one byte gives 9, two bytes give 999, nine bytes give
        // seventeen nines.
        const std::int64_t max = AllNines(static_cast<int>(2 * bytes - 1));
        // The last two entries vary with the width and need not be all nines: for 999 they are 333
        // and -142, the latter with three different digits that would expose a swapped nibble.
        const std::int64_t values[] = {0, 1, -1, 7, -7, max, -max, max / 3, -(max / 7)};
        for (const std::int64_t v : values) {
            SCOPED_TRACE("value " + std::to_string(v) + " in " + std::to_string(bytes) + " bytes");
            Bytes out(bytes, 0);
            ASSERT_TRUE(rt::decimal::pack(v, out.data(), bytes));
            EXPECT_EQ(Show(rt::decimal::unpack(out.data(), bytes)), Show(v)) << Hex(out);
        }
    }
}

// Covers the first value past a width, such as 10 in one byte or 10^17 in nine, as well as the
// int64 limits. The negative cases check that the sign takes no part in counting digits.
TEST(DecimalCodec, TooManyDigitsIsRefusedAndTheFieldIsUntouched) {
    const struct {
        std::int64_t value;
        std::size_t bytes;
    } cases[] = {
        {10, 1},
        {-10, 1},
        {10000000, 4},
        {-10000000, 4},
        {AllNines(17) + 1, 9},
        {-AllNines(17) - 1, 9},
        {kI64Max, 9},
        {kI64Min, 9},  // no positive counterpart in int64
        {kI64Min, 4},
        {kI64Max, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("value " + std::to_string(c.value) + " into " + std::to_string(c.bytes) +
                     " bytes");
        // The fill pattern is what the field must still hold afterwards; a pack that wrote digits
        // before finding the value too wide would disturb it.
        Bytes out(c.bytes, 0xAB);
        EXPECT_FALSE(rt::decimal::pack(c.value, out.data(), c.bytes));
        EXPECT_EQ(Hex(out), Hex(Bytes(c.bytes, 0xAB)));
    }
}

// Only unpack is exercised, because pack never produces an F sign or a negative zero and a round
// trip could not reach them.
TEST(DecimalCodec, SignNibbleCDAndFAreKnown) {
    const Encoded cases[] = {
        {123, {0x12, 0x3C}}, {-123, {0x12, 0x3D}}, {123, {0x12, 0x3F}},  // unsigned positive
        {0, {0x00, 0x0D}},  // negative zero reads as zero
        {0, {0x0F}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex(c.field));
        EXPECT_EQ(Show(rt::decimal::unpack(c.field.data(), c.field.size())), Show(c.value));
    }
}

// A bad nibble in any position has to reject the whole field rather than yield a partial number.
// FF FF fails on its digit nibbles, since F is an accepted sign, while 12 30 and 12 39 have good
// digits and fail on the sign alone. The nine-byte case puts the bad nibble last before the sign
// byte, so the loop must check right to the end.
TEST(DecimalCodec, DamagedFieldsReadAsNullopt) {
    const Bytes cases[] = {
        {0xA0, 0x0C},                            // high digit nibble
        {0x0A, 0x0C},                            // low digit nibble
        {0x00, 0xFC},                            // the digit beside the sign
        {0xFF, 0xFF}, {0x12, 0x30},              // a digit where the sign belongs
        {0x12, 0x39}, {0x00, 0x00, 0x00, 0x00},  // an all-zero record, never written
        {0x20},       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0B, 0x0C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex(c));
        EXPECT_EQ(Show(rt::decimal::unpack(c.data(), c.size())), "nullopt");
    }
}

// Fields wider than nine bytes (DECIMAL up to 31 digits is sixteen) hold more digits
// than an int64. The codec may store such a value or refuse the field, but must do
// either correctly: exact bytes or the field untouched, the value or nullopt. Runs in
// a child process so that a memory error in the codec fails this test alone.
std::string WideFieldProblems() {
    // Problems are gathered as text instead of reported with EXPECT macros, since the caller runs
    // this in a child process and judges it by exit code. An empty string means that all went
    // well.
    std::string problems;
    const Encoded cases[] = {
        {kI64Max, {0x92, 0x23, 0x37, 0x20, 0x36, 0x85, 0x47, 0x75, 0x80, 0x7C}},
        {kI64Min, {0x92, 0x23, 0x37, 0x20, 0x36, 0x85, 0x47, 0x75, 0x80, 0x8D}},
        {-1, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1D}},
        {kI64Max,
         {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x92, 0x23, 0x37, 0x20, 0x36, 0x85, 0x47, 0x75, 0x80,
          0x7C}},
    };
    for (const auto& c : cases) {
        const std::string where = std::to_string(c.field.size()) + " bytes";
        Bytes out(c.field.size(), 0xEE);
        const bool ok = rt::decimal::pack(c.value, out.data(), out.size());
        // The expected bytes depend on what pack claimed: the exact encoding after true, the
        // untouched fill after false. The conditional yields a temporary, which the const
        // reference keeps alive until the end of the loop body.
        const Bytes& want = ok ? c.field : Bytes(c.field.size(), 0xEE);
        if (out != want)
            problems += "pack(" + std::to_string(c.value) + ", " + where + ") returned " +
                        (ok ? "true" : "false") + " and left " + Hex(out) + ", want " + Hex(want) +
                        "\n";
        const auto back = rt::decimal::unpack(c.field.data(), c.field.size());
        // A refusal is acceptable here, so only a wrong value counts as a problem.
        if (back && *back != c.value)
            problems += "unpack(" + Hex(c.field) + ") gave " + Show(back) + ", want " +
                        std::to_string(c.value) + " or nullopt\n";
    }
    // 19 nines is beyond int64: no value can be right.
    const Bytes nines = {0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9C};
    const auto big = rt::decimal::unpack(nines.data(), nines.size());
    if (big) problems += "unpack(" + Hex(nines) + ") gave " + Show(big) + ", want nullopt\n";
    return problems;
}

TEST(DecimalCodecDeathTest, WideFieldIsStoredOrRefusedCleanly) {
    // In this style the child process runs the test binary afresh instead of continuing from a
    // fork, which avoids trouble with threads that already exist in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child prints its findings and exits with 0 only when there are none. It leaves by _Exit,
    // which runs no destructors or exit handlers; stderr is unbuffered, so the text is out by
    // then.
    EXPECT_EXIT(
        {
            const std::string p = WideFieldProblems();
            std::fputs(p.c_str(), stderr);
            std::_Exit(p.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The rows cover the padding cases: fewer digits than places (1 at five), as many (123 at three,
// which gains one leading zero) and more. Zero places must give no point at all. The sign is added
// after padding, so -5 at two places is "-0.05" and not "0-.05".
TEST(DecimalFormat, PlacesGoBehindThePoint) {
    const struct {
        std::int64_t scaled;
        int places;
        const char* want;
    } cases[] = {
        {0, 0, "0"},
        {0, 2, "0.00"},
        {1000, 2, "10.00"},
        {1050, 2, "10.50"},
        {5, 2, "0.05"},
        {-5, 2, "-0.05"},
        {-1, 1, "-0.1"},
        {-100, 2, "-1.00"},
        {123, 3, "0.123"},
        {1, 5, "0.00001"},
        {12345, 0, "12345"},
        {-12345, 0, "-12345"},
        {kI64Max, 0, "9223372036854775807"},
        {kI64Min, 0, "-9223372036854775808"},
        {kI64Max, 18, "9.223372036854775807"},
        {kI64Min, 19, "-0.9223372036854775808"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("format(" + std::to_string(c.scaled) + ", " + std::to_string(c.places) + ")");
        EXPECT_EQ(rt::decimal::format(c.scaled, c.places), c.want);
    }
}

// Copies a raw array into a vector so that Hex can print it.
std::string Raw(const unsigned char* p, std::size_t n) {
    return Hex(Bytes(p, p + n));
}

// A fresh field must already be a valid zero with its sign nibble. Plain zeroed bytes would not
// do, since unpack rejects a sign of 0.
TEST(PackedDecimal, StartsAtZero) {
    const rt::PackedDecimal<4, 2> d;
    EXPECT_EQ(Raw(d.raw, 4), "00 00 00 0C");
    EXPECT_EQ(Show(d.scaled()), "0");
    EXPECT_EQ(d.str(), "0.00");
}

// Two places give a scale of 100, so the whole number 10 is stored as 1000, while str puts the
// point back.
TEST(PackedDecimal, SetWholeScalesByPlaces) {
    rt::PackedDecimal<4, 2> d;
    ASSERT_TRUE(d.setWhole(10));
    EXPECT_EQ(Raw(d.raw, 4), "00 01 00 0C");
    EXPECT_EQ(Show(d.scaled()), "1000");
    EXPECT_EQ(d.str(), "10.00");
}

// Includes both ends of the range: four bytes hold seven digits, so with two places the text runs
// from -99999.99 to 99999.99.
TEST(PackedDecimal, SetScaledAndStr) {
    const struct {
        std::int64_t scaled;
        const char* text;
    } cases[] = {
        {1050, "10.50"}, {-5, "-0.05"}, {0, "0.00"}, {9999999, "99999.99"}, {-9999999, "-99999.99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scaled);
        rt::PackedDecimal<4, 2> d;
        ASSERT_TRUE(d.setScaled(c.scaled));
        EXPECT_EQ(Show(d.scaled()), Show(c.scaled));
        EXPECT_EQ(d.str(), c.text);
    }
}

// Scaling by 100 makes 99999 into 9999900, which has seven digits and fits, and 100000 into
// 10000000, which has eight and does not. The int64 limits as whole numbers must be refused before
// the multiplication, which would overflow.
TEST(PackedDecimal, ValueThatDoesNotFitLeavesTheFieldAsItWas) {
    const struct {
        bool whole;  // setWhole, else setScaled
        std::int64_t v;
        bool fits;
    } cases[] = {
        {true, 99999, true},    {true, -99999, true},     {true, 100000, false},
        {true, -100000, false}, {true, kI64Max, false},   {true, kI64Min, false},
        {false, 9999999, true}, {false, 10000000, false}, {false, kI64Min, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.whole ? "setWhole(" : "setScaled(") + std::to_string(c.v) + ")");
        rt::PackedDecimal<4, 2> d;
        // A known nonzero start, so that a field reset to zero by a failed set would be noticed
        // too.
        ASSERT_TRUE(d.setScaled(1234));
        const bool ok = c.whole ? d.setWhole(c.v) : d.setScaled(c.v);
        EXPECT_EQ(ok, c.fits);
        if (!c.fits) {
            EXPECT_EQ(Raw(d.raw, 4), "00 01 23 4C");
            EXPECT_EQ(d.str(), "12.34");
        }
    }
}

TEST(PackedDecimal, SetWholeNearTheInt64Limit) {
    // 10^16 as scale: 922 * 10^16 still fits int64 but not 17 digits; 923 fits neither.
    rt::PackedDecimal<9, 16> d;
    // -9 times 10^16 has exactly seventeen digits, the most that nine bytes hold.
    ASSERT_TRUE(d.setWhole(-9));
    EXPECT_EQ(d.str(), "-9.0000000000000000");
    // 10 and 922 pass the limit check in setWhole, as INT64_MAX / 10^16 is 922, and are then
    // refused by pack for having too many digits. 923 and the int64 minimum are stopped by the
    // limit check itself.
    EXPECT_FALSE(d.setWhole(10));
    EXPECT_FALSE(d.setWhole(922));
    EXPECT_FALSE(d.setWhole(923));
    EXPECT_FALSE(d.setWhole(kI64Min));
    // The value set first has to survive all four refusals.
    EXPECT_EQ(d.str(), "-9.0000000000000000");

    // With no places the scale is 1 and the limit is INT64_MAX. The minimum lies one below the
    // negated limit and is refused there, whereas the maximum passes it and is refused by pack for
    // its nineteen digits.
    rt::PackedDecimal<9, 0> w;
    ASSERT_TRUE(w.setWhole(AllNines(17)));
    EXPECT_EQ(Show(w.scaled()), Show(AllNines(17)));
    EXPECT_FALSE(w.setWhole(kI64Min));
    EXPECT_FALSE(w.setWhole(kI64Max));
    EXPECT_EQ(Show(w.scaled()), Show(AllNines(17)));
}

// The narrowest field: a single byte carries both the digit and the sign, so 9D is -9 and 10 has
// no room.
TEST(PackedDecimal, OneDigitField) {
    rt::PackedDecimal<1, 0> d;
    ASSERT_TRUE(d.setWhole(-9));
    EXPECT_EQ(d.str(), "-9");
    EXPECT_FALSE(d.setWhole(10));
    EXPECT_EQ(d.str(), "-9");
}

TEST(PackedDecimal, DamagedFieldReadsAsQuestionMark) {
    rt::PackedDecimal<4, 2> d;
    // raw is public, so the damage can be done directly. A in the high nibble is not a digit.
    d.raw[1] = 0xA1;
    EXPECT_EQ(Show(d.scaled()), "nullopt");
    EXPECT_EQ(d.str(), "?");
    // Repairs the first damage, so that the lost sign below is the only reason left for the
    // question mark.
    d.raw[1] = 0x01;
    d.raw[3] = 0x00;  // sign lost
    EXPECT_EQ(d.str(), "?");
}

}  // namespace
