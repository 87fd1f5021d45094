// ZR_SYSTEM_STRING beside Abseil and plain std:: loops, measured in paired rounds.
//
// Each workload has cases that do the same work on the same input: ours first, then
// Abseil's where it has one, a plain std:: loop, and a C-library floor (a memchr walk
// over the same input, or memmem for a search). Every case's result is checked equal to
// ours before anything is timed.
//
// Timing: 40 rounds; in each round every case of a workload runs for about 20 ms, a
// different case first each round, and the round gives one ratio ours / peer per peer.
// A workload's line shows the median of those ratios with the 10th to 90th percentile
// range. A load change on the machine hits both sides of one round alike, so the
// ratios hold still where absolute times drift.
//
// Options: --rounds N, --ms M (slice length), --only TEXT (workloads whose id contains
// TEXT). Any --benchmark_* option runs the same cases as plain Google Benchmark cases
// instead, one at a time, which is the form to profile.
#include <benchmark/benchmark.h>

#include <absl/strings/str_cat.h>
#include <absl/strings/str_replace.h>
#include <absl/strings/str_split.h>
#include <absl/strings/string_view.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/fixed_string.h"
#include "platform/runtime/queue.h"
#include "string/zr_system_string.h"

namespace {

using LONG = rt::LONG;
// 2^20 = 1,048,576 bytes. The generators below stop at the first whole piece that reaches this
// size, so the inputs run slightly over it.
constexpr std::size_t kMegabyte = 1 << 20;
constexpr std::size_t npos = std::string_view::npos;

// ---- inputs --------------------------------------------------------------------------

std::string letters(std::mt19937& rng, int from, int to) {
    // The letter distribution draws int because the standard does not allow char as its result
    // type. Every value lies between 'a' and 'z', so the cast back to char loses nothing.
    std::uniform_int_distribution<int> length(from, to), letter('a', 'z');
    std::string s(static_cast<std::size_t>(length(rng)), ' ');
    for (char& c : s) c = static_cast<char>(letter(rng));
    return s;
}

// Pieces of 16 to 32 letters (24 on average), each followed by one of the delimiters.
std::string pieces(const std::vector<std::string_view>& delimiters) {
    // The fixed seed makes the input the same from run to run, so figures from two runs with the
    // same standard library can be compared.
    std::mt19937 rng(42);
    std::uniform_int_distribution<std::size_t> which(0, delimiters.size() - 1);
    std::string s;
    // The last pass starts below one megabyte and adds at most 32 letters and a delimiter, so with
    // one-character delimiters the spare 64 bytes prevent any reallocation.
    s.reserve(kMegabyte + 64);
    while (s.size() < kMegabyte) {
        s += letters(rng, 16, 32);
        s += delimiters[which(rng)];
    }
    return s;
}

// Words with "fox" about once per 42 bytes, one in eight of them inside a longer word.
// No word holds "wolf" or "needle".
const std::string& prose() {
    // Built once on the first call and then shared by reference. A case that changes the text must
    // therefore work on its own copy, as the replace cases do.
    static const std::string text = [] {
        static constexpr std::string_view kWords[] = {
            "the", "quick", "brown", "jumped", "over",   "lazy",  "dog",  "and",    "a",
            "ran", "away",  "river", "under",  "bridge", "stone", "cold", "morning"};
        // Seven plain entries and one "firefox" make the one-in-eight share. A plain replace turns
        // "firefox" into "firewolf", while a whole-word replace must leave it, because an 'e'
        // stands before the match.
        static constexpr std::string_view kFoxes[] = {"fox", "fox", "fox", "fox",
                                                      "fox", "fox", "fox", "firefox"};
        std::mt19937 rng(7);
        std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
        std::uniform_int_distribution<std::size_t> fox(0, std::size(kFoxes) - 1);
        std::uniform_int_distribution<int> gap(2, 8);
        std::string s;
        s.reserve(kMegabyte + 64);
        while (s.size() < kMegabyte) {
            for (int n = gap(rng); n > 0; --n) {
                s += kWords[word(rng)];
                s += ' ';
            }
            s += kFoxes[fox(rng)];
            s += ' ';
        }
        return s;
    }();
    return text;
}

// 10^5 lines of 6 to 14 letters, a quarter of them with two trailing spaces.
const std::vector<std::string>& lineTexts() {
    static const std::vector<std::string> lines = [] {
        std::mt19937 rng(11);
        std::vector<std::string> v;
        for (std::size_t i = 0; i < 100'000; ++i) {
            v.push_back(letters(rng, 6, 14));
            // The trailing blanks give the join cases something to clip: "abcdef  " has to come
            // out as "abcdef" before the delimiter.
            if (i % 4 == 0) v.back() += "  ";
        }
        return v;
    }();
    return lines;
}

// ---- plain std:: references ----------------------------------------------------------

bool isLetter(char c) {
    // Plain ASCII ranges, independent of the locale. A byte above 127 is not a letter, whether
    // char is signed or not.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isBlank(std::string_view s) {
    // An empty text counts as blank too, since the search then finds nothing. That is how splitStd
    // drops the segment between two adjacent delimiters.
    return s.find_first_not_of(' ') == npos;
}
std::string_view clip(std::string_view s) {
    // For "ab  " the last non-blank is at 1, which gives a length of 2. A text that is empty or
    // all blanks gives npos, and without the test below npos + 1 would only come out right by
    // wrapping to 0.
    const std::size_t last = s.find_last_not_of(' ');
    return s.substr(0, last == npos ? 0 : last + 1);
}

// Cuts at any single-character delimiter of `set`; blank segments between delimiters
// are dropped, a trailing delimiter gives no empty last line.
std::vector<std::string> splitStd(std::string_view v, std::string_view set) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // When the text ends in a delimiter, start equals the size after the last cut and the loop
    // ends, so "a,b," gives two lines.
    while (start < v.size()) {
        // A single delimiter takes the one-character find, so the plain loop is not slowed by the
        // set search where no set is needed.
        const std::size_t p = set.size() == 1 ? v.find(set[0], start) : v.find_first_of(set, start);
        if (p == npos) {
            // The rest after the last delimiter is kept even when it is blank: "a, " gives "a" and
            // " ". The blank test applies only to segments that a delimiter closes.
            lines.emplace_back(v.substr(start));
            break;
        }
        const std::string_view segment = v.substr(start, p - start);
        if (!isBlank(segment)) lines.emplace_back(segment);
        start = p + 1;
    }
    return lines;
}

