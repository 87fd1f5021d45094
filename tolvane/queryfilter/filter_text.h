// The small text rules under the filter expressions: value literals, quoting,
// connectors and the shape of templates. Internal to the filter list.
#pragma once

#include <string>
#include <string_view>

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

// Whether a template holds the word OR outside parentheses, quoted literals and
// placeholders, in any case.
bool hasTopLevelOr(std::string_view tmpl) noexcept;

// Whether `hay` holds `needle` in any case of a..z.
bool containsNoCase(std::string_view hay, std::string_view needle) noexcept;
// Whether `s` begins with `prefix` in any case of a..z.
bool startsNoCase(std::string_view s, std::string_view prefix) noexcept;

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
