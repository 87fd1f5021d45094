// ListSortClass: sorts the queue behind a list control by clicks on its column
// headers (plain: that column alone, again reversed; Ctrl: a further key or one
// reversed in place; Shift: no sort), writes indicators such as [+] or [-2] into
// the headers, keeps the selected record selected across a sort and re-sorts when
// the queue has changed. It knows the queue only as an rt::QueueBase and the list
// only through its numbered properties, so it serves any list.
//
// The object belongs to one window and is used on that window's thread. The keys a
// sort compares by are the calling thread's (SortKeysRef below), so browses sorting
// on different threads at once each use their own.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/events.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/types.h"

namespace veskel {

// Option bits of a column.
inline constexpr rt::LONG kSortNotSortable = 1;
inline constexpr rt::LONG kSortCaseSensitive = 2;
inline constexpr rt::LONG kSortAscendingOnly = 4;
inline constexpr rt::LONG kSortDescendingOnly = 8;

// One list column.
struct SortColumn {
    rt::LONG COLUMN;
    rt::FixedString<100> COLUMNWHO;
    rt::FixedString<255> HEADERTEXT;
    rt::LONG SORTOPTIONS;
    rt::LONG FIELDNO;
    rt::LONG ISASTRING;
};

// One sort key.
struct SortKey {
    rt::LONG LEVEL;
    rt::LONG COLUMN;
    rt::LONG DIRECTION;
    rt::LONG FIELDNO;
    rt::LONG SORTOPTIONS;
    rt::LONG ISASTRING;
};

// A caller's string variable: its address and length; empty when address is null.
struct StringVariable {
    char* address = nullptr;
    std::size_t length = 0;
};

// A key as a sort compares by it: its field in the record, how to compare it and
// its direction.
struct ResolvedSortKey {
    const rt::FieldDesc* field;
    bool upper;  // compare upper-cased
    rt::LONG direction;
};

// The keys and the field table the calling thread's sort compares by. SortList also
// hands the keys resolved against the table, in LEVEL order, so that a compare
// looks nothing up; without them CompareSortKeys resolves each key as it goes.
struct SortKeysTarget {
    const rt::Queue<SortKey>* keys = nullptr;
    rt::FieldTable fields;
    const std::vector<ResolvedSortKey>* resolved = nullptr;
};
// Read on every compare: the initial-exec model reaches it without a call (the
// class is linked into programs, never loaded later with dlopen).
[[gnu::tls_model("initial-exec")]] inline constinit thread_local SortKeysTarget SortKeysRef;

// The compare procedure handed to the queue sort: by the keys in SortKeysRef.
int CompareSortKeys(const void* a, const void* b);

class ListSortClass {
public:
    rt::LONG ALERTKEYSTD = 0;
    rt::LONG ALERTKEYMULTI = 0;
    rt::LONG ALERTKEYCLEAR = 0;
    rt::LONG BLOCKCOLUMNOPTIONS = 0;
    std::unique_ptr<rt::Queue<SortColumn>> COLUMNS;
    rt::FixedString<100> INITIALSORT;
    std::unique_ptr<rt::Queue<SortKey>> KEYS;
    rt::LONG LISTFEQ = 0;
    rt::QueueBase* LISTFROM = nullptr;
    rt::LONG LOCKED = 0;
    StringVariable STICKYSORT;
    rt::LONG STORECHANGES = 0;
    rt::LONG MULTIKEY = 0;
    rt::LONG PREPENDINDICATORS = 0;
    rt::LONG SHOWCURSORONSORT = 0;
    rt::LONG SORTONCHANGES = 0;

    void Construct();
    void Destruct();
    // Binds the object to list control `list` of the calling thread's current
    // window and to the queue it shows.
    void Init(rt::LONG list, rt::QueueBase& from, rt::LONG extra);
    void SetColumnOptions(std::string_view notSortable, std::string_view caseSensitive,
                          std::string_view direction, rt::BYTE flag1, rt::BYTE flag2,
                          rt::BYTE flag3);
    void ApplyInitialSort();
    std::string GetSortString();
    void ShowSortIndicators();
    void SortList();
    void TakeEvent();

private:
    void storeSticky();
    std::string indicatorHeader(const SortColumn& column, const SortKey& key) const;

    rt::WindowHandle window_ = 0;
    // The header texts this object last wrote, by column, so that Init again reads
    // a header back without its own indicator.
    std::vector<std::string> written_;
};

}  // namespace veskel
