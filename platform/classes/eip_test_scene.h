// For tests: a small window whose list edits a four-field queue in place, with a
// drop list editor of names (no Tab, as a column editor that alerts only
// Shift+Tab, Enter and Esc), a drop list of operators shown through a format, an
// entry for the value and a drop list of connectors. The program runs on a
// runtime thread of its own: Insert on the list, or a double-click on an empty
// list, inserts a row (queuing a Tab first); a double-click on a row changes it.
// A handler registered for accepted events journals each one with the column in
// edit, and may destroy that column's control, as a filter list's does.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/classes/edit_class.h"
#include "platform/classes/eip_manager.h"
#include "platform/classes/field_pairs.h"
#include "platform/display/headless/journal.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/resources.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"

namespace eiptest {

using rt::FixedString;

struct FilterRow {
    FixedString<10> Column;
    FixedString<25> Operator;
    FixedString<20> Value;
    FixedString<10> Connection;
};
inline constexpr rt::FieldDesc kFilterFields[] = {
    rt::fieldOf<FixedString<10>>("F:COLUMN", offsetof(FilterRow, Column)),
    rt::fieldOf<FixedString<25>>("F:OPERATOR", offsetof(FilterRow, Operator)),
    rt::fieldOf<FixedString<20>>("F:VALUE", offsetof(FilterRow, Value)),
    rt::fieldOf<FixedString<10>>("F:CONNECTION", offsetof(FilterRow, Connection))};
inline rt::FieldTable recordFields(const FilterRow*) {
    return kFilterFields;
}

struct NameRow {
    FixedString<10> Name;
};
inline constexpr rt::FieldDesc kNameFields[] = {
    rt::fieldOf<FixedString<10>>("N:NAME", offsetof(NameRow, Name))};
inline rt::FieldTable recordFields(const NameRow*) {
    return kNameFields;
}

struct OperatorRow {
    FixedString<25> OperatorUser;
    FixedString<40> Operator;  // the template: not shown
};
inline constexpr rt::FieldDesc kOperatorFields[] = {
    rt::fieldOf<FixedString<25>>("O:OPERATORUSER", offsetof(OperatorRow, OperatorUser)),
    rt::fieldOf<FixedString<40>>("O:OPERATOR", offsetof(OperatorRow, Operator))};
inline rt::FieldTable recordFields(const OperatorRow*) {
    return kOperatorFields;
}

inline constexpr const char* kOperatorFormat = "100L(2)|M~Operator~@s25@";

inline rt::WindowDef sceneWindow() {
    return rt::WindowBuilder("EIP$WINDOW", "Edit In Place")
        .size(340, 150)
        .list("?LIST")
        .at(8, 8, 324, 110)
        .format(
            "50L(2)|M~Column~@s10@80L(2)|M~Operator~@s25@80L(2)|M~Value~@s20@"
            "50L(2)|M~Connection~@s10@")
        .alert(rt::kKeyInsert)
        .alert(rt::kKeyMouseLeft2)
        .button("?UNREG", "&Unregister")
        .at(8, 126, 60, 14)
        .button("?CLOSE", "&Close")
        .at(272, 126, 60, 14)
        .action(rt::StdAction::Close)
        .build();
}
inline const rt::ResourceRegistration kSceneResources("EIPTEST_RSC", {sceneWindow()});
inline constexpr int kList = 1;

// A drop list editor over a queue of its own, with a format or none.
class QueueDropList : public app::EditDropListClass {
public:
    rt::QueueBase* queue = nullptr;
    const char* format = nullptr;
    bool alertTab = true;  // false: slots 2 to 4 only, so Tab is not alerted
    bool vscroll = true;

    void CreateControl() override {
        app::EditDropListClass::CreateControl();
        if (!FEQ) return;
        const rt::WindowHandle w = rt::currentWindow();
        rt::setListQueue(w, FEQ, *queue);
        if (format) rt::setListFormat(w, FEQ, format);
        rt::setProperty(w, FEQ, rt::prop::kVScroll, vscroll ? 1 : 0);
    }
    void SetAlerts() override {
        if (alertTab) return app::EditDropListClass::SetAlerts();
        rt::setProperty(window_, FEQ, rt::prop::kAlertKey, rt::kKeyShiftTab, 2);
        rt::setProperty(window_, FEQ, rt::prop::kAlertKey, rt::kKeyEnter, 3);
        rt::setProperty(window_, FEQ, rt::prop::kAlertKey, rt::kKeyEsc, 4);
    }
};

// What a test may change about the program.
struct Knobs {
    bool columnOneAlertsTab = false;
    rt::LONG removeOnAccept = 0;  // the column whose control the handler destroys
    std::vector<FilterRow> rows;  // the queue's rows at the start
};

class Scene {
public:
    Scene(display::Journal& journal, Knobs knobs) : journal_(journal), knobs_(std::move(knobs)) {}

