// ZR_SYSTEM_STRING: value, search/replace and split operations. Conventions and the
// edge cases are decided in the header; this file keeps to them.
#include "string/zr_system_string.h"

#include <vector>

#include "platform/runtime/fixed_string.h"
#include "platform/runtime/text.h"

namespace {

using rt::LONG;

// A delimiter holds at most this many characters (its working field has 100 bytes).
constexpr std::size_t kMaxDelimiter = 99;

bool isLetter(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// One-row queue that Split(STRING) hands to Split(QUEUE).
struct SingleDelimiterQueue {
    rt::FixedString<100> S;
};

}  // namespace

// ---- value and lifetime -------------------------------------------------------

void ZR_SYSTEM_STRING::DisposeLines() noexcept {
    LINES.reset();
}

void ZR_SYSTEM_STRING::DisposeValue() noexcept {
    VALUE.reset();
    DisposeLines();
}

void ZR_SYSTEM_STRING::Destruct() {
    DisposeValue();
    DisposeLines();
}

void ZR_SYSTEM_STRING::Assign(std::string_view text) {
    // Build first: text may be our own value, and a refused length leaves us as we were.
    rt::DynString next;
    next.assign(text);
    DisposeValue();
    VALUE = std::move(next);
}

std::string ZR_SYSTEM_STRING::Get() const {
    return std::string(VALUE.view());
}

void ZR_SYSTEM_STRING::Append(std::string_view text) {
    // Grown in place (text may be our own value or a line, read before they go).
    VALUE.append(text);
    DisposeLines();
}

void ZR_SYSTEM_STRING::AppendLine(std::string_view text) {
    // Refuse before changing anything, so that a too-long result leaves us as we were.
    rt::checkedLength(static_cast<std::size_t>(Length()) + text.size() + 2);
    VALUE.append(text);
    VALUE.append("\r\n");
    DisposeLines();
}

void ZR_SYSTEM_STRING::AppendLine() {
    AppendLine(std::string_view());
}

void ZR_SYSTEM_STRING::Prepend(std::string_view text) {
    rt::DynString next;
    next.assign({text, VALUE.view()});
    DisposeValue();
    VALUE = std::move(next);
}

void ZR_SYSTEM_STRING::InsertAt(std::string_view text, LONG position) {
    if (!VALUE.hasBlock()) return;  // nothing to insert into
    if (position < 1) position = 1;
    if (position > Length()) return Append(text);
    const std::string_view v = VALUE.view();
    const auto cut = static_cast<std::size_t>(position) - 1;
    rt::DynString next;
    next.assign({v.substr(0, cut), text, v.substr(cut)});
    DisposeValue();
    VALUE = std::move(next);
}

void ZR_SYSTEM_STRING::Trim() {
    if (!VALUE.hasBlock()) return;
    std::string_view v = VALUE.view();
    const std::size_t first = v.find_first_not_of(' ');
    if (first == std::string_view::npos) return Assign({});
    v = rt::clip(v.substr(first));
    Assign(v);
}

std::string ZR_SYSTEM_STRING::SubString(LONG start, LONG end) const {
    if (!VALUE.hasBlock()) return {};
    if (start < 1) start = 1;
    const LONG e = end > Length() ? Length() : end;
    if (start > e) return {};
    return std::string(VALUE.view().substr(static_cast<std::size_t>(start) - 1,
                                           static_cast<std::size_t>(e - start) + 1));
}

// ---- searching and replacing ----------------------------------------------------

ZR_SYSTEM_STRING::LONG ZR_SYSTEM_STRING::IndexOf(std::string_view text, LONG step) const {
    if (!VALUE.hasBlock()) return 0;
    return rt::instring(text, VALUE.view(), step, 1);
}

ZR_SYSTEM_STRING::LONG ZR_SYSTEM_STRING::LastIndexOf(std::string_view text) const {
    if (!VALUE.hasBlock() || text.empty()) return 0;
    // The last of the overlapping forward matches is the rightmost match.
    const std::size_t p = VALUE.view().rfind(text);
    return p == std::string_view::npos ? 0 : static_cast<LONG>(p + 1);
}

namespace {
enum class End { Begin, Finish };

rt::BYTE endsMatch(std::string_view value, std::string_view text, End which) {
    const std::string_view t = rt::clip(text);
    const std::string_view v = rt::clip(value);
    if (t.empty() || t.size() > v.size()) return 0;
    const std::size_t off = which == End::Begin ? 0 : v.size() - t.size();
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (rt::upperChar(v[off + i]) != rt::upperChar(t[i])) return 0;
    }
    return 1;
}
}  // namespace

ZR_SYSTEM_STRING::BYTE ZR_SYSTEM_STRING::BeginsWith(std::string_view text) const {
    if (!VALUE.hasBlock()) return 0;
    return endsMatch(VALUE.view(), text, End::Begin);
}

ZR_SYSTEM_STRING::BYTE ZR_SYSTEM_STRING::EndsWith(std::string_view text) const {
    if (!VALUE.hasBlock()) return 0;
    return endsMatch(VALUE.view(), text, End::Finish);
}

ZR_SYSTEM_STRING::LONG ZR_SYSTEM_STRING::IsAlpha(std::string_view text) {
    if (rt::isBlank(text)) return 0;
    for (char c : text) {
        if (!isLetter(c)) return 0;
    }
    return 1;
}

