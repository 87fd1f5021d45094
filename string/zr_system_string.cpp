// ZR_SYSTEM_STRING: value, search/replace and split operations. Conventions and the
// edge cases are decided in the header; this file keeps to them.
//
// Speed comes from doing each job in one pass with the C library's scans: searches
// run memchr on the needle's rarest byte (memmem once that stops too often), a split
// walks the value once for all delimiters, and a replacement finds its matches first
// so that the new value is written once into a block of its final length.
#include "string/zr_system_string.h"

#include <string.h>  // memmem, memrchr

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/runtime/fixed_string.h"
#include "platform/runtime/text.h"

namespace {

using rt::LONG;
constexpr std::size_t npos = std::string_view::npos;

// The longest value a LONG can count.
constexpr std::size_t kLongest = static_cast<std::size_t>(rt::LONG_MAXVAL);

// A delimiter holds at most this many characters (its working field has 100 bytes).
constexpr std::size_t kMaxDelimiter = 99;

bool isLetter(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isBlank(std::string_view s) noexcept {
    for (char c : s) {
        if (c != ' ') return false;
    }
    return true;
}

// One-row queue that Split(STRING) hands to Split(QUEUE).
struct SingleDelimiterQueue {
    rt::FixedString<100> S;
};

// memcmp without a call for the short texts that needles and delimiters mostly are.
bool sameChars(const char* a, const char* b, std::size_t n) noexcept {
    const auto eq = [&](std::size_t at, auto word) {
        std::memcpy(&word, a + at, sizeof word);
        decltype(word) other;
        std::memcpy(&other, b + at, sizeof other);
        return word == other;
    };
    if (n >= 8 && n <= 16) return eq(0, std::uint64_t{}) && eq(n - 8, std::uint64_t{});
    if (n >= 4 && n < 8) return eq(0, std::uint32_t{}) && eq(n - 4, std::uint32_t{});
    if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) {
            if (a[i] != b[i]) return false;
        }
        return true;
    }
    return std::memcmp(a, b, n) == 0;
}

// ---- searching ---------------------------------------------------------------------

// How common a byte is in ordinary text, higher for more common; bytes not listed
// count as rarest. A search stops only where the needle's rarest byte stands.
constexpr std::array<std::uint8_t, 256> kByteRank = [] {
    constexpr std::string_view kCommonFirst =
        " etaoinsrhldcumfpgwyb,.vk\n\rTSAMCINBRPEDHxWLOFYGJzjUqKVQXZ0123456789-'\"()/:;_\t";
    std::array<std::uint8_t, 256> rank{};
    for (std::size_t i = 0; i < kCommonFirst.size(); ++i) {
        rank[static_cast<unsigned char>(kCommonFirst[i])] = static_cast<std::uint8_t>(255 - i);
    }
    return rank;
}();

// Offset in the needle of its rarest byte (the last of equals).
std::size_t rarestByte(std::string_view needle) noexcept {
    std::size_t at = 0;
    for (std::size_t i = 1; i < needle.size(); ++i) {
        if (kByteRank[static_cast<unsigned char>(needle[i])] <=
            kByteRank[static_cast<unsigned char>(needle[at])]) {
            at = i;
        }
    }
    return at;
}

// Exact, case-sensitive search for one needle of at least one character, forward and
// backward, returning 0-based offsets or npos.
class Finder {
public:
    explicit Finder(std::string_view needle) noexcept
        : needle_(needle), rare_(rarestByte(needle)), byte_(needle[rare_]) {}

    // The first occurrence that starts at or after `from`.
    std::size_t first(std::string_view hay, std::size_t from) const noexcept {
        const std::size_t m = needle_.size();
        if (m > hay.size() || from > hay.size() - m) return npos;
        const char* const h = hay.data();
        if (m == 1) {
            const void* p = std::memchr(h + from, byte_, hay.size() - from);
            return p ? static_cast<std::size_t>(static_cast<const char*>(p) - h) : npos;
        }
        // Stops at the rare byte; a needle of 3 or more that keeps stopping in vain
        // goes on with memmem, whose skipping wins over long stretches.
        const char* scan = h + from + rare_;
        const char* const end = h + (hay.size() - m) + rare_ + 1;
        for (int misses = 0; scan < end; ++misses) {
            const void* p = std::memchr(scan, byte_, static_cast<std::size_t>(end - scan));
            if (!p) return npos;
            const char* const at = static_cast<const char*>(p) - rare_;
            if (sameChars(at, needle_.data(), m)) return static_cast<std::size_t>(at - h);
            scan = static_cast<const char*>(p) + 1;
            if (misses == kMissesBeforeMemmem && m > 2) {
                const char* const rest = at + 1;
                const void* q = memmem(rest, static_cast<std::size_t>(h + hay.size() - rest),
                                       needle_.data(), m);
                return q ? static_cast<std::size_t>(static_cast<const char*>(q) - h) : npos;
            }
        }
        return npos;
    }

