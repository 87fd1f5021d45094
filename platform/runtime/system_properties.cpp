// System-wide properties: one map under one lock.
#include "platform/runtime/system_properties.h"

#include <map>
#include <mutex>

namespace rt {

namespace {

// Keeps the process-wide texts in one map, which both functions reach through the same static
// object and hold locked for the whole lookup or store; the instance number is answered before the
// map is touched.
struct Properties {
    std::mutex mutex;
    std::map<int, std::string> values;
};

Properties& properties() {
    static Properties p;
    return p;
}

}  // namespace

std::string systemProperty(int property) {
    if (property == sysprop::kInstance) return "1";
    Properties& p = properties();
    std::lock_guard lock(p.mutex);
    // A find, so reading an unset number adds no entry.
    const auto it = p.values.find(property);
    return it == p.values.end() ? std::string() : it->second;
}

void setSystemProperty(int property, std::string_view text) {
    if (property == sysprop::kInstance) return;
    Properties& p = properties();
    std::lock_guard lock(p.mutex);
    p.values[property] = std::string(text);
}

}  // namespace rt
