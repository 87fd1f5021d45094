// List format strings: the parser and the cells of a row; the grammar is in
// list_format.h.
#include "platform/runtime/list_format.h"

#include <algorithm>

#include "platform/runtime/text.h"

namespace rt {
namespace {

// Turns a format string into columns, and a queue row into cell texts. ListFormat::parse drops
// trailing spaces and runs a Parser over the rest; the parser moves one position forward through
// the text and stops at the first failure. Checking a format against a queue and building its
// cells both resolve a column through columnField, so they agree on the field it shows. Cells read
// from fields end in cellText, with or without a format, and for a record with a field table
// unformattedWidths skips groups just as listCells does, which keeps one width per cell.
constexpr int kMaxNumber = 9999;

bool isDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// Walks one format string; every failure records its reason and stops.
class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    // Columns are appended as they are completed, so after a failure the output still holds those
    // before the bad one; parse discards them all. The column count goes up before the column is
    // read, so an error names the column being read. It is still 0 for an empty format, whose
    // error therefore has no column prefix.
    bool run(std::vector<ListColumn>& out) {
        if (s_.empty()) return fail("the format is empty");
        while (pos_ < s_.size()) {
            ListColumn c;
            ++column_;
            if (!readColumn(c)) return false;
            out.push_back(std::move(c));
        }
        return true;
    }
    const std::string& error() const noexcept { return error_; }

private:
    bool readColumn(ListColumn& c) {
        if (!isDigit(peek())) return fail("expected a column width, found " + found());
        if (!readNumber(c.width, "width")) return false;
        if (!readAlign(c.align))
            return fail("expected an alignment L, R, C or D, found " + found());
        if (peek() == '(' && !readIndent(c.indent)) return false;
        // These flags live for one column, so an attribute may come again in the next column but
        // not in this one.
        bool border = false, resize = false, header = false, picture = false, field = false;
        // A digit here can only start the next width, so it ends the column unread: in "10L20R"
        // the first column stops at the "2". Digits inside headers, pictures, indents and field
        // numbers are consumed by their own readers and never reach this test.
        while (pos_ < s_.size() && !isDigit(peek())) {
            const char ch = upperChar(peek());
            if (ch == '|') {
                if (!once(border, "\"|\"")) return false;
                ++pos_;
                c.rightBorder = true;
            } else if (ch == 'M') {
                if (!once(resize, "\"M\"")) return false;
                ++pos_;
                c.resizable = true;
            } else if (ch == '~') {
                if (!once(header, "header")) return false;
                if (!readHeader(c)) return false;
            } else if (ch == '@') {
                if (!once(picture, "picture")) return false;
                if (!readPicture(c)) return false;
            } else if (ch == '#') {
                if (!once(field, "field number")) return false;
                if (!readField(c)) return false;
            } else {
                return fail("unexpected " + found());
            }
        }
        return true;
    }

    bool readHeader(ListColumn& c) {
        ++pos_;
        // Everything up to the next "~" is text, including digits and other marks. For "~~" the
        // end equals the start, which gives an empty header that still counts as one.
        const std::size_t end = s_.find('~', pos_);
        if (end == std::string_view::npos) return fail("header without its closing \"~\"");
        c.hasHeader = true;
        c.header = std::string(s_.substr(pos_, end - pos_));
        pos_ = end + 1;
        c.headerAlign = c.align;
        // The header keeps the column's alignment unless a letter follows. An indent is looked for
        // only after such a letter, so in "10L~a~(3)" the "(" is left for readColumn, which
        // rejects it.
        if (readAlign(c.headerAlign) && peek() == '(') return readIndent(c.headerIndent);
        return true;
    }

    bool readPicture(ListColumn& c) {
        ++pos_;
        const std::size_t end = s_.find('@', pos_);
        if (end == std::string_view::npos) return fail("picture without its closing \"@\"");
        c.pictureText = std::string(s_.substr(pos_, end - pos_));
        c.picture = Picture::parse(c.pictureText);
        if (!c.picture) return fail("picture \"@" + c.pictureText + "@\" is not a picture");
        pos_ = end + 1;
        return true;
    }

    bool readField(ListColumn& c) {
        ++pos_;
        if (!isDigit(peek())) return fail("expected a field number after \"#\", found " + found());
        if (!readNumber(c.field, "field number")) return false;
        // Zero is refused because a stored 0 means that no field was given, and columnField would
        // then use the column's own number.
        if (c.field < 1) return fail("field number 0");
        if (peek() != '#') return fail("field number without its closing \"#\"");
        ++pos_;
        return true;
    }

    bool readIndent(int& indent) {
        ++pos_;
        if (!isDigit(peek())) return fail("expected an indent after \"(\", found " + found());
        if (!readNumber(indent, "indent")) return false;
        if (peek() != ')') return fail("indent without its closing \")\"");
        ++pos_;
        return true;
    }

    // Without a matching letter neither the argument nor the position changes, which lets
    // readHeader treat the letter as optional.
    bool readAlign(Align& a) {
        switch (upperChar(peek())) {
            case 'L':
                a = Align::Left;
                break;
            case 'R':
                a = Align::Right;
                break;
            case 'C':
                a = Align::Center;
                break;
            case 'D':
                a = Align::Decimal;
                break;
            default:
                return false;
        }
        ++pos_;
        return true;
    }

