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

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/runtime/events.h"
#include "platform/runtime/types.h"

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
