// Files and keys: declarations, the current record, the sequential position and the
// error state. Storage is the driver's; this file only sequences calls to it.
#include "platform/files/file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/files/driver.h"
#include "platform/files/view.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/text.h"

namespace files {

std::string_view errorDescription(int code) noexcept {
    switch (code) {
        case kNoError:
            return "no error";
        case kFileNotFound:
            return "the file does not exist";
        case kAccessDenied:
            return "access to the file is denied";
        case kFileLocked:
            return "the file is locked by another program";
        case kEndOfFile:
            return "there are no more records in this order";
        case kNoCurrentRecord:
            return "no record has been read";
        case kRecordNotFound:
            return "no record has this key value";
        case kNotDataFile:
            return "the file is damaged or is not a data file";
        case kNotOpen:
            return "the file is not open";
        case kNeedsRecovery:
            return "the file needs recovery by a program that may write it";
        case kDuplicateKey:
            return "the record would duplicate a unique key";
        case kInvalidName:
            return "the file name is not valid";
        case kLayoutMismatch:
            return "the file's layout differs from its record declaration";
        case kAlreadyOpen:
            return "the file is already open";
        case kFileExists:
            return "the file already exists";
        case kInvalidRequest:
            return "the request is not valid";
        case kBadValue:
            return "a value does not fit its field";
        case kUnknownCommand:
            return "the driver does not know this command";
        case kDriverFailure:
            return "the file driver failed";
        case kRefusedByCallback:
            return "refused by a file callback";
    }
    return "unknown error";
}

// Each nibble is range-checked on its own. Masking leaves the share mode in steps of 0x10, so one
// comparison covers 0x00 to 0x40. For example 0x42 splits into 0x02 and 0x40 and passes, while
// 0x03 fails on access and 0x50 on share.
bool validOpenMode(rt::BYTE mode) noexcept {
    const rt::BYTE access = mode & 0x0F;
    const rt::BYTE share = mode & 0xF0;
    return access <= kReadWrite && share <= kDenyNone;
}

std::optional<std::int64_t> numberIn(const rt::FieldDesc& field, const void* record) noexcept {
    // Number fields are copied out with memcpy because a field may lie at any offset in the
    // buffer, where a direct typed read could be misaligned. The fixed-size cases read sizeof v
    // bytes without looking at field.size; declarationProblem() refuses to open a file where the
    // two differ.
    const char* at = static_cast<const char*>(record) + field.offset;
    switch (field.kind) {
        case rt::FieldKind::Long: {
            rt::LONG v;
            std::memcpy(&v, at, sizeof v);
            return v;
        }
        case rt::FieldKind::Short: {
            rt::SHORT v;
            std::memcpy(&v, at, sizeof v);
            return v;
        }
        case rt::FieldKind::Byte: {
            rt::BYTE v;
            std::memcpy(&v, at, sizeof v);
            return v;
        }
        case rt::FieldKind::Decimal:
            return rt::decimal::unpack(reinterpret_cast<const unsigned char*>(at), field.size);
        default:
            return std::nullopt;
    }
}

// ---- Key ----------------------------------------------------------------------

Key::Key(File& file, std::string name, std::string fieldName, unsigned attributes)
    : file_(&file),
      name_(std::move(name)),
      fieldName_(std::move(fieldName)),
      attributes_(attributes),
      fieldIndex_(-1) {
    // The name is looked up once, by exact spelling, and the first match wins. A miss leaves -1
    // without reporting anything, and declarationProblem() turns that into an error at open or
    // create.
    const rt::FieldTable layout = file.layout();
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (layout[i].name == fieldName_) {
            fieldIndex_ = static_cast<int>(i);
            break;
        }
    }
}

const rt::FieldDesc* Key::field() const noexcept {
    if (fieldIndex_ < 0) return nullptr;
    // layout() returns the table by value, so this address is only good because the field
    // descriptions live outside the returned object. Keep that true if FieldTable changes.
    return &file_->layout()[static_cast<std::size_t>(fieldIndex_)];
}

bool Key::isNull(const void* record) const noexcept {
    const rt::FieldDesc* f = field();
    // A key without a field has no value to test and counts as not null.
    if (!f) return false;
    const char* at = static_cast<const char*>(record) + f->offset;
    switch (f->kind) {
        case rt::FieldKind::Fixed:
        case rt::FieldKind::Group:
            return rt::isBlank(std::string_view(at, f->size));
        case rt::FieldKind::CString:
            // Only the text before the terminator counts here, so bytes left over from a longer
            // earlier string do not make the value non-blank. Fixed and group fields are tested
            // over their full size.
            return rt::isBlank(rt::untilNul(std::string_view(at, f->size)));
        case rt::FieldKind::Long:
        case rt::FieldKind::Short:
        case rt::FieldKind::Byte:
        case rt::FieldKind::Decimal: {
            const auto n = numberIn(*f, record);
            // A decimal that cannot be unpacked gives nullopt and is not null, so damaged data is
            // not mistaken for zero.
            return n && *n == 0;
        }
    }
    return false;
}

