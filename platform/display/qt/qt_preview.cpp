// The print preview window. See qt_preview.h.
#include "platform/display/qt/qt_preview.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/display/qt/qt_text.h"

namespace display {

namespace {

// Shows a report in a window and reports back how the user left it. The window shares the report
// with a page widget, which scales and paints one page at a time through PagePainter, the painter
// that printing and saving use too. Navigation goes through showPage and zoom changes through
// zoomChosen. The optional outcome is the guard for leaving: whichever path fills it first emits
// left(), and later ones see it set.
constexpr int kMargin = 12;  // pixels of grey around the page
constexpr int kMinZoom = 10, kMaxZoom = 400;
// Ascending, with 0 first: the constructor relies on this order to slot a stored zoom into its
// place.
constexpr int kZooms[] = {0, 50, 75, 100, 150, 200};
constexpr qreal kDefaultShare = 0.8;  // of the screen's height, for a page
const QColor kBackground(128, 128, 128);
const QColor kFrame(64, 64, 64);

// Positive sizes matter as much as having pages, since scale() and place() divide by the width or
// height.
bool hasPages(const rt::ReportPages* pages) noexcept {
    return pages && !pages->pages.empty() && pages->width > 0 && pages->height > 0;
}

QString zoomText(int zoom) {
    return zoom == 0 ? QStringLiteral("Whole page") : QStringLiteral("%1%").arg(zoom);
}

}  // namespace

// ---- the page ------------------------------------------------------------------------

PreviewPage::PreviewPage(std::shared_ptr<const rt::ReportPages> pages, QWidget* parent)
    : QWidget(parent), pages_(std::move(pages)), painter_(*pages_) {
    // The initialisers dereference the report, so it must not be null; PreviewWindow passes an
    // empty report when the request has none.
    setObjectName(QStringLiteral("rtPreviewPage"));
}

void PreviewPage::setPage(int index) {
    page_ = index;
    update();
}

void PreviewPage::setZoom(int zoom) {
    zoom_ = zoom;
    updateSize();
    update();
}

// The minimum size is what makes the scroll area scroll: the widget is resizable in it, so it
// fills the viewport but is not squeezed below this. At 100% and 96 dots per inch, a page 8500
// wide scales by 0.096 to 816 pixels, and the two margins make 840.
void PreviewPage::updateSize() {
    if (zoom_ == 0 || !hasPages(pages_.get())) {
        setMinimumSize(0, 0);  // fits whatever the scroll area gives it
        return;
    }
    const qreal s = scale();
    setMinimumSize(static_cast<int>(std::ceil(pages_->width * s)) + 2 * kMargin,
                   static_cast<int>(std::ceil(pages_->height * s)) + 2 * kMargin);
}

// With a fixed zoom the window's size plays no part. At zoom 0 the tighter direction decides: a
// 524 x 724 widget leaves 500 x 700 for the page, and for 8500 x 11000 the scale is the smaller of
// 0.0588 and 0.0636. The floor of 1 keeps the scale positive in a widget smaller than its margins.
qreal PreviewPage::scale() const {
    if (!hasPages(pages_.get())) return 0;
    if (zoom_ > 0) return logicalDpiX() * zoom_ / 100.0 / 1000.0;
    const qreal w = std::max(1, width() - 2 * kMargin);
    const qreal h = std::max(1, height() - 2 * kMargin);
    return std::min(w / pages_->width, h / pages_->height);
}

QRectF PreviewPage::pageRect() const {
    if (!hasPages(pages_.get())) return {};
    const qreal s = scale();
    const qreal w = pages_->width * s, h = pages_->height * s;
    // Centred; a page larger than the widget starts at the margin.
    const qreal x = std::max<qreal>(kMargin, (width() - w) / 2);
    // The corner is rounded to whole pixels while the size stays fractional. With a page 816 wide
    // in a widget 1001 wide, 92.5 becomes 93.
    const qreal y = std::max<qreal>(kMargin, (height() - h) / 2);
    return QRectF(std::round(x), std::round(y), w, h);
}

void PreviewPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    const QRectF page = pageRect();
    if (page.isEmpty()) return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The painter gets the same scale that pageRect used, so the drawn page and the frame around
    // it agree. It fills the paper white itself.
    painter_.draw(p, page_, page.topLeft(), scale());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(kFrame);
    p.setBrush(Qt::NoBrush);
    // The frame starts one pixel above and left of the page, and antialiasing is off so that it
    // stays a sharp line.
    p.drawRect(page.adjusted(-1, -1, 0, 0));
}