// Replaces every occurrence, or every whole-word occurrence, out of place.
void replaceStd(std::string& s, std::string_view find, std::string_view by, bool whole) {
    std::string out;
    out.reserve(s.size());
    // copied marks how much of s has already gone into out, and from marks where the next search
    // starts. They part when a match is rejected: from moves on while copied stays, so the skipped
    // text goes out with the next append.
    std::size_t copied = 0, from = 0;
    bool replaced = false;
    // find must hold at least one character, because an accepted match moves both positions on by
    // its length.
    for (std::size_t p; (p = s.find(find, from)) != npos;) {
        const std::size_t end = p + find.size();
        // The character before a match is judged in the text as replaced so far. Replacing whole
        // words "." by "b" in ".." accepts the first dot, then sees that 'b' before the second one
        // and rejects it, which gives "b.". At the very start a blank stands in, so a match there
        // can be a whole word.
        const char before = p > copied ? s[p - 1] : out.empty() ? ' ' : out.back();
        if (whole && (isLetter(before) || (end < s.size() && isLetter(s[end])))) {
            // Moves on by one character, not by the whole match, so that an occurrence overlapping
            // the rejected one is still tried.
            from = p + 1;
            continue;
        }
        out.append(s, copied, p - copied);
        out.append(by);
        copied = from = end;
        replaced = true;
    }
    // Without a match s keeps its text and its buffer, and out is dropped.
    if (!replaced) return;
    out.append(s, copied);
    s.swap(out);
}

