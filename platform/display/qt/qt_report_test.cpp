// Tests of report pages drawn with Qt, run offscreen: PDF files read back with
// poppler's pdftotext and pdfinfo, pages drawn on images (true font size at any
// resolution, alignment and clipping in a width), and the print preview window met
// through the Qt display as a program's thread meets it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/display/qt/qt_display.h"
#include "platform/display/qt/qt_test_support.h"
#include "platform/display/qt/qt_metrics.h"
#include "platform/display/qt/qt_preview.h"
#include "platform/display/qt/qt_report.h"
#include "platform/runtime/display.h"
#include "platform/runtime/report.h"
#include "platform/runtime/threads.h"

// Failure messages show a QString as its text.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using display::testing::onGui;
using display::testing::runQt;
using display::testing::waitFor;

using rt::LONG;

constexpr std::chrono::seconds kPatience{20};
// peopleJob puts this line at the top of each page it builds, and expectRowsInPdf starts its
// search for the rows there.
constexpr const char* kHeading = "Report From Passed Queue";

// ---- building pages by hand ----------------------------------------------------------

rt::PageItem text(LONG x, LONG y, std::string s, LONG width = rt::kDefault,
                  rt::Align align = rt::Align::Left, int font = 0) {
    // The box is 167 units high whatever the font. A 24-point text is 24/72 inch, about 333 units,
    // so it is taller than its box, and the font size test still expects to find all of its ink.
    rt::PageItem item;
    item.kind = rt::PageItem::Kind::Text;
    item.at = {x, y, width, 167};
    item.text = std::move(s);
    item.align = align;
    item.font = font;
    return item;
}

rt::PageItem shape(rt::PageItem::Kind kind, LONG x, LONG y, LONG width, LONG height) {
    rt::PageItem item;
    item.kind = kind;
    item.at = {x, y, width, height};
    return item;
}

// One row as the tests expect it. The same rows go into peopleJob to be drawn and into
// expectRowsInPdf to be looked for, so both sides agree without a second list.
struct Row {
    std::string id, last, first;
};

// A text row that holds a NUL and control bytes between two words.
const std::string kControlRow = std::string("Left") + '\0' + "\x01\x1f\x7f" + "Right";

// Rows laid out as the people report lays them: 27 to a Letter page under a heading.
std::vector<std::vector<Row>> peopleRows(int pages, int perPage = 27) {
    // The number runs on from page to page, so no id occurs twice in a job: with 27 rows to a
    // page, page one holds 1001 to 1027 and page two starts at 1028.
    std::vector<std::vector<Row>> out(static_cast<std::size_t>(pages));
    int n = 1000;
    for (auto& page : out) {
        for (int i = 0; i < perPage; ++i) {
            ++n;
            page.push_back(
                {std::to_string(n), "Last" + std::to_string(n), "First" + std::to_string(n)});
        }
    }
    // These fixed places set the least size a caller may ask for: four rows on the first page, and
    // six on the second when there is one.
    out[0][3].last = "\xC3\x85ngstr\xC3\xB6m";  // Ångström
    out[0][3].first = "Zo\xC3\xAB";             // Zoë
    if (pages > 1) out[1][5].last = kControlRow;
    return out;
}

// Builds the job by hand in thousandths of an inch. Only the border follows the page size; the
// heading and the columns stand at fixed places, so a page must be wide and tall enough for them.
std::shared_ptr<rt::ReportPages> peopleJob(const std::vector<std::vector<Row>>& rows,
                                           LONG width = 8500, LONG height = 11000) {
    auto job = std::make_shared<rt::ReportPages>();
    job->title = "People Report";
    job->width = width;
    job->height = height;
    // Index 0 is the font that text() uses when none is named.
    job->fonts = {rt::FontDef{"Arial", 10, rt::FontStyle::Regular}};
    for (const auto& pageRows : rows) {
        rt::Page page;
        page.items.push_back(
            shape(rt::PageItem::Kind::Box, 1000, 1000, width - 2000, height - 2000));
        page.items.push_back(text(3396, 1312, kHeading));
        // Row i stands at 2042 + 251 * i and nothing checks it against the height. Row 27 of a
        // Letter page is at 8568 and ends at 8735 of 11000; a page 8500 high has room for the 24
        // rows its case uses, whose last one ends at 7982.
        LONG y = 2042;
        for (const Row& r : pageRows) {
            // The id ends at 1042 + 778 = 1820 and the last name's column runs from 2260 to 4541,
            // so the three columns keep apart and a row reads as one line in the text taken from
            // the PDF. The first name has no width and is drawn whole.
            page.items.push_back(text(1042, y, r.id, 778, rt::Align::Right));
            page.items.push_back(text(2260, y, r.last, 2281));
            page.items.push_back(text(4615, y, r.first));
            y += 251;
        }
        job->pages.push_back(std::move(page));
    }
    return job;
}

// ---- poppler -------------------------------------------------------------------------

bool havePoppler() {
    // The shell's own lookup is used, so nothing is run but the search itself; the exit status is
    // 0 when both tools are found. Tests that read a PDF back skip that part, or the whole test,
    // when this is false.
    return std::system(
               "command -v pdftotext >/dev/null 2>&1 && "
               "command -v pdfinfo >/dev/null 2>&1") == 0;
}