// ---- the window ----------------------------------------------------------------------

PreviewWindow::PreviewWindow(const rt::PreviewRequest& request, QWidget* parent)
    : QWidget(parent, Qt::Window),
      id_(request.id),
      pages_(request.pages ? request.pages : std::make_shared<const rt::ReportPages>()) {
    setObjectName(QStringLiteral("rtPreview"));
    // Closing destroys the window, so nobody should hold on to it after left().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(titleText(request.title));
    if (parent) setWindowModality(Qt::WindowModal);

    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    first_ = button("first", QStringLiteral("First"));
    previous_ = button("previous", QStringLiteral("Previous"));
    next_ = button("next", QStringLiteral("Next"));
    last_ = button("last", QStringLiteral("Last"));
    pageLabel_ = new QLabel(this);
    pageLabel_->setObjectName(QStringLiteral("page"));
    zoom_ = new QComboBox(this);
    zoom_->setObjectName(QStringLiteral("zoom"));
    print_ = button("print", QStringLiteral("Print..."));
    save_ = button("save", QStringLiteral("Save as PDF..."));
    QPushButton* close = button("close", QStringLiteral("Close"));

    page_ = new PreviewPage(pages_, this);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("rtPreviewScroll"));
    // Lets the page widget grow with the viewport, which whole-page zoom needs to fit and centring
    // needs to have room.
    scroll_->setWidgetResizable(true);
    scroll_->setBackgroundRole(QPalette::Dark);
    scroll_->setWidget(page_);

    // A tool bar: a narrow window keeps what does not fit behind its extension.
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("rtPreviewBar"));
    bar->setFloatable(false);
    bar->setMovable(false);
    for (QWidget* w : {static_cast<QWidget*>(first_), static_cast<QWidget*>(previous_),
                       static_cast<QWidget*>(pageLabel_), static_cast<QWidget*>(next_),
                       static_cast<QWidget*>(last_)})
        bar->addWidget(w);
    bar->addSeparator();
    bar->addWidget(zoom_);
    bar->addSeparator();
    bar->addWidget(print_);
    bar->addWidget(save_);
    bar->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(scroll_, 1);

    int zoom = request.settings.zoom;
    // 0 has to bypass the clamp, which would turn a whole-page setting into 10%.
    if (zoom != 0) zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    bool offered = false;
    for (int z : kZooms) {
        // A stored zoom that is not in the list goes before the first larger one: 125 is added
        // when the loop reaches 150. One that is in the list is not doubled, because the loop
        // marks it as offered when it gets there. Above 200 nothing is larger, so the line after
        // the loop appends it.
        if (zoom != 0 && !offered && z > zoom) {
            zoom_->addItem(zoomText(zoom), zoom);
            offered = true;
        }
        zoom_->addItem(zoomText(z), z);
        offered = offered || z == zoom;
    }
    if (!offered) zoom_->addItem(zoomText(zoom), zoom);
    // The selection is made before currentIndexChanged is connected, so zoomChosen does not run
    // for it; the page is given its zoom directly below.
    zoom_->setCurrentIndex(zoom_->findData(zoom));
    zoom_->setEnabled(request.allowUserZoom);
    page_->setZoom(zoom);

    const bool any = hasPages(pages_.get());
    print_->setEnabled(any);
    save_->setEnabled(any);

    connect(first_, &QPushButton::clicked, this, [this] { showPage(0); });
    connect(previous_, &QPushButton::clicked, this, [this] { showPage(page_->page() - 1); });
    connect(next_, &QPushButton::clicked, this, [this] { showPage(page_->page() + 1); });
    connect(last_, &QPushButton::clicked, this,
            [this] { showPage(static_cast<int>(pages_->pages.size()) - 1); });
    connect(zoom_, &QComboBox::currentIndexChanged, this, [this] { zoomChosen(); });
    connect(print_, &QPushButton::clicked, this, [this] { print(); });
    connect(save_, &QPushButton::clicked, this, [this] { saveAsPdf(); });
    connect(close, &QPushButton::clicked, this, [this] { leave(rt::PreviewOutcome::Closed); });

    // Sets the label and the navigation buttons as well as the page, so they need no separate
    // initial state.
    showPage(0);
    // Comes last because it shows the window and takes the tool bar's size hint from the finished
    // layout.
    place(request.settings);
}

