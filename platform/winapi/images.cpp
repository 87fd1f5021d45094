// Icon handles: a numbered table of the pictures they were loaded from.
#include "platform/winapi/images.h"

#include <map>
#include <mutex>

#include "platform/winapi/last_error.h"

namespace winapi {
namespace {

// LoadImageA finds a picture by name, stores a shared reference to it under the next number and
// returns that number as the handle. DestroyIcon drops the table's reference, but a picture
// obtained through iconPicture lives on for as long as its holder keeps it. The functions reach
// the table through icons() and hold its mutex while they use it.
struct Icons {
    std::mutex mutex;
    std::map<HICON, std::shared_ptr<const rt::IconResource>> live;
    HICON next = 1;
};

Icons& icons() {
    static Icons* i = new Icons;  // never destroyed: handles may outlive main
    return *i;
}

}  // namespace

HICON LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int, int, UINT) {
    if (type != IMAGE_ICON || !name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto picture = instance == 1 ? rt::findIcon(name) : nullptr;
    if (!picture) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // Failed loads have returned by now, so they use up no number and no null picture enters the
    // table.
    Icons& i = icons();
    std::lock_guard lock(i.mutex);
    const HICON h = i.next++;
    i.live.emplace(h, std::move(picture));
    return h;
}

BOOL DestroyIcon(HICON icon) {
    Icons& i = icons();
    std::lock_guard lock(i.mutex);
    if (i.live.erase(icon) == 0) {
        SetLastError(ERROR_INVALID_ICON_HANDLE);
        return 0;
    }
    return 1;
}

std::shared_ptr<const rt::IconResource> iconPicture(HICON icon) {
    Icons& i = icons();
    std::lock_guard lock(i.mutex);
    auto it = i.live.find(icon);
    return it == i.live.end() ? nullptr : it->second;
}

int liveIcons() {
    Icons& i = icons();
    std::lock_guard lock(i.mutex);
    return static_cast<int>(i.live.size());
}

}  // namespace winapi