    // The occurrence that starts last.
    std::size_t last(std::string_view hay) const noexcept {
        const std::size_t m = needle_.size();
        if (m > hay.size()) return npos;
        const char* const h = hay.data();
        const char* const low = h + rare_;
        const char* high = h + (hay.size() - m) + rare_ + 1;
        while (high > low) {
            const void* p = memrchr(low, byte_, static_cast<std::size_t>(high - low));
            if (!p) return npos;
            const char* const at = static_cast<const char*>(p) - rare_;
            if (sameChars(at, needle_.data(), m)) return static_cast<std::size_t>(at - h);
            high = static_cast<const char*>(p);
        }
        return npos;
    }

private:
    static constexpr int kMissesBeforeMemmem = 32;
    std::string_view needle_;
    std::size_t rare_;
    char byte_;
};

// ---- splitting ---------------------------------------------------------------------

// The delimiters of one split, ready for a single walk over the value: a table marks
// the bytes that start a delimiter, and each such byte lists its delimiters in queue
// order, so the first to match at a position is the one the queue puts first. The walk
// stops only at those bytes: memchr finds a single one; a few are compared sixteen
// bytes at a time; more go through the table byte by byte.
class Cutter {
public:
    explicit Cutter(const std::vector<std::string>& delimiters) {
        for (const std::string& d : delimiters) {
            const auto b = static_cast<unsigned char>(d[0]);
            if (group_[b] == 0) {
                groups_.emplace_back();
                group_[b] = static_cast<std::uint16_t>(groups_.size());
                if (groups_.size() <= kWide) wide_[groups_.size() - 1] = d[0];
            }
            groups_[group_[b] - 1].push_back(d);
        }
        for (std::size_t i = groups_.size(); i < kWide; ++i) wide_[i] = wide_[0];
        for (const auto& g : groups_) single_ = single_ && g.size() == 1 && g[0].size() == 1;
    }

    struct Cut {
        std::size_t at, length;  // at == npos: no delimiter left
    };

    // The earliest delimiter that starts at or after `from` and fits in the value.
    Cut next(std::string_view v, std::size_t from) const noexcept {
        for (;;) {
            const std::size_t j = stop(v, from);
            if (j == npos) return {npos, 0};
            if (single_) return {j, 1};
            if (const std::size_t len = matchAt(v, j)) return {j, len};
            from = j + 1;
        }
    }

private:
    static constexpr std::size_t kWide = 4;  // first bytes compared side by side

    // The first position at or after `from` whose byte starts a delimiter.
    std::size_t stop(std::string_view v, std::size_t from) const noexcept {
        const char* const h = v.data();
        const std::size_t n = v.size();
        if (groups_.empty()) return npos;
        if (groups_.size() == 1) {
            if (from >= n) return npos;
            const void* p = std::memchr(h + from, wide_[0], n - from);
            return p ? static_cast<std::size_t>(static_cast<const char*>(p) - h) : npos;
        }
        std::size_t j = from;
#if defined(__SSE2__)
        if (groups_.size() <= kWide) {
            const __m128i b0 = _mm_set1_epi8(wide_[0]), b1 = _mm_set1_epi8(wide_[1]);
            const __m128i b2 = _mm_set1_epi8(wide_[2]), b3 = _mm_set1_epi8(wide_[3]);
            for (; j + 16 <= n; j += 16) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + j));
                const __m128i hit =
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, b0), _mm_cmpeq_epi8(x, b1)),
                                 _mm_or_si128(_mm_cmpeq_epi8(x, b2), _mm_cmpeq_epi8(x, b3)));
                if (const int mask = _mm_movemask_epi8(hit)) {
                    return j + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
                }
            }
        }
