// Text helpers of the runtime; see text.h for the conventions.
#include "platform/runtime/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace rt {

// Compares, trims, searches and converts byte texts in which trailing spaces mostly count as
// padding. The trimming helpers return views into the caller's bytes, so these last no longer than
// the source, while the converting ones return new strings. Letter case is handled for a to z
// only, whatever the locale.
std::string_view clip(std::string_view s) noexcept {
    // Fixed strings are mostly padding: skip it eight bytes at a time.
    constexpr std::uint64_t kBlanks = 0x2020202020202020ull;
    std::size_t n = s.size();
    while (n >= 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + n - 8, 8);
        // All eight bytes of the pattern are equal, so byte order does not matter. The loop below
        // finishes a mixed or short tail.
        if (word != kBlanks) break;
        n -= 8;
    }
    while (n > 0 && s[n - 1] == ' ') --n;
    return s.substr(0, n);
}

// Moves the leading spaces to the end, so the length stays the same: "  ab" becomes "ab  ".
std::string left(std::string_view s) {
    std::size_t lead = 0;
    while (lead < s.size() && s[lead] == ' ') ++lead;
    std::string out(s.substr(lead));
    out.append(lead, ' ');
    return out;
}

char upperChar(char c) noexcept {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upperChar(c);
    return out;
}

bool equalNoCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperChar(a[i]) != upperChar(b[i])) return false;
    return true;
}

bool isBlank(std::string_view s) noexcept {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

bool equalPadded(std::string_view a, std::string_view b) noexcept {
    return clip(a) == clip(b);
}

int comparePadded(std::string_view a, std::string_view b) noexcept {
    // Comparing the clipped texts is the same as padding the shorter with spaces,
    // except where a byte below the space follows; compare byte by byte to be exact.
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned, so bytes above 127 sort after ASCII. "a" followed by a tab is less than "a",
        // because 9 is below the padding space, 32.
        const auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
        const auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
}

std::string_view untilNul(std::string_view s) noexcept {
    const std::size_t z = s.find('\0');
    return z == std::string_view::npos ? s : s.substr(0, z);
}

LONG instring(std::string_view needle, std::string_view hay, LONG step, LONG start) noexcept {
    // Leaving here also keeps the subtraction below from wrapping around.
    if (needle.empty() || needle.size() > hay.size()) return 0;
    if (step < 1) step = 1;
    if (start < 1) start = 1;
    const std::size_t last = hay.size() - needle.size();  // last 0-based start that fits
    std::size_t pos = static_cast<std::size_t>(start) - 1;
    if (step == 1) {
        if (pos > last) return 0;
        const std::size_t f = hay.find(needle, pos);
        return f == std::string_view::npos ? 0 : static_cast<LONG>(f + 1);
    }
    // Only every step-th position counts: "B" in "ABAB" with step 2 tries positions 1 and 3 and
    // gives 0, while step 1 finds it at 2.
    for (; pos <= last; pos += static_cast<std::size_t>(step)) {
        if (hay.compare(pos, needle.size(), needle) == 0) return static_cast<LONG>(pos + 1);
    }
    return 0;
}

LONG checkedLength(std::size_t n) {
    if (n > static_cast<std::size_t>(LONG_MAXVAL)) {
        throw std::length_error("text of " + std::to_string(n) +
                                " bytes is longer than a LONG can count (2147483647)");
    }
    return static_cast<LONG>(n);
}

}  // namespace rt
