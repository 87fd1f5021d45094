// Runtime reports: opening structures with their bindings and laying bands out into
// pages; the layout rules are in report.h.
//
// Opening settles everything that does not change from band to band: each control
// becomes a Piece with its offset, size, font index, alignment and bound variable,
// grouped by band, and detail bands are found by number through a vector. Printing
// a band then only formats its fields and appends items. Open reports live in a
// process-wide table under its own mutex; each report has a mutex of its own as
// well, so that printing never holds the table.
#include "platform/runtime/report.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

#include "platform/runtime/resources.h"
#include "platform/runtime/text.h"
#include "platform/runtime/threads.h"

namespace rt {
namespace {

// The display's size for a font that names none, so that layout and drawing agree.
constexpr int kDefaultPoints = 8;

// Sums of coordinates are made in 64 bits and brought back here; kDefault stays out
// of reach of a clamped value.
LONG clampLong(std::int64_t v) noexcept {
    return static_cast<LONG>(
        std::clamp<std::int64_t>(v, std::int64_t{LONG_MINVAL} + 1, std::int64_t{LONG_MAXVAL}));
}

LONG orZero(LONG v) noexcept {
    return v == kDefault ? 0 : v;
}

// Zero and negative sizes both count as unnamed.
int pointsOf(const FontDef& f) noexcept {
    return f.points > 0 ? f.points : kDefaultPoints;
}

// One line of a font: points * 1000 / 72 * 1.2 thousandths, rounded.
LONG lineHeight(int points) noexcept {
    // 1000 / 72 * 1.2 is 100 / 6, and adding 3 rounds to the nearest: 8 points give 803 / 6 = 133.
    return clampLong((std::int64_t{points} * 100 + 3) / 6);
}

// `digits` digit widths (0.556 em) of a font, rounded.
LONG digitWidths(int digits, int points) noexcept {
    // One digit is 556 * points / 72 thousandths. Both sides are doubled so that half the divisor,
    // 72, can be added for rounding: 10 digits at 8 points give 89032 / 144 = 618.
    return clampLong((std::int64_t{digits} * 556 * points * 2 + 72) / 144);
}

std::string describe(const ReportDef& d, const ReportControlDef& c) {
    std::string s = d.label + ", control " + std::to_string(c.number);
    if (!c.label.empty()) s += " (" + c.label + ")";
    return s;
}

// A control as every band placement needs it.
struct Piece {
    PageItem::Kind kind = PageItem::Kind::Text;
    int control = 0;
    LONG x = 0, y = 0;                         // from the band's origin
    LONG width = kDefault, height = kDefault;  // texts: kDefault width is drawn whole
    int font = 0;
    Align align = Align::Left;
    // This and `picture` point into the report definition, which the engine keeps alive through
    // def_. `variable` points at the caller's own storage, which must outlive the printing because
    // it is read at each placement.
    const std::string* text = nullptr;  // strings
    const Picture* picture = nullptr;   // fields
    FieldRef variable;                  // fields; unbound prints blank
};

struct BandPlan {
    int number = 0;
    LONG x = 0, y = 0;
    LONG slot = 0;  // detail bands: the body they take, y and height
    std::vector<Piece> pieces;
};

// The text a field shows now. A fixed string under a text picture is cut straight
// from the variable: the common case, without a padded copy in between.
std::string fieldText(const Piece& p) {
    if (!p.variable) return {};
    const Picture& pic = *p.picture;
    if (pic.kind() == Picture::Kind::String && p.variable.kind == FieldKind::Fixed) {
        const std::string_view all(static_cast<const char*>(p.variable.at), p.variable.size);
        // Cuts to the picture's width first and drops trailing spaces after, so a 30-byte variable
        // under a width of 10 shows at most its first 10 bytes. substr stops at the variable's end
        // when the picture is wider.
        return std::string(clip(all.substr(0, static_cast<std::size_t>(pic.width()))));
    }
    return cellText(readRef(p.variable), &pic);
}

// Holds the fixed plan of a report and the job in progress. A null job_ means no job: print
// creates one on demand, and end or cancel returns to that state while the plan stays for the next
// job. There is no locking inside, so calls on a shared engine must be serialized by the caller.
class Engine {
public:
    Engine(std::shared_ptr<const ReportDef> def, const Bindings& bindings);

