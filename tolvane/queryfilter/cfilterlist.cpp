// CFilterList: its queues and their life, the wiring to the host's list control,
// the INI manager it is given or makes, the columns, the operator and connector
// tables, and its IFilter face. Editing the rows is filter_editing.cpp's, the named
// queries named_queries.cpp's.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "platform/classes/eip_manager.h"
#include "platform/classes/field_pairs.h"
#include "platform/classes/ini_class.h"
#include "platform/runtime/text.h"
#include "platform/runtime/window.h"
#include "tolvane/queryfilter/cfilterlist.h"
#include "tolvane/queryfilter/filter_editing.h"
#include "tolvane/queryfilter/filter_text.h"

namespace {

using rt::BYTE;
using rt::LONG;

// The face a host reaches the filter list through: each operation calls the filter
// list's own slot of the same place (9 to 13).
class Face final : public IFilter {
public:
    // Only the reference is bound here, so the constructor can make the face while the filter list
    // is still being built.
    explicit Face(CFilterList& owner) noexcept : owner_(owner) {}
    void Save(std::string_view text) override { owner_.IFilterSave(text); }
    void SaveAs(std::string_view text) override { owner_.IFilterSaveAs(text); }
    void Load(std::string_view text) override { owner_.IFilterLoad(text); }
    std::string GetFilter() override { return owner_.GetFilter(); }
    void AddCol(std::string_view name, std::string_view sqlName, LONG dataType,
                std::string_view picture, BYTE caseSensitive) override {
        owner_.AddCol(name, sqlName, dataType, picture, caseSensitive);
    }

private:
    CFilterList& owner_;
};

// Reads a table's bytes front to back; every read fails once the block ends.
class TableReader {
public:
    explicit TableReader(TDefaultOpe block) noexcept : block_(block) {}
    // Gathers the bytes lowest first: 2C 01 read as two bytes gives 44 + 256 = 300. `at_` never
    // passes the block's size, so the subtraction cannot wrap. A failed read leaves `out` and the
    // position alone.
    bool number(std::size_t bytes, rt::ULONG& out) noexcept {
        if (block_.size() - at_ < bytes) return false;
        out = 0;
        for (std::size_t i = 0; i < bytes; ++i) out |= rt::ULONG{block_[at_ + i]} << (8 * i);
        at_ += bytes;
        return true;
    }
    // One length byte, then that many characters, so at most 255. The view points into the table
    // itself, nothing is copied. When the characters are cut short the length byte is already
    // consumed, so a caller has to stop at the first failure.
    bool text(std::string_view& out) noexcept {
        rt::ULONG n = 0;
        if (!number(1, n) || block_.size() - at_ < n) return false;
        out = std::string_view(reinterpret_cast<const char*>(block_.data() + at_), n);
        at_ += n;
        return true;
    }

private:
    TDefaultOpe block_;
    std::size_t at_ = 0;
};

}  // namespace

CFilterList::CFilterList()
    : ConnectOpeQ(std::make_unique<rt::Queue<ConnectOpeQueue>>()),
      ColOpeQ(std::make_unique<rt::Queue<ColOpeQueue>>()),
      ColOpeExQ(std::make_unique<rt::Queue<ColOpeExQueue>>()),
      face_(new Face(*this)) {
    // These are plain pointers to queues owned here. GenerateFilter and ParseAndReplace in the
    // base look up operators through them.
    ColOpeQRef = ColOpeQ.get();
    ColOpeExQRef = ColOpeExQ.get();
    EQ = new app::EditQueue;
    IsNew = 1;
    EIP = new app::QEIPManager;
    ColQ = std::make_unique<rt::Queue<ColQueue>>();
    EIP->EQ = EQ;
    ColEditClass = new TColEditClass;
    ColEditClass->ColQ = ColQ.get();
    ColOpeClass = new TColOpeClass;
    ColOpeClass->ColOpeQ = ColOpeQ.get();
    ColValueClass = new app::EditEntryClass;
    ConEditClass = new TConnEditClass;
    ConEditClass->ConnOpeQ = ConnectOpeQ.get();
    FPairs = new app::FieldPairsClass;
    // A second pointer to the same face, for hosts; the destructor deletes it once, through
    // `face_`.
    IFilter = face_;
}

