// The Qt 6 Widgets display: real windows for the runtime's window model, and the
// hosting of a program under a QApplication.
//
// Qt lives on the process's main thread (the GUI thread). Display calls arrive on
// runtime threads with the runtime's lock held: QtDisplay hands each to the GUI
// thread as a queued call and returns at once, so it never blocks and never calls
// back into the runtime. On the GUI thread the widgets mirror the snapshots and
// report what the user does through rt::input, which never waits for a runtime
// thread either. Geometry converts between dialog units of the window's font and
// pixels there (qt_metrics.h).
//
// Snapshots of a window (its view, its controls' views, its lists' rows in view)
// are merged: a window has at most one queued update, which holds the newest
// snapshot of each part when the GUI thread takes it, so a thread that changes its
// window on every record keeps the GUI thread no further behind than one update
// per window. Every other call (a window opened or closed, a message box, ...)
// keeps its place: updates made after it are never merged into one queued before.
//
// This header names no Qt type, so that a program's main() can include it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/runtime/display.h"

namespace display {

class QtHost;

class QtDisplay final : public rt::Display {
public:
    // On the GUI thread, with the QApplication made.
    QtDisplay();
    ~QtDisplay() override;
    QtDisplay(const QtDisplay&) = delete;
    QtDisplay& operator=(const QtDisplay&) = delete;

    void windowOpened(rt::WindowHandle w, std::shared_ptr<const rt::WindowDef> def, rt::LONG thread,
                      const rt::WindowView& view) override;
    void windowChanged(rt::WindowHandle w, const rt::WindowView& view) override;
    void controlChanged(rt::WindowHandle w, int control, const rt::ControlView& view) override;
    void listChanged(rt::WindowHandle w, int control, const rt::ListView& view) override;
    void listSourceChanged(rt::WindowHandle w, int control) override;
    void controlCreated(rt::WindowHandle w, int control,
                        std::shared_ptr<const rt::ControlDef> def) override;
    void controlDestroyed(rt::WindowHandle w, int control) override;
    void windowClosed(rt::WindowHandle w) override;
    void standardAction(rt::WindowHandle w, rt::StdAction action) override;
    void clipboardChanged(const std::string& text) override;
    void askMessage(const rt::MessageRequest& request) override;
    void showPreview(const rt::PreviewRequest& request) override;
    void printPages(std::shared_ptr<const rt::ReportPages> pages) override;
    void waitCursor(rt::LONG thread, bool on) override;

    // On the GUI thread: takes every window down and drops what arrives later (a
    // message box asked for later gets its default button).
    void detach();

    // Updates of window w queued for the GUI thread and not yet applied (0 or 1,
    // but for an update queued before another kind of call and one after it).
    int pendingUpdates(rt::WindowHandle w) const;

    struct Shared;  // what queued calls share with the display (qt_display.cpp)

private:
    template <class F>
    void post(F&& call);
    template <class F>
    void update(rt::WindowHandle w, F&& change);

    std::shared_ptr<Shared> shared_;
};

// Runs a program under Qt: makes the QApplication on the calling (main) thread,
// installs a QtDisplay, runs `program` on a new runtime thread (the first one to
// meet the runtime becomes thread 1), and ends the application when it returns or
// throws: windows still open close (their threads are told, rt::closeDown), the
// event loop exits, and message boxes or previews still waiting are answered as
// cancelled. Returns the program's result; an exception it throws is thrown here.
// The main thread itself never becomes a runtime thread. While it runs, the
// desktop's tray and session's end reach the program (qt_desktop.h).
int runQtApplication(int argc, char** argv, std::function<int()> program);

// The program's name as people read it, for what the display says about the
// program itself (such as that it has no help). Until set: the executable's name.
void setProgramName(std::string name);

}  // namespace display
