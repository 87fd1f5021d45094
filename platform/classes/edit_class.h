// The in-place editors of a list row: EditClass and its two kinds, EditEntryClass
// (a typed value) and EditDropListClass (a value chosen from a drop list), and the
// record of the edit-in-place manager's control queue (EditQueueRecord).
//
// An editor edits one list column of the row the edit-in-place manager
// (eip_manager.h) has selected. Init makes its control in the thread's current
// window (CreateControl), binds it to the edit variable it is given, puts it over
// the row's cell of that column and sets its alerts; Kill destroys the control.
// While the row is edited, the manager hands each event of the editor's control
// to TakeEvent, which answers with an edit action saying where the edit goes:
//
//   kEditNone      stay in this column
//   kEditForward   on to the next column; past the last, the row is complete
//   kEditBackward  back to the previous column; at the first, stay
//   kEditComplete  the row is complete: the manager stores it
//   kEditCancel    the edit is abandoned
//
// What the alerted keys mean (SetAlerts alerts all four on the control, in slots
// 1 to 4; a key that is not alerted reaches no editor, so it means nothing):
//   Tab (9)            forward
//   Shift+Tab (265)    backward
//   Enter (13)         an entry: complete; a drop list: take the row it shows
//                      (its variable holds it already) and go forward
//   Esc (27)           cancel
// A derived SetAlerts that does not call EditClass.SetAlerts alerts what it sets,
// and nothing else: leaving slot 1 empty leaves Tab unalerted, and then Tab does
// nothing on that editor.
//
// An entry writes its variable when it is completed (typed), a drop list when a
// row is chosen; neither event moves the edit by itself (kEditNone).
//
// Virtual operations, in slot order: 1 CreateControl, 2 Init, 3 Kill, 4 SetAlerts,
// 5 SetReadOnly, 6 TakeAccepted, 7 TakeEvent, 8 GetFEQ, 9 ResetControl;
// EditDropListClass overrides 1, 5 and 7 and adds 10 TakeNewSelection.
#pragma once

#include "platform/runtime/events.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/record_fields.h"
#include "platform/runtime/types.h"

namespace app {

// Edit actions (TakeEvent, TakeAccepted, TakeNewSelection).
inline constexpr rt::BYTE kEditNone = 0;
inline constexpr rt::BYTE kEditForward = 1;
inline constexpr rt::BYTE kEditBackward = 2;
inline constexpr rt::BYTE kEditComplete = 3;
inline constexpr rt::BYTE kEditCancel = 4;

class EditClass {
public:
    EditClass();
    virtual ~EditClass();
    EditClass(const EditClass&) = delete;
    EditClass& operator=(const EditClass&) = delete;

    rt::LONG FEQ = 0;  // the control the editor made; 0 when none

    // 1. Makes the editor's control in the current window and stores its number in
    // FEQ. EditClass makes an entry.
    virtual void CreateControl();
    // 2. Makes the control (CreateControl) for list column `column` of the list
    // `listControl`, binds it to `variable` (an entry under the picture of that
    // column, if it has one), places it over that column's cell of the list's
    // selected row, sets its alerts (SetAlerts) and shows the variable
    // (ResetControl). Returns 0 (benign), or 3 (fatal) when no control was made.
    virtual rt::BYTE Init(rt::LONG column, rt::LONG listControl, rt::FieldRef variable);
    // 3. Destroys the control (when it is still there) and clears FEQ.
    virtual void Kill();
    // 4. Alerts Tab, Shift+Tab, Enter and Esc on the control, in slots 1 to 4.
    virtual void SetAlerts();
    // 5. 1: the control takes no typing; 0: it does again.
    virtual void SetReadOnly(rt::BYTE state);
    // 6. The control was accepted: the variable holds its value. kEditNone.
    virtual rt::BYTE TakeAccepted();
    // 7. An event of the control: the edit action for it (see the table above).
    virtual rt::BYTE TakeEvent(rt::LONG event);
    // 8. FEQ.
    virtual rt::LONG GetFEQ();
    // 9. Shows the variable's value in the control again.
    virtual void ResetControl();

protected:
    // The window Init made the control in, and what it was given.
    rt::WindowHandle window_ = 0;
    rt::LONG column_ = 0;
    rt::LONG list_ = 0;
    rt::FieldRef variable_;
};

// The plain entry editor: EditClass's entry under its own name.
class EditEntryClass : public EditClass {};

// A drop list editor. Its CreateControl makes an empty drop list; a derived class
// gives it its queue (rt::setListQueue), and a format when the queue's first field
// is not the one to show, in its own CreateControl after calling this one.
class EditDropListClass : public EditClass {
public:
    // 1. Makes a drop list in the current window.
    void CreateControl() override;
    // 5. 1: no row can be chosen; 0: rows can be chosen again.
    void SetReadOnly(rt::BYTE state) override;
    // 7. As EditClass's, but Enter goes forward, and a new selection goes to
    // TakeNewSelection.
    rt::BYTE TakeEvent(rt::LONG event) override;
    // 10. A row was chosen: the variable holds its first shown cell. kEditNone.
    virtual rt::BYTE TakeNewSelection();
};

// A row of the edit-in-place manager's control queue: one editor and its column.
// Control is an address (8 bytes on 64 bits), so the record is 24 bytes there.
struct EditQueueRecord {
    rt::LONG Field = 0;            // the queue field the column shows (set by a run)
    rt::BYTE FreeUp = 0;           // 1: the manager releases the editor
    EditClass* Control = nullptr;  // the editor
    rt::LONG Column = 0;           // the list column it edits
};
static_assert(sizeof(void*) != 8 || sizeof(EditQueueRecord) == 24);
using EditQueue = rt::Queue<EditQueueRecord>;

}  // namespace app
