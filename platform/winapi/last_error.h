// The calling thread's last error (GetLastError/SetLastError): every stand-in in
// this folder that fails sets it to its Win32 code; one that succeeds leaves it.
// Each thread has its own, 0 at the thread's start.
#pragma once

#include "platform/winapi/win_types.h"

namespace winapi {

DWORD GetLastError() noexcept;
void SetLastError(DWORD code) noexcept;

}  // namespace winapi
