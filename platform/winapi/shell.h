// The shell's special folders and directory creation, on Linux.
//
// SHGetFolderPathA maps a special-folder number (csidl & 0xFF) to the XDG base
// directories and the home folder:
//   00h, 10h desktop; 05h documents; 0Dh music; 0Eh videos; 27h pictures;
//   15h templates     the XDG user directories: the XDG_<NAME>_DIR lines of
//                     $XDG_CONFIG_HOME/user-dirs.dirs ("$HOME/..." or an absolute
//                     path), else $HOME/Desktop, Documents, Music, Videos,
//                     Pictures, Templates
//   07h               $XDG_CONFIG_HOME/autostart
//   14h               $XDG_DATA_HOME/fonts
//   1Ah               $XDG_CONFIG_HOME          1Ch  $XDG_DATA_HOME
//   20h               $XDG_CACHE_HOME           28h  $HOME
//   23h               the first absolute entry of $XDG_DATA_DIRS
// The defaults are $HOME/.config, $HOME/.local/share, $HOME/.cache and
// /usr/local/share:/usr/share. A variable that is empty or not an absolute path
// counts as unset; so does HOME. The variables come from environment.h.
//
// Flag bits (the csidl's FF00h byte): 8000h creates a missing folder and its
// parents (it wins over 4000h); 4000h returns the path without looking at the
// disk; the others are ignored. `owner`, `token` and `flags` are not used.
//
// Results: S_OK; S_FALSE when the folder is missing and neither flag is given (the
// path is still written); E_INVALIDARG for a number not listed, a bit above FFFFh
// or no buffer; HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) when the folder needs a
// HOME that is not usable; HRESULT_FROM_WIN32(code) with SHCreateDirectoryExA's
// code when 8000h cannot create it; HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE)
// when the path does not fit MAX_PATH with its NUL. A failure writes the empty text
// and sets the last error to the HRESULT's code.
//
// SHCreateDirectoryExA creates a directory and every missing parent. The path is a
// Linux path ('/' separates; repeated and trailing '/' are ignored). Results:
// ERROR_SUCCESS; ERROR_ALREADY_EXISTS when something of that name exists;
// ERROR_PATH_NOT_FOUND when a part of the path is not a folder;
// ERROR_ACCESS_DENIED (EACCES, EPERM, EROFS); ERROR_BAD_PATHNAME for a relative or
// empty path; ERROR_FILENAME_EXCED_RANGE for a path that does not fit MAX_PATH or a
// name too long for the file system; ERROR_DISK_FULL (ENOSPC, EDQUOT);
// ERROR_GEN_FAILURE for any other errno. A failure sets the last error to its code;
// parents made before it stay. `owner` and `attributes` are not used.
#pragma once

#include "platform/winapi/win_types.h"

namespace winapi {

HRESULT SHGetFolderPathA(HWND owner, int csidl, HANDLE token, DWORD flags, LPSTR path);

int SHCreateDirectoryExA(HWND owner, LPCSTR path, const void* attributes);

}  // namespace winapi
