// For tests: a host window of the query filter list, as a host program would make
// it. Its list ?FILTER shows FilterQ through a format of the host's own and alerts
// the double-click, Insert and Delete; a second list ?VALUES offers column values
// as the texts a person drags onto the filter list ("Name[+];Smith"); the buttons
// save, save as and load through IFilter, and ?DESTROY destroys the filter list
// while the window stays open. The program runs on a runtime thread of its own.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/headless/journal.h"
#include "platform/runtime/events.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/record_fields.h"
#include "platform/runtime/resources.h"
#include "platform/runtime/window.h"
#include "tolvane/queryfilter/cfilterlist.h"

namespace filterhost {

struct ValueRow {
    rt::FixedString<60> Text;
};
inline constexpr rt::FieldDesc kValueFields[] = {
    rt::fieldOf<rt::FixedString<60>>("V:TEXT", offsetof(ValueRow, Text))};
inline rt::FieldTable recordFields(const ValueRow*) {
    return kValueFields;
}

inline rt::WindowDef hostWindow() {
    return rt::WindowBuilder("FILTERHOST$WINDOW", "Filter Host")
        .size(420, 200)
        .list("?FILTER")
        .at(8, 8, 300, 150)
        .format(
            "60L(2)|M~Column~@s25@80L(2)|M~Operator~@s25@90L(2)|M~Value~@s40@"
            "60L(2)|M~Connection~@s25@")
        .alert(rt::kKeyMouseLeft2)
        .alert(rt::kKeyInsert)
        .alert(rt::kKeyDelete)
        .list("?VALUES")
        .at(316, 8, 96, 150)
        .format("96L(2)|M~Values~@s60@")
        .button("?SAVE", "&Save")
        .at(8, 166, 50, 14)
        .button("?SAVEAS", "Save &As")
        .at(62, 166, 50, 14)
        .button("?LOAD", "&Load")
        .at(116, 166, 50, 14)
        .button("?DESTROY", "&Destroy")
        .at(170, 166, 50, 14)
        .button("?CLOSE", "&Close")
        .at(362, 166, 50, 14)
        .action(rt::StdAction::Close)
        .build();
}
inline const rt::ResourceRegistration kHostResources("FILTERHOST_RSC", {hostWindow()});
inline constexpr int kFilterList = 1;
inline constexpr int kValueList = 2;

// What a test may change about the host.
struct Knobs {
    rt::BYTE useSQL = 0;
    rt::BYTE saved = 1;  // Saved at the start, to see who clears it
    // The host stores the editors' control numbers in ColumnOpe, ConnectOpe and
    // ValueEntry before the filter list's accepted handler sees an event.
    bool tellEditorNumbers = false;
    bool registerTwice = false;
    std::vector<FilterQueue> rows;  // FilterQ at the start
    std::string iniFile = "Host.INI";
};

class Scene {
public:
    Scene(display::Journal& journal, Knobs knobs) : journal_(journal), knobs_(std::move(knobs)) {
        for (const char* v : {"Name[+];Smith", "City;Ber;lin", "Born;2000-01-01", "Num[-];7"})
            values.push({rt::FixedString<60>(v)});
    }

    // Opens the window and sets the filter list up as a host does, on the calling
    // thread.
    void setUp() {
        filter = std::make_unique<CFilterList>();
        filter->UseSQL = knobs_.useSQL;
        window_ =
            rt::openWindow("FILTERHOST_RSC", "FILTERHOST$WINDOW",
                           rt::Bindings().use("?FILTER", *filter->FilterQ).use("?VALUES", values));
        filter->Init(kFilterList, window_);
        filter->InitINI(knobs_.iniFile, 0);
        filter->AppName = "APP";
        filter->ProcName = "BROWSE";
        IFilter* face = filter->IFilter;
        face->AddCol("Name", "NAME", kColDataTypeText, "@s30", 0);
        face->AddCol("City", "CITY", kColDataTypeText, "@s30", 0);
        face->AddCol("Num", "NUM", 1, "@n6", 0);
        face->AddCol("Born", "BORN", kColDataTypeDate, "@d10", 0);
        face->AddCol("At", "AT", kColDataTypeTime, "@t04", 0);
        for (const FilterQueue& r : knobs_.rows) filter->FilterQ->push(r);
        filter->Saved = knobs_.saved;
        if (knobs_.tellEditorNumbers)
            rt::registerEvent(rt::kEventAccepted,
                              &rt::methodHandler<Scene, &Scene::tellEditorNumbers>, this, window_);
        filter->RegisterEvents();
        if (knobs_.registerTwice) filter->RegisterEvents();
    }

    void body() {
        setUp();
        journal_.add("ready");
        rt::runEventLoop(window_, [this](const rt::Event& e) { return take(e); });
        rt::closeWindow(window_);
        filter.reset();
        journal_.add("ended");
    }

    int tellEditorNumbers() {
        if (!filter) return 0;
        filter->ColumnOpe = filter->ColOpeClass->GetFEQ();
        filter->ConnectOpe = filter->ConEditClass->GetFEQ();
        filter->ValueEntry = filter->ColValueClass->GetFEQ();
        return 0;
    }

    rt::WindowHandle window() const { return window_; }

    std::unique_ptr<CFilterList> filter;
    rt::Queue<ValueRow> values;

private:
    rt::LoopAction take(const rt::Event& e) {
        if (e.number != rt::kEventAccepted || !filter) return rt::LoopAction::Continue;
        switch (e.control) {
            case 3:
                filter->IFilter->Save("");
                journal_.add("saved");
                break;
            case 4:
                filter->IFilter->SaveAs("");
                journal_.add("saved as");
                break;
            case 5:
                filter->IFilter->Load("");
                journal_.add("loaded");
                break;
            case 6:
                // The list shows a queue of the host's from now on.
                rt::setListQueue(window_, kFilterList, spare_);
                filter.reset();
                journal_.add("destroyed");
                break;
            default:
                break;
        }
        return rt::LoopAction::Continue;
    }

    display::Journal& journal_;
    Knobs knobs_;
    rt::Queue<FilterQueue> spare_;
    rt::WindowHandle window_ = 0;
};

inline FilterQueue row(const char* column, const char* op, const char* value, const char* conn) {
    FilterQueue r;
    r.Column = column;
    r.Operator = op;
    r.Value = value;
    r.Connection = conn;
    return r;
}

}  // namespace filterhost