CFilterList::~CFilterList() {
    // No handler may run on a filter list that is gone.
    queryfilter::Editing::unregisterEvents(*this);
    ConnectOpeQ->free();
    ConnectOpeQ.reset();
    ColOpeQ->free();
    ColOpeQ.reset();
    // With this null, GenerateFilter and ParseAndReplace return empty-handed instead of reaching a
    // freed queue.
    ColOpeQRef = nullptr;
    ColOpeExQ.reset();
    ColOpeExQRef = nullptr;
    EQ->free();
    delete EQ;
    EQ = nullptr;
    delete EIP;
    EIP = nullptr;
    ColEditClass->Destruct();
    delete ColEditClass;
    ColEditClass = nullptr;
    ColOpeClass->Destruct();
    delete ColOpeClass;
    ColOpeClass = nullptr;
    ConEditClass->Destruct();
    delete ConEditClass;
    ConEditClass = nullptr;
    delete ColValueClass;
    ColValueClass = nullptr;
    if (FPairs) {
        FPairs->Kill();
        delete FPairs;
        FPairs = nullptr;
    }
    ColQ->free();
    ColQ.reset();
    // A manager handed in by the caller has DisposeINI at 0 and is left to its owner.
    if (DisposeINI == 1 && INIMgr) {
        delete INIMgr;
        INIMgr = nullptr;
    }
    IFilter = nullptr;
    delete static_cast<Face*>(face_);
    face_ = nullptr;
}

// Empties the rows and the edit variables; columns and operator tables stay.
void CFilterList::Reset() {
    CFilterBase::Reset();
    ColEditVar.clear();
    ColOpeVar.clear();
    ColValueVar.clear();
    // GenerateFilter accepts DONE on the last row and nowhere else, so a fresh entry starts as the
    // row that ends the expression.
    ConEditVar = "DONE";
    CurrentQuery.clear();
}

void CFilterList::IFilterSave(std::string_view) {
    Save();
}

void CFilterList::IFilterSaveAs(std::string_view) {
    SaveAs();
}

void CFilterList::IFilterLoad(std::string_view) {
    Load();
}

// Builds the expression anew on each call, which also replaces the clipboard text when CopyToCB is
// 1. An incomplete or invalid filter gives "".
std::string CFilterList::GetFilter() {
    if (GenerateFilter() != 1) return {};
    return std::string(SQLFilterStr.view());
}

void CFilterList::AddCol(std::string_view name, std::string_view sqlName, LONG dataType,
                         std::string_view picture, BYTE caseSensitive) {
    // One more than the name for the blank put behind it: a 9-character name takes a 10-byte
    // block. Filler clips that blank off before the name enters a condition.
    const LONG length = rt::checkedLength(sqlName.size() + 1);
    // Until the row is added the block belongs to this pointer, so an exception on the way frees
    // it.
    std::unique_ptr<char[]> block(new char[static_cast<std::size_t>(length)]);
    if (!sqlName.empty()) std::memcpy(block.get(), sqlName.data(), sqlName.size());
    block[sqlName.size()] = ' ';

    ColFilterQ->buffer = ColFilterQueue{};
    ColFilterQueue& column = ColFilterQ->buffer;
    column.ColName = name;
    column.ColName_SQL.address = block.get();
    column.ColName_SQL.length = length;
    column.ColDataType = dataType;
    column.ColPicture = picture;
    column.CaseSensitive = caseSensitive;
    ColFilterQ->add();
    block.release();  // the row owns it now
    // The buffer still holds the row's address after the add. Clearing it leaves the row as the
    // holder, whose block the base destructor deletes.
    ColFilterQ->buffer.ColName_SQL = DynStringCell{};

    // The column editor works on this separate list of names. Duplicates are not checked;
    // GenerateFilter uses the first column of a name.
    ColQ->buffer.ColName = name;
    ColQ->add();
}

