// The report manager (ReportManager): the window manager of a process or report
// procedure, which reads the procedure's process (process_class.h) behind its
// progress window, a batch of records on each timer event of the window.
//
// Life: the procedure's Init runs the parent Init, opens its progress window, sets
// the window's timer and calls Init(process); every timer event then takes up to
// RecordsPerCycle records: Next reads one through the process, TakeRecord hands it
// to the process's TakeRecord. After each batch the progress variable and the
// percentage text ("N% Completed") show the process's estimate. At the end of the
// order the run ends as completed (RESPONSE 1); when no record at all was taken,
// TakeNoRecords first reports message 25 through ERRORS. A control added with
// response 2 (Cancel) ends it as cancelled. Kill closes the process's view.
//
// Decisions:
// - The view opens at the first timer event, so that nothing is read before the
//   window shows; a failed open or read (reported by the view manager) ends the
//   run as cancelled.
// - "No records" is decided by the records this manager handed to TakeRecord,
//   which no override can change.
// - A TakeRecord that returns non-zero ends the run as completed after that record.
// - The estimate reaches 100 only at the end of the order; before that it is
//   clamped to 99, so the bar never shows done while records are still coming.
// - Printing is not done here yet: the report operations are hooks that do
//   nothing, SKIPPREVIEW and the MRP flag are kept as set.
#pragma once

#include "platform/classes/process_class.h"
#include "platform/classes/window_manager.h"
#include "platform/runtime/types.h"

namespace app {

class ReportManager : public WindowManager {
public:
    ReportManager();
    ~ReportManager() override;

    using WindowManager::Init;
    // Attaches the process; no report or previewer yet. The process must outlive
    // Kill.
    void Init(ProcessClass& process);

    rt::BYTE Kill() override;
    rt::BYTE TakeWindowEvent() override;

    // Operations that follow the window manager's, in slot order.
    virtual void SetUseMRP(rt::BYTE on) { useMRP_ = on; }
    virtual rt::BYTE GetUseMRP() { return useMRP_; }
    virtual rt::BYTE AskPreview() { return kLevelBenign; }  // no previewer yet
    virtual rt::BYTE EndReport() { return kLevelBenign; }   // no report yet
    virtual void PrintReport() {}                           // no report yet
    virtual void CancelPrintReport() {}                     // no report yet
    virtual rt::BYTE Next();  // reads the next record through the process
    virtual rt::BYTE OpenReport() { return kLevelBenign; }  // no report yet
    virtual void ProcessResultFiles() {}                    // no result files yet
    virtual void SetStaticControlsAttributes() {}           // no report controls yet
    virtual void SetDynamicControlsAttributes() {}          // no report controls yet
    virtual void TakeNoRecords();                           // reports message 25
    virtual rt::BYTE TakeRecord();                          // the process's TakeRecord

    ProcessClass* Process() const noexcept { return process_; }
    // Records handed to TakeRecord in this run.
    rt::LONG RecordsTaken() const noexcept { return taken_; }

    rt::BYTE SKIPPREVIEW = 0;
    rt::LONG RecordsPerCycle = 25;  // records taken per timer event; below 1 counts as 1

private:
    void cycle();
    void endRun(rt::BYTE response, rt::BYTE percent);
    void showProgress(rt::BYTE percent);

    ProcessClass* process_ = nullptr;
    rt::BYTE useMRP_ = 0;
    bool opened_ = false;  // the process's view is open
    bool ended_ = false;   // the run has its response; later timer events do nothing
    rt::LONG taken_ = 0;
};

}  // namespace app