// ---- File: declaration --------------------------------------------------------

File::File(std::string name, rt::FieldTable layout, void* buffer, std::size_t size)
    : name_(std::move(name)), layout_(layout), buffer_(buffer), size_(size) {}

File::~File() {
    closeUnreported();
    for (View* v : views_) v->file_ = nullptr;
    views_.clear();
}

Key& File::addKey(std::string name, std::string fieldName, unsigned attributes) {
    // Key's constructor is private, which rules out std::make_unique. Holding each key by pointer
    // keeps its address fixed when the vector grows, and callers' references and errorKey_ depend
    // on that.
    keys_.push_back(
        std::unique_ptr<Key>(new Key(*this, std::move(name), std::move(fieldName), attributes)));
    return *keys_.back();
}

void File::bind(Driver& driver) {
    closeUnreported();
    driver_ = &driver;
    handle_ = driver.attach(*this);
}

void File::setName(std::string name) {
    if (isOpen()) {
        record({kAlreadyOpen, "the name of an open file cannot change"});
        return;
    }
    name_ = std::move(name);
    record({});
}

std::string File::declarationProblem() const {
    if (!buffer_ || size_ == 0) return "the file has no record buffer";
    if (layout_.empty()) return "the record declares no fields";
    for (const rt::FieldDesc& f : layout_) {
        // Written as a subtraction so that a huge offset plus size cannot wrap around and pass.
        // The first test guarantees size_ - f.offset does not go below zero: with a 10-byte
        // buffer, offset 8 and size 4 gives 4 > 2 and is refused.
        if (f.offset > size_ || f.size > size_ - f.offset)
            return "field " + std::string(f.name) + " lies outside the record buffer";
        // Stays 0 for kinds without one fixed size; those check their size in their own case and
        // skip the comparison after the switch.
        std::size_t want = 0;
        switch (f.kind) {
            case rt::FieldKind::Long:
                want = sizeof(rt::LONG);
                break;
            case rt::FieldKind::Short:
                want = sizeof(rt::SHORT);
                break;
            case rt::FieldKind::Byte:
                want = sizeof(rt::BYTE);
                break;
            case rt::FieldKind::Decimal:
                if (f.size < 1 || f.size > 9)
                    return "decimal field " + std::string(f.name) + " is wider than 9 bytes";
                break;
            case rt::FieldKind::CString:
            case rt::FieldKind::Fixed:
            case rt::FieldKind::Group:
                if (f.size == 0) return "field " + std::string(f.name) + " has no bytes";
                break;
        }
        if (want && f.size != want)
            return "field " + std::string(f.name) + " has the wrong size for its type";
    }
    for (const auto& k : keys_) {
        const rt::FieldDesc* f = k->field();
        if (!f) return "key " + k->name() + " names no field of the record: " + k->fieldName();
        if (f->kind == rt::FieldKind::Group)
            return "key " + k->name() + " is on a group; keys are on single fields";
        if (k->attributes() & ~kKeyAllBits)
            return "key " + k->name() + " has unknown attribute bits";
        // unique() is false when either the duplicates or the index bit is set, so 16 alone
        // passes, while 17 (primary and duplicates) and 48 (primary and index) are refused.
        if ((k->attributes() & kKeyPrimary) && !k->unique())
            return "primary key " + k->name() + " must not allow duplicates";
        if (k->autoNumber() && f->kind != rt::FieldKind::Long && f->kind != rt::FieldKind::Short &&
            f->kind != rt::FieldKind::Byte)
            return "auto-number key " + k->name() + " must be on a LONG, SHORT or BYTE field";
        for (const auto& other : keys_) {
            if (other.get() != k.get() && other->name() == k->name())
                return "two keys are named " + k->name();
        }
    }
    return {};
}

// ---- File: callbacks ----------------------------------------------------------

FileCallbackInterface::~FileCallbackInterface() = default;

void CallbackRegistration::reset() noexcept {
    FileCallbackInterface* callback = std::exchange(callback_, nullptr);
    const std::shared_ptr<detail::CallbackList> list = list_.lock();
    list_.reset();
    if (!callback || !list) return;
    auto& entries = list->entries;
    const auto at = std::find_if(entries.begin(), entries.end(),
                                 [&](const auto& e) { return e.callback == callback; });
    if (at != entries.end() && --at->tokens == 0) entries.erase(at);
}

