// The report manager: the timer-driven read of a process behind a progress window.
#include "platform/classes/report_manager.h"

#include <algorithm>
#include <string>

#include "platform/runtime/events.h"
#include "platform/runtime/window.h"

namespace app {

namespace {
constexpr rt::BYTE kDone = 0;
// The level from Next that means the order is exhausted; other non-zero levels are failures and
// cancel the run.
constexpr rt::BYTE kEndOfOrder = 5;
}  // namespace

ReportManager::ReportManager() = default;
ReportManager::~ReportManager() = default;

// Only resets the run's state; the view and the report are opened by the first timer event, in
// cycle.
void ReportManager::Init(ProcessClass& process, rt::ReportHandle report,
                         PrintPreviewClass* previewer) {
    process_ = &process;
    report_ = report;
    previewer_ = previewer;
    pages_.reset();
    jobOpen_ = false;
    opened_ = false;
    ended_ = false;
    taken_ = 0;
}

rt::BYTE ReportManager::Kill() {
    const rt::BYTE level = WindowManager::Kill();
    // A repeated Kill gets a non-benign level from WindowManager and stops here, so the view is
    // closed once.
    if (level != kLevelBenign) return level;
    if (process_ && opened_) process_->Close();
    opened_ = false;
    // Still open only when the run was left midway, for example by the Cancel button.
    if (jobOpen_) CancelPrintReport();
    return kLevelBenign;
}

rt::BYTE ReportManager::OpenReport() {
    // A handle of 0 means a process without a report and is fine; a handle that is not open is
    // fatal.
    if (report_ && !rt::isReportOpen(report_)) return kLevelFatal;
    jobOpen_ = report_ != 0;
    return kLevelBenign;
}

rt::BYTE ReportManager::EndReport() {
    if (!report_) return kLevelBenign;
    pages_ = rt::endReport(report_);
    // Cleared before the preview, so Kill does not cancel a job that has already ended.
    jobOpen_ = false;
    if (!pages_ || pages_->pages.empty()) return kLevelBenign;
    if (!SKIPPREVIEW && previewer_) {
        AskPreview();
    } else {
        PrintReport();
    }
    return kLevelBenign;
}

rt::BYTE ReportManager::AskPreview() {
    return previewer_ && pages_ ? previewer_->Display(pages_) : 0;
}

void ReportManager::PrintReport() {
    if (pages_ && !pages_->pages.empty()) rt::printPages(pages_);
}

void ReportManager::CancelPrintReport() {
    if (report_) rt::cancelReport(report_);
    jobOpen_ = false;
}

rt::BYTE ReportManager::TakeWindowEvent() {
    if (process_ && !ended_) {
        if (rt::event() == rt::kEventTimer) {
            cycle();
        } else if (rt::event() == rt::kEventOpenWindow && RecordsPerCycle <= 0) {
            // Batches by time need no pace: the first follows the window's opening.
            rt::postToWindow(Window(), rt::kEventTimer);
        }
    }
    return WindowManager::TakeWindowEvent();
}

rt::BYTE ReportManager::Next() {
    return process_ ? process_->Next() : kLevelFatal;
}

void ReportManager::TakeNoRecords() {
    if (ERRORS) ERRORS->Throw(kMsgNoRecords);
}

rt::BYTE ReportManager::TakeRecord() {
    return process_ ? process_->TakeRecord() : kLevelBenign;
}

void ReportManager::cycle() {
    if (!opened_) {
        if (process_->Open() != kDone) return endRun(kRequestCancelled, 0);
        opened_ = true;
        if (OpenReport() != kLevelBenign) return endRun(kRequestCancelled, 0);
    }
    using Clock = std::chrono::steady_clock;
    Clock::time_point checked = Clock::now();
    const Clock::time_point end = checked + TimeSlice;
    bool sliceOver = false;
    // Records that come fast are timed in strides, so that reading the clock costs
    // little beside them; a slow one brings the stride back to one record.
    int stride = 1, untilCheck = 1;
    for (rt::LONG i = 0; RecordsPerCycle <= 0 || i < RecordsPerCycle; ++i) {
        const rt::BYTE level = Next();
        if (level == kEndOfOrder) return complete();
        if (level != kDone) return endRun(kRequestCancelled, process_->GetPercentile());
        ++taken_;
        if (TakeRecord() != kLevelBenign) return complete();
        if (--untilCheck > 0) continue;
        const Clock::time_point now = Clock::now();
        if (now >= end) {
            sliceOver = true;
            break;
        }
        stride = now - checked < std::chrono::milliseconds(1) ? std::min(stride * 2, 64) : 1;
        untilCheck = stride;
        checked = now;
    }
    showProgress(std::min<rt::BYTE>(process_->GetPercentile(), 99));
    // Behind what the person did meanwhile, so that it is handled first.
    if (sliceOver) rt::postToWindow(Window(), rt::kEventTimer);
}

// The end of the order: the bar shows done while the report is previewed.
void ReportManager::complete() {
    showProgress(100);
    // Without records the job is cancelled, so no empty report reaches the preview or the printer.
    if (taken_ == 0) {
        TakeNoRecords();
        if (jobOpen_) CancelPrintReport();
    } else {
        EndReport();
    }
    endRun(kRequestCompleted, 100);
}

void ReportManager::endRun(rt::BYTE response, rt::BYTE percent) {
    ended_ = true;
    // After complete the job is already closed; this drops it when opening or reading failed.
    if (response != kRequestCompleted && jobOpen_) CancelPrintReport();
    showProgress(percent);
    SetResponse(response);
}

void ReportManager::showProgress(rt::BYTE percent) {
    if (rt::BYTE* progress = process_->Progress()) *progress = percent;
    if (const rt::LONG control = process_->PctTextControl(); control && Window())
        rt::setProperty(Window(), control, rt::prop::kText,
                        std::to_string(percent) + "% Completed");
    // The loop brings the display up to date only when it waits, which a run that
    // goes on batch after batch does not.
    rt::redisplay(Window());
}

}  // namespace app