// UseSQL has to be set before this call, because it picks the operator tables here.
void CFilterList::Init(LONG listControl, rt::WindowHandle window) {
    ListCtrl = listControl;
    W = window;
    EIP->Q = FilterQ.get();
    FPairs->Init();
    EIP->Fields = FPairs;
    // Ties each field of the row buffer to its edit variable, in the same order as the edit
    // controls for columns 1 to 4 below.
    FPairs->AddPair(rt::FieldRef(FilterQ->buffer.Column), rt::FieldRef(ColEditVar));
    FPairs->AddPair(rt::FieldRef(FilterQ->buffer.Operator), rt::FieldRef(ColOpeVar));
    FPairs->AddPair(rt::FieldRef(FilterQ->buffer.Value), rt::FieldRef(ColValueVar));
    FPairs->AddPair(rt::FieldRef(FilterQ->buffer.Connection), rt::FieldRef(ConEditVar));
    EIP->AddControl(ColEditClass, 1, 0);
    EIP->AddControl(ColOpeClass, 2, 0);
    EIP->AddControl(ColValueClass, 3, 0);
    EIP->AddControl(ConEditClass, 4, 0);
    EIP->ListControl = ListCtrl;
    FillConnectOpe();
    if (UseSQL == 1) {
        FillColOpe(DefaultOpeSQL);
        FillColOpeEx(DefaultOpeSQLEx);
    } else {
        FillColOpe(DefaultOpeFilter);
        FillColOpeEx(DefaultOpeFilterEx);
    }
    rt::setListQueue(W, ListCtrl, *FilterQ);
    AscIndicator = "[+]";
    DescIndicator = "[-]";
}

// The caller keeps ownership, so `ini` must stay alive for as long as this list uses it.
void CFilterList::InitINI(app::IniClass& ini) {
    if (DisposeINI == 1) delete INIMgr;  // a manager of its own made earlier
    INIMgr = &ini;
    DisposeINI = 0;
}

rt::BYTE CFilterList::InitINI(std::string_view fileName, LONG storageType) {
    if (DisposeINI == 1) delete INIMgr;
    // A failed allocation gives null and a return of 0; the flag set next does no harm then, since
    // deleting null does nothing.
    INIMgr = new (std::nothrow) app::IniClass;
    DisposeINI = 1;
    if (!INIMgr) return 0;
    INIMgr->Init(fileName, storageType, 0);
    return 1;
}

void CFilterList::FillConnectOpe() {
    for (const queryfilter::Connector& c : queryfilter::kConnectors) {
        ConnectOpeQ->buffer.Operator = c.text;
        ConnectOpeQ->add();
    }
}

// The table is a two-byte row count, then per row a name, a template and a four-byte number. A row
// of "=" and "[COL] = [VAL]" takes 2 + 14 + 4 = 20 bytes. A table that ends early keeps the rows
// read so far.
void CFilterList::FillColOpe(TDefaultOpe table) {
    TableReader read(table);
    rt::ULONG rows = 0;
    if (!read.number(2, rows)) return;
    for (rt::ULONG n = 0; n < rows; ++n) {
        std::string_view name, tmpl;
        rt::ULONG unused = 0;
        // The number is not used but must be read, or the next row would start four bytes too
        // soon.
        if (!read.text(name) || !read.text(tmpl) || !read.number(4, unused)) return;
        ColOpeQ->buffer.OperatorUser = name;
        ColOpeQ->buffer.Operator = tmpl;
        rt::addByKey(*ColOpeQ, &ColOpeQueue::OperatorUser);
        // The operator with exactly this template becomes the default on a drop; if several have
        // it, the last one read wins.
        if (ColOpeQ->buffer.Operator == "[COL] = [VAL]")
            DefaultOpeOnDrop = ColOpeQ->buffer.OperatorUser;
    }
}

// Here the type number comes first and nothing follows the template. ParseAndReplace prefers these
// rows to the plain ones for date, time and text columns.
void CFilterList::FillColOpeEx(TDefaultOpe table) {
    TableReader read(table);
    rt::ULONG rows = 0;
    if (!read.number(2, rows)) return;
    for (rt::ULONG n = 0; n < rows; ++n) {
        rt::ULONG type = 0;
        std::string_view name, tmpl;
        if (!read.number(4, type) || !read.text(name) || !read.text(tmpl)) return;
        ColOpeExQ->buffer.ColDataType = static_cast<LONG>(type);
        ColOpeExQ->buffer.OperatorUser = name;
        ColOpeExQ->buffer.Operator = tmpl;
        rt::addByKey(*ColOpeExQ, &ColOpeExQueue::OperatorUser);
    }
}
