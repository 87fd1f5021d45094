// The GUI thread's side of the Qt display: every open window's QtWindow, MDI
// children placed in their frame, message boxes, print previews and print dialogs,
// and the clipboard in both directions. QtDisplay queues each runtime call here;
// nothing in this class is called from another thread, and nothing here waits on a
// runtime thread.
#pragma once

#include <QObject>
#include <QPointer>

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/display.h"

class QMdiArea;
class QMessageBox;
class QPrintDialog;
class QPrinter;

namespace display {

class PreviewWindow;
class QtWindow;

// Dynamic properties that tie widgets to the runtime's numbers.
inline constexpr const char* kWindowProperty = "rtWindow";    // on forms and sub-windows
inline constexpr const char* kControlProperty = "rtControl";  // on control widgets

class QtHost final : public QObject {
    Q_OBJECT

public:
    QtHost();
    ~QtHost() override;

    void open(rt::WindowHandle w, std::shared_ptr<const rt::WindowDef> def, rt::LONG thread,
              const rt::WindowView& view);
    void change(rt::WindowHandle w, const rt::WindowView& view);
    void control(rt::WindowHandle w, int control, const rt::ControlView& view);
    void list(rt::WindowHandle w, int control, const rt::ListView& view);
    void listSource(rt::WindowHandle w, int control);
    void created(rt::WindowHandle w, int control, std::shared_ptr<const rt::ControlDef> def);
    void destroyed(rt::WindowHandle w, int control);
    void close(rt::WindowHandle w);
    void standardAction(rt::WindowHandle w, rt::StdAction action);
    void setClipboard(const std::string& text);
    // The wait cursor over the windows of `thread`, and over those it opens while
    // it shows.
    void waitCursor(rt::LONG thread, bool on);
    void ask(const rt::MessageRequest& request);
    // A preview window that answers the asking thread when the user leaves it (or,
    // at the latest, when this host goes).
    void preview(const rt::PreviewRequest& request);
    // A print dialog; the pages are printed when it is accepted.
    void print(std::shared_ptr<const rt::ReportPages> pages);

    QtWindow* window(rt::WindowHandle w) const;
    // The newest window of the thread that owns w: the one that blocks it, if any.
    QtWindow* newestOfThread(rt::WindowHandle w) const;
    // True while a window is being taken down: Qt's own reactions to that (another
    // window coming to the front) are not the user's.
    bool closing() const noexcept { return closing_ > 0; }

protected:
    // Keeps the person's input from windows that a later window of their thread
    // blocks, as a modal window keeps it from its owner.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The runtime window a widget belongs to; null for widgets of none (message
    // boxes, previews, dialogs).
    QtWindow* windowOf(QObject* object) const;
    QMdiArea* newestFrame() const;
    QWidget* ownerOf(rt::WindowHandle w) const;
    void answered(int id, int button);
    // Standard actions the display carries out itself, over the window `w`.
    void printSetup(rt::WindowHandle w);
    void noHelp(rt::WindowHandle w);

    std::map<rt::WindowHandle, std::unique_ptr<QtWindow>> windows_;
    std::map<rt::WindowHandle, rt::LONG> threads_;  // each window's owning thread
    std::set<rt::LONG> waiting_;                    // threads showing the wait cursor
    struct Box {
        QPointer<QMessageBox> box;
        int fallback = rt::kButtonOk;  // the answer when the box goes without one
    };
    std::map<int, Box> boxes_;
    std::map<int, QPointer<PreviewWindow>> previews_;
    std::vector<QPointer<QPrintDialog>> printDialogs_;
    // The printer the display prints on: the set-up dialog chooses it, every job
    // starts from it. Made when first needed.
    std::unique_ptr<QPrinter> printer_;
    QPointer<QPrintDialog> setupDialog_;
    QPointer<QMessageBox> helpBox_;
    int closing_ = 0;
    bool settingClipboard_ = false;
};

}  // namespace display
