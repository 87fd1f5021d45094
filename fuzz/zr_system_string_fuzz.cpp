// Differential fuzzer for ZR_SYSTEM_STRING. The input bytes decode into a sequence of
// operations; each runs on the class and on a plain std::string model, and the first
// difference in a result or in the state traps. The model is deliberately naive
// (a rewrite per replaced occurrence, position-by-position scans) so that it shares
// no shortcut with the class. Arguments are often views into the instance's own
// value or lines, to catch an operation that frees what it still reads.
//
// On a difference the input is replayed with every operation printed, then traps.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/fixed_string.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/types.h"
#include "string/zr_system_string.h"

namespace {

using rt::LONG;
using Int = std::int64_t;  // model arithmetic, wide enough that no LONG input overflows

// Caps that keep one input fast: the naive model is quadratic in places.
constexpr std::size_t kMaxOps = 48;
// A value of 512 characters is left alone; one of 513 is cut to its first 256 by shrink().
constexpr std::size_t kMaxValue = 512;  // longer values are cut before the next op
// Compared with (value length + 1) * (replacement length + 1). With a value of 512, a replacement
// of 14 gives 7695 and runs, while one of 15 gives 8208 and is skipped.
constexpr std::size_t kMaxReplaceGrowth = 8192;
constexpr Int kMaxSelfDelimiters = 8;  // Split on the instance's own lines
// Zero rows is allowed too: with no delimiters, the model turns a value that is not blank into one
// single line.
constexpr std::size_t kMaxQueueRows = 4;

// ---- the model --------------------------------------------------------------------

bool isLetter(char c) {
    // ASCII only, whatever the locale: a byte such as 0xE1 is not a letter here, and neither are
    // '@', '[', '`' and '{', which border the two ranges.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The empty string counts as blank, which callers rely on; carriage returns and line feeds do not.
bool isBlank(std::string_view s) {
    for (char c : s) {
        if (c != ' ') return false;
    }
    return true;
}

std::string clip(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    // Leading spaces stay, and a text of nothing but spaces becomes empty.
    return std::string(s);
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// First p in start, start+step, ... where needle stands in hay; 0 when none.
Int search(std::string_view needle, std::string_view hay, Int step, Int start) {
    // Positions count from 1, which leaves 0 free to mean not found; an empty needle is never
    // found.
    if (needle.empty()) return 0;
    if (step < 1) step = 1;
    if (start < 1) start = 1;
    const Int m = static_cast<Int>(needle.size());
    const Int n = static_cast<Int>(hay.size());
    // The bound keeps substr inside hay, and a needle longer than hay skips the loop. With needle
    // "b", hay "aabab" and step 3, positions 1 and 4 are tried and the result is 0, although "b"
    // stands at 3 and 5.
    for (Int p = start; p + m - 1 <= n; p += step) {
        if (hay.substr(static_cast<std::size_t>(p - 1), needle.size()) == needle) return p;
    }
    return 0;
}

// A delimiter as Split reads it from one record's text.
std::string delimiterOf(std::string_view record) {
    // The order matters: the text ends at the first NUL, then loses its trailing spaces, and only
    // then is cut to 99. An empty result becomes one space, so a delimiter has at least one
    // character and split() moves forward at each match.
    const std::size_t nul = record.find('\0');
    if (nul != std::string_view::npos) record = record.substr(0, nul);
    std::string d = clip(record);
    if (d.size() > 99) d.resize(99);
    return d.empty() ? " " : d;
}

// A text stored in a space-padded field of n characters.
std::string padded(std::string_view s, std::size_t n) {
    // A longer text is cut: "abc" in a field of 2 gives "ab", and in a field of 5 gives "abc" and
    // two spaces.
    std::string out(s.substr(0, n));
    out.resize(n, ' ');
    return out;
}

// The expected behaviour of the class, written as plainly as possible. The lines belong to the
// value they were split from, so whatever goes through assign() drops them, even when the text
// ends up unchanged. An operation that returns before assign() keeps them.
struct Model {
    std::string value;                              // "" is no value
    std::optional<std::vector<std::string>> lines;  // nullopt: no lines queue

    // The text is taken by value, so a caller may pass a piece of the model's own value.
    void assign(std::string text) {
        value = std::move(text);
        lines.reset();
    }
    // An empty text still goes through assign(), so appending nothing drops the lines.
    void append(const std::string& text) { assign(value + text); }
    void prepend(const std::string& text) { assign(text + value); }
    void appendLine(const std::string& text) { append(text + "\r\n"); }

    std::string subString(Int start, Int end) const {
        if (value.empty()) return {};
        if (start < 1) start = 1;
        // Both ends count from 1 and are inclusive, and are pulled into range before the test for
        // an empty span. On "abcde", (2, 4) gives "bcd", (0, 2) gives "ab", (4, 99) gives "de" and
        // (3, 2) gives an empty string.
        const Int e = end > static_cast<Int>(value.size()) ? static_cast<Int>(value.size()) : end;
        if (start > e) return {};
        return value.substr(static_cast<std::size_t>(start - 1),
                            static_cast<std::size_t>(e - start + 1));
    }

    void insertAt(const std::string& text, Int position) {
        if (position < 1) position = 1;
        // Unlike append(), inserting into an empty value does nothing.
        if (value.empty()) return;
        const Int n = static_cast<Int>(value.size());
        // Past the end the text is appended without a gap. Inserting "X" into "abc" at 2 gives
        // "aXbc", and at 4 or at 99 gives "abcX".
        if (position > n) return append(text);
        assign(subString(1, position - 1) + text + subString(position, n));
    }

    void trim() {
        if (value.empty()) return;
        std::string_view v = value;
        while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
        // clip() returns a new string, so the view into value is finished with before assign()
        // replaces it. The lines go even if there was no space to remove.
        assign(clip(v));
    }

    Int indexOf(std::string_view text, Int step) const {
        if (value.empty()) return 0;
        return search(text, value, step, 1);
    }

    Int lastIndexOf(std::string_view text) const {
        if (value.empty()) return 0;
        Int result = 0, start = 1;
        for (;;) {
            const Int p = search(text, value, 1, start);
            if (p == 0) return result;
            result = p;
            // Moves on by one character and not by the needle's length, so overlapping matches
            // count: "aa" in "aaa" is found at 1 and then at 2, and the answer is 2.
            start = p + 1;
        }
    }

    int beginsOrEnds(std::string_view text, bool begins) const {
        // Trailing spaces and ASCII case are ignored on both sides, leading spaces are not: the
        // value "xAb  " ends with "ab ".
        const std::string t = upper(clip(text));
        if (value.empty() || t.empty()) return 0;
        const std::string v = upper(clip(value));
        // Has to come before the subtraction below, which would wrap round for a text longer than
        // the value.
        if (t.size() > v.size()) return 0;
        const std::size_t from = begins ? 0 : v.size() - t.size();
        return v.compare(from, t.size(), t) == 0 ? 1 : 0;
    }

    static int isAlpha(std::string_view text) {
        // Blank text, the empty string included, is not alphabetic; any other text needs every
        // character to be a letter, so "ab " fails on its space.
        if (isBlank(text)) return 0;
        for (char c : text) {
            if (!isLetter(c)) return 0;
        }
        return 1;
    }

    void replace(const std::string& find, const std::string& by, std::optional<LONG> count,
                 std::optional<LONG> wholeWord) {
        // Returns without touching the lines, as does a search that finds no match; they are
        // dropped at the first real replacement.
        if (value.empty() || find.empty()) return;
        const bool whole = wholeWord.has_value() && *wholeWord != 0;
        const Int m = static_cast<Int>(find.size());
        Int found = 0, resume = 1;
        for (;;) {
            const Int p = search(find, value, 1, resume);
            if (p == 0) break;
            // Taken afresh on every pass, since each replacement can change the length.
            const Int n = static_cast<Int>(value.size());
            bool skip = false;
            if (whole) {
                // Position p counts from 1, so index p - 2 is the character before the match and p
                // + m - 1 the one after it. Only letters block a whole-word match: "ab" in "ab_"
                // or "9ab" still counts as a word.
                if (p > 1 && isLetter(value[static_cast<std::size_t>(p - 2)])) skip = true;
                if (p + m <= n && isLetter(value[static_cast<std::size_t>(p + m - 1)])) skip = true;
            }
            if (skip) {
                // A skipped match advances by a single character, so a match overlapping it can
                // still be found.
                resume = p + 1;
            } else {
                assign(value.substr(0, static_cast<std::size_t>(p - 1)) + by +
                       value.substr(static_cast<std::size_t>(p - 1 + m)));
                // Continues behind the inserted text, which is therefore not searched again:
                // replacing "a" by "aa" in "a" ends after one replacement.
                resume = p + static_cast<Int>(by.size());
            }
            // Skipped matches use up the count as well. Replacing whole word "ab" once in "xab ab"
            // changes nothing: the match at 2 is skipped and the count of 1 is reached. A count
            // that is omitted, zero or negative sets no limit.
            ++found;
            if (count.has_value() && *count > 0 && found == *count) break;
        }
    }

    // Cuts the value at whichever delimiter comes first from start on. "a,,b" on "," gives "a" and
    // "b", since the empty piece between the commas is dropped. A value of "," leaves a queue that
    // is present but has no lines.
    void split(const std::vector<std::string>& delimiters) {
        // A blank value leaves any earlier lines in place.
        if (isBlank(value)) return;
        // Throws away the old lines, so delimiters must not refer to them; the caller for the
        // own-lines case copies them first.
        lines.emplace();
        const Int L = static_cast<Int>(value.size());
        Int start = 1;
        for (;;) {
            Int best = 0, bestLength = 0;
            for (const std::string& d : delimiters) {
                const Int m = static_cast<Int>(d.size());
                for (Int j = start; j + m - 1 <= L; ++j) {
                    if (value.compare(static_cast<std::size_t>(j - 1), d.size(), d) == 0) {
                        // The strict comparison settles ties by list order: where "a" and "ab"
                        // both match at one position, the one listed first is used.
                        if (best == 0 || j < best) {
                            best = j;
                            bestLength = m;
                        }
                        break;
                    }
                }
            }
            if (best == 0) {
                // The rest after the last delimiter is kept even if blank: "a, " on "," gives "a"
                // and " ".
                lines->push_back(value.substr(static_cast<std::size_t>(start - 1)));
                return;
            }
            const std::string segment = value.substr(static_cast<std::size_t>(start - 1),
                                                     static_cast<std::size_t>(best - start));
            // Pieces that end at a delimiter are dropped when blank.
            if (!isBlank(segment)) lines->push_back(segment);
            start = best + bestLength;
            // A delimiter at the very end adds no empty line: "a," gives just "a".
            if (start > L) return;
        }
    }

    // No queue and an empty queue both answer 0; checkState() tells them apart by a separate
    // comparison.
    Int records() const { return lines ? static_cast<Int>(lines->size()) : 0; }

    std::string getLine(Int n) const {
        if (n < 1 || n > records()) return {};
        return (*lines)[static_cast<std::size_t>(n - 1)];
    }

    void assignToLine(const std::string& text, Int n) {
        // A row out of range is ignored. A valid one changes the line alone: the value keeps its
        // text and is not rebuilt from the lines.
        if (n < 1 || n > records()) return;
        (*lines)[static_cast<std::size_t>(n - 1)] = text;
    }

    std::string getAllLines(const std::optional<std::string>& delimiter) const {
        if (!lines || lines->empty()) return {};
        // A missing or blank delimiter, of whatever length, becomes one space. Any other is used
        // with its own trailing spaces.
        const std::string d = !delimiter || isBlank(*delimiter) ? " " : *delimiter;
        std::string result = clip((*lines)[0]);
        for (std::size_t k = 1; k < lines->size(); ++k) {
            // The result is clipped again before each delimiter, so an empty line leaves no double
            // space: "a", "", "b" joined by a space gives "a b", whereas joined by a comma it
            // gives "a,,b".
            result = clip(result) + d + clip((*lines)[k]);
        }
        return result;
    }

    // The run goes on after this, so the operations that follow check that a destructed object
    // behaves like an empty one.
    void destruct() {
        value.clear();
        lines.reset();
    }
};

// ---- delimiter records for Split(QUEUE) ----------------------------------------------

struct ShortDelimiter {
    rt::FixedString<8> S;
};
struct LongDelimiter {
    rt::FixedString<120> S;  // longer than a delimiter may be
};
struct SplitDelimiter {
    rt::FixedString<6> head;
    rt::CString<4> tail;  // read on as part of the record's text
};
// The model rebuilds this record as ten bytes of text, which holds only if there is no padding
// between or after the fields.
static_assert(sizeof(SplitDelimiter) == 10);

// ---- the run ------------------------------------------------------------------------

// One argument text: the model's copy and the view the class gets, which may point
// into the class's own value or lines.
struct Text {
    // The class works on sut, which may point at storage the operation itself releases, so step()
    // does not read it once the class has run. The model works on its own copy.
    std::string model;
    std::string_view sut;
    const char* source;
};

std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        // Without the cast a byte such as 0xE1 could be negative and print with extra leading
        // digits.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u >= 32 && u < 127) {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        }
    }
    return out + "\"";
}

std::string described(const Text& t) {
    return quoted(t.model) + "[" + t.source + "]";
}
std::string described(std::optional<LONG> n) {
    return n ? std::to_string(*n) : std::string("omitted");
}

// The operation is drawn from the input as a number, so reordering these or adding one changes
// what stored inputs decode to. kCount has to stay last, as it sets the upper end of the draw.
enum class Op {
    Assign,
    Append,
    AppendLine,
    AppendNewLine,
    Prepend,
    InsertAt,
    Trim,
    SubString,
    IndexOf,
    LastIndexOf,
    BeginsWith,
    EndsWith,
    IsAlpha,
    Replace,
    ReplaceWord,
    SplitText,
    SplitShort,
    SplitLong,
    SplitRecord,
    SplitOwnLines,
    Records,
    GetLine,
    AssignToLine,
    GetAllLines,
    Destruct,
    Get,
    kCount
};

// Plays one input from start to end. The class and the model start empty and live through all
// operations, so a later step works on whatever state the earlier ones built. Printing is the one
// thing verbose changes; the decoding is the same, so a second run over the same bytes repeats the
// first.
class Run {
public:
    Run(const std::uint8_t* data, std::size_t size, bool verbose)
        : in_(data, size), verbose_(verbose) {}

