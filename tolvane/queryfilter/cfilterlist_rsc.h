// The names and control numbers of the module cfilterList's window resource
// (cfilterlist_rsc.cpp), for the operations that open its dialogs.
#pragma once

#include <string_view>

namespace queryfilter {

inline constexpr std::string_view kResource = "CFILTERLIST_RSC";

// "Query Name": 1 prompt, 2 the name's entry, 3 Ok, 4 Cancel.
inline constexpr std::string_view kQueryNameWindow = "P16$WINDOW";
inline constexpr int kNameEntry = 2;
inline constexpr int kNameOk = 3;
inline constexpr int kNameCancel = 4;

// "Query List": 1 the list of saved names, 2 Select, 3 Delete, 4 Cancel.
inline constexpr std::string_view kQueryListWindow = "P20$WINDOW";
inline constexpr int kListNames = 1;
inline constexpr int kListSelect = 2;
inline constexpr int kListDelete = 3;
inline constexpr int kListCancel = 4;

}  // namespace queryfilter
