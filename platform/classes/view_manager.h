// The view manager (ViewManager): a view over a relation's primary file, read in one
// sort order, as processes read their records.
//
// A ViewManager is initialised on a View (platform/files) and the relation manager
// of the view's file. AddSortOrder chooses the order: a key of the file, or none
// for record order. Open opens the file through its file manager (counted, on
// demand, with creation and lock recovery as the manager has them) and then the
// view; Next and Previous read the view into the file's record buffer; Close
// closes the view and matches the Open. The walk itself is the view's.
//
// Decisions:
// - Results are levels, as the file manager's: 0 a record is read; 5 (notify) the
//   end of the order, not reported; 3 (fatal) any other failure, reported through
//   the file manager (so named by its FILENAMEVALUE) before returning.
// - The sort order is applied when the view opens: an AddSortOrder while the view
//   is open takes effect at the next Open. A later AddSortOrder replaces an
//   earlier one.
// - Open matches a failed open of the file with a Close at once, as every Open of
//   a file manager is matched (the file manager reports that failure once).
// - Kill closes what Open opened and forgets the view and the relation manager.
#pragma once

#include "platform/classes/relation_manager.h"
#include "platform/files/view.h"
#include "platform/runtime/types.h"

namespace app {

class ViewManager {
public:
    ViewManager();
    virtual ~ViewManager();
    ViewManager(const ViewManager&) = delete;
    ViewManager& operator=(const ViewManager&) = delete;

    void Init(files::View& view, RelationManager& relation);
    void AddSortOrder(const files::Key& key);
    void AddSortOrder();  // record order

    virtual rt::BYTE Open();
    virtual rt::BYTE Next();
    virtual rt::BYTE Previous();
    virtual void Close();
    virtual void Kill();

    files::View* View() const noexcept { return view_; }
    RelationManager* Relation() const noexcept { return relation_; }
    const files::Key* SortOrder() const noexcept { return order_; }

private:
    rt::BYTE read(bool forward);
    rt::BYTE reportFailure(int messageId);

    files::View* view_ = nullptr;
    RelationManager* relation_ = nullptr;
    const files::Key* order_ = nullptr;
    bool opened_ = false;  // Open succeeded and Close has not run
};

}  // namespace app
