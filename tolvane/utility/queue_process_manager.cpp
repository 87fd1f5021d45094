// The queue process manager: the timer-driven cycle, pause and cancel, and the
// progress shown on the calling thread's current window.
#include "tolvane/utility/queue_process_manager.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "platform/runtime/events.h"
#include "platform/runtime/text.h"
#include "platform/runtime/window.h"

// Turns window events into batches of records: TakeEvent passes a timer event to Ask, which
// repeats Next, ValidateRecord, TakeRecord and UpdateProgress until the cycle is full or Next
// fails. PROGRESSCANCELLED and PROGRESSPAUSED gate Open, Ask and TakeEvent alike, while
// RECORDSPROCESSED against RECORDSTOPROCESS decides both the percentage and how a run ended.
// Controls have to be set before Run, or its first UpdateProgress has nowhere to show anything.
QProcessManagerClass::QProcessManagerClass() = default;
QProcessManagerClass::~QProcessManagerClass() = default;

void QProcessManagerClass::Init() {
    PROGRESSPAUSED = 0;
    PROGRESSCANCELLED = 0;
}

void QProcessManagerClass::Open() {
    const rt::WindowHandle w = rt::currentWindow();
    if (CONTROLPROGRESS != 0) {
        rt::setProperty(w, CONTROLPROGRESS, rt::prop::kRangeLow, rt::LONG(1));
        rt::setProperty(w, CONTROLPROGRESS, rt::prop::kRangeHigh, rt::LONG(100));
    }
    // A window opened while paused gets no timer here; TakeEvent sets it on the first event after
    // the pause is lifted.
    if (PROGRESSCANCELLED != 1 && PROGRESSPAUSED != 1)
        rt::setProperty(w, 0, rt::prop::kTimer, TIMER);
}

void QProcessManagerClass::Close() {}

void QProcessManagerClass::fillDefaults() noexcept {
    // Only an exact 0 is replaced: a RECORDSPERCYCLE of -3 stays, and the loop in Ask then makes
    // no pass.
    if (RECORDSPERCYCLE == 0) RECORDSPERCYCLE = 1;
    if (LOW == 0) LOW = 1;
    if (HIGH == 0) HIGH = 100;
    if (TIMER == 0) TIMER = 10;
}

void QProcessManagerClass::SetDefault() {
    fillDefaults();
    PROGRESSCANCELLED = 0;
    RECORDSPROCESSED = 0;
    RECORDSTOPROCESS = 0;
    CLOSEWINDOWATEND = 1;
}

rt::BYTE QProcessManagerClass::IsPaused() {
    return PROGRESSPAUSED;
}

void QProcessManagerClass::SetPause() {
    if (IsPaused()) {
        SetPause(rt::BYTE(0));
    } else {
        SetPause(rt::BYTE(1));
    }
}

void QProcessManagerClass::SetPause(rt::BYTE paused) {
    PROGRESSPAUSED = paused;
}

void QProcessManagerClass::SetTimer(rt::LONG timer) {
    TIMER = timer;
}

void QProcessManagerClass::SetControls(std::string_view completedText, rt::LONG progressControl,
                                       rt::LONG cancelControl, rt::LONG textControl,
                                       rt::LONG pauseControl) {
    SetControlProgress(progressControl);
    SetControlCancel(cancelControl);
    SetControlText(textControl);
    SetControlPause(pauseControl);
    SetCompletedText(completedText);
}

void QProcessManagerClass::SetControlProgress(rt::LONG control) {
    CONTROLPROGRESS = control;
}

void QProcessManagerClass::SetControlCancel(rt::LONG control) {
    CONTROLCANCEL = control;
}

void QProcessManagerClass::SetControlText(rt::LONG control) {
    CONTROLPTEXT = control;
}

void QProcessManagerClass::SetControlPause(rt::LONG control) {
    CONTROLPAUSE = control;
}

void QProcessManagerClass::SetCompletedText(std::string_view text) {
    COMPLETEDTEXT = text;
}

void QProcessManagerClass::Reset() {
    fillDefaults();
    PROGRESSCANCELLED = 0;
    RECORDSPROCESSED = 0;
    UpdateProgress();
}

void QProcessManagerClass::Run() {
    SetDefault();
    // Counted after SetDefault, which would otherwise set the total back to 0.
    RECORDSTOPROCESS = GetRecordsToProcess();
    UpdateProgress();
}

void QProcessManagerClass::Ask() {
    if (PROGRESSCANCELLED == 1 || PROGRESSPAUSED == 1) return;
    // RECORDSPERCYCLE is read afresh on every pass: TakeRecord may change it.
    for (std::int64_t pass = 1; pass <= RECORDSPERCYCLE; ++pass) {
        if (!Next()) {
            // A failed Next is a regular end only when the counts match: after 12 of 12 the run is
            // completed, after 8 of 12 it is cancelled, and 0 of 0 means no records.
            if (!GetEOF()) {
                PROGRESSCANCELLED = 1;
                TakeCancelled();
                Close();
            } else {
                if (RECORDSPROCESSED > 0) {
                    TakeCompleted();
                } else {
                    TakeNoRecords();
                }
                Close();
                // Set last, so a Reset called from TakeCompleted or Close does not revive the run.
                PROGRESSCANCELLED = 1;
            }
            return;
        }
        // Counting first makes RECORDSPROCESSED the 1-based number of the current record inside
        // ValidateRecord and TakeRecord. The limit keeps the increment from overflowing.
        if (RECORDSPROCESSED < rt::LONG_MAXVAL) ++RECORDSPROCESSED;
        if (ValidateRecord() == 0) TakeRecord();
        UpdateProgress();
    }
}

