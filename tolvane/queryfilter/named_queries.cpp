// Named queries: a filter's rows kept in the INI file under a name, listed per host
// application and procedure, and the two dialogs that ask for a name and offer the
// saved ones. The INI layout is the filter list's storage format:
//   [A_P_QUERIES]  ENTRIES = entries ever added; ENTRY_n = the n-th name, empty when
//                  deleted (entries are never renumbered)
//   [A_P_N]        Entries = rows; ENTRY_i = row i as IniClass stores a queue's rows
// with A the application, P the procedure and N the query name, each clipped.
//
// Every operation reads the file as it is on disk and writes at most once, under the
// file's lock (IniClass::Edit): nothing is cached between calls, and filter lists or
// programs saving at once lose no entry. Decided here:
// - A name may not be "QUERIES" in any case (the list section's) nor hold ",", "]" or
//   a control character, nor begin with a blank: it would not read back, or would
//   name another section. A name equal to a listed one but for case is listed
//   (sections ignore case).
// - Rows that could not read back as they are refuse the save before the name is
//   asked for (IniClass::FirstUnwritableRow), and nothing is written.
// - A count that is not a whole number reads as 0; only the numbered keys a section
//   holds are visited. A new list entry takes the number after the highest, by the
//   count or by the entries present, so a damaged count never overwrites a name.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/classes/ini_class.h"
#include "platform/runtime/display.h"
#include "platform/runtime/text.h"
#include "platform/runtime/window.h"
#include "tolvane/queryfilter/cfilterlist.h"
#include "tolvane/queryfilter/cfilterlist_rsc.h"

namespace {

using rt::LONG;
using namespace queryfilter;

#pragma pack(push, 1)
// SavedQueryQ: the names "Query List" offers, with the list entry each came from.
struct SavedQueryQueue {
    rt::FixedString<50> Name;
    LONG EntryID;
};
// ExistingNameQ: the names a new one may not repeat.
struct ExistingNameQueue {
    rt::FixedString<50> Name;
};
#pragma pack(pop)

inline constexpr rt::FieldDesc kSavedQueryFields[] = {
    rt::fieldOf<rt::FixedString<50>>("Name", offsetof(SavedQueryQueue, Name)),
    rt::fieldOf<LONG>("EntryID", offsetof(SavedQueryQueue, EntryID)),
};
[[maybe_unused]] rt::FieldTable recordFields(const SavedQueryQueue*) {
    return kSavedQueryFields;
}
inline constexpr rt::FieldDesc kExistingNameFields[] = {
    rt::fieldOf<rt::FixedString<50>>("Name", offsetof(ExistingNameQueue, Name)),
};
[[maybe_unused]] rt::FieldTable recordFields(const ExistingNameQueue*) {
    return kExistingNameFields;
}

constexpr std::string_view kCaptionError = "Error!";
constexpr std::string_view kMsgNotTerminated = "Query is not terminated by 'DONE' or '...) DONE'";
constexpr std::string_view kMsgNameExists = "This Query name already exists!";
constexpr std::string_view kMsgNameUnusable = "This Query name cannot be used!";
constexpr std::string_view kMsgConfirm = "Please confirm!";
constexpr std::string_view kCaptionConfirm = "Ok to delete this query?";

constexpr std::string_view kCountKey = "ENTRIES";
constexpr std::string_view kEntryKey = "ENTRY_";

std::string entryKey(std::int64_t n) {
    return std::string(kEntryKey) + std::to_string(n);
}

bool isControl(char c) {
    return static_cast<unsigned char>(c) < 32 || c == 127;
}

// A name that could not be stored and read back as the same query.
bool unusableName(std::string_view name) {
    return rt::equalNoCase(name, "QUERIES") || name.find_first_of(",]") != name.npos ||
           name.front() == ' ' || std::any_of(name.begin(), name.end(), isControl);
}

// The names of the list section, each once per non-blank entry, in entry order:
// the value up to its first comma, cut to 50.
template <class Add>
void forEachListedName(const app::IniEdit& e, const std::string& list, Add add) {
    const std::int64_t count = e.FetchCount(list, kCountKey);
    for (const std::int64_t n : e.Numbered(list, kEntryKey, count)) {
        rt::FixedString<50> name;
        name = e.FetchField(list, entryKey(n), 1);
        if (!rt::isBlank(name.view())) add(name, n);
    }
}

// Empties a query section's rows up to its count, then sets its count.
void emptyRows(app::IniEdit& e, const std::string& section, std::int64_t count,
               std::string_view newCount) {
    for (const std::int64_t i : e.Numbered(section, kEntryKey, count)) {
        e.Update(section, entryKey(i), "");
    }
    e.Update(section, kCountKey, newCount);
}

std::string listSection(const CFilterList& f) {
    return f.AppName.str() + "_" + f.ProcName.str() + "_QUERIES";
}
std::string querySection(const CFilterList& f, std::string_view name) {
    return f.AppName.str() + "_" + f.ProcName.str() + "_" + std::string(rt::clip(name));
}

}  // namespace

