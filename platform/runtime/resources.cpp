// The process-wide registry of module resources.
#include "platform/runtime/resources.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/runtime/text.h"

namespace rt {
namespace {

// Keeps one process-wide map, guarded by a mutex, from upper-case resource name to that resource's
// windows and reports. A registration builds its whole Resource before it takes the lock, then
// publishes it in one insertion; its destructor erases the same key. The two find functions
// convert their arguments to upper case and search under the same lock.
struct Resource {
    // upper-case label -> structure
    std::map<std::string, std::shared_ptr<const WindowDef>> windows;
    std::map<std::string, std::shared_ptr<const ReportDef>> reports;
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, Resource> resources;  // by upper-case name
};

Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: static registrations outlive main
    return *r;
}

}  // namespace

ResourceRegistration::ResourceRegistration(std::string name, std::vector<WindowDef> windows,
                                           std::vector<ReportDef> reports)
    : name_(upper(name)) {
    Resource res;
    // Tests both maps with the upper-case key, so a report "Main" after a window "MAIN" throws,
    // although separate maps could hold both.
    auto taken = [&](const std::string& label) {
        const std::string key = upper(label);
        if (res.windows.count(key) || res.reports.count(key))
            throw std::logic_error("resource " + name + ": two structures labelled " + label);
        return key;
    };
    for (WindowDef& w : windows) {
        // The key is made before the move below, which empties the structure that holds the label.
        std::string key = taken(w.label);
        res.windows.emplace(std::move(key), std::make_shared<const WindowDef>(std::move(w)));
    }
    for (ReportDef& d : reports) {
        std::string key = taken(d.label);
        res.reports.emplace(std::move(key), std::make_shared<const ReportDef>(std::move(d)));
    }
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // emplace leaves an existing entry alone. Since the constructor throws, this object's
    // destructor never runs, so the first registration stays in place.
    if (!r.resources.emplace(name_, std::move(res)).second)
        throw std::logic_error("resource " + name + " is registered twice");
}

ResourceRegistration::~ResourceRegistration() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.resources.erase(name_);
}

std::shared_ptr<const WindowDef> findWindowDef(std::string_view resource, std::string_view label) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto res = r.resources.find(upper(resource));
    if (res == r.resources.end()) return nullptr;
    auto w = res->second.windows.find(upper(label));
    // The shared_ptr is copied while the lock is still held, so a registration ending on another
    // thread cannot free the structure first.
    return w == res->second.windows.end() ? nullptr : w->second;
}

std::shared_ptr<const ReportDef> findReportDef(std::string_view resource, std::string_view label) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto res = r.resources.find(upper(resource));
    if (res == r.resources.end()) return nullptr;
    auto d = res->second.reports.find(upper(label));
    return d == res->second.reports.end() ? nullptr : d->second;
}

}  // namespace rt
