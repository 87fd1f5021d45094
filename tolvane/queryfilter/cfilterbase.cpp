// CFilterBase: the filter rows and columns, and the expression made of them. The
// rules for values, sets, connectors and failures are written once, in
// cfilterlist.h; this file keeps them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/display.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/text.h"
#include "tolvane/queryfilter/cfilterlist.h"
#include "tolvane/queryfilter/filter_text.h"

namespace {

using rt::LONG;
using namespace queryfilter;

constexpr std::size_t kConditionLimit = 1023;
constexpr std::size_t kSetLimit = 1024;  // before its final "," goes
constexpr std::size_t kSetItemLimit = 25;
constexpr std::size_t kSetPictureLimit = 24;
constexpr std::size_t kListLimit = 1023;
constexpr std::size_t kTagPictureLimit = 10;
constexpr std::size_t kTagTokenLimit = 8;
constexpr std::size_t kExpressionLimit = 1024;

bool quotedType(LONG type) noexcept {
    return type == kColDataTypeDate || type == kColDataTypeTime || type == kColDataTypeText;
}

// Upper-cases a..z in place.
void upperInPlace(std::string& s) noexcept {
    for (char& c : s) c = upperChar(c);
}

bool wordChar(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

void clipInPlace(std::string& s) noexcept {
    while (!s.empty() && s.back() == ' ') s.pop_back();
}

// A date or time value read by `from` and written by `to`; nullopt when either is
// no picture, or the text is no date or time (0, "none", included).
std::optional<std::string> reformat(std::string_view text, std::string_view from,
                                    std::string_view to) {
    const auto source = rt::Picture::parse(from);
    const auto target = rt::Picture::parse(to);
    if (!source || !target) return std::nullopt;
    const auto value = source->deformatNumber(text);
    if (!value || *value == 0) return std::nullopt;
    std::string shown = target->format(*value);
    if (shown.find('#') != std::string::npos) return std::nullopt;  // out of the target's range
    return shown;
}

// The picture that a picture tag reads the value by: the column's picture, or of a
// date-and-time picture the part before the blank before "DATETIME".
std::string_view sourcePicture(std::string_view columnPicture) noexcept {
    const std::size_t at = columnPicture.find("DATETIME");
    return rt::clip(at == std::string_view::npos ? columnPicture : columnPicture.substr(0, at));
}

// The condition being written, in a buffer of its limit: nothing is allocated for
// it, and text past the limit marks it cut.
class ConditionText {
public:
    void append(std::string_view s) noexcept {
        if (s.size() > kConditionLimit - n_) {
            cut_ = true;
            return;
        }
        if (s.size() <= 16) {
            std::size_t n = n_;  // a local count: the stores below cannot change it
            for (char c : s) buf_[n++] = c;
            n_ = n;
        } else {
            std::memcpy(buf_ + n_, s.data(), s.size());
            n_ += s.size();
        }
    }
    void push_back(char c) noexcept {
        if (n_ == kConditionLimit) {
            cut_ = true;
            return;
        }
        buf_[n_++] = c;
    }
    // Every "'" doubled.
    void appendDoubled(std::string_view s) noexcept {
        for (char c : s) {
            push_back(c);
            if (c == '\'') push_back('\'');
        }
    }
    void upperFrom(std::size_t from) noexcept {
        for (std::size_t k = from; k < n_; ++k) buf_[k] = upperChar(buf_[k]);
    }
    std::size_t size() const noexcept { return n_; }
    bool cut() const noexcept { return cut_; }
    std::string_view view() const noexcept { return {buf_, n_}; }

private:
    char buf_[kConditionLimit];
    std::size_t n_ = 0;
    bool cut_ = false;
};

// Whether `s` begins with `prefix` (in capitals) in any case.
bool startsUpper(std::string_view s, std::string_view prefix) noexcept {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (upperChar(s[i]) != prefix[i]) return false;
    return true;
}

// Fills one template for one row: the template is read once from left to right,
// and what goes in is never read again.
class Filler {
public:
    Filler(CFilterBase& base, std::string_view tmpl, std::string_view value,
           const ColFilterQueue& column)
        : base_(base),
          tmpl_(tmpl),
          v_(value),
          type_(column.ColDataType),
          caseSensitive_(column.CaseSensitive != 0),
          picture_(column.ColPicture),
          name_(clipped(column.ColName_SQL.view())),
          sql_(base.UseSQL == 1) {}

    // The condition; "" when the row can give none. The scan of the template's own
    // text also finds whether OR stands at its top level (outside parentheses and
    // quoted literals), which puts the condition in parentheses.
    std::string fill() {
        const std::size_t n = tmpl_.size();
        std::size_t i = 0, literal = 0;
        int depth = 0;
        bool quoted = false, topLevelOr = false;
        while (i < n) {
            const char c = tmpl_[i];
            if (c == '[') {
                out_.append(tmpl_.substr(literal, i - literal));
                if (!placeholder(i)) return {};
                literal = i;
                continue;
            }
            if (c == '\'') {
                quoted = !quoted;
            } else if (!quoted) {
                if (c == '(') {
                    ++depth;
                } else if (c == ')') {
                    --depth;
                } else if (depth == 0 && (c | 0x20) == 'o' && i + 1 < n &&
                           (tmpl_[i + 1] | 0x20) == 'r' && (i == 0 || !wordChar(tmpl_[i - 1])) &&
                           (i + 2 == n || !wordChar(tmpl_[i + 2]))) {
                    topLevelOr = true;
                }
            }
            ++i;
        }
        out_.append(tmpl_.substr(literal));
        if (out_.cut() || out_.size() == 0) return {};
        if (!topLevelOr) return std::string(out_.view());
        if (out_.size() + 2 > kConditionLimit) return {};
        std::string wrapped;
        wrapped.reserve(out_.size() + 2);
        wrapped.push_back('(');
        wrapped.append(out_.view());
        wrapped.push_back(')');
        return wrapped;
    }

private:
    // Handles the text at `i`, a "[", and moves `i` behind it. False: no condition.
    bool placeholder(std::size_t& i) {
        const std::string_view at = tmpl_.substr(i);
        const char first = at.size() > 1 ? upperChar(at[1]) : '\0';
        if (first == 'C' && startsUpper(at, "[COL]")) {
            column();
            i += 5;
        } else if (first == 'V' && startsUpper(at, "[VAL]")) {
            if (!value()) return false;
            i += 5;
        } else if (first == 'V' && (startsUpper(at, "[V1]") || startsUpper(at, "[V2]"))) {
            if (!bound(at[2] == '1')) return false;
            i += 4;
        } else if (first == 'M' && startsUpper(at, "[MV]")) {
            if (!set(std::nullopt)) return false;
            i += 4;
        } else if (first == 'M' && startsUpper(at, "[MV,")) {
            const std::size_t close = at.find(']');
            if (close == std::string_view::npos) return false;  // no valid template
            const std::string_view picture = trimmed(at.substr(4, close - 4));
            if (!set(picture.substr(0, kSetPictureLimit))) return false;
            i += close + 1;
        } else if (first == 'P' && startsUpper(at, "[PIC")) {
            return tagged(i);
        } else if (first == 'A' && startsUpper(at, "[APP_PIC]")) {
            out_.append(picture_.clipped());
            i += 9;
        } else {
            out_.push_back('[');
            i += 1;
        }
        return true;
    }

    void column() {
        if (!sql_ && !caseSensitive_ && type_ == kColDataTypeText) {
            out_.append("upper(");
            out_.append(name_);
            out_.append(") ");
        } else {
            out_.append(name_);
        }
    }

    bool value() {
        const std::string_view v = v_;
        if (type_ == kColDataTypeText) {
            // The template's quotes and wildcards stand around a LIKE or MATCH value.
            const bool inQuotes =
                containsNoCase(tmpl_, " LIKE ") || containsNoCase(tmpl_, "MATCH(");
            if (!inQuotes) out_.push_back('\'');
            const std::size_t from = out_.size();
            out_.appendDoubled(v);
            if (!caseSensitive_) out_.upperFrom(from);
            if (!inQuotes) out_.push_back('\'');
        } else if (type_ == kColDataTypeDate || type_ == kColDataTypeTime) {
            out_.appendDoubled(v);  // the templates quote these
        } else {
            if (!isNumber(v)) return false;
            out_.append(v);
        }
        return true;
    }

    // The two bounds of a range, split at the first "," or else the first " AND ".
    bool split(std::string_view& first, std::string_view& second) const {
        std::size_t at = v_.find(',');
        std::size_t length = 1;
        if (at == std::string_view::npos) {
            at = std::string_view::npos;
            for (std::size_t k = 0; k + 5 <= v_.size(); ++k)
                if (startsNoCase(v_.substr(k), " AND ")) {
                    at = k;
                    break;
                }
            if (at == std::string_view::npos) return false;
            length = 5;
        }
        first = trimmed(v_.substr(0, at));
        second = trimmed(v_.substr(at + length));
        return true;
    }

    bool bound(bool isFirst) {
        std::string_view first, second;
        if (!split(first, second)) return false;
        const std::string_view part = isFirst ? first : second;
        if (!quotedType(type_)) {
            if (!isNumber(part)) return false;
            out_.append(part);
            return true;
        }
        std::string text(part);
        if (type_ == kColDataTypeText && !caseSensitive_) upperInPlace(text);
        if (countsAsQuoted(text)) {
            out_.append(text);
        } else {
            out_.push_back('\'');
            out_.appendDoubled(text);
            out_.push_back('\'');
        }
        return true;
    }

    bool set(std::optional<std::string_view> picture) {
        std::string items = base_.GenerateSet(v_, type_, picture);
        if (items.empty()) return false;
        if (!caseSensitive_) upperInPlace(items);
        out_.append(items);
        return true;
    }

    // "[PIC, picture]" and the token right behind it: a value, or a bound, read by
    // the column's picture and written by the tag's. Before any other token the tag
    // just goes.
    bool tagged(std::size_t& i) {
        const std::size_t close = tmpl_.find(']', i + 4);
        if (close == std::string_view::npos || close + 1 >= tmpl_.size() || tmpl_[close + 1] != '[')
            return false;  // no valid template
        const std::size_t tokenEnd = tmpl_.find(']', close + 1);
        if (tokenEnd == std::string_view::npos) return false;
        const std::string_view picture =
            trimmed(close > i + 5 ? tmpl_.substr(i + 5, close - i - 5) : std::string_view())
                .substr(0, kTagPictureLimit);
        const std::string_view token =
            trimmed(tmpl_.substr(close + 1, tokenEnd - close)).substr(0, kTagTokenLimit);
        const bool isValue = startsNoCase(token, "[VAL]") && token.size() == 5;
        const bool isBound =
            (startsNoCase(token, "[V1]") || startsNoCase(token, "[V2]")) && token.size() == 4;
        if (!isValue && !isBound) {
            i = close + 1;
            return true;
        }
        std::string_view text = v_;
        if (isBound) {
            const std::size_t comma = v_.find(',');
            if (comma == std::string_view::npos) return false;  // a range without separator
            text = token[2] == '1' ? v_.substr(0, comma) : v_.substr(comma + 1);
        }
        const auto shown = reformat(text, sourcePicture(picture_.view()), picture);
        if (!shown) return false;
        out_.append(*shown);
        i = tokenEnd + 1;
        return true;
    }

    CFilterBase& base_;
    const std::string_view tmpl_;
    const std::string_view v_;  // the Value without its trailing blanks
    const LONG type_;
    const bool caseSensitive_;
    const rt::FixedString<25> picture_;
    const std::string_view name_;
    const bool sql_;
    ConditionText out_;
};

// Finds the rows of a queue by a fixed-string key field while one expression is
// made: an open-addressing table over the rows as they are when it is built, so
// that a filter of many rows does not look through the queue for each. A row found
// is checked against the key again, and a key not found is looked for through the
// queue, so a queue changed meanwhile is still read right.
template <class Record, std::size_t N>
class KeyIndex {
public:
    KeyIndex(rt::Queue<Record>& q, rt::FixedString<N> Record::*key) : q_(q), key_(key) {
        const LONG n = q.records();
        if (n == 0 || n > kMaxRows) return;
        while (size_ < 2 * static_cast<std::size_t>(n)) size_ *= 2;
        std::fill_n(slots_.begin(), size_, std::uint16_t{0});
        const Record* rows = &q.row(1);
        for (LONG i = 0; i < n; ++i) {
            const rt::FixedString<N>& k = rows[i].*key;
            std::size_t at = hash(k) & (size_ - 1);
            bool seen = false;
            for (; slots_[at] != 0; at = (at + 1) & (size_ - 1))
                if (same(rows[slots_[at] - 1].*key, k)) {
                    seen = true;  // the first row of a key is the one found
                    break;
                }
            if (!seen) slots_[at] = static_cast<std::uint16_t>(i + 1);
        }
        indexed_ = true;
    }

    // Gets the first row whose key is `want`; false, with the key in the buffer, when
    // there is none.
    bool get(const rt::FixedString<N>& want) {
        if (indexed_) {
            for (std::size_t at = hash(want) & (size_ - 1); slots_[at] != 0;
                 at = (at + 1) & (size_ - 1)) {
                const LONG pos = slots_[at];
                if (pos <= q_.records() && same(q_.row(pos).*key_, want)) return q_.get(pos);
            }
        }
        q_.buffer.*key_ = want;
        return rt::getByKey(q_, key_);
    }

private:
    static constexpr LONG kMaxRows = 512;

    static bool same(const rt::FixedString<N>& a, const rt::FixedString<N>& b) noexcept {
        return std::memcmp(a.data, b.data, N) == 0;
    }
    static std::size_t hash(const rt::FixedString<N>& k) noexcept {
        std::uint64_t h = 0;
        std::size_t i = 0;
        for (; i + 8 <= N; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, k.data + i, 8);
            h = (h ^ w) * 0x9E3779B97F4A7C15ULL;
        }
        for (; i < N; ++i) h = (h ^ static_cast<unsigned char>(k.data[i])) * 0x100000001B3ULL;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }

    rt::Queue<Record>& q_;
    rt::FixedString<N> Record::*key_;
    bool indexed_ = false;
    std::size_t size_ = 16;
    std::array<std::uint16_t, 2 * kMaxRows> slots_;
};

}  // namespace

