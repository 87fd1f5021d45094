// The edit-in-place manager: setting a row up for its editors, moving the edit
// between columns as the editors' actions say, and storing or dropping the row.
#include "platform/classes/eip_manager.h"

#include <algorithm>

#include "platform/runtime/window.h"

namespace app {

QEIPManager::QEIPManager() = default;
QEIPManager::~QEIPManager() = default;

// The row is appended to EQ, whether the caller supplied that queue or it is made here. Rows may
// be added in any column order, since Init sorts them.
void QEIPManager::AddControl(EditClass* editor, rt::LONG column, rt::BYTE freeUp) {
    if (!editor || column < 1) return;
    if (!EQ) {
        ownEQ_ = std::make_unique<EditQueue>();
        EQ = ownEQ_.get();
    }
    EQ->clear();
    EQ->buffer.FreeUp = freeUp;
    EQ->buffer.Control = editor;
    EQ->buffer.Column = column;
    EQ->add();
    // One editor may serve several rows. Holding it in two unique_ptrs would delete it twice, so
    // ownership is taken once per address.
    const bool owned = std::any_of(owned_.begin(), owned_.end(),
                                   [editor](const auto& e) { return e.get() == editor; });
    if (freeUp == 1 && !owned) owned_.emplace_back(editor);
}

// REQUEST must be set before the base class runs, because Init chooses its path by it. RESPONSE is
// cleared so that a result from an earlier run cannot make Kill store the row.
rt::BYTE QEIPManager::Run(rt::BYTE request) {
    REQUEST = request;
    RESPONSE = 0;
    return WindowManager::Run();
}

rt::LONG QEIPManager::EditColumn() const noexcept {
    return running_ && current_ < slots_.size() ? slots_[current_].column : 0;
}

rt::BYTE QEIPManager::Init() {
    WindowManager::Init();
    running_ = false;
    slots_.clear();
    current_ = 0;
    row_ = 0;
    editWindow_ = Window() ? Window() : rt::currentWindow();
    const rt::WindowHandle w = editWindow_;
    if (REQUEST != kInsertRecord && REQUEST != kChangeRecord) return kLevelFatal;
    if (!Q || !Fields || !Fields->List || !EQ || EQ->records() == 0 || ListControl <= 0 ||
        !rt::isOpen(w) || !rt::hasControl(w, ListControl))
        return kLevelFatal;

    // Each editor's variable: the right side of the pair whose left side is the
    // field its column shows, in Q's record buffer.
    struct Planned {
        EditClass* editor;
        rt::LONG column;
        rt::FieldRef variable;
    };
    // The plan is built before the queue's rows or the edit variables are touched, so a run with
    // no usable column can be refused without undoing anything.
    std::vector<Planned> plan;
    const rt::FieldTable table = Q->fields();
    std::byte* buffer = Q->bufferBytes().data();
    for (rt::LONG i = 1; i <= EQ->records(); ++i) {
        EQ->get(i);
        EditQueueRecord& r = EQ->buffer;
        rt::LONG field = rt::getPropertyLong(w, ListControl, rt::prop::kColumnField, r.Column);
        if (field == 0) field = r.Column;  // a list without a format shows field c in column c
        r.Field = field;
        EQ->put();
        const rt::FieldDesc* d = rt::fieldAt(table, field);
        // Pairs are matched by address: the left side must point into Q's own record buffer, at
        // the offset of the field the column shows.
        const FieldPair* pair = d && buffer ? Fields->PairOfLeft(buffer + d->offset) : nullptr;
        if (r.Control && pair) plan.push_back({r.Control, r.Column, pair->Right});
    }
    if (plan.empty()) return kLevelFatal;
    // Slots follow column order, which forward and backward rely on. Editors added for the same
    // column keep their order in EQ.
    std::stable_sort(plan.begin(), plan.end(),
                     [](const Planned& a, const Planned& b) { return a.column < b.column; });

    if (REQUEST == kInsertRecord) {
        // With row 1 last read, the new row becomes row 2; with pointer 0 it becomes row 1.
        const rt::LONG at = Q->pointer() + 1;
        Q->clear();
        if (!Q->insertAt(at)) return kLevelFatal;
        row_ = Q->pointer();
    } else {
        row_ = rt::getPropertyLong(w, ListControl, rt::prop::kSelected);
        if (row_ == 0 || !Q->get(row_)) return kLevelFatal;
        Fields->AssignLeftToRight();
    }
    // The editors place themselves over the selected row, so the selection must be set before
    // their Init runs.
    rt::setProperty(w, ListControl, rt::prop::kSelected, row_);

    for (const Planned& p : plan) {
        if (p.editor->Init(p.column, ListControl, p.variable) != kLevelBenign ||
            p.editor->GetFEQ() == 0)
            continue;
        slots_.push_back({p.editor, p.column, p.editor->GetFEQ()});
    }
    // No column can be edited, so the inserted row is taken out again. It is read first because
    // del works on the current row.
    if (slots_.empty()) {
        for (const Planned& p : plan) p.editor->Kill();
        if (REQUEST == kInsertRecord && Q->get(row_)) Q->del();
        row_ = 0;
        return kLevelFatal;
    }
    Open(w);
    running_ = true;
    moveTo(0);
    return kLevelBenign;
}

bool QEIPManager::live(const Slot& s) const {
    return s.control != 0 && rt::hasControl(editWindow_, s.control);
}

void QEIPManager::moveTo(std::size_t slot) {
    current_ = slot;
    rt::setFocus(editWindow_, slots_[slot].control);
}

bool QEIPManager::forward() {
    for (std::size_t j = current_ + 1; j < slots_.size(); ++j) {
        if (live(slots_[j])) {
            moveTo(j);
            return true;
        }
    }
    return false;
}

void QEIPManager::backward() {
    // The index drops before the body runs: from slot 2 this tries 1, then 0, and from slot 0 it
    // tries nothing, so the edit stays where it is.
    for (std::size_t j = current_; j-- > 0;) {
        if (live(slots_[j])) {
            moveTo(j);
            return;
        }
    }
}

rt::BYTE QEIPManager::finish(rt::BYTE response) {
    RESPONSE = response;
    return kLevelFatal;  // ends the manager's loop
}

rt::BYTE QEIPManager::TakeEvent() {
    if (!running_) return kLevelFatal;
    const rt::Event& e = rt::currentEvent();
    if (e.control == 0 && (e.number == rt::kEventCloseWindow || e.number == rt::kEventCloseDown)) {
        // The window's own loop takes the request once the edit is abandoned.
        rt::postToWindow(editWindow_, e.number);
        return finish(kRequestCancelled);
    }
    // Window events carry control 0, and so do slots whose control is gone. Without the test for
    // 0, a window event would be taken for such a slot's.
    auto it = std::find_if(slots_.begin(), slots_.end(),
                           [&](const Slot& s) { return e.control != 0 && s.control == e.control; });
    if (it != slots_.end()) {
        if (!live(*it)) {
            it->control = 0;  // destroyed: its editor is not asked about it
        } else {
            // The edit follows the event, so forward and backward count from the column that was
            // just used, not from the one that had the focus before.
            current_ = static_cast<std::size_t>(it - slots_.begin());
            switch (it->editor->TakeEvent(e.number)) {
                case kEditForward:
                    if (!forward()) return finish(kRequestCompleted);
                    break;
                case kEditBackward:
                    backward();
                    break;
                case kEditComplete:
                    return finish(kRequestCompleted);
                case kEditCancel:
                    return finish(kRequestCancelled);
                default:
                    break;
            }
        }
    }
    // The column in edit lost its control (a handler destroyed it): its edit ends.
    if (!live(slots_[current_])) {
        slots_[current_].control = 0;
        // This check runs after events of other controls as well, because a handler may destroy
        // the edited control during any event. After a move made above it finds a live slot and
        // does nothing.
        if (!forward()) return finish(kRequestCompleted);
    }
    return kLevelBenign;
}

rt::BYTE QEIPManager::Kill() {
    // A run that Init refused has no editors to kill and no row to settle, and a second Kill skips
    // this block too.
    if (running_) {
        running_ = false;
        for (Slot& s : slots_) s.editor->Kill();
        // The row is read again because Q's buffer may hold another row by now. Reading must come
        // before the copy, or it would overwrite the edited fields. A cancelled change matches
        // neither branch, so its row stays untouched.
        if (RESPONSE == kRequestCompleted && Q->get(row_)) {
            Fields->AssignRightToLeft();
            Q->put();
        } else if (REQUEST == kInsertRecord && Q->get(row_)) {
            Q->del();
        }
        // A handler may have closed the window during the run.
        if (rt::isOpen(editWindow_)) {
            rt::setFocus(editWindow_, ListControl);
            rt::redisplay(editWindow_);
        }
    }
    slots_.clear();
    current_ = 0;
    return WindowManager::Kill();
}

}  // namespace app