PreviewWindow::~PreviewWindow() {
    // Destroyed under the user (its owner or the display went): still left once.
    if (!outcome_) {
        // The child widgets still exist here, as QWidget's own destructor deletes them later, so
        // result() can still read the zoom box.
        outcome_ = rt::PreviewOutcome::Closed;
        emit left(id_, result());
    }
}

// Works out size, then position, then whether the result can be reached on the screen. Width and
// height default independently: a stored width with a default height keeps the width and takes
// only the fitted height.
void PreviewWindow::place(const rt::PreviewSettings& settings) {
    const rt::Rect& at = settings.place;
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    QSize size(at.width, at.height);
    if (at.width == rt::kDefault || at.height == rt::kDefault || at.width <= 0 || at.height <= 0) {
        // A page 80% of the screen high at its proportions, with the window around it.
        const QSize bar = layout()->itemAt(0)->sizeHint();
        const QMargins m = layout()->contentsMargins();
        const int chrome = 2 * scroll_->frameWidth() + 2 * kMargin;
        // With 1000 pixels available the page is 800 high, and one of 8500 x 11000 becomes 618
        // wide. The scroll frame, margins and tool bar are added around that, so a whole page fits
        // at this scale.
        const int pageH = static_cast<int>(avail.height() * kDefaultShare);
        const int pageW = hasPages(pages_.get())
                              ? static_cast<int>(std::lround(static_cast<double>(pageH) *
                                                             pages_->width / pages_->height))
                              : pageH * 17 / 22;
        const QSize fit(std::max(bar.width(), pageW + chrome) + m.left() + m.right(),
                        bar.height() + layout()->spacing() + pageH + chrome + m.top() + m.bottom());
        if (at.width == rt::kDefault || at.width <= 0) size.setWidth(fit.width());
        if (at.height == rt::kDefault || at.height <= 0) size.setHeight(fit.height());
        // Only a size with a defaulted part is limited to the screen here; a fully stored size is
        // kept as it is.
        size = size.boundedTo(avail.size());
    }
    // Centring uses the final size, so it has to follow the limiting above.
    const int x = at.x == rt::kDefault ? avail.x() + (avail.width() - size.width()) / 2 : at.x;
    const int y = at.y == rt::kDefault ? avail.y() + (avail.height() - size.height()) / 2 : at.y;
    QRect want(x, y, size.width(), size.height());
    // A place kept from a larger or other screen would leave the window out of reach.
    if (!avail.intersects(want)) {
        want.setSize(want.size().boundedTo(avail.size()));
        want.moveCenter(avail.center());
    }
    // The normal geometry is set even when the window opens maximised, so that it has a size to be
    // restored to.
    setGeometry(want);
    if (settings.maximised) {
        showMaximized();
    } else {
        show();
    }
}

