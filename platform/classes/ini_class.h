// The INI manager (IniClass): one profile file, read once at Init and written
// through on every change.
//
// Decisions:
// - Section and key names match in any case, as in Windows profile files.
// - File names: backslashes are separators, so ".\Tolvane.INI" is Tolvane.INI in
//   the current directory; a relative name is resolved against the current
//   directory at Init; an empty name means "<program name>.INI" there.
// - Values are single lines; surrounding blanks are not kept (a profile file
//   cannot hold them), so a padded fixed string reads back clipped.
// - Each change is written at once: the file as it is on disk now is read again,
//   this manager's changes are applied to it (so a change another manager made to
//   the same file survives), and the result replaces the file atomically (a
//   temporary file ".<name>.<pid>.<n>.tmp" in the same directory, flushed to disk,
//   renamed over it; a symbolic link stays and its target is replaced). A write
//   that fails is reported (once, until a write succeeds) and keeps the changes
//   pending; Update() tries again. A save that changes no byte writes nothing.
// - A save changes only the lines of the keys it writes. A key already in the
//   file gets its new value in place (its spelling, the blanks around the value
//   and its line end kept); a new key goes after the last key of its section, a
//   new section at the end of the file after a blank line, both with the line end
//   of the file's first line. Every other line stays byte for byte where it is:
//   comments, blank lines, lines that are neither a section nor a key, long lines,
//   duplicate sections and keys, a UTF-8 byte-order mark.
// - Reading follows profile-file rules: of two sections, or two keys in a section,
//   of the same name the first is read and written. A line "[name" without ']'
//   ends the section before it and opens none, and keys before the first section
//   belong to none: such keys are kept but never read or written.
// - A file that exists but cannot be read as text (it holds a NUL byte, it is not
//   a regular file, or it may not be read) is reported once per Init through the
//   message sink at the Notify level and is never written: changes then live in
//   memory only, and fetches give their defaults until then.
// - A file the user may not write is not replaced: the save is reported as above.
//   The file's mode decides, for root as for anyone, so a file made read-only
//   stays so; the same holds for a folder that may not take the temporary file.
// - A save first removes the temporary files of its file whose writer (by the pid
//   in the name) no longer runs: a save that was cut off leaves only its own.
// - Names that the file could not hold (empty, a line break, '=' in a key, ']' in
//   a section, ...) are reported the same way and change nothing.
// - Writers of one file take turns: each save holds an advisory lock (flock) on
//   the lock file ".<name>.lock" beside the file (beside its target, for a symbolic
//   link) from reading the file to renaming the new one over it, so that two
//   managers, in one process or in several, never write over each other's keys.
//   The lock file is made on first use and stays. Where it cannot be made (a folder
//   that takes no new file) a read goes on without it, and a save fails as below.
// - Edit(body) is one read-modify-write under that lock: the file is read as it is
//   on disk now (nothing of this manager's memory of it is used), body reads and
//   sets keys in any number of sections through its IniEdit, and the result is
//   written once, atomically; an edit that sets nothing, or sets only the values
//   that are there, writes nothing. Body must not call its IniClass.
// - Queues (UpdateQ, FetchQ) are stored one section each: "Entries" holds the row
//   count and "ENTRY_" i row i, for i from 1. A row is the record's fields in field
//   order, groups left out, each as text without trailing blanks, joined by ",". A
//   field is written in brackets "[" text "]" when it holds a comma or begins with
//   "[", and also when it is the first and begins with a blank, or the last and
//   ends with one, or the only one and is empty (a value loses the blanks at its
//   edges, and an empty entry is no row). Reading splits from the left: a piece
//   that begins with "[" runs to the first "]" (what follows up to the next comma is
//   dropped), any other to the next comma. Pieces past the record's fields are
//   ignored, missing ones leave their field blank. A row that cannot read back as
//   it is (a field in brackets that holds "]", or any byte below 32 or 127) is not
//   written: UpdateQ then sets nothing (FirstUnwritableRow names it first).
// - Counts (FetchCount): a value that is not a whole number, or is below 0, reads
//   as 0. Loops over numbered keys visit only the keys the section holds
//   (Numbered), so that a damaged count never makes one run long.
// - Between Kill and the next Init every operation does nothing: fetches give
//   their default, FileName gives "".
// - Window geometry: Update(section, window) saves the window's normal geometry
//   (the one it has when neither minimised nor maximised), in dialog units, as
//   XPos, YPos, Width and Height, and Maximized (1 or 0), in one write; a window
//   that is not open saves nothing. Fetch(section, window) restores them checked:
//   a value that is not a whole number, or lies outside its bound, gives way to
//   the window structure's own value (the runtime's default when the structure has
//   none); an absent key leaves the window as it is. The bounds are fixed,
//   generous for any screen (4000 dialog units are about 7000 pixels across and
//   8000 down at common dialog fonts) and keep the top-left corner at or right of
//   and below the screen's origin: 0 <= XPos, YPos <= 4000 and
//   8 <= Width, Height <= 4000. Maximized 1 maximises the window after its normal
//   geometry is set; any other value leaves it as it is.
// One instance may be shared by all threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime/events.h"
#include "platform/runtime/types.h"