CFilterBase::CFilterBase()
    : FilterQ(std::make_unique<rt::Queue<FilterQueue>>()),
      ColFilterQ(std::make_unique<rt::Queue<ColFilterQueue>>()) {}

CFilterBase::~CFilterBase() {
    if (FilterQ) {
        FilterQ->free();
        FilterQ.reset();
    }
    if (ColFilterQ) {
        for (LONG n = ColFilterQ->records(); n >= 1; --n) {
            DynStringCell& block = ColFilterQ->row(n).ColName_SQL;
            delete[] block.address;
            block = DynStringCell{};
        }
        ColFilterQ->free();
        ColFilterQ.reset();
    }
}

rt::BYTE CFilterBase::GenerateFilter() {
    SQLFilterStr.clear();
    if (!FilterQ || !ColFilterQ || !ColOpeQRef) return 0;
    const LONG rows = FilterQ->records();
    if (rows == 0) return 0;
    FilterQ->get(rows);
    if (!containsNoCase(FilterQ->buffer.Connection.view(), "DONE")) return 0;

    KeyIndex operators(*ColOpeQRef, &ColOpeQueue::OperatorUser);
    KeyIndex columns(*ColFilterQ, &ColFilterQueue::ColName);
    std::string expression = "(";
    expression.reserve(kExpressionLimit + 128);
    int depth = 1;
    for (LONG n = 1; n <= rows; ++n) {
        FilterQ->get(n);
        const FilterQueue& row = FilterQ->buffer;
        const Connector* connector = findConnector(row.Connection.view());
        if (!connector || connector->done != (n == rows)) return 0;
        depth += connector->depth;
        if (depth < 1) return 0;

        if (!operators.get(row.Operator) || !columns.get(row.Column)) return 0;

        const std::string condition = ParseAndReplace();
        if (condition.empty()) return 0;
        clipInPlace(expression);
        expression.push_back(' ');
        expression.append(condition);
        if (!connector->appended.empty()) {
            clipInPlace(expression);
            expression.append(connector->appended);
        }
        if (expression.size() > kExpressionLimit) return 0;
    }
    if (depth != 1) return 0;
    clipInPlace(expression);
    expression.push_back(')');
    if (expression.size() > kExpressionLimit) return 0;

    SQLFilterStr = expression;
    if (CopyToCB == 1) rt::setClipboard(SQLFilterStr.view());
    return 1;
}

