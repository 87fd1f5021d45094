// The procedure pattern's reach into the frame: the module objects (ProgramErrors,
// ProgramIni) and this thread's request, response and VCR cells.
#include "frame/procedure.h"

#include <array>

namespace frame::detail {

namespace {
constexpr std::array<app::ErrorEntry, 1> kFrameErrors{{
    {kMsgWindowNotOpened, app::Level::Notify, "Window not opened", "%Message"},
}};
}  // namespace

void PushName(std::string_view name) {
    ProgramErrors->SetProcedureName(name);
}

// The call without an argument removes the current name, so it must match one earlier PushName;
// Procedure keeps the pairing with its namePushed_ flag.
void PopName() {
    ProgramErrors->SetProcedureName();
}

void FetchGeometry(std::string_view name, rt::WindowHandle window) {
    ProgramIni->Fetch(name, window);
}

void SaveGeometry(std::string_view name, rt::WindowHandle window) {
    ProgramIni->Update(name, window);
}

// Returns a reference into the calling thread's storage: assigning through it changes that
// thread's request only.
rt::BYTE& Request() {
    return rt::GetThreadInstance(GlobalRequest);
}

rt::BYTE& Response() {
    return rt::GetThreadInstance(GlobalResponse);
}

rt::LONG& Vcr() {
    return rt::GetThreadInstance(VCRRequest);
}

app::ErrorClass& Errors() {
    return *ProgramErrors;
}

// Takes the first control in definition order, or 0 when the window has no definition or no
// controls.
rt::LONG FirstControl(rt::WindowHandle window) {
    const auto def = rt::windowDef(window);
    return def && !def->controls.empty() ? def->controls.front().number : 0;
}

namespace {
// The request was meant for this procedure; nobody else may take it.
void notOpened(const std::string& what) {
    // Cleared before the message is shown, so a pending request such as 2 cannot reach the next
    // procedure on this thread.
    Request() = 0;
    Response() = app::kRequestCancelled;
    // The entry must be registered before ThrowMessage refers to it by number.
    ProgramErrors->AddErrors(kFrameErrors);
    ProgramErrors->ThrowMessage(kMsgWindowNotOpened, what);
}
}  // namespace

rt::WindowHandle OpenStructure(std::string_view resource, std::string_view label,
                               const rt::Bindings& bindings) {
    // Only WindowError becomes a 0 handle; other exceptions pass through. On 0, RunWindowProcedure
    // returns before creating a manager, so no Init or Kill runs.
    try {
        return rt::openWindow(resource, label, bindings);
    } catch (const rt::WindowError& e) {
        notOpened(std::string("The window could not be opened: ") + e.what());
        return 0;
    }
}

rt::ReportHandle OpenReportStructure(std::string_view resource, std::string_view label,
                                     const rt::Bindings& bindings) {
    // The progress window is already open at this point; on 0, RunReportProcedure returns and its
    // Release guard closes it.
    try {
        return rt::openReport(resource, label, bindings);
    } catch (const rt::ReportError& e) {
        notOpened(std::string("The report could not be opened: ") + e.what());
        return 0;
    }
}

}  // namespace frame::detail
