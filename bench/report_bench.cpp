// A 10^5-row people report to PDF: laying it out with the runtime's report engine
// and writing it with the Qt display's writePdf, against a plain QPdfWriter loop
// that draws the same texts at the same places in the same fonts, with the same
// drawText call, positions worked out by hand. Both write a file in the same run.
// The ratio between the two cases is what we watch; the goal is within 2x.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/qt/qt_metrics.h"
#include "platform/display/qt/qt_report.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/report.h"
#include "platform/runtime/report_def.h"

namespace {

using rt::LONG;

constexpr LONG kRows = 100'000;

// The report's layout worked out by hand: one line of a 10-point font is 167
// thousandths high, a detail band 42 + 167 + 42, a digit 0.556 em.
constexpr LONG kBodyX = 1000, kBodyY = 2000, kBodyHeight = 7000;
// A band is 42 + 167 + 42 = 251 high. The division rounds down: 27 bands take 6777 of the 7000,
// and a 28th would need 7028.
constexpr LONG kLine = 167, kBand = 42 + kLine + 42, kPerPage = kBodyHeight / kBand;
// At 10 points an em is 10/72 inch, or 138.9 thousandths, and a digit 0.556 of that, about 77.2.
// Fourteen digits come to 1081 and twenty to 1544.
constexpr LONG kIdWidth = 1081, kFirstWidth = 1544;  // n14 and s20 in digit widths

// Each at() places the element named just before it, and positions inside a band count from the
// band's corner. The ID and the first name have no width here and take it from their pictures,
// which is what kIdWidth and kFirstWidth reproduce. A change here has to be repeated in the
// constants and in the numbers of the plain loop.
std::shared_ptr<const rt::ReportDef> peopleReport() {
    return std::make_shared<const rt::ReportDef>(rt::ReportBuilder("P11$REPORT")
                                                     .at(1000, 2000, 6500, 7000)
                                                     .font("Arial", 10)
                                                     .header("?HEADER")
                                                     .at(1000, 1000, 6500, 1000)
                                                     .string("?STRING1", "Report From Passed Queue")
                                                     .at(2396, 312)
                                                     .detail("?DETAIL")
                                                     .field("?PPEOPLEQUEUE:ID", "n14")
                                                     .at(42, 42)
                                                     .field("?PPEOPLEQUEUE:LASTNAME", "s30")
                                                     .at(1260, 42, 2281)
                                                     .field("?PPEOPLEQUEUE:FIRSTNAME", "s20")
                                                     .at(3615, 42)
                                                     .footer("?FOOTER")
                                                     .at(1000, 9000, 6500, 1000)
                                                     .form("?FORM")
                                                     .at(1000, 1000, 6500, 9000)
                                                     .build());
}

struct Person {
    LONG id = 0;
    rt::FixedString<30> last, first;
};

// Refills the caller's record instead of returning a new one, because the report's bindings are
// tied to one particular record. For n = 1000 it gives "Eva 3" and "Lie-61": 1000 % 6 is 4, 1000 %
// 997 is 3, 166 % 6 is 4 and 1000 % 313 is 61.
void personAt(LONG n, Person& p) {
    static constexpr const char* kFirst[] = {"Ann", "Bert", "Cecilia", "Dag", "Eva", "Frode"};
    static constexpr const char* kLast[] = {"Hansen", "Olsen", "Berg", "Dahl", "Lie", "Moen"};
    p.id = n;
    p.first = std::string(kFirst[n % 6]) + " " + std::to_string(n % 997);
    p.last = std::string(kLast[(n / 6) % 6]) + "-" + std::to_string(n % 313);
}

// With no margins the painter's origin is the corner of the sheet, so the report's page positions
// can be used unchanged.
QPageLayout letter() {
    return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

QString path(const QTemporaryDir& dir, const char* name) {
    return dir.filePath(QLatin1String(name));
}

// ---- the display ---------------------------------------------------------------------

std::shared_ptr<const rt::ReportPages> layOut() {
    static const auto def = peopleReport();
    // Static like the bindings below, which are built once and stay tied to its fields across
    // calls. Since all calls share this one record, two layouts must not run at the same time.
    static Person p;
    static const rt::Bindings bindings = rt::Bindings()
                                             .use("?PPEOPLEQUEUE:ID", p.id)
                                             .use("?PPEOPLEQUEUE:LASTNAME", p.last)
                                             .use("?PPEOPLEQUEUE:FIRSTNAME", p.first);
    // The engine asks for row n, and the callback refills the bound record before the detail band
    // is laid out. Returning false past kRows ends the report.
    return rt::layoutReport(def, bindings, def->numberOf("?DETAIL"), [](LONG n) {
        if (n > kRows) return false;
        personAt(n, p);
        return true;
    });
}

void BM_Report_LayoutAndWritePdf(benchmark::State& state) {
    QTemporaryDir dir;
    std::size_t pages = 0;
    for (auto _ : state) {
        // Layout and writing are timed together, and each iteration writes over the same file.
        const auto job = layOut();
        const QString error = display::writePdf(*job, path(dir, "display.pdf"));
        if (!error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        pages = job->pages.size();
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.SetItemsProcessed(state.iterations() * kRows);
}

// ---- the plain reference -------------------------------------------------------------

void BM_Report_PlainQPdfWriter(benchmark::State& state) {
    QTemporaryDir dir;
    const QString heading = QStringLiteral("Report From Passed Queue");
    const int flags = Qt::AlignTop | Qt::TextSingleLine;
    for (auto _ : state) {
        QPdfWriter writer(path(dir, "plain.pdf"));
        writer.setPageLayout(letter());
        QFont font = display::windowFont({"Arial", 10, rt::FontStyle::Regular});
        // The painter is scaled below, which would scale the text too, so the size is corrected
        // here. At a resolution of 1200 the font becomes 8.33 points, or 138.9 units; the scale of
        // 1.2 makes that 166.7 dots, exactly 10 points at that resolution.
        font.setPointSizeF(10 * 1000.0 / writer.resolution());
        font.setHintingPreference(QFont::PreferNoHinting);
        QPainter painter(&writer);
        // From here on one unit is a thousandth of an inch, the unit of the report definition.
        painter.scale(writer.resolution() / 1000.0, writer.resolution() / 1000.0);
        painter.setFont(font);
        // The larger of the two heights, so a font whose metrics exceed kLine still fits its
        // rectangle.
        const qreal line = std::max<qreal>(kLine, QFontMetricsF(font, &writer).height());
        Person p;
        for (LONG n = 1; n <= kRows; ++n) {
            // Rows on a page run from 0 to 26: record 27 is the last on page one, and record 28
            // starts page two.
            const LONG row = (n - 1) % kPerPage;
            if (row == 0) {
                // The writer starts out with its first page, so only later pages are asked for.
                if (n > 1) writer.newPage();
                painter.fillRect(QRectF(0, 0, 8500, 11000), Qt::white);
                // The heading's rectangle has no width; TextDontClip lets the text run past it
                // from the left edge.
                painter.drawText(QRectF(1000 + 2396, 1000 + 312, 0, line),
                                 Qt::AlignLeft | flags | Qt::TextDontClip, heading);
            }
            personAt(n, p);
            // The first row's text is at 2042 and the last one's at 8568, so its band ends at
            // 8777, above the footer at 9000.
            const qreal y = kBodyY + row * kBand + 42;
            const std::string id = std::to_string(p.id);
            // These views point into `p` and hold only until personAt fills it again.
            const std::string_view last = p.last.clipped(), first = p.first.clipped();
            painter.drawText(QRectF(kBodyX + 42, y, kIdWidth, line), Qt::AlignRight | flags,
                             QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size())));
            painter.drawText(QRectF(kBodyX + 1260, y, 2281, line), Qt::AlignLeft | flags,
                             QString::fromUtf8(last.data(), static_cast<qsizetype>(last.size())));
            painter.drawText(QRectF(kBodyX + 3615, y, kFirstWidth, line), Qt::AlignLeft | flags,
                             QString::fromUtf8(first.data(), static_cast<qsizetype>(first.size())));
        }
        // Finishes the PDF inside the timed iteration.
        painter.end();
    }
    state.counters["pages"] = static_cast<double>((kRows + kPerPage - 1) / kPerPage);
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The reference must draw what the engine lays out: the same page count, texts
// and places on a full page.
bool referenceMatchesLayout() {
    const auto job = layOut();
    // Rounded up: 3703 full pages hold 99981 records, and the other 19 need page 3704.
    const LONG pages = (kRows + kPerPage - 1) / kPerPage;
    if (static_cast<LONG>(job->pages.size()) != pages) {
        std::fprintf(stderr, "layout has %zu pages, the reference %d\n", job->pages.size(), pages);
        return false;
    }
    // The heading sits at 1000 + 2396 across and 1000 + 312 down. The definition gives it no
    // width, so the default marker is expected.
    std::vector<rt::Rect> expected = {{3396, 1312, rt::kDefault, kLine}};
    for (LONG row = 0; row < kPerPage; ++row) {
        const LONG y = kBodyY + row * kBand + 42;
        expected.push_back({kBodyX + 42, y, kIdWidth, kLine});
        expected.push_back({kBodyX + 1260, y, 2281, kLine});
        expected.push_back({kBodyX + 3615, y, kFirstWidth, kLine});
    }
    std::vector<rt::Rect> laid;
    // The second page is a full one, with records 28 to 54. Its texts must come as the heading,
    // then ID, last name and first name for each row, 82 rectangles in all, since the comparison
    // below is sensitive to order. It covers places and sizes, not wording or fonts.
    for (const rt::PageItem& item : job->pages[1].items)
        if (item.kind == rt::PageItem::Kind::Text && !item.text.empty()) laid.push_back(item.at);
    if (laid != expected) {
        std::fprintf(stderr, "the layout places its texts elsewhere than the reference:\n");
        for (std::size_t i = 0; i < laid.size() && i < 4; ++i)
            std::fprintf(stderr, "  %d,%d %dx%d\n", laid[i].x, laid[i].y, laid[i].width,
                         laid[i].height);
        return false;
    }
    return true;
}

}  // namespace

// A fixed three iterations makes both cases write the same number of reports.
BENCHMARK(BM_Report_LayoutAndWritePdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Report_PlainQPdfWriter)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    // Qt picks its platform when the application object is built, so this has to come first. A
    // value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Runs after the QApplication exists, since fonts need it, and before any timing, so a
    // reference that has drifted from the layout gives no ratio at all.
    if (!referenceMatchesLayout()) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
