// The file driver interface: what a driver offers the file layer (file.h).
//
// A Driver makes one DriverFile for each File bound to it. The DriverFile lives
// from the binding to the File's end or next binding, open or closed; it reads
// the File's name, layout and keys when it opens. Through it the file layer opens,
// creates and closes the data file, reads and writes records by record id, counts
// them, runs driver commands, and makes cursors that walk one order.
//
// Contract of every operation:
// - The record buffer is written only on success, and then only the bytes of the
//   layout's fields (other bytes of the buffer stay as they were).
// - A failed write leaves the data file as it was before the operation.
// - Failures come back as a Status with a file-layer code and the driver's detail;
//   nothing throws across this interface.
// - Operations other than open, create, close and command need an open file; the
//   file layer checks that before it calls them.
// The file layer guarantees that cursors die before their DriverFile closes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/files/file.h"

namespace files {

// A walk over one order of a file: a key's order (then record id among equal key
// values), or record order. Positions outside the order: before the first record
// (start) and after the last (end). A new cursor stands at the start.
class DriverCursor {
public:
    virtual ~DriverCursor() = default;
    virtual void toStart() noexcept = 0;
    virtual void toEnd() noexcept = 0;
    // Reads the record after (forward) or before the position into `record` and
    // moves there. At the last record of that direction: kEndOfFile, and the
    // cursor stands at that end. A record that cannot be read into the layout:
    // kBadValue, `record` untouched, and the cursor stands on that record, so that
    // the next step goes on past it. Other failures leave the position as it was.
    virtual Status step(bool forward, void* record, RecordId& id) = 0;
};

class DriverFile {
public:
    virtual ~DriverFile() = default;

    virtual Status open(rt::BYTE mode, bool createIfMissing) = 0;
    virtual Status create() = 0;
    virtual void close() noexcept = 0;
    virtual bool isOpen() const noexcept = 0;
    // A command such as "QUICKSCAN=on"; accepted open or closed. `answer` is the
    // driver's reply.
    virtual Status command(std::string_view command, std::string& answer) = 0;

    virtual Status count(std::int64_t& records) = 0;
    // The first record, in key order, whose value of `key` equals `record`'s.
    virtual Status get(const Key& key, void* record, RecordId& id) = 0;
    // Adds `record`; fills auto-number fields (in `record` too) when it succeeds.
    // On kDuplicateKey, `duplicated` names the key.
    virtual Status add(void* record, RecordId& id, const Key*& duplicated) = 0;
    virtual Status put(RecordId id, const void* record, const Key*& duplicated) = 0;
    virtual Status remove(RecordId id) = 0;
    // A cursor over `order` (null: record order).
    virtual std::unique_ptr<DriverCursor> cursor(const Key* order) = 0;
};

class Driver {
public:
    virtual ~Driver() = default;
    virtual std::string_view name() const noexcept = 0;
    virtual std::unique_ptr<DriverFile> attach(File& file) = 0;
};

}  // namespace files
