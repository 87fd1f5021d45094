// ZR_SYSTEM_STRING: one text value and, after a split, the lines cut from it.
//
// Edge cases decided here, once:
// - Positions are 1-based; texts are taken with their full length (trailing spaces count).
// - No value and the empty text are the same thing: every reader sees "" and 0.
// - Every change of the value releases the lines; only AssignToLine edits a line.
// - An empty search text is found nowhere: IndexOf and LastIndexOf give 0, Replace
//   changes nothing.
// - Replace resumes after the text it inserted (never searching it again) and one
//   character after the start of an occurrence that the whole-word test skipped.
// - IndexOf with a step below 1 searches with step 1.
// - Positions outside the value are clamped before any arithmetic.
// - Arguments may point into the instance's own value or lines.
// - A value longer than a LONG can count is refused with std::length_error, and the
//   instance is left as it was.
//
// The class's vtable stands for its method table (one slot, IsAlpha) and its type
// info for the type descriptor; constructing an instance clears it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/dyn_string.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/types.h"

#define SORVANE_API __attribute__((visibility("default")))
#define SORVANE_LOCAL __attribute__((visibility("hidden")))

// Row of the lines queue: one line, in a block of its own of exactly its length.
struct LinesQueue {
    rt::DynString LINE;
    std::string_view text() const noexcept { return LINE.view(); }
};

class SORVANE_API ZR_SYSTEM_STRING {
public:
    using LONG = rt::LONG;
    using BYTE = rt::BYTE;

    ZR_SYSTEM_STRING() noexcept = default;
    ZR_SYSTEM_STRING(const ZR_SYSTEM_STRING&) = delete;
    ZR_SYSTEM_STRING& operator=(const ZR_SYSTEM_STRING&) = delete;

    // Value and lifetime.
    void Assign(std::string_view text);
    std::string Get() const;
    void Append(std::string_view text);
    void AppendLine(std::string_view text);
    void AppendLine();
    void Prepend(std::string_view text);
    void InsertAt(std::string_view text, LONG position);
    void Trim();
    std::string SubString(LONG start, LONG end) const;
    void Destruct();

    // Searching and replacing.
    LONG IndexOf(std::string_view text, LONG step) const;
    LONG LastIndexOf(std::string_view text) const;
    BYTE BeginsWith(std::string_view text) const;
    BYTE EndsWith(std::string_view text) const;
    void Replace(std::string_view findText, std::string_view replacement,
                 std::optional<LONG> count = std::nullopt,
                 std::optional<LONG> wholeWord = std::nullopt);
    void ReplaceWord(std::string_view findText, std::string_view replacement,
                     std::optional<LONG> count = std::nullopt);
    // 1 when the text is not blank and every character is a letter A-Z or a-z.
    // Replace's whole-word test calls it virtually, so a subclass can redefine words.
    virtual LONG IsAlpha(std::string_view text);

    // Splitting into lines.
    void Split(std::string_view delimiter);
    void Split(const rt::QueueBase& delimiters);
    LONG Records() const;
    std::string GetLine(LONG n) const;
    void AssignToLine(std::string_view text, LONG n);
    std::string GetAllLines(std::optional<std::string_view> delimiter = std::nullopt) const;

    // Instance fields, as the type descriptor names them.
    rt::DynString VALUE;
    std::unique_ptr<rt::Queue<LinesQueue>> LINES;

protected:
    SORVANE_LOCAL LONG Length() const noexcept { return VALUE.length(); }
    SORVANE_LOCAL void DisposeValue() noexcept;
    SORVANE_LOCAL void DisposeLines() noexcept;
};