    // Opens the window and sets the manager up, on the calling thread.
    void setUp() {
        for (const char* n : {"Name", "City", "Age"}) names.push({FixedString<10>(n)});
        ops.push({FixedString<25>("Begins With"), FixedString<40>("MATCH([COL], '[VAL]*')")});
        ops.push({FixedString<25>("Equal"), FixedString<40>("[COL] = [VAL]")});
        ops.push({FixedString<25>("Not Equal"), FixedString<40>("[COL] <> [VAL]")});
        for (const char* c : {"AND", "OR", "DONE"}) conns.push({FixedString<10>(c)});
        for (const FilterRow& r : knobs_.rows) filter.push(r);

        colEdit.queue = &names;
        colEdit.alertTab = knobs_.columnOneAlertsTab;
        opEdit.queue = &ops;
        opEdit.format = kOperatorFormat;
        connEdit.queue = &conns;
        connEdit.vscroll = false;  // three rows need none

        window_ = rt::openWindow("EIPTEST_RSC", "EIP$WINDOW", rt::Bindings().use("?LIST", filter));
        pairs.Init();
        pairs.AddPair(rt::FieldRef(filter.buffer.Column), colVar);
        pairs.AddPair(rt::FieldRef(filter.buffer.Operator), opVar);
        pairs.AddPair(rt::FieldRef(filter.buffer.Value), valueVar);
        pairs.AddPair(rt::FieldRef(filter.buffer.Connection), connVar);
        eip.Q = &filter;
        eip.Fields = &pairs;
        eip.AddControl(&colEdit, 1, 0);
        eip.AddControl(&opEdit, 2, 0);
        eip.AddControl(&valueEdit, 3, 0);
        eip.AddControl(&connEdit, 4, 0);
        eip.ListControl = kList;
        rt::registerEvent(rt::kEventAccepted, &rt::methodHandler<Scene, &Scene::onAccepted>, this,
                          window_);
    }

    // The program's body, on its own thread.
    void body() {
        setUp();
        journal_.add("ready");
        rt::runEventLoop(window_, [this](const rt::Event& e) { return take(e); });
        pairs.Kill();
        rt::closeWindow(window_);
        journal_.add("ended");
    }

    int onAccepted() {
        const rt::LONG column = eip.EditColumn();
        journal_.add("accepted in column " + std::to_string(column));
        if (column != 0 && column == knobs_.removeOnAccept) {
            filter.put();
            rt::destroyControl(window_, rt::field());
            rt::setFocus(window_, kList);
        }
        return 0;
    }

    rt::WindowHandle window() const { return window_; }

    rt::Queue<FilterRow> filter;
    rt::Queue<NameRow> names;
    rt::Queue<OperatorRow> ops;
    rt::Queue<NameRow> conns;
    FixedString<10> colVar;
    FixedString<25> opVar;
    FixedString<20> valueVar;
    FixedString<10> connVar;
    QueueDropList colEdit, opEdit, connEdit;
    app::EditEntryClass valueEdit;
    app::FieldPairsClass pairs;
    app::QEIPManager eip;

private:
    rt::LoopAction take(const rt::Event& e) {
        if (e.number == rt::kEventAccepted && e.control == 2) {
            rt::unregisterEvent(rt::kEventAccepted, &rt::methodHandler<Scene, &Scene::onAccepted>,
                                this, window_);
            journal_.add("unregistered");
        }
        if (e.number == rt::kEventAlertKey && e.control == kList) {
            if (e.keyCode == rt::kKeyInsert ||
                (e.keyCode == rt::kKeyMouseLeft2 && filter.records() == 0)) {
                colVar = "";
                opVar = "";
                valueVar = "";
                connVar = "DONE";
                rt::queueKeyPress(window_, rt::kKeyTab);
                journal_.add("insert " + std::to_string(eip.Run(app::kInsertRecord)));
            } else if (e.keyCode == rt::kKeyMouseLeft2) {
                journal_.add("change " + std::to_string(eip.Run(app::kChangeRecord)));
            }
        }
        return rt::LoopAction::Continue;
    }

    display::Journal& journal_;
    Knobs knobs_;
    rt::WindowHandle window_ = 0;
};

inline FilterRow row(const char* column, const char* op, const char* value, const char* conn) {
    return {FixedString<10>(column), FixedString<25>(op), FixedString<20>(value),
            FixedString<10>(conn)};
}

}  // namespace eiptest
