// The in-place editors: making, placing and alerting their controls, and what
// their events mean for the edit.
#include "platform/classes/edit_class.h"

#include "platform/runtime/window.h"

namespace app {

namespace {

// The picture of list column `column`, as written in the list's format.
std::string columnPicture(rt::WindowHandle w, rt::LONG list, rt::LONG column) {
    // The result is empty when the window or control has no definition, the list has no format, or
    // the column lies outside 1 to the number of columns. Columns count from 1, so column 1 reads
    // index 0.
    auto def = rt::windowDef(w);
    const rt::ControlDef* c = def ? def->control(list) : nullptr;
    if (!c || !c->format || column < 1 ||
        static_cast<std::size_t>(column) > c->format->columns().size())
        return {};
    return c->format->columns()[static_cast<std::size_t>(column) - 1].pictureText;
}

rt::BYTE keyAction(int key) {
    switch (key) {
        case rt::kKeyTab:
            return kEditForward;
        case rt::kKeyShiftTab:
            return kEditBackward;
        case rt::kKeyEnter:
            return kEditComplete;
        case rt::kKeyEsc:
            return kEditCancel;
        default:
            return kEditNone;
    }
}

}  // namespace

EditClass::EditClass() = default;
EditClass::~EditClass() = default;

void EditClass::CreateControl() {
    FEQ = rt::createControl(rt::currentWindow(), rt::ControlKind::Entry);
}

// The list must have its row selected before this call, because the cell to cover is looked up
// from the selection. With no control made it returns 3 before anything is bound, placed or
// alerted.
rt::BYTE EditClass::Init(rt::LONG column, rt::LONG listControl, rt::FieldRef variable) {
    window_ = rt::currentWindow();
    column_ = column;
    list_ = listControl;
    variable_ = variable;
    CreateControl();
    if (FEQ == 0) return 3;
    // A drop list ignores the picture: it shows its own queue.
    rt::bindVariable(window_, FEQ, variable, columnPicture(window_, list_, column_));
    const rt::LONG row = rt::getPropertyLong(window_, list_, rt::prop::kSelected);
    rt::placeOverCell(window_, FEQ, list_, row, column_);
    SetAlerts();
    ResetControl();
    return 0;
}

// Clearing FEQ makes a second call harmless, and lets the manager kill an editor that made no
// control.
void EditClass::Kill() {
    if (FEQ) rt::destroyControl(window_, FEQ);
    FEQ = 0;
}

void EditClass::SetAlerts() {
    // Slots count from 1 and the array from 0, so slot 1 gets Tab and slot 4 gets Esc.
    const int keys[] = {rt::kKeyTab, rt::kKeyShiftTab, rt::kKeyEnter, rt::kKeyEsc};
    for (int slot = 1; slot <= 4; ++slot)
        rt::setProperty(window_, FEQ, rt::prop::kAlertKey, keys[slot - 1], slot);
}

void EditClass::SetReadOnly(rt::BYTE state) {
    rt::setProperty(window_, FEQ, rt::prop::kReadOnly, state ? 1 : 0);
}

rt::BYTE EditClass::TakeAccepted() {
    return kEditNone;  // the runtime wrote the variable already
}

// The key code comes from the thread's current event, not from the argument, so this must run
// while that event is still being handled.
rt::BYTE EditClass::TakeEvent(rt::LONG event) {
    switch (event) {
        case rt::kEventAlertKey:
            return keyAction(rt::currentEvent().keyCode);
        case rt::kEventAccepted:
            return TakeAccepted();
        default:
            return kEditNone;
    }
}

rt::LONG EditClass::GetFEQ() {
    return FEQ;
}

// This redraws the whole window, so the other controls are refreshed too.
void EditClass::ResetControl() {
    rt::redisplay(window_);
}

void EditDropListClass::CreateControl() {
    FEQ = rt::createControl(rt::currentWindow(), rt::ControlKind::DropList);
}

void EditDropListClass::SetReadOnly(rt::BYTE state) {
    rt::setProperty(window_, FEQ, rt::prop::kReadOnly, state ? 1 : 0);
}

// Enter has to be caught before the call to the base class, which would answer kEditComplete and
// store the row from whichever column the drop list is in. Tab, Shift+Tab and Esc keep their base
// meaning.
rt::BYTE EditDropListClass::TakeEvent(rt::LONG event) {
    if (event == rt::kEventNewSelection) return TakeNewSelection();
    if (event == rt::kEventAlertKey && rt::currentEvent().keyCode == rt::kKeyEnter)
        return kEditForward;  // the row shown is in the variable since it was chosen
    return EditClass::TakeEvent(event);
}

rt::BYTE EditDropListClass::TakeNewSelection() {
    return kEditNone;
}

}  // namespace app
