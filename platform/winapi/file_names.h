// Full path names, on Linux (GetFullPathNameA).
//
// The path is resolved lexically against the working folder, touching no disk:
// '\' and '/' both separate, repeated separators count as one, "." parts go and
// ".." parts take the part before them away (never above the root). The result
// uses '/' and ends in '/' when the path did.
//
// Returns the result's length without its NUL when it fits `size` bytes (the
// result and its NUL are then in `buffer`, and `*filePart`, when given, points at
// its last part, or is null when the result ends in '/'); otherwise the size needed
// with the NUL, leaving `buffer` untouched. An empty or null path returns 0 with the
// last error ERROR_INVALID_NAME; a working folder that cannot be read, 0 with
// ERROR_PATH_NOT_FOUND.
#pragma once

#include "platform/winapi/win_types.h"

namespace winapi {

DWORD GetFullPathNameA(LPCSTR path, DWORD size, LPSTR buffer, LPSTR* filePart);

}  // namespace winapi
