// The GUI thread's registry of windows, message boxes and the clipboard. See qt_host.h.
#include "platform/display/qt/qt_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <array>
#include <mutex>
#include <string>
#include <utility>

#include "platform/display/qt/qt_display.h"
#include "platform/display/qt/qt_preview.h"
#include "platform/display/qt/qt_report.h"
#include "platform/display/qt/qt_text.h"
#include "platform/display/qt/qt_window.h"

namespace display {

namespace {

// Keeps the windows, boxes, previews and print dialogs that the runtime asks for, and sends the
// user's answers back through rt::input. Windows are found by handle in windows_, with the owning
// thread of each in threads_; open() fills both maps and close() empties both, so they must stay
// in step. The newest window is taken to be the one with the highest handle. Boxes and previews
// are kept by request id, and the id is removed before the answer is sent, so a late signal finds
// nothing. Dialogs delete themselves when closed, so they are held in QPointers that then become
// null.
constexpr const char* kButtonProperty = "rtButton";

// The box's buttons in the runtime's order.
constexpr std::array<std::pair<int, QMessageBox::StandardButton>, 4> kButtons = {{
    {rt::kButtonOk, QMessageBox::Ok},
    {rt::kButtonYes, QMessageBox::Yes},
    {rt::kButtonNo, QMessageBox::No},
    {rt::kButtonCancel, QMessageBox::Cancel},
}};

// There is no default case, so a compiler can warn when rt::Icon gains a value; until it is
// mapped, such a value shows no icon.
QMessageBox::Icon iconOf(rt::Icon icon) noexcept {
    switch (icon) {
        case rt::Icon::Information:
            return QMessageBox::Information;
        case rt::Icon::Question:
            return QMessageBox::Question;
        case rt::Icon::Exclamation:
            return QMessageBox::Warning;
        case rt::Icon::Stop:
            return QMessageBox::Critical;
        case rt::Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// A message keeps its line breaks ("\r\n", "\r" or "\n"); other texts show on one line.
QString messageText(std::string_view bytes) {
    QString out;
    std::size_t from = 0;
    // `from` can reach the size but not pass it, so substr stays in range. The loop ends at the
    // break, once no further line end is found; an empty message gives one empty line.
    while (from <= bytes.size()) {
        const std::size_t end = bytes.find_first_of("\r\n", from);
        const std::string_view line =
            bytes.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
        out += displayText(line);
        if (end == std::string_view::npos) break;
        out += QLatin1Char('\n');
        from = end + 1;
        // Takes "\r\n" as one break: in "a\r\nb" the '\r' is at 1, `from` becomes 2 and then 3,
        // and the next line is "b". In "a\n\rb" nothing is skipped, so an empty line stays
        // between.
        if (bytes[end] == '\r' && from < bytes.size() && bytes[from] == '\n') ++from;
    }
    return out;
}

}  // namespace

QtHost::QtHost() {
    // Installed on the application, the filter sees events for its objects before they do, which
    // lets eventFilter() hold back input for a whole window.
    if (qApp) qApp->installEventFilter(this);
    QClipboard* clipboard = QGuiApplication::clipboard();
    connect(clipboard, &QClipboard::dataChanged, this, [this, clipboard] {
        // setClipboard() raises this same signal; passing it on would send the runtime its own
        // text back.
        if (settingClipboard_) return;
        rt::input::clipboardChanged(runtimeText(clipboard->text()));
    });
}

QtHost::~QtHost() {
    // Not lowered again, so closing() stays true while all the windows go.
    ++closing_;
    if (qApp) qApp->removeEventFilter(this);
    // A thread waiting for an answer must not wait for ever.
    std::map<int, Box> boxes = std::move(boxes_);
    // With the map empty, the destroyed signal of a box deleted below finds no id in answered(),
    // so the loop gives each waiting thread its one answer.
    boxes_.clear();
    for (auto& [id, b] : boxes) {
        delete b.box.data();
        rt::input::answer(id, b.fallback);
    }
    // A preview destroyed reports itself left, so that its thread goes on.
    std::map<int, QPointer<PreviewWindow>> previews = std::move(previews_);
    // The `left` handler erases from previews_. Deleting from the moved map keeps that erase away
    // from the map being walked.
    previews_.clear();
    for (auto& [id, p] : previews) delete p.data();
    for (QPointer<QPrintDialog>& d : printDialogs_) delete d.data();
    delete setupDialog_.data();  // before the printer it sets up
    delete helpBox_.data();
    // MDI children first: a frame takes the sub-windows of its area with it.
    std::erase_if(windows_, [](const auto& w) { return w.second->frameArea() != nullptr; });
    // Cleared here and not left to the member destructors: each QtWindow was given a reference to
    // this host, whose other members still exist at this point.
    windows_.clear();
}

// Null for a handle that is not open. The pointer belongs to windows_ and is good only until
// close() for that handle.
QtWindow* QtHost::window(rt::WindowHandle w) const {
    auto it = windows_.find(w);
    return it == windows_.end() ? nullptr : it->second.get();
}

QtWindow* QtHost::newestOfThread(rt::WindowHandle w) const {
    const auto owner = threads_.find(w);
    if (owner == threads_.end()) return nullptr;
    // Walks from the highest handle down. If one thread owns 3 and 7 and another owns 9, asking
    // for 3 passes over 9 and gives 7; asking for 7 gives 7 itself.
    for (auto it = threads_.rbegin(); it != threads_.rend(); ++it)
        if (it->second == owner->second) return window(it->first);
    return nullptr;
}

QtWindow* QtHost::windowOf(QObject* object) const {
    // Climbs from the widget to its top-level window, which is still examined, and no further. A
    // message box with a form as its parent therefore counts as belonging to no runtime window and
    // stays usable.
    for (auto* w = qobject_cast<QWidget*>(object); w;
         w = w->isWindow() ? nullptr : w->parentWidget()) {
        const QVariant h = w->property(kWindowProperty);
        if (h.isValid()) return window(h.toInt());
    }
    return nullptr;
}

// Returning true drops the event. Only user input is considered; painting, timers and the like
// pass even for a blocked window, so it keeps drawing itself.
bool QtHost::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            break;
        default:
            return false;
    }
    const QtWindow* w = windowOf(watched);
    return w && w->blocked();
}

// Looks at windows of any thread, so an MDI child may be placed in a frame that another thread
// opened.
QMdiArea* QtHost::newestFrame() const {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        if (QMdiArea* a = it->second->mdiArea()) return a;
    }
    return nullptr;
}

