// Drawing report pages (rt::ReportPages) with Qt: one page onto any QPainter, a
// whole job as a PDF file, and a whole job on a printer.
//
// Decisions:
// - Drawing works in the page model's own unit (a thousandth of an inch) under a
//   scaling transform, so positions and font sizes stay exact at any zoom: a font is
//   sized for the device's logical resolution so that a 10-point font is 10/72 inch
//   tall on paper, whatever the device.
// - A text with a width is aligned in that width and clipped to it (Qt clips only
//   the texts that overflow); a text whose width is kDefault is drawn whole from x.
// - Fonts come from windowFont (the one font table) and are made once per job and
//   device resolution, not per item.
// - writePdf writes through QSaveFile: a temporary file in the target's folder,
//   renamed over the target only when every byte is written.
#pragma once

#include <QFont>
#include <QPointF>
#include <QString>

#include <vector>

#include "platform/runtime/report.h"

class QPaintDevice;
class QPainter;
class QPrinter;

namespace display {

class PagePainter {
public:
    // `pages` must outlive this object.
    explicit PagePainter(const rt::ReportPages& pages);

    // Draws page `index` (from 0) with its top left corner at `origin` (device
    // coordinates of the painter), `scale` device pixels to a thousandth of an
    // inch. The page's rectangle is filled white first.
    void draw(QPainter& painter, int index, QPointF origin, qreal scale);

private:
    void makeFonts(int dpi, const QPaintDevice* device);

    const rt::ReportPages& pages_;
    int dpi_ = 0;  // the resolution fonts_ are made for
    std::vector<QFont> fonts_;
    std::vector<qreal> lineHeights_;  // each font's height in page units
};

// Writes every page of `pages` to `path` as a PDF with real text, the page size of
// the job and its title. Returns an empty string, or what went wrong; on failure an
// existing file at `path` is left as it was.
QString writePdf(const rt::ReportPages& pages, const QString& path);

// Sets the printer up for the job (page size, no margins, document name); done
// before a print dialog shows, so that the dialog offers the job's paper.
void preparePrinter(QPrinter& printer, const rt::ReportPages& pages);

// Prints every page of `pages` on `printer`. Returns an empty string, or what
// went wrong.
QString printReport(QPrinter& printer, const rt::ReportPages& pages);

}  // namespace display
