// The report-structure builder and the lookups of a built structure. A field's
// alignment is settled here, when its picture is known: numbers, dates and times
// right, text left; align() then holds over it, so the engine never guesses.
#include "platform/runtime/report_def.h"

#include <stdexcept>

#include "platform/runtime/text.h"

namespace rt {
namespace {

// Names a band for the message addBand throws on a second header, footer or form. Detail bands may
// repeat, so the default is there for completeness.
const char* bandName(ReportKind k) {
    switch (k) {
        case ReportKind::Header:
            return "header";
        case ReportKind::Footer:
            return "footer";
        case ReportKind::Form:
            return "form";
        default:
            return "detail";
    }
}

}  // namespace

const ReportControlDef* ReportDef::control(int number) const noexcept {
    // The sign is tested before the cast, since a negative number cast to size_t would turn huge.
    // With 8 entries, 1 to 8 are found, while 0 and 9 give null.
    if (number < 1 || static_cast<std::size_t>(number) > controls.size()) return nullptr;
    return &controls[static_cast<std::size_t>(number) - 1];
}

int ReportDef::numberOf(std::string_view label) const noexcept {
    // Labels may be empty, so without this an empty search would find the first unlabelled entry.
    // Where two labels match, the loop returns the one declared first.
    if (label.empty()) return 0;
    for (const ReportControlDef& c : controls)
        if (equalNoCase(c.label, label)) return c.number;
    return 0;
}

// The pointers lead into controls, so they hold only while this definition lives and its vector is
// not changed. A number that no control names as its band gives an empty result.
std::vector<const ReportControlDef*> ReportDef::controlsOf(int band) const {
    std::vector<const ReportControlDef*> out;
    if (band < 1) return out;
    for (const ReportControlDef& c : controls)
        if (!c.isBand() && c.band == band) out.push_back(&c);
    return out;
}

ReportBuilder::ReportBuilder(std::string label) {
    def_.label = std::move(label);
}

ReportBuilder& ReportBuilder::pageSize(LONG width, LONG height) {
    def_.pageWidth = width;
    def_.pageHeight = height;
    return *this;
}

// The duplicate check runs before anything is stored, so a throw leaves the definition as it was.
ReportBuilder& ReportBuilder::addBand(ReportKind kind, std::string label) {
    if (kind != ReportKind::Detail)
        for (const ReportControlDef& c : def_.controls)
            if (c.kind == kind)
                throw std::logic_error(def_.label + ": a second " + bandName(kind) + " band");
    ReportControlDef b;
    // Taken before the push, size + 1 keeps controls[i].number == i + 1, which control() relies
    // on: the first entry gets 1.
    b.number = static_cast<int>(def_.controls.size()) + 1;
    b.kind = kind;
    b.label = std::move(label);
    def_.controls.push_back(std::move(b));
    band_ = def_.controls.back().number;
    return *this;
}

ReportBuilder& ReportBuilder::header(std::string label) {
    return addBand(ReportKind::Header, std::move(label));
}
ReportBuilder& ReportBuilder::footer(std::string label) {
    return addBand(ReportKind::Footer, std::move(label));
}
ReportBuilder& ReportBuilder::form(std::string label) {
    return addBand(ReportKind::Form, std::move(label));
}
ReportBuilder& ReportBuilder::detail(std::string label) {
    return addBand(ReportKind::Detail, std::move(label));
}

ReportBuilder& ReportBuilder::addControl(ReportKind kind, std::string label) {
    // addBand alone sets band_, so 0 means no band yet. The label is still whole here, as it is
    // moved from further down.
    if (band_ == 0)
        throw std::logic_error(def_.label + ": control " + label + " is declared before any band");
    ReportControlDef c;
    c.number = static_cast<int>(def_.controls.size()) + 1;
    c.kind = kind;
    c.label = std::move(label);
    c.band = band_;
    def_.controls.push_back(std::move(c));
    return *this;
}

ReportBuilder& ReportBuilder::string(std::string label, std::string text) {
    // addControl must run first: it may throw, and it makes back() the new control.
    addControl(ReportKind::String, std::move(label));
    def_.controls.back().text = std::move(text);
    return *this;
}

ReportBuilder& ReportBuilder::field(std::string label, std::string_view picture) {
    addControl(ReportKind::Field, std::move(label));
    ReportControlDef& c = def_.controls.back();
    c.pictureText = std::string(picture);
    c.picture = Picture::parse(picture);
    if (!c.picture) {
        // A bad picture is recorded rather than thrown, and the field keeps the default left
        // alignment.
        c.error = "picture \"" + c.pictureText + "\" is not a picture";
    } else if (c.picture->kind() != Picture::Kind::String) {
        c.align = Align::Right;
    }
    return *this;
}

ReportBuilder& ReportBuilder::line(std::string label) {
    return addControl(ReportKind::Line, std::move(label));
}
ReportBuilder& ReportBuilder::box(std::string label) {
    return addControl(ReportKind::Box, std::move(label));
}

ReportBuilder& ReportBuilder::at(LONG x, LONG y, LONG width, LONG height) {
    const Rect r{x, y, width, height};
    // No control can precede a band, so an empty vector means that no band has been declared yet.
    if (def_.controls.empty()) {
        def_.body = r;
    } else {
        def_.controls.back().at = r;
    }
    return *this;
}

ReportBuilder& ReportBuilder::font(std::string name, int points, FontStyle style) {
    FontDef f{std::move(name), points, style};
    if (def_.controls.empty()) {
        def_.font = std::move(f);
        return *this;
    }
    ReportControlDef& c = def_.controls.back();
    if (c.kind == ReportKind::Line || c.kind == ReportKind::Box)
        throw std::logic_error(def_.label + ", " + c.label + ": lines and boxes have no font");
    c.font = std::move(f);
    return *this;
}

ReportBuilder& ReportBuilder::align(Align a) {
    if (def_.controls.empty()) throw std::logic_error(def_.label + ": align() needs a control");
    ReportControlDef& c = def_.controls.back();
    if (c.kind != ReportKind::String && c.kind != ReportKind::Field)
        throw std::logic_error(def_.label + ", " + c.label + ": align() is for strings and fields");
    c.align = a;
    return *this;
}

// Returns a copy, so the builder can go on and later calls leave this result unchanged.
ReportDef ReportBuilder::build() const {
    return def_;
}

}  // namespace rt
