// The query filter list, as host programs use it: CFilterBase turns rows of column,
// operator, value and connector into one filter expression, in SQL or in the
// record-filter syntax; CFilterList keeps the rows for a list control of a host
// window, loads the operator tables of its syntax and offers the interface IFilter.
// Include this header and link libtolvane.so; these classes and the four operator
// tables are exported, all else in the library is hidden.
//
// For a host: construct a CFilterList; set UseSQL (1 SQL, any other value the
// record-filter syntax) and CopyToCB; Init with the list control and its window;
// InitINI once; set AppName and ProcName; AddCol for every column; RegisterEvents;
// read the expression through IFilter->GetFilter(). The host's list shows FilterQ
// through a format of its own and alerts the double-click, Insert and Delete.
// Everything runs on the host window's thread. Destroying the filter list takes
// its handlers off the window.
//
// Virtual operations, in slot order (their order of declaration below):
//   CFilterBase: 1 GenerateFilter, 2 GenerateSet, 3 ParseAndReplace, 4 Reset,
//     5 Save(STRING), 6 SaveAs(STRING), 7 SetCaseSensitive, 8 Load.
//   CFilterList: 1-8 those of CFilterBase, with Reset and Load its own;
//     9 IFilterSave, 10 IFilterSaveAs, 11 IFilterLoad, 12 GetFilter, 13 AddCol (the
//     five IFilter operations); 14 AskQueryName, 15 Init, 16 InitINI(IniClass),
//     17 InitINI(STRING, LONG), 18 FillConnectOpe, 19 FillColOpe, 20 FillColOpeEx,
//     21 RegisterEvents, 22 onDrop, 23 onAlertKey, 24 onPreAlertKey, 25 onAccepted,
//     26 Save, 27 SaveAs.
//   IFilter: 1 Save, 2 SaveAs, 3 Load, 4 GetFilter, 5 AddCol.
// Construction and destruction are the constructors and the virtual destructors,
// declared after the slots so that they take none of these numbers. Save(STRING)
// of CFilterBase does nothing, also in CFilterList, while IFilter's Save(STRING)
// saves: so IFilter is a face object of the filter list's own (the field IFilter),
// whose operations call slots 9 to 13.
//
// Expressions are made to be pasted into a host's query, so no value can change
// what one does and no broken filter passes for a good one. Decided here, once:
// - Conditions: each row's template is filled in one pass from left to right;
//   text put in is never read again as template text. Placeholders match in any
//   case ("[Col]" is "[COL]"); the rest of the template keeps its case.
// - Values enter as literals of their column's type. Text, date and time columns
//   (types 18, 4, 5) are quoted with "'" and have every quote doubled; nothing else
//   is escaped, so the wildcards "%", "_" and "*" in a value are kept. A bound
//   counts as quoted already only when the whole bound starts and ends with a quote
//   and every quote between stands doubled. Any other column takes only numbers:
//   an optional sign, digits, at most one decimal point, at least one digit.
// - Sets ("[MV]"): items are split at "(", ")", "," and blanks (blanks not in SQL
//   on a date or time column); a quoted item ('O''Neil') is one item, with its
//   blanks; an apostrophe inside an unquoted item belongs to it. A non-number item
//   of a plain column is left out ("1, x, 3" gives 1,3).
// - Dates and times in SQL are read by the column's picture and written by the
//   template's; a value that does not read as a date or time fails.
// - A template whose top level holds OR is put in parentheses.
// - Connectors must be one of the eight texts of FillConnectOpe, exactly (trailing
//   blanks aside); only the last row ends the filter ("DONE" or "...) DONE"); the
//   nesting starts at 1 after the opening "(", opens and closes with the
//   connectors, may not reach 0, and must be 1 after the last row.
// - GenerateFilter fails, with SQLFilterStr blank, the clipboard untouched and
//   GetFilter giving "", for: no rows; a bad connector or nesting; a value holding a
//   byte below 32; a row whose column or operator is not found; an empty condition
//   (a plain column's value or bound not a number, a range without separator, a
//   date that does not read); an empty set; text cut at a limit (a condition 1023
//   characters, a set 1024, a set item 25, the expression 1024).
// - The operator table readers stop at a row that runs past the block's end; the
//   rows before it stay.
#pragma once