    const std::shared_ptr<const ReportDef>& def() const noexcept { return def_; }
    // The gate for print, which indexes planOf_ and bands_ without checks of its own. Looking up
    // controls by band - 1 relies on the numbering that the constructor enforces.
    bool isDetail(int band) const noexcept {
        return band >= 1 && static_cast<std::size_t>(band) < planOf_.size() &&
               planOf_[static_cast<std::size_t>(band)] >= 0 &&
               def_->controls[static_cast<std::size_t>(band) - 1].kind == ReportKind::Detail;
    }
    void print(int band);
    LONG pages() const noexcept { return job_ ? static_cast<LONG>(job_->pages.size()) : 0; }
    std::shared_ptr<const ReportPages> end();
    // lastPageItems_ is left alone, as it only sizes the next page's reservation.
    void cancel() noexcept {
        job_.reset();
        cursor_ = 0;
    }

private:
    void addPiece(const ReportControlDef& c, const std::vector<FieldRef>& variables);
    int fontIndex(const FontDef& f);
    std::shared_ptr<ReportPages> emptyJob() const;
    void startPage();
    void endPage();
    const BandPlan* fixedBand(int index) const noexcept {
        return index < 0 ? nullptr : &bands_[static_cast<std::size_t>(index)];
    }
    static void place(const BandPlan& b, std::int64_t x, std::int64_t y, Page& page);

    std::shared_ptr<const ReportDef> def_;
    std::vector<FontDef> fonts_;
    Rect body_;
    std::vector<BandPlan> bands_;
    std::vector<int> planOf_;  // by control number: index into bands_, -1 for controls
    int header_ = -1, footer_ = -1, form_ = -1;
    std::size_t fixedItems_ = 0;  // items of form, header and footer