std::string joinStd(const std::vector<std::string>& lines, std::string_view delimiter) {
    std::size_t total = 0;
    // An upper bound: it counts the blanks that clip removes and one delimiter too many. The
    // appends below therefore never have to grow the buffer.
    for (const std::string& line : lines) total += line.size() + delimiter.size();
    std::string out;
    out.reserve(total);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k > 0) {
            // Clips everything joined so far, not just the previous line, so a delimiter's own
            // trailing blank can go as well. Lines "a", "", "b" joined by ", " give "a,, b": the
            // blank after the first comma is cut before the second delimiter is added.
            out.resize(clip(out).size());
            out += delimiter;
        }
        out += clip(lines[k]);
    }
    return out;
}

// The floor under a scan: memchr stopping at every occurrence of `c`.
std::size_t memchrWalk(std::string_view v, char c) {
    // The count goes back to the caller, which passes it to DoNotOptimize. Without a use of the
    // result the compiler could drop the walk.
    std::size_t hits = 0;
    const char* p = v.data();
    const char* const end = p + v.size();
    // An empty text never enters the loop, so memchr is not called with its data pointer.
    while (p < end) {
        const void* q = std::memchr(p, c, static_cast<std::size_t>(end - p));
        if (!q) break;
        ++hits;
        p = static_cast<const char*>(q) + 1;
    }
    return hits;
}

// ---- helpers ---------------------------------------------------------------------------

// A text the compiler cannot see into, as a caller's argument would be.
std::string_view opaque(std::string_view s) {
    // The barrier makes the compiler assume that the pointer and length may have changed. It then
    // cannot specialise a search for the literal's length or characters.
    benchmark::DoNotOptimize(s);
    return s;
}
absl::string_view toAbsl(std::string_view s) {
    // Built from pointer and length, which works whether absl::string_view is its own type or
    // another name for the std one. Nothing is copied, so the text must outlive the view.
    return {s.data(), s.size()};
}

// A result as one text: the lines joined with a separator no line holds, and the count.
std::string digest(const std::vector<std::string>& lines) {
    // The count in front and a separator after every line keep different splits apart: "ab" as one
    // line gives "1:ab" and a separator, while "a" and "b" start with "2:".
    std::string out = std::to_string(lines.size()) + ":";
    for (const std::string& l : lines) (out += l) += '\x1f';
    return out;
}
std::string digest(const ZR_SYSTEM_STRING& s) {
    std::vector<std::string> lines;
    // Lines are numbered from 1 up to and including Records().
    for (LONG k = 1; k <= s.Records(); ++k) lines.push_back(s.GetLine(k));
    return digest(lines);
}

// The peers' counterpart to getEvery: one std::string is made per line, so both sides pay for
// handing out every line. The barrier on the data pointer keeps the unused copies from being
// removed.
void copyEvery(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
        std::string copy = l;
        benchmark::DoNotOptimize(copy.data());
    }
}
void getEvery(const ZR_SYSTEM_STRING& s) {
    const LONG n = s.Records();
    for (LONG k = 1; k <= n; ++k) {
        std::string line = s.GetLine(k);
        benchmark::DoNotOptimize(line.data());
    }
}

struct Delimiter {
    rt::FixedString<8> S;
};

// ---- workloads -------------------------------------------------------------------------

struct Case {
    const char* peer;                     // "ours", "absl", "std", "memchr", "memmem"
    std::function<void()> run;            // one unit of work
    std::function<std::string()> result;  // what the unit computes; none for a floor
};

// The order of cases carries meaning: resultsAgree takes cases[0] as the expected result, and
// measure uses its time as the numerator of every ratio. The id is what --only searches and the
// first part of a Google Benchmark name.
struct Workload {
    const char* id;
    const char* title;
    std::vector<Case> cases;  // ours first
};

// Everything the cases read and write, kept alive for the whole run.
struct Fixture {
    std::string comma = pieces({","});
    std::string three = pieces({",", ";", " "});
    rt::Queue<Delimiter> threeQueue;
    // The needle sits 64 bytes before the end, so a forward search has to pass nearly the whole
    // text. needleFirst mirrors this for backward searches, with the needle at offset 64.
    std::string needleLast =
        prose().substr(0, prose().size() - 64) + "needle" + prose().substr(prose().size() - 64);
    std::string needleFirst = prose().substr(0, 64) + "needle" + prose().substr(64);
    std::string joined;