    // False at the first difference between the class and the model.
    bool go() {
        for (std::size_t i = 0; i < kMaxOps && in_.remaining_bytes() > 0 && ok_; ++i) {
            if (model_.value.size() > kMaxValue) {
                // Uses up one of the 48 turns but reads nothing from the input.
                shrink();
            } else {
                step();
            }
            if (ok_) checkState();
        }
        return ok_;
    }

private:
    // ---- decoding

    std::string literal(std::size_t maxLength) {
        // A small alphabet with repeated letters makes matches, overlaps and blank pieces
        // frequent. It also holds characters that border the ASCII letter ranges and one byte
        // above 127.
        static constexpr std::string_view kAlphabet = "aaabbA  ,,;\r\n_9@[`{\xE1";
        // Once the input has run out, the provider answers the low end of a range, so this gives
        // an empty string.
        const std::size_t n = in_.ConsumeIntegralInRange<std::size_t>(0, maxLength);
        std::string s;
        for (std::size_t i = 0; i < n; ++i) {
            s += kAlphabet[in_.ConsumeIntegralInRange<std::size_t>(0, kAlphabet.size() - 1)];
        }
        return s;
    }

    Text text() {
        // Of the sixteen outcomes, three are special texts, three are views into the value, two
        // are views into a line and the other eight are short literals.
        switch (in_.ConsumeIntegralInRange<int>(0, 15)) {
            case 0:
                return own({}, "empty");
            case 1:
                return own(in_.ConsumeRandomLengthString(6), "raw");
            case 2: {
                // Around the 99/100-character delimiter limits.
                std::string unit = literal(3);
                // An empty unit would keep the fill loop below from ending.
                if (unit.empty()) unit = "a";
                // The range reaches past both the 100-character field used for Split on a text and
                // the 120-character field of LongDelimiter.
                const std::size_t n = in_.ConsumeIntegralInRange<std::size_t>(95, 125);
                std::string s;
                while (s.size() < n) s += unit;
                s.resize(n);
                return own(std::move(s), "long");
            }
            case 3:
            case 4:
            case 5: {
                const std::string_view v = sut_.VALUE.view();
                const auto [from, n] = range(v.size());
                // The same range is cut from both sides. That works because checkState() found the
                // two values equal after the previous operation.
                return {model_.value.substr(from, n), v.substr(from, n), "value view"};
            }
            case 6:
            case 7:
                // With no lines to point into, the draw falls through to a literal.
                if (sut_.Records() > 0) {
                    const LONG row = in_.ConsumeIntegralInRange<LONG>(1, sut_.Records());
                    const std::string_view line = sut_.LINES->row(row).LINE;
                    const auto [from, n] = range(line.size());
                    return {model_.getLine(row).substr(from, n), line.substr(from, n), "line view"};
                }
                [[fallthrough]];
            default:
                return own(literal(8), "literal");
        }
    }

