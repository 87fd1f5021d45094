// A batch process driven from a progress window: QProcessManagerClass takes up to
// RECORDSPERCYCLE records from an abstract source on every timer event of the
// window, hands each to TakeRecord, and shows the percentage in a text control and
// a progress bar; a cancel button ends the run, a pause button suspends it. The
// end of the run (completed, no records, or stopped early) goes through the
// overridable Take operations, which post the close-window event. A derived class
// says how many records there are (GetRecordsToProcess) and fetches the next one
// (Next). QueueProcessManagerClass is that class for an in-memory queue, fetched
// by position.
//
// For a host: Init (or Init(queue)), SetControls or the single setters, Run, Open
// once the window is open, TakeEvent for every event of the window's loop, Kill
// when the procedure ends. Run resets CLOSEWINDOWATEND and the counters, so change
// those after Run. Everything runs on the window's thread, on the calling thread's
// current window.
//
// Method-table order (QProcessManagerClass): Init, Open, Close, SetDefault,
// IsPaused, SetPause(), SetPause(BYTE), SetTimer, SetControls, SetControlProgress,
// SetControlCancel, SetControlText, SetControlPause, SetCompletedText, Reset, Run,
// Ask, Kill, TakeEvent, TakeRecord, ValidateRecord, GetPorcentile, TakeNoRecords,
// TakeCancelled, TakePaused, TakeCompleted, Next, GetRecordsToProcess, GetEOF;
// then the destructor. QueueProcessManagerClass adds Init(queue) after them. Calls
// from one operation to another go through the method table, except that
// Init(queue) calls QProcessManagerClass::Init itself.
//
// Decided here, once:
// - GetPorcentile is RECORDSPROCESSED * 100 / RECORDSTOPROCESS in 64 bits, clamped
//   to 0..100 (0 when RECORDSTOPROCESS is 0).
// - Without a queue, QueueProcessManagerClass counts 0 rows and its Next fails, so
//   the first timer event ends the run through TakeNoRecords.
// - The window's timer is never stopped: once the run is over (PROGRESSCANCELLED
//   1), timer events do nothing until Reset or Run.
// - PROGRESSCANCELLED is set after TakeCompleted or TakeNoRecords and Close, but
//   before TakeCancelled when Next fails early.
// - A RECORDSPERCYCLE of 0 or less after Run makes timer events take nothing; the
//   person can still cancel.
#pragma once

#include <string_view>

#include "platform/runtime/fixed_string.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/types.h"
#include "tolvane/utility/tolvane_api.h"

class TOLVANE_API QProcessManagerClass {
public:
    QProcessManagerClass();

    // PROGRESSPAUSED and PROGRESSCANCELLED := 0.
    virtual void Init();
    // Sets the progress bar's range to 1..100 and, unless the run is over or
    // paused, the window's timer to TIMER.
    virtual void Open();
    virtual void Close();
    // The defaults where a field is 0 (RECORDSPERCYCLE 1, LOW 1, HIGH 100, TIMER 10),
    // the counters and PROGRESSCANCELLED 0, CLOSEWINDOWATEND 1.
    virtual void SetDefault();
    virtual rt::BYTE IsPaused();
    // Toggles the pause.
    virtual void SetPause();
    virtual void SetPause(rt::BYTE paused);
    // Only stored; the window's timer takes it at Open.
    virtual void SetTimer(rt::LONG timer);
    virtual void SetControls(std::string_view completedText, rt::LONG progressControl,
                             rt::LONG cancelControl, rt::LONG textControl, rt::LONG pauseControl);
    virtual void SetControlProgress(rt::LONG control);
    virtual void SetControlCancel(rt::LONG control);
    virtual void SetControlText(rt::LONG control);
    virtual void SetControlPause(rt::LONG control);
    // Cut at 100 characters, padded with spaces.
    virtual void SetCompletedText(std::string_view text);
    // The defaults, PROGRESSCANCELLED and RECORDSPROCESSED 0, then the progress
    // shown again; RECORDSTOPROCESS, PROGRESSPAUSED and CLOSEWINDOWATEND stay.
    virtual void Reset();
    // SetDefault, RECORDSTOPROCESS := GetRecordsToProcess, the progress shown.
    virtual void Run();
    // One cycle: up to RECORDSPERCYCLE records, or the end of the run.
    virtual void Ask();
    virtual void Kill();
    // Handles the current event of the window's loop; always returns 0.
    virtual rt::BYTE TakeEvent();
    virtual void TakeRecord();
    // 0 takes the record; any other value skips it (it still counts).
    virtual rt::BYTE ValidateRecord();
    virtual rt::BYTE GetPorcentile();
    virtual void TakeNoRecords();
    virtual void TakeCancelled();
    virtual void TakePaused();
    virtual void TakeCompleted();
    // Fetches the next record; 0 when there is none.
    virtual rt::BYTE Next();
    virtual rt::LONG GetRecordsToProcess();
    // RECORDSPROCESSED equals RECORDSTOPROCESS.
    virtual rt::BYTE GetEOF();
    virtual ~QProcessManagerClass();

    // TIMER, then RECORDSPERCYCLE; LOW 1, HIGH 100.
    void SetProgressLimits(rt::LONG timer, rt::LONG recordsPerCycle);
    void SetCloseWindow(rt::BYTE closeAtEnd);

    rt::LONG CONTROLPTEXT = 0;
    rt::LONG CONTROLCANCEL = 0;
    rt::LONG CONTROLPAUSE = 0;
    rt::LONG CONTROLPROGRESS = 0;
    rt::FixedString<100> COMPLETEDTEXT;
    rt::LONG RECORDSPROCESSED = 0;
    rt::LONG RECORDSTOPROCESS = 0;
    rt::LONG RECORDSPERCYCLE = 0;
    rt::SHORT LOW = 0;
    rt::SHORT HIGH = 0;
    rt::LONG TIMER = 0;
    rt::BYTE CLOSEWINDOWATEND = 0;
    rt::BYTE PROGRESSCANCELLED = 0;
    rt::BYTE PROGRESSPAUSED = 0;

private:
    TOLVANE_LOCAL void fillDefaults() noexcept;
    TOLVANE_LOCAL void UpdateProgress();
};

class TOLVANE_API QueueProcessManagerClass : public QProcessManagerClass {
public:
    QueueProcessManagerClass();
    ~QueueProcessManagerClass() override;

    using QProcessManagerClass::Init;
    // Gets row RECORDSPROCESSED + 1 of Q into its record buffer; true when the
    // queue's error after the get is 0.
    rt::BYTE Next() override;
    // The rows Q has now (0 without a queue).
    rt::LONG GetRecordsToProcess() override;
    // Q := the queue, then QProcessManagerClass::Init. The queue must outlive the run.
    virtual void Init(rt::QueueBase& queue);

    rt::QueueBase* Q = nullptr;
};