    // split1, split1Alone and split1Fresh are separate objects, so the lines one workload leaves
    // behind do not become the starting state of another.
    ZR_SYSTEM_STRING split1, split1Alone, split1Fresh, split3, replace, replaceWord, indexOf,
        lastIndexOf, allLines;
    std::vector<std::string> absl1, std1, absl1Alone, std1Alone, absl1Fresh, std1Fresh, absl3, std3;
    std::string copy;
    // These start from the same text that the constructor assigns to replace and replaceWord, so
    // all sides of a replace workload begin alike.
    std::string abslReplace = prose(), stdReplace = prose(), stdReplaceWord = prose();
    std::string abslAppend, stdAppend, reallocAppend;
    std::size_t oursAt = 0, abslAt = 0, stdAt = 0, memmemAt = 0;

    Fixture() {
        for (std::string_view d : {",", ";", " "}) {
            threeQueue.buffer.S = d;
            threeQueue.add();
        }
        // joined serves twice: it is the text that allLines is split from, and the input of that
        // workload's memchr floor, which stops at the '\r' of each line.
        for (const std::string& line : lineTexts()) joined += line + "\r\n";
        split1.Assign(comma);
        split1Alone.Assign(comma);
        split3.Assign(three);
        replace.Assign(prose());
        replaceWord.Assign(prose());
        indexOf.Assign(needleLast);
        lastIndexOf.Assign(needleFirst);
        allLines.Assign(joined);
        allLines.Split("\r\n");
    }
};

// Four pieces of exactly 8 bytes, so 100,000 appends give 800,000 bytes. None of them ends in a
// blank, so clipping the text before an append would lose nothing.
constexpr std::string_view kEight[] = {"alpha, b", "eta; gam", "ma delta", " epsilon"};
constexpr std::size_t kAppends = 100'000;

// The pieces as texts the compiler cannot see into, made so once per unit: a barrier
// at every append would cost as much as a short append itself.
std::array<std::string_view, 4> eight() {
    std::array<std::string_view, 4> e;
    std::copy(std::begin(kEight), std::end(kEight), e.begin());
    benchmark::DoNotOptimize(e);
    return e;
}

