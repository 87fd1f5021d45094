// ZR_SYSTEM_STRING against plain std::string / std::string_view code doing the same
// work. Cases come in pairs, BM_<Case>_Sorvane and BM_<Case>_Ref, and each Sorvane
// case first checks that it computes what its reference computes, so that the pair
// measures one piece of work. The references are what a careful programmer writes
// with the standard library: find loops, out-of-place rewrites, reserve where the
// size is known.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/queue.h"
#include "platform/runtime/fixed_string.h"
#include "string/zr_system_string.h"

namespace {

// The generators below add whole pieces until they reach at least this many bytes, so a text can
// end slightly above it. The byte counters therefore use the real size of the text and not this
// constant.
constexpr std::size_t kMegabyte = 1 << 20;
constexpr std::size_t kLines = 100'000;
constexpr std::size_t npos = std::string_view::npos;

// ---- data ---------------------------------------------------------------------------

std::string piece(std::mt19937& rng) {
    // The letters are drawn as int and cast back because std::uniform_int_distribution is not
    // defined for char.
    std::uniform_int_distribution<int> length(6, 14), letter('a', 'z');
    std::string s(static_cast<std::size_t>(length(rng)), ' ');
    for (char& c : s) c = static_cast<char>(letter(rng));
    return s;
}

// About 10-character pieces, each followed by one of the delimiters.
std::string pieces(std::size_t bytes, const std::vector<std::string_view>& delimiters) {
    // The fixed seed gives the same text on every call with the same arguments, so both cases of a
    // pair split identical input although each builds its own copy.
    std::mt19937 rng(42);
    std::uniform_int_distribution<std::size_t> which(0, delimiters.size() - 1);
    std::string s;
    // The loop stops after the piece that crosses `bytes`: at most 14 letters and a delimiter are
    // added to a string one byte short of it. The 32 spare bytes cover that for short delimiters,
    // so the string never reallocates while it is filled.
    s.reserve(bytes + 32);
    while (s.size() < bytes) {
        s += piece(rng);
        s += delimiters[which(rng)];
    }
    return s;
}

// Words with "fox" standing alone and inside longer words; no "hound", no "needle".
const std::string& prose() {
    // Built on the first call and kept until the program ends. Callers share it by reference, and
    // anyone who rewrites it has to take a copy first.
    static const std::string text = [] {
        static constexpr std::string_view kWords[] = {
            "the", "quick", "brown", "fox",     "jumped", "over", "lazy", "dog",
            "and", "foxes", "a",     "firefox", "fox",    "ran",  "away", "river"};
        std::mt19937 rng(7);
        std::uniform_int_distribution<std::size_t> which(0, std::size(kWords) - 1);
        std::string s;
        // The longest word, "firefox", and its space add 8 bytes to a text of at most kMegabyte -
        // 1, so 16 spare bytes are enough.
        s.reserve(kMegabyte + 16);
        while (s.size() < kMegabyte) {
            s += kWords[which(rng)];
            s += ' ';
        }
        return s;
    }();
    return text;
}

// 10^5 lines of about 10 characters, a quarter of them with trailing spaces.
const std::vector<std::string>& lineTexts() {
    static const std::vector<std::string> lines = [] {
        std::mt19937 rng(11);
        std::vector<std::string> v;
        v.reserve(kLines);
        for (std::size_t i = 0; i < kLines; ++i) {
            v.push_back(piece(rng));
            if (i % 4 == 0) v.back() += "  ";
        }
        return v;
    }();
    return lines;
}

// ---- references ---------------------------------------------------------------------

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// An empty view counts as blank too, since the search finds nothing in it. Two delimiters in a row
// therefore give a segment that `splitRef` drops.
bool isBlank(std::string_view s) {
    return s.find_first_not_of(' ') == npos;
}
// Returns a view without the trailing blanks that still points into the caller's text. For "ab  "
// the last non-blank is at 1, so the length is 2; with blanks only, or nothing at all, the length
// is 0.
std::string_view clip(std::string_view s) {
    const std::size_t last = s.find_last_not_of(' ');
    return s.substr(0, last == npos ? 0 : last + 1);
}

// Cuts at any single-character delimiter of `set`; blank segments between delimiters
// are dropped, a trailing delimiter gives no empty last line. One delimiter is found
// with memchr, several with a table of the delimiter bytes.
std::vector<std::string> splitRef(std::string_view v, std::string_view set) {
    std::array<bool, 256> isDelimiter{};
    // The cast matters where char is signed: a byte of 0x80 or more would otherwise give a
    // negative index.
    for (char c : set) isDelimiter[static_cast<unsigned char>(c)] = true;
    const auto next = [&](std::size_t from) -> std::size_t {
        if (set.size() == 1) return v.find(set[0], from);
        for (std::size_t i = from; i < v.size(); ++i) {
            if (isDelimiter[static_cast<unsigned char>(v[i])]) return i;
        }
        return npos;
    };
    std::vector<std::string> lines;
    std::size_t start = 0;
    // For "a, ,b," the cuts are at 1, 3 and 5: "a" is kept, " " is dropped, "b" is kept, and
    // `start` becomes 6, the size, which ends the loop without an empty last line.
    while (start < v.size()) {
        const std::size_t p = next(start);
        // The rest after the last delimiter is stored without the blank test, so "a, " gives "a"
        // and then " ".
        if (p == npos) {
            lines.emplace_back(v.substr(start));
            break;
        }
        const std::string_view segment = v.substr(start, p - start);
        if (!isBlank(segment)) lines.emplace_back(segment);
        start = p + 1;
    }
    return lines;
}

// Replaces every occurrence, or every whole-word occurrence, rewriting out of place.
void replaceRef(std::string& s, std::string_view find, std::string_view by, bool whole) {
    // `copied` marks how much of `s` is already in `out`, and `from` is where the next search
    // starts. They separate only when a whole-word match is turned down.
    std::string out;
    // The extra quarter is an estimate of the growth from a longer replacement. If it is too
    // small, the appends simply reallocate.
    out.reserve(s.size() + s.size() / 4);
    std::size_t copied = 0, from = 0;
    bool replaced = false;
    // `find` must not be empty, because the search moves on by its length after each replacement.
    for (std::size_t p; (p = s.find(find, from)) != npos;) {
        const std::size_t end = p + find.size();
        // Only a letter on either side makes the match part of a longer word. "firefox" fails on
        // the 'e' before it and "foxes" on the 'e' after it, while digits, punctuation and the
        // ends of the text count as word limits.
        if (whole && ((p > 0 && isLetter(s[p - 1])) || (end < s.size() && isLetter(s[end])))) {
            // Going on one character later, not at `end`, keeps overlapping candidates in play.
            // `copied` stays where it was, so the skipped text goes out with the next append.
            from = p + 1;
            continue;
        }
        out.append(s, copied, p - copied);
        out.append(by);
        copied = from = end;
        replaced = true;
    }
    // With nothing replaced, `s` keeps its own buffer and `out` is thrown away.
    if (!replaced) return;
    // Adds the text after the last match. If the match ended the string, `copied` equals the size,
    // which append accepts and takes as nothing.
    out.append(s, copied);
    s.swap(out);
}

// Joins the lines with trailing blanks removed from each. `total` counts the unclipped lengths and
// one delimiter per line, one more than is used, so it is an upper bound and the single reserve is
// enough.
std::string joinRef(const std::vector<std::string>& lines, std::string_view delimiter) {
    std::size_t total = 0;
    for (const std::string& line : lines) total += line.size() + delimiter.size();
    std::string out;
    out.reserve(total);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k > 0) {
            // The lines are clipped already, so the blanks removed here come from the delimiter
            // itself after an empty line. With ", " and the lines "a", "", "b", the text "a, "
            // shrinks to "a," before the next delimiter, and the result is "a,, b".
            out.resize(clip(out).size());
            out += delimiter;
        }
        out += clip(lines[k]);
    }
    return out;
}

