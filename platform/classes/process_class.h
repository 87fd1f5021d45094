// The process (ProcessClass): the view a process or report procedure reads, record
// by record, for its report manager (report_manager.h), and the progress it has
// made.
//
// A ProcessClass is a ViewManager (AddSortOrder chooses the order) with what a
// progress window needs: the control that shows the percentage text, the variable
// bound to the progress bar, and a step estimator (step_class.h) that turns what
// has been read into a percentage, from the key field given to Init or, without
// one, from the number of records read. Reading the records and driving the window
// are the report manager's; TakeRecord is where a procedure handles each record.
//
// Decisions:
// - Open opens the view; with a StepLongClass over a key field whose LOW and HIGH
//   are both 0, it first reads the first and the last record of the order and
//   takes their field values as LOW and HIGH, then starts the walk from the top.
// - RECORDSPROCESSED counts the records Next read; it is for the procedure to
//   read (and may be changed by it); it decides nothing here but the estimate of
//   a process without an estimator, which is computed in 64 bits and clamped.
// - TakeRecord returns 0 to go on; any other level ends the run after the record.
#pragma once

#include "platform/classes/step_class.h"
#include "platform/classes/view_manager.h"
#include "platform/files/view.h"
#include "platform/runtime/types.h"

namespace app {

class ProcessClass : public ViewManager {
public:
    ProcessClass();
    ~ProcessClass() override;

    // `pctTextControl`: the control whose text shows "N% Completed" (0: none);
    // `progress`: the variable the progress bar shows (null: none); `step`: the
    // estimator (null: progress stays 0); `field`: the LONG key field the estimator
    // works on (null: the number of records read). All must outlive Kill.
    void Init(files::View& view, RelationManager& relation, rt::LONG pctTextControl,
              rt::BYTE* progress, StepClass* step, const rt::LONG* field = nullptr);
    // Without an estimator: the percentage is RECORDSPROCESSED of `recordsToProcess`.
    void Init(files::View& view, RelationManager& relation, rt::LONG pctTextControl,
              rt::BYTE* progress, rt::LONG recordsToProcess);

    rt::BYTE Open() override;
    rt::BYTE Next() override;  // counts each record read
    void Kill() override;

    // Handles the record just read; 0 goes on.
    virtual rt::BYTE TakeRecord() { return 0; }

    // The percentage done now, 0..100: the estimator's; without one,
    // RECORDSPROCESSED of RECORDSTOPROCESS (0 when that is not positive).
    rt::BYTE GetPercentile() const;

    rt::LONG PctTextControl() const noexcept { return pctText_; }
    rt::BYTE* Progress() const noexcept { return progress_; }
    StepClass* Step() const noexcept { return step_; }

    rt::LONG RECORDSPROCESSED = 0;
    rt::LONG RECORDSTOPROCESS = 0;

private:
    void takeLimits();

    rt::LONG pctText_ = 0;
    rt::BYTE* progress_ = nullptr;
    StepClass* step_ = nullptr;
    const rt::LONG* field_ = nullptr;
    rt::LONG read_ = 0;  // records Next read since Open; the count estimate uses it
};

}  // namespace app
