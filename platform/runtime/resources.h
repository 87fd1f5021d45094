// Module resources: the window and report structures a deliverable declares, registered under
// the resource's name (such as "BRENMAR001_RSC") and found by structure label.
// Names and labels match in any case. Opening a structure is window.h's business.
//
// A module registers its structures once, usually with a static object:
//   static const rt::ResourceRegistration kRsc("BRENMAR001_RSC", {mainWindow(), ...});
// Registering a name twice, or two structures with one label in a resource (windows
// and reports share the labels), throws
// std::logic_error; the registration ends with the object. Structures are shared,
// so a window opened from a resource keeps its structure after the registration ends.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/report_def.h"
#include "platform/runtime/window_def.h"

namespace rt {

class ResourceRegistration {
public:
    ResourceRegistration(std::string name, std::vector<WindowDef> windows,
                         std::vector<ReportDef> reports = {});
    ~ResourceRegistration();
    ResourceRegistration(const ResourceRegistration&) = delete;
    ResourceRegistration& operator=(const ResourceRegistration&) = delete;

private:
    std::string name_;
};

// The structure, or null when the resource or the label is not registered.
std::shared_ptr<const WindowDef> findWindowDef(std::string_view resource, std::string_view label);
std::shared_ptr<const ReportDef> findReportDef(std::string_view resource, std::string_view label);

}  // namespace rt
