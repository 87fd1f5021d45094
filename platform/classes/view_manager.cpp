// The view manager: opens its file and view, reads in its sort order, reports
// failures through the file manager.
#include "platform/classes/view_manager.h"

namespace app {
namespace {

constexpr rt::BYTE kDone = static_cast<rt::BYTE>(Level::Benign);
constexpr rt::BYTE kNotify = static_cast<rt::BYTE>(Level::Notify);
constexpr rt::BYTE kFailed = static_cast<rt::BYTE>(Level::Fatal);

}  // namespace

ViewManager::ViewManager() = default;
ViewManager::~ViewManager() = default;

// Call this only while closed: clearing opened_ on an open manager would drop the Close still owed
// to the file manager.
void ViewManager::Init(files::View& view, RelationManager& relation) {
    view_ = &view;
    relation_ = &relation;
    order_ = nullptr;
    opened_ = false;
}

void ViewManager::AddSortOrder(const files::Key& key) {
    order_ = &key;
}

void ViewManager::AddSortOrder() {
    order_ = nullptr;
}

// Callers check view_ first, since it is dereferenced here unchecked. The view's error goes to the
// file manager before Throw, and the result is 3 whether or not there was a manager to report
// through.
rt::BYTE ViewManager::reportFailure(int messageId) {
    FileManager* fm = relation_ ? relation_->Me() : nullptr;
    if (!fm) return kFailed;
    fm->SetError(view_->error(), view_->errorText());
    fm->Throw(messageId);
    return kFailed;
}

rt::BYTE ViewManager::Open() {
    FileManager* fm = relation_ ? relation_->Me() : nullptr;
    if (!view_ || !fm) return kFailed;
    // A repeated Open does not open the file again, so one Close balances it.
    if (opened_) return kDone;
    const rt::BYTE level = fm->Open();  // reports its own failure
    if (level != kDone) {
        fm->Close();  // matches the failed Open, as every Open is matched
        return level;
    }
    view_->close();
    if (!view_->setOrder(order_) || !view_->open()) {
        // opened_ is still false here, so a later Close would return early and leave the file's
        // Open unmatched.
        fm->Close();
        return reportFailure(kMsgFileError);
    }
    opened_ = true;
    return kDone;
}

rt::BYTE ViewManager::read(bool forward) {
    if (!view_) return kFailed;
    if (forward ? view_->next() : view_->previous()) return kDone;
    // A false read means either the end or a failure; only the view's error code tells them apart.
    if (view_->error() == files::kEndOfFile) return kNotify;
    return reportFailure(kMsgFileReadFailed);
}

rt::BYTE ViewManager::Next() {
    return read(true);
}

rt::BYTE ViewManager::Previous() {
    return read(false);
}

void ViewManager::Close() {
    if (!opened_) return;
    opened_ = false;
    if (view_) view_->close();
    if (FileManager* fm = relation_ ? relation_->Me() : nullptr) fm->Close();
}

void ViewManager::Kill() {
    // Must run before the pointers are cleared, because Close reaches the view and file manager
    // through them.
    Close();
    view_ = nullptr;
    relation_ = nullptr;
    order_ = nullptr;
}

}  // namespace app
