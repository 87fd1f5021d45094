// Special folders on the XDG base directories, and directory creation on
// std::filesystem. What each folder number means is written in shell.h.
#include "platform/winapi/shell.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "platform/winapi/environment.h"
#include "platform/winapi/last_error.h"

namespace winapi {

namespace {

namespace fs = std::filesystem;

// A folder's path, or the HRESULT that says why there is none.
using Lookup = std::variant<std::string, HRESULT>;

const HRESULT kNoHome = HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);

bool isAbsolute(std::string_view p) noexcept {
    return !p.empty() && p.front() == '/';
}

// A variable that holds an absolute path; anything else counts as unset.
std::optional<std::string> absoluteVariable(std::string_view name) {
    auto v = environmentVariable(name);
    if (!v || !isAbsolute(*v)) return std::nullopt;
    return v;
}

Lookup home() {
    if (auto h = absoluteVariable("HOME")) return *h;
    return kNoHome;
}

// $name, else $HOME/fallback.
Lookup baseDir(std::string_view name, std::string_view fallback) {
    if (auto v = absoluteVariable(name)) return *v;
    Lookup h = home();
    if (auto* p = std::get_if<std::string>(&h)) return *p + "/" + std::string(fallback);
    return h;
}

Lookup below(Lookup base, std::string_view sub) {
    if (auto* p = std::get_if<std::string>(&base)) return *p + "/" + std::string(sub);
    return base;
}

// The first absolute entry of $XDG_DATA_DIRS.
std::string firstDataDir() {
    if (auto v = environmentVariable("XDG_DATA_DIRS")) {
        std::string_view rest = *v;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            if (isAbsolute(entry)) return std::string(entry);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    return "/usr/local/share";
}

// One value of user-dirs.dirs, written as the shell would read it: KEY="value"
// with \ escapes, or unquoted. "$HOME" at the start stands for the home folder.
// nullopt when the value is neither "$HOME..." nor absolute.
std::optional<Lookup> userDirValue(std::string_view raw) {
    std::string value;
    if (!raw.empty() && raw.front() == '"') {
        for (std::size_t i = 1; i < raw.size() && raw[i] != '"'; ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
            value += raw[i];
        }
    } else {
        value = std::string(raw.substr(0, raw.find_first_of(" \t#")));
    }
    constexpr std::string_view kHome = "$HOME";
    if (value.starts_with(kHome) && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
        Lookup h = home();
        if (auto* p = std::get_if<std::string>(&h)) return Lookup(*p + value.substr(kHome.size()));
        return h;
    }
    if (isAbsolute(value)) return Lookup(value);
    return std::nullopt;
}

// An XDG user directory: its line in user-dirs.dirs (the last one wins), else
// $HOME/fallback.
Lookup userDir(std::string_view key, std::string_view fallback) {
    Lookup config = baseDir("XDG_CONFIG_HOME", ".config");
    std::optional<Lookup> found;
    if (auto* dir = std::get_if<std::string>(&config)) {
        std::ifstream in(*dir + "/user-dirs.dirs");
        std::string line;
        while (std::getline(in, line)) {
            std::string_view l = line;
            while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
            if (!l.starts_with(key) || l.substr(key.size()).substr(0, 1) != "=") continue;
            if (auto v = userDirValue(l.substr(key.size() + 1))) found = std::move(v);
        }
    }
    if (found) return *found;
    return below(home(), fallback);
}

// The folder behind a number; E_INVALIDARG for a number not listed.
Lookup folderPath(int folder) {
    switch (folder) {
        case CSIDL_DESKTOP:
        case CSIDL_DESKTOPDIRECTORY:
            return userDir("XDG_DESKTOP_DIR", "Desktop");
        case CSIDL_PERSONAL:
            return userDir("XDG_DOCUMENTS_DIR", "Documents");
        case CSIDL_MYMUSIC:
            return userDir("XDG_MUSIC_DIR", "Music");
        case CSIDL_MYVIDEO:
            return userDir("XDG_VIDEOS_DIR", "Videos");
        case CSIDL_MYPICTURES:
            return userDir("XDG_PICTURES_DIR", "Pictures");
        case CSIDL_TEMPLATES:
            return userDir("XDG_TEMPLATES_DIR", "Templates");
        case CSIDL_STARTUP:
            return below(baseDir("XDG_CONFIG_HOME", ".config"), "autostart");
        case CSIDL_FONTS:
            return below(baseDir("XDG_DATA_HOME", ".local/share"), "fonts");
        case CSIDL_APPDATA:
            return baseDir("XDG_CONFIG_HOME", ".config");
        case CSIDL_LOCAL_APPDATA:
            return baseDir("XDG_DATA_HOME", ".local/share");
        case CSIDL_INTERNET_CACHE:
            return baseDir("XDG_CACHE_HOME", ".cache");
        case CSIDL_COMMON_APPDATA:
            return firstDataDir();
        case CSIDL_PROFILE:
            return home();
        default:
            return E_INVALIDARG;
    }
}

bool isDirectory(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

DWORD directoryCode(int err) noexcept {
    switch (err) {
        case EACCES:
        case EPERM:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        case ENOTDIR:
        case ENOENT:
            return ERROR_PATH_NOT_FOUND;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        default:
            return ERROR_GEN_FAILURE;
    }
}

DWORD createDirectories(std::string_view path) {
    if (!isAbsolute(path)) return ERROR_BAD_PATHNAME;
    if (path.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
    // "/a//b/" as "/a/b": the prefixes to make are cut at each '/'.
    std::string clean;
    for (char c : path)
        if (c != '/' || clean.empty() || clean.back() != '/') clean += c;
    if (clean.size() > 1 && clean.back() == '/') clean.pop_back();
    struct stat st {};
    if (::lstat(clean.c_str(), &st) == 0) return ERROR_ALREADY_EXISTS;
    for (std::size_t at = 1; at <= clean.size(); ++at) {
        if (at < clean.size() && clean[at] != '/') continue;
        const bool last = at == clean.size();
        std::error_code ec;
        fs::create_directory(fs::path(clean.substr(0, at)), ec);
        if (!ec) continue;
        // An existing part that is not a folder is in the way; the last part
        // existing means another process made it meanwhile.
        if (ec.value() == EEXIST) return last ? ERROR_ALREADY_EXISTS : ERROR_PATH_NOT_FOUND;
        return directoryCode(ec.value());
    }
    return ERROR_SUCCESS;
}

HRESULT failFolder(LPSTR path, HRESULT hr) noexcept {
    if (path) path[0] = '\0';
    SetLastError(DWORD(hr) & 0xFFFFu);
    return hr;
}

}  // namespace

HRESULT SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, LPSTR path) {
    if (!path || unsigned(csidl) > 0xFFFFu) return failFolder(path, E_INVALIDARG);
    Lookup found = folderPath(csidl & 0xFF);
    if (auto* hr = std::get_if<HRESULT>(&found)) return failFolder(path, *hr);
    const std::string& dir = std::get<std::string>(found);
    if (dir.size() >= MAX_PATH)
        return failFolder(path, HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
    HRESULT result = S_OK;
    if (csidl & CSIDL_FLAG_CREATE) {
        if (!isDirectory(dir)) {
            const DWORD code = createDirectories(dir);
            if (code != ERROR_SUCCESS) return failFolder(path, HRESULT_FROM_WIN32(code));
        }
    } else if (!(csidl & CSIDL_FLAG_DONT_VERIFY) && !isDirectory(dir)) {
        result = S_FALSE;
    }
    std::memcpy(path, dir.c_str(), dir.size() + 1);
    return result;
}

int SHCreateDirectoryExA(HWND, LPCSTR path, const void*) {
    const DWORD code = createDirectories(path ? std::string_view(path) : std::string_view());
    if (code != ERROR_SUCCESS) SetLastError(code);
    return int(code);
}

}  // namespace winapi