// Makes the path one word for the shell. Inside single quotes only the quote itself is special, so
// it is written as close, escaped quote, reopen: a'b becomes 'a'\''b'.
std::string quoted(const QString& path) {
    std::string q = "'";
    for (char c : path.toStdString()) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a shell command and returns what it writes to standard output. The exit status is dropped
// and a pipe that can't be opened gives an empty string, so a failed command shows up as missing
// text in the caller's checks.
std::string output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// pdftotext ends each page with a form feed, so the text is cut at those and whatever follows the
// last one is dropped. Three pages give three form feeds and three entries; no output gives an
// empty list, which the page count check then reports.
std::vector<std::string> pdfPages(const QString& path) {
    const std::string text = output("pdftotext -layout -enc UTF-8 " + quoted(path) + " -");
    std::vector<std::string> pages;
    std::size_t from = 0;
    for (;;) {
        const std::size_t ff = text.find('\f', from);
        if (ff == std::string::npos) break;
        pages.push_back(text.substr(from, ff - from));
        from = ff + 1;
    }
    return pages;
}

// Returns the rest of the line after "key:" with the leading spaces skipped, so "Pages:     3"
// gives "3". A key that is not there gives an empty string, which differs from each value the
// tests expect.
std::string pdfInfo(const QString& path, const std::string& key) {
    const std::string info = output("pdfinfo " + quoted(path));
    const std::size_t at = info.find(key + ":");
    if (at == std::string::npos) return {};
    std::size_t from = info.find_first_not_of(' ', at + key.size() + 1);
    return info.substr(from, info.find('\n', from) - from);
}

// Every page's heading and rows, in order, each row on one line.
void expectRowsInPdf(const QString& path, const std::vector<std::vector<Row>>& rows) {
    // An ASSERT here leaves only this function and not the test that called it. The page count
    // comes first because the loop below uses the same index for the pages and the rows.
    const std::vector<std::string> pages = pdfPages(path);
    ASSERT_EQ(pages.size(), rows.size()) << "pages in " << path.toStdString();
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const std::string& page = pages[p];
        // This position only moves forward, past each word found, and that is what proves the
        // order. The heading must therefore come before the first row.
        std::size_t at = page.find(kHeading);
        ASSERT_NE(at, std::string::npos) << "no heading on page " << p + 1;
        for (const Row& r : rows[p]) {
            // The row's line ends at the first newline after its id. If the id is missing both
            // searches give npos, and the ASSERT on the first word below reports it.
            const std::size_t lineEnd = page.find('\n', page.find(r.id, at));
            std::vector<std::string> words = {r.id, r.last, r.first};
            // Each bad byte shows as U+FFFD, the text on both sides of it kept.
            if (r.last == kControlRow) {
                // Four bytes stand between the two words in kControlRow, the NUL, 01, 1F and 7F,
                // so four replacement characters of three UTF-8 bytes each are expected.
                words = {r.id, "Left\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDRight",
                         r.first};
            }
            for (const std::string& w : words) {
                const std::size_t found = page.find(w, at);
                ASSERT_NE(found, std::string::npos)
                    << "\"" << w << "\" missing or out of order on page " << p + 1;
                EXPECT_LT(found, lineEnd) << "\"" << w << "\" not on the line of row " << r.id;
                // The id's digits occur again inside the names. If the id 1001 were missing, the
                // search would hit the digits in "Last1001" and go on behind them, and the last
                // name would then be reported as missing.
                at = found + w.size();
            }
        }
    }
}

// A file that can't be opened gives the same empty array as an empty file, so the tests compare
// with contents that are not empty.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces what the file held. The file is closed on return, which writes out Qt's buffer, so the
// caller can go on to read it or have it replaced.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// ---- images --------------------------------------------------------------------------

// Pixels dark enough to be ink.
bool ink(const QImage& img, int x, int y) {
    // The limit is strict for a reason: the grey of 128 that drawn() fills the image with has a
    // qGray of exactly 128 and doesn't count as ink. Points outside the image count as blank.
    return img.valid(x, y) && qGray(img.pixel(x, y)) < 128;
}