#include <array>
#include <memory>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/classes/edit_class.h"
#include "platform/runtime/events.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/record_fields.h"
#include "platform/runtime/types.h"
#include "tolvane/utility/tolvane_api.h"

namespace app {
class IniClass;
class QEIPManager;
class FieldPairsClass;
}  // namespace app

namespace queryfilter {
struct Editing;  // the handlers' helpers, inside the library
}  // namespace queryfilter

// Column data types (ColDataType); every other code marks a plain, numeric column.
inline constexpr rt::LONG kColDataTypeDate = 4;
inline constexpr rt::LONG kColDataTypeTime = 5;
inline constexpr rt::LONG kColDataTypeText = 18;

// ---- queue records ------------------------------------------------------------------
// Packed, as stored records are: a number field may sit at any address, so read it
// by value (copy it) rather than binding a reference to it.

#pragma pack(push, 1)

// A dynamic string as a record holds it: the address and length of a heap block,
// or no block (null and 0). The address is pointer-sized on 64 bits (12 bytes in
// all). Copies of a record share the block; the queue row that holds it owns it.
struct DynStringCell {
    char* address = nullptr;
    rt::LONG length = 0;
    std::string_view view() const noexcept {
        return address ? std::string_view(address, static_cast<std::size_t>(length))
                       : std::string_view();
    }
};

// FilterQ: one row of the filter, in the order the user built them.
struct FilterQueue {
    rt::FixedString<25> Column;      // a column's display name
    rt::FixedString<25> Operator;    // an operator name
    rt::FixedString<128> Value;      // as typed or dropped
    rt::FixedString<25> Connection;  // a connector text
};

// ColFilterQ: one row per column the host offered, in AddCol order.
struct ColFilterQueue {
    rt::FixedString<25> ColName;  // display name
    DynStringCell ColName_SQL;    // the name in the expression; the row owns the block
    rt::LONG ColDataType;
    rt::FixedString<25> ColPicture;  // may end in a blank and "DATETIME"
    rt::BYTE CaseSensitive;          // 1: values keep their case
};

// ColQ: the column names of the column drop list.
struct ColQueue {
    rt::FixedString<25> ColName;
};

// ColOpeQ: the plain operators, in ascending OperatorUser order.
struct ColOpeQueue {
    rt::FixedString<25> OperatorUser;  // the name the user sees
    rt::FixedString<100> Operator;     // its template
};

// ColOpeExQ: the extended operators of one column type each, in ascending
// OperatorUser order.
struct ColOpeExQueue {
    rt::LONG ColDataType;
    rt::FixedString<25> OperatorUser;
    rt::FixedString<100> Operator;
};

// ConnectOpeQ: the connector texts.
struct ConnectOpeQueue {
    rt::FixedString<25> Operator;
};

#pragma pack(pop)

static_assert(sizeof(void*) == 8, "DynStringCell and ColFilterQueue below are the 64-bit ones");
static_assert(sizeof(DynStringCell) == 12);
static_assert(sizeof(FilterQueue) == 203);
static_assert(sizeof(ColFilterQueue) == 67);
static_assert(offsetof(ColFilterQueue, ColDataType) == 37);
static_assert(sizeof(ColQueue) == 25);
static_assert(sizeof(ColOpeQueue) == 125);
static_assert(sizeof(ColOpeExQueue) == 129);
static_assert(sizeof(ConnectOpeQueue) == 25);