// ---- helpers ------------------------------------------------------------------------

// A text whose content the compiler cannot see, as a caller's argument would be: a
// reference must not get a search specialised for a literal the class never sees.
std::string_view opaque(std::string_view s) {
    benchmark::DoNotOptimize(s);
    return s;
}

// The record type of the queue that the three-delimiter case passes to Split.
struct Delimiter {
    rt::FixedString<8> S;
};

// Each delimiter is put into the queue's buffer first and then added as a record, so the
// assignment has to come before `add`.
rt::Queue<Delimiter> delimiterQueue(const std::vector<std::string_view>& delimiters) {
    rt::Queue<Delimiter> q;
    for (std::string_view d : delimiters) {
        q.buffer.S = d;
        q.add();
    }
    return q;
}

// The counts are compared first, so no line past the end is asked for. GetLine numbers lines from
// 1 and the vector from 0, hence k + 1.
bool sameLines(const ZR_SYSTEM_STRING& s, const std::vector<std::string>& expected) {
    if (s.Records() != static_cast<rt::LONG>(expected.size())) return false;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        if (s.GetLine(static_cast<rt::LONG>(k + 1)) != expected[k]) return false;
    }
    return true;
}

// Returns void so that a case can leave with `return differs(state)` before its timing loop. The
// run then shows an error in place of a time for work that does not match.
void differs(benchmark::State& state) {
    state.SkipWithError("result differs from the reference");
}

// ---- Split on one delimiter and on three --------------------------------------------