    Text own(std::string s, const char* source) {
        // A deque keeps its elements in place when it grows. Replace and the queue operations hold
        // several texts at once, and a vector would move the earlier strings and leave their views
        // dangling.
        texts_.push_back(std::move(s));  // keeps the class's view alive for this op
        return {texts_.back(), texts_.back(), source};
    }

    std::pair<std::size_t, std::size_t> range(std::size_t size) {
        // from may equal the size, which gives an empty view at the very end; the length is then
        // drawn from what remains.
        const std::size_t from = in_.ConsumeIntegralInRange<std::size_t>(0, size);
        return {from, in_.ConsumeIntegralInRange<std::size_t>(0, size - from)};
    }

    // Half of the draws land from -2 to around + 3, so for a length of 5 they cover -2 to 8, both
    // edges included. The others test the extreme values, where careless arithmetic on positions
    // would overflow.
    LONG number(Int around) {
        switch (in_.ConsumeIntegralInRange<int>(0, 9)) {
            case 0:
                return rt::LONG_MINVAL;
            case 1:
                return rt::LONG_MAXVAL;
            case 2:
                return rt::LONG_MINVAL + 1;
            case 3:
                return rt::LONG_MAXVAL - 1;
            case 4:
                return in_.ConsumeIntegral<LONG>();
            default:
                return in_.ConsumeIntegralInRange<LONG>(-2, static_cast<LONG>(around + 3));
        }
    }

