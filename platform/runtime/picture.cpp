// Display pictures: parsing, formatting and deformatting; the rules are in picture.h.
#include "platform/runtime/picture.h"

#include <limits>

#include "platform/runtime/text.h"

namespace rt {

namespace {

// The largest values that the four and two digits accepted by parse can spell.
constexpr int kMaxWidth = 9999;
constexpr int kMaxPlaces = 99;

// Compares characters directly, so the result does not depend on the locale and a negative char is
// harmless.
bool isDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

char lowerChar(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// An all-blank view comes back empty, which the readers below take as 0.
std::string_view trimSpaces(std::string_view s) noexcept {
    s = clip(s);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// Reads the run of digits at `pos`; -1 when there is none or it has more than
// `maxDigits` digits.
int readSmall(std::string_view s, std::size_t& pos, int maxDigits) noexcept {
    int value = 0;
    int n = 0;
    while (pos < s.size() && isDigit(s[pos])) {
        // Stops at the first digit too many, before value can grow past maxDigits digits. pos is
        // then left inside the run, so a caller has to give up on -1 and not read on.
        if (++n > maxDigits) return -1;
        value = value * 10 + (s[pos] - '0');
        ++pos;
    }
    return n == 0 ? -1 : value;
}

// The whole view as minDigits..maxDigits digits; -1 otherwise.
int readField(std::string_view s, int minDigits, int maxDigits) noexcept {
    // The length limit also keeps the value within int. An empty view fails here whenever
    // minDigits is at least 1.
    if (static_cast<int>(s.size()) < minDigits || static_cast<int>(s.size()) > maxDigits) return -1;
    int value = 0;
    for (char c : s) {
        if (!isDigit(c)) return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// A whole number: [+-]digits[.zeros], surrounding spaces allowed, blank is 0.
std::optional<std::int64_t> readWhole(std::string_view shown) noexcept {
    std::string_view s = trimSpaces(shown);
    if (s.empty()) return 0;
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Accumulate the magnitude as unsigned so that INT64_MIN reads.
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
    std::uint64_t magnitude = 0;
    std::size_t i = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        const unsigned digit = static_cast<unsigned>(s[i] - '0');
        // Tests whether magnitude * 10 + digit would pass 2^63 without computing it. With
        // magnitude 922337203685477580 a digit 8 gives exactly 2^63 and passes; for a digit 9 the
        // bound drops to 922337203685477579 and the text is refused.
        if (magnitude > (kLimit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // At least one digit is required before the point, so "-" and ".00" do not read.
    if (i == 0) return std::nullopt;
    if (i < s.size()) {
        if (s[i] != '.') return std::nullopt;
        for (++i; i < s.size(); ++i)
            if (s[i] != '0') return std::nullopt;  // a fraction, or not a number at all
    }
    // Unsigned subtraction wraps, so a magnitude of 2^63 becomes INT64_MIN without a signed
    // overflow.
    if (negative) return static_cast<std::int64_t>(0 - magnitude);
    // Without a minus, 2^63 is one more than INT64_MAX; the loop lets it through only for the
    // negative case.
    if (magnitude == kLimit) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

// Days since 1970-01-01 of a Gregorian date (H. Hinnant's days_from_civil).
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) noexcept {
    // Years are counted from 1 March, so January and February belong to the year before and a leap
    // day falls at the end of its year.
    y -= m <= 2;
    // Integer division cuts toward zero; the - 399 turns that into rounding down for negative
    // years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March as 0. For 1 January the month term is 10: (153 * 10 +
    // 2) / 5 = 306, plus 1 - 1, gives 306.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Ymd {
    int y;
    unsigned m;
    unsigned d;
};

// The inverse of daysFromCivil, with the same March-based years and 400-year eras of 146097 days.
constexpr Ymd civilFromDays(std::int64_t z) noexcept {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. On the last day of an era, 146096, this is
    // 146096 - 100 + 4 - 1 = 145999, so year 399; without the last term it would be 146000 and
    // give year 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March as 0, so 10 and 11 are January and February; for these the
    // return adds back the year that the March count took off.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2)), m, d};
}

// Day 0 of the runtime's day numbers.
constexpr std::int64_t kDayZero = daysFromCivil(1800, 12, 28);

constexpr std::int64_t dayNumber(int y, unsigned m, unsigned d) noexcept {
    return daysFromCivil(y, m, d) - kDayZero;
}

// Checked at compile time, so a slip in the date arithmetic stops the build. The last line also
// ties the literal kMaxDate in the header to this calendar.
static_assert(dayNumber(1801, 1, 1) == 4);
static_assert(dayNumber(1900, 1, 1) == 36163);
static_assert(dayNumber(9999, 12, 31) == Picture::kMaxDate);

bool isLeap(int y) noexcept {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned daysInMonth(int y, unsigned m) noexcept {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m has to be 1 to 12, because it indexes the table; deformatNumber checks the month before it
    // calls this.
    return (m == 2 && isLeap(y)) ? 29 : kDays[m - 1];
}

// `value` in at least `digits` characters, filled on the left with `fill`.
void appendDigits(std::string& out, unsigned value, std::size_t digits, char fill) {
    const std::string text = std::to_string(value);
    // Only fills and does not cut: a value with more digits than asked for is written in full.
    if (text.size() < digits) out.append(digits - text.size(), fill);
    out += text;
}

constexpr std::int64_t kHundredthsPerHour = 360000;
constexpr std::int64_t kHundredthsPerMinute = 6000;

}  // namespace

std::optional<Picture> Picture::parse(std::string_view text) {
    std::string_view s = clip(text);
    constexpr std::string_view kDateTime = " DATETIME";
    // The mark includes its blank, so "@d10DATETIME" keeps its tail and is refused below. The
    // first clip lets ends_with see the mark in a padded string, the second drops extra blanks
    // before it.
    if (s.ends_with(kDateTime)) s = clip(s.substr(0, s.size() - kDateTime.size()));
    if (!s.empty() && s.front() == '@') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    const char letter = lowerChar(s.front());
    s.remove_prefix(1);

    switch (letter) {
        case 'n': {
            std::size_t pos = 0;
            // The minus is accepted but not stored, since formatNumber writes a sign for negative
            // values in either spelling.
            if (pos < s.size() && s[pos] == '-') ++pos;
            int width = 0;
            if (pos < s.size() && isDigit(s[pos])) {
                // This refuses "n0" as well, so a stored width of 0 can only mean that no width
                // was given.
                if (s[pos] == '0') return std::nullopt;  // zero fill is not built
                width = readSmall(s, pos, 4);
                if (width < 1) return std::nullopt;
            }
            int places = 0;
            if (pos < s.size() && s[pos] == '.') {
                ++pos;
                // A point without digits, as in "n6.", gives -1 and is refused, while "n6.0" is
                // accepted.
                places = readSmall(s, pos, 2);
                if (places < 0 || places > kMaxPlaces) return std::nullopt;
            }
            bool blank = false;
            if (pos < s.size() && lowerChar(s[pos]) == 'b') {
                blank = true;
                ++pos;
            }
            // Whatever follows the optional parts makes the whole text invalid, so "n5x" is not
            // read as "n5".
            if (pos != s.size()) return std::nullopt;
            // The smallest number takes one digit, the point and the places: "n4.2" can show
            // "5.00", but "n3.2" fits nothing. Without a width there is no limit to check.
            if (width != 0 && places > 0 && width < places + 2) return std::nullopt;
            Picture p(Kind::Number, width);
            p.places_ = places;
            p.blankZero_ = blank;
            return p;
        }
        case 's': {
            if (s.empty() || s.front() == '0') return std::nullopt;
            const int width = readField(s, 1, 4);
            if (width < 1 || width > kMaxWidth) return std::nullopt;
            return Picture(Kind::String, width);
        }
        case 'd':
        case 't': {
            // The widths are those of the full layouts, 10 for "9999/12/31" and 8 for "23:59:59".
            Picture p(letter == 'd' ? Kind::Date : Kind::Time, letter == 'd' ? 10 : 8);
            // The rest is compared as text and not as a number, because "t4" and "t04" are
            // different layouts.
            if (letter == 'd' && s == "10") {
                p.layout_ = Layout::DateSlash;
            } else if (letter == 'd' && s == "17") {
                p.layout_ = Layout::DateDash;
            } else if (letter == 't' && s == "4") {
                p.layout_ = Layout::TimeBlank;
            } else if (letter == 't' && s == "04") {
                p.layout_ = Layout::TimeZero;
            } else {
                return std::nullopt;
            }
            return p;
        }
        default:
            return std::nullopt;
    }
}

std::string Picture::overflow() const {
    // A number picture without width still shows one '#', so an overflow cannot be mistaken for an
    // empty value.
    return std::string(width_ == 0 ? 1 : width_, '#');
}

std::string Picture::formatNumber(std::int64_t value) const {
    const std::size_t width = static_cast<std::size_t>(width_);
    if (value == 0 && blankZero_) return std::string(width, ' ');
    std::string out;
    if (value < 0) out += '-';
    // Negated as unsigned, because -INT64_MIN does not fit in std::int64_t.
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    out += std::to_string(magnitude);
    if (places_ > 0) {
        out += '.';
        out.append(static_cast<std::size_t>(places_), '0');
    }
    if (width == 0) return out;
    // The sign, the point and the places count toward the width: -100 under "n3" is four
    // characters and shows as "###".
    if (out.size() > width) return overflow();
    out.insert(0, width - out.size(), ' ');
    return out;
}

std::string Picture::formatDate(std::int64_t value) const {
    // Has to come before the range check, which would turn 0 into '#'.
    if (value == 0) return std::string(static_cast<std::size_t>(width_), ' ');
    if (value < 1 || value > kMaxDate) return overflow();
    const Ymd ymd = civilFromDays(value + kDayZero);
    const char sep = layout_ == Layout::DateSlash ? '/' : '-';
    std::string out;
    appendDigits(out, static_cast<unsigned>(ymd.y), 4, '0');
    out += sep;
    appendDigits(out, ymd.m, 2, '0');
    out += sep;
    appendDigits(out, ymd.d, 2, '0');
    return out;
}

std::string Picture::formatTime(std::int64_t value) const {
    if (value == 0) return std::string(static_cast<std::size_t>(width_), ' ');
    if (value < 1 || value > kMaxTime) return overflow();
    // Removes the offset that keeps midnight apart from "no time": value 1 becomes 0, shown as
    // 00:00:00. The maximum 8640000 becomes 8639999, which splits into 23, 59 and 59 with the last
    // 99 hundredths dropped.
    const std::int64_t cs = value - 1;
    const auto h = static_cast<unsigned>(cs / kHundredthsPerHour);
    const auto m = static_cast<unsigned>(cs % kHundredthsPerHour / kHundredthsPerMinute);
    const auto sec = static_cast<unsigned>(cs % kHundredthsPerMinute / 100);
    std::string out;
    appendDigits(out, h, 2, layout_ == Layout::TimeZero ? '0' : ' ');
    out += ':';
    appendDigits(out, m, 2, '0');
    out += ':';
    appendDigits(out, sec, 2, '0');
    return out;
}

std::string Picture::format(std::int64_t value) const {
    switch (kind_) {
        case Kind::Number:
            return formatNumber(value);
        case Kind::Date:
            return formatDate(value);
        case Kind::Time:
            return formatTime(value);
        case Kind::String:
            break;
    }
    // Only a text picture gets here, and the text overload finishes that case itself, so the two
    // overloads cannot call each other endlessly. The temporary string lives until the call
    // returns.
    return format(std::string_view(std::to_string(value)));
}

std::string Picture::format(std::string_view text) const {
    if (kind_ != Kind::String) {
        const auto value = readWhole(text);
        return value ? format(*value) : overflow();
    }
    // Width is counted in chars: under "s5", "abcdefg" becomes "abcde" and "ab" gets three spaces.
    std::string out(text.substr(0, static_cast<std::size_t>(width_)));
    out.resize(static_cast<std::size_t>(width_), ' ');
    return out;
}

std::optional<std::int64_t> Picture::deformatNumber(std::string_view shown) const {
    const std::string_view s = trimSpaces(shown);
    switch (kind_) {
        case Kind::Number:
        case Kind::String:
            // The picture's width is not applied when reading, so a number longer than the column
            // still reads in full.
            return readWhole(s);
        case Kind::Date: {
            if (s.empty()) return 0;
            // Only the picture's own separator is looked for, so "2000-01-01" under "d10" does not
            // read.
            const char sep = layout_ == Layout::DateSlash ? '/' : '-';
            const std::size_t a = s.find(sep);
            if (a == std::string_view::npos) return std::nullopt;
            const std::size_t b = s.find(sep, a + 1);
            if (b == std::string_view::npos) return std::nullopt;
            const int y = readField(s.substr(0, a), 4, 4);
            const int m = readField(s.substr(a + 1, b - a - 1), 1, 2);
            const int d = readField(s.substr(b + 1), 1, 2);
            // Both the -1 of an unreadable field and a zero have to stop here, before the casts to
            // unsigned and the table lookup in daysInMonth.
            if (y < 0 || m < 1 || m > 12 || d < 1) return std::nullopt;
            if (static_cast<unsigned>(d) > daysInMonth(y, static_cast<unsigned>(m)))
                return std::nullopt;
            const std::int64_t day =
                dayNumber(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
            // Four-digit years also reach dates before day 1. 1800/12/28 would give 0, which means
            // "no date", and earlier days would be negative.
            if (day < 1 || day > kMaxDate) return std::nullopt;
            return day;
        }
        case Kind::Time: {
            if (s.empty()) return 0;
            const std::size_t a = s.find(':');
            if (a == std::string_view::npos) return std::nullopt;
            const std::size_t b = s.find(':', a + 1);
            const int h = readField(s.substr(0, a), 1, 2);
            const int m =
                readField(s.substr(a + 1, b == std::string_view::npos ? b : b - a - 1), 2, 2);
            // Missing seconds count as 0, but a second colon with nothing after it gives -1 and is
            // refused.
            const int sec = b == std::string_view::npos ? 0 : readField(s.substr(b + 1), 2, 2);
            if (h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59) return std::nullopt;
            // "9:05" gives 9 * 360000 + 5 * 6000 + 0 + 1 = 3270001. The + 1 makes "0:00" read as
            // 1, distinct from the 0 of an emptied entry.
            return h * kHundredthsPerHour + m * kHundredthsPerMinute + sec * 100 + 1;
        }
    }
    return std::nullopt;
}

std::string Picture::deformatText(std::string_view shown) const {
    // The cut comes before the clip, so spaces that end up last after cutting go too: under "s5",
    // "abc  xyz" gives "abc". Leading spaces stay.
    if (kind_ == Kind::String)
        return std::string(clip(shown.substr(0, static_cast<std::size_t>(width_))));
    const auto value = deformatNumber(shown);
    // Blank text under a number, date or time picture gives "0"; only text that does not read
    // gives the empty string.
    return value ? std::to_string(*value) : std::string();
}

std::optional<LONG> deformatLong(const Picture& picture, std::string_view shown) {
    const auto value = picture.deformatNumber(shown);
    // The range is checked on the 64-bit value before the cast, which could otherwise yield a
    // different number.
    if (!value || *value < std::numeric_limits<LONG>::min() ||
        *value > std::numeric_limits<LONG>::max())
        return std::nullopt;
    return static_cast<LONG>(*value);
}

}  // namespace rt