inline constexpr rt::FieldDesc kFilterQueueFields[] = {
    rt::fieldOf<rt::FixedString<25>>("Column", offsetof(FilterQueue, Column)),
    rt::fieldOf<rt::FixedString<25>>("Operator", offsetof(FilterQueue, Operator)),
    rt::fieldOf<rt::FixedString<128>>("Value", offsetof(FilterQueue, Value)),
    rt::fieldOf<rt::FixedString<25>>("Connection", offsetof(FilterQueue, Connection)),
};
inline rt::FieldTable recordFields(const FilterQueue*) {
    return kFilterQueueFields;
}

// ColName_SQL is an address and a length, not text: the table names it as a group
// of its 12 bytes so that the fields after it keep their numbers. Read its text
// through the record (ColName_SQL.view()).
inline constexpr rt::FieldDesc kColFilterQueueFields[] = {
    rt::fieldOf<rt::FixedString<25>>("ColName", offsetof(ColFilterQueue, ColName)),
    rt::groupOf("ColName_SQL", offsetof(ColFilterQueue, ColName_SQL), sizeof(DynStringCell)),
    rt::fieldOf<rt::LONG>("ColDataType", offsetof(ColFilterQueue, ColDataType)),
    rt::fieldOf<rt::FixedString<25>>("ColPicture", offsetof(ColFilterQueue, ColPicture)),
    rt::fieldOf<rt::BYTE>("CaseSensitive", offsetof(ColFilterQueue, CaseSensitive)),
};
inline rt::FieldTable recordFields(const ColFilterQueue*) {
    return kColFilterQueueFields;
}

inline constexpr rt::FieldDesc kColQueueFields[] = {
    rt::fieldOf<rt::FixedString<25>>("ColName", offsetof(ColQueue, ColName)),
};
inline rt::FieldTable recordFields(const ColQueue*) {
    return kColQueueFields;
}

inline constexpr rt::FieldDesc kColOpeQueueFields[] = {
    rt::fieldOf<rt::FixedString<25>>("OperatorUser", offsetof(ColOpeQueue, OperatorUser)),
    rt::fieldOf<rt::FixedString<100>>("Operator", offsetof(ColOpeQueue, Operator)),
};
inline rt::FieldTable recordFields(const ColOpeQueue*) {
    return kColOpeQueueFields;
}

inline constexpr rt::FieldDesc kColOpeExQueueFields[] = {
    rt::fieldOf<rt::LONG>("ColDataType", offsetof(ColOpeExQueue, ColDataType)),
    rt::fieldOf<rt::FixedString<25>>("OperatorUser", offsetof(ColOpeExQueue, OperatorUser)),
    rt::fieldOf<rt::FixedString<100>>("Operator", offsetof(ColOpeExQueue, Operator)),
};
inline rt::FieldTable recordFields(const ColOpeExQueue*) {
    return kColOpeExQueueFields;
}

inline constexpr rt::FieldDesc kConnectOpeQueueFields[] = {
    rt::fieldOf<rt::FixedString<25>>("Operator", offsetof(ConnectOpeQueue, Operator)),
};
inline rt::FieldTable recordFields(const ConnectOpeQueue*) {
    return kConnectOpeQueueFields;
}

// ---- operator tables ----------------------------------------------------------------
// A table is a read-only block of bytes: a USHORT row count (little-endian), then
// the rows back to back. A plain row: a length byte and the operator name, a length
// byte and the template, a ULONG 0. An extended row: a ULONG column data type
// (little-endian), then the name and the template as in a plain row, no ULONG.
using TDefaultOpe = std::span<const rt::BYTE>;

TOLVANE_API extern const std::array<rt::BYTE, 758> DefaultOpeSQL;        // 22 plain rows
TOLVANE_API extern const std::array<rt::BYTE, 1972> DefaultOpeSQLEx;     // 28 extended rows
TOLVANE_API extern const std::array<rt::BYTE, 794> DefaultOpeFilter;     // 22 plain rows
TOLVANE_API extern const std::array<rt::BYTE, 1769> DefaultOpeFilterEx;  // 30 extended rows