rt::PreviewResult PreviewWindow::result() const {
    rt::PreviewResult r;
    r.outcome = outcome_.value_or(rt::PreviewOutcome::Closed);
    r.settings.zoom = zoom_->currentData().toInt();
    // While maximised, geometry() would give the full-screen size; the normal geometry keeps the
    // place to return to. geometry() serves when there is no valid normal one.
    const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
    r.settings.place = rt::Rect{g.x(), g.y(), g.width(), g.height()};
    r.settings.maximised = isMaximized();
    return r;
}

// Takes any index, so the buttons can pass page() - 1 or the page count less one without checking.
// The inner max keeps the clamp's bounds in order for an empty report, which then shows "Page 0 of
// 0" with all four buttons disabled.
void PreviewWindow::showPage(int index) {
    const int count = static_cast<int>(pages_->pages.size());
    index = std::clamp(index, 0, std::max(0, count - 1));
    page_->setPage(index);
    pageLabel_->setText(QStringLiteral("Page %1 of %2").arg(count == 0 ? 0 : index + 1).arg(count));
    first_->setEnabled(index > 0);
    previous_->setEnabled(index > 0);
    next_->setEnabled(index + 1 < count);
    last_->setEnabled(index + 1 < count);
}

void PreviewWindow::zoomChosen() {
    page_->setZoom(zoom_->currentData().toInt());
}

// Returns while the dialog is still open; the printing happens in the accepted handler. The
// printer lives in the window because the dialog and that handler use it after this method ends,
// and a later print reuses it.
void PreviewWindow::print() {
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Set before the dialog is made, so that it opens with the report's paper size and
    // orientation.
    preparePrinter(*printer_, *pages_);
    auto* dialog = new QPrintDialog(printer_.get(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Every page is printed: no range to choose.
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, false);
    connect(dialog, &QDialog::accepted, this, [this] {
        const QString error = printReport(*printer_, *pages_);
        if (!error.isEmpty()) {
            // A failed job leaves the preview open, so the user can try again; only success leaves
            // it as Printed.
            showError(error);
            return;
        }
        leave(rt::PreviewOutcome::Printed);
    });
    dialog->open();
}

void PreviewWindow::saveAsPdf() {
    auto* dialog = new QFileDialog(this, QStringLiteral("Save as PDF"), QString(),
                                   QStringLiteral("PDF files (*.pdf)"));
    dialog->setObjectName(QStringLiteral("rtSavePdf"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) { save(path); });
    dialog->open();
}

// The suffix is checked again because the dialog's default applies only to names without one:
// "report.txt" becomes "report.txt.pdf", while "A.PDF" stays. Unlike printing, a successful save
// keeps the preview open.
void PreviewWindow::save(QString path) {
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) path += QStringLiteral(".pdf");
    const QString error = writePdf(*pages_, path);
    if (!error.isEmpty()) showError(error);
}

void PreviewWindow::showError(const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Messages can contain file names, which Qt's automatic format detection might otherwise take
    // for rich text.
    box->setTextFormat(Qt::PlainText);
    box->open();
}

// The outcome is stored before the signal, so a slot that closes the window in turn does not cause
// a second one. close() then reaches closeEvent, which finds the outcome set and just accepts;
// calling it first would report a finished print as Closed.
void PreviewWindow::leave(rt::PreviewOutcome outcome) {
    if (!outcome_) {
        outcome_ = outcome;
        emit left(id_, result());
    }
    close();
}

// Handles closes that did not come through leave(), such as the window's close box.
void PreviewWindow::closeEvent(QCloseEvent* event) {
    if (!outcome_) {
        outcome_ = rt::PreviewOutcome::Closed;
        emit left(id_, result());
    }
    event->accept();
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    // Escape with a modifier is passed on like other keys.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        leave(rt::PreviewOutcome::Closed);
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace display