// The bounding box of the ink in `r` (empty when none).
QRect inkBox(const QImage& img, QRect r) {
    // Callers may pass a rectangle that reaches past the image; it is cut to the image first.
    r = r.intersected(img.rect());
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (!ink(img, x, y)) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // No ink leaves right at -1 and gives a null rectangle. Both corners lie inside a QRect, so
    // ink from column 3 to column 5 gives a width of 3, and height() is the number of pixel rows
    // that the ink spans.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// One page drawn on an image of `dpi` dots per inch, over a grey that shows where
// the page was not painted.
QImage drawn(const rt::ReportPages& job, int page, int dpi) {
    // The 20 spare pixels on the right and at the bottom leave room to see ink that runs off the
    // page. At 200 dpi a page 8000 units wide takes 1600 of 1620 pixels.
    QImage img(static_cast<int>(job.width * dpi / 1000) + 20,
               static_cast<int>(job.height * dpi / 1000) + 20, QImage::Format_RGB32);
    // Qt works out an image's logical resolution from these values, and the fonts are sized for
    // that resolution. 300 dpi becomes 11811 dots per metre, which rounds back to 300. Without
    // them the text would be sized for the default resolution while the positions followed the
    // scale.
    img.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
    img.fill(QColor(128, 128, 128));
    QPainter p(&img);
    // The scale is pixels to a page unit: 300 dpi gives 0.3, so x = 1000 lands on pixel 300. The
    // painter object lasts for this one call, so each image gets fonts made afresh for its own
    // resolution.
    display::PagePainter(job).draw(p, page, QPointF(0, 0), dpi / 1000.0);
    return img;
}

// ---- the Qt display ------------------------------------------------------------------

template <class T>
T* shownTopLevel() {
    // Finds the first visible top-level window of type T, or null. It touches widgets, so it must
    // run on the GUI thread, and waitFor can call it again and again until the window turns up.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    }
    return nullptr;
}

// A window counts as visible as soon as it is told to show, but is exposed only once the window
// system has it on the screen. The tests measure and grab the window, so they wait for the later
// state.
display::PreviewWindow* shownPreview() {
    display::PreviewWindow* p = shownTopLevel<display::PreviewWindow>();
    return p && p->windowHandle() && p->windowHandle()->isExposed() ? p : nullptr;
}

template <class T>
T* part(QWidget* preview, const char* name) {
    // Looks the widget up by its object name, so the names used in the tests must match those that
    // the preview gives its parts. A miss is recorded but doesn't stop the test, because ASSERT
    // can't be used in a function that returns a value; the caller gets null.
    T* t = preview->findChild<T*>(QLatin1String(name));
    EXPECT_NE(t, nullptr) << "no " << name << " in the preview";
    return t;
}

// Both events go straight to the widget, whatever has the focus, and are handled before this
// returns. The widget must still exist after the press, since the release is sent to it as well.
void pressKey(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Counts what a preview window reports when it is left.
struct Reports {
    // The count tells one report from two, which the result that rt::preview returns can't show.
    int count = 0;
    rt::PreviewResult last;
    void watch(display::PreviewWindow* w) {
        // The slot keeps a pointer to this object, so it must stay at its address for as long as
        // the window can report. The window is also the context object, so the connection ends
        // with it.
        QObject::connect(w, &display::PreviewWindow::left, w,
                         [this](int, const rt::PreviewResult& r) {
                             ++count;
                             last = r;
                         });
    }
};

// The program's side: previews asked for in turn on the program's thread while
// `steps` drives them on the GUI thread. A preview the steps leave open is closed,
// so that the program ends whatever failed.
std::vector<rt::PreviewResult> runPreviews(const std::vector<rt::PreviewRequest>& asks,
                                           std::function<void(std::size_t)> steps) {
    std::vector<rt::PreviewResult> results;
    std::atomic<std::size_t> asked{0};
    runQt([&] {
        // The steps are queued before the preview is asked for, because rt::preview comes back
        // only once the preview has been left, and the steps are what leaves it. They start by
        // waiting for the window to show.
        for (std::size_t i = 0; i < asks.size(); ++i) {
            asked = i;
            // The index is copied: closing the preview lets this loop go on to the next index
            // while the steps are still running on the GUI thread.
            onGui([&, i] {
                steps(i);
                // An ASSERT that fails in the steps returns early with the window still open.
                // Without this close, rt::preview would go on waiting and the whole run would hang
                // instead of reporting a failure.
                if (display::PreviewWindow* left = shownTopLevel<display::PreviewWindow>()) {
                    ADD_FAILURE() << "preview " << i << " was left open";
                    left->close();
                }
            });
            const rt::PreviewRequest& a = asks[i];
            results.push_back(rt::preview(a.pages, a.settings, a.allowUserZoom, a.title));
        }
        return 0;
    });
    // The results are filled on the program's thread and read here after runQt has returned, so
    // they need no lock.
    return results;
}

rt::PreviewRequest ask(std::shared_ptr<const rt::ReportPages> pages, rt::PreviewSettings settings,
                       bool allowUserZoom, std::string title = "People Preview") {
    rt::PreviewRequest r;
    r.pages = std::move(pages);
    r.settings = settings;
    r.allowUserZoom = allowUserZoom;
    r.title = std::move(title);
    return r;
}

// Tests that draw without the display make their own application.
class WithApp : public ::testing::Test {
protected:
    // QApplication keeps references to argc and argv, so these members must be declared before
    // app_: they are then made first and destroyed last. The name takes 14 characters and its
    // ending NUL, which fills the 15 bytes.
    int argc_ = 1;
    char name_[15] = "qt_report_test";
    char* argv_[2] = {name_, nullptr};
    QApplication app_{argc_, argv_};
};
using QtReportPdf = WithApp;
using QtReportPage = WithApp;

// ---- PDF -----------------------------------------------------------------------------

TEST_F(QtReportPdf, HoldsEveryPagesTextInOrderWithThePageSizeAndTitle) {
    if (!havePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo) is not installed";
    // The sizes are in points, page units * 72 / 1000: 8500 gives 612, 11000 gives 792 and 5500
    // gives 396. The cases cover a portrait page, a landscape one and a size that pdfinfo has no
    // name for.
    struct Case {
        int pages, rows;
        LONG width, height;
        const char* size;
    } cases[] = {
        {3, 27, 8500, 11000, "612 x 792 pts (letter)"},
        {1, 24, 11000, 8500, "792 x 612 pts (letter)"},
        {2, 12, 8500, 5500, "612 x 396 pts"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const auto rows = peopleRows(c.pages, c.rows);
        const auto job = peopleJob(rows, c.width, c.height);
        const QString path = dir.filePath(QStringLiteral("people.pdf"));
        ASSERT_TRUE(writeFile(path, "an older file"));  // replaced whole
        ASSERT_EQ(display::writePdf(*job, path), QString());
        EXPECT_TRUE(contents(path).startsWith("%PDF-"));
        EXPECT_EQ(pdfInfo(path, "Pages"), std::to_string(c.pages));
        // rfind with position 0 tests whether the value starts with the expected size, so more
        // text after it on the line is allowed.
        EXPECT_EQ(pdfInfo(path, "Page size").rfind(c.size, 0), 0u) << pdfInfo(path, "Page size");
        EXPECT_EQ(pdfInfo(path, "Title"), "People Report");
        expectRowsInPdf(path, rows);
        // The cases write to one path in one folder, so a single name must be left after each of
        // them.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"people.pdf"})
            << "a temporary file was left behind";
    }
}

TEST_F(QtReportPdf, FailureGivesAnErrorAndLeavesTheTargetAsItWas) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto good = peopleJob(peopleRows(2));
    // The bad jobs are copies of the good one with one thing changed, so the error can come only
    // from that change.
    auto empty = std::make_shared<rt::ReportPages>(*good);
    empty->pages.clear();
    auto sizeless = std::make_shared<rt::ReportPages>(*good);
    sizeless->width = 0;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("a folder")));
    // The length is given because the text holds a NUL, at which a plain C string would end: 18
    // characters, the newline, the NUL and the last byte make 21.
    const QByteArray kept("kept byte for byte\n\0\x01", 21);

    struct Case {
        const char* name;
        const rt::ReportPages& job;
        QString path;
        bool existing;  // a file is there before
    } cases[] = {
        {"folder missing", *good, dir.filePath(QStringLiteral("none/people.pdf")), false},
        {"target is a folder", *good, dir.filePath(QStringLiteral("a folder")), false},
        {"no pages", *empty, dir.filePath(QStringLiteral("empty.pdf")), true},
        {"no page size", *sizeless, dir.filePath(QStringLiteral("sizeless.pdf")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.existing) {
            ASSERT_TRUE(writeFile(c.path, kept));
        }
        const QString error = display::writePdf(c.job, c.path);
        EXPECT_FALSE(error.isEmpty());
        // The message must name the file, written with the platform's own separators, so that a
        // user can tell which save failed.
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(c.path))) << error.toStdString();
        if (c.existing) {
            EXPECT_EQ(contents(c.path), kept);
        }
    }
    // The failed save must not have made the missing folder, nor have replaced the folder that was
    // given as a target.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("none"))));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("a folder"))).isDir());
    // The two files that were there before are the only ones left, in the name order that
    // entryList uses by default.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"empty.pdf", "sizeless.pdf"}));
}