#endif
        for (; j < n; ++j) {
            if (group_[static_cast<unsigned char>(h[j])] != 0) return j;
        }
        return npos;
    }

    // Length of the first delimiter in queue order that stands at j, or 0.
    std::size_t matchAt(std::string_view v, std::size_t j) const noexcept {
        for (const std::string& d : groups_[group_[static_cast<unsigned char>(v[j])] - 1]) {
            if (d.size() <= v.size() - j && sameChars(v.data() + j, d.data(), d.size())) {
                return d.size();
            }
        }
        return 0;
    }

    std::array<std::uint16_t, 256> group_{};  // 0: no delimiter starts with the byte
    std::vector<std::vector<std::string>> groups_;
    std::array<char, kWide> wide_{};  // the first bytes of the first groups
    bool single_ = true;              // every delimiter is one character
};

// Rows to reserve once `rows` are full and the split has reached offset `reached` of a
// value of `size` bytes: what the part split so far promises for the whole value, with
// an eighth to spare, so that an even value grows its rows once. Never less than half
// as many again (linear in total), never more than the rest of the value could cut.
std::size_t rowsToReserve(std::size_t rows, std::size_t reached, std::size_t size) noexcept {
    if (rows < 64) return 2 * rows + 16;
    const double promised = static_cast<double>(rows) * static_cast<double>(size) /
                            static_cast<double>(reached) * 1.125;
    const std::size_t most = rows + (size - reached) / 2 + 1;  // a character and a delimiter each
    return std::min(std::max(static_cast<std::size_t>(promised), rows + rows / 2), most);
}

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

// Each change below builds or edits the value first and releases the lines after: the
// text may be one of the lines, and a refused length must leave everything as it was.

void ZR_SYSTEM_STRING::Assign(std::string_view text) {
    VALUE.assign(text);
    DisposeLines();
}

std::string ZR_SYSTEM_STRING::Get() const {
    return std::string(VALUE.view());
}

void ZR_SYSTEM_STRING::Append(std::string_view text) {
    VALUE.append(text);
    DisposeLines();
}

void ZR_SYSTEM_STRING::AppendLine(std::string_view text) {
    VALUE.append({text, "\r\n"});
    DisposeLines();
}

void ZR_SYSTEM_STRING::AppendLine() {
    AppendLine(std::string_view());
}

void ZR_SYSTEM_STRING::Prepend(std::string_view text) {
    VALUE.prepend(text);
    DisposeLines();
}

void ZR_SYSTEM_STRING::InsertAt(std::string_view text, LONG position) {
    if (!VALUE.hasBlock()) return;  // nothing to insert into
    if (position < 1) position = 1;
    if (position > Length()) return Append(text);
    VALUE.insert(static_cast<std::size_t>(position) - 1, text);
    DisposeLines();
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
    if (step > 1) return rt::instring(text, VALUE.view(), step, 1);
    if (text.empty()) return 0;
    const std::size_t p = Finder(text).first(VALUE.view(), 0);
    return p == npos ? 0 : static_cast<LONG>(p + 1);
}