namespace rt {
class QueueBase;
}

namespace app {

// Ids of the messages the INI manager shows.
inline constexpr int kMsgIniNotRead = 601;
inline constexpr int kMsgIniNotSaved = 602;
inline constexpr int kMsgIniBadName = 603;

// Keys of a saved window geometry.
inline constexpr std::string_view kIniKeyX = "XPos";
inline constexpr std::string_view kIniKeyY = "YPos";
inline constexpr std::string_view kIniKeyWidth = "Width";
inline constexpr std::string_view kIniKeyHeight = "Height";
inline constexpr std::string_view kIniKeyMaximized = "Maximized";

// Bounds of a restored window geometry, in dialog units.
inline constexpr rt::LONG kIniMaxPosition = 4000;
inline constexpr rt::LONG kIniMinSize = 8;
inline constexpr rt::LONG kIniMaxSize = 4000;

// The keys of one file inside IniClass::Edit: what is read is the file as it was
// on disk when the edit began, with the edit's own sets applied.
class IniEdit {
public:
    IniEdit(const IniEdit&) = delete;
    IniEdit& operator=(const IniEdit&) = delete;

    std::string TryFetch(std::string_view section, std::string_view key) const;
    std::string FetchField(std::string_view section, std::string_view key, rt::LONG field) const;
    // The key as a count: 0 when absent, not a whole number, or below 0.
    std::int64_t FetchCount(std::string_view section, std::string_view key) const;
    // The numbers n in 1..count of the keys prefix+n (n in decimal, no leading 0)
    // the section holds, ascending, each once.
    std::vector<std::int64_t> Numbered(std::string_view section, std::string_view prefix,
                                       std::int64_t count) const;

    // False, with a report and nothing of this edit written, for a name the file
    // cannot hold or a value holding a line break or a NUL.
    bool Update(std::string_view section, std::string_view key, std::string_view value);
    // The queue's rows as the section's "Entries" and "ENTRY_" i; false, setting
    // nothing, when a row cannot be written or the record has no field table.
    bool UpdateQ(std::string_view section, const rt::QueueBase& queue);
    // Removes every row of the queue, then appends one per non-empty entry; the
    // record must be one of values only (its buffer is written field by field).
    void FetchQ(std::string_view section, rt::QueueBase& queue) const;

    bool failed() const noexcept { return failed_; }

private:
    friend class IniClass;
    struct Impl;
    explicit IniEdit(Impl& impl) noexcept : impl_(impl) {}
    Impl& impl_;
    bool failed_ = false;
};

class IniClass {
public:
    IniClass();
    virtual ~IniClass();
    IniClass(const IniClass&) = delete;
    IniClass& operator=(const IniClass&) = delete;

    // The first option is the storage kind, kept in NVType; the second is accepted
    // and ignored.
    void Init(std::string_view fileName, rt::LONG a = 0, rt::LONG b = 0);

    std::string Fetch(std::string_view section, std::string_view key,
                      std::string_view defaultValue = {});
    std::string TryFetch(std::string_view section, std::string_view key);  // "" when absent
    // The field-th comma-separated field of the value, 1-based; "" when there is no
    // such field (field < 1 included).
    std::string FetchField(std::string_view section, std::string_view key, rt::LONG field);

    void Update(std::string_view section, std::string_view key, std::string_view value);
    void Update();  // writes pending changes, if any

    // Several keys of one section in one write.
    using Entry = std::pair<std::string_view, std::string>;
    void Update(std::string_view section, std::span<const Entry> entries);
    // A whole number in [low, high]; nullopt when absent, not a number or outside.
    std::optional<rt::LONG> FetchNumber(std::string_view section, std::string_view key,
                                        rt::LONG low, rt::LONG high);

    // One read-modify-write of the file under its lock (see above). True when the
    // file now holds the edit's result, or nothing needed writing; false when the
    // file could not be read or written, or a set was refused (nothing of the edit
    // written then). Without Init, body does not run and the result is false.
    bool Edit(const std::function<void(IniEdit&)>& body);
    // Edit with one UpdateQ or FetchQ (see above).
    bool UpdateQ(std::string_view section, const rt::QueueBase& queue);
    bool FetchQ(std::string_view section, rt::QueueBase& queue);
    // 0 when every row of the queue can be written and read back as it is; else the
    // number of the first that cannot.
    static rt::LONG FirstUnwritableRow(const rt::QueueBase& queue);

    // A window's geometry under `section` (see above).
    void Fetch(std::string_view section, rt::WindowHandle window);
    void Update(std::string_view section, rt::WindowHandle window);

    void Kill();  // forgets the file and any change not yet written
    std::string FileName() const;

    // The storage kind of the last Init: 0 is a plain INI file, the one kind built.
    // Other storage is left out, so every other value also means a plain INI file.
    rt::LONG NVType = 0;

private:
    struct State;
    // Sets the entries of one section and writes them in one save; with mutex_ held.
    void updateLocked(std::string_view section, std::span<const Entry> entries);
    void save();

    mutable std::mutex mutex_;
    std::unique_ptr<State> state_;  // null between construction or Kill and Init
};

}  // namespace app
