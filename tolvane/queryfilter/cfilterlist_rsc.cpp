// The window resource of the module cfilterList: the two dialogs of named queries,
// "Query Name" (a new name) and "Query List" (the saved names).
#include "tolvane/queryfilter/cfilterlist_rsc.h"

#include "platform/runtime/resources.h"

namespace queryfilter {

namespace {

rt::WindowDef queryNameWindow() {
    return rt::WindowBuilder(std::string(kQueryNameWindow), "Query Name")
        .size(345, 62)
        .centered()
        .font("MS Sans Serif", 8, rt::FontStyle::Regular)
        .prompt("?PROMPT1", "&Query Name:")
        .at(15, 14)
        .entry("?SQUERY", "@s50")
        .at(64, 14, 261, 10)
        .button("?BTNOK", "Ok")
        .at(227, 38, 45, 14)
        .button("?BTNCANCEL", "Cancel")
        .at(279, 38, 45, 14)
        .build();
}

rt::WindowDef queryListWindow() {
    return rt::WindowBuilder(std::string(kQueryListWindow), "Query List")
        .size(283, 135)
        .centered()
        .font("MS Sans Serif", 8, rt::FontStyle::Regular)
        .list("?LIST1")
        .at(8, 8, 266, 95)
        .format("50L(2)|M~Query Name~@s50@")
        .button("?BTNSELECT", "Select")
        .at(130, 108, 45, 14)
        .button("?BTNDELETE", "Delete")
        .at(180, 108, 45, 14)
        .button("?BTNCANCEL", "Cancel")
        .at(229, 108, 45, 14)
        .build();
}

const rt::ResourceRegistration kResources(std::string(kResource),
                                          {queryNameWindow(), queryListWindow()});

}  // namespace

}  // namespace queryfilter