std::vector<Workload> workloads(Fixture& st) {
    const auto fox = [] { return opaque("fox"); };
    const auto wolf = [] { return opaque("wolf"); };
    // Replaces once, in a fresh copy. The timed units go to "wolf" and back, so their text ends as
    // it began and would look equal even if nothing had been replaced.
    const auto replaced = [&](bool whole) {
        std::string s = prose();
        replaceStd(s, "fox", "wolf", whole);
        return s;
    };
    const auto position = [&](std::size_t p) { return std::to_string(p); };

    std::vector<Workload> w;
    w.push_back({"split1_lines",
                 "Split on \",\" of 24-byte pieces, then GetLine of every line",
                 {{"ours",
                   [&] {
                       // Assigned once in the Fixture constructor and split again in every unit,
                       // so from the second unit on the object still holds the lines of the split
                       // before. split1_fresh measures the other situation.
                       st.split1.Split(opaque(","));
                       getEvery(st.split1);
                   },
                   [&] { return digest(st.split1); }},
                  {"absl",
                   [&] {
                       // SkipWhitespace drops blank pieces as splitStd does. It also drops the
                       // empty piece after the comma that ends the input, which would otherwise
                       // add a line and make the digests differ.
                       st.absl1 = absl::StrSplit(toAbsl(st.comma), ',', absl::SkipWhitespace());
                       copyEvery(st.absl1);
                   },
                   [&] { return digest(st.absl1); }},
                  {"std",
                   [&] {
                       st.std1 = splitStd(st.comma, opaque(","));
                       copyEvery(st.std1);
                   },
                   [&] { return digest(st.std1); }},
                  {"memchr", [&] { benchmark::DoNotOptimize(memchrWalk(st.comma, ',')); }, {}}}});
    w.push_back(
        {"split1",
         "the same Split alone",
         {{"ours", [&] { st.split1Alone.Split(opaque(",")); },
           [&] { return digest(st.split1Alone); }},
          {"absl",
           [&] { st.absl1Alone = absl::StrSplit(toAbsl(st.comma), ',', absl::SkipWhitespace()); },
           [&] { return digest(st.absl1Alone); }},
          {"std", [&] { st.std1Alone = splitStd(st.comma, opaque(",")); },
           [&] { return digest(st.std1Alone); }},
          {"memchr", [&] { benchmark::DoNotOptimize(memchrWalk(st.comma, ',')); }, {}}}});
    w.push_back({"split1_fresh",
                 "Assign, then the same Split: no lines of a split before",
                 {{"ours",
                   [&] {
                       // Assign is part of the timed unit here, so the peers below copy the text
                       // into st.copy before they split it.
                       st.split1Fresh.Assign(st.comma);
                       st.split1Fresh.Split(opaque(","));
                   },
                   [&] { return digest(st.split1Fresh); }},
                  {"absl",
                   [&] {
                       st.copy = st.comma;
                       st.absl1Fresh = absl::StrSplit(toAbsl(st.copy), ',', absl::SkipWhitespace());
                   },
                   [&] { return digest(st.absl1Fresh); }},
                  {"std",
                   [&] {
                       st.copy = st.comma;
                       st.std1Fresh = splitStd(st.copy, opaque(","));
                   },
                   [&] { return digest(st.std1Fresh); }},
                  {"memchr", [&] { benchmark::DoNotOptimize(memchrWalk(st.comma, ',')); }, {}}}});
    // The floor of this workload looks for ',' only. It still reads the whole text but stops at
    // about one delimiter in three.
    w.push_back({"split3_lines",
                 "Split on \",\", \";\" and \" \", then every line",
                 {{"ours",
                   [&] {
                       st.split3.Split(st.threeQueue);
                       getEvery(st.split3);
                   },
                   [&] { return digest(st.split3); }},
                  {"absl",
                   [&] {
                       // SkipEmpty is enough here: the blank is itself a delimiter, so no piece
                       // can consist of blanks. Only the empty piece after the last delimiter has
                       // to go.
                       st.absl3 =
                           absl::StrSplit(toAbsl(st.three), absl::ByAnyChar(toAbsl(opaque(",; "))),
                                          absl::SkipEmpty());
                       copyEvery(st.absl3);
                   },
                   [&] { return digest(st.absl3); }},
                  {"std",
                   [&] {
                       st.std3 = splitStd(st.three, opaque(",; "));
                       copyEvery(st.std3);
                   },
                   [&] { return digest(st.std3); }},
                  {"memchr", [&] { benchmark::DoNotOptimize(memchrWalk(st.three, ',')); }, {}}}});
    // 'f' occurs in no word but "fox" and "firefox", so the floor of both replace workloads stops
    // once at each match and once more at the start of each "firefox".
    w.push_back({"replace",
                 "Replace \"fox\" by \"wolf\" and back, one match per 42 bytes",
                 {{"ours",
                   [&] {
                       // The way back restores the text, because the prose holds no "wolf" of its
                       // own. Every unit thus starts from the same input and finds the same number
                       // of matches.
                       st.replace.Replace(fox(), wolf());
                       st.replace.Replace(wolf(), fox());
                   },
                   [&] {
                       ZR_SYSTEM_STRING s;
                       s.Assign(prose());
                       s.Replace("fox", "wolf");
                       return s.Get();
                   }},
                  {"absl",
                   [&] {
                       // StrReplaceAll builds a new string from the old one before the assignment,
                       // so source and target may be the same variable.
                       st.abslReplace =
                           absl::StrReplaceAll(st.abslReplace, {{toAbsl(fox()), toAbsl(wolf())}});
                       st.abslReplace =
                           absl::StrReplaceAll(st.abslReplace, {{toAbsl(wolf()), toAbsl(fox())}});
                   },
                   [&] {
                       return absl::StrReplaceAll(prose(), {{"fox", "wolf"}});
                   }},
                  {"std",
                   [&] {
                       replaceStd(st.stdReplace, fox(), wolf(), false);
                       replaceStd(st.stdReplace, wolf(), fox(), false);
                   },
                   [&] { return replaced(false); }},
                  {"memchr", [&] { benchmark::DoNotOptimize(memchrWalk(prose(), 'f')); }, {}}}});
    w.push_back({"replace_word",
                 "ReplaceWord \"fox\" by \"wolf\" and back",
                 {{"ours",
                   [&] {
                       // "firefox" stays untouched in both directions, so this text too is back at
                       // its start after each unit.
                       st.replaceWord.ReplaceWord(fox(), wolf());
                       st.replaceWord.ReplaceWord(wolf(), fox());
                   },
                   [&] {
                       ZR_SYSTEM_STRING s;
                       s.Assign(prose());
                       s.ReplaceWord("fox", "wolf");
                       return s.Get();
                   }},
                  {"std",
                   [&] {
                       replaceStd(st.stdReplaceWord, fox(), wolf(), true);
                       replaceStd(st.stdReplaceWord, wolf(), fox(), true);
                   },
                   [&] { return replaced(true); }},
                  {"memchr", [&] { benchmark::DoNotOptimize(memchrWalk(prose(), 'f')); }, {}}}});
    // IndexOf counts from 1 and the peers from 0, so ours is lowered by one before the comparison.
    // The expected offset is the length of the prose minus 64.
    w.push_back(
        {"index_of",
         "IndexOf of a text near the end of 1 MB",
         {{"ours", [&] { st.oursAt = st.indexOf.IndexOf(opaque("needle"), 1) - 1; },
           [&] { return position(st.oursAt); }},
          {"absl", [&] { st.abslAt = toAbsl(st.needleLast).find(toAbsl(opaque("needle"))); },
           [&] { return position(st.abslAt); }},
          {"std", [&] { st.stdAt = std::string_view(st.needleLast).find(opaque("needle")); },
           [&] { return position(st.stdAt); }},
          {"memmem",
           [&] {
               const std::string_view n = opaque("needle");
               // memmem returns a pointer and not an offset, so the start of the text is
               // subtracted below. That needs a match, which needleLast is built to contain.
               const void* p =
                   memmem(st.needleLast.data(), st.needleLast.size(), n.data(), n.size());
               st.memmemAt =
                   static_cast<std::size_t>(static_cast<const char*>(p) - st.needleLast.data());
           },
           [&] { return position(st.memmemAt); }},
          {"memchr", [&] { benchmark::DoNotOptimize(memchrWalk(st.needleLast, 'n')); }, {}}}});
    // Uses the same position fields as index_of. resultsAgree runs all cases of a workload before
    // it reads their results, so values left by index_of are overwritten first. The expected
    // offset is 64.
    w.push_back(
        {"last_index_of",
         "LastIndexOf of a text near the start of 1 MB",
         {{"ours", [&] { st.oursAt = st.lastIndexOf.LastIndexOf(opaque("needle")) - 1; },
           [&] { return position(st.oursAt); }},
          {"absl", [&] { st.abslAt = toAbsl(st.needleFirst).rfind(toAbsl(opaque("needle"))); },
           [&] { return position(st.abslAt); }},
          {"std", [&] { st.stdAt = std::string_view(st.needleFirst).rfind(opaque("needle")); },
           [&] { return position(st.stdAt); }},
          {"memchr", [&] { benchmark::DoNotOptimize(memchrWalk(st.needleFirst, 'n')); }, {}}}});
    w.push_back({"get_all_lines",
                 "GetAllLines(\",\") of 10^5 lines",
                 {{"ours",
                   [&] {
                       std::string all = st.allLines.GetAllLines(opaque(","));
                       benchmark::DoNotOptimize(all.data());
                   },
                   [&] { return st.allLines.GetAllLines(","); }},
                  {"std",
                   [&] {
                       std::string all = joinStd(lineTexts(), opaque(","));
                       benchmark::DoNotOptimize(all.data());
                   },
                   [&] { return joinStd(lineTexts(), ","); }},
                  {"memchr", [&] { benchmark::DoNotOptimize(memchrWalk(st.joined, '\r')); }, {}}}});
    w.push_back(
        {"append",
         "10^5 Appends of 8 bytes",
         {{"ours",
           [&] {
               // The object is made inside the unit, so each unit pays for all the growth from
               // empty to 800,000 bytes.
               ZR_SYSTEM_STRING s;
               const std::array<std::string_view, 4> e = eight();
               for (std::size_t i = 0; i < kAppends; ++i) s.Append(e[i % 4]);
               benchmark::DoNotOptimize(s.VALUE.view().data());
           },
           [&] {
               // The timed unit's text is gone when the unit ends, so the result is built again by
               // the same appends. The peers keep their last text in the fixture instead.
               ZR_SYSTEM_STRING s;
               for (std::size_t i = 0; i < kAppends; ++i) s.Append(kEight[i % 4]);
               return s.Get();
           }},
          {"absl",
           [&] {
               std::string s;
               const std::array<std::string_view, 4> e = eight();
               for (std::size_t i = 0; i < kAppends; ++i) absl::StrAppend(&s, toAbsl(e[i % 4]));
               benchmark::DoNotOptimize(s.data());
               // Swapping keeps the text for the comparison without copying it. The text of the
               // unit before is released with s, still within the timed unit.
               st.abslAppend.swap(s);
           },
           [&] { return st.abslAppend; }},
          {"std",
           [&] {
               std::string s;
               const std::array<std::string_view, 4> e = eight();
               for (std::size_t i = 0; i < kAppends; ++i) s += e[i % 4];
               benchmark::DoNotOptimize(s.data());
               // The memchr floor below walks this text, so a std unit must have run before it. In
               // paired rounds resultsAgree sees to that.
               st.stdAppend.swap(s);
           },
           [&] { return st.stdAppend; }},
          // The floor under an exact-size block: realloc to the new length at every append.
          {"realloc",
           [&] {
               const std::array<std::string_view, 4> e = eight();
               char* block = nullptr;
               std::size_t length = 0;
               for (std::size_t i = 0; i < kAppends; ++i) {
                   const std::string_view piece = e[i % 4];
                   // The first call passes a null block, which realloc treats as a plain malloc.
                   // It may move the block, so only the returned pointer is used from here on.
                   char* grown = static_cast<char*>(std::realloc(block, length + piece.size()));
                   if (!grown) std::abort();
                   block = grown;
                   std::memcpy(block + length, piece.data(), piece.size());
                   length += piece.size();
               }
               benchmark::DoNotOptimize(block);
               // realloc memory cannot be handed to a std::string, so the result is copied before
               // the block is freed. That one copy of 800,000 bytes counts in the unit's time.
               st.reallocAppend.assign(block, length);
               std::free(block);
           },
           [&] { return st.reallocAppend; }},
          {"memchr", [&] { benchmark::DoNotOptimize(memchrWalk(st.stdAppend, '\0')); }, {}}}});
    return w;
}

