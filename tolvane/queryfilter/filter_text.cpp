// The text rules of filter_text.h.
#include "tolvane/queryfilter/filter_text.h"

namespace queryfilter {

bool isNumber(std::string_view s) noexcept {
    std::size_t i = 0;
    // One sign is taken at most, so the second "-" of "--1" reaches the loop and fails there.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    bool digit = false, point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // The loop lets "", "-" and "+." through; they fail here for want of a digit, while "5." and
    // ".5" pass.
    return digit;
}

void appendDoubledQuotes(std::string& out, std::string_view s) {
    for (std::size_t at = 0;;) {
        const std::size_t q = s.find('\'', at);
        if (q == std::string_view::npos) {
            out.append(s.substr(at));
            return;
        }
        // The piece copied ends with the quote itself, and a second quote follows it: "O'Neil" is
        // built as "O'", "'" and "Neil".
        out.append(s.substr(at, q + 1 - at));
        out.push_back('\'');
        at = q + 1;
    }
}

std::string doubledQuotes(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    appendDoubledQuotes(out, s);
    return out;
}

bool countsAsQuoted(std::string_view s) noexcept {
    if (s.size() < 2 || s.front() != '\'' || s.back() != '\'') return false;
    const std::string_view inside = s.substr(1, s.size() - 2);
    for (std::size_t i = 0; i < inside.size(); ++i) {
        if (inside[i] != '\'') continue;
        // A quote inside needs its twin right after it, and the pair is then skipped. "'a''b'"
        // passes; "'''" has a lone quote inside and fails.
        if (i + 1 >= inside.size() || inside[i + 1] != '\'') return false;
        ++i;
    }
    return true;
}

bool hasByteBelow32(std::string_view s) noexcept {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 32) return true;
    return false;
}

bool containsNoCase(std::string_view hay, std::string_view needle) noexcept {
    if (needle.size() > hay.size()) return false;
    // An empty needle matches at 0, even in an empty text.
    for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i)
        if (startsNoCase(hay.substr(i), needle)) return true;
    return false;
}

std::string_view trimmed(std::string_view s) noexcept {
    std::size_t lead = 0;
    while (lead < s.size() && s[lead] == ' ') ++lead;
    return clipped(s.substr(lead));
}

const Connector* findConnector(std::string_view s) noexcept {
    s = clipped(s);
    // Compares the whole text with entry i of kConnectors, so the length only picks the candidate.
    // The numbers in the switch are positions in that table and must follow its order.
    const auto is = [s](int i) { return s == kConnectors[i].text ? &kConnectors[i] : nullptr; };
    switch (s.size()) {  // each text by its length
        case 2:
            return is(3);
        case 3:
            return is(0);
        case 4:
            return is(6);
        case 7:
            return s[0] == 'O' ? is(4) : is(5);
        case 8:
            return s[0] == 'A' ? is(1) : is(2);
        case 9:
            return is(7);
        default:
            return nullptr;
    }
}

}  // namespace queryfilter