ZR_SYSTEM_STRING::LONG ZR_SYSTEM_STRING::LastIndexOf(std::string_view text) const {
    if (!VALUE.hasBlock() || text.empty()) return 0;
    // The last of the overlapping forward matches is the rightmost match.
    const std::size_t p = Finder(text).last(VALUE.view());
    return p == npos ? 0 : static_cast<LONG>(p + 1);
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
    if (isBlank(text)) return 0;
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

    // First pass: decide every occurrence over the value as it was, keeping where the
    // replaced ones start. `copied` is how far into the old value the new one has been
    // accounted for; before it the new value has `outLength` characters, the last being
    // `outLast`. That is the value an occurrence-at-a-time rewrite would see, so the
    // whole-word test looks at the same neighbours.
    const std::string_view v = VALUE.view();
    const std::size_t m = findText.size(), r = replacement.size();
    const Finder finder(findText);
    std::vector<std::uint32_t> replaced;  // offsets fit: a value's length is a LONG
    std::size_t copied = 0, from = 0, outLength = 0;
    char outLast = 0;
    LONG found = 0;
    for (std::size_t p; (p = finder.first(v, from)) != npos;) {
        bool skip = false;
        if (whole) {
            if (p > copied || outLength > 0) {
                const char before = p > copied ? v[p - 1] : outLast;
                skip = IsAlpha(std::string_view(&before, 1)) != 0;
            }
            if (!skip && p + m < v.size()) skip = IsAlpha(v.substr(p + m, 1)) != 0;
        }
        if (skip) {
            from = p + 1;
        } else {
            outLength += (p - copied) + r;
            if (outLength + (v.size() - p - m) > kLongest) [[unlikely]] {
                rt::checkedLength(outLength + (v.size() - p - m));  // refused before any change
            }
            if (r > 0) {
                outLast = replacement.back();
            } else if (p > copied) {
                outLast = v[p - 1];
            }
            replaced.push_back(static_cast<std::uint32_t>(p));
            copied = from = p + m;
        }
        ++found;
        if (limit != 0 && found == limit) break;
    }
    if (replaced.empty()) return;  // nothing changed: the lines stay

    // Second pass: the new value, written once into a block of its final length. The
    // old block (which the replacement may point into) goes only after.
    VALUE.assignFilled(outLength + (v.size() - copied), [&](char* out) {
        std::size_t at = 0;
        for (const std::uint32_t p : replaced) {
            rt::DynString::copyChars(out, v.substr(at, p - at));
            out += p - at;
            rt::DynString::copyChars(out, replacement);
            out += r;
            at = p + m;
        }
        rt::DynString::copyChars(out, v.substr(at));
    });
    DisposeLines();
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
    if (!VALUE.hasBlock() || isBlank(VALUE.view())) return;
    const Cutter cutter(delims);
    const std::string_view v = VALUE.view();

    // The lines queue is refilled in place: row k's old block is kept when line k has
    // its length and replaced otherwise, so the old lines go in the same walk that
    // writes the new ones; the rows left over are dropped from the end.
    if (!LINES) LINES = std::make_unique<rt::Queue<LinesQueue>>();
    rt::Queue<LinesQueue>& lines = *LINES;
    const LONG old = lines.records();
    LONG n = 0;
    std::size_t reserved = static_cast<std::size_t>(old);
    const auto add = [&](std::string_view line, std::size_t reached) {
        if (n < old) {
            rt::DynString::copyChars(lines.row(n + 1).LINE.overwrite(line.size()), line);
        } else {
            if (static_cast<std::size_t>(n) == reserved) {
                reserved = rowsToReserve(reserved, reached, v.size());
                lines.reserve(reserved);
            }
            lines.emplace().LINE.assign(line);
        }
        ++n;
    };
    try {
        std::size_t start = 0;
        for (;;) {
            const Cutter::Cut cut = cutter.next(v, start);
            if (cut.at == npos) {
                add(v.substr(start), v.size());  // the remainder, even if blank
                break;
            }
            const std::string_view segment = v.substr(start, cut.at - start);
            start = cut.at + cut.length;
            if (!isBlank(segment)) add(segment, start);
            if (start >= v.size()) break;  // a trailing delimiter gives no empty last line
        }
    } catch (...) {
        DisposeLines();  // no half-made lines
        throw;
    }
    if (n < old / 4) {
        // Far fewer lines than before: a fresh queue, so the rows of a long split are
        // not kept for a short one.
        auto fresh = std::make_unique<rt::Queue<LinesQueue>>();
        fresh->reserve(static_cast<std::size_t>(n));
        for (LONG k = 1; k <= n; ++k) fresh->push(std::move(lines.row(k)));
        LINES = std::move(fresh);
        return;
    }
    for (LONG k = old; k > n; --k) {
        lines.row(k).LINE.reset();
        lines.get(k);
        lines.del();
    }
    lines.buffer = {};
}

ZR_SYSTEM_STRING::LONG ZR_SYSTEM_STRING::Records() const {
    return LINES ? LINES->records() : 0;
}

std::string ZR_SYSTEM_STRING::GetLine(LONG n) const {
    if (!LINES || n < 1 || n > LINES->records()) return {};
    return std::string(LINES->row(n).LINE.view());
}

void ZR_SYSTEM_STRING::AssignToLine(std::string_view text, LONG n) {
    if (!LINES || n < 1 || n > LINES->records()) return;
    LINES->row(n).LINE.assign(text);  // a new block first: text may be this line or another
}

std::string ZR_SYSTEM_STRING::GetAllLines(std::optional<std::string_view> delimiter) const {
    if (!LINES) return {};
    const std::string_view delim =
        !delimiter.has_value() || isBlank(*delimiter) ? std::string_view(" ") : *delimiter;
    std::string result;
    const LONG n = LINES->records();
    std::size_t total = 0;
    for (LONG k = 1; k <= n; ++k) {
        total += static_cast<std::size_t>(LINES->row(k).LINE.length()) + delim.size();
    }
    result.reserve(total);
    for (LONG k = 1; k <= n; ++k) {
        if (k > 1) {
            result.resize(rt::clip(result).size());
            result.append(delim);
        }
        result.append(rt::clip(LINES->row(k).LINE.view()));
    }
    return result;
}
