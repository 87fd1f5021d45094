// Icons loaded from the program's resources (platform/runtime/icons.h).
//
// LoadImageA(instance, name, IMAGE_ICON, cx, cy, flags) loads the icon registered
// under `name` and gives it a new handle (from 1, never reused); 0 with the last
// error ERROR_RESOURCE_NAME_NOT_FOUND when none is registered under that name,
// ERROR_INVALID_PARAMETER for another image type or no name. The instance is the
// program's (1; any other gives ERROR_RESOURCE_NAME_NOT_FOUND too); the size and
// the flags are the display's business and only kept. A handle stays valid until
// DestroyIcon, also after the registration ended.
#pragma once

#include <memory>

#include "platform/runtime/icons.h"
#include "platform/winapi/win_types.h"

namespace winapi {

inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT LR_DEFAULTCOLOR = 0;

HICON LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);
// False (last error ERROR_INVALID_ICON_HANDLE) for a handle not loaded or gone.
BOOL DestroyIcon(HICON icon);
// The picture behind a live handle; null for 0 or a handle not live.
std::shared_ptr<const rt::IconResource> iconPicture(HICON icon);
// How many handles are live now (a replaced icon must be freed).
int liveIcons();

}  // namespace winapi
