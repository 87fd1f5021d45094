// The error manager (ErrorClass) and the error status it records into
// (ErrorStatusClass).
//
// ErrorClass owns a numbered message table, the placeholder values and, per thread,
// the stack of procedure names. It formats a message from the table, records it in
// the status and, by level, shows it through the message sink (message_sink.h) and
// ends the program. How a message is shown is the sink's business.
//
// Decisions:
// - Placeholders are %File, %ErrorText, %Message and %Field, in the title and in
//   the text. A placeholder is '%' followed by a run of ASCII letters that names
//   one of the four, in any case ("%file" too); any other run ("%Files", "%Name")
//   stays as it is. Substitution is one pass: a value is never scanned again, so a
//   value holding "%File" is shown as written.
// - Levels: every message is recorded in the status (its id and formatted text).
//   Benign is not shown. Notify is shown. Fatal is shown and then raised as
//   runtime error <id> with the formatted text (rt::raiseRuntimeError); a level
//   outside the three counts as Notify.
// - An id that is not in the table is shown at the Notify level with a message
//   that names the id.
// - What a thread sets (procedure names, placeholder values) belongs to that thread
//   and to this manager alone: threads that share a module-wide manager never see
//   each other's, and two managers never share them. They are dropped when the
//   manager dies or the thread ends.
// - The status given to Init(status) is referred to, not copied: it must outlive
//   the manager (or a later Init). A manager that cannot promise that uses Init(),
//   which records into a status the manager owns; so does a manager never Init'ed.
// All operations may be called from any thread.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "platform/classes/message_sink.h"

namespace app {

// Ids of the default table.
inline constexpr int kMsgNoRecords = 25;
inline constexpr int kMsgProcedureNotDefined = 27;

struct ErrorEntry {
    int id;
    Level level;
    std::string_view title;
    std::string_view text;
};

// The last error an error manager recorded.
class ErrorStatusClass {
public:
    ErrorStatusClass();
    virtual ~ErrorStatusClass();
    ErrorStatusClass(const ErrorStatusClass&) = delete;
    ErrorStatusClass& operator=(const ErrorStatusClass&) = delete;

    int LastCode() const;          // 0 until an error is recorded
    std::string LastText() const;  // the formatted text of that error
    void Record(int code, std::string_view text);

private:
    mutable std::mutex mutex_;
    int code_ = 0;
    std::string text_;
};

class ErrorClass {
public:
    ErrorClass();
    virtual ~ErrorClass();
    ErrorClass(const ErrorClass&) = delete;
    ErrorClass& operator=(const ErrorClass&) = delete;

    void Init(ErrorStatusClass& status);  // `status` must outlive this manager
    void Init();                          // records into the manager's own status

    Level ThrowMessage(int id, std::string_view message);  // sets %Message, then Throw
    Level Throw(int id);
    Level ThrowFile(int id, std::string_view file);  // sets %File, then Throw

    void SetFile(std::string_view file);
    void SetField(std::string_view field);
    void SetErrorText(std::string_view text);

    void SetProcedureName(std::string_view name);  // push
    void SetProcedureName();                       // pop; nothing on an empty stack
    std::string GetProcedureName() const;          // top, "" when empty
    std::size_t ProcedureDepth() const;

    // Adds entries to the table; an entry with an id already there replaces it.
    // The texts are copied.
    void AddErrors(std::span<const ErrorEntry> entries);

private:
    struct Entry {
        Level level;
        std::string title;
        std::string text;
    };

    mutable std::mutex mutex_;  // guards table_ and status_
    std::map<int, Entry> table_;
    ErrorStatusClass ownStatus_;
    ErrorStatusClass* status_;
};

}  // namespace app
