// Brenmar's procedures Main, BuildQueue, PrintPeopleQueue and Browse2, the people
// queue they share, and the window and report structures they open.
#pragma once

#include <cstdint>

#include "platform/classes/file_manager.h"
#include "platform/files/file.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/record_fields.h"
#include "platform/runtime/types.h"

namespace brenmar {

#pragma pack(push, 1)
struct PeopleQueueRecord {
    rt::LONG KW_ID;
    rt::FixedString<30> KW_FIRSTNAME;
    rt::FixedString<30> KW_LASTNAME;
    rt::FixedString<1> KW_GENDER;
};
#pragma pack(pop)
static_assert(sizeof(PeopleQueueRecord) == 65);
rt::FieldTable recordFields(const PeopleQueueRecord*);

using PeopleQueue = rt::Queue<PeopleQueueRecord>;

// Appends the person and total rows to `queue` and sorts it by KW_ID.
void BuildQueue(PeopleQueue& queue);

// Prints the queue's rows as a report behind a progress window, then previews it.
// The queue's rows are not changed.
void PrintPeopleQueue(PeopleQueue& queue);

// Shows the queue unformatted until the user closes the window.
void Browse2(PeopleQueue& queue);

// The id of the last record of `file` in `key` order, read through `access` into
// `id`; 0 when there is none or it cannot be read (a failure that is not the end
// of the file is reported by the manager).
rt::LONG ReadLastID(app::FileManager& access, files::File& file, const files::Key& key,
                    const rt::LONG& id);

// The id of a total row: LastID plus the group's offset, clamped to a LONG.
rt::LONG TotalID(rt::LONG lastID, rt::LONG offset) noexcept;

// Closes the thread's BuildQueueView where it was bound.
void ProcedureThreadKill();

}  // namespace brenmar
