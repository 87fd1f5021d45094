// Special folders for host programs: ISystemFolder, the interface every operation
// goes through; CSIDLFolder, the default one over the shell's special folders
// (platform/winapi/shell.h); and SpecialFolder, which uses a CSIDLFolder of its own
// unless the host hands it another.
//
// Decided here, once:
// - Paths the classes build use '/': every '\' in a sub-path or sub-folder becomes
//   '/'. A leading '\' or '/' on one is the leading separator: CreateDirIn drops
//   one, and only then removes trailing spaces; SpecialFolder.GetDir keeps such a
//   sub-folder as it is (trailing spaces too) and clips any other.
// - Text is never cut to fit a 260-byte path buffer. The STRING forms hand their
//   whole argument on; CSIDLFolder refuses a sub-path, joined path or path of 260
//   characters or more with ERROR_FILENAME_EXCED_RANGE (206) and creates nothing.
//   A path that fits but whose full path does not gives CreateDir the size needed.
// - CreateDirIn refuses a sub-path with a ".." part with ERROR_BAD_PATHNAME (161),
//   so that nothing is made outside the special folder.
// - CreateDir returns the full-path lookup's error when that fails (123 for an
//   empty path), never 0.
// - SpecialFolder.GetDir with a sub-folder gives "" when the folder's path is "".
// - SetISystemFolder(nullptr) goes back to the default folder.
// - A null NUL-terminated string counts as the empty text.
//
// Method-table order of ISystemFolder: GetDir, CreateDirIn, CreateDir, GetError
// (then its destructor). Results are 0 for success, else the failing call's code:
// an HRESULT from the folder lookup, a Win32 code from the directory call.
// No locking: LASTRESULT is per instance.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/runtime/types.h"
#include "tolvane/utility/tolvane_api.h"

class TOLVANE_API ISystemFolder {
public:
    // The folder's path; its success shows through GetError afterwards.
    virtual std::string GetDir(rt::LONG csidl) = 0;
    // Creates `subPath` (NUL-terminated) below the folder.
    virtual rt::LONG CreateDirIn(rt::LONG csidl, const char* subPath) = 0;
    // Creates `path` (NUL-terminated) and its parents.
    virtual rt::LONG CreateDir(const char* path) = 0;
    // The result of the last call.
    virtual rt::LONG GetError() = 0;
    virtual ~ISystemFolder();
};

class TOLVANE_API CSIDLFolder : public ISystemFolder {
public:
    CSIDLFolder();

    std::string GetDir(rt::LONG csidl) override;
    rt::LONG CreateDirIn(rt::LONG csidl, const char* subPath) override;
    rt::LONG CreateDir(const char* path) override;
    rt::LONG GetError() override;

    // The result of the last shell call an operation made (0 for a new instance);
    // GetError reads it without clearing it.
    rt::LONG LASTRESULT = 0;
};

// Owns its default CSIDLFolder from construction to destruction, whether or not it
// is the one in use; a folder handed to SetISystemFolder stays the host's.
class TOLVANE_API SpecialFolder {
public:
    SpecialFolder();
    ~SpecialFolder();
    SpecialFolder(const SpecialFolder&) = delete;
    SpecialFolder& operator=(const SpecialFolder&) = delete;

    void SetISystemFolder(ISystemFolder* folder);
    std::string GetDir(rt::LONG csidl);
    std::string GetDir(rt::LONG csidl, std::string_view subFolder);
    rt::LONG CreateDir(std::string_view path);
    rt::LONG CreateDirCS(const char* path);
    rt::LONG CreateDirIn(rt::LONG csidl, std::string_view subPath);
    rt::LONG CreateDirInCS(rt::LONG csidl, const char* subPath);
    rt::LONG GetError();
    // Sets the runtime's data-path property (rt::sysprop::kDataPath) to the text as
    // it is.
    void SetPropDataPath(std::string_view path);

    ISystemFolder* REFISYSTEMFOLDER = nullptr;
    std::unique_ptr<CSIDLFolder> DEFAULTISYSTEMFOLDER;
};
