// The process-wide registry of named icons.
#include "platform/runtime/icons.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/runtime/text.h"

namespace rt {
namespace {

// Keeps one map from upper-cased name to a shared, immutable icon, guarded by the mutex beside it.
// A registration object inserts its entry when constructed, hands its key on when moved and erases
// the entry when destroyed; findIcon upper-cases the name in the same way before it looks. Lookups
// return shared ownership, so an icon found earlier stays valid after its registration has ended.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const IconResource>> icons;  // by upper-case name
};

Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: static registrations outlive main
    return *r;
}

}  // namespace

IconRegistration::IconRegistration(IconResource icon) : key_(upper(icon.name)) {
    if (key_.empty()) throw std::logic_error("an icon needs a name");
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Copied before the icon is moved into the map's value, because the error text below still
    // needs the name.
    const std::string name = icon.name;
    if (!r.icons.emplace(key_, std::make_shared<const IconResource>(std::move(icon))).second) {
        key_.clear();
        throw std::logic_error("icon " + name + " is registered twice");
    }
}

IconRegistration IconRegistration::fromFile(std::string name, std::string path) {
    return IconRegistration(IconResource{std::move(name), std::move(path), {}});
}

IconRegistration IconRegistration::fromBytes(std::string name, std::vector<unsigned char> bytes) {
    return IconRegistration(IconResource{std::move(name), {}, std::move(bytes)});
}

IconRegistration::IconRegistration(IconRegistration&& other) noexcept
    : key_(std::move(other.key_)) {
    // A moved-from string may keep its text, and then both destructors would try to erase the
    // entry.
    other.key_.clear();
}

IconRegistration::~IconRegistration() {
    if (key_.empty()) return;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.icons.erase(key_);
}

std::shared_ptr<const IconResource> findIcon(std::string_view name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.icons.find(upper(name));
    return it == r.icons.end() ? nullptr : it->second;
}

}  // namespace rt