    std::shared_ptr<ReportPages> job_;
    // Kept in 64 bits so that adding a band's slot cannot overflow before the comparison with the
    // body's height.
    std::int64_t cursor_ = 0;  // body taken on the page being filled
    std::size_t lastPageItems_ = 0;
};

// Works in a fixed order: check the structure, resolve bindings, settle the body, build bands and
// pieces, then compute detail heights. Later steps index by control number without checking again,
// and any failure throws before the engine exists.
Engine::Engine(std::shared_ptr<const ReportDef> def, const Bindings& bindings)
    : def_(std::move(def)) {
    if (!def_) throw ReportError("no report structure");
    const ReportDef& d = *def_;
    // The builder keeps these; a structure made by hand may not.
    for (std::size_t i = 0; i < d.controls.size(); ++i) {
        const ReportControlDef& c = d.controls[i];
        // Control numbers serve as indexes into planOf_ and `variables`, so they must run 1, 2, 3
        // without gaps.
        if (c.number != static_cast<int>(i) + 1) {
            throw ReportError(d.label + ": control " + std::to_string(i + 1) + " is numbered " +
                              std::to_string(c.number));
        }
        if (!c.error.empty()) throw ReportError(describe(d, c) + ": " + c.error);
        if (c.kind == ReportKind::Field && !c.picture)
            throw ReportError(describe(d, c) + ": a field without a picture");
        const ReportControlDef* band = d.control(c.band);
        // The band must come earlier because pieces are added in the same pass that creates the
        // bands. A later band would still have -1 in planOf_ when its control arrives.
        if (!c.isBand() && (!band || !band->isBand() || c.band >= c.number))
            throw ReportError(describe(d, c) + ": not in a band declared before it");
    }

    // Indexed by control number, so entry 0 is spare. Entries that no binding fills stay empty
    // references and print blank.
    std::vector<FieldRef> variables(d.controls.size() + 1);
    for (const Bindings::Entry& b : bindings.entries()) {
        // A label takes precedence over a number when the entry carries one.
        const int n = b.label.empty() ? b.control : d.numberOf(b.label);
        const ReportControlDef* c = d.control(n);
        if (!c || c->kind != ReportKind::Field) {
            throw ReportError(d.label + ": " +
                              (b.label.empty() ? std::to_string(b.control) : b.label) +
                              " is not a field of the report");
        }
        if (b.queue)
            throw ReportError(describe(d, *c) + ": a queue is bound; report fields take variables");
        if (!b.variable) throw ReportError(describe(d, *c) + ": the variable is missing");
        // A second binding for the same field replaces the first.
        variables[static_cast<std::size_t>(n)] = b.variable;
    }

    body_.x = orZero(d.body.x);
    body_.y = orZero(d.body.y);
    // A missing size becomes what is left of the page after the body's origin: a page 8500 wide
    // with x at 500 leaves 8000. An origin beyond the page edge gives 0, not a negative size.
    body_.width = d.body.width != kDefault
                      ? d.body.width
                      : clampLong(std::max<std::int64_t>(0, std::int64_t{d.pageWidth} - body_.x));
    body_.height = d.body.height != kDefault
                       ? d.body.height
                       : clampLong(std::max<std::int64_t>(0, std::int64_t{d.pageHeight} - body_.y));

    planOf_.assign(d.controls.size() + 1, -1);
    for (const ReportControlDef& c : d.controls) {
        if (!c.isBand()) {
            addPiece(c, variables);
            continue;
        }
        BandPlan b;
        b.number = c.number;
        b.x = orZero(c.at.x);
        b.y = orZero(c.at.y);
        // Bands are referred to by index, since bands_ may move its elements as it grows.
        const int index = static_cast<int>(bands_.size());
        planOf_[static_cast<std::size_t>(c.number)] = index;
        // When a structure declares several bands of one of these kinds, the last one is used.
        if (c.kind == ReportKind::Header) header_ = index;
        if (c.kind == ReportKind::Footer) footer_ = index;
        if (c.kind == ReportKind::Form) form_ = index;
        bands_.push_back(std::move(b));
    }
    // A structure without strings or fields has added no font by now. The report's own font keeps
    // the list from being empty.
    if (fonts_.empty()) fonts_.push_back(d.font);

    // A second pass, because a detail band's default height depends on its pieces, and these are
    // complete only once all controls have been visited.
    for (const ReportControlDef& c : d.controls) {
        if (!c.isBand()) continue;
        BandPlan& b = bands_[static_cast<std::size_t>(planOf_[static_cast<std::size_t>(c.number)])];
        if (c.kind != ReportKind::Detail) {
            fixedItems_ += b.pieces.size();
            continue;
        }
        std::int64_t height = 0;
        if (c.at.height != kDefault) {
            height = std::max<LONG>(0, c.at.height);
        } else if (!b.pieces.empty()) {
            // Finds the extent of the contents. Both y and y + height enter each comparison
            // because a line may have a negative height. One piece at y 50 with height 133 gives
            // top 50 and bottom 183, so the band is 233 high; a negative top adds no margin.
            std::int64_t top = INT64_MAX, bottom = INT64_MIN;
            for (const Piece& p : b.pieces) {
                const std::int64_t end = std::int64_t{p.y} + p.height;
                top = std::min({top, std::int64_t{p.y}, end});
                bottom = std::max({bottom, std::int64_t{p.y}, end});
            }
            height = std::max<std::int64_t>(0, bottom + std::max<std::int64_t>(0, top));
        }
        // The band's own y counts as space above it, so y 20 and height 233 take 253 of the body.
        b.slot = clampLong(std::max<std::int64_t>(0, b.y + height));
    }
}

// Equal fonts share one entry. It is called only while the engine is being built, so the indexes
// kept in pieces match the font list copied into each job.
int Engine::fontIndex(const FontDef& f) {
    for (std::size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i] == f) return static_cast<int>(i);
    fonts_.push_back(f);
    return static_cast<int>(fonts_.size()) - 1;
}

// Turns one control into a Piece of its band. The band's entry in planOf_ must already be set, and
// `c` must belong to def_, since the piece keeps pointers into it.
void Engine::addPiece(const ReportControlDef& c, const std::vector<FieldRef>& variables) {
    const int bandIndex = planOf_[static_cast<std::size_t>(c.band)];
    Piece p;
    p.control = c.number;
    p.x = orZero(c.at.x);
    p.y = orZero(c.at.y);
    if (c.kind == ReportKind::Line || c.kind == ReportKind::Box) {
        p.kind = c.kind == ReportKind::Line ? PageItem::Kind::Line : PageItem::Kind::Box;
        p.width = orZero(c.at.width);
        p.height = orZero(c.at.height);
    } else {
        // The font is taken whole from one side, not merged: a control font with a name but no
        // points gets the 8-point default, not the report's size.
        const FontDef& font = (!c.font.name.empty() || c.font.points != 0) ? c.font : def_->font;
        const int points = pointsOf(font);
        p.font = fontIndex(font);
        p.align = c.align;
        p.height = c.at.height != kDefault ? c.at.height : lineHeight(points);
        p.width = c.at.width;
        if (c.kind == ReportKind::String) {
            p.text = &c.text;
        } else {
            p.picture = &*c.picture;
            p.variable = variables[static_cast<std::size_t>(c.number)];
            // A picture without a width leaves the piece at kDefault.
            if (p.width == kDefault && p.picture->width() > 0)
                p.width = digitWidths(p.picture->width(), points);
        }
    }
    bands_[static_cast<std::size_t>(bandIndex)].pieces.push_back(p);
}

// Appends the band's pieces in declaration order, which is also the drawing order. x and y are the
// band's origin on the page. Fields are read here, so an item holds the variable's value at this
// moment and later changes do not reach it.
void Engine::place(const BandPlan& b, std::int64_t x, std::int64_t y, Page& page) {
    for (const Piece& p : b.pieces) {
        PageItem& item = page.items.emplace_back();
        item.kind = p.kind;
        item.at = {clampLong(x + p.x), clampLong(y + p.y), p.width, p.height};
        item.font = p.font;
        item.align = p.align;
        item.control = p.control;
        // Lines and boxes have neither a picture nor a text, so their item text stays empty.
        if (p.picture) {
            item.text = fieldText(p);
        } else if (p.text) {
            item.text = *p.text;
        }
    }
}

// The fonts are copied, so the pages can be used after the report is closed.
std::shared_ptr<ReportPages> Engine::emptyJob() const {
    auto job = std::make_shared<ReportPages>();
    job->title = def_->label;
    job->width = def_->pageWidth;
    job->height = def_->pageHeight;
    job->fonts = fonts_;
    return job;
}

void Engine::startPage() {
    Page& page = job_->pages.emplace_back();
    // Reserves as many items as the previous page held, or for the first page the fixed bands plus
    // 16. This is only an estimate; the vector grows past it when needed.
    page.items.reserve(lastPageItems_ ? lastPageItems_ : fixedItems_ + 16);
    if (const BandPlan* b = fixedBand(form_)) place(*b, b->x, b->y, page);
    if (const BandPlan* b = fixedBand(header_)) place(*b, b->x, b->y, page);
    cursor_ = 0;
}

// Must run before the next page is added, because it works on the last page. On an overflow it
// runs inside print, so the footer's variables are read after the caller has set them for the band
// that did not fit.
void Engine::endPage() {
    Page& page = job_->pages.back();
    if (const BandPlan* b = fixedBand(footer_)) place(*b, b->x, b->y, page);
    lastPageItems_ = page.items.size();
}

// The band must have passed isDetail. In a body 1000 high, bands of 300 start at 0, 300 and 600;
// the fourth would reach 1200 and opens a new page. A band that ends exactly at the body's height
// still fits.
void Engine::print(int band) {
    const BandPlan& b = bands_[static_cast<std::size_t>(planOf_[static_cast<std::size_t>(band)])];
    if (!job_) job_ = emptyJob();
    if (job_->pages.empty()) {
        // The first band of a job is placed without a height test, and a band moved to a new page
        // is not tested again. A band taller than the body is therefore printed once instead of
        // opening pages forever.
        startPage();
    } else if (cursor_ + b.slot > body_.height) {
        endPage();
        startPage();
    }
    place(b, std::int64_t{body_.x} + b.x, std::int64_t{body_.y} + cursor_ + b.y,
          job_->pages.back());
    cursor_ += b.slot;
}

std::shared_ptr<const ReportPages> Engine::end() {
    // No job in progress gives a result with title, size and fonts but no pages, not null.
    if (!job_) return emptyJob();
    // A job can be without pages if starting its first page threw, and endPage needs a last page.
    if (!job_->pages.empty()) endPage();
    std::shared_ptr<const ReportPages> job = std::move(job_);
    // The move has already emptied job_; this call sets the cursor back to 0 for the next job.
    cancel();
    return job;
}

// An open report. The engine is used under `mutex`; `thread` is the opener's.
struct OpenReport {
    OpenReport(std::shared_ptr<const ReportDef> def, const Bindings& bindings)
        : engine(std::move(def), bindings) {}
    std::mutex mutex;
    Engine engine;
    LONG thread = 0;
};

struct Table {
    std::mutex mutex;
    std::map<ReportHandle, std::shared_ptr<OpenReport>> open;
    ReportHandle next = 1;
};

Table& table() {
    static Table* t = new Table;  // never destroyed: runtime threads may outlive main
    return *t;
}

// Returns a shared owner, not a plain pointer, so a report closed by another thread stays alive
// until the current call is done with it. The table's lock is released on return, before the
// caller takes the report's mutex.
std::shared_ptr<OpenReport> findReport(ReportHandle r) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.open.find(r);
    return it == t.open.end() ? nullptr : it->second;
}

}  // namespace

