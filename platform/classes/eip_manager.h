// QEIPManager: edits one row of a queue in place, in the list that shows it, with
// one editor (edit_class.h) per list column, on a window manager of its own.
//
// Set up before a run:
//   Q            the queue the list shows
//   Fields       pairs (field_pairs.h): a field of Q's record on the left, the edit
//                variable that stands for it during the edit on the right
//   EQ           the control queue, one row per editor (AddControl fills it; when
//                it is null, AddControl makes one the manager owns)
//   ListControl  the list's number in the window
// The window is the one given to Open, or else the thread's current window when
// Run starts. The editor of list column c edits the right field of the pair whose
// left field is the field of Q that column c shows (the list's property 7E0Eh);
// a column with no such pair, or whose editor makes no control, is left out.
//
// Run(request) returns kRequestCompleted (1) or kRequestCancelled (2):
//   kInsertRecord  a cleared row goes in after Q's current row (the row last read;
//                  first when there is none) and is selected; the editors start
//                  from the edit variables as they stand. Cancelled: the row is
//                  removed again.
//   kChangeRecord  the list's selected row; the edit variables take its values
//                  first (Fields.AssignLeftToRight). Cancelled: the row stays as
//                  it was.
// Completing reads the row again, copies the edit variables into it
// (Fields.AssignRightToLeft) and puts it. Without Q, Fields (initialised), EQ
// rows or ListControl, on a window that is not open or has no such list, with no
// row selected for a change, or when no editor made a control, Run returns 2 and
// changes nothing.
//
// During a run every editor has its control over its cell of the row, and the one
// of the column in edit has the focus; the manager runs its own event loop on the
// window, so handlers registered for the window (rt::registerEvent) run inside it.
// Each event of an editor's control goes to that editor's TakeEvent (an event of
// another column's editor moves the edit to that column first), and the action it
// gives moves the edit (edit_class.h): forward to the next column, past the last
// completing the row; backward to the previous; complete; cancel. The user
// closing the window cancels the run, and the window then gets its close request
// again, for its own loop. When the control of the column in edit disappears
// (a handler destroyed it), that column's edit ends there and the edit goes
// forward, as for Tab; the destroyed control is not touched again.
//
// When the run ends, every editor is killed (its control destroyed) and the focus
// goes back to the list. Editors added with free-up 1 are released when the
// manager is destroyed; those with free-up 0 stay their owner's.
#pragma once

#include <memory>
#include <vector>

#include "platform/classes/edit_class.h"
#include "platform/classes/field_pairs.h"
#include "platform/classes/window_manager.h"
#include "platform/runtime/queue.h"

namespace app {

class QEIPManager : public WindowManager {
public:
    QEIPManager();
    ~QEIPManager() override;

    rt::QueueBase* Q = nullptr;
    FieldPairsClass* Fields = nullptr;
    EditQueue* EQ = nullptr;
    rt::LONG ListControl = 0;

    // Adds an editor for list column `column`; with `freeUp` 1 the manager
    // releases it when it is destroyed. A null editor or a column below 1 adds
    // nothing.
    virtual void AddControl(EditClass* editor, rt::LONG column, rt::BYTE freeUp);

    using WindowManager::Run;
    // Edits a row: kInsertRecord or kChangeRecord (any other request: 2).
    virtual rt::BYTE Run(rt::BYTE request);

    rt::BYTE Init() override;
    rt::BYTE Kill() override;
    rt::BYTE TakeEvent() override;

    // The list column in edit during a run; 0 outside one.
    rt::LONG EditColumn() const noexcept;

private:
    struct Slot {
        EditClass* editor = nullptr;
        rt::LONG column = 0;
        rt::LONG control = 0;  // the control the editor made; 0 once it is gone
    };

    bool live(const Slot& s) const;
    rt::BYTE finish(rt::BYTE response);
    void moveTo(std::size_t slot);
    // Forward from the column in edit; false when there is no column after it.
    bool forward();
    void backward();

    std::unique_ptr<EditQueue> ownEQ_;
    std::vector<std::unique_ptr<EditClass>> owned_;  // free-up 1
    rt::WindowHandle editWindow_ = 0;
    rt::LONG row_ = 0;
    std::vector<Slot> slots_;  // by column
    std::size_t current_ = 0;
    bool running_ = false;
};

}  // namespace app
