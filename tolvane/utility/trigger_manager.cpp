// TriggerManager: the families of operation codes, the view passing-over and the
// copy of the record buffer. Registration and the order of callbacks are the file
// layer's (platform/files/file_callback.h).
#include "tolvane/utility/trigger_manager.h"

#include <string_view>

namespace {

bool isInsert(rt::LONG code) noexcept {
    return code == 1 || code == 4 || code == 51 || code == 59;
}
bool isUpdate(rt::LONG code) noexcept {
    return code == 30 || code == 54 || code == 55;
}
constexpr rt::LONG kDelete = 11;
// None of these codes is in a trigger family, so an operation that can be copied runs no Pre or
// Post trigger of its own.
bool isCopying(rt::LONG code) noexcept {
    switch (code) {
        case 15:
        case 16:
        case 17:
        case 24:
        case 31:
        case 53:
        case 66:
        case 67:
            return true;
    }
    return false;
}

// Any non-zero value counts as flagged. FunctionCalled and FunctionDone both read it, so an
// operation has to carry the same flag in both calls for viewDepth_ to balance.
bool viewFlag(const files::Params& params) noexcept {
    return params.longAt(files::kParamsViewOperation) != 0;
}

}  // namespace

TriggerManager::TriggerManager() = default;

TriggerManager::~TriggerManager() {
    if (!destructed_) Destruct();
}

void TriggerManager::Setup() {}

void TriggerManager::Setup(files::File& file, void* buffer, std::size_t length) {
    // The first file wins: a later call, even with another file, leaves FILE, BUFFER and the
    // registration alone. Destruct keeps FILE, so once a file is set this holds after Destruct
    // too.
    if (FILE) return;
    FILE = &file;
    BUFFER = {buffer, length};
    Register();
}

void TriggerManager::Construct() {
    // Dispatches to the most derived Setup(), which may fill FILE alone or register by itself;
    // Register copes with both.
    Setup();
    if (FILE) Register();
}

void TriggerManager::Destruct() {
    destructed_ = true;
    PREVIOUSBUFFER.reset();
    registration_.reset();
}

void TriggerManager::Register() {
    // Once only: a derived Setup() that calls Setup(file, buffer) has registered
    // already when Construct comes to it.
    if (registration_.active()) return;
    registration_ = FILE->addCallback(callback_);
}

rt::BYTE TriggerManager::FunctionCalled(rt::LONG code, files::Params& params, CSTRING& errorCode,
                                        CSTRING& errorText) {
    const bool flagged = viewFlag(params);
    // Flagged operations are counted even while passed over, because their FunctionDone calls
    // count down. A flagged 30 and then a flagged 16 give depth 2; the end of 16 leaves 1, the end
    // of 30 leaves 0.
    if (INVIEW == 1) {
        if (flagged) ++viewDepth_;
        return 1;
    }
    // Raised before the Pre trigger runs, so file work done inside that trigger is passed over.
    // The outermost flagged operation still gets its own Pre trigger.
    if (flagged) {
        INVIEW = 1;
        viewDepth_ = 1;
    }
    if (code == kDelete) return PreDelete(errorCode, errorText);
    if (isInsert(code))
        return PreInsert(code, params.longAt(files::kParamsRecordLength), errorCode, errorText);
    if (isUpdate(code))
        return PreUpdate(params.longAt(files::kParamsCurrentRecord),
                         params.longAt(files::kParamsRecordLength), errorCode, errorText);
    return 1;
}

rt::BYTE TriggerManager::FunctionDone(rt::LONG code, files::Params& params, CSTRING& errorCode,
                                      CSTRING& errorText) {
    if (INVIEW == 1) {
        if (!viewFlag(params)) return 1;  // nested in a view operation
        if (--viewDepth_ > 0) return 1;   // a view operation nested in another
        // The outermost view operation has ended. Control falls through, so a flagged update still
        // gets PostUpdate. This stands before the outcome check, so that a failed or refused view
        // operation lowers INVIEW as well.
        INVIEW = 0;
        viewDepth_ = 0;
    }
    // A failed or refused operation gets no Post trigger.
    if (params.longAt(files::kParamsOutcome) != 0) return 1;
    if (isInsert(code)) return PostInsert(errorCode, errorText);
    if (isUpdate(code)) return PostUpdate(errorCode, errorText);
    if (code == kDelete) return PostDelete(errorCode, errorText);
    return 1;
}

rt::BYTE TriggerManager::PreDelete(CSTRING&, CSTRING&) {
    return 1;
}
rt::BYTE TriggerManager::PostDelete(CSTRING&, CSTRING&) {
    return 1;
}
rt::BYTE TriggerManager::PreInsert(rt::LONG, rt::LONG, CSTRING&, CSTRING&) {
    return 1;
}
rt::BYTE TriggerManager::PostInsert(CSTRING&, CSTRING&) {
    return 1;
}
rt::BYTE TriggerManager::PreUpdate(rt::LONG, rt::LONG, CSTRING&, CSTRING&) {
    return 1;
}
rt::BYTE TriggerManager::PostUpdate(CSTRING&, CSTRING&) {
    return 1;
}

void TriggerManager::TakeCopy(rt::LONG code, const files::Params& params) {
    // Any value of SAVEPREVIOUSBUFFER other than 1 means no copy; an earlier copy then stays as it
    // was.
    if (!isCopying(code) || SAVEPREVIOUSBUFFER != 1) return;
    if (params.longAt(files::kParamsOutcome) != 0) return;  // nothing was read
    if (!BUFFER.address || BUFFER.length == 0) return;
    std::string_view record(static_cast<const char*>(BUFFER.address), BUFFER.length);
    // For "abc " last is 2, and substr(0, 3) gives "abc".
    const auto last = record.find_last_not_of(' ');
    // A buffer of spaces only leaves one space.
    PREVIOUSBUFFER.assign(last == std::string_view::npos ? std::string_view(" ")
                                                         : record.substr(0, last + 1));
}

rt::BYTE TriggerManager::Callback::FunctionCalled(rt::LONG code, files::Params& params,
                                                  CSTRING& errorCode, CSTRING& errorText) {
    return owner_.FunctionCalled(code, params, errorCode, errorText);
}

rt::BYTE TriggerManager::Callback::FunctionDone(rt::LONG code, files::Params& params,
                                                CSTRING& errorCode, CSTRING& errorText) {
    // The copy comes first, so an override of FunctionDone already finds the record just read in
    // PREVIOUSBUFFER.
    owner_.TakeCopy(code, params);
    return owner_.FunctionDone(code, params, errorCode, errorText);
}