    std::optional<LONG> maybeNumber(Int around) {
        if (in_.ConsumeBool()) return std::nullopt;
        return number(around);
    }

    std::optional<LONG> maybeFlag() {
        switch (in_.ConsumeIntegralInRange<int>(0, 3)) {
            case 0:
                return std::nullopt;
            case 1:
                return 0;
            case 2:
                return 1;
            default:
                // Draws values other than 0 and 1 as well, since any non-zero flag asks for whole
                // words.
                return number(2);
        }
    }

    Int valueLength() const { return static_cast<Int>(model_.value.size()); }

    // ---- comparing

    void say(const std::string& line) {
        if (verbose_) std::fprintf(stderr, "  %s\n", line.c_str());
    }

    // Also takes the yes-or-no comparisons, whose bool arguments convert to Int. The return value
    // lets a caller stop at the first difference.
    bool same(const std::string& what, Int expected, Int actual) {
        if (expected == actual) return true;
        fail(what, std::to_string(expected), std::to_string(actual));
        return false;
    }
    bool same(const std::string& what, const std::string& expected, const std::string& actual) {
        if (expected == actual) return true;
        fail(what, quoted(expected), quoted(actual));
        return false;
    }
    void fail(const std::string& what, const std::string& expected, const std::string& actual) {
        // Clearing ok_ ends the loop in go(), so the printed difference is that of the first
        // failing operation.
        ok_ = false;
        if (verbose_) {
            std::fprintf(stderr, "MISMATCH in %s\n  expected: %s\n  actual:   %s\n", what.c_str(),
                         expected.c_str(), actual.c_str());
        }
    }