CallbackRegistration File::addCallback(FileCallbackInterface& callback) {
    if (!callbacks_) callbacks_ = std::make_shared<detail::CallbackList>();
    auto& entries = callbacks_->entries;
    const auto at = std::find_if(entries.begin(), entries.end(),
                                 [&](const auto& e) { return e.callback == &callback; });
    if (at != entries.end()) {
        ++at->tokens;
    } else {
        entries.push_back({&callback, callbacks_->nextSerial++, 1});
    }
    return CallbackRegistration(callbacks_, &callback);
}

namespace {

// The refusing callback's two texts as one detail: "code: text", or either alone.
std::string refusalDetail(const CallbackText& code, const CallbackText& text) {
    std::string detail(code.view());
    if (!detail.empty() && !text.view().empty()) detail += ": ";
    detail += text.view();
    return detail;
}

void clearText(CallbackText& text) noexcept {
    if (text.data[0] != '\0') text.clear();
}

}  // namespace

void File::reportedCall(rt::LONG code, View* view, int (*run)(void*), void* op) {
    // Held for the whole operation, so that the list outlives a callback that
    // drops the last other reference to it.
    const std::shared_ptr<detail::CallbackList> list = callbacks_;
    // Entries stay in serial order, so walking by serial survives callbacks that
    // add or drop registrations meanwhile: one dropped is skipped, one added
    // (a serial past `last`) is left for the next operation.
    using Entry = detail::CallbackList::Entry;
    auto after = [&list](std::uint64_t serial, std::uint64_t last) {
        for (const Entry& e : list->entries) {
            if (e.serial > last) break;
            if (e.serial > serial) return e;
        }
        return Entry{nullptr, 0, 0};
    };

    Params params;
    params.setLongAt(kParamsRecordLength, size_ > static_cast<std::size_t>(rt::LONG_MAXVAL)
                                              ? -1
                                              : static_cast<rt::LONG>(size_));
    params.setLongAt(kParamsCurrentRecord,
                     current_ > rt::LONG_MAXVAL ? -1 : static_cast<rt::LONG>(current_));
    params.setLongAt(kParamsViewOperation, view ? 1 : 0);
    CallbackText errorCode, errorText;

    const std::uint64_t registeredBefore = list->nextSerial - 1;
    std::uint64_t lastCalled = 0;
    int outcome = kNoError;
    bool refused = false;
    for (Entry e = after(0, registeredBefore); e.callback; e = after(e.serial, registeredBefore)) {
        lastCalled = e.serial;
        clearText(errorCode);
        clearText(errorText);
        params.setLongAt(kParamsOutcome, 0);
        if (!e.callback->FunctionCalled(code, params, errorCode, errorText)) {
            refused = true;
            break;
        }
    }

    if (refused) {
        Status status{kRefusedByCallback, refusalDetail(errorCode, errorText)};
        if (view) {
            view->record(std::move(status));
        } else {
            record(std::move(status));
        }
        outcome = kRefusedByCallback;
    } else {
        outcome = run(op);
    }

    // What the callbacks do on the file from here on must not change what the
    // operation reports.
    const Status status = error_;
    const Key* outcomeKey = errorKey_;
    const Status viewOutcome = view ? view->error_ : Status{};
    for (Entry e = after(0, lastCalled); e.callback; e = after(e.serial, lastCalled)) {
        clearText(errorCode);
        clearText(errorText);
        params.setLongAt(kParamsOutcome, outcome);
        e.callback->FunctionDone(code, params, errorCode, errorText);
    }
    error_ = status;
    errorKey_ = outcomeKey;
    if (view) view->error_ = viewOutcome;
}

// ---- File: use ----------------------------------------------------------------

bool File::record(Status status, const Key* key) {
    // The code must be read before the status is moved from on the next line. A key passed with
    // any other outcome is dropped, so add() and put() can hand over their key pointer without
    // testing the result first.
    errorKey_ = status.code == kDuplicateKey ? key : nullptr;
    error_ = std::move(status);
    return error_.code == kNoError;
}

std::string File::errorText() const {
    std::string text(errorDescription(error_.code));
    if (error_.code == kDuplicateKey && errorKey_) text += " (" + errorKey_->name() + ")";
    if (!error_.detail.empty()) text += " (" + error_.detail + ")";
    return text;
}

// Success leaves the previous error in place; the calling operation records its own result
// afterwards.
bool File::usable() {
    if (!isOpen()) return record({kNotOpen, {}});
    return true;
}

bool File::isOpen() const noexcept {
    return handle_ && handle_->isOpen();
}