// ---- paired rounds ---------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

// Seconds per unit of work over a slice of about `ms` milliseconds.
double slice(const Case& c, double ms) {
    const auto budget = std::chrono::duration<double, std::milli>(ms);
    const Clock::time_point t0 = Clock::now();
    Clock::time_point t;
    std::size_t units = 0;
    // At least one unit runs, however small the budget, so the division below never meets zero.
    // The last unit may overrun: with 20 ms and units of 6 ms, the fourth ends at 24 ms and the
    // result is 24 / 4 = 6 ms.
    do {
        c.run();
        ++units;
        t = Clock::now();
    } while (t - t0 < budget);
    return std::chrono::duration<double>(t - t0).count() / static_cast<double>(units);
}

// Takes a copy, so sorting leaves the caller's rounds in order. v must not be empty, because
// size() - 1 would wrap around.
double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const double at = q * static_cast<double>(v.size() - 1);
    const auto lo = static_cast<std::size_t>(at);
    // Keeps the upper neighbour inside the vector when lo is already the last element, as with a
    // single round. In between, the value is interpolated: {1, 2, 4} at 0.9 gives position 1.8 and
    // 2 + 2 * 0.8 = 3.6.
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (at - static_cast<double>(lo));
}

// Every result equal to ours, or the workload is not measured.
bool resultsAgree(const Workload& w) {
    for (const Case& c : w.cases) c.run();  // state as the timed units leave it
    const std::string ours = w.cases[0].result();
    bool agree = true;
    for (std::size_t i = 1; i < w.cases.size(); ++i) {
        // An empty std::function marks a floor that computes nothing comparable. Calling it would
        // throw.
        if (!w.cases[i].result) continue;
        if (w.cases[i].result() != ours) {
            std::printf("%-14s result of %s differs from ours\n", w.id, w.cases[i].peer);
            // The loop goes on after a mismatch, so every peer that differs is named.
            agree = false;
        }
    }
    return agree;
}

