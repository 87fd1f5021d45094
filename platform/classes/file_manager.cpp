// The file manager: registration, opening on demand with lock recovery, reading,
// and the reports that name the file.
#include "platform/classes/file_manager.h"

#include <array>

namespace app {
namespace {

// Wraps one file so that opens and reads return a level, and a failure is remembered with its
// stage, code and text. Opens and reads pass through the virtual UseFile, which opens the file by
// way of openFile when needed. Open, Next and Previous hand a failed result to reportOnce, and
// report picks the message from stage_. These steps share the failure fields, so a failure must be
// recorded before it is reported.
constexpr rt::BYTE kDone = static_cast<rt::BYTE>(Level::Benign);
constexpr rt::BYTE kNotify = static_cast<rt::BYTE>(Level::Notify);
constexpr rt::BYTE kFailed = static_cast<rt::BYTE>(Level::Fatal);

constexpr std::array<ErrorEntry, 4> kFileMessages{{
    {kMsgFileOpenFailed, Level::Notify, "File Not Opened",
     "%File could not be opened: %ErrorText."},
    {kMsgFileLocked, Level::Notify, "File In Use",
     "%File is in use by another program and stayed locked; try again when that program is done "
     "with it."},
    {kMsgFileReadFailed, Level::Notify, "File Not Read", "%File could not be read: %ErrorText."},
    {kMsgFileError, Level::Notify, "File Error", "Error accessing %File: %ErrorText."},
}};

}  // namespace

FileManager::FileManager() = default;
FileManager::~FileManager() = default;

// Leaves FILE, ERRORS, the settings and the keys alone, so an override can set them before calling
// this.
void FileManager::Init() {
    opened_ = 0;
    forgetFailures();
    stage_ = Stage::None;
    errorCode_ = files::kNoError;
    errorText_.clear();
}

void FileManager::Init(files::File& file, ErrorClass& errors) {
    FILE = &file;
    SetErrors(errors);
    errors.AddErrors(kFileMessages);
    CREATE = 0;
    LOCKRECOVER = 0;
    OPENMODE = files::kDefaultOpenMode;
    // The keys belong to the caller and outlive their registration. Auto-numbering is switched off
    // before the list is cleared, because the list is what tells which keys were registered.
    for (const RegisteredKey& k : keys_) k.key->setAutoNumber(false);
    keys_.clear();
    forgetFailures();
    INITIALIZED = 1;
}

void FileManager::forgetFailures() noexcept {
    failedOpens_ = 0;
    standing_.reset();
}

void FileManager::SetErrors(ErrorClass& errors) {
    ERRORS = &errors;
}

void FileManager::AddKey(files::Key& key, std::string_view description, rt::BYTE autoNumber) {
    // A key of another file is reported and not registered; with FILE still null the check is
    // skipped.
    if (FILE && &key.file() != FILE) {
        fail(Stage::Other, files::kInvalidRequest,
             "key " + key.name() + " is not a key of this file");
        report();
        return;
    }
    key.setAutoNumber(autoNumber != 0);
    for (RegisteredKey& k : keys_) {
        // Keys are matched by address, and a repeated one keeps its place in Keys().
        if (k.key == &key) {
            k.description.assign(description);
            k.autoNumber = autoNumber != 0;
            return;
        }
    }
    keys_.push_back({&key, std::string(description), autoNumber != 0});
}

void FileManager::Kill() {
    // Closes the file whatever the count: after two unmatched Opens it still closes here, and a
    // late Close finds opened_ at 0 and returns 5.
    if (FILE) FILE->close();
    for (const RegisteredKey& k : keys_) k.key->setAutoNumber(false);
    keys_.clear();
    opened_ = 0;
    forgetFailures();
    recoverSent_ = 0;
    INITIALIZED = 0;
}

std::string FileManager::GetName() const {
    const std::string name = FILENAMEVALUE.str();
    if (!name.empty() || !FILE) return name;
    return FILE->name();
}

rt::BYTE FileManager::fail(Stage stage, int code, std::string text) {
    stage_ = stage;
    errorCode_ = code;
    errorText_ = std::move(text);
    return kFailed;
}

rt::BYTE FileManager::failFromFile(Stage stage) {
    return fail(stage, FILE->error(), FILE->errorText());
}

void FileManager::SetError(int code, std::string_view text) {
    fail(Stage::Other, code, std::string(text));
}

rt::BYTE FileManager::Throw(int id) {
    // With no error manager nothing is shown, but the caller still gets a failure.
    if (!ERRORS) return kFailed;
    ERRORS->SetErrorText(errorText_);
    return static_cast<rt::BYTE>(ERRORS->ThrowFile(id, GetName()));
}

rt::BYTE FileManager::report() {
    switch (stage_) {
        case Stage::Opening:
            Throw(errorCode_ == files::kFileLocked ? kMsgFileLocked : kMsgFileOpenFailed);
            break;
        case Stage::Reading:
            Throw(kMsgFileReadFailed);
            break;
        case Stage::None:
        case Stage::Other:
            Throw(kMsgFileError);
            break;
    }
    return kFailed;
}

// The standing open failure is reported by whichever use meets it first; any
// other failure each time.
void FileManager::reportOnce() {
    if (stage_ == Stage::Opening && standing_) {
        if (standing_->reported) return;
        standing_->reported = true;
    }
    report();
}

// ---- use and opening ----------------------------------------------------------

rt::BYTE FileManager::UseFile(rt::BYTE useType) {
    (void)useType;  // every use needs the file open; the type is for overrides
    INUSEFILE = 0;
    // This failure and the next create no standing failure, so reportOnce does not hold back their
    // repeats.
    if (!INITIALIZED)
        return fail(Stage::Opening, files::kInvalidRequest, "the file manager is not initialised");
    if (!FILE) return fail(Stage::Opening, files::kInvalidRequest, "the file manager has no file");
    if (FILE->isOpen()) return kDone;
    // Puts the open's own code and text back, since another failure may have replaced them, and
    // sets the stage that reportOnce tests.
    if (standing_) return fail(Stage::Opening, standing_->code, standing_->text);
    return openFile();
}

rt::BYTE FileManager::openFile() {
    bool ok = FILE->open(OPENMODE, CREATE != 0);
    // With LOCKRECOVER 10 and recoverSent_ 0, a locked open sends RECOVER=10 and tries again. Once
    // the driver has accepted 10, a later locked open is not repeated, because the first try
    // already ran with that value.
    if (!ok && FILE->error() == files::kFileLocked && LOCKRECOVER > 0 &&
        recoverSent_ != LOCKRECOVER) {
        FILE->send("RECOVER=" + std::to_string(LOCKRECOVER));
        if (FILE->error() == files::kNoError) recoverSent_ = LOCKRECOVER;
        ok = FILE->open(OPENMODE, CREATE != 0);
    }
    if (!ok) {
        failFromFile(Stage::Opening);
        standing_ = StandingFailure{errorCode_, errorText_, false};
        return kFailed;
    }
    return kDone;
}

rt::BYTE FileManager::TryOpen() {
    // An Open outside every earlier use tries afresh; one inside a use whose open
    // failed meets that failure.
    if (opened_ == 0 && failedOpens_ == 0) standing_.reset();
    const rt::BYTE level = UseFile(kUseOpen);
    if (level != kDone) {
        // Two failed Opens, one inside the other, bring this to 2. The first Close lowers it to 1
        // and the failure still stands; the second reaches 0 and clears it.
        ++failedOpens_;
        return level;
    }
    ++opened_;
    return kDone;
}

rt::BYTE FileManager::Open() {
    const rt::BYTE level = TryOpen();
    if (level == kFailed) reportOnce();
    return level;
}

rt::BYTE FileManager::Close() {
    // Failed Opens are matched before successful ones: with one of each, the first Close leaves
    // opened_ and the file alone.
    if (failedOpens_ > 0) {  // that Open opened nothing
        if (--failedOpens_ == 0 && opened_ == 0) standing_.reset();
        return kNotify;
    }
    // A read may have opened the file without an Open. It then stays open here, until a later Open
    // and Close or Kill.
    if (opened_ == 0) {
        standing_.reset();
        return kNotify;
    }
    if (--opened_ == 0 && FILE) FILE->close();
    return kDone;
}

// ---- reading ------------------------------------------------------------------

rt::BYTE FileManager::read(bool forward) {
    const rt::BYTE level = UseFile(kUseRead);
    if (level != kDone) return level;
    if (forward ? FILE->next() : FILE->previous()) return kDone;
    // End of file is not recorded as a failure, so GetError keeps the code it had before.
    if (FILE->error() == files::kEndOfFile) return kNotify;
    return failFromFile(Stage::Reading);
}

rt::BYTE FileManager::TryNext() {
    return read(true);
}

rt::BYTE FileManager::Next() {
    const rt::BYTE level = read(true);
    if (level == kFailed) reportOnce();
    return level;
}

rt::BYTE FileManager::TryPrevious() {
    return read(false);
}

rt::BYTE FileManager::Previous() {
    const rt::BYTE level = read(false);
    if (level == kFailed) reportOnce();
    return level;
}

}  // namespace app
