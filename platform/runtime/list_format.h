// List format strings: the column layout of a list control, parsed once, and the
// cells that a row of a queue shows under it. Where the cells are drawn (and how
// alignment, borders and resizing look) is the display's business.
//
// Grammar (letters in any case; trailing spaces of the whole string ignored):
//   format  := column+
//   column  := width align [ "(" indent ")" ] attribute*
//   width   := digits (dialog units)
//   align   := "L" | "R" | "C" | "D"   left, right, centred, decimal
//   attribute, each at most once per column, in any order:
//     "|"                      a line at the column's right edge
//     "M"                      the user may resize the column
//     "~" text "~" [ align [ "(" indent ")" ] ]
//                              header text (no "~" inside) with its own alignment
//                              and indent; without them the header takes the
//                              column's alignment and indent 0
//     "@" picture "@"          the display picture of the column (picture.h)
//     "#" digits "#"           the queue field the column shows (from 1)
//   A column ends where the next width starts. Numbers are at most 9999.
// Anything else is an error naming the column and what was found, e.g.
//   column 2: picture "@x9@" is not a picture
//
// Cells: column k shows field #n# when given, otherwise field k, read through the
// queue's field table (record_fields.h). The cell is the picture's text of the
// value (without a picture: the value in decimal or as stored). Number, date and
// time text loses its surrounding blanks, since the column's alignment places it;
// text loses only trailing blanks, so leading spaces of a value stay visible.
// A list without a format shows every field of its row except groups, one column
// per field, without headers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/picture.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/record_fields.h"

namespace rt {

enum class Align : char { Left = 'L', Right = 'R', Center = 'C', Decimal = 'D' };

struct ListColumn {
    int width = 0;
    Align align = Align::Left;
    int indent = 0;
    bool rightBorder = false;
    bool resizable = false;
    bool hasHeader = false;
    std::string header;
    Align headerAlign = Align::Left;
    int headerIndent = 0;
    std::optional<Picture> picture;
    std::string pictureText;  // as written between the "@"s, for the display
    int field = 0;            // #n#; 0 when not given
};

class ListFormat {
public:
    // nullopt for a malformed string; `error` (when given) then says why.
    static std::optional<ListFormat> parse(std::string_view text, std::string* error = nullptr);

    const std::vector<ListColumn>& columns() const noexcept { return columns_; }

private:
    std::vector<ListColumn> columns_;
};

// The queue field number that column k (1-based) of `format` shows.
int columnField(const ListFormat& format, int k) noexcept;

// Why `format` cannot show `queue` (a column's field the record does not have, or a
// record without a field table), or "" when it can.
std::string checkListFormat(const ListFormat& format, const QueueBase& queue);

// The cells of row n of `queue` (1-based, must exist): under `format`, one per
// column; without a format (null), one per field that is not a group. A record
// without a field table shows its text as one cell.
std::vector<std::string> listCells(const ListFormat* format, const RowReader& queue, LONG n);

// The width in characters of each column a list without a format shows (one per
// cell of listCells): a text field's full size, a number's longest decimal text
// with its sign. A record without a field table has one column as wide as its
// record (none for a record that owns memory). Reads no row.
std::vector<int> unformattedWidths(const QueueBase& queue);

// The cell text of one value under a picture (or none), as described above.
std::string cellText(const FieldValue& value, const Picture* picture);

}  // namespace rt