TEST_F(QtReportPdf, FolderThatIsNotWritableKeepsTheTarget) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("people.pdf"));
    ASSERT_TRUE(writeFile(path, "kept"));
    // The file itself stays writable and only its folder is closed. Writing goes through a
    // temporary file in that folder, so the save fails before the target is touched.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    // The superuser can write whatever the permission bits say, so the test asks the system rather
    // than trusting the bits, and skips when the folder is writable after all.
    const bool writable = access(dir.path().toLocal8Bit().constData(), W_OK) == 0;
    const QString error = writable ? QString() : display::writePdf(*peopleJob(peopleRows(1)), path);
    // The permissions are put back before any check can leave the test, because QTemporaryDir
    // can't remove the file from a folder that is not writable.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (writable) GTEST_SKIP() << "this user writes in any folder";
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(contents(path), "kept");
}

// A write that fails half-way (the file size limit stands in for a full disk).
TEST_F(QtReportPdf, WriteFailingMidwayKeepsTheTargetAndLeavesNoTemporaryFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("people.pdf"));
    ASSERT_TRUE(writeFile(path, "kept"));
    // Twenty pages are meant to make a PDF larger than the limit set below. If the file fitted, no
    // error would come back and the test would fail.
    const auto job = peopleJob(peopleRows(20));

    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Going over the file size limit sends SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write call fails with an error instead, as it would on a full disk.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Only the soft limit is lowered, to 16384 bytes. The hard limit stays as it was, so the old
    // value can be set again without special rights.
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString error = display::writePdf(*job, path);
    // The limit holds for the whole process, so it is lifted before the checks and before the old
    // signal handler comes back.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(contents(path), "kept");
    // Hidden files are listed too, so that a temporary file with a leading dot would be seen.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"people.pdf"});
    // The same job and path now work, which shows that the earlier failure came from the limit and
    // not from the job.
    EXPECT_EQ(display::writePdf(*job, path), QString()) << "the limit is lifted";
}

// ---- one page on any painter ---------------------------------------------------------

