// The report manager (ReportManager): the window manager of a process or report
// procedure, which reads the procedure's process (process_class.h) behind its
// progress window, a batch of records on each timer event of the window.
//
// Life: the procedure's Init runs the parent Init, opens its progress window, sets
// the window's timer and calls Init(process); every timer event then takes a batch
// of records: Next reads one through the process, TakeRecord hands it to the
// process's TakeRecord. A batch ends when TimeSlice has passed on the real clock
// (a person waits on it), or after RecordsPerCycle records when that is set. After
// each batch the progress variable and the percentage text ("N% Completed") show
// the process's estimate and the window is brought up to date.
// A batch that its time slice ended is followed at once by the next, after the
// window has handled what the person did meanwhile (Cancel, say): the run goes on
// without waiting for the timer, and the window never waits longer than a slice.
// A batch that RecordsPerCycle ended waits for the next timer event, so that a
// procedure may set its own pace; without that limit the first batch does not
// wait for the timer either, but follows the window's open event. At the end of the
// order the run ends as completed (RESPONSE 1); when no record at all was taken,
// TakeNoRecords first reports message 25 through ERRORS. A control added with
// response 2 (Cancel) ends it as cancelled. Kill closes the process's view.
//
// Decisions:
// - The view opens at the first batch, after the window has been opened and sent
//   to the display, so that nothing is read before the window shows; a failed
//   open or read (reported by the view manager) ends the run as cancelled.
// - "No records" is decided by the records this manager handed to TakeRecord,
//   which no override can change.
// - A TakeRecord that returns non-zero ends the run as completed after that record.
// - The estimate reaches 100 only at the end of the order; before that it is
//   clamped to 99, so the bar never shows done while records are still coming.
// Reports: with a report attached, the run prints what TakeRecord prints (the
// procedure's process prints its bands, report.h); at the end of the order
// EndReport finishes the job and, when it has pages, hands them to the previewer
// (AskPreview) or, with SKIPPREVIEW set or no previewer, to the printer
// (PrintReport). A run that is cancelled, by Cancel or a failed read, drops its
// job (CancelPrintReport), as does Kill for a job that never finished.
// - The MRP flag is kept as set; it changes nothing here.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "platform/classes/print_preview.h"
#include "platform/classes/process_class.h"
#include "platform/classes/window_manager.h"
#include "platform/runtime/report.h"
#include "platform/runtime/types.h"

namespace app {

class ReportManager : public WindowManager {
public:
    ReportManager();
    ~ReportManager() override;

    using WindowManager::Init;
    // Attaches the process and, for a report procedure, the open report and the
    // previewer (0 and null for a pure process). All must outlive Kill.
    void Init(ProcessClass& process, rt::ReportHandle report = 0,
              PrintPreviewClass* previewer = nullptr);

    rt::BYTE Kill() override;
    rt::BYTE TakeWindowEvent() override;

    // Operations that follow the window manager's, in slot order.
    virtual void SetUseMRP(rt::BYTE on) { useMRP_ = on; }
    virtual rt::BYTE GetUseMRP() { return useMRP_; }
    virtual rt::BYTE AskPreview();  // the previewer shows Pages(); 1 when the user printed
    virtual rt::BYTE EndReport();   // finishes the job, then previews or prints it
    virtual void PrintReport();     // Pages() to the printer
    virtual void CancelPrintReport();
    virtual rt::BYTE Next();                        // reads the next record through the process
    virtual rt::BYTE OpenReport();                  // 3 when a report was attached but is not open
    virtual void ProcessResultFiles() {}            // no result files here
    virtual void SetStaticControlsAttributes() {}   // no report controls yet
    virtual void SetDynamicControlsAttributes() {}  // no report controls yet
    virtual void TakeNoRecords();                   // reports message 25
    virtual rt::BYTE TakeRecord();                  // the process's TakeRecord

    ProcessClass* Process() const noexcept { return process_; }
    rt::ReportHandle Report() const noexcept { return report_; }
    PrintPreviewClass* Previewer() const noexcept { return previewer_; }
    // The pages of the job EndReport finished; null before.
    std::shared_ptr<const rt::ReportPages> Pages() const { return pages_; }
    // Records handed to TakeRecord in this run.
    rt::LONG RecordsTaken() const noexcept { return taken_; }

    rt::BYTE SKIPPREVIEW = 0;
    // Work per batch before the window is served again; at least one record.
    std::chrono::milliseconds TimeSlice{40};
    // At most this many records per batch; 0 or below: no limit but the slice.
    rt::LONG RecordsPerCycle = DefaultRecordsPerCycle.load();

    // RecordsPerCycle of the managers made from now on, for the whole process: a
    // run that must take several timer events whatever the speed of the machine
    // (a test that cancels one midway) sets it; 0 leaves batches to the slice.
    static inline std::atomic<rt::LONG> DefaultRecordsPerCycle{0};

private:
    void cycle();
    void complete();
    void endRun(rt::BYTE response, rt::BYTE percent);
    void showProgress(rt::BYTE percent);

    ProcessClass* process_ = nullptr;
    rt::ReportHandle report_ = 0;
    PrintPreviewClass* previewer_ = nullptr;
    std::shared_ptr<const rt::ReportPages> pages_;
    bool jobOpen_ = false;  // the report's job started and neither ended nor dropped
    rt::BYTE useMRP_ = 0;
    bool opened_ = false;  // the process's view is open
    bool ended_ = false;   // the run has its response; later timer events do nothing
    rt::LONG taken_ = 0;
};

}  // namespace app
