// Display pictures: the format strings that turn a stored value into the text a
// person sees and read typed text back into a value. This file owns the picture
// grammar, the date and time value conventions and every edge case of both
// directions; where a picture is shown (list columns, entries, reports) is the
// caller's business.
//
// Grammar. A leading "@" is optional and the letters are case-insensitive;
// trailing spaces are ignored (pictures often sit in fixed strings). A picture
// followed by a blank and "DATETIME" (in capitals, the mark of a column holding a
// date and time) reads and writes as the picture before the blank: "@d10 DATETIME"
// is "@d10". Anything else is not a picture and parse() gives nullopt.
//
//   n[-][width][.places][b]   number
//     width   1..9999, total shown width, the text right-aligned in it. Without a
//             width the number shows in exactly the characters it needs. A width
//             with a leading zero ("n014", zero fill) is not built and refused.
//     -       a negative number shows with a minus in front. A negative number
//             under a picture without "-" shows the same way: the value must never
//             read as a different one, so the two spellings format alike.
//     .places 0..99 digits after a decimal point. The value is a whole number, so
//             the places show as zeros ("n6.2": 5 -> "  5.00"). A width smaller than
//             places + 2 could never show a value and is refused.
//     b       zero shows as blanks (the whole width; empty without a width).
//     No digit grouping.
//   s<width>                  text, 1..9999 characters, cut or space-padded.
//   d10                       date yyyy/mm/dd         (10 characters)
//   d17                       date yyyy-mm-dd         (10 characters; our short date)
//   t4                        time hh:mm:ss, hour padded with a blank ( 9:05:07)
//   t04                       time hh:mm:ss, hour padded with a zero (09:05:07)
//
// Date values are day numbers: day 1 is 1800-12-29, so day 4 is 1801-01-01,
// day 36163 is 1900-01-01 and day 72687 is 2000-01-01 (Gregorian calendar
// throughout). Day 0 means "no date". Shown dates run from day 1 to kMaxDate,
// 9999-12-31.
// Time values are hundredths of a second since midnight plus one: 1 is 00:00:00.00,
// 8639901 is 23:59:59.00 and kMaxTime, 8640000, is 23:59:59.99. Time 0 means
// "no time". Hundredths are not shown (the time is cut to the second).
//
// format:
//   - A number wider than the picture's width shows as the width in '#', never cut;
//     so does a date or time value outside its range. Date or time 0 shows blank.
//   - format(value) on a text picture writes the value as decimal text, then cuts
//     or pads it like any text.
//   - format(text) on a number, date or time picture reads the text as a whole
//     number (as deformatNumber reads it under a number picture) and formats that;
//     text that is not a number shows as '#' (one '#' for a number without width).
//
// deformat:
//   - Blank or empty text reads as 0 under every picture (an emptied entry, the
//     blank of a "b" picture, no date, no time).
//   - Leading and trailing spaces are ignored; other whitespace is not.
//   - Numbers: an optional "+" or "-" right before the digits, then digits; a
//     decimal point may follow with digits after it, which must all be zeros (a
//     whole number cannot hold a fraction; "5.50" is refused, "5.00" is 5). The
//     range is that of std::int64_t. The same rules read a number under a text
//     picture.
//   - Dates: the picture's own layout and separator, a four-digit year and a month
//     and day of one or two digits; the date must exist and lie in 1..kMaxDate.
//   - Times: h:mm or h:mm:ss, hours of one or two digits (0..23), minutes and
//     seconds of exactly two (0..59); the result has no hundredths.
//   - Text that does not read gives nullopt; deformatText then gives "".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/types.h"

namespace rt {

class Picture {
public:
    enum class Kind { Number, String, Date, Time };

    static constexpr std::int64_t kMaxDate = 2994626;  // 9999-12-31
    static constexpr std::int64_t kMaxTime = 8640000;  // 23:59:59.99

    // nullopt for text that is not a picture of the grammar above.
    static std::optional<Picture> parse(std::string_view text);

    // Text of exactly width() characters (a number picture without width: as long as
    // the number needs).
    std::string format(std::int64_t value) const;
    std::string format(std::string_view text) const;

    // The value that `shown` stands for: a number, day number or time value; under a
    // text picture the text read as a number.
    std::optional<std::int64_t> deformatNumber(std::string_view shown) const;
    // Text picture: `shown` cut to the width, without trailing spaces. Other
    // pictures: the value as decimal text ("-5", "36163"), "" when it does not read.
    std::string deformatText(std::string_view shown) const;

    Kind kind() const noexcept { return kind_; }
    // Shown width; 0 for a number picture without width.
    int width() const noexcept { return width_; }

private:
    enum class Layout : unsigned char { None, DateSlash, DateDash, TimeBlank, TimeZero };

    Picture(Kind kind, int width) noexcept : kind_(kind), width_(width) {}

    std::string formatNumber(std::int64_t value) const;
    std::string formatDate(std::int64_t value) const;
    std::string formatTime(std::int64_t value) const;
    std::string overflow() const;

    Kind kind_;
    int width_;
    int places_ = 0;
    bool blankZero_ = false;
    Layout layout_ = Layout::None;
};

// Into a LONG field: nullopt when the text does not read or its value lies outside
// LONG.
std::optional<LONG> deformatLong(const Picture& picture, std::string_view shown);

}  // namespace rt