void QProcessManagerClass::Kill() {}

rt::BYTE QProcessManagerClass::TakeEvent() {
    switch (rt::event()) {
        case rt::kEventAccepted: {
            const rt::LONG control = rt::accepted();
            if (control == CONTROLCANCEL) {
                // The pause flag is not looked at, so a paused run can still be cancelled; once
                // the run is over the button does nothing.
                if (CONTROLCANCEL != 0 && PROGRESSCANCELLED == 0) {
                    PROGRESSCANCELLED = 1;
                    TakeCancelled();
                    Close();
                }
            } else if (control == CONTROLPAUSE && CONTROLPAUSE != 0 && PROGRESSPAUSED == 0) {
                SetPause(rt::BYTE(1));
                TakePaused();
            }
            break;
        }
        case rt::kEventTimer:
            if (PROGRESSCANCELLED != 1 && PROGRESSPAUSED != 1) Ask();
            break;
        default:
            break;
    }
    const rt::WindowHandle w = rt::currentWindow();
    // Ask may just have ended the run, so the flags are tested again. A timer found at 0 while the
    // run goes on is started with TIMER, whoever stopped it.
    if (PROGRESSCANCELLED != 1 && PROGRESSPAUSED != 1 &&
        rt::getPropertyLong(w, 0, rt::prop::kTimer) == 0)
        rt::setProperty(w, 0, rt::prop::kTimer, TIMER);
    return 0;
}

void QProcessManagerClass::TakeRecord() {}

rt::BYTE QProcessManagerClass::ValidateRecord() {
    return 0;
}

rt::BYTE QProcessManagerClass::GetPorcentile() {
    if (RECORDSTOPROCESS == 0) return 0;
    // Whole-number division rounds down: 5 of 12 is 500 / 12 = 41. 13 of 12 gives 108, clamped to
    // 100. The clamp comes before the narrowing to BYTE, where a negative value would wrap.
    const std::int64_t pct = std::int64_t(RECORDSPROCESSED) * 100 / RECORDSTOPROCESS;
    return rt::BYTE(std::clamp<std::int64_t>(pct, 0, 100));
}

namespace {
void postCloseIf(rt::BYTE closeAtEnd) {
    // Posting leaves the closing to the window's loop, so Ask and TakeEvent still get to call
    // Close.
    if (closeAtEnd == 1) rt::post(rt::kEventCloseWindow, 0, 0);
}
}  // namespace

void QProcessManagerClass::TakeNoRecords() {
    postCloseIf(CLOSEWINDOWATEND);
}

void QProcessManagerClass::TakeCancelled() {
    postCloseIf(CLOSEWINDOWATEND);
}

void QProcessManagerClass::TakePaused() {}

void QProcessManagerClass::TakeCompleted() {
    postCloseIf(CLOSEWINDOWATEND);
}

rt::BYTE QProcessManagerClass::Next() {
    return 0;
}

rt::LONG QProcessManagerClass::GetRecordsToProcess() {
    return 0;
}

rt::BYTE QProcessManagerClass::GetEOF() {
    // Equality, not "at least": 14 processed of 12 counted is no regular end.
    return RECORDSPROCESSED == RECORDSTOPROCESS;
}

void QProcessManagerClass::SetProgressLimits(rt::LONG timer, rt::LONG recordsPerCycle) {
    TIMER = timer;
    RECORDSPERCYCLE = recordsPerCycle;
    LOW = 1;
    HIGH = 100;
}

void QProcessManagerClass::SetCloseWindow(rt::BYTE closeAtEnd) {
    CLOSEWINDOWATEND = closeAtEnd;
}

// The percentage as "N% " and the completed text, and as the bar's value. Setting
// a property already sends the change to the display; the one redisplay after
// both shows the window as it is now, whatever the display made of the sets.
void QProcessManagerClass::UpdateProgress() {
    if (CONTROLPTEXT == 0 && CONTROLPROGRESS == 0) return;
    const rt::WindowHandle w = rt::currentWindow();
    if (CONTROLPTEXT != 0) {
        const std::string_view completed = COMPLETEDTEXT.clipped();
        // Room for the longest case: three digits, the percent sign and space, and the whole of
        // COMPLETEDTEXT.
        char text[3 + 2 + sizeof COMPLETEDTEXT.data];
        char* end = std::to_chars(text, text + 3, int(GetPorcentile())).ptr;
        *end++ = '%';
        *end++ = ' ';
        end = std::copy(completed.begin(), completed.end(), end);
        rt::setProperty(w, CONTROLPTEXT, rt::prop::kText, std::string_view(text, end - text));
    }
    if (CONTROLPROGRESS != 0)
        rt::setProperty(w, CONTROLPROGRESS, rt::prop::kProgress, rt::LONG(GetPorcentile()));
    rt::redisplay(w);
}

QueueProcessManagerClass::QueueProcessManagerClass() = default;
QueueProcessManagerClass::~QueueProcessManagerClass() = default;

rt::BYTE QueueProcessManagerClass::Next() {
    // At the largest LONG the next position would overflow, so the run ends instead.
    if (!Q || RECORDSPROCESSED == rt::LONG_MAXVAL) return 0;
    // Rows count from 1, and the position moves only when Ask raises RECORDSPROCESSED; calling
    // Next twice in a row asks for the same row.
    Q->get(RECORDSPROCESSED + 1);
    return Q->lastError() == rt::kNoError;
}

rt::LONG QueueProcessManagerClass::GetRecordsToProcess() {
    return Q ? Q->records() : 0;
}

void QueueProcessManagerClass::Init(rt::QueueBase& queue) {
    Q = &queue;
    QProcessManagerClass::Init();
}
