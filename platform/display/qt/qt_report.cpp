// Report pages drawn with QPainter, written as PDF and printed. See qt_report.h.
#include "platform/display/qt/qt_report.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

#include <algorithm>

#include "platform/display/qt/qt_metrics.h"
#include "platform/display/qt/qt_text.h"

namespace display {

namespace {

// Draws report pages measured in thousandths of an inch onto a QPainter, and builds printing and
// PDF output on that. PagePainter scales the painter so that items can be placed in page units,
// and caches fonts for one device resolution at a time. Printing and saving follow the same path:
// reject a bad job, begin the painter, draw each page at the device's resolution, then finish.
// Both return an empty string for success and otherwise a message to show.
constexpr qreal kUnitsPerInch = 1000;
constexpr qreal kPenWidth = kUnitsPerInch / 144;  // half a point: thin on paper and screen

// An unset coordinate or extent counts as 0, so the marker value never enters the geometry as a
// number.
qreal unitOr0(rt::LONG v) noexcept {
    return v == rt::kDefault ? 0 : static_cast<qreal>(v);
}

Qt::Alignment horizontal(rt::Align a) noexcept {
    switch (a) {
        case rt::Align::Center:
            return Qt::AlignHCenter;
        case rt::Align::Right:
        // Decimal alignment is drawn as plain right alignment; the text is not searched for a
        // decimal point.
        case rt::Align::Decimal:
            return Qt::AlignRight;
        case rt::Align::Left:
            break;
    }
    return Qt::AlignLeft;
}

// QPageSize is given in portrait form, and the orientation turns it. A page of 11000 x 8500 is 11
// x 8.5 inches, so it is passed as 8.5 x 11 with Landscape. The margins are zero because item
// positions count from the paper's edge.
QPageLayout layoutOf(const rt::ReportPages& pages) {
    const QSizeF size(pages.width / kUnitsPerInch, pages.height / kUnitsPerInch);
    const bool landscape = size.width() > size.height();
    const QPageSize paper(landscape ? size.transposed() : size, QPageSize::Inch, QString(),
                          QPageSize::ExactMatch);
    return QPageLayout(paper, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

// Returns the first reason the report cannot be output, or an empty string if it can. Callers test
// this before layoutOf, which needs a positive size.
QString badJob(const rt::ReportPages& pages) {
    if (pages.pages.empty()) return QStringLiteral("The report has no pages.");
    if (pages.width <= 0 || pages.height <= 0) {
        return QStringLiteral(
                   "The report's page size (%1 x %2 thousandths of an inch) is not valid.")
            .arg(pages.width)
            .arg(pages.height);
    }
    return {};
}

}  // namespace

PagePainter::PagePainter(const rt::ReportPages& pages) : pages_(pages) {}

void PagePainter::makeFonts(int dpi, const QPaintDevice* device) {
    dpi_ = dpi;
    fonts_.clear();
    lineHeights_.clear();
    std::vector<rt::FontDef> defs = pages_.fonts;
    // Guarantees a font at index 0, which draw() falls back on.
    if (defs.empty()) defs.emplace_back();
    for (const rt::FontDef& def : defs) {
        // Qt turns points into pixels by dpi / 72, and this cancels the dpi. 8 points at 96 dpi
        // become 83.3, which Qt makes 111.1 units, and that is 8/72 of an inch in thousandths.
        QFont f = windowFont(def);
        // Points at the device's resolution, in a coordinate system of page units.
        f.setPointSizeF(f.pointSizeF() * kUnitsPerInch / dpi);
        f.setHintingPreference(QFont::PreferNoHinting);
        fonts_.push_back(f);
        // Measured against the same device, so the line height is in page units too and can be
        // compared with item heights.
        lineHeights_.push_back(QFontMetricsF(f, device).height());
    }
}

// An index out of range or a painter without a usable device draws nothing. The caller's painter
// state is saved and restored, so pages can be drawn one after another without their transforms
// adding up.
void PagePainter::draw(QPainter& painter, int index, QPointF origin, qreal scale) {
    if (index < 0 || static_cast<std::size_t>(index) >= pages_.pages.size()) return;
    const QPaintDevice* device = painter.device();
    const int dpi = device ? device->logicalDpiY() : 0;
    if (dpi <= 0) return;
    // Repainting on one device reuses the fonts; a different resolution rebuilds them, since their
    // sizes depend on it.
    if (dpi != dpi_ || fonts_.empty()) makeFonts(dpi, device);

    painter.save();
    painter.translate(origin);
    painter.scale(scale, scale);
    painter.fillRect(QRectF(0, 0, pages_.width, pages_.height), Qt::white);

    const QPen textPen(Qt::black);
    const QPen linePen(Qt::black, kPenWidth);
    painter.setPen(textPen);
    painter.setBrush(Qt::NoBrush);
    // The pen is changed only when the items switch between text and shapes. It starts as true to
    // match the text pen set just above.
    bool textMode = true;
    // No valid index is -1, so the first text item always sets its font.
    int font = -1;
    for (const rt::PageItem& item : pages_.pages[static_cast<std::size_t>(index)].items) {
        const qreal x = unitOr0(item.at.x), y = unitOr0(item.at.y);
        if (item.kind != rt::PageItem::Kind::Text) {
            if (textMode) painter.setPen(linePen);
            textMode = false;
            const qreal w = unitOr0(item.at.width), h = unitOr0(item.at.height);
            if (item.kind == rt::PageItem::Kind::Line) {
                // For a line, width and height are the offset to its end point, not a box; an
                // unset height makes it horizontal.
                painter.drawLine(QPointF(x, y), QPointF(x + w, y + h));
            } else {
                painter.drawRect(QRectF(x, y, w, h));
            }
            continue;
        }
        if (item.text.empty()) continue;
        if (!textMode) painter.setPen(textPen);
        textMode = true;
        // A font index outside the table falls back to the first font instead of dropping the
        // text.
        const int f =
            item.font >= 0 && static_cast<std::size_t>(item.font) < fonts_.size() ? item.font : 0;
        if (f != font) {
            painter.setFont(fonts_[static_cast<std::size_t>(f)]);
            font = f;
        }
        // The box is at least one line high: an item of height 100 with a line of 130 gets 130, so
        // its letters are not cut off at the bottom.
        const qreal line = lineHeights_[static_cast<std::size_t>(f)];
        const qreal h =
            item.at.height == rt::kDefault ? line : std::max<qreal>(item.at.height, line);
        const QString text = displayText(item.text);
        if (item.at.width == rt::kDefault) {
            // Without a width the text starts at x and runs as far as it needs: the rectangle is
            // empty, so clipping must be off, and the item's alignment is not used.
            painter.drawText(QRectF(x, y, 0, h),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                             text);
        } else if (item.at.width > 0) {
            // With a width the text is aligned in its box and clipped to it. A width of zero or
            // less draws no text.
            painter.drawText(QRectF(x, y, item.at.width, h),
                             horizontal(item.align) | Qt::AlignTop | Qt::TextSingleLine, text);
        }
    }
    painter.restore();
}

void preparePrinter(QPrinter& printer, const rt::ReportPages& pages) {
    printer.setDocName(displayText(pages.title));
    // Puts the origin at the paper's corner instead of the printable area's, matching the page
    // coordinates.
    printer.setFullPage(true);
    // A report that cannot be printed leaves the printer's layout alone; printReport then returns
    // the reason.
    if (badJob(pages).isEmpty()) printer.setPageLayout(layoutOf(pages));
}

QString printReport(QPrinter& printer, const rt::ReportPages& pages) {
    if (QString bad = badJob(pages); !bad.isEmpty()) return bad;
    QPainter painter;
    if (!painter.begin(&printer)) return QStringLiteral("The printer could not start the job.");
    PagePainter job(pages);
    // Device dots for one page unit: 1.2 at 1200 dots per inch.
    const qreal scale = printer.resolution() / kUnitsPerInch;
    for (std::size_t i = 0; i < pages.pages.size(); ++i) {
        // Beginning the painter has already opened the first page, so a new one is needed only
        // from the second on. The index counts from 0 and so equals the number of pages done: a
        // failure at 2 is reported as after page 2.
        if (i > 0 && !printer.newPage()) {
            painter.end();
            return QStringLiteral("The printer stopped after page %1.").arg(i);
        }
        job.draw(painter, static_cast<int>(i), QPointF(0, 0), scale);
    }
    if (!painter.end()) return QStringLiteral("The printer could not finish the job.");
    return {};
}

QString writePdf(const rt::ReportPages& pages, const QString& path) {
    const QString shown = QDir::toNativeSeparators(path);
    // Checked before the file is opened, so a bad report does not touch the disk.
    if (QString bad = badJob(pages); !bad.isEmpty()) {
        return QStringLiteral("Cannot save %1: %2").arg(shown, bad);
    }
    if (path.isEmpty()) return QStringLiteral("Cannot save the PDF: no file name was given.");
    // QSaveFile writes to a temporary file and renames it on commit. A return before that discards
    // it and leaves an existing file at the path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QStringLiteral("Cannot save %1: %2").arg(shown, file.errorString());
    }
    {
        // This block ends the painter and destroys the writer before the commit, so the PDF is
        // completely written to the file by then.
        QPdfWriter writer(&file);
        writer.setTitle(displayText(pages.title));
        // Set before the painter begins, so that the first page already has the report's size.
        writer.setPageLayout(layoutOf(pages));
        QPainter painter;
        if (!painter.begin(&writer)) {
            return QStringLiteral("Cannot save %1: the PDF could not be started.").arg(shown);
        }
        PagePainter job(pages);
        const qreal scale = writer.resolution() / kUnitsPerInch;
        for (std::size_t i = 0; i < pages.pages.size(); ++i) {
            if (i > 0) writer.newPage();
            job.draw(painter, static_cast<int>(i), QPointF(0, 0), scale);
        }
        painter.end();
    }
    // Nothing replaces the target unless every write went through.
    if (!file.commit()) return QStringLiteral("Cannot save %1: %2").arg(shown, file.errorString());
    return {};
}

}  // namespace display
