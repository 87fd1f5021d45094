// Editing the rows in the host's list: the column editors, the four handlers and
// the loop that adds rows until the filter is terminated again.
#include <string>
#include <string_view>

#include "platform/classes/eip_manager.h"
#include "platform/classes/field_pairs.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/text.h"
#include "platform/runtime/window.h"
#include "tolvane/queryfilter/cfilterlist.h"
#include "tolvane/queryfilter/filter_editing.h"

namespace {

using rt::BYTE;
using rt::LONG;

// The format describes a single column, so a list showing a queue of several fields displays just
// the operator's name.
constexpr std::string_view kOperatorFormat = "100L(2)|M~Operator~@s25@";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// A drop list of `queue` in the current window, its number in `feq`.
void makeDropList(LONG feq, rt::QueueBase* queue, std::string_view format) {
    // A control number of 0 means the base class created no control, so there is nothing to set
    // up. A null queue or an empty format skips its own step, and the scroll bar is still set.
    if (feq == 0) return;
    const rt::WindowHandle w = rt::currentWindow();
    if (queue) rt::setListQueue(w, feq, *queue);
    if (!format.empty()) rt::setListFormat(w, feq, format);
    rt::setProperty(w, feq, rt::prop::kVScroll, 1);
}

// Slots 2 to 4 only: slot 1 (Tab) stays empty, so Tab is no alerted key here.
void alertAllButTab(rt::WindowHandle w, LONG feq) {
    rt::setProperty(w, feq, rt::prop::kAlertKey, rt::kKeyShiftTab, 2);
    rt::setProperty(w, feq, rt::prop::kAlertKey, rt::kKeyEnter, 3);
    rt::setProperty(w, feq, rt::prop::kAlertKey, rt::kKeyEsc, 4);
}

// Takes the first occurrence of `part` out of `text`.
void removeFirst(std::string& text, std::string_view part) {
    if (part.empty()) return;
    const std::size_t at = text.find(part);
    if (at != std::string::npos) text.erase(at, part.size());
}

// A dropped date or time: a number formatted by the column's picture, or in SQL
// syntax a text read by "d17" or "t4" first. What does not read stays as dropped.
std::string dropValue(std::string_view text, LONG type, std::string_view picture, bool sql) {
    // A column that is neither date nor time takes the dropped text unchanged, whatever its
    // picture or the syntax.
    if (type != kColDataTypeDate && type != kColDataTypeTime) return std::string(text);
    const auto shown = rt::Picture::parse(picture);
    if (!shown) return std::string(text);
    // Outside SQL syntax the text is already the stored number: 3270701 is 32707 seconds in
    // hundredths plus one, which a time picture shows as 09:05:07.
    if (!sql) return shown->format(text);
    const auto read = rt::Picture::parse(type == kColDataTypeDate ? "d17" : "t4");
    const auto value = read->deformatNumber(text);
    // Text that "d17" or "t4" cannot read goes into the row as it was dropped, and so does blank
    // text, even if the picture would make a number of it.
    if (!value || rt::isBlank(text)) return std::string(text);
    return shown->format(*value);
}

}  // namespace

using queryfilter::Editing;

// ---- the column editors -------------------------------------------------------------

void TColEditClass::CreateControl() {
    // The base class has to run first, because it gives FEQ the number that the drop list setup
    // needs.
    app::EditDropListClass::CreateControl();
    makeDropList(FEQ, ColQ, {});
}

void TColEditClass::SetAlerts() {
    alertAllButTab(window_, FEQ);
}

void TColEditClass::Destruct() {
    // The editor only lets go of the queue here and does not delete it. Kill is called just when a
    // control number is still held, so a second call with FEQ at 0 does nothing more.
    ColQ = nullptr;
    if (FEQ != 0) Kill();
}

void TColOpeClass::CreateControl() {
    app::EditDropListClass::CreateControl();
    makeDropList(FEQ, ColOpeQ, kOperatorFormat);
}

void TColOpeClass::SetAlerts() {
    alertAllButTab(window_, FEQ);
}

void TColOpeClass::Destruct() {
    ColOpeQ = nullptr;
    if (FEQ != 0) Kill();
}

void TConnEditClass::CreateControl() {
    app::EditDropListClass::CreateControl();
    makeDropList(FEQ, ConnOpeQ, {});
}

void TConnEditClass::SetAlerts() {
    alertAllButTab(window_, FEQ);
}

void TConnEditClass::Destruct() {
    ConnOpeQ = nullptr;
    if (FEQ != 0) Kill();
}

// ---- the handlers -------------------------------------------------------------------

