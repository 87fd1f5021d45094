// The environment the stand-ins read (HOME and the XDG base-directory variables).
// By default it is the process's; a ScopedEnvironment puts a set of variables of
// its own in its place for every thread while it lives, so that a test can point
// the special folders into a temporary home without touching the process's
// environment. Variables missing from that set count as unset.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace winapi {

using Variables = std::map<std::string, std::string, std::less<>>;

// The variable's value; nullopt when it is unset.
std::optional<std::string> environmentVariable(std::string_view name);

// Replaces the environment until destroyed; guards nest, the inner one winning.
// Destroy them in the reverse order of their creation.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(Variables vars);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::shared_ptr<const Variables> previous_;
};

}  // namespace winapi
