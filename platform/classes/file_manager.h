// The file manager (FileManager): one data file as the application classes use it.
//
// A FileManager stands between procedures and one File (platform/files): it names
// the file in messages (FILENAMEVALUE), reports through an error manager (ERRORS),
// creates a missing file on open when CREATE is set, hands the driver a lock-
// recovery time when an open finds the file locked (LOCKRECOVER), and keeps the
// keys registered with it (AddKey). Storage, keys and locks are the file layer's;
// what a dictionary adds (its buffer, name and keys) comes through its overrides.
//
// Life: Init() (a dictionary's override sets BUFFER, FILENAMEVALUE, ERRORS and
// FILE, then calls the parent's) -> the first UseFile, where a dictionary's
// override calls Init(FILE, errors) and registers its keys -> opens and reads ->
// Kill. Every use of the file goes through the virtual UseFile first, with use
// type kUseOpen when the manager opens the file and kUseRead when it reads; the
// parent's UseFile opens the file when it is not open yet (open on demand).
//
// Decisions:
// - Init(FILE, errors) is the full initialisation: it sets FILE and ERRORS, puts
//   CREATE, LOCKRECOVER and OPENMODE back to their defaults (0, 0, read/write deny
//   none), forgets registered keys, adds the file messages below to the error
//   manager's table and sets INITIALIZED. Kill closes the file, forgets the keys
//   (and their auto-number) and clears INITIALIZED; the File must outlive Kill.
// - Open() counts; Close() closes the file when the count is back to 0, and
//   returns kLevelNotify when there was nothing to close.
// - Opening: the file is opened with OPENMODE, created first when it is missing
//   and CREATE is 1. When the open finds the file locked and LOCKRECOVER is above
//   0, the driver gets "RECOVER=<LOCKRECOVER>" (wait that many seconds for a lock)
//   and the open is tried once more. No lock is ever broken.
// - Results are levels: 0 done; 5 (notify) end of file on a read, or nothing to
//   close, and never reported; 3 (fatal) any other failure. Open, Next and Previous
//   report a failure through ERRORS (at the notify level, so the program goes on)
//   before returning 3; the Try forms return the same levels and report nothing.
// - One message per failure. An open that fails stands: every later use that
//   needs the file open (an Open nested in the failed one's use, a read that would
//   open on demand) fails at once with the same error, neither trying again (so a
//   locked file is waited for once) nor reporting again; the failure is reported
//   once, by the first Open, Next or Previous that meets it. A failed Open is a use
//   too, which Close matches (returning 5: it opened nothing); when every Open is
//   matched, or at Kill, the failure is forgotten and the next Open tries afresh.
// - INUSEFILE is set by a dictionary's UseFile while it registers on the first
//   use; the parent's UseFile clears it.
// - BUFFER describes the record buffer as the dictionary declares it; reads fill
//   the File's own buffer, which is the same one.
// A FileManager belongs to one thread, as its File does.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/error_class.h"
#include "platform/files/file.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/record_fields.h"
#include "platform/runtime/types.h"

namespace app {

// Ids of the messages file managers show (added to the table by Init(FILE, errors)).
inline constexpr int kMsgFileOpenFailed = 621;  // "%File could not be opened: %ErrorText."
inline constexpr int kMsgFileLocked = 622;      // in use by another program, past recovery
inline constexpr int kMsgFileReadFailed = 623;  // "%File could not be read: %ErrorText."
inline constexpr int kMsgFileError = 624;       // "Error accessing %File: %ErrorText."

// Use types handed to UseFile.
inline constexpr rt::BYTE kUseRead = 1;  // a record is read through the manager or its view
inline constexpr rt::BYTE kUseOpen = 5;  // the manager opens the file

class FileManager {
public:
    struct Buffer {
        void* address = nullptr;
        rt::FieldTable type;
        std::size_t length = 0;
    };
    struct RegisteredKey {
        files::Key* key;
        std::string description;
        bool autoNumber;
    };

    FileManager();
    virtual ~FileManager();
    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;

    virtual void Init();
    virtual void Init(files::File& file, ErrorClass& errors);
    void SetErrors(ErrorClass& errors);
    // Registers a key (again: replaces its description and auto-number setting).
    void AddKey(files::Key& key, std::string_view description, rt::BYTE autoNumber = 0);
    virtual rt::BYTE UseFile(rt::BYTE useType);
    virtual void Kill();

    virtual rt::BYTE Open();
    virtual rt::BYTE TryOpen();
    virtual rt::BYTE Close();
    virtual rt::BYTE Next();
    virtual rt::BYTE TryNext();
    virtual rt::BYTE Previous();
    virtual rt::BYTE TryPrevious();
    // Reports message `id` for this file, with %ErrorText from the last failure.
    virtual rt::BYTE Throw(int id);

    // The name the manager reports the file by: FILENAMEVALUE, else the file's name.
    std::string GetName() const;
    const std::vector<RegisteredKey>& Keys() const noexcept { return keys_; }
    // The last failure: a file-layer code (files::kNoError when none) and its text.
    // SetError records one met by a companion (a view manager) for Throw to report.
    void SetError(int code, std::string_view text);
    int GetError() const noexcept { return errorCode_; }
    const std::string& GetErrorText() const noexcept { return errorText_; }
    // How many Open calls are not yet matched by a Close.
    int OpenCount() const noexcept { return opened_; }

    Buffer BUFFER;
    rt::FixedString<256> FILENAMEVALUE;
    files::File* FILE = nullptr;
    ErrorClass* ERRORS = nullptr;
    rt::BYTE INITIALIZED = 0;
    rt::BYTE INUSEFILE = 0;
    rt::BYTE CREATE = 0;
    rt::SHORT LOCKRECOVER = 0;
    rt::BYTE OPENMODE = files::kDefaultOpenMode;

private:
    enum class Stage { None, Opening, Reading, Other };
    // An open that failed, until the uses it failed are over.
    struct StandingFailure {
        int code;
        std::string text;
        bool reported;
    };
    rt::BYTE fail(Stage stage, int code, std::string text);
    rt::BYTE failFromFile(Stage stage);
    rt::BYTE openFile();
    rt::BYTE read(bool forward);
    rt::BYTE report();
    void reportOnce();
    void forgetFailures() noexcept;

    std::vector<RegisteredKey> keys_;
    int opened_ = 0;
    int failedOpens_ = 0;  // Open calls that failed, not yet matched by a Close
    std::optional<StandingFailure> standing_;
    rt::SHORT recoverSent_ = 0;  // the RECOVER value the driver has, 0 when none
    Stage stage_ = Stage::None;
    int errorCode_ = files::kNoError;
    std::string errorText_;
};

}  // namespace app