    // Runs after each operation, including those that just read, and so shows if one of them
    // altered the object. The value comes first, then its storage, then the lines; the first
    // difference ends the check.
    void checkState() {
        if (!same("value", model_.value, sut_.Get())) return;
        // An empty value must hold no block, and a value with text must have one.
        if (!same("value has a block", !model_.value.empty(), sut_.VALUE.hasBlock())) return;
        if (!same("value length", valueLength(), sut_.VALUE.length())) return;
        if (!same("lines queue present", model_.lines.has_value(), sut_.LINES != nullptr)) return;
        if (!same("Records()", model_.records(), sut_.Records())) return;
        linesMatch();
    }

    void linesMatch() {
        // Runs from 0 to one past the last line, so both out-of-range ends, which must read as
        // empty, are tried each time.
        for (Int k = 0; k <= model_.records() + 1; ++k) {
            const auto n = static_cast<LONG>(k);
            if (!same("GetLine(" + std::to_string(k) + ")", model_.getLine(k), sut_.GetLine(n))) {
                return;
            }
        }
    }

    // ---- operations

    void shrink() {
        // The view points into the class's own value, so the cut is itself a test of assigning an
        // object a part of itself.
        const std::string_view v = sut_.VALUE.view().substr(0, kMaxValue / 2);
        say("Assign(first half of own value) [cap]");
        std::string keep = model_.value.substr(0, kMaxValue / 2);
        sut_.Assign(v);
        model_.assign(std::move(keep));
    }

