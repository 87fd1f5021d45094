// The Windows types, result codes and constants that the stand-ins in this folder
// use, with their published values. Only what the utility classes call is here.
#pragma once

#include <cstdint>

namespace winapi {

using BOOL = std::int32_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using HRESULT = std::int32_t;
using HANDLE = void*;
using LPSTR = char*;
using LPCSTR = const char*;
// Handles of windows, icons and instances are our 32-bit numbers, never
// addresses: a window's is its runtime handle (rt::WindowHandle), icons are
// numbered from 1, and the program's instance is 1. So records that hold them
// keep their published sizes.
using HWND = std::int32_t;
using HICON = std::int32_t;
using HINSTANCE = std::int32_t;
using HANDLE32 = std::int32_t;
// A window procedure's message parameters and result, 32 bits wide as the
// records and properties that carry them.
using WPARAM = std::uint32_t;
using LPARAM = std::int32_t;
using LRESULT = std::int32_t;

// Bytes of a path buffer, its NUL included: a path has at most 259 characters.
inline constexpr DWORD MAX_PATH = 260;

// Win32 error codes.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_BAD_PATHNAME = 161;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
inline constexpr DWORD ERROR_INVALID_ICON_HANDLE = 1414;

// HRESULTs.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);

// The HRESULT that carries a Win32 error code (0 stays S_OK).
constexpr HRESULT HRESULT_FROM_WIN32(DWORD code) noexcept {
    return code == ERROR_SUCCESS ? S_OK : HRESULT(0x80070000u | (code & 0xFFFFu));
}

// Special-folder numbers (CSIDL values) and the flag bits above them.
inline constexpr int CSIDL_DESKTOP = 0x00;
inline constexpr int CSIDL_PERSONAL = 0x05;  // documents
inline constexpr int CSIDL_STARTUP = 0x07;
inline constexpr int CSIDL_MYMUSIC = 0x0D;
inline constexpr int CSIDL_MYVIDEO = 0x0E;
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x10;
inline constexpr int CSIDL_FONTS = 0x14;
inline constexpr int CSIDL_TEMPLATES = 0x15;
inline constexpr int CSIDL_APPDATA = 0x1A;
inline constexpr int CSIDL_LOCAL_APPDATA = 0x1C;
inline constexpr int CSIDL_INTERNET_CACHE = 0x20;
inline constexpr int CSIDL_COMMON_APPDATA = 0x23;
inline constexpr int CSIDL_MYPICTURES = 0x27;
inline constexpr int CSIDL_PROFILE = 0x28;
inline constexpr int CSIDL_FLAG_DONT_VERIFY = 0x4000;
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;
inline constexpr int CSIDL_FLAG_MASK = 0xFF00;

inline constexpr DWORD SHGFP_TYPE_CURRENT = 0;

}  // namespace winapi
