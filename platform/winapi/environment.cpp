// The injectable environment: the process's, or the innermost ScopedEnvironment's.
#include "platform/winapi/environment.h"

#include <cstdlib>
#include <mutex>
#include <utility>

namespace winapi {

namespace {

// Lookups take a counted reference to the override under g_mutex and search the map after
// unlocking; guards only swap that pointer, so a lookup under way keeps its map alive even when
// the guard ends.
std::mutex g_mutex;
std::shared_ptr<const Variables> g_override;  // null: the process environment

std::shared_ptr<const Variables> current() {
    std::lock_guard lock(g_mutex);
    return g_override;
}

}  // namespace

std::optional<std::string> environmentVariable(std::string_view name) {
    if (const auto vars = current()) {
        const auto it = vars->find(name);
        if (it == vars->end()) return std::nullopt;
        return it->second;
    }
    // getenv needs a terminating NUL, which a string_view does not promise, hence the copy.
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

ScopedEnvironment::ScopedEnvironment(Variables vars) {
    auto next = std::make_shared<const Variables>(std::move(vars));
    std::lock_guard lock(g_mutex);
    previous_ = std::exchange(g_override, std::move(next));
}

ScopedEnvironment::~ScopedEnvironment() {
    std::lock_guard lock(g_mutex);
    g_override = std::move(previous_);
}

}  // namespace winapi
