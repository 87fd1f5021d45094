// Special folders: the default folder over the shell's stand-ins, and the
// SpecialFolder front that forwards to whichever folder is in use.
#include "tolvane/utility/special_folder.h"

#include <algorithm>

#include "platform/runtime/system_properties.h"
#include "platform/runtime/text.h"
#include "platform/winapi/file_names.h"
#include "platform/winapi/last_error.h"
#include "platform/winapi/shell.h"

namespace {

using winapi::MAX_PATH;

std::string_view orEmpty(const char* text) noexcept {
    return text ? std::string_view(text) : std::string_view();
}

bool isSeparator(char c) noexcept {
    return c == '\\' || c == '/';
}

std::string withSlashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// Whether a '/'-separated path has a ".." part.
bool climbsOut(std::string_view path) noexcept {
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

ISystemFolder::~ISystemFolder() = default;

CSIDLFolder::CSIDLFolder() = default;

std::string CSIDLFolder::GetDir(rt::LONG csidl) {
    char path[MAX_PATH] = {};
    LASTRESULT = winapi::SHGetFolderPathA(0, csidl, nullptr, winapi::SHGFP_TYPE_CURRENT, path);
    return std::string(rt::clip(rt::untilNul(std::string_view(path, MAX_PATH))));
}

rt::LONG CSIDLFolder::CreateDirIn(rt::LONG csidl, const char* subPath) {
    const std::string base = GetDir(csidl);
    if (LASTRESULT != 0) return LASTRESULT;
    std::string_view sub = orEmpty(subPath);
    if (!sub.empty() && isSeparator(sub.front())) sub = rt::clip(sub.substr(1));
    const std::string part = withSlashes(std::string(sub));
    if (climbsOut(part)) return LASTRESULT = rt::LONG(winapi::ERROR_BAD_PATHNAME);
    const std::string joined = base + "/" + part;
    if (part.size() >= MAX_PATH || joined.size() >= MAX_PATH)
        return LASTRESULT = rt::LONG(winapi::ERROR_FILENAME_EXCED_RANGE);
    return LASTRESULT = winapi::SHCreateDirectoryExA(0, joined.c_str(), nullptr);
}

rt::LONG CSIDLFolder::CreateDir(const char* path) {
    if (orEmpty(path).size() >= MAX_PATH)
        return LASTRESULT = rt::LONG(winapi::ERROR_FILENAME_EXCED_RANGE);
    char full[MAX_PATH];
    const winapi::DWORD n = winapi::GetFullPathNameA(path, MAX_PATH, full, nullptr);
    if (n == 0) {
        const winapi::DWORD code = winapi::GetLastError();
        return LASTRESULT = rt::LONG(code ? code : winapi::ERROR_INVALID_NAME);
    }
    if (n >= MAX_PATH) return LASTRESULT = rt::LONG(n);
    return LASTRESULT = winapi::SHCreateDirectoryExA(0, full, nullptr);
}

rt::LONG CSIDLFolder::GetError() {
    return LASTRESULT;
}

SpecialFolder::SpecialFolder() : DEFAULTISYSTEMFOLDER(std::make_unique<CSIDLFolder>()) {
    REFISYSTEMFOLDER = DEFAULTISYSTEMFOLDER.get();
}

SpecialFolder::~SpecialFolder() = default;

void SpecialFolder::SetISystemFolder(ISystemFolder* folder) {
    REFISYSTEMFOLDER = folder ? folder : DEFAULTISYSTEMFOLDER.get();
}

std::string SpecialFolder::GetDir(rt::LONG csidl) {
    return REFISYSTEMFOLDER->GetDir(csidl);
}

std::string SpecialFolder::GetDir(rt::LONG csidl, std::string_view subFolder) {
    const std::string path = REFISYSTEMFOLDER->GetDir(csidl);
    if (path.empty()) return {};
    if (!subFolder.empty() && isSeparator(subFolder.front()))
        return withSlashes(path + std::string(subFolder));
    return withSlashes(path + "/" + std::string(rt::clip(subFolder)));
}

rt::LONG SpecialFolder::CreateDir(std::string_view path) {
    const std::string whole(path);
    return REFISYSTEMFOLDER->CreateDir(whole.c_str());
}

rt::LONG SpecialFolder::CreateDirCS(const char* path) {
    return REFISYSTEMFOLDER->CreateDir(path);
}

rt::LONG SpecialFolder::CreateDirIn(rt::LONG csidl, std::string_view subPath) {
    const std::string whole(subPath);
    return REFISYSTEMFOLDER->CreateDirIn(csidl, whole.c_str());
}

rt::LONG SpecialFolder::CreateDirInCS(rt::LONG csidl, const char* subPath) {
    return REFISYSTEMFOLDER->CreateDirIn(csidl, subPath);
}

rt::LONG SpecialFolder::GetError() {
    return REFISYSTEMFOLDER->GetError();
}

void SpecialFolder::SetPropDataPath(std::string_view path) {
    rt::setSystemProperty(rt::sysprop::kDataPath, path);
}
