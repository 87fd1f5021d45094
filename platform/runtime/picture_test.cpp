// Display pictures both ways: the grammar, numbers, text, dates and times, the
// LONG range of deformatLong. Dates are checked day by day against std::chrono's
// calendar, so the day-number arithmetic has an oracle of its own.
#include "platform/runtime/picture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

using rt::LONG;
using rt::Picture;
using Kind = Picture::Kind;

constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
// The LONG limits are held as 64-bit values, so kL32Max + 1 and kL32Min - 1 in the tables below
// are ordinary numbers just outside the LONG range, not overflows.
constexpr std::int64_t kL32Min = std::numeric_limits<LONG>::min();
constexpr std::int64_t kL32Max = std::numeric_limits<LONG>::max();

// Throws (and so fails the test) when the text is not a picture.
Picture Pic(std::string_view text) {
    return Picture::parse(text).value();
}

// PrintToString quotes the text and escapes control characters, so a failure message makes leading
// and trailing blanks or a tab visible.
std::string Show(std::string_view s) {
    return ::testing::PrintToString(std::string(s));
}

std::string Show(std::optional<std::int64_t> v) {
    return v ? std::to_string(*v) : std::string("nullopt");
}

// The count must not be negative: the cast to size_t would turn -1 into a huge length. The
// parentheses pick the constructor that takes a count and a character.
std::string Blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

// A row of hashes is what format shows when a value does not fit the picture or lies outside its
// range; with a width, the hashes fill it.
std::string Hashes(int n) {
    return std::string(static_cast<std::size_t>(n), '#');
}

// Day number of a calendar date by std::chrono: day 4 is 1801-01-01.
std::int64_t ChronoDay(std::chrono::year_month_day ymd) {
    using namespace std::chrono;
    // Both dates count from the same epoch, so it cancels in the difference and leaves plain days.
    // Adding 4 puts 1800-12-29 at day 1 and keeps 0 free to mean no date: 1800-12-29 is 3 days
    // before the anchor, and -3 + 4 = 1.
    return (sys_days{ymd} - sys_days{year{1801} / January / 1}).count() + 4;
}

TEST(PictureParse, AcceptsTheGrammarAndNothingElse) {
    struct Case {
        std::string_view text;
        std::optional<Kind> kind;  // nullopt: not a picture
        // Width 0 means the picture sets no width and a number takes the room it needs. Dates are
        // 10 wide and times 8, whatever digits follow the letter. On refused rows the 0 is only a
        // filler, since the loop never compares it.
        int width;
    };
    // The rows come in groups: accepted forms first, then near misses of each kind. For numbers
    // the sign mark stands before the digits, the blank-when-zero "b" at the very end, and a point
    // needs digits after it. The width counts the point and decimals too: "0.00" takes four
    // places, so n4.2 passes and n3.2 is refused. Trailing blanks are allowed, leading ones are
    // not.
    const Case cases[] = {
        {"@n-14", Kind::Number, 14},
        {"n-14", Kind::Number, 14},
        {"n14", Kind::Number, 14},
        {"n-14b", Kind::Number, 14},
        {"N-14B", Kind::Number, 14},
        {"@n-14   ", Kind::Number, 14},  // as read from a fixed string
        {"n6.2", Kind::Number, 6},
        {"n4.2", Kind::Number, 4},  // "0.00" just fits
        {"n-10.0b", Kind::Number, 10},
        {"n", Kind::Number, 0},
        {"n-", Kind::Number, 0},
        {"n.2", Kind::Number, 0},
        {"n9999", Kind::Number, 9999},
        {"@s30", Kind::String, 30},
        {"s1", Kind::String, 1},
        {"S20", Kind::String, 20},
        {"s9999", Kind::String, 9999},
        {"@d10", Kind::Date, 10},
        {"d17", Kind::Date, 10},
        {"@t04", Kind::Time, 8},
        {"t4", Kind::Time, 8},
        {"", std::nullopt, 0},
        {"@", std::nullopt, 0},
        {"   ", std::nullopt, 0},
        {" n14", std::nullopt, 0},
        {"@@n14", std::nullopt, 0},
        {"x14", std::nullopt, 0},
        {"n0", std::nullopt, 0},
        {"n014", std::nullopt, 0},  // zero fill is not built
        {"n10000", std::nullopt, 0},
        {"n14c", std::nullopt, 0},
        {"n14-", std::nullopt, 0},
        {"n--14", std::nullopt, 0},
        {"n14bb", std::nullopt, 0},
        {"n14.", std::nullopt, 0},
        {"n3.2", std::nullopt, 0},  // could never show a value
        {"n20.100", std::nullopt, 0},
        {"n1,4", std::nullopt, 0},
        {"s", std::nullopt, 0},
        {"s0", std::nullopt, 0},
        {"s030", std::nullopt, 0},
        {"s10000", std::nullopt, 0},
        {"s-5", std::nullopt, 0},
        {"s5b", std::nullopt, 0},
        {"d", std::nullopt, 0},
        {"d1", std::nullopt, 0},
        {"d010", std::nullopt, 0},
        // A blank and "DATETIME" after a picture mark a date-and-time column.
        {"d10 DATETIME", Kind::Date, 10},
        {"@d17  DATETIME  ", Kind::Date, 10},
        {"@t04 DATETIME", Kind::Time, 8},
        {"@s20 DATETIME", Kind::String, 20},
        {"DATETIME", std::nullopt, 0},
        {" DATETIME", std::nullopt, 0},
        {"@ DATETIME", std::nullopt, 0},
        {"d10DATETIME", std::nullopt, 0},
        {"d10 datetime", std::nullopt, 0},
        {"d10 DATETIME DATETIME", std::nullopt, 0},
        {"d10 DATETIMEx", std::nullopt, 0},
        {"t", std::nullopt, 0},
        {"t1", std::nullopt, 0},
        {"t004", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.text));
        const auto p = Picture::parse(c.text);
        // ASSERT rather than EXPECT: it leaves the test on a mismatch, so below this line the
        // parsed picture and the expected kind are either both present or both empty. Without it,
        // *c.kind could be read from an empty optional.
        ASSERT_EQ(p.has_value(), c.kind.has_value());
        if (!p) continue;
        EXPECT_EQ(p->kind(), *c.kind);
        EXPECT_EQ(p->width(), c.width);
    }
}