TEST_F(QtReportPage, FontsAreTrueSizeAtEveryResolution) {
    rt::ReportPages job;
    job.width = 2000;
    job.height = 1000;
    job.fonts = {rt::FontDef{"Arial", 10, rt::FontStyle::Regular},
                 rt::FontDef{"Times New Roman", 24, rt::FontStyle::Bold}};
    job.pages.push_back(
        {{text(200, 200, "H"), text(1000, 200, "H", rt::kDefault, rt::Align::Left, 1)}});
    for (int dpi : {72, 150, 300, 600}) {
        SCOPED_TRACE(dpi);
        const QImage img = drawn(job, 0, dpi);
        EXPECT_EQ(img.pixelColor(2, 2), QColor(Qt::white)) << "the page is white";
        // The image is split at 600 units, between the letters at 200 and 1000, so that each
        // font's ink is measured alone. At 300 dpi that is column 180.
        const int mid = 600 * dpi / 1000;
        for (int f = 0; f < 2; ++f) {
            // The cap height of the font Qt picks, from its own metrics at a large size.
            QFont big = display::windowFont(job.fonts[static_cast<std::size_t>(f)]);
            // At 1000 pixels to the em, rounding to whole pixels hardly matters, and dividing by
            // 1000 gives the share of the em. The expected sizes thus follow whatever font Qt
            // picks on this machine.
            big.setPixelSize(1000);
            const qreal capPerEm = QFontMetricsF(big).capHeight() / 1000;
            // The em in pixels is points / 72 * dpi: at 300 dpi 10 points give 41.7 and 24 points
            // give 100. The ink of an H is as high as the capitals, so its height checks the size
            // directly.
            const qreal em = job.fonts[static_cast<std::size_t>(f)].points / 72.0 * dpi;
            const QRect r = f == 0 ? QRect(0, 0, mid, img.height())
                                   : QRect(mid, 0, img.width() - mid, img.height());
            const QRect box = inkBox(img, r);
            ASSERT_FALSE(box.isEmpty()) << "font " << f;
            EXPECT_NEAR(box.height(), capPerEm * em, 1.5) << "font " << f;
            // Top of the text box at y; the cap sits an ascent minus cap height lower.
            const qreal ascentPerEm = QFontMetricsF(big).ascent() / 1000;
            // The text starts at y = 200 units, which is 0.2 inch or 60 pixels at 300 dpi. The
            // baseline lies one ascent below that and the top of the H one cap height above the
            // baseline.
            EXPECT_NEAR(box.top(), 0.2 * dpi + (ascentPerEm - capPerEm) * em, 1.5) << "font " << f;
        }
    }
}

