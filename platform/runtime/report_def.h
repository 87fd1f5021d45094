// Report structures as data: what a module declares about a report, its bands and
// their controls, in thousandths of an inch, built with a small declarative builder:
//
//   rt::ReportDef r = rt::ReportBuilder("P11$REPORT")
//       .at(1000, 2000, 6500, 7000)            // the body: where detail bands go
//       .font("Arial", 10)
//       .header("?HEADER").at(1000, 1000, 6500, 1000)
//           .string("?STRING1", "Report From Passed Queue").at(2396, 312)
//       .detail("?DETAIL")
//           .field("?PPEOPLEQUEUE:ID", "n14").at(42, 42)
//       .footer("?FOOTER").at(1000, 9000, 6500, 1000)
//       .form("?FORM").at(1000, 1000, 6500, 9000)
//       .build();
//
// Numbering (kept by the builder): bands and controls together from 1 in declaration
// order. A control belongs to the band declared last before it; one declared before
// any band throws std::logic_error, as does a second header, footer or form (a
// report may have several detail bands). Attribute calls (at, align, font) apply to
// the band or control declared last, or to the report before any band.
//
// Positions: header, footer and form bands are placed on the page (x, y from the
// page's top left corner); detail bands are stacked in the body, their x and y
// counted from the body's top left corner and the band's top; a control's x and y
// are counted from its band's top left corner. Parts left kDefault are the
// runtime's (report.h says how it chooses them).
//
// A field's picture is parsed once, here; a malformed one is kept with its error
// and refused when the report is opened, so that a resource still loads.
// Runtime state (open reports, pages printed) lives in report.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/list_format.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/types.h"
#include "platform/runtime/window_def.h"

namespace rt {

enum class ReportKind {
    // bands
    Header,
    Footer,
    Form,
    Detail,
    // controls
    String,  // fixed text
    Field,   // a bound variable shown under its picture
    Line,    // from (x, y) to (x + width, y + height)
    Box,     // a rectangle's outline
};

struct ReportControlDef {
    int number = 0;
    ReportKind kind = ReportKind::String;
    std::string label;  // use label, such as "?DETAIL"; may be empty
    std::string text;   // strings
    Rect at;
    int band = 0;  // controls: the number of the band they sit in; bands: 0
    Align align = Align::Left;
    FontDef font;  // empty name and 0 points: the report's font
    // fields
    std::optional<Picture> picture;
    std::string pictureText;
    // Non-empty when the picture did not parse; opening the report then fails
    // with this text.
    std::string error;

    bool isBand() const noexcept {
        return kind == ReportKind::Header || kind == ReportKind::Footer ||
               kind == ReportKind::Form || kind == ReportKind::Detail;
    }
};

struct ReportDef {
    std::string label;                          // such as "P11$REPORT"
    Rect body;                                  // where detail bands go on each page
    FontDef font;                               // the report's font
    LONG pageWidth = 8500, pageHeight = 11000;  // US Letter
    std::vector<ReportControlDef> controls;     // controls[i].number == i + 1

    const ReportControlDef* control(int number) const noexcept;
    // The number of the band or control with this use label (any case); 0 if none.
    int numberOf(std::string_view label) const noexcept;
    // The controls of band `band`, in declaration order.
    std::vector<const ReportControlDef*> controlsOf(int band) const;
};

class ReportBuilder {
public:
    explicit ReportBuilder(std::string label);

    // Report attributes.
    ReportBuilder& pageSize(LONG width, LONG height);

    // Bands.
    ReportBuilder& header(std::string label = {});
    ReportBuilder& footer(std::string label = {});
    ReportBuilder& form(std::string label = {});
    ReportBuilder& detail(std::string label = {});

    // Controls of the band declared last.
    ReportBuilder& string(std::string label, std::string text);
    ReportBuilder& field(std::string label, std::string_view picture);
    ReportBuilder& line(std::string label = {});
    ReportBuilder& box(std::string label = {});

    // Attributes of the band or control declared last; before any band, of the
    // report (at() is then the body). font() is refused on lines and boxes, align()
    // on anything but strings and fields; a band's font is kept, but its texts take
    // their own font or the report's. A field's alignment starts as its picture's:
    // right for numbers, dates and times, left for text.
    ReportBuilder& at(LONG x, LONG y, LONG width = kDefault, LONG height = kDefault);
    ReportBuilder& font(std::string name, int points, FontStyle style = FontStyle::Regular);
    ReportBuilder& align(Align a);  // strings and fields

    ReportDef build() const;

private:
    ReportBuilder& addBand(ReportKind kind, std::string label);
    ReportBuilder& addControl(ReportKind kind, std::string label);

    ReportDef def_;
    int band_ = 0;  // the band controls go into now; 0 before the first
};

}  // namespace rt