    // Callers check for a digit first, since without one this would succeed with 0. The limit is
    // tested after each digit, so the value never passes 99999 before it is refused and cannot
    // overflow, however many digits follow.
    bool readNumber(int& out, const char* what) {
        int v = 0;
        while (isDigit(peek())) {
            v = v * 10 + (peek() - '0');
            ++pos_;
            if (v > kMaxNumber) return fail(std::string(what) + " above 9999");
        }
        out = v;
        return true;
    }

    bool once(bool& seen, const char* what) {
        if (seen) return fail(std::string("a second ") + what);
        seen = true;
        return true;
    }

    // The NUL given past the end matches no digit, letter or mark, so callers can test the next
    // character without a bounds check.
    char peek() const noexcept { return pos_ < s_.size() ? s_[pos_] : '\0'; }
    std::string found() const {
        if (pos_ >= s_.size()) return "the end";
        return "\"" + std::string(1, s_[pos_]) + "\" at position " + std::to_string(pos_ + 1);
    }
    bool fail(std::string why) {
        error_ = column_ ? "column " + std::to_string(column_) + ": " + why : why;
        return false;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    int column_ = 0;
    std::string error_;
};

std::string_view trimBoth(std::string_view s) noexcept {
    s = clip(s);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

}  // namespace

std::optional<ListFormat> ListFormat::parse(std::string_view text, std::string* error) {
    ListFormat f;
    Parser p(clip(text));
    if (!p.run(f.columns_)) {
        if (error) *error = p.error();
        return std::nullopt;
    }
    return f;
}

// Returns 0 when the format has no column k. Otherwise "10L#4#" gives 4 for column 1, and "10L10L"
// gives 2 for column 2. Whether the record has that field is not checked here.
int columnField(const ListFormat& format, int k) noexcept {
    if (k < 1 || static_cast<std::size_t>(k) > format.columns().size()) return 0;
    const int f = format.columns()[static_cast<std::size_t>(k) - 1].field;
    return f ? f : k;
}

std::string checkListFormat(const ListFormat& format, const QueueBase& queue) {
    const FieldTable table = queue.fields();
    if (table.empty()) return "the queue's record has no field table";
    for (int k = 1; static_cast<std::size_t>(k) <= format.columns().size(); ++k) {
        const int f = columnField(format, k);
        if (!fieldAt(table, f))
            return "column " + std::to_string(k) + " shows field " + std::to_string(f) +
                   ", but the record has " + std::to_string(table.size()) + " fields";
    }
    return "";
}

std::string cellText(const FieldValue& value, const Picture* picture) {
    std::string s;
    if (!picture) {
        s = valueText(value);
    } else if (auto* n = std::get_if<std::int64_t>(&value)) {
        s = picture->format(*n);
    } else {
        // A value that is not the 64-bit integer has to be a string, or std::get throws.
        s = picture->format(std::get<std::string>(value));
    }
    // With a picture, its kind decides and not the type of the value: a number under a string
    // picture keeps its leading blanks.
    const bool placed = picture ? picture->kind() != Picture::Kind::String
                                : std::holds_alternative<std::int64_t>(value);
    return std::string(placed ? trimBoth(s) : clip(s));
}

std::vector<int> unformattedWidths(const QueueBase& queue) {
    std::vector<int> widths;
    const FieldTable table = queue.fields();
    if (table.empty()) {  // no row is read: other threads may be changing them
        if (queue.recordSize() > 0) widths.push_back(static_cast<int>(queue.recordSize()));
        return widths;
    }
    for (const FieldDesc& d : table) {
        const int size = static_cast<int>(d.size);
        switch (d.kind) {
            case FieldKind::Long:
                widths.push_back(11);  // -2147483648
                break;
            case FieldKind::Short:
                widths.push_back(6);  // -32768
                break;
            case FieldKind::Byte:
                widths.push_back(3);  // 255
                break;
            case FieldKind::Fixed:
                widths.push_back(size);
                break;
            case FieldKind::CString:
                widths.push_back(std::max(0, size - 1));  // the NUL takes a byte
                break;
            case FieldKind::Decimal:  // two digits a byte but the sign's half, a sign, a point
                // For 5 bytes with 2 places this is 9 digits, a sign and a point, so 11
                // characters, as in "-9999999.99".
                widths.push_back(2 * size - 1 + 1 + (d.places > 0 ? 1 : 0));
                break;
            case FieldKind::Group:  // not shown
                break;
        }
    }
    return widths;
}

std::vector<std::string> listCells(const ListFormat* format, const RowReader& queue, LONG n) {
    std::vector<std::string> cells;
    const FieldTable table = queue.fields();
    const void* row = queue.rowData(n);
    // A missing row takes the same path as a missing field table, so there is one cell even then.
    if (table.empty() || !row) {
        cells.emplace_back(clip(queue.recordText(n)));
        return cells;
    }
    if (!format) {
        for (const FieldDesc& d : table)
            if (d.kind != FieldKind::Group) cells.push_back(cellText(readField(d, row), nullptr));
        return cells;
    }
    const auto& cols = format->columns();
    cells.reserve(cols.size());
    for (std::size_t k = 0; k < cols.size(); ++k) {
        // The index counts from 0 but columnField from 1. A field the record lacks gives an empty
        // cell, so later cells stay under their own columns.
        const FieldDesc* d = fieldAt(table, columnField(*format, static_cast<int>(k) + 1));
        const Picture* pic = cols[k].picture ? &*cols[k].picture : nullptr;
        cells.push_back(d ? cellText(readField(*d, row), pic) : std::string());
    }
    return cells;
}

}  // namespace rt