    void step() {
        // Done at the start, when no view of the previous operation is in use any more.
        texts_.clear();
        const auto op =
            static_cast<Op>(in_.ConsumeIntegralInRange<int>(0, static_cast<int>(Op::kCount) - 1));
        // Each case draws its arguments first, then prints, then runs the class and after it the
        // model. Keep the draws ahead of the class's call: text() makes views that hold good only
        // until the object changes.
        switch (op) {
            case Op::Assign: {
                const Text t = text();
                say("Assign(" + described(t) + ")");
                sut_.Assign(t.sut);
                model_.assign(t.model);
                break;
            }
            case Op::Append: {
                const Text t = text();
                say("Append(" + described(t) + ")");
                sut_.Append(t.sut);
                model_.append(t.model);
                break;
            }
            case Op::AppendLine: {
                const Text t = text();
                say("AppendLine(" + described(t) + ")");
                sut_.AppendLine(t.sut);
                model_.appendLine(t.model);
                break;
            }
            case Op::AppendNewLine:
                say("AppendLine()");
                sut_.AppendLine();
                model_.appendLine({});
                break;
            case Op::Prepend: {
                const Text t = text();
                say("Prepend(" + described(t) + ")");
                sut_.Prepend(t.sut);
                model_.prepend(t.model);
                break;
            }
            case Op::InsertAt: {
                const Text t = text();
                const LONG at = number(valueLength());
                say("InsertAt(" + described(t) + ", " + std::to_string(at) + ")");
                sut_.InsertAt(t.sut, at);
                model_.insertAt(t.model, at);
                break;
            }
            case Op::Trim:
                say("Trim()");
                sut_.Trim();
                model_.trim();
                break;
            case Op::SubString: {
                const LONG from = number(valueLength());
                const LONG to = number(valueLength());
                const std::string what =
                    "SubString(" + std::to_string(from) + ", " + std::to_string(to) + ")";
                say(what);
                // The result is compared here; checkState() then confirms that reading left the
                // value and the lines alone.
                same(what, model_.subString(from, to), sut_.SubString(from, to));
                break;
            }
            case Op::IndexOf: {
                const Text t = text();
                const LONG step = number(4);
                const std::string what =
                    "IndexOf(" + described(t) + ", " + std::to_string(step) + ")";
                say(what);
                same(what, model_.indexOf(t.model, step), sut_.IndexOf(t.sut, step));
                break;
            }
            case Op::LastIndexOf: {
                const Text t = text();
                const std::string what = "LastIndexOf(" + described(t) + ")";
                say(what);
                same(what, model_.lastIndexOf(t.model), sut_.LastIndexOf(t.sut));
                break;
            }
            case Op::BeginsWith:
            case Op::EndsWith: {
                const bool begins = op == Op::BeginsWith;
                const Text t = text();
                const std::string what =
                    std::string(begins ? "BeginsWith(" : "EndsWith(") + described(t) + ")";
                say(what);
                same(what, model_.beginsOrEnds(t.model, begins),
                     begins ? sut_.BeginsWith(t.sut) : sut_.EndsWith(t.sut));
                break;
            }
            case Op::IsAlpha: {
                const Text t = text();
                const std::string what = "IsAlpha(" + described(t) + ")";
                say(what);
                same(what, Model::isAlpha(t.model), sut_.IsAlpha(t.sut));
                break;
            }
            case Op::Replace:
            case Op::ReplaceWord: {
                const Text find = text();
                const Text by = text();
                const std::optional<LONG> count = maybeNumber(4);
                // In the model, ReplaceWord is Replace with the whole-word flag set to 1.
                const std::optional<LONG> whole =
                    op == Op::Replace ? maybeFlag() : std::optional<LONG>(1);
                // Tested after all four arguments are drawn and before either side runs, so a
                // skipped operation leaves both unchanged.
                if ((model_.value.size() + 1) * (by.model.size() + 1) > kMaxReplaceGrowth) {
                    break;  // the model's rewrite per occurrence would be too slow
                }
                if (op == Op::Replace) {
                    say("Replace(" + described(find) + ", " + described(by) +
                        ", count=" + described(count) + ", whole=" + described(whole) + ")");
                    sut_.Replace(find.sut, by.sut, count, whole);
                } else {
                    say("ReplaceWord(" + described(find) + ", " + described(by) +
                        ", count=" + described(count) + ")");
                    sut_.ReplaceWord(find.sut, by.sut, count);
                }
                model_.replace(find.model, by.model, count, whole);
                break;
            }
            case Op::SplitText: {
                const Text d = text();
                say("Split(" + described(d) + ")");
                sut_.Split(d.sut);
                // The text first passes through a field of 100 characters and then the limit of
                // 99. "; " therefore splits on ";", an empty text splits on a space, and 120
                // characters are cut to 99.
                model_.split({delimiterOf(padded(d.model, 100))});
                break;
            }
            case Op::SplitShort:
                splitOnQueue<ShortDelimiter, 8>("Split(queue of STRING(8):");
                break;
            case Op::SplitLong:
                splitOnQueue<LongDelimiter, 120>("Split(queue of STRING(120):");
                break;
            case Op::SplitRecord: {
                rt::Queue<SplitDelimiter> q;
                std::vector<std::string> delimiters;
                std::string what = "Split(queue of {STRING(6), CSTRING(4)}:";
                const std::size_t rows = in_.ConsumeIntegralInRange<std::size_t>(0, kMaxQueueRows);
                for (std::size_t i = 0; i < rows; ++i) {
                    const Text head = text();
                    const Text tail = text();
                    q.buffer.head = head.sut;
                    q.buffer.tail = tail.sut;
                    q.add();
                    // The head fills its 6 characters with spaces and the tail holds 3 characters
                    // and a terminator. Head "a" with tail "b" gives the delimiter "a", five
                    // spaces and "b"; with an empty tail it is just "a".
                    std::string record = padded(head.model, 6) + tail.model.substr(0, 3);
                    record.resize(10, '\0');
                    delimiters.push_back(delimiterOf(record));
                    what += " {" + described(head) + ", " + described(tail) + "}";
                }
                say(what + ")");
                sut_.Split(q);
                model_.split(delimiters);
                break;
            }
            case Op::SplitOwnLines: {
                // Skipping a long queue keeps the model's scan, one pass per delimiter for each
                // piece, short.
                if (!sut_.LINES || sut_.Records() > kMaxSelfDelimiters) break;
                say("Split(own lines queue)");
                std::vector<std::string> delimiters;
                // Copied before either side splits, because the split replaces the very lines the
                // delimiters come from. An empty line serves as a single space.
                for (const std::string& line : *model_.lines) {
                    delimiters.push_back(delimiterOf(line));
                }
                // The class is handed its own queue and has to finish reading it before the new
                // lines take its place.
                sut_.Split(*sut_.LINES);
                model_.split(delimiters);
                break;
            }
            case Op::Records:
                say("Records()");
                same("Records()", model_.records(), sut_.Records());
                break;
            case Op::GetLine: {
                const LONG n = number(model_.records());
                const std::string what = "GetLine(" + std::to_string(n) + ")";
                say(what);
                same(what, model_.getLine(n), sut_.GetLine(n));
                break;
            }
            case Op::AssignToLine: {
                const Text t = text();
                const LONG n = number(model_.records());
                say("AssignToLine(" + described(t) + ", " + std::to_string(n) + ")");
                // The text may be a view into the line being overwritten.
                sut_.AssignToLine(t.sut, n);
                model_.assignToLine(t.model, n);
                break;
            }
            case Op::GetAllLines: {
                // The form without an argument is drawn apart from the one with a text, which may
                // be blank and must then join with one space as well.
                if (in_.ConsumeBool()) {
                    say("GetAllLines()");
                    same("GetAllLines()", model_.getAllLines(std::nullopt), sut_.GetAllLines());
                } else {
                    const Text d = text();
                    const std::string what = "GetAllLines(" + described(d) + ")";
                    say(what);
                    same(what, model_.getAllLines(d.model), sut_.GetAllLines(d.sut));
                }
                break;
            }
            case Op::Destruct:
                say("Destruct()");
                sut_.Destruct();
                model_.destruct();
                break;
            case Op::Get:
                say("Get()");
                same("Get()", model_.value, sut_.Get());
                break;
            // Not drawn, since the range stops one short of it.
            case Op::kCount:
                break;
        }
    }

