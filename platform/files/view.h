// Views: a walk over the records of one file in one sort order.
//
// A View reads the records of its file, all fields, with no filter, in the order of
// one key (then record id among equal key values) or, with no key, in record
// order. It reads into the file's record buffer and makes the record it read the
// file's current record, so that the file's put() and del() act on it. Its
// position is its own: the file's sequential position and other views over the
// same file do not move it. How the walk is done is the driver's (a keyset walk:
// the view remembers the last record it read, so records added, changed or deleted
// meanwhile never make it skip or repeat one).
//
// Decisions:
// - open() needs the file open and places the view at the start of its order;
//   setStart() and setEnd() place it before the first or after the last record.
//   Reading past either end fails with kEndOfFile and leaves the view at that end.
// - The order may change only while the view is closed (kAlreadyOpen otherwise).
// - Closing the file closes its views; a file that dies first cuts its views
//   loose, and they then fail with kNotOpen.
// - error() describes the view's last operation; a failure is also recorded as the
//   file's last error, as any operation on the file is.
// - The file's callbacks are told of open, close, setStart, setEnd, next and
//   previous, marked as view operations (file_callback.h).
#pragma once

#include <memory>
#include <string>

#include "platform/files/file.h"

namespace files {

class View {
public:
    explicit View(File& file);
    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The key whose order the view walks; null for record order.
    bool setOrder(const Key* order);
    const Key* order() const noexcept { return order_; }
    File* file() const noexcept { return file_; }

    bool open();
    void close() noexcept;
    bool isOpen() const noexcept { return open_; }
    bool setStart();
    bool setEnd();
    bool next();
    bool previous();

    int error() const noexcept { return error_.code; }
    std::string errorText() const;

private:
    friend class File;
    bool record(Status status);
    int settle(Status status) {
        record(std::move(status));
        return error_.code;
    }
    bool place(bool atEnd);
    bool step(bool forward);

    File* file_;
    const Key* order_ = nullptr;
    bool open_ = false;
    std::unique_ptr<DriverCursor> cursor_;  // set while open and the file is open
    Status error_;
};

}  // namespace files