void QtHost::open(rt::WindowHandle w, std::shared_ptr<const rt::WindowDef> def, rt::LONG thread,
                  const rt::WindowView& view) {
    // A handle already open keeps its window; the second call is ignored.
    if (!def || windows_.count(w)) return;
    // Recorded before the window is made, so its owning thread can already be looked up while
    // QtWindow is being constructed.
    threads_[w] = thread;
    // Reads def->kind here because the next line moves `def` away. With no frame open, an MDI
    // child gets a null frame.
    QMdiArea* frame = def->kind == rt::WindowKind::MdiChild ? newestFrame() : nullptr;
    auto made = std::make_unique<QtWindow>(*this, w, std::move(def), frame);
    QtWindow& shown = *made;
    windows_.emplace(w, std::move(made));
    // Shown only after it is registered, so that anything reaching back to the host by handle
    // during the showing finds the window.
    shown.showView(view);
    if (waiting_.contains(thread)) shown.outer()->setCursor(Qt::WaitCursor);
}

// Sets the cursor window by window and not for the whole application, so windows of other threads
// keep theirs. The thread is remembered in waiting_ for open() to consult.
void QtHost::waitCursor(rt::LONG thread, bool on) {
    if (on) {
        waiting_.insert(thread);
    } else {
        waiting_.erase(thread);
    }
    for (auto& [h, win] : windows_) {
        const auto t = threads_.find(h);
        if (t == threads_.end() || t->second != thread) continue;
        if (on) {
            win->outer()->setCursor(Qt::WaitCursor);
        } else {
            win->outer()->unsetCursor();
        }
    }
}