bool File::open(rt::BYTE mode, bool createIfMissing) {
    reported(kOpOpen, nullptr, [&] {
        if (!handle_) return settle({kInvalidRequest, "the file is bound to no driver"});
        if (isOpen()) return settle({kAlreadyOpen, {}});
        if (!validOpenMode(mode)) return settle({kInvalidRequest, "unknown open mode"});
        if (std::string why = declarationProblem(); !why.empty())
            return settle({kInvalidRequest, std::move(why)});
        current_ = 0;
        return settle(handle_->open(mode, createIfMissing));
    });
    return ok();
}

bool File::create() {
    reported(kOpCreate, nullptr, [&] {
        if (!handle_) return settle({kInvalidRequest, "the file is bound to no driver"});
        if (isOpen()) return settle({kAlreadyOpen, {}});
        if (std::string why = declarationProblem(); !why.empty())
            return settle({kInvalidRequest, std::move(why)});
        return settle(handle_->create());
    });
    return ok();
}

void File::dropCursors() noexcept {
    cursor_.reset();
    for (View* v : views_) v->cursor_.reset();
}

void File::close() noexcept {
    reported(kOpClose, nullptr, [&] {
        closeUnreported();
        return kNoError;
    });
}

void File::closeUnreported() noexcept {
    dropCursors();
    for (View* v : views_) v->open_ = false;
    current_ = 0;
    if (handle_) handle_->close();
}

bool File::positionAt(const Key* order, bool atEnd) {
    reported(atEnd ? kOpSetEnd : kOpSetStart, nullptr, [&] {
        if (!usable()) return error_.code;
        if (order && &order->file() != this)
            return settle({kInvalidRequest, "the key belongs to another file"});
        cursor_ = handle_->cursor(order);
        if (atEnd) cursor_->toEnd();
        return settle({});
    });
    return ok();
}

bool File::setStart(const Key& order) {
    return positionAt(&order, false);
}
bool File::setStart() {
    return positionAt(nullptr, false);
}
bool File::setEnd(const Key& order) {
    return positionAt(&order, true);
}
bool File::setEnd() {
    return positionAt(nullptr, true);
}

bool File::step(bool forward) {
    reported(forward ? kOpNext : kOpPrevious, nullptr, [&] {
        if (!usable()) return error_.code;
        if (!cursor_)
            return settle({kInvalidRequest, "set the file to the start or end of an order first"});
        RecordId id = 0;
        if (settle(cursor_->step(forward, buffer_, id)) == kNoError) current_ = id;
        return error_.code;
    });
    return ok();
}

bool File::next() {
    return step(true);
}
bool File::previous() {
    return step(false);
}

bool File::get(const Key& key) {
    reported(kOpGet, nullptr, [&] {
        if (!usable()) return error_.code;
        if (&key.file() != this)
            return settle({kInvalidRequest, "the key belongs to another file"});
        // A null value is in no optional key, so nothing can match it.
        if (key.optional() && key.isNull(buffer_)) return settle({kRecordNotFound, {}});
        RecordId id = 0;
        if (settle(handle_->get(key, buffer_, id)) == kNoError) current_ = id;
        return error_.code;
    });
    return ok();
}

bool File::add() {
    reported(kOpAdd, nullptr, [&] {
        if (!usable()) return error_.code;
        RecordId id = 0;
        const Key* duplicated = nullptr;
        Status s = handle_->add(buffer_, id, duplicated);
        if (settle(std::move(s), duplicated) == kNoError) current_ = id;
        return error_.code;
    });
    return ok();
}

bool File::put() {
    reported(kOpPut, nullptr, [&] {
        if (!usable()) return error_.code;
        if (current_ == 0) return settle({kNoCurrentRecord, {}});
        const Key* duplicated = nullptr;
        Status s = handle_->put(current_, buffer_, duplicated);
        return settle(std::move(s), duplicated);
    });
    return ok();
}

bool File::del() {
    reported(kOpDelete, nullptr, [&] {
        if (!usable()) return error_.code;
        if (current_ == 0) return settle({kNoCurrentRecord, {}});
        if (settle(handle_->remove(current_)) == kNoError) current_ = 0;
        return error_.code;
    });
    return ok();
}

std::int64_t File::records() {
    std::int64_t n = -1;
    reported(kOpRecords, nullptr, [&] {
        if (!usable()) return error_.code;
        std::int64_t counted = 0;
        if (settle(handle_->count(counted)) == kNoError) n = counted;
        return error_.code;
    });
    return ok() ? n : -1;
}

std::string File::send(std::string_view command) {
    std::string answer;
    reported(kOpSend, nullptr, [&] {
        if (!handle_) return settle({kInvalidRequest, "the file is bound to no driver"});
        return settle(handle_->command(command, answer));
    });
    return answer;
}

}  // namespace files
