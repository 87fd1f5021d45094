// The comma-separated file driver, for reading: each line of a text file is one
// record, its fields in the layout's order (a group is no field). Parsing is
// libcsv's, in its strict mode.
//
// Opening:
// - The driver string is given when the driver is made and read at every open;
//   options are "/NAME=value", names in any case. ALWAYSQUOTE=on|off is accepted
//   and concerns writing only. Any other option fails the open (kInvalidRequest).
// - The file's name is taken as given, so a relative name is relative to the
//   current folder at the moment of the open; names are case-sensitive.
// - A missing file is kFileNotFound (the driver never creates one), a folder
//   kInvalidName, an unreadable file kAccessDenied. A layout with keys is refused.
// - Share modes are advisory locks held from open to close (open file description
//   locks, so they work between threads of one process as between processes): an
//   open that denies write keeps out later opens with write access and is kept out
//   by earlier ones, and so on for read; refused opens fail with kFileLocked. Only
//   programs that take these locks are kept out.
//
// Reading: setStart(), then next() in file order. A text field gets the field's
// text cut to the field's width (never inside a UTF-8 character) and padded with
// spaces (NUL-terminated strings: with NULs). A number field reads strictly:
// blanks around, an optional sign and digits whose value the field can hold;
// anything else, an empty field included, is 0. Missing fields are blank or 0,
// extra ones are ignored. Quoting is the usual: a field may be quoted, a quote
// inside it is doubled; spaces around an unquoted field do not count. A quoted
// field ends on its line: records do not span lines.
// Line ends are LF or CR LF (a carriage return elsewhere, outside quotes, is a
// fault of the line); a UTF-8 byte-order mark at the start is dropped;
// blank lines (nothing but spaces and tabs) are skipped; the last line needs no
// line end. After the last record next() fails with kEndOfFile. A malformed line
// fails that next() with kNotDataFile and a detail that names the line and what is
// wrong; the next call reads on from the line after it. previous() and setEnd()
// followed by previous() are refused (kInvalidRequest).
//
// Writing: add, put and delete fail with kInvalidRequest and change nothing. A
// record's id is its line number. Driver commands are unknown (kUnknownCommand).
#pragma once

#include <string>
#include <string_view>

#include "platform/files/driver.h"

namespace files {

class CsvDriver final : public Driver {
public:
    explicit CsvDriver(std::string driverString = {});
    std::string_view name() const noexcept override { return "CSV"; }
    std::unique_ptr<DriverFile> attach(File& file) override;
    const std::string& driverString() const noexcept { return driverString_; }

private:
    std::string driverString_;
};

// What a driver string means: an empty text when it is sound, else what is wrong.
std::string csvOptionsProblem(std::string_view driverString);

// The bytes of `text` that fit in `width` without cutting a UTF-8 character.
std::size_t utf8Fit(std::string_view text, std::size_t width) noexcept;

}  // namespace files
