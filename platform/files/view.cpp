// Views over one file: order, position and their errors. The walk itself is the
// driver cursor's.
#include "platform/files/view.h"

#include <algorithm>

#include "platform/files/driver.h"

namespace files {

// Registers the view with its file, so the file can reach it when it closes or is destroyed; the
// destructor takes the entry out again unless `file_` is already null.
View::View(File& file) : file_(&file) {
    file.views_.push_back(this);
}

View::~View() {
    cursor_.reset();
    if (file_) std::erase(file_->views_, this);
}

// Stores the status in the view first, then passes it on to the file if there still is one. The
// result is read from `error_` because `status` has been moved from by then.
bool View::record(Status status) {
    error_ = status;
    if (file_) file_->record(std::move(status));
    return error_.code == kNoError;
}

std::string View::errorText() const {
    std::string text(errorDescription(error_.code));
    if (!error_.detail.empty()) text += " (" + error_.detail + ")";
    return text;
}

bool View::setOrder(const Key* order) {
    // The cursor is built from `order_` in open(), so a change made now would not reach a walk
    // under way.
    if (open_) return record({kAlreadyOpen, "close the view before changing its order"});
    if (order && file_ && &order->file() != file_)
        return record({kInvalidRequest, "the key belongs to another file"});
    order_ = order;
    return record({});
}

bool View::open() {
    if (!file_) return record({kNotOpen, "the view's file no longer exists"});
    file_->reported(kOpOpen, this, [&] {
        if (open_) return settle({kAlreadyOpen, {}});
        if (!file_->isOpen()) return settle({kNotOpen, {}});
        cursor_ = file_->driverFile()->cursor(order_);
        open_ = true;
        return settle({});
    });
    return error_.code == kNoError;
}

// Leaves `error_` and `order_` as they were, so a later open() walks in the same order. Without a
// file there is nothing to report to, and the view's state is simply reset.
void View::close() noexcept {
    auto shut = [&] {
        cursor_.reset();
        open_ = false;
        return kNoError;
    };
    if (file_) {
        file_->reported(kOpClose, this, shut);
    } else {
        shut();
    }
}

bool View::place(bool atEnd) {
    if (!file_) return record({kNotOpen, "the view's file no longer exists"});
    file_->reported(atEnd ? kOpSetEnd : kOpSetStart, this, [&] {
        if (!open_ || !cursor_) return settle({kNotOpen, "the view is not open"});
        if (atEnd) {
            cursor_->toEnd();
        } else {
            cursor_->toStart();
        }
        return settle({});
    });
    return error_.code == kNoError;
}

bool View::setStart() {
    return place(false);
}
bool View::setEnd() {
    return place(true);
}

bool View::step(bool forward) {
    if (!file_) return record({kNotOpen, "the view's file no longer exists"});
    file_->reported(forward ? kOpNext : kOpPrevious, this, [&] {
        if (!open_ || !cursor_) return settle({kNotOpen, "the view is not open"});
        RecordId id = 0;
        // The cursor fills the file's own buffer. `current_` moves only on success: after
        // kEndOfFile, put() and del() still have the record that was current before.
        if (settle(cursor_->step(forward, file_->buffer(), id)) == kNoError) file_->current_ = id;
        return error_.code;
    });
    return error_.code == kNoError;
}

bool View::next() {
    return step(true);
}
bool View::previous() {
    return step(false);
}

}  // namespace files
