// The headless display: keeps in memory what the runtime sends it (windows, their
// controls, the rows in view of each list, message boxes waiting for an answer,
// the clipboard, standard actions asked for, previews waiting, pages printed and
// the wait cursor's showings) and shows nothing.
// Tests read it back through the scripted user (scripted_user.h), which also acts for the person.
//
// Loading this library installs the headless display for the process unless
// another display was installed first. Everything here is safe to call from any
// thread; a read returns a copy.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/display.h"

namespace display {

// One window as last sent by the runtime.
struct ShownWindow {
    rt::WindowHandle handle = 0;
    rt::LONG thread = 0;
    std::shared_ptr<const rt::WindowDef> def;
    rt::WindowView view;
    std::map<int, rt::ControlView> controls;
    std::map<int, rt::ListView> lists;
    // Each progress bar's values in the order shown, repeats left out.
    std::map<int, std::vector<rt::LONG>> progressShown;
    // Controls made at run time and still there, with their structures.
    std::map<int, std::shared_ptr<const rt::ControlDef>> created;
};

class HeadlessDisplay final : public rt::Display {
public:
    // The process's headless display.
    static std::shared_ptr<HeadlessDisplay> instance();

    void windowOpened(rt::WindowHandle w, std::shared_ptr<const rt::WindowDef> def, rt::LONG thread,
                      const rt::WindowView& view) override;
    void windowChanged(rt::WindowHandle w, const rt::WindowView& view) override;
    void controlChanged(rt::WindowHandle w, int control, const rt::ControlView& view) override;
    void listChanged(rt::WindowHandle w, int control, const rt::ListView& view) override;
    // Forgets the list's rows, so that it never shows rows of the queue it left.
    void listSourceChanged(rt::WindowHandle w, int control) override;
    void controlCreated(rt::WindowHandle w, int control,
                        std::shared_ptr<const rt::ControlDef> def) override;
    // Forgets the control: its view, rows and structure.
    void controlDestroyed(rt::WindowHandle w, int control) override;
    void windowClosed(rt::WindowHandle w) override;
    void standardAction(rt::WindowHandle w, rt::StdAction action) override;
    void clipboardChanged(const std::string& text) override;
    void askMessage(const rt::MessageRequest& request) override;
    void showPreview(const rt::PreviewRequest& request) override;
    void printPages(std::shared_ptr<const rt::ReportPages> pages) override;
    void waitCursor(rt::LONG thread, bool on) override;

    std::optional<ShownWindow> window(rt::WindowHandle w) const;
    // Open windows, oldest first.
    std::vector<ShownWindow> windows() const;
    // Message boxes waiting for an answer, oldest first.
    std::vector<rt::MessageRequest> messages() const;
    // Answers a waiting box; false when it does not wait or the button is not offered.
    bool answer(int messageId, int button);
    // Previews waiting for the user to leave them, oldest first.
    std::vector<rt::PreviewRequest> previews() const;
    // Leaves a waiting preview; false when it does not wait.
    bool closePreview(int previewId, const rt::PreviewResult& result);
    // Every job handed to the printer, oldest first.
    std::vector<std::shared_ptr<const rt::ReportPages>> printed() const;
    std::vector<std::pair<rt::WindowHandle, rt::StdAction>> actions() const;
    std::string clipboard() const;
    // Every showing (true) and restoring (false) of a thread's wait cursor, oldest
    // first.
    std::vector<std::pair<rt::LONG, bool>> waitCursors() const;

private:
    mutable std::mutex mutex_;
    std::map<rt::WindowHandle, ShownWindow> windows_;
    std::vector<rt::MessageRequest> messages_;
    std::vector<rt::PreviewRequest> previews_;
    std::vector<std::shared_ptr<const rt::ReportPages>> printed_;
    std::vector<std::pair<rt::WindowHandle, rt::StdAction>> actions_;
    std::string clipboard_;
    std::vector<std::pair<rt::LONG, bool>> waitCursors_;
};

}  // namespace display