    // N must equal the size of the record's field S, because the model pads or cuts each delimiter
    // to N characters to match what the field stores.
    template <class Record, std::size_t N>
    void splitOnQueue(std::string what) {
        rt::Queue<Record> q;
        std::vector<std::string> delimiters;
        const std::size_t rows = in_.ConsumeIntegralInRange<std::size_t>(0, kMaxQueueRows);
        for (std::size_t i = 0; i < rows; ++i) {
            const Text d = text();
            q.buffer.S = d.sut;
            // Adds the current buffer as a new row, so the field has to be filled first.
            q.add();
            delimiters.push_back(delimiterOf(padded(d.model, N)));
            what += " " + described(d);
        }
        say(what + ")");
        sut_.Split(q);
        model_.split(delimiters);
    }

    FuzzedDataProvider in_;
    const bool verbose_;
    bool ok_ = true;
    ZR_SYSTEM_STRING sut_;
    Model model_;
    std::deque<std::string> texts_;  // literal arguments of the current op; never moved
};

}  // namespace

// The first run prints nothing, which keeps matching inputs fast. After a difference a fresh Run
// decodes the same bytes with printing on and stops at the same place, and the trap then makes the
// fuzzer report and keep the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!Run(data, size, false).go()) {
        std::fprintf(stderr, "ZR_SYSTEM_STRING differs from the model; replaying:\n");
        Run(data, size, true).go();
        __builtin_trap();
    }
    return 0;
}
