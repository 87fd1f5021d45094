// CFilterBase: the filter rows and columns, and the expression made of them. The
// rules for values, sets, connectors and failures are written once, in
// cfilterlist.h; this file keeps them.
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
    for (char& c : s) c = rt::upperChar(c);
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
          name_(rt::clip(column.ColName_SQL.view())),
          sql_(base.UseSQL == 1) {}

    // The condition; "" when the row can give none.
    std::string fill() {
        out_.reserve(tmpl_.size() + 32);
        std::size_t i = 0;
        while (i < tmpl_.size()) {
            const std::size_t bracket = tmpl_.find('[', i);
            if (bracket == std::string_view::npos) {
                out_.append(tmpl_.substr(i));
                break;
            }
            out_.append(tmpl_.substr(i, bracket - i));
            i = bracket;
            if (!placeholder(i)) return {};
        }
        if (out_.empty() || out_.size() > kConditionLimit) return {};
        if (hasTopLevelOr(tmpl_)) {
            if (out_.size() + 2 > kConditionLimit) return {};
            out_.insert(out_.begin(), '(');
            out_.push_back(')');
        }
        return std::move(out_);
    }

private:
    // Handles the text at `i`, a "[", and moves `i` behind it. False: no condition.
    bool placeholder(std::size_t& i) {
        const std::string_view at = tmpl_.substr(i);
        if (startsNoCase(at, "[COL]")) {
            column();
            i += 5;
        } else if (startsNoCase(at, "[VAL]")) {
            if (!value()) return false;
            i += 5;
        } else if (startsNoCase(at, "[V1]") || startsNoCase(at, "[V2]")) {
            if (!bound(at[2] == '1')) return false;
            i += 4;
        } else if (startsNoCase(at, "[MV]")) {
            if (!set(std::nullopt)) return false;
            i += 4;
        } else if (startsNoCase(at, "[MV,")) {
            const std::size_t close = at.find(']');
            if (close == std::string_view::npos) return false;  // no valid template
            const std::string_view picture = trimmed(at.substr(4, close - 4));
            if (!set(picture.substr(0, kSetPictureLimit))) return false;
            i += close + 1;
        } else if (startsNoCase(at, "[PIC")) {
            return tagged(i);
        } else if (startsNoCase(at, "[APP_PIC]")) {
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
        const std::string_view v = rt::clip(v_);
        if (type_ == kColDataTypeText) {
            // The template's quotes and wildcards stand around a LIKE or MATCH value.
            const bool inQuotes =
                containsNoCase(tmpl_, " LIKE ") || containsNoCase(tmpl_, "MATCH(");
            if (!inQuotes) out_.push_back('\'');
            const std::size_t from = out_.size();
            appendDoubledQuotes(out_, v);
            if (!caseSensitive_)
                for (std::size_t k = from; k < out_.size(); ++k) out_[k] = rt::upperChar(out_[k]);
            if (!inQuotes) out_.push_back('\'');
        } else if (type_ == kColDataTypeDate || type_ == kColDataTypeTime) {
            appendDoubledQuotes(out_, v);  // the templates quote these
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
            appendDoubledQuotes(out_, text);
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
    const std::string_view v_;  // the whole Value field
    const LONG type_;
    const bool caseSensitive_;
    const rt::FixedString<25> picture_;
    const std::string_view name_;
    const bool sql_;
    std::string out_;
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
        if (hasByteBelow32(row.Value.view())) return 0;

        ColOpeQRef->buffer.OperatorUser = row.Operator;
        if (!rt::getByKey(*ColOpeQRef, &ColOpeQueue::OperatorUser)) return 0;
        ColFilterQ->buffer.ColName = row.Column;
        if (!rt::getByKey(*ColFilterQ, &ColFilterQueue::ColName)) return 0;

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
    if (ColOpeExQRef) {
        ColOpeExQRef->buffer.OperatorUser = row.Operator;
        ColOpeExQRef->buffer.ColDataType = column.ColDataType;
        if (rt::getByKey(*ColOpeExQRef, &ColOpeExQueue::OperatorUser, &ColOpeExQueue::ColDataType))
            tmpl = ColOpeExQRef->buffer.Operator;
    }
    const rt::FixedString<128> value = row.Value;
    return Filler(*this, tmpl.clipped(), value.view(), column).fill();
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
