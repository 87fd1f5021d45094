// The text rules of filter_text.h.
#include "tolvane/queryfilter/filter_text.h"

#include "platform/runtime/text.h"

namespace queryfilter {

bool isNumber(std::string_view s) noexcept {
    std::size_t i = 0;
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
    return digit;
}

void appendDoubledQuotes(std::string& out, std::string_view s) {
    for (std::size_t at = 0;;) {
        const std::size_t q = s.find('\'', at);
        if (q == std::string_view::npos) {
            out.append(s.substr(at));
            return;
        }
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

namespace {
bool wordChar(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}
}  // namespace

bool hasTopLevelOr(std::string_view t) noexcept {
    int depth = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '\'') {
            const std::size_t end = t.find('\'', i + 1);
            if (end == std::string_view::npos) return false;
            i = end;
        } else if (c == '[') {
            const std::size_t end = t.find(']', i + 1);
            if (end == std::string_view::npos) return false;
            i = end;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth == 0 && rt::upperChar(c) == 'O' && i + 1 < t.size() &&
                   rt::upperChar(t[i + 1]) == 'R' && (i == 0 || !wordChar(t[i - 1])) &&
                   (i + 2 == t.size() || !wordChar(t[i + 2]))) {
            return true;
        }
    }
    return false;
}

bool startsNoCase(std::string_view s, std::string_view prefix) noexcept {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (rt::upperChar(s[i]) != rt::upperChar(prefix[i])) return false;
    return true;
}

bool containsNoCase(std::string_view hay, std::string_view needle) noexcept {
    if (needle.size() > hay.size()) return false;
    for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i)
        if (startsNoCase(hay.substr(i), needle)) return true;
    return false;
}

std::string_view trimmed(std::string_view s) noexcept {
    std::size_t lead = 0;
    while (lead < s.size() && s[lead] == ' ') ++lead;
    return rt::clip(s.substr(lead));
}

const Connector* findConnector(std::string_view s) noexcept {
    s = rt::clip(s);
    for (const Connector& c : kConnectors)
        if (c.text == s) return &c;
    return nullptr;
}

}  // namespace queryfilter