TEST_F(QtReportPage, TextsAlignInTheirWidthAndAreClippedToIt) {
    constexpr int kDpi = 200;
    constexpr LONG x = 1000, width = 2000;
    // Thirty Ws are far wider than the 2000 units of the box. With the default width they must
    // reach 3000 to 4500 units past x, so a clip at the box's edge can't be mistaken for the
    // natural end of the text.
    const std::string longText(30, 'W');
    // The ranges are in page units and leave room for the side bearings and widths of different
    // fonts. For "right", the ink must end in the last 50 units of the box, which is 10 pixels at
    // 200 dpi.
    struct Case {
        const char* name;
        rt::PageItem item;
        LONG leftMin, leftMax, rightMin, rightMax;  // where the ink may start and end
    } cases[] = {
        {"left", text(x, 100, "12345", width, rt::Align::Left), x, x + 50, x + 100, x + 600},
        {"right", text(x, 100, "12345", width, rt::Align::Right), x + 1400, x + 1900,
         x + width - 50, x + width},
        {"decimal as right", text(x, 100, "123.45", width, rt::Align::Decimal), x + 1400, x + 1900,
         x + width - 50, x + width},
        {"centre", text(x, 100, "12345", width, rt::Align::Center), x + 600, x + 900, x + 1100,
         x + 1400},
        {"clipped to its width", text(x, 100, longText, width), x, x + 50, x + width - 150,
         x + width},
        {"clipped right-aligned", text(x, 100, longText, width, rt::Align::Right), x, x + 20,
         x + width - 50, x + width},
        {"default width drawn whole", text(x, 100, longText), x, x + 50, x + 3000, x + 4500},
        {"control bytes shown, not cut", text(x, 100, kControlRow), x, x + 50, x + 600, x + 1400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rt::ReportPages job;
        job.width = 8000;
        job.height = 500;
        job.fonts = {rt::FontDef{"Arial", 10, rt::FontStyle::Regular}};
        job.pages.push_back({{c.item}});
        const QImage img = drawn(job, 0, kDpi);
        // The whole image is searched, not just the box, so ink that spills out on either side
        // moves the bounds and fails the case.
        const QRect box = inkBox(img, img.rect());
        ASSERT_FALSE(box.isEmpty());
        const auto px = [](LONG units) { return units * kDpi / 1000; };
        EXPECT_GE(box.left(), px(c.leftMin));
        EXPECT_LE(box.left(), px(c.leftMax));
        EXPECT_GE(box.right(), px(c.rightMin));
        EXPECT_LE(box.right(), px(c.rightMax));
    }
}

TEST_F(QtReportPage, DrawsLinesAndBoxOutlinesThinly) {
    constexpr int kDpi = 300;
    rt::ReportPages job;
    job.width = 4000;
    job.height = 2000;
    job.fonts = {rt::FontDef{"Arial", 10, rt::FontStyle::Regular}};
    // The box spans 500 to 1500 both ways. The line starts at 2000, is 1500 long and has no
    // height, so it ends at 3500 on y = 1000. The two are kept apart by a cut at 1800.
    job.pages.push_back({{shape(rt::PageItem::Kind::Box, 500, 500, 1000, 1000),
                          shape(rt::PageItem::Kind::Line, 2000, 1000, 1500, rt::kDefault)}});
    const QImage img = drawn(job, 0, kDpi);
    const auto px = [](LONG units) { return static_cast<int>(units * kDpi / 1000); };
    const QRect box = inkBox(img, QRect(0, 0, px(1800), img.height()));
    EXPECT_NEAR(box.left(), px(500), 2);
    EXPECT_NEAR(box.top(), px(500), 2);
    EXPECT_NEAR(box.right(), px(1500), 2);
    EXPECT_NEAR(box.bottom(), px(1500), 2);
    // The area searched runs from 550 to 1450 units, 15 pixels inside the outline at 300 dpi, so a
    // pen a few pixels wide doesn't reach it but a filled box would.
    EXPECT_TRUE(inkBox(img, QRect(px(550), px(550), px(900), px(900))).isEmpty())
        << "a box is an outline";
    const QRect line = inkBox(img, QRect(px(1800), 0, img.width(), img.height()));
    EXPECT_NEAR(line.left(), px(2000), 2);
    EXPECT_NEAR(line.right(), px(3500), 2);
    EXPECT_LE(line.height(), 4) << "a thin pen";
    EXPECT_NEAR(line.center().y(), px(1000), 2);
}

// ---- the preview window through the Qt display ---------------------------------------

TEST(QtPreview, ShowsNavigatesZoomsSavesAndReportsOnceWhenClosed) {
    const bool poppler = havePoppler();
    const auto rows = peopleRows(3);
    const auto job = peopleJob(rows);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString saved = dir.filePath(QStringLiteral("saved"));  // ".pdf" is added
    const QString unsaveable = dir.filePath(QStringLiteral("missing/folder.pdf"));
    Reports reports;
    const rt::Rect leftAt{40, 30, 640, 480};

    const auto results = runPreviews({ask(job, {}, true)}, [&](std::size_t) {
        display::PreviewWindow* w = nullptr;
        ASSERT_TRUE(waitFor([&] { return (w = shownPreview()) != nullptr; }));
        // The watch starts before anything is clicked, so that a report sent too early is counted
        // as well.
        reports.watch(w);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("People Preview"));
        auto* label = part<QLabel>(w, "page");
        auto* zoom = part<QComboBox>(w, "zoom");
        auto* page = w->findChild<display::PreviewPage*>();
        ASSERT_TRUE(label && zoom && page);

        // Navigation.
        struct Step {
            // The first entry has no button and checks the state in which the window opens. Each
            // later entry starts from the page that the one before it left, so their order
            // matters.
            const char* button;
            const char* shown;
            int index;
        } steps[] = {
            {nullptr, "Page 1 of 3", 0},    {"next", "Page 2 of 3", 1},  {"last", "Page 3 of 3", 2},
            {"previous", "Page 2 of 3", 1}, {"first", "Page 1 of 3", 0},
        };
        for (const Step& s : steps) {
            if (s.button) part<QPushButton>(w, s.button)->click();
            EXPECT_EQ(label->text(), QLatin1String(s.shown));
            EXPECT_EQ(page->page(), s.index);
            // The buttons must be disabled at the ends: Previous on index 0, Next on index 2 of
            // the three pages.
            EXPECT_EQ(part<QPushButton>(w, "previous")->isEnabled(), s.index > 0);
            EXPECT_EQ(part<QPushButton>(w, "next")->isEnabled(), s.index < 2);
        }

        // The whole page fits; the heading's place holds ink, an empty part of the
        // page none, and grey shows around the page.
        EXPECT_TRUE(zoom->isEnabled());
        EXPECT_EQ(zoom->currentText(), QStringLiteral("Whole page"));
        ASSERT_TRUE(waitFor([&] { return page->isVisible() && !page->pageRect().isEmpty(); }));
        QRectF r = page->pageRect();
        EXPECT_TRUE(QRectF(page->rect()).contains(r));
        EXPECT_NEAR(r.width() / r.height(), 8500.0 / 11000.0, 0.01);
        const QImage shot = page->grab().toImage();
        // Turns page units into a pixel of the grabbed widget. With a page drawn 425 pixels wide,
        // x = 3396 lies 3396 * 425 / 8500 = 169.8 pixels from the page's left edge.
        const auto at = [&](qreal ux, qreal uy) {
            return QPoint(static_cast<int>(r.x() + ux * r.width() / 8500),
                          static_cast<int>(r.y() + uy * r.height() / 11000));
        };
        const QRect heading(at(3396, 1312), at(3396 + 1700, 1312 + 167));
        EXPECT_FALSE(inkBox(shot, heading).isEmpty()) << "no heading drawn";
        // The last row ends at 8735 and the border's lower edge is at 10000, so the area from 9200
        // to 9900 is blank, and 1500 to 7000 keeps clear of the border's sides at 1000 and 7500.
        EXPECT_TRUE(inkBox(shot, QRect(at(1500, 9200), at(7000, 9900))).isEmpty());
        const QPoint corner = at(100, 100);
        EXPECT_EQ(shot.pixelColor(corner), QColor(Qt::white));
        EXPECT_NE(shot.pixelColor(QPoint(2, 2)), QColor(Qt::white)) << "no background";

        // 100% is true size on the screen, scrolled.
        zoom->setCurrentIndex(zoom->findText(QStringLiteral("100%")));
        r = page->pageRect();
        // A page 8500 units wide is 8.5 inches, so a screen of 96 dpi shows it 816 pixels wide.
        EXPECT_NEAR(r.width(), 8.5 * page->logicalDpiX(), 1.0);
        auto* scroll = w->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_TRUE(waitFor([&] { return scroll->verticalScrollBar()->maximum() > 0; }));

        // Save as PDF through the file dialog: once into a folder that is not
        // there (an error box; the preview stays), then for real.
        for (const QString& target : {unsaveable, saved}) {
            part<QPushButton>(w, "save")->click();
            QFileDialog* d = nullptr;
            ASSERT_TRUE(waitFor([&] { return (d = shownTopLevel<QFileDialog>()) != nullptr; }));
            EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
            d->selectFile(target);
            // accept() is protected in QFileDialog but public in QDialog, hence the cast. It is
            // virtual, so the file dialog's own version still runs and checks the name.
            static_cast<QDialog*>(d)->accept();  // as its Save button does
            if (target == unsaveable) {
                QMessageBox* box = nullptr;
                ASSERT_TRUE(
                    waitFor([&] { return (box = shownTopLevel<QMessageBox>()) != nullptr; }));
                EXPECT_TRUE(box->text().contains(QDir::toNativeSeparators(unsaveable)))
                    << box->text().toStdString();
                box->accept();
                // The error box must be gone before the next round, which clicks Save again and
                // looks for a new file dialog.
                EXPECT_TRUE(waitFor([&] { return !shownTopLevel<QMessageBox>(); }));
            }
        }
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(reports.count, 0);

        // The zoom and the place change just before the window closes, so the result below must
        // hold the state at the end and not the one asked for at the start.
        zoom->setCurrentIndex(zoom->findText(QStringLiteral("150%")));
        w->setGeometry(leftAt.x, leftAt.y, leftAt.width, leftAt.height);
        part<QPushButton>(w, "close")->click();
        EXPECT_TRUE(waitFor([&] { return !shownTopLevel<display::PreviewWindow>(); }));
    });

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(reports.count, 1);
    EXPECT_EQ(results[0].outcome, rt::PreviewOutcome::Closed);
    EXPECT_EQ(results[0].settings, (rt::PreviewSettings{150, leftAt, false}));
    EXPECT_EQ(reports.last.settings, results[0].settings);
    ASSERT_TRUE(QFileInfo::exists(saved + QStringLiteral(".pdf")));
    if (poppler) expectRowsInPdf(saved + QStringLiteral(".pdf"), rows);
}