// This and the calls below do nothing when the window is no longer open, so a queued call may
// arrive after close().
void QtHost::change(rt::WindowHandle w, const rt::WindowView& view) {
    if (QtWindow* win = window(w)) win->showView(view);
}

void QtHost::control(rt::WindowHandle w, int control, const rt::ControlView& view) {
    if (QtWindow* win = window(w)) win->showControl(control, view);
}

void QtHost::list(rt::WindowHandle w, int control, const rt::ListView& view) {
    if (QtWindow* win = window(w)) win->showList(control, view);
}

void QtHost::listSource(rt::WindowHandle w, int control) {
    if (QtWindow* win = window(w)) win->resetList(control);
}

void QtHost::created(rt::WindowHandle w, int control, std::shared_ptr<const rt::ControlDef> def) {
    if (QtWindow* win = window(w)) win->createControl(control, std::move(def));
}

void QtHost::destroyed(rt::WindowHandle w, int control) {
    if (QtWindow* win = window(w)) win->destroyControl(control);
}

void QtHost::close(rt::WindowHandle w) {
    auto it = windows_.find(w);
    if (it == windows_.end()) return;
    // A counter and not a flag, so a close nested in another does not end the state too early.
    ++closing_;
    // Children are taken out of the frame's area first, because the area would delete its
    // sub-windows while windows_ still owns their QtWindows. They stay registered until their own
    // close().
    if (QMdiArea* area = it->second->mdiArea()) {
        for (auto& [h, other] : windows_)
            if (other->frameArea() == area) other->leaveFrame();
    }
    windows_.erase(it);
    threads_.erase(w);
    --closing_;
}

void QtHost::standardAction(rt::WindowHandle w, rt::StdAction action) {
    switch (action) {
        case rt::StdAction::PrintSetup:
            printSetup(w);
            return;
        case rt::StdAction::HelpIndex:
        case rt::StdAction::HelpSearch:
        case rt::StdAction::HelpOnHelp:
            noHelp(w);
            return;
        default:
            break;
    }
    if (QtWindow* win = window(w)) win->standardAction(action);
}

// ---- what the display does on its own: printer set-up and help ------------------

namespace {
// Guards the name, so it may be set on one thread while the GUI thread reads it.
std::mutex g_programNameMutex;
std::string g_programName;

QString programName() {
    std::lock_guard lock(g_programNameMutex);
    if (g_programName.empty()) return QGuiApplication::applicationDisplayName();
    return displayText(g_programName);
}
}  // namespace

void setProgramName(std::string name) {
    std::lock_guard lock(g_programNameMutex);
    g_programName = std::move(name);
}

void QtHost::printSetup(rt::WindowHandle w) {
    if (setupDialog_) {  // one at a time
        setupDialog_->raise();
        setupDialog_->activateWindow();
        return;
    }
    // Kept after the dialog closes, so the next set-up starts from the last choice and print() can
    // copy it.
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    auto* dialog = new QPrintDialog(printer_.get(), ownerOf(w));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Print Setup"));
    // It chooses the printer and its settings; what to print is the job's.
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog->setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog->setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    // A dialog without such a button box keeps the labels it has.
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("OK"));
    }
    setupDialog_ = dialog;
    dialog->open();  // accepted, it leaves its choice in printer_
}

void QtHost::noHelp(rt::WindowHandle w) {
    if (helpBox_) {  // one at a time
        helpBox_->raise();
        helpBox_->activateWindow();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Help"),
                                QStringLiteral("%1 has no help.").arg(programName()),
                                QMessageBox::Ok, ownerOf(w));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Stops Qt from taking markup-like characters in the program's name for rich text.
    box->setTextFormat(Qt::PlainText);
    helpBox_ = box;
    box->open();
}

void QtHost::setClipboard(const std::string& text) {
    settingClipboard_ = true;  // the runtime knows it already
    QGuiApplication::clipboard()->setText(clipboardText(text));
    settingClipboard_ = false;
}

