// The small text rules under the filter expressions: value literals, quoting,
// connectors and the shape of templates. Internal to the filter list.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace queryfilter {

// A number of a value literal: an optional "+" or "-", then digits with at most one
// decimal point among them, and at least one digit. Nothing else, blanks included.
bool isNumber(std::string_view s) noexcept;

// Every "'" doubled.
std::string doubledQuotes(std::string_view s);
void appendDoubledQuotes(std::string& out, std::string_view s);

// A bound that is a quoted literal already: it starts and ends with "'" (two
// distinct characters) and every "'" between stands doubled.
bool countsAsQuoted(std::string_view s) noexcept;

// Whether any byte is below 32 (a control character, NUL included).
bool hasByteBelow32(std::string_view s) noexcept;

// a..z to A..Z, as the runtime's UPPER.
inline char upperChar(char c) noexcept {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Whether `s` begins with `prefix` in any case of a..z.
inline bool startsNoCase(std::string_view s, std::string_view prefix) noexcept {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (upperChar(s[i]) != upperChar(prefix[i])) return false;
    return true;
}
// Whether `hay` holds `needle` in any case of a..z.
bool containsNoCase(std::string_view hay, std::string_view needle) noexcept;

// Without trailing blanks (CLIP), sixteen or eight at a time: fixed fields are
// mostly padding.
inline std::string_view clipped(std::string_view s) noexcept {
    static_assert(std::endian::native == std::endian::little);
    const char* p = s.data();
    std::size_t n = s.size();
#if defined(__SSE2__)
    const __m128i blanks = _mm_set1_epi8(' ');
    while (n >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
        const unsigned other =
            ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blanks))) &
            0xFFFFu;  // a bit per byte that is no blank
        if (other != 0)
            return s.substr(0, n - 16 + 32 - static_cast<std::size_t>(std::countl_zero(other)));
        n -= 16;
    }
#endif
    constexpr std::uint64_t kBlanks = 0x2020202020202020ULL;
    while (n >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p + n - 8, 8);
        const std::uint64_t other = word ^ kBlanks;  // blanks become 0
        if (other != 0)
            return s.substr(0, n - static_cast<std::size_t>(std::countl_zero(other) / 8));
        n -= 8;
    }
    while (n > 0 && p[n - 1] == ' ') --n;
    return s.substr(0, n);
}

// Leading and trailing blanks removed (LEFT, then CLIP).
std::string_view trimmed(std::string_view s) noexcept;

// One of the eight connector texts: what it appends to the expression, how it
// moves the nesting, and whether it ends the filter.
struct Connector {
    std::string_view text;
    std::string_view appended;
    int depth;
    bool done;
};
inline constexpr Connector kConnectors[] = {
    {"AND", " AND", 0, false}, {"AND (...", " AND (", 1, false}, {"...) AND", " ) AND", -1, false},
    {"OR", " OR", 0, false},   {"OR (...", " OR (", 1, false},   {"...) OR", " ) OR", -1, false},
    {"DONE", "", 0, true},     {"...) DONE", " )", -1, true},
};
// The connector whose text `s` is exactly, trailing blanks aside; null for any other.
const Connector* findConnector(std::string_view s) noexcept;

}  // namespace queryfilter