void CFilterList::Save() {
    if (FilterQ->records() == 0) {
        CurrentQuery.clear();
        return;
    }
    FilterQ->get(FilterQ->records());
    if (rt::upper(FilterQ->buffer.Connection.clipped()).find("DONE") == std::string::npos) {
        rt::message(kMsgNotTerminated, kCaptionError, rt::kButtonOk);
        return;
    }
    if (const LONG bad = app::IniClass::FirstUnwritableRow(*FilterQ)) {
        rt::message("Query row " + std::to_string(bad) + " cannot be saved!", kCaptionError,
                    rt::kButtonOk);
        return;
    }
    if (rt::isBlank(CurrentQuery.view())) AskQueryName();
    if (rt::isBlank(CurrentQuery.view()) || !INIMgr) return;

    const std::string list = listSection(*this);
    const std::string section = querySection(*this, CurrentQuery.view());
    const std::string name = CurrentQuery.str();
    INIMgr->Edit([&](app::IniEdit& e) {
        const std::int64_t rows = e.FetchCount(section, kCountKey);
        if (rows != 0) {
            emptyRows(e, section, rows, "0");
        } else {
            // A new query: its list entry, numbered after the highest.
            std::int64_t last = e.FetchCount(list, kCountKey);
            const auto present = e.Numbered(list, kEntryKey, INT64_MAX);
            if (!present.empty()) last = std::max(last, present.back());
            if (last == INT64_MAX) return;
            e.Update(list, kCountKey, std::to_string(last + 1));
            e.Update(list, entryKey(last + 1), name);
        }
        e.UpdateQ(section, *FilterQ);
    });
}

void CFilterList::SaveAs() {
    if (FilterQ->records() == 0) return;
    // Asked with no name, so that only Ok with a new name leaves one: the close box,
    // like Cancel, then saves nothing.
    const rt::FixedString<50> former = CurrentQuery;
    CurrentQuery.clear();
    AskQueryName();
    if (rt::isBlank(CurrentQuery.view())) {
        CurrentQuery = former;
        return;
    }
    Save();
}

void CFilterList::AskQueryName() {
    rt::Queue<ExistingNameQueue> existing;
    if (INIMgr) {
        const std::string list = listSection(*this);
        INIMgr->Edit([&](app::IniEdit& e) {
            forEachListedName(e, list, [&](const rt::FixedString<50>& name, std::int64_t) {
                existing.buffer.Name = name;
                existing.add();
            });
        });
    }
    rt::FixedString<50> entered;
    const rt::WindowHandle w =
        rt::openWindow(kResource, kQueryNameWindow, rt::Bindings().use(kNameEntry, entered));
    rt::runEventLoop(w, [&](const rt::Event& ev) {
        if (ev.number != rt::kEventAccepted) return rt::LoopAction::Continue;
        if (ev.control == kNameCancel) {
            CurrentQuery.clear();
            return rt::LoopAction::Break;
        }
        if (ev.control != kNameOk) return rt::LoopAction::Continue;
        const std::string_view name = entered.clipped();
        std::string_view refusal;
        if (!name.empty() && unusableName(name)) {
            refusal = kMsgNameUnusable;
        } else {
            for (LONG n = 1; n <= existing.records() && refusal.empty(); ++n) {
                if (rt::equalNoCase(existing.row(n).Name.clipped(), name)) refusal = kMsgNameExists;
            }
        }
        if (!refusal.empty()) {
            rt::message(refusal, kCaptionError, rt::kButtonOk);
            rt::setFocus(w, kNameEntry);
            return rt::LoopAction::Continue;
        }
        CurrentQuery = name;
        return rt::LoopAction::Break;
    });
    rt::closeWindow(w);
    existing.free();
}

rt::LONG CFilterList::Load() {
    rt::Queue<SavedQueryQueue> saved;
    const std::string list = listSection(*this);
    if (INIMgr) {
        INIMgr->Edit([&](app::IniEdit& e) {
            forEachListedName(e, list, [&](const rt::FixedString<50>& name, std::int64_t n) {
                if (n > rt::LONG_MAXVAL) return;  // no EntryID can name it
                saved.buffer.Name = name;
                saved.buffer.EntryID = static_cast<LONG>(n);
                saved.add();
            });
        });
    }
    if (saved.records() == 0) return 0;

    const rt::WindowHandle w =
        rt::openWindow(kResource, kQueryListWindow, rt::Bindings().use(kListNames, saved));
    // The selected row of the list into the buffer; false when there is none.
    auto selected = [&] {
        const LONG row = rt::getPropertyLong(w, kListNames, rt::prop::kSelected);
        return row > 0 && saved.get(row);
    };
    rt::runEventLoop(w, [&](const rt::Event& ev) {
        if (ev.number == rt::kEventPreAlertKey && ev.control == kListNames) {
            return rt::LoopAction::Cycle;
        }
        if (ev.number != rt::kEventAccepted) return rt::LoopAction::Continue;
        const bool doubleClick = ev.control == kListNames && ev.keyCode == rt::kKeyMouseLeft2;
        if (ev.control == kListSelect || doubleClick) {
            if (!selected()) return rt::LoopAction::Continue;
            FilterQ->free();
            INIMgr->FetchQ(querySection(*this, saved.buffer.Name.view()), *FilterQ);
            CurrentQuery = saved.buffer.Name;
            return rt::LoopAction::Break;
        }
        if (ev.control == kListDelete) {
            if (rt::message(kMsgConfirm, kCaptionConfirm, rt::kButtonYes + rt::kButtonNo) !=
                    rt::kButtonYes ||
                !selected()) {
                return rt::LoopAction::Continue;
            }
            const std::string section = querySection(*this, saved.buffer.Name.view());
            const LONG id = saved.buffer.EntryID;
            INIMgr->Edit([&](app::IniEdit& e) {
                e.Update(list, entryKey(id), "");
                const std::int64_t rows = e.FetchCount(section, kCountKey);
                if (rows != 0) emptyRows(e, section, rows, "");
            });
            saved.del();
            rt::setEnabled(w, kListDelete, saved.records() > 0);
            rt::redisplay(w);
            return rt::LoopAction::Continue;
        }
        if (ev.control == kListCancel) return rt::LoopAction::Break;
        return rt::LoopAction::Continue;
    });
    rt::closeWindow(w);
    saved.free();
    return 0;
}