// Goes up to the top-level window, so a dialog over an MDI child is owned by the frame around it.
// A null result gives a dialog without an owner.
QWidget* QtHost::ownerOf(rt::WindowHandle w) const {
    if (QtWindow* owner = window(w)) {
        if (QWidget* o = owner->outer()) return o->window();
    }
    return nullptr;
}

void QtHost::ask(const rt::MessageRequest& request) {
    auto* box = new QMessageBox(ownerOf(request.owner));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(titleText(request.caption));
    box->setTextFormat(Qt::PlainText);
    box->setText(messageText(request.text));
    box->setIcon(iconOf(request.icon));
    for (const auto& [code, standard] : kButtons) {
        // `buttons` is a bit mask; only the codes set in it get a button, in the order of
        // kButtons.
        if (!(request.buttons & code)) continue;
        QPushButton* b = box->addButton(standard);
        b->setProperty(kButtonProperty, code);
        if (code == request.defaultButton) box->setDefaultButton(b);
    }
    // The answer when no button was clicked: Cancel if the box offers it, even when the default is
    // Yes; with only Yes and No and default No, it is No.
    const int fallback =
        (request.buttons & rt::kButtonCancel) ? rt::kButtonCancel : request.defaultButton;
    const int id = request.id;
    // Registered before the box opens, because answered() ignores an id it cannot find.
    boxes_[id] = Box{box, fallback};
    connect(box, &QMessageBox::finished, this, [this, id, box, fallback] {
        const QAbstractButton* b = box->clickedButton();
        answered(id, b ? b->property(kButtonProperty).toInt() : fallback);
    });
    // Gone without an answer (its window closed under it): the thread still gets one.
    connect(box, &QObject::destroyed, this, [this, id, fallback] { answered(id, fallback); });
    box->open();  // window-modal over its owner; the GUI thread's loop goes on
}

void QtHost::preview(const rt::PreviewRequest& request) {
    const int id = request.id;
    // A second request with an id still showing is ignored.
    if (previews_.count(id)) return;
    auto* shown = new PreviewWindow(request, ownerOf(request.owner));
    previews_[id] = shown;
    connect(shown, &PreviewWindow::left, this, [this](int left, const rt::PreviewResult& result) {
        previews_.erase(left);
        rt::input::previewClosed(left, result);
    });
}

void QtHost::print(std::shared_ptr<const rt::ReportPages> pages) {
    if (!pages) return;
    // Drops the entries of dialogs that have closed and deleted themselves, so the list does not
    // grow with each job.
    std::erase_if(printDialogs_, [](const QPointer<QPrintDialog>& d) { return d.isNull(); });
    // A printer for this job alone, so a later change in the set-up dialog does not alter a job
    // whose dialog is already open.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    if (printer_) {  // the one chosen in the set-up dialog
        printer->setPrinterName(printer_->printerName());
        printer->setOutputFormat(printer_->outputFormat());
        printer->setOutputFileName(printer_->outputFileName());
        printer->setColorMode(printer_->colorMode());
        printer->setDuplex(printer_->duplex());
    }
    preparePrinter(*printer, *pages);
    auto* dialog = new QPrintDialog(printer.get(), QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, false);  // every page is printed
    printDialogs_.emplace_back(dialog);
    // The slot holds the printer, so it lives as long as the dialog.
    connect(dialog, &QDialog::accepted, this, [printer, pages, dialog] {
        const QString error = printReport(*printer, *pages);
        if (error.isEmpty()) return;
        // Given the dialog's parent and not the dialog, which deletes itself on closing and would
        // take the message with it.
        auto* box = new QMessageBox(QMessageBox::Warning, dialog->windowTitle(), error,
                                    QMessageBox::Ok, dialog->parentWidget());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setTextFormat(Qt::PlainText);
        box->open();
    });
    dialog->open();
}

// Only the first answer for an id counts. A clicked button reports through `finished`, then the
// box is deleted and `destroyed` calls this again with the fallback; by then the id is gone and
// nothing is sent.
void QtHost::answered(int id, int button) {
    auto it = boxes_.find(id);
    if (it == boxes_.end()) return;
    boxes_.erase(it);
    rt::input::answer(id, button);
}

}  // namespace display
