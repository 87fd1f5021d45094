// Runtime errors: the process-wide fatal handler and its default.
#include "platform/runtime/runtime_error.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace rt {
namespace {

// Sends each fault through one atomic handler pointer that the whole process shares, with a
// default that prints and exits. RuntimeErrorThrower swaps in a throwing handler and puts the
// previous one back when it ends, so nested throwers must end in reverse order.
void defaultHandler(int code, std::string_view text) {
    std::fprintf(stderr, "Runtime error %d: %.*s\n", code, static_cast<int>(text.size()),
                 text.data());
    // _Exit runs no destructors or atexit handlers and need not flush streams.
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

std::atomic<FatalHandler> g_handler{&defaultHandler};

void throwingHandler(int code, std::string_view text) {
    throw RuntimeError(code, text);
}

}  // namespace

FatalHandler setFatalHandler(FatalHandler handler) noexcept {
    // Null selects the default, so the stored pointer can always be called.
    return g_handler.exchange(handler ? handler : &defaultHandler);
}

void raiseRuntimeError(int code, std::string_view text) {
    g_handler.load()(code, text);
    defaultHandler(code, text);  // a handler that returns does not resume the fault
    std::abort();
}

RuntimeError::RuntimeError(int code, std::string_view text)
    : std::runtime_error("Runtime error " + std::to_string(code) + ": " + std::string(text)),
      code_(code) {}

RuntimeErrorThrower::RuntimeErrorThrower() noexcept
    : previous_(setFatalHandler(&throwingHandler)) {}

RuntimeErrorThrower::~RuntimeErrorThrower() {
    setFatalHandler(previous_);
}

}  // namespace rt