const std::vector<std::string_view> kOne = {","};
// The Split3 cases repeat these delimiters as the string ",;|" for `splitRef`. Change both
// together, or the check before the loop fails.
const std::vector<std::string_view> kThree = {",", ";", "|"};

// The first Split, outside the timing, feeds the check against `splitRef`. The loop then splits
// the same object again and again, so it relies on Split leaving the assigned value as it was.
void BM_Split1_Sorvane(benchmark::State& state) {
    const std::string value = pieces(kMegabyte, kOne);
    ZR_SYSTEM_STRING s;
    s.Assign(value);
    s.Split(",");
    if (!sameLines(s, splitRef(value, ","))) return differs(state);
    for (auto _ : state) {
        s.Split(",");
        benchmark::DoNotOptimize(s.LINES.get());
    }
    // Counts the real length of the text once per iteration. The product is unsigned because of
    // size(), and the counter takes a signed 64-bit number, hence the cast.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * value.size()));
}

// `splitRef` builds a new vector on every pass, and assigning it frees the previous one, so the
// time includes creating and destroying all the lines.
void BM_Split1_Ref(benchmark::State& state) {
    const std::string value = pieces(kMegabyte, kOne);
    const std::string_view set = opaque(",");
    std::vector<std::string> lines;
    for (auto _ : state) {
        lines = splitRef(value, set);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * value.size()));
}

void BM_Split3_Sorvane(benchmark::State& state) {
    const std::string value = pieces(kMegabyte, kThree);
    // The queue is filled once, before the loop, so only Split itself is timed.
    const rt::Queue<Delimiter> delimiters = delimiterQueue(kThree);
    ZR_SYSTEM_STRING s;
    s.Assign(value);
    s.Split(delimiters);
    if (!sameLines(s, splitRef(value, ",;|"))) return differs(state);
    for (auto _ : state) {
        s.Split(delimiters);
        benchmark::DoNotOptimize(s.LINES.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * value.size()));
}

void BM_Split3_Ref(benchmark::State& state) {
    const std::string value = pieces(kMegabyte, kThree);
    // With three delimiters `splitRef` takes its table path, whereas the one-delimiter case goes
    // through the library's find.
    const std::string_view set = opaque(",;|");
    std::vector<std::string> lines;
    for (auto _ : state) {
        lines = splitRef(value, set);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * value.size()));
}

// ---- Replace and ReplaceWord: there and back, so the value stays the same -----------

template <bool kWhole>
void runReplaceSorvane(benchmark::State& state) {
    // Both directions are checked before the timing: "fox" to "hound" against `replaceRef`, then
    // back against the original text. The way back restores it exactly because the prose holds no
    // "hound" of its own.
    ZR_SYSTEM_STRING s;
    s.Assign(prose());
    std::string expected = prose();
    replaceRef(expected, "fox", "hound", kWhole);
    // The third argument stays unset; the fourth selects whole words with 1 and every occurrence
    // with 0, in step with `kWhole`.
    s.Replace("fox", "hound", std::nullopt, kWhole ? 1 : 0);
    if (s.Get() != expected) return differs(state);
    s.Replace("hound", "fox", std::nullopt, kWhole ? 1 : 0);
    if (s.Get() != prose()) return differs(state);
    for (auto _ : state) {
        // The choice is made at compile time, so the timed loop has no branch for it. Each pass
        // ends with the text it began with, which keeps the iterations equal.
        if constexpr (kWhole) {
            s.ReplaceWord("fox", "hound");
            s.ReplaceWord("hound", "fox");
        } else {
            s.Replace("fox", "hound");
            s.Replace("hound", "fox");
        }
        benchmark::DoNotOptimize(s.VALUE.view().data());
    }
    // The factor 2 stands for the two replacements of a pass. Both are counted at the length of
    // the original text, although the second one reads the longer text with "hound" in it; the
    // reference counts the same way.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * prose().size()));
}

// Works on a copy, because `replaceRef` changes its argument and the prose is shared by the other
// cases.
template <bool kWhole>
void runReplaceRef(benchmark::State& state) {
    std::string s = prose();
    const std::string_view fox = opaque("fox"), hound = opaque("hound");
    for (auto _ : state) {
        replaceRef(s, fox, hound, kWhole);
        replaceRef(s, hound, fox, kWhole);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * prose().size()));
}

// BENCHMARK names a case after the function it is given, so the template instances are wrapped in
// plain functions.
void BM_Replace_Sorvane(benchmark::State& state) {
    runReplaceSorvane<false>(state);
}
void BM_Replace_Ref(benchmark::State& state) {
    runReplaceRef<false>(state);
}
void BM_ReplaceWord_Sorvane(benchmark::State& state) {
    runReplaceSorvane<true>(state);
}
void BM_ReplaceWord_Ref(benchmark::State& state) {
    runReplaceRef<true>(state);
}