bool measure(const Workload& w, int rounds, double ms) {
    if (!resultsAgree(w)) return false;
    const std::size_t n = w.cases.size();
    std::vector<std::vector<double>> ratios(n);  // ratios[i]: ours / case i, per round
    std::vector<double> oursTimes;
    std::vector<double> t(n);
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t k = 0; k < n; ++k) {
            // Rotates the order by one each round: with three cases, round 1 runs 1, 2, 0. No case
            // always runs first or always follows the same pause.
            const std::size_t i = (static_cast<std::size_t>(r) + k) % n;
            t[i] = slice(w.cases[i], ms);
        }
        oursTimes.push_back(t[0]);
        // Formed only after all slices of the round are in, since ours may have run last. Above 1
        // means ours took longer than the peer. ratios[0] stays empty, which is why the loops over
        // peers start at 1.
        for (std::size_t i = 1; i < n; ++i) ratios[i].push_back(t[0] / t[i]);
    }
    std::printf("%-14s %-60s ours %8.1f us", w.id, w.title, percentile(oursTimes, 0.5) * 1e6);
    for (std::size_t i = 1; i < n; ++i) {
        std::printf(" | %s %5.2fx [%4.2f-%4.2f]", w.cases[i].peer, percentile(ratios[i], 0.5),
                    percentile(ratios[i], 0.1), percentile(ratios[i], 0.9));
    }
    std::printf("\n");
    // Shows each line as soon as its workload is done, even when the output goes to a file or a
    // pipe.
    std::fflush(stdout);
    return true;
}