TEST(PictureNumber, FormatsRightAlignedInTheWidth) {
    struct Case {
        std::string_view picture;
        std::int64_t value;
        std::string want;
    };
    // The width counts every character, sign and decimals included. In 14 places 99999999999999
    // fits with 14 digits, but a negative number has room for only 13. The decimals are zeros,
    // because the value is whole: in n6.2, 999 becomes "999.00" and just fits, while 1000 would
    // need seven places. A number that is too wide turns into hashes and is never cut, as a cut
    // number would read as another value.
    const Case cases[] = {
        {"@n-14", 123, Blanks(11) + "123"},
        {"@n-14", -123, Blanks(10) + "-123"},
        {"@n-14", 0, Blanks(13) + "0"},
        {"n14", 7, Blanks(13) + "7"},
        {"n14", -5, Blanks(12) + "-5"},  // no "-": still the true value
        {"n-14", kL32Max, Blanks(4) + "2147483647"},
        {"n-14", kL32Min, Blanks(3) + "-2147483648"},
        {"n14", kL32Min, Blanks(3) + "-2147483648"},
        {"n-14", 99999999999999, "99999999999999"},
        {"n-14", 100000000000000, Hashes(14)},
        {"n-14", -9999999999999, "-9999999999999"},
        {"n-14", -10000000000000, Hashes(14)},
        {"n-14", kI64Min, Hashes(14)},
        {"n-14b", 0, Blanks(14)},
        {"n-14b", 1, Blanks(13) + "1"},
        {"n-14b", -1, Blanks(12) + "-1"},
        {"n3", 999, "999"},
        {"n3", 1000, "###"},
        {"n3", -99, "-99"},
        {"n3", -100, "###"},
        {"n1", 0, "0"},
        {"n1", -1, "#"},
        {"n6.2", 5, "  5.00"},
        {"n6.2", -5, " -5.00"},
        {"n6.2", 999, "999.00"},
        {"n6.2", 1000, Hashes(6)},
        {"n6.2b", 0, Blanks(6)},
        {"n-10.0", 5, Blanks(9) + "5"},
        {"n", 0, "0"},
        {"n", kI64Max, "9223372036854775807"},
        {"n", kI64Min, "-9223372036854775808"},
        {"nb", 0, ""},
        {"n.2", -3, "-3.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + std::to_string(c.value));
        EXPECT_EQ(Pic(c.picture).format(c.value), c.want);
    }
}

TEST(PictureNumber, DeformatsWhatAPersonTypesOrRefusesIt) {
    struct Case {
        std::string_view picture;
        std::string shown;
        // nullopt means the text was refused, which is different from 0, the value of an empty or
        // blank field.
        std::optional<std::int64_t> want;
    };
    // Decimals are accepted when they are all zero, even under a picture without decimals, so
    // "5.0" reads as 5 for n-14, but at least one digit must stand before the point. The range
    // limit goes by value and not by digit count: 29 digits that are mostly leading zeros still
    // read as 1. The smallest 64-bit value must be readable although its magnitude is one more
    // than the largest positive value, so a reader cannot simply build the positive number and
    // negate it.
    const Case cases[] = {
        {"n-14", "", 0},
        {"n-14", "              ", 0},
        {"n-14b", Blanks(14), 0},
        {"n-14", "           123", 123},
        {"n-14", "  123  ", 123},
        {"n-14", "-5", -5},
        {"n-14", "+5", 5},
        {"n-14", "0005", 5},
        {"n-14", "-0", 0},
        {"n14", "  -42", -42},
        {"n6.2", "  5.00", 5},
        {"n6.2", "5", 5},
        {"n6.2", "5.", 5},
        {"n6.2", "-5.000", -5},
        {"n6.2", "5.50", std::nullopt},  // a whole number cannot hold it
        {"n6.2", "5.01", std::nullopt},
        {"n-14", "5.0", 5},
        {"n-14", ".5", std::nullopt},
        {"n-14", ".", std::nullopt},
        {"n-14", "+", std::nullopt},
        {"n-14", "-", std::nullopt},
        {"n-14", "--5", std::nullopt},
        {"n-14", "+-5", std::nullopt},
        {"n-14", "- 5", std::nullopt},
        {"n-14", "5-", std::nullopt},
        {"n-14", "1 2", std::nullopt},
        {"n-14", "1,234", std::nullopt},
        {"n-14", "12a", std::nullopt},
        {"n-14", "abc", std::nullopt},
        {"n-14", "1e3", std::nullopt},
        {"n-14", "0x10", std::nullopt},
        {"n-14", "5.0.0", std::nullopt},
        {"n-14", "\t5", std::nullopt},  // only spaces are padding
        {"n-14", Hashes(14), std::nullopt},
        {"n", "9223372036854775807", kI64Max},
        {"n", "9223372036854775808", std::nullopt},
        {"n", "-9223372036854775808", kI64Min},
        {"n", "-9223372036854775809", std::nullopt},
        {"n", "99999999999999999999999", std::nullopt},
        {"n", "00000000000000000000000000001", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + Show(c.shown));
        const auto got = Pic(c.picture).deformatNumber(c.shown);
        EXPECT_EQ(got, c.want) << "got " << Show(got);
    }
}

TEST(PictureNumber, EveryShownValueReadsBackAsItself) {
    // The list mixes pictures with and without a width, with decimals and with blank-when-zero.
    // For the last, 0 is shown as blanks and must still read back as 0.
    const std::string_view pictures[] = {"@n-14", "n14", "n-14b", "n6.2", "n6.2b",
                                         "n",     "n3",  "n.2",   "n-20"};
    const std::int64_t values[] = {0,       1,           -1,          9,       -9,
                                   10,      999,         -99,         1000,    kL32Max,
                                   kL32Min, kL32Max + 1, kL32Min - 1, kI64Max, kI64Min};
    for (const auto pic : pictures) {
        const Picture p = Pic(pic);
        for (const auto v : values) {
            const std::string shown = p.format(v);
            SCOPED_TRACE(std::string(pic) + " " + std::to_string(v) + " shown " + Show(shown));
            // A picture without a width has no fixed length to check. For the others the length
            // must match exactly, whether the value fits or is shown as hashes.
            if (p.width() != 0) {
                EXPECT_EQ(shown.size(), static_cast<std::size_t>(p.width()));
            }
            // A value too wide for the picture cannot come back, so the requirement changes: the
            // hashes must be refused, not read as 0 or as part of a number. In n3, 1000 shows as
            // "###" and takes this branch, while 999 goes on to the comparison below.
            if (shown.find('#') != std::string::npos) {
                EXPECT_EQ(p.deformatNumber(shown), std::nullopt) << "overflow must not read";
                continue;
            }
            EXPECT_EQ(p.deformatNumber(shown), v);
        }
    }
}

TEST(PictureDeformatLong, KeepsExactlyTheLongRange) {
    struct Case {
        std::string_view picture;
        std::string shown;
        std::optional<LONG> want;
    };
    // The result must be refused when it fits 64 bits but not a LONG: 2147483648 gives nullopt and
    // does not wrap to the negative limit. A string picture has its text read as a number, so " 17
    // " under s20 gives 17. Dates and times give their day number or time value, and 23:59:59 is
    // 86399 * 100 + 1 = 8639901.
    const Case cases[] = {
        {"n-14", "2147483647", INT32_MAX},
        {"n-14", "2147483648", std::nullopt},
        {"n-14", "-2147483648", INT32_MIN},
        {"n-14", "-2147483649", std::nullopt},
        {"n-14", "9223372036854775807", std::nullopt},
        {"n-14", "99999999999999999999", std::nullopt},
        {"n-14b", "", 0},
        {"n-14", "x", std::nullopt},
        {"s20", " 17 ", 17},
        {"s20", "seventeen", std::nullopt},
        {"d10", "9999/12/31", static_cast<LONG>(Picture::kMaxDate)},
        {"d10", "1801/01/01", 4},
        {"t04", "23:59:59", 8639901},
        {"t04", "25:00", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + Show(c.shown));
        EXPECT_EQ(rt::deformatLong(Pic(c.picture), c.shown), c.want);
    }
    // Everything format shows for a LONG comes back through deformatLong.
    for (const std::int64_t v : {kL32Min, kL32Min + 1, std::int64_t{-1}, std::int64_t{0},
                                 std::int64_t{1}, kL32Max - 1, kL32Max}) {
        // Fourteen places hold any LONG, since the longest, -2147483648, takes 11 characters. No
        // value in this loop can turn into hashes.
        const Picture p = Pic("n-14");
        EXPECT_EQ(rt::deformatLong(p, p.format(v)), std::optional<LONG>(static_cast<LONG>(v)));
    }
}

TEST(PictureString, CutsOrPadsToTheWidth) {
    struct Case {
        std::string_view picture;
        std::string_view text;
        std::string want;
    };
    // Text that is too long loses its end without any mark, unlike a number, which turns into
    // hashes. The last row has 21 characters, three leading blanks included, so s20 drops only the
    // final "r".
    const Case cases[] = {
        {"@s30", "Smith", "Smith" + Blanks(25)},
        {"s5", "abc", "abc  "},
        {"s5", "abcde", "abcde"},
        {"s5", "abcdefg", "abcde"},
        {"s5", "", Blanks(5)},
        {"s5", "  ab", "  ab "},  // leading spaces are text
        {"s1", "M", "M"},
        {"s20", "   Total Other Gender", "   Total Other Gende"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + Show(c.text));
        EXPECT_EQ(Pic(c.picture).format(c.text), c.want);
    }
}

TEST(PictureString, WritesANumberAsText) {
    EXPECT_EQ(Pic("s5").format(std::int64_t{42}), "42   ");
    EXPECT_EQ(Pic("s5").format(std::int64_t{-7}), "-7   ");
    // Under a string picture a number is handled as its digits: left-aligned, padded and cut like
    // text. Here 12345 is cut to "123", where the number picture n3 would show hashes, so a string
    // picture should be wide enough for the values it is given.
    EXPECT_EQ(Pic("s3").format(std::int64_t{12345}), "123");
}

TEST(PictureString, DeformatsToTheClippedText) {
    struct Case {
        std::string_view picture;
        std::string shown;
        std::string want;
    };
    // The text is cut to the width first and its trailing blanks are dropped afterwards. "ab   cd"
    // under s5 becomes "ab   " and then "ab"; in the other order the blanks would survive. Leading
    // blanks are kept.
    const Case cases[] = {
        {"s5", "abc  ", "abc"},  {"s5", "  abc", "  abc"}, {"s5", "abcdefgh", "abcde"},
        {"s5", "ab   cd", "ab"}, {"s5", "", ""},           {"s5", "     ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + Show(c.shown));
        EXPECT_EQ(Pic(c.picture).deformatText(c.shown), c.want);
    }
    const Picture s30 = Pic("@s30");
    // The text returns unchanged because it is shorter than 30 and has no blanks at its end.
    // Trailing blanks of the original could not be told from the padding.
    EXPECT_EQ(s30.deformatText(s30.format("O'Neil")), "O'Neil");
}

TEST(PictureDate, ShowsTheAnchorDays) {
    struct Case {
        std::int64_t day;
        std::string d10;
        std::string d17;
    };
    // The rows sit on the edges of the day arithmetic: the first day, the year change at day 4,
    // both century years and the last day. In 1900 day 36221 is February 28 and the next day is
    // March 1; in 2000 there is a day 72746 between them. Days outside the range show hashes, and
    // the two 64-bit extremes require the range test to come before any arithmetic that could
    // overflow.
    const Case cases[] = {
        {0, Blanks(10), Blanks(10)},  // no date
        {1, "1800/12/29", "1800-12-29"},
        {3, "1800/12/31", "1800-12-31"},
        {4, "1801/01/01", "1801-01-01"},
        {36163, "1900/01/01", "1900-01-01"},
        {36221, "1900/02/28", "1900-02-28"},
        {36222, "1900/03/01", "1900-03-01"},  // 1900 is not a leap year
        {72687, "2000/01/01", "2000-01-01"},
        {72746, "2000/02/29", "2000-02-29"},  // 2000 is
        {72747, "2000/03/01", "2000-03-01"},
        {Picture::kMaxDate, "9999/12/31", "9999-12-31"},
        {Picture::kMaxDate + 1, Hashes(10), Hashes(10)},
        {-1, Hashes(10), Hashes(10)},
        {kI64Min, Hashes(10), Hashes(10)},
        {kI64Max, Hashes(10), Hashes(10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        EXPECT_EQ(Pic("@d10").format(c.day), c.d10);
        EXPECT_EQ(Pic("@d17").format(c.day), c.d17);
    }
}

TEST(PictureDate, AgreesWithTheCalendarOnEveryDay1800To2101) {
    using namespace std::chrono;
    const Picture d10 = Pic("@d10");
    const Picture d17 = Pic("d17");
    // Ties the picture's last day to the calendar directly, because the loop below ends in 2101
    // and never gets near it.
    EXPECT_EQ(ChronoDay(year{9999} / December / 31), Picture::kMaxDate);
    // Starts at day 1, the earliest date that has a day number of its own, and takes in the
    // century years 1900, 2000 and 2100, of which only 2000 is a leap year.
    for (sys_days day = sys_days{year{1800} / December / 29};
         day <= sys_days{year{2101} / December / 31}; day += days{1}) {
        const year_month_day ymd{day};
        const std::int64_t n = ChronoDay(ymd);
        char want10[16];
        // The chrono year, month and day are class types and cannot go through printf's variable
        // arguments, hence the casts. Ten characters and the closing NUL fit well within the
        // buffer, since the years here have four digits.
        std::snprintf(want10, sizeof want10, "%04d/%02u/%02u", int(ymd.year()),
                      unsigned(ymd.month()), unsigned(ymd.day()));
        std::string want17 = want10;
        // The two layouts differ only in the separators at positions 4 and 7, so 1801/01/01
        // becomes 1801-01-01 and no second formatting is needed.
        want17[4] = want17[7] = '-';
        const std::string got10 = d10.format(n);
        // One plain condition covers showing and reading back in both layouts for roughly 110,000
        // days. When the last part is reached, want17 is known to equal what d17 showed, so
        // reading it also tests d17's round trip.
        if (got10 != want10 || d17.format(n) != want17 || d10.deformatNumber(got10) != n ||
            d17.deformatNumber(want17) != n) {
            ADD_FAILURE() << "day " << n << ": want " << want10 << ", shown " << got10
                          << ", read back " << Show(d10.deformatNumber(got10));
            // Leaves at the first wrong day: an error in the day arithmetic usually shifts every
            // later day too and would repeat the same failure thousands of times.
            return;
        }
    }
}

TEST(PictureDate, ReadsOnlyItsOwnLayoutAndRealDates) {
    struct Case {
        std::string_view picture;
        std::string shown;
        std::optional<std::int64_t> want;
    };
    // Blanks around the date are dropped, blanks inside it are not. The year takes four digits,
    // month and day one or two. A day that the month does not have is refused and never carried
    // over, so 1900/02/29 does not become March 1. A bare day number such as "72687" is refused as
    // well, because the field holds a date as shown. The separator must be the picture's own: "/"
    // for d10 and "-" for d17.
    const Case cases[] = {
        {"d10", "", 0},
        {"d10", Blanks(10), 0},
        {"d10", "1801/01/01", 4},
        {"d10", "  1801/1/1 ", 4},
        {"d10", "2000/02/29", 72746},
        {"d10", "1800/12/29", 1},
        {"d10", "1800/12/28", std::nullopt},  // day 0 is no date
        {"d10", "1066/10/14", std::nullopt},
        {"d10", "9999/12/31", Picture::kMaxDate},
        {"d10", "10000/01/01", std::nullopt},
        {"d10", "1900/02/29", std::nullopt},
        {"d10", "2001/02/29", std::nullopt},
        {"d10", "2004/02/30", std::nullopt},
        {"d10", "2000/04/31", std::nullopt},
        {"d10", "2000/01/32", std::nullopt},
        {"d10", "2000/13/01", std::nullopt},
        {"d10", "2000/00/10", std::nullopt},
        {"d10", "2000/01/00", std::nullopt},
        {"d10", "2000/001/05", std::nullopt},
        {"d10", "00/01/05", std::nullopt},  // no guessing of centuries
        {"d10", "2000/01", std::nullopt},
        {"d10", "2000/01/05/07", std::nullopt},
        {"d10", "2000/01/05x", std::nullopt},
        {"d10", "2000//05", std::nullopt},
        {"d10", "2000-01-05", std::nullopt},
        {"d10", "-2000/01/05", std::nullopt},
        {"d10", "+2000/01/05", std::nullopt},
        {"d10", "2000/ 1/05", std::nullopt},
        {"d10", "72687", std::nullopt},
        {"d10", Hashes(10), std::nullopt},
        {"d17", "2000-01-05", 72691},
        {"@d17 DATETIME", "2000-01-05", 72691},  // the date part of a date-and-time picture
        {"@d17 DATETIME", "2000/01/05", std::nullopt},
        {"d17", "2000/01/05", std::nullopt},
        {"d17", "2100-02-29", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + Show(c.shown));
        const auto got = Pic(c.picture).deformatNumber(c.shown);
        EXPECT_EQ(got, c.want) << "got " << Show(got);
    }
}

TEST(PictureTime, ShowsHoursMinutesAndSeconds) {
    struct Case {
        std::int64_t value;
        std::string t4;
        std::string t04;
    };
    // A time is the number of hundredths of a second since midnight plus 1, which leaves 0 free
    // for no time. 9:05:07 is 3240000 + 30000 + 700 + 1 = 3270701. Hundredths are dropped and not
    // rounded: 100 is 0.99 seconds and still shows second 0, while 101 is the first value of
    // second 1.
    const Case cases[] = {
        {0, Blanks(8), Blanks(8)},  // no time
        {1, " 0:00:00", "00:00:00"},
        {100, " 0:00:00", "00:00:00"},  // 00:00:00.99
        {101, " 0:00:01", "00:00:01"},
        {9 * 360000 + 5 * 6000 + 7 * 100 + 1, " 9:05:07", "09:05:07"},
        {12 * 360000 + 1, "12:00:00", "12:00:00"},
        {8639901, "23:59:59", "23:59:59"},
        {Picture::kMaxTime, "23:59:59", "23:59:59"},
        {Picture::kMaxTime + 1, Hashes(8), Hashes(8)},
        {-1, Hashes(8), Hashes(8)},
        {kI64Min, Hashes(8), Hashes(8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The two pictures differ only in how an hour below ten is filled: a blank for t4, a zero
        // for t04. The width is 8 for both.
        EXPECT_EQ(Pic("@t4").format(c.value), c.t4);
        EXPECT_EQ(Pic("@t04").format(c.value), c.t04);
    }
}

TEST(PictureTime, ReadsHoursMinutesAndOptionalSeconds) {
    struct Case {
        std::string shown;
        std::optional<std::int64_t> want;
    };
    // The hour takes one or two digits, minutes and seconds exactly two, and seconds may be left
    // out together with their colon. Midnight reads as 1, not 0, because 0 is what a blank field
    // gives. 24:00 is refused and not taken as the next midnight.
    const Case cases[] = {
        {"", 0},
        {Blanks(8), 0},
        {"00:00", 1},
        {"0:00:00", 1},
        {"00:00:01", 101},
        {" 9:05:07", 9 * 360000 + 5 * 6000 + 7 * 100 + 1},
        {"9:05", 9 * 360000 + 5 * 6000 + 1},
        {"23:59:59", 8639901},
        {"23:59", 23 * 360000 + 59 * 6000 + 1},
        {"24:00", std::nullopt},
        {"24:00:00", std::nullopt},
        {"12:60", std::nullopt},
        {"12:00:60", std::nullopt},
        {"12", std::nullopt},
        {"12:5", std::nullopt},
        {"12:005", std::nullopt},
        {"12:05:7", std::nullopt},
        {"12:05:", std::nullopt},
        {":05", std::nullopt},
        {"123:00", std::nullopt},
        {"-1:00", std::nullopt},
        {"12:05:07.50", std::nullopt},
        {"12:05:07:00", std::nullopt},
        {"12.05", std::nullopt},
        {"12:05 pm", std::nullopt},
        {Hashes(8), std::nullopt},
    };
    // Both pictures go through the same table: the fill of the hour matters for showing only, so
    // each must also read what the other shows.
    for (const auto pic : {"@t4", "@t04"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(pic) + " " + Show(c.shown));
            const auto got = Pic(pic).deformatNumber(c.shown);
            EXPECT_EQ(got, c.want) << "got " << Show(got);
        }
    }
}

TEST(PictureTime, EverySecondOfTheDayReadsBack) {
    for (const auto pic : {"t4", "t04"}) {
        const Picture p = Pic(pic);
        for (std::int64_t second = 0; second < 86400; ++second) {
            // The first hundredth of each second is the one value that can return, since the
            // display drops hundredths: 101 to 200 all show as second 1, which reads as 101. The
            // last pass gives 8639901.
            const std::int64_t value = second * 100 + 1;
            const std::string shown = p.format(value);
            if (p.deformatNumber(shown) != value) {
                ADD_FAILURE() << pic << ": " << value << " shown " << Show(shown) << " reads "
                              << Show(p.deformatNumber(shown));
                // Leaves only the loop over the seconds, so the other picture is still tested
                // after a failure.
                break;
            }
        }
    }
}

TEST(PictureText, NumericPicturesReadTheTextAsTheirValue) {
    struct Case {
        std::string_view picture;
        std::string_view text;
        std::string want;
    };
    // The text is first read as a plain number and the picture is then applied to that number:
    // "72746" becomes a date, while "2000/02/29" is no number and shows hashes. Empty text counts
    // as 0, which is no date and shows blanks. "-4" is a number but not a valid day. Without a
    // width to fill, a refused text shows a single "#".
    const Case cases[] = {
        {"@d10", "4", "1801/01/01"},
        {"@d10", " 72746 ", "2000/02/29"},
        {"@d10", "", Blanks(10)},
        {"@d10", "2000/02/29", Hashes(10)},  // the text holds a number, not a date
        {"@d10", "-4", Hashes(10)},
        {"@t04", "8639901", "23:59:59"},
        {"@t04", "noon", Hashes(8)},
        {"@n-14", "-5", Blanks(12) + "-5"},
        {"@n-14b", "0", Blanks(14)},
        {"@n-14", "five", Hashes(14)},
        {"n", "x", "#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + Show(c.text));
        EXPECT_EQ(Pic(c.picture).format(c.text), c.want);
    }
}

TEST(PictureText, DeformatTextOfNumericPicturesIsTheValueInDigits) {
    struct Case {
        std::string_view picture;
        std::string shown;
        std::string want;
    };
    // The opposite direction to the test above: "4" under @d10 shows 1801/01/01, and that date
    // gives "4" again. The digits come back in plain form, without padding or a plus sign. Refused
    // text gives an empty string while an empty field gives "0", so a caller can tell the two
    // apart.
    const Case cases[] = {
        {"@n-14", "          -5", "-5"},
        {"@n-14", "+7", "7"},
        {"@n-14b", "", "0"},
        {"@n-14", "seven", ""},
        {"@d10", "1801/01/01", "4"},
        {"d17", "1900-01-01", "36163"},
        {"@d10", "1801-01-01", ""},
        {"t4", " 0:00:00", "1"},
        {"t04", "7 o'clock", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + Show(c.shown));
        EXPECT_EQ(Pic(c.picture).deformatText(c.shown), c.want);
    }
}

}  // namespace