std::string CFilterBase::GenerateSet(std::string_view list, LONG dataType,
                                     std::optional<std::string_view> picture) {
    if (!ColFilterQ || list.size() > kListLimit) return {};
    const std::string_view target = picture ? picture->substr(0, kSetPictureLimit) : "@d10";
    const rt::FixedString<25> columnPicture = ColFilterQ->buffer.ColPicture;
    const bool sql = UseSQL == 1;
    const bool blankInItems = sql && (dataType == kColDataTypeDate || dataType == kColDataTypeTime);
    const bool quoted = quotedType(dataType);
    const auto delimiter = [blankInItems](char c) {
        return c == '(' || c == ')' || c == ',' || (c == ' ' && !blankInItems);
    };

    std::string out;
    std::string item;
    std::size_t i = 0;
    while (i < list.size()) {
        if (delimiter(list[i])) {
            ++i;
            continue;
        }
        item.clear();
        if (list[i] == '\'') {
            // A quoted item runs to its closing quote; "''" inside stands for one.
            std::size_t j = i + 1;
            for (;; ++j) {
                if (j >= list.size()) return {};  // never closed
                if (list[j] != '\'') {
                    item.push_back(list[j]);
                } else if (j + 1 < list.size() && list[j + 1] == '\'') {
                    item.push_back('\'');
                    ++j;
                } else {
                    break;
                }
            }
            i = j + 1;
            if (i < list.size() && !delimiter(list[i])) return {};  // text glued to the quote
        } else {
            const std::size_t start = i;
            while (i < list.size() && !delimiter(list[i])) ++i;
            item.assign(list.substr(start, i - start));
        }
        clipInPlace(item);
        if (item.size() > kSetItemLimit) return {};

        std::string text;
        if (sql && dataType == kColDataTypeDate) {
            auto shown = reformat(item, columnPicture.view(), target);
            if (!shown) return {};
            text = std::move(*shown);
        } else if (sql && dataType == kColDataTypeTime) {
            auto shown = reformat(item, columnPicture.view(), "@t04");
            if (!shown) return {};
            text.assign(rt::clip(*shown));
        } else {
            text = item;
        }
        if (!quoted && !isNumber(text)) continue;  // it could not match a number anyway

        if (quoted) {
            out.push_back('\'');
            appendDoubledQuotes(out, text);
            out.push_back('\'');
        } else {
            out.append(text);
        }
        out.push_back(',');
        if (out.size() > kSetLimit) return {};
    }
    if (out.empty()) return {};
    out.pop_back();  // the final ","
    clipInPlace(out);
    return out;
}