ReportHandle openReport(std::string_view resource, std::string_view label,
                        const Bindings& bindings) {
    auto def = findReportDef(resource, label);
    if (!def) {
        throw ReportError("no report structure " + std::string(label) + " in resource " +
                          std::string(resource));
    }
    return openReport(std::move(def), bindings);
}

ReportHandle openReport(std::shared_ptr<const ReportDef> def, const Bindings& bindings) {
    // Built before the table is locked: a structure or binding that throws uses up no handle, and
    // other reports are not held up meanwhile.
    auto report = std::make_shared<OpenReport>(std::move(def), bindings);
    report->thread = threadNumber();
    Table& t = table();
    std::lock_guard lock(t.mutex);
    const ReportHandle h = t.next++;
    t.open.emplace(h, std::move(report));
    return h;
}

void closeReport(ReportHandle r) {
    // Must be declared before the lock, since locals are destroyed in reverse order. If another
    // call still holds the report, that call frees it when it ends.
    std::shared_ptr<OpenReport> gone;  // freed outside the table's lock
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.open.find(r);
    if (it == t.open.end()) return;
    gone = std::move(it->second);
    t.open.erase(it);
}

bool isReportOpen(ReportHandle r) {
    return findReport(r) != nullptr;
}

std::shared_ptr<const ReportDef> reportDef(ReportHandle r) {
    auto report = findReport(r);
    // Needs no report mutex, because def_ does not change after construction.
    return report ? report->engine.def() : nullptr;
}

