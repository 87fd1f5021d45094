// The per-thread last error.
#include "platform/winapi/last_error.h"

namespace winapi {

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}  // namespace

DWORD GetLastError() noexcept {
    return t_lastError;
}

void SetLastError(DWORD code) noexcept {
    t_lastError = code;
}

}  // namespace winapi
