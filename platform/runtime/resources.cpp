// The process-wide registry of module resources.
#include "platform/runtime/resources.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/runtime/text.h"

namespace rt {
namespace {

struct Registry {
    std::mutex mutex;
    // upper-case resource name -> upper-case label -> structure
    std::map<std::string, std::map<std::string, std::shared_ptr<const WindowDef>>> resources;
};

Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: static registrations outlive main
    return *r;
}

}  // namespace

ResourceRegistration::ResourceRegistration(std::string name, std::vector<WindowDef> windows)
    : name_(upper(name)) {
    std::map<std::string, std::shared_ptr<const WindowDef>> byLabel;
    for (WindowDef& w : windows) {
        std::string key = upper(w.label);
        if (byLabel.count(key))
            throw std::logic_error("resource " + name + ": two structures labelled " + w.label);
        byLabel.emplace(std::move(key), std::make_shared<const WindowDef>(std::move(w)));
    }
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (!r.resources.emplace(name_, std::move(byLabel)).second)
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
    auto w = res->second.find(upper(label));
    return w == res->second.end() ? nullptr : w->second;
}

}  // namespace rt