bool printBand(ReportHandle r, int band) {
    auto report = findReport(r);
    if (!report) return false;
    std::lock_guard lock(report->mutex);
    // Tested before printing, under the same lock, because print does not check its argument.
    if (!report->engine.isDetail(band)) return false;
    report->engine.print(band);
    return true;
}

LONG pagesPrinted(ReportHandle r) {
    auto report = findReport(r);
    if (!report) return 0;
    std::lock_guard lock(report->mutex);
    return report->engine.pages();
}

std::shared_ptr<const ReportPages> endReport(ReportHandle r) {
    auto report = findReport(r);
    if (!report) return nullptr;
    std::lock_guard lock(report->mutex);
    // The result is null only for a handle that is not open; an open report with nothing printed
    // gives an object without pages.
    return report->engine.end();
}

void cancelReport(ReportHandle r) {
    auto report = findReport(r);
    if (!report) return;
    std::lock_guard lock(report->mutex);
    report->engine.cancel();
}

std::shared_ptr<const ReportPages> layoutReport(std::shared_ptr<const ReportDef> def,
                                                const Bindings& bindings, int band,
                                                const std::function<bool(LONG)>& prepare) {
    // A local engine that no other thread can reach, so it needs no handle, table entry or mutex.
    Engine engine(std::move(def), bindings);
    if (!engine.isDetail(band)) {
        throw ReportError(engine.def()->label + ": " + std::to_string(band) +
                          " is not a detail band");
    }
    if (!prepare) throw ReportError(engine.def()->label + ": nothing prepares the bands");
    // prepare runs before each band so that the variables are set when print reads them. If it
    // returns false at n = 1, the result has no pages. The bound on n keeps ++n from overflowing.
    for (LONG n = 1; n < LONG_MAXVAL && prepare(n); ++n) engine.print(band);
    return engine.end();
}

}  // namespace rt
