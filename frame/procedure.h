// The generated procedure pattern, written once: the Init and Kill that every
// window procedure's manager has, with the points where a procedure adds its own
// steps, and the procedure body that opens the window, runs the manager and
// releases both.
//
// A procedure derives its manager from WindowProcedure<> (or from Procedure<M,
// false> over a manager without a toolbar, such as a report manager), passes its
// name and window to the constructor, overrides the set-up points it needs and
// calls RunWindowProcedure from its body:
//
//   class MainWindow : public frame::WindowProcedure<> {
//   public:
//       MainWindow(rt::WindowHandle w, PeopleQueue& q)
//           : frame::WindowProcedure<>("Main", w), q_(q) {}
//   protected:
//       void SetupAfterOpen() override { BuildQueue(q_); }
//       ...
//   };
//   void Main() {
//       PeopleQueue q;
//       frame::RunWindowProcedure<MainWindow>("BRENMAR001_RSC", "P1$WINDOW",
//                                             rt::Bindings().use("?LIST1", q), q);
//   }
//
// Init, in this order: push the name on ProgramErrors; point A; REQUEST :=
// GlobalRequest; the parent's Init (non-zero: returned at once); FIRSTFIELD (the
// window's first control), VCRREQUEST (this thread's VCRRequest), ERRORS; the
// toolbar attached; GlobalRequest := 0, GlobalResponse := 0; point B (open files,
// set FILESOPENED); Open; point C; point D; geometry restored from ProgramIni under
// the name; point E; SetAlerts; point F; 0.
// Kill, in this order: the parent's Kill (non-zero: returned at once); when
// FILESOPENED, CloseFiles; when OPENED, geometry saved under the name; point
// BeforeNamePopped; pop the name; 0.
//
// Decisions:
// - The name pushed by Init is popped exactly once: by Kill, or by Init itself
//   when the parent's Init fails (a parent that then reports "never initialised"
//   from Kill would otherwise leave it on the stack).
// - GlobalRequest is consumed on every path: by Init, by a failing Init, and by a
//   body whose window cannot be opened.
// - A body whose window structure cannot be opened reports it through
//   ProgramErrors (kMsgWindowNotOpened, Notify) and leaves GlobalResponse 2.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "frame/program_frame.h"
#include "platform/classes/window_manager.h"
#include "platform/runtime/report.h"
#include "platform/runtime/window.h"

namespace frame {

// The frame's own message: a procedure's window structure could not be opened.
inline constexpr int kMsgWindowNotOpened = 701;

// Helpers the template shares; they keep the frame's objects out of this header's
// instantiations.
namespace detail {
void PushName(std::string_view name);
void PopName();
void FetchGeometry(std::string_view name, rt::WindowHandle window);
void SaveGeometry(std::string_view name, rt::WindowHandle window);
rt::BYTE& Request();
rt::BYTE& Response();
rt::LONG& Vcr();
app::ErrorClass& Errors();
rt::LONG FirstControl(rt::WindowHandle window);
// Opens the structure; on failure reports it, consumes the request, sets the
// response to 2 and returns 0.
rt::WindowHandle OpenStructure(std::string_view resource, std::string_view label,
                               const rt::Bindings& bindings);
// The same for a report structure.
rt::ReportHandle OpenReportStructure(std::string_view resource, std::string_view label,
                                     const rt::Bindings& bindings);
}  // namespace detail

template <class Manager = app::WindowManager, bool WithToolbar = true>
class Procedure : public Manager {
public:
    Procedure(std::string name, rt::WindowHandle window)
        : name_(std::move(name)), window_(window) {}

    rt::BYTE Init() override {
        detail::PushName(name_);
        namePushed_ = true;
        SetupBeforeRequest();
        this->REQUEST = detail::Request();
        if (const rt::BYTE rv = Manager::Init()) {
            detail::Request() = 0;
            popName();
            return rv;
        }
        this->FIRSTFIELD = detail::FirstControl(window_);
        this->VCRREQUEST = &detail::Vcr();
        this->ERRORS = &detail::Errors();
        if constexpr (WithToolbar) this->AddItem(toolbar_);
        detail::Request() = 0;
        detail::Response() = 0;
        SetupBeforeOpen();
        this->Open(window_);
        SetupAfterOpen();
        SetupBeforeGeometry();
        detail::FetchGeometry(name_, window_);
        SetupAfterGeometry();
        this->SetAlerts();
        SetupAfterAlerts();
        return app::kLevelBenign;
    }

    rt::BYTE Kill() override {
        if (const rt::BYTE rv = Manager::Kill()) return rv;
        if (this->FILESOPENED) CloseFiles();
        if (this->OPENED) detail::SaveGeometry(name_, window_);
        BeforeNamePopped();
        popName();
        return app::kLevelBenign;
    }

    const std::string& Name() const noexcept { return name_; }
    rt::WindowHandle Window() const noexcept { return window_; }  // set before Open too
    app::ToolbarClass& Toolbar() noexcept { return toolbar_; }

protected:
    // Set-up points of Init.
    virtual void SetupBeforeRequest() {}   // A: before the request is taken
    virtual void SetupBeforeOpen() {}      // B: files opened here (then FILESOPENED := 1)
    virtual void SetupAfterOpen() {}       // C: just after the window opens
    virtual void SetupBeforeGeometry() {}  // D: before the geometry is restored
    virtual void SetupAfterGeometry() {}   // E: after the geometry is restored
    virtual void SetupAfterAlerts() {}     // F: after the alerts
    // Points of Kill.
    virtual void CloseFiles() {}        // when FILESOPENED: close what point B opened
    virtual void BeforeNamePopped() {}  // last, while the name is still current

private:
    void popName() {
        if (!namePushed_) return;
        namePushed_ = false;
        detail::PopName();
    }

    std::string name_;
    rt::WindowHandle window_;
    app::ToolbarClass toolbar_;
    bool namePushed_ = false;
};

template <class Manager = app::WindowManager>
using WindowProcedure = Procedure<Manager, true>;

// A procedure body: opens `label` of `resource` with `bindings`, creates the
// manager as P(window, args...), GlobalResponse := Run(), then frees the manager
// and then the window.
template <class P, class... Args>
void RunWindowProcedure(std::string_view resource, std::string_view label,
                        const rt::Bindings& bindings, Args&&... args) {
    const rt::WindowHandle window = detail::OpenStructure(resource, label, bindings);
    if (!window) return;
    struct Release {
        rt::WindowHandle w;
        ~Release() { rt::closeWindow(w); }
    } release{window};
    auto manager = std::make_unique<P>(window, std::forward<Args>(args)...);
    detail::Response() = manager->Run();
}

// A report procedure's body: opens its progress window, then its report; creates
// the manager as P(window, report, args...), GlobalResponse := Run(), then frees
// the manager, the report and the window, in this order.
template <class P, class... Args>
void RunReportProcedure(std::string_view resource, std::string_view windowLabel,
                        const rt::Bindings& windowBindings, std::string_view reportLabel,
                        const rt::Bindings& reportBindings, Args&&... args) {
    const rt::WindowHandle window = detail::OpenStructure(resource, windowLabel, windowBindings);
    if (!window) return;
    struct Release {
        rt::WindowHandle w;
        rt::ReportHandle r = 0;
        ~Release() {
            rt::closeReport(r);
            rt::closeWindow(w);
        }
    } release{window};
    release.r = detail::OpenReportStructure(resource, reportLabel, reportBindings);
    if (!release.r) return;
    auto manager = std::make_unique<P>(window, release.r, std::forward<Args>(args)...);
    detail::Response() = manager->Run();
}

}  // namespace frame
