// Runtime reports: opening a report structure (report_def.h) with its bindings,
// printing its bands, and the pages that result. A report's output is a page model:
// pages of positioned texts, lines and boxes in thousandths of an inch from the
// page's top left corner, which a display previews, prints or writes as PDF.
//
// Life of an open report:
//   printBand(r, detail)  lays the band out at the next place in the body, reading
//                         its fields' variables now; the first band of a job starts
//                         page 1. A band that does not fit below the bands already
//                         on the page starts a new page (a band taller than the
//                         body goes alone on a page, cut by nothing).
//   endReport(r)          finishes the last page and hands the pages over; the next
//                         band printed starts a new job.
//   cancelReport(r)       drops the job's pages.
// Every page carries the form band (drawn first), the header band and the footer
// band at their places. Header and form read their fields when the page starts, the
// footer when the page ends.
//
// Layout rules for what the structure leaves kDefault:
// - A band or control position left kDefault is 0. The body's position likewise;
//   its size left kDefault is the rest of the page.
// - A text's font is its control's own where that has a name or points, else the
//   report's; a font without points is 8 points, the display's default size.
// - A string's or field's height is one line of its font: points * 1000 / 72 * 1.2,
//   rounded. A string's width is left kDefault: its text is drawn whole.
// - A field's width is its picture's width in digit widths of its font (0.556 em,
//   the digits of the metric fonts used here); a number picture without width
//   gives kDefault.
// - Number fields (date and time fields too) are drawn right-aligned in their width
//   without the picture's padding; text fields left-aligned without trailing spaces;
//   an explicit align() holds over both. A field left unbound gives an empty text.
// - A detail band's height, when kDefault, fits its contents: the lowest bottom of
//   its controls plus the smallest top (the same margin below as above). A detail
//   band takes its y plus its height of the body.
// - Lines and boxes left kDefault in width or height are 0 in that direction.
//
// Texts are the bytes the program holds (meant as UTF-8); the page model keeps them
// as they are, and drawing them safely is the display's.
// A report belongs to the thread that opened it.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/list_format.h"
#include "platform/runtime/report_def.h"
#include "platform/runtime/types.h"
#include "platform/runtime/window.h"

namespace rt {

using ReportHandle = LONG;

struct PageItem {
    enum class Kind { Text, Line, Box };
    Kind kind = Kind::Text;
    Rect at;  // page position; a text's width may be kDefault (drawn whole)
    std::string text;
    int font = 0;  // index into ReportPages::fonts
    Align align = Align::Left;
    int control = 0;  // the report control it came from
    friend bool operator==(const PageItem&, const PageItem&) = default;
};

struct Page {
    std::vector<PageItem> items;  // in drawing order
};

// What a finished job holds. Immutable once handed out, so that any thread may read it.
struct ReportPages {
    std::string title;  // the report's label, for a print job's name
    LONG width = 8500, height = 11000;
    std::vector<FontDef> fonts;  // every font the structure's texts use; never empty
    std::vector<Page> pages;
};

// Opening failed: no such structure, a bad binding or a malformed picture.
class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens a report structure of a module (registered with its windows, resources.h).
// `bindings` binds fields, by use label or number, to variables (FieldRef); a field
// left unbound prints blank. Throws ReportError naming the structure and control.
ReportHandle openReport(std::string_view resource, std::string_view label,
                        const Bindings& bindings = {});
ReportHandle openReport(std::shared_ptr<const ReportDef> def, const Bindings& bindings = {});
// Frees the report and its unfinished job. Nothing when r is not open.
void closeReport(ReportHandle r);
bool isReportOpen(ReportHandle r);
std::shared_ptr<const ReportDef> reportDef(ReportHandle r);

// Prints a detail band; false (nothing printed) when r is not open or `band` is not
// one of its detail bands.
bool printBand(ReportHandle r, int band);
// Pages of the job so far, the one being filled included; 0 before the first band.
LONG pagesPrinted(ReportHandle r);
// Finishes the job and hands its pages over (no pages when nothing was printed);
// null when r is not open.
std::shared_ptr<const ReportPages> endReport(ReportHandle r);
void cancelReport(ReportHandle r);

// Lays out a whole job at once, for tests and benchmarks: before each band,
// `prepare(n)` (n from 1) sets the bound variables and returns false to stop; each
// time `band` is printed. Uses the same engine as printBand. Throws ReportError as
// openReport does, and when `band` is not a detail band of the structure.
std::shared_ptr<const ReportPages> layoutReport(std::shared_ptr<const ReportDef> def,
                                                const Bindings& bindings, int band,
                                                const std::function<bool(LONG)>& prepare);

}  // namespace rt
