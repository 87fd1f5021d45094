// The Qt 6 Widgets display: real windows for the runtime's window model, and the
// hosting of a program under a QApplication.
//
// Qt lives on the process's main thread (the GUI thread). Display calls arrive on
// runtime threads with the runtime's lock held: QtDisplay copies each snapshot into
// a queued call to the GUI thread and returns at once, so it never blocks and never
// calls back into the runtime. On the GUI thread the widgets mirror the snapshots
// and report what the user does through rt::input, which never waits for a runtime
// thread either. Geometry converts between dialog units of the window's font and
// pixels there (qt_metrics.h).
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
    void windowClosed(rt::WindowHandle w) override;
    void standardAction(rt::WindowHandle w, rt::StdAction action) override;
    void clipboardChanged(const std::string& text) override;
    void askMessage(const rt::MessageRequest& request) override;
    void showPreview(const rt::PreviewRequest& request) override;
    void printPages(std::shared_ptr<const rt::ReportPages> pages) override;

    // On the GUI thread: takes every window down and drops what arrives later (a
    // message box asked for later gets its default button).
    void detach();

private:
    template <class F>
    void post(F&& call);

    std::mutex mutex_;        // guards host_ against detach(); held only to post
    QtHost* host_ = nullptr;  // lives on the GUI thread; null once detached
};

// Runs a program under Qt: makes the QApplication on the calling (main) thread,
// installs a QtDisplay, runs `program` on a new runtime thread (the first one to
// meet the runtime becomes thread 1), and quits the application when it returns.
// Returns the program's result; an exception it throws is thrown here. The main
// thread itself never becomes a runtime thread.
int runQtApplication(int argc, char** argv, std::function<int()> program);

// The program's name as people read it, for what the display says about the
// program itself (such as that it has no help). Until set: the executable's name.
void setProgramName(std::string name);

}  // namespace display