bool googleBenchmarkWanted(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // One such option anywhere switches the whole program over, and --rounds, --ms and --only
        // are then not read.
        if (std::string_view(argv[i]).starts_with("--benchmark_")) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // The cases read and write this object directly, so it has to stay alive and in place while
    // any of them runs.
    Fixture st;
    const std::vector<Workload> all = workloads(st);

    if (googleBenchmarkWanted(argc, argv)) {
        for (const Workload& w : all) {
            for (const Case& c : w.cases) {
                // Names read like "split1/ours", so a filter can pick one case. Results are not
                // compared on this path, as resultsAgree is called only from measure.
                benchmark::RegisterBenchmark((std::string(w.id) + "/" + c.peer).c_str(),
                                             [&c](benchmark::State& state) {
                                                 for (auto _ : state) c.run();
                                             })
                    ->Unit(benchmark::kMicrosecond);
            }
        }
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }

    int rounds = 40;
    double ms = 20;
    std::string_view only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view opt = argv[i];
        if (opt == "--rounds") {
            // atoi gives 0 for a text that is no number, which becomes 1 here. At least one round
            // is needed, or percentile would get an empty vector.
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (opt == "--ms") {
            ms = std::max(0.1, std::atof(argv[i + 1]));
        } else if (opt == "--only") {
            only = argv[i + 1];
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    std::printf(
        "paired rounds: %d rounds of %.0f ms per case; ratio = ours / peer, median "
        "[10th-90th percentile]\n",
        rounds, ms);
    bool ok = true;
    for (const Workload& w : all) {
        // Matches any part of the id: "split1" selects split1_lines, split1 and split1_fresh. A
        // workload left out does not affect the exit code.
        if (!only.empty() && std::string_view(w.id).find(only) == npos) continue;
        // measure stands before && ok, so the remaining workloads still run after one has failed.
        // The other way round, the first failure would skip them all.
        ok = measure(w, rounds, ms) && ok;
    }
    // 1 means that some workload's results differed, while 2 above is kept for an unknown option.
    return ok ? 0 : 1;
}