std::string CFilterBase::ParseAndReplace() {
    if (!FilterQ || !ColFilterQ || !ColOpeQRef) return {};
    const FilterQueue& row = FilterQ->buffer;
    const ColFilterQueue column = ColFilterQ->buffer;
    // The extended row of the operator for the column's type wins over the plain one.
    rt::FixedString<100> tmpl = ColOpeQRef->buffer.Operator;
    // Extended rows are of the types 4, 5 and 18 only, as the table format has it.
    if (ColOpeExQRef && quotedType(column.ColDataType)) {
        ColOpeExQRef->buffer.OperatorUser = row.Operator;
        ColOpeExQRef->buffer.ColDataType = column.ColDataType;
        if (rt::getByKey(*ColOpeExQRef, &ColOpeExQueue::ColDataType, &ColOpeExQueue::OperatorUser))
            tmpl = ColOpeExQRef->buffer.Operator;
    }
    const rt::FixedString<128> value = row.Value;
    const std::string_view v = clipped(value.view());
    if (hasByteBelow32(v)) return {};  // no control character enters an expression
    return Filler(*this, clipped(tmpl.view()), v, column).fill();
}

void CFilterBase::Reset() {
    FilterQ->free();
    FilterQ->buffer = FilterQueue{};
    Saved = 0;
    IsNew = 1;
}

void CFilterBase::Save(std::string_view) {}

void CFilterBase::SaveAs(std::string_view) {}

void CFilterBase::SetCaseSensitive(BYTE caseSensitive) {
    for (LONG n = 1; n <= ColFilterQ->records(); ++n) {
        ColFilterQ->get(n);
        ColFilterQ->buffer.CaseSensitive = caseSensitive;
        ColFilterQ->put();
    }
}

rt::LONG CFilterBase::Load() {
    return 0;
}