void CFilterList::RegisterEvents() {
    // Registers once, and only on an open window. registeredOn_ doubles as the flag for this, so
    // it must go back to 0 before the handlers can be registered again.
    if (registeredOn_ != 0 || !rt::isOpen(W)) return;
    registeredOn_ = W;
    // The window and list are remembered as they are now, so that unregistering names the same
    // pair even if W or ListCtrl has changed since.
    registeredList_ = ListCtrl;
    rt::registerEvent(rt::kEventPreAlertKey,
                      &rt::methodHandler<CFilterList, &CFilterList::onPreAlertKey>, this, W);
    rt::registerEvent(rt::kEventAlertKey, &rt::methodHandler<CFilterList, &CFilterList::onAlertKey>,
                      this, W, ListCtrl);
    rt::registerEvent(rt::kEventDrop, &rt::methodHandler<CFilterList, &CFilterList::onDrop>, this,
                      W, ListCtrl);
    // No control is given here, unlike for the alert key and the drop: the accepted controls are
    // the row's editors, not the list.
    rt::registerEvent(rt::kEventAccepted, &rt::methodHandler<CFilterList, &CFilterList::onAccepted>,
                      this, W);
}

void Editing::unregisterEvents(CFilterList& f) {
    if (f.registeredOn_ == 0) return;
    const rt::WindowHandle w = f.registeredOn_;
    // Cleared before the calls below, so a repeated call returns at the top. The arguments that
    // follow must mirror those in RegisterEvents, handler by handler.
    f.registeredOn_ = 0;
    rt::unregisterEvent(rt::kEventPreAlertKey,
                        &rt::methodHandler<CFilterList, &CFilterList::onPreAlertKey>, &f, w);
    rt::unregisterEvent(rt::kEventAlertKey,
                        &rt::methodHandler<CFilterList, &CFilterList::onAlertKey>, &f, w,
                        f.registeredList_);
    rt::unregisterEvent(rt::kEventDrop, &rt::methodHandler<CFilterList, &CFilterList::onDrop>, &f,
                        w, f.registeredList_);
    rt::unregisterEvent(rt::kEventAccepted,
                        &rt::methodHandler<CFilterList, &CFilterList::onAccepted>, &f, w);
}

rt::BYTE CFilterList::onPreAlertKey() {
    return 0;
}

// Matches the accepted control against the three editor numbers, stores the row and removes that
// column's editor. The column's own name editor is not among them, so accepting it changes nothing
// here.
rt::BYTE CFilterList::onAccepted() {
    const LONG f = rt::accepted();
    LONG column = 0;
    if (f == 0) return 0;  // a number nobody set matches no control
    if (f == ColumnOpe)
        column = 2;
    else if (f == ConnectOpe)
        column = 4;
    else if (f == ValueEntry)
        column = 3;
    else
        return 0;
    // The buffer is written to its row before the editor is destroyed, so the accepted value is in
    // the queue by the time the control is gone.
    FilterQ->put();
    for (LONG i = 1; i <= EQ->records(); ++i) {
        EQ->get(i);
        // EQ may list columns without an editor object, so Control is tested before it is used.
        if (EQ->buffer.Column != column || !EQ->buffer.Control) continue;
        const LONG feq = EQ->buffer.Control->GetFEQ();
        if (feq != 0 && rt::hasControl(W, feq)) rt::destroyControl(W, feq);
    }
    rt::setFocus(W, ListCtrl);
    return 0;
}

// Only the exact texts "DONE" and "...) DONE" are rewritten, and other connectors stay as they
// are. On return the queue's buffer holds the last row, so a caller must clear it before composing
// a new one.
void Editing::closeLastRow(CFilterList& f) {
    rt::Queue<FilterQueue>& q = *f.FilterQ;
    const LONG last = q.records();
    if (last == 0 || !q.get(last)) return;
    rt::FixedString<25>& c = q.buffer.Connection;
    if (c == "DONE")
        c = "AND";
    else if (c == "...) DONE")
        c = "...) AND";
    q.put();
}

void Editing::addRow(CFilterList& f) {
    rt::Queue<FilterQueue>& q = *f.FilterQ;
    for (;;) {
        closeLastRow(f);
        q.clear();
        f.ColEditVar.clear();
        f.ColOpeVar.clear();
        f.ColValueVar.clear();
        // Both the editor's variable and the row start as "DONE", so a row accepted without
        // touching its connector ends the filter.
        f.ConEditVar = "DONE";
        q.buffer.Connection = "DONE";
        // The key is queued before Run because Run returns only when the edit is over.
        rt::queueKeyPress(f.W, rt::kKeyTab);
        const BYTE result = f.EIP->Run(app::kInsertRecord);
        const LONG last = q.records();
        // Cancelling the first row of an empty list leaves no last row to terminate.
        if (last == 0 || !q.get(last)) return;
        const std::string_view c = q.buffer.Connection.view();
        if (result == app::kRequestCancelled) {
            // Terminated again, as it was before the row was offered.
            if (contains(c, "DONE")) return;
            // The closing bracket must survive: a former last row now at "...) AND" goes back to
            // "...) DONE", while "OR (..." has no ")" and becomes plain "DONE".
            q.buffer.Connection = contains(c, ")") ? "...) DONE" : "DONE";
            q.put();
            return;
        }
        // Any connector without DONE asks for another row, so the loop goes round again.
        if (contains(rt::upper(c), "DONE")) return;
    }
}