void ZR_SYSTEM_STRING::Replace(std::string_view findText, std::string_view replacement,
                               std::optional<LONG> count, std::optional<LONG> wholeWord) {
    if (!VALUE.hasBlock() || findText.empty()) return;
    const bool whole = wholeWord.has_value() && *wholeWord != 0;
    const LONG limit = count.has_value() && *count > 0 ? *count : 0;

    // One pass over the value as it was. `out` holds the new value up to `copied`
    // (an offset into the old one); the rest of the new value is the old value from
    // `copied` on. That is exactly the value an occurrence-at-a-time rewrite would
    // see, so the whole-word test looks at the same neighbours.
    const std::string_view v = VALUE.view();
    const std::size_t m = findText.size();
    std::string out;
    out.reserve(v.size());
    std::size_t copied = 0, from = 0;
    bool replaced = false;
    LONG found = 0;
    for (;;) {
        const std::size_t p = v.find(findText, from);
        if (p == std::string_view::npos) break;
        bool skip = false;
        if (whole) {
            const bool hasBefore = p > copied || !out.empty();
            if (hasBefore) {
                const char before = p > copied ? v[p - 1] : out.back();
                skip = IsAlpha(std::string_view(&before, 1)) != 0;
            }
            if (!skip && p + m < v.size()) {
                skip = IsAlpha(v.substr(p + m, 1)) != 0;
            }
        }
        if (skip) {
            from = p + 1;
        } else {
            rt::checkedLength(out.size() + (p - copied) + replacement.size() + (v.size() - p - m));
            out.append(v, copied, p - copied);
            out.append(replacement);
            copied = from = p + m;
            replaced = true;
        }
        ++found;
        if (limit != 0 && found == limit) break;
    }
    if (!replaced) return;  // nothing changed: the lines stay
    out.append(v, copied, std::string_view::npos);
    Assign(out);
}

void ZR_SYSTEM_STRING::ReplaceWord(std::string_view findText, std::string_view replacement,
                                   std::optional<LONG> count) {
    Replace(findText, replacement, count, 1);
}

// ---- splitting into lines ----------------------------------------------------------

void ZR_SYSTEM_STRING::Split(std::string_view delimiter) {
    rt::Queue<SingleDelimiterQueue> single;
    single.buffer.S = delimiter;
    single.add();
    Split(single);
}

void ZR_SYSTEM_STRING::Split(const rt::QueueBase& delimiters) {
    // Working copy first: the caller's queue may be our own lines queue.
    std::vector<std::string> delims;
    delims.reserve(static_cast<std::size_t>(delimiters.records()));
    for (LONG i = 1; i <= delimiters.records(); ++i) {
        std::string_view d = rt::clip(rt::untilNul(delimiters.recordText(i)));
        d = d.substr(0, kMaxDelimiter);
        delims.emplace_back(d.empty() ? std::string_view(" ") : d);
    }
    if (!VALUE.hasBlock() || rt::isBlank(VALUE.view())) return;

    // The old lines go when the new ones take their place.
    auto lines = std::make_unique<rt::Queue<LinesQueue>>();
    const std::string_view v = VALUE.view();
    const std::size_t L = v.size();
    constexpr std::size_t npos = std::string_view::npos;

    // next[i]: where delimiter i next matches at or after `start`, kept until
    // `start` passes it, so each delimiter's text is scanned once.
    std::vector<std::size_t> next(delims.size(), 0);
    std::vector<bool> known(delims.size(), false);
    std::size_t start = 0;
    for (;;) {
        std::size_t best = npos, bestLen = 0;
        for (std::size_t i = 0; i < delims.size(); ++i) {
            if (!known[i] || (next[i] != npos && next[i] < start)) {
                const std::string& d = delims[i];
                next[i] = d.size() == 1 ? v.find(d[0], start) : v.find(d, start);
                known[i] = true;
            }
            if (next[i] != npos && (best == npos || next[i] < best)) {
                best = next[i];
                bestLen = delims[i].size();
            }
        }
        if (best == npos) {
            lines->emplace().LINE.assign(v.substr(start));  // the remainder, even if blank
            break;
        }
        const std::string_view segment = v.substr(start, best - start);
        if (!rt::isBlank(segment)) lines->emplace().LINE.assign(segment);
        start = best + bestLen;
        if (start >= L) break;  // a trailing delimiter gives no empty last line
    }
    LINES = std::move(lines);
}

ZR_SYSTEM_STRING::LONG ZR_SYSTEM_STRING::Records() const {
    return LINES ? LINES->records() : 0;
}

std::string ZR_SYSTEM_STRING::GetLine(LONG n) const {
    if (!LINES || n < 1 || n > LINES->records()) return {};
    return LINES->row(n).LINE;
}

void ZR_SYSTEM_STRING::AssignToLine(std::string_view text, LONG n) {
    if (!LINES || n < 1 || n > LINES->records()) return;
    std::string line(text);  // copy first: text may be this line or another
    LINES->row(n).LINE.swap(line);
}

std::string ZR_SYSTEM_STRING::GetAllLines(std::optional<std::string_view> delimiter) const {
    if (!LINES) return {};
    const std::string_view delim =
        !delimiter.has_value() || rt::isBlank(*delimiter) ? std::string_view(" ") : *delimiter;
    std::string result;
    const LONG n = LINES->records();
    std::size_t total = 0;
    for (LONG k = 1; k <= n; ++k) total += LINES->row(k).LINE.size() + delim.size();
    result.reserve(total);
    for (LONG k = 1; k <= n; ++k) {
        if (k > 1) {
            result.resize(rt::clip(result).size());
            result.append(delim);
        }
        result.append(rt::clip(LINES->row(k).LINE));
    }
    return result;
}