// ---- the column editors -------------------------------------------------------------
// Drop lists over a queue of the filter list (which owns the queue): the column
// names, the operators (shown by name only) and the connectors. Each alerts only
// Shift+Tab, Enter and Esc, so Tab is no alerted key of theirs. Destruct clears the
// queue reference and destroys the control when there is one; the filter list
// calls it before releasing the editor. Inside the library: a host reaches them
// only through the filter list's fields and their virtual operations.

class TColEditClass : public app::EditDropListClass {
public:
    void CreateControl() override;
    void SetAlerts() override;
    void Destruct();
    rt::QueueBase* ColQ = nullptr;
};

class TColOpeClass : public app::EditDropListClass {
public:
    void CreateControl() override;
    void SetAlerts() override;
    void Destruct();
    rt::QueueBase* ColOpeQ = nullptr;
};

class TConnEditClass : public app::EditDropListClass {
public:
    void CreateControl() override;
    void SetAlerts() override;
    void Destruct();
    rt::QueueBase* ConnOpeQ = nullptr;
};

// ---- the classes --------------------------------------------------------------------

class TOLVANE_API CFilterBase {
public:
    using BYTE = rt::BYTE;
    using LONG = rt::LONG;

    // FilterQ and ColFilterQ new and empty; ColOpeQRef and ColOpeExQRef null.
    CFilterBase();
    CFilterBase(const CFilterBase&) = delete;
    CFilterBase& operator=(const CFilterBase&) = delete;

    // 1 when SQLFilterStr now holds a complete expression; 0, with SQLFilterStr
    // blank, otherwise (see the failures above). With CopyToCB 1, a complete
    // expression is also put on the clipboard: all 1024 characters of SQLFilterStr.
    virtual BYTE GenerateFilter();
    // The set text of `list` for a column of `dataType`: the items, quoted for types
    // 4, 5 and 18, joined by ","; "" when no item is left or a limit is passed. It
    // reads the picture of the current ColFilterQ row; `picture` (default "@d10")
    // writes the dates of a SQL set.
    virtual std::string GenerateSet(std::string_view list, LONG dataType,
                                    std::optional<std::string_view> picture = std::nullopt);
    // The condition of the current rows of FilterQ, ColFilterQ and the plain
    // operator queue; "" when the row can give none.
    virtual std::string ParseAndReplace();
    // No rows in FilterQ and its record cleared; Saved 0, IsNew 1.
    virtual void Reset();
    // Save and SaveAs do nothing here; Load does nothing and gives 0.
    virtual void Save(std::string_view text);
    virtual void SaveAs(std::string_view text);
    virtual void SetCaseSensitive(BYTE caseSensitive);
    virtual LONG Load();

    // Releases FilterQ, then ColFilterQ with every row's ColName_SQL block.
    virtual ~CFilterBase();

    std::unique_ptr<rt::Queue<FilterQueue>> FilterQ;
    std::unique_ptr<rt::Queue<ColFilterQueue>> ColFilterQ;
    rt::Queue<ColOpeQueue>* ColOpeQRef = nullptr;      // not owned
    rt::Queue<ColOpeExQueue>* ColOpeExQRef = nullptr;  // not owned
    rt::FixedString<50> UserID;
    rt::FixedString<50> AppID;
    rt::FixedString<50> ProcID;
    rt::FixedString<50> QueryName;
    BYTE Saved = 0;
    BYTE IsNew = 0;
    BYTE UseSQL = 0;
    BYTE CopyToCB = 0;
    rt::FixedString<1024> SQLFilterStr;
};

