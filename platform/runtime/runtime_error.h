// Runtime errors: numbered faults that end the program, such as 411 (a once-only
// set-up re-entered while it runs).
//
// raiseRuntimeError hands the fault to the installed fatal handler. The default
// handler writes "Runtime error N: text" to standard error and ends the process;
// tests install a handler that throws (RuntimeErrorThrower) so that they can watch
// the fault happen. A handler that returns is treated as the default one.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace rt {

inline constexpr int kOnceInitReentered = 411;

using FatalHandler = void (*)(int code, std::string_view text);

// Installs a handler for the whole process and returns the one it replaces.
FatalHandler setFatalHandler(FatalHandler handler) noexcept;

[[noreturn]] void raiseRuntimeError(int code, std::string_view text);

// What RuntimeErrorThrower throws.
class RuntimeError : public std::runtime_error {
public:
    RuntimeError(int code, std::string_view text);
    int code() const noexcept { return code_; }

private:
    int code_;
};

// Installs a throwing handler for its lifetime (tests).
class RuntimeErrorThrower {
public:
    RuntimeErrorThrower() noexcept;
    ~RuntimeErrorThrower();
    RuntimeErrorThrower(const RuntimeErrorThrower&) = delete;
    RuntimeErrorThrower& operator=(const RuntimeErrorThrower&) = delete;

private:
    FatalHandler previous_;
};

}  // namespace rt
