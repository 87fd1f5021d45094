// Lexical full path names against the working folder.
#include "platform/winapi/file_names.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/winapi/last_error.h"

namespace winapi {

namespace {

// GetFullPathNameA gathers the parts of the working folder (for a relative path) and then those of
// the path in one vector, so that a ".." in the path can remove a folder of the prefix. The parts
// are views into `cwd` and the caller's string, which must both outlive them. They are joined once
// at the end, and the size is checked before anything is written to the buffer.
bool isSeparator(char c) noexcept {
    return c == '/' || c == '\\';
}

// Adds the parts of `p` to `parts`, resolving "." and "..".
void addParts(std::vector<std::string_view>& parts, std::string_view p, bool backslashSeparates) {
    std::size_t start = 0;
    // The index runs up to p.size() inclusive, so the end of the string closes the last part;
    // "a//b" gives "a", "" and "b", and the empty one is dropped.
    for (std::size_t i = 0; i <= p.size(); ++i) {
        if (i < p.size() && !(p[i] == '/' || (backslashSeparates && p[i] == '\\'))) continue;
        const std::string_view part = p.substr(start, i - start);
        start = i + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
}

bool workingFolder(std::string& out) {
    std::vector<char> buf(256);
    while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return false;
        buf.resize(buf.size() * 2);
    }
    out = buf.data();
    return true;
}

}  // namespace

DWORD GetFullPathNameA(LPCSTR path, DWORD size, LPSTR buffer, LPSTR* filePart) {
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    const std::string_view p(path);
    std::string cwd;
    std::vector<std::string_view> parts;
    if (!isSeparator(p.front())) {
        if (!workingFolder(cwd)) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return 0;
        }
        addParts(parts, cwd, false);  // on Linux a '\' in a folder's name is a character
    }
    addParts(parts, p, true);

    std::string full;
    for (std::string_view part : parts) {
        full += '/';
        full += part;
    }
    // No parts are left for "/" or "/..", and the root still needs its '/'. One condition covers
    // both reasons, so "/" does not become "//".
    if (full.empty() || isSeparator(p.back())) full += '/';

    if (full.size() >= size || !buffer) return DWORD(full.size() + 1);
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    if (filePart) *filePart = full.back() == '/' ? nullptr : buffer + full.rfind('/') + 1;
    return DWORD(full.size());
}

}  // namespace winapi