// ---- IndexOf and LastIndexOf: the one occurrence is at the far end of the scan ------

const std::string& needleLast() {
    // The prose has no "needle", so the only match starts at offset prose().size() and a forward
    // search has to read everything before it.
    static const std::string s = prose() + "needle";
    return s;
}
// The mirror of `needleLast`: the only match is at offset 0, so a search from the end has to cross
// the whole prose.
const std::string& needleFirst() {
    static const std::string s = "needle " + prose();
    return s;
}

void BM_IndexOf_Sorvane(benchmark::State& state) {
    ZR_SYSTEM_STRING s;
    s.Assign(needleLast());
    // IndexOf counts positions from 1, so the std offset prose().size() is expected as one more.
    if (s.IndexOf("needle", 1) != static_cast<rt::LONG>(prose().size() + 1)) return differs(state);
    for (auto _ : state) benchmark::DoNotOptimize(s.IndexOf("needle", 1));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * needleLast().size()));
}

void BM_IndexOf_Ref(benchmark::State& state) {
    const std::string_view v = needleLast(), needle = opaque("needle");
    for (auto _ : state) benchmark::DoNotOptimize(v.find(needle));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * v.size()));
}

void BM_LastIndexOf_Sorvane(benchmark::State& state) {
    ZR_SYSTEM_STRING s;
    s.Assign(needleFirst());
    // Position 1 here is offset 0 in the std::string_view search.
    if (s.LastIndexOf("needle") != 1) return differs(state);
    for (auto _ : state) benchmark::DoNotOptimize(s.LastIndexOf("needle"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * needleFirst().size()));
}

void BM_LastIndexOf_Ref(benchmark::State& state) {
    const std::string_view v = needleFirst(), needle = opaque("needle");
    for (auto _ : state) benchmark::DoNotOptimize(v.rfind(needle));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * v.size()));
}

// ---- GetAllLines of 10^5 lines --------------------------------------------------------

void BM_GetAllLines_Sorvane(benchmark::State& state) {
    // Every line, the last one included, is followed by "\r\n". The check below therefore also
    // needs Split to add no empty line after the final delimiter.
    std::string value;
    for (const std::string& line : lineTexts()) value += line + "\r\n";
    ZR_SYSTEM_STRING s;
    s.Assign(value);
    s.Split("\r\n");
    if (!sameLines(s, lineTexts()) || s.GetAllLines(",") != joinRef(lineTexts(), ",")) {
        return differs(state);
    }
    for (auto _ : state) {
        // The joined string is created and destroyed inside the loop, so its allocation is part of
        // the time in both cases of the pair.
        std::string all = s.GetAllLines(",");
        benchmark::DoNotOptimize(all.data());
    }
    // The rate is given in lines, not bytes, since the number of lines is fixed at kLines.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLines));
}

void BM_GetAllLines_Ref(benchmark::State& state) {
    const std::vector<std::string>& lines = lineTexts();
    const std::string_view comma = opaque(",");
    for (auto _ : state) {
        std::string all = joinRef(lines, comma);
        benchmark::DoNotOptimize(all.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLines));
}

// ---- appends of short pieces; the argument is the number of appends -------------------

constexpr std::string_view kPieces[] = {"alpha ", "be, ", "gamma;", "delta  "};

// A new object in each iteration means that growth from empty is part of what is measured.
void BM_Append_Sorvane(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        ZR_SYSTEM_STRING s;
        // The four pieces have 6, 4, 6 and 7 characters, 23 per round, so 10,000 appends build a
        // text of 57,500 characters.
        for (std::size_t i = 0; i < n; ++i) s.Append(kPieces[i % std::size(kPieces)]);
        benchmark::DoNotOptimize(s.VALUE.view().data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void BM_Append_Ref(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        // There is no reserve here, so the reference pays for its own growth as the other case
        // does.
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += kPieces[i % std::size(kPieces)];
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

}  // namespace

// The unit only sets how times are printed. Both cases of a pair use the same one so that their
// rows can be compared directly.
BENCHMARK(BM_Split1_Sorvane)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Split1_Ref)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Split3_Sorvane)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Split3_Ref)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Replace_Sorvane)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Replace_Ref)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceWord_Sorvane)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceWord_Ref)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexOf_Sorvane)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexOf_Ref)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LastIndexOf_Sorvane)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LastIndexOf_Ref)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetAllLines_Sorvane)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetAllLines_Ref)->Unit(benchmark::kMillisecond);
// 10^4 is the case; 10^3 and 10^5 show how the cost grows with the number of appends.
BENCHMARK(BM_Append_Sorvane)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
// The arguments must match those of the case above, or the rows of the pair no longer line up.
BENCHMARK(BM_Append_Ref)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