// The five operations through which a host reaches a filter list.
class TOLVANE_API IFilter {
public:
    virtual void Save(std::string_view text) = 0;
    virtual void SaveAs(std::string_view text) = 0;
    virtual void Load(std::string_view text) = 0;
    virtual std::string GetFilter() = 0;
    virtual void AddCol(std::string_view name, std::string_view sqlName, rt::LONG dataType,
                        std::string_view picture, rt::BYTE caseSensitive) = 0;

protected:
    IFilter() = default;
    IFilter(const IFilter&) = default;
    IFilter& operator=(const IFilter&) = default;
    ~IFilter() = default;  // the filter list owns its face
};

class TOLVANE_API CFilterList : public CFilterBase {
public:
    // The CFilterBase part; ConnectOpeQ, ColOpeQ (and ColOpeQRef), ColOpeExQ (and
    // ColOpeExQRef) and EQ new and empty; IsNew 1; the edit-in-place manager EIP on
    // EQ, ColQ, the three column editors on ColQ, ColOpeQ and ConnectOpeQ, the value
    // editor and the field pairs FPairs (without pairs until Init).
    CFilterList();

    // CFilterBase.Reset, then the edit variables blank but ConEditVar "DONE", and
    // CurrentQuery blank.
    void Reset() override;
    // Offers the saved names in "Query List": Select (or a double-click) loads the
    // rows of one into FilterQ as stored and makes it CurrentQuery; Delete removes
    // one after a confirmation. No window when nothing is saved. Always 0.
    LONG Load() override;
    using CFilterBase::Save;
    using CFilterBase::SaveAs;

    // The IFilter operations. The three texts are not used: they call Save(),
    // SaveAs() and Load(). GetFilter regenerates the expression: SQLFilterStr, all
    // 1024 characters, or "" when GenerateFilter fails. AddCol appends a column to
    // ColFilterQ and its name to ColQ; its expression name gets a block of its own,
    // the name and one blank.
    virtual void IFilterSave(std::string_view text);
    virtual void IFilterSaveAs(std::string_view text);
    virtual void IFilterLoad(std::string_view text);
    virtual std::string GetFilter();
    virtual void AddCol(std::string_view name, std::string_view sqlName, LONG dataType,
                        std::string_view picture, BYTE caseSensitive);