TEST(QtPreview, ZoomIsTheUsersOnlyWhenAllowedAndStoredSettingsComeBackUntouched) {
    const auto job = peopleJob(peopleRows(1));
    // A zoom of 0 shows as "Whole page", and an empty place leaves the position to the display.
    // The cases set both the zoom and the right to change it, so that a locked zoom is still seen
    // to be applied.
    struct Case {
        bool allow;
        rt::PreviewSettings settings;
        const char* shown;
    } cases[] = {
        {true, {0, {}, false}, "Whole page"},
        {false, {75, {10, 20, 500, 600}, false}, "75%"},
        {true, {120, {30, 40, 700, 500}, false}, "120%"},  // not one offered
        {false, {0, {50, 60, 640, 480}, true}, "Whole page"},
        // Kept from a screen that is not there now: brought back onto this one.
        {true, {100, {15000, 15000, 640, 480}, false}, "100%"},
    };
    std::vector<rt::PreviewRequest> asks;
    for (const Case& c : cases) asks.push_back(ask(job, c.settings, c.allow));
    const auto results = runPreviews(asks, [&](std::size_t i) {
        display::PreviewWindow* w = nullptr;
        ASSERT_TRUE(waitFor([&] { return (w = shownPreview()) != nullptr; }));
        auto* zoom = part<QComboBox>(w, "zoom");
        ASSERT_NE(zoom, nullptr);
        EXPECT_EQ(zoom->isEnabled(), cases[i].allow) << i;
        EXPECT_EQ(zoom->currentText(), QLatin1String(cases[i].shown)) << i;
        EXPECT_EQ(w->isMaximized(), cases[i].settings.maximised) << i;
        // Only the case with the far-off place has an x above 10000; that window must lie wholly
        // within the screen's free area.
        if (cases[i].settings.place.x > 10000) {
            EXPECT_TRUE(w->screen()->availableGeometry().contains(w->geometry())) << i;
        }
        if (cases[i].settings.place == rt::Rect{}) {
            // The display's choice: on the screen, centred.
            const QRect screen = w->screen()->availableGeometry();
            EXPECT_TRUE(screen.contains(w->geometry())) << i;
            EXPECT_NEAR(w->geometry().center().x(), screen.center().x(), 2) << i;
            EXPECT_NEAR(w->geometry().center().y(), screen.center().y(), 2) << i;
        }
        w->close();
    });
    ASSERT_EQ(results.size(), std::size(cases));
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].outcome, rt::PreviewOutcome::Closed) << i;
        // The stored zoom must come back as it was given: 0 stays 0 instead of turning into the
        // percentage worked out for the window, and 120 is kept though the list doesn't offer it.
        EXPECT_EQ(results[i].settings.zoom, cases[i].settings.zoom) << i;
        EXPECT_EQ(results[i].settings.maximised, cases[i].settings.maximised) << i;
        // The place is compared only where one was given and lies on the screen, since the display
        // chooses the others itself. The maximised case is included: it must give back its 640 by
        // 480 place and not the size of the screen.
        if (cases[i].settings.place != rt::Rect{} && cases[i].settings.place.x < 10000) {
            EXPECT_EQ(results[i].settings.place, cases[i].settings.place) << i;
        }
    }
}