rt::BYTE CFilterList::onAlertKey() {
    // The edit handles events while Run is still active, so the list's keys can arrive here again.
    // editing_ turns those away, and Done resets it on every way out of the switch.
    if (rt::field() != ListCtrl || editing_) return 0;
    editing_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{editing_};
    switch (rt::currentEvent().keyCode) {
        case rt::kKeyMouseLeft2: {
            if (FilterQ->records() == 0) {
                Editing::addRow(*this);
            } else {
                const LONG row = rt::getPropertyLong(W, ListCtrl, rt::prop::kSelected);
                if (row != 0 && FilterQ->get(row)) {
                    FPairs->AssignLeftToRight();
                    EIP->Run(app::kChangeRecord);
                    // The row is read again so that the checks below see what the queue holds
                    // after the edit, not what the edit left in the buffer.
                    if (FilterQ->get(row)) {
                        const bool terminated = contains(FilterQ->buffer.Connection.view(), "DONE");
                        const LONG last = FilterQ->records();
                        if (row == last && !terminated) {
                            Editing::addRow(*this);
                        } else if (row < last && terminated) {
                            // Deletes from the end until the edited row is last. With three rows
                            // and row 1 given DONE, row 3 goes first, then row 2.
                            while (FilterQ->records() > row && FilterQ->get(FilterQ->records()))
                                FilterQ->del();
                        }
                    }
                }
            }
            // Cleared after every double-click, even when the edit was cancelled. Insert leaves
            // Saved alone.
            Saved = 0;
            break;
        }
        case rt::kKeyInsert:
            Editing::addRow(*this);
            break;
        case rt::kKeyDelete: {
            const LONG row = rt::getPropertyLong(W, ListCtrl, rt::prop::kSelected);
            if (row == 0 || !FilterQ->get(row)) break;
            // Copied before the delete, because the buffer is about to be filled with another row.
            // The copy keeps the exact terminator, so "...) DONE" moves on with its bracket.
            const rt::FixedString<25> connection = FilterQ->buffer.Connection;
            const bool terminated = contains(connection.view(), "DONE");
            FilterQ->del();
            const LONG last = FilterQ->records();
            if (terminated && last > 0 && FilterQ->get(last)) {
                FilterQ->buffer.Connection = connection;
                FilterQ->put();
            }
            Saved = 0;
            break;
        }
        default:
            break;
    }
    return 0;
}

rt::BYTE CFilterList::onDrop() {
    const rt::FixedString<128> dropped(rt::currentEvent().text);
    std::string text(rt::clip(dropped.view()));
    if (!text.empty()) {
        // Both indicators are taken out before the split, one occurrence each: with "[+]" and
        // "[-]", "Name[+][-];a[+]b[-]" becomes column Name and value "a[+]b[-]".
        removeFirst(text, rt::clip(AscIndicator.view()));
        removeFirst(text, rt::clip(DescIndicator.view()));
        // Only the first semicolon separates, so a value such as "Ber;lin" keeps its own.
        const std::size_t semicolon = text.find(';');
        if (semicolon != std::string::npos) {
            const rt::FixedString<25> name(std::string_view(text).substr(0, semicolon));
            ColFilterQ->buffer.ColName = name;
            if (rt::getByKey(*ColFilterQ, &ColFilterQueue::ColName)) {
                const ColFilterQueue column = ColFilterQ->buffer;
                // Done only once the column is known. A drop that names no column must leave the
                // last row's terminator in place.
                Editing::closeLastRow(*this);
                FilterQ->clear();
                FilterQ->buffer.Column = name;
                FilterQ->buffer.Operator =
                    rt::isBlank(DefaultOpeOnDrop.view()) ? "Equal" : DefaultOpeOnDrop.view();
                FilterQ->buffer.Connection = "DONE";
                FilterQ->buffer.Value =
                    dropValue(rt::clip(std::string_view(text).substr(semicolon + 1)),
                              column.ColDataType, column.ColPicture.view(), UseSQL == 1);
                FilterQ->add();
            }
        }
    }
    // Reached by every drop, including those that added no row.
    Saved = 0;
    return 0;
}