    // "Query Name": Ok with a name neither listed (in any case) nor unusable sets
    // CurrentQuery to it (blank when blank); Cancel clears CurrentQuery; the close
    // box leaves it as it was.
    virtual void AskQueryName();
    // Takes the list control and window; has EIP edit FilterQ through the four
    // pairs of the record's fields and the edit variables, with the four editors on
    // list columns 1 to 4 (EIP does not release them), in that list; fills the
    // connectors and, for UseSQL 1, the SQL operator tables, else the record-filter
    // ones; makes FilterQ the list's source queue (rt::setListQueue, which throws
    // rt::WindowError when the list's format does not fit FilterQ); sets the sort
    // indicators "[+]" and "[-]". It registers no handler and sets no alert.
    virtual void Init(LONG listControl, rt::WindowHandle window);
    // Keeps the host's INI manager, never closing or freeing it.
    virtual void InitINI(app::IniClass& ini);
    // A manager of its own on `fileName`, `storageType` its first option; 1 when it
    // was made, 0 (INIMgr null) when it could not be.
    virtual BYTE InitINI(std::string_view fileName, LONG storageType);
    // Appends the eight connector texts to ConnectOpeQ.
    virtual void FillConnectOpe();
    // Inserts a plain table's rows into ColOpeQ in ascending name order; the name of
    // a row whose template is exactly "[COL] = [VAL]" becomes DefaultOpeOnDrop.
    virtual void FillColOpe(TDefaultOpe table);
    // Inserts an extended table's rows into ColOpeExQ in ascending name order.
    virtual void FillColOpeEx(TDefaultOpe table);
    // Registers the four handlers on W, after Init and on W's thread: pre-alert-key
    // (any control), alert-key and drop (ListCtrl), accepted (any control). A
    // second call registers nothing; destruction unregisters them.
    //
    // onAlertKey, for ListCtrl: a double-click edits the selected row (on an empty
    // list it adds rows), then goes on adding rows while the last row is open, or
    // cuts the rows after an edited row given a DONE connector; Insert adds rows;
    // Delete removes the selected row, giving its DONE connector to the new last
    // row. Adding rows closes the last row ("DONE" to "AND", "...) DONE" to
    // "...) AND") and edits a new one with "DONE" until a row ends with a DONE
    // connector; a cancelled row is taken out and the filter terminated again.
    // While an edit runs, the list's keys start nothing new.
    // onDrop: "column;value" (one "[+]" and one "[-]" taken out) of a known column
    // appends the row with DefaultOpeOnDrop (or "Equal") and "DONE", closing the
    // former last row; a date or time value is formatted by the column's picture,
    // read first as "d17" or "t4" in SQL syntax. onAccepted: when the accepted
    // control is ColumnOpe, ConnectOpe or ValueEntry (0 matches none), the row is
    // stored, that column's editor control removed and the focus given to the list.
    // Double-click, Delete (of a row) and every drop clear Saved; Insert keeps it.
    // Each handler gives 0, so the event goes on to the window's own handling.
    virtual void RegisterEvents();
    virtual BYTE onDrop();
    virtual BYTE onAlertKey();
    virtual BYTE onPreAlertKey();
    virtual BYTE onAccepted();
    // Named queries, kept in INIMgr's file (see named_queries.cpp for the layout).
    // Save stores FilterQ under CurrentQuery, asking for a name when there is none;
    // an empty filter clears CurrentQuery, and an unterminated one or a row that
    // could not read back as it is is refused with a message, writing nothing.
    // SaveAs asks for a new name and saves under it; without one (Cancel, the close
    // box, a blank name) nothing is written and CurrentQuery stays. Neither sets
    // Saved.
    virtual void Save();
    virtual void SaveAs();

    ~CFilterList() override;

    ::IFilter* IFilter = nullptr;  // this filter list's face
    app::QEIPManager* EIP = nullptr;
    TColEditClass* ColEditClass = nullptr;
    TColOpeClass* ColOpeClass = nullptr;
    app::EditEntryClass* ColValueClass = nullptr;
    TConnEditClass* ConEditClass = nullptr;
    rt::FixedString<25> ColEditVar;
    rt::FixedString<25> ColOpeVar;
    rt::FixedString<128> ColValueVar;
    rt::FixedString<25> ConEditVar;
    rt::FixedString<25> DefaultOpeOnDrop;
    app::EditQueue* EQ = nullptr;  // the edit-in-place manager's control queue
    app::FieldPairsClass* FPairs = nullptr;
    app::IniClass* INIMgr = nullptr;
    BYTE DisposeINI = 0;  // 1: INIMgr is the filter list's own
    rt::FixedString<50> AppName;
    rt::FixedString<50> ProcName;
    rt::FixedString<50> CurrentQuery;
    rt::FixedString<5> AscIndicator;
    rt::FixedString<5> DescIndicator;
    LONG ListCtrl = 0;
    std::unique_ptr<rt::Queue<ColQueue>> ColQ;
    std::unique_ptr<rt::Queue<ConnectOpeQueue>> ConnectOpeQ;
    std::unique_ptr<rt::Queue<ColOpeQueue>> ColOpeQ;
    std::unique_ptr<rt::Queue<ColOpeExQueue>> ColOpeExQ;
    LONG ConnectOpe = 0;
    LONG ColumnOpe = 0;
    LONG ValueEntry = 0;
    rt::WindowHandle W = 0;

private:
    friend struct queryfilter::Editing;

    ::IFilter* face_ = nullptr;          // owned; IFilter points to it
    rt::WindowHandle registeredOn_ = 0;  // the window RegisterEvents registered on
    LONG registeredList_ = 0;            // and the list
    bool editing_ = false;               // an edit of a row runs
};