TEST(QtPreview, EveryWayOfLeavingReportsClosedOnce) {
    const auto job = peopleJob(peopleRows(1));
    struct Case {
        const char* name;
        std::function<void(display::PreviewWindow*)> leave;
    } cases[] = {
        {"Close button", [](display::PreviewWindow* w) { part<QPushButton>(w, "close")->click(); }},
        {"Esc", [](display::PreviewWindow* w) { pressKey(w, Qt::Key_Escape); }},
        {"close box", [](display::PreviewWindow* w) { w->close(); }},
    };
    std::vector<rt::PreviewRequest> asks(std::size(cases), ask(job, {}, false));
    // The vector gets its full size up front: watch() stores the address of its element, and
    // growing the vector later would move the elements away.
    std::vector<Reports> reports(std::size(cases));
    const auto results = runPreviews(asks, [&](std::size_t i) {
        display::PreviewWindow* w = nullptr;
        ASSERT_TRUE(waitFor([&] { return (w = shownPreview()) != nullptr; }));
        reports[i].watch(w);
        cases[i].leave(w);
        EXPECT_TRUE(waitFor([&] { return !shownTopLevel<display::PreviewWindow>(); }))
            << cases[i].name;
    });
    ASSERT_EQ(results.size(), std::size(cases));
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].outcome, rt::PreviewOutcome::Closed) << cases[i].name;
        // Closing can pass through more than one handler, for instance a button that closes the
        // window, so the count must be exactly one for each way out.
        EXPECT_EQ(reports[i].count, 1) << cases[i].name;
    }
}

TEST(QtPreview, PreviewOpenWhenTheProgramEndsAnswersItsThread) {
    const auto job = peopleJob(peopleRows(1));
    std::atomic<bool> shown{false}, answered{false};
    rt::PreviewResult result;
    // The outcome is set to a value that the test doesn't expect, so Closed at the end can only
    // have come from the preview's answer.
    result.outcome = rt::PreviewOutcome::Printed;
    LONG waiting = 0;
    runQt([&] {
        // The preview runs on a second thread of the program, which it blocks. The program's main
        // function is then free to return while the window is still open.
        waiting = rt::startThread([&] {
            result = rt::preview(job, {100, {}, false}, true);
            answered = true;
        });
        onGui([&] {
            EXPECT_TRUE(waitFor([&] { return shownPreview() != nullptr; }));
            shown = true;
        });
        while (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 0;  // the display detaches with the preview still open
    });
    // Waits up to 2000 * 10 ms = 20 seconds for the answer, so that a missing one is reported as a
    // failure and doesn't hang the run.
    for (int i = 0; i < 2000 && !answered; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!answered) {
        ADD_FAILURE() << "the previewing thread got no answer";
        // The test doesn't know the preview's id, so it answers every id from 1 to 999. The thread
        // must be released before joinThread, which would otherwise wait for ever.
        for (int id = 1; id < 1000; ++id) rt::input::previewClosed(id, {});  // unblock it
    }
    // The join comes before the result is read, because the other thread writes it and it has no
    // lock of its own.
    rt::joinThread(waiting);
    EXPECT_EQ(result.outcome, rt::PreviewOutcome::Closed);
    EXPECT_EQ(result.settings.zoom, 100);
}

// Printing to a PDF file stands in for a printer.
void acceptPrintDialogTo(const QString& path) {
    // Runs on the GUI thread after the print has been asked for. A failed ASSERT leaves only this
    // function, and the caller's own wait then reports that nothing was printed.
    QPrintDialog* d = nullptr;
    ASSERT_TRUE(waitFor([&] { return (d = shownTopLevel<QPrintDialog>()) != nullptr; }));
    // With no printers here, the dialog offers a PDF file: the user names it.
    auto* name = d->findChild<QLineEdit*>(QStringLiteral("filename"));
    ASSERT_NE(name, nullptr);
    name->setText(path);
    static_cast<QDialog*>(d)->accept();
}

TEST(QtPreview, PrintPrintsEveryPageAndLeavesThePreviewPrinted) {
    const bool poppler = havePoppler();
    const auto rows = peopleRows(3);
    const auto job = peopleJob(rows);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    Reports reports;
    const auto results = runPreviews({ask(job, {}, false)}, [&](std::size_t) {
        display::PreviewWindow* w = nullptr;
        ASSERT_TRUE(waitFor([&] { return (w = shownPreview()) != nullptr; }));
        reports.watch(w);
        part<QPushButton>(w, "print")->click();
        acceptPrintDialogTo(printed);
        // No one clicks Close here: an accepted print must close the preview by itself, with
        // Printed as the outcome.
        EXPECT_TRUE(waitFor([&] { return !shownTopLevel<display::PreviewWindow>(); }));
    });
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, rt::PreviewOutcome::Printed);
    EXPECT_EQ(reports.count, 1);
    ASSERT_TRUE(QFileInfo::exists(printed));
    if (poppler) expectRowsInPdf(printed, rows);
}

TEST(QtPrint, PrintPagesAsksForThePrinterAndPrintsWhenAccepted) {
    const bool poppler = havePoppler();
    const auto rows = peopleRows(2);
    const auto job = peopleJob(rows);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    runQt([&] {
        // The flag lives inside the program's function and the GUI step refers to it, so the loop
        // below must wait for it before the function returns.
        std::atomic<bool> done{false};
        onGui([&] {
            acceptPrintDialogTo(printed);
            // A new QFileInfo is made for each try because the class caches what it has read, and
            // an old one could go on reporting the file as missing.
            EXPECT_TRUE(waitFor([&] { return QFileInfo(printed).size() > 0; }));
            done = true;
        });
        rt::printPages(job);  // returns at once
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 0;
    });
    ASSERT_TRUE(QFileInfo::exists(printed));
    if (poppler) expectRowsInPdf(printed, rows);
}

}  // namespace
