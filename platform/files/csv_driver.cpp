// The comma-separated file driver: opening with share locks, and cursors that read
// one line at a time through libcsv into a record.
#include "platform/files/csv_driver.h"

#include <csv.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "platform/runtime/decimal.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/text.h"

namespace files {
namespace {

std::string systemError(int err) {
    return std::strerror(err);
}

// ---- driver string --------------------------------------------------------------

std::string optionsProblem(std::string_view s) {
    while (!s.empty()) {
        if (s.front() == ' ') {
            s.remove_prefix(1);
            continue;
        }
        if (s.front() != '/') return "a driver option must start with /: " + std::string(s);
        s.remove_prefix(1);
        const std::size_t end = s.find('/');
        std::string_view option = rt::clip(s.substr(0, end));
        s = end == std::string_view::npos ? std::string_view() : s.substr(end);
        const std::size_t eq = option.find('=');
        const std::string name = rt::upper(option.substr(0, eq));
        const std::string value =
            eq == std::string_view::npos ? std::string() : rt::upper(option.substr(eq + 1));
        if (name == "ALWAYSQUOTE") {
            if (value != "ON" && value != "OFF")
                return "ALWAYSQUOTE takes on or off, not " + std::string(option.substr(eq + 1));
            continue;  // concerns writing only
        }
        return "unknown driver option /" + std::string(option);
    }
    return {};
}

// ---- share locks ----------------------------------------------------------------

// Marker bytes far past any end of file: holding a read lock on one says "I read",
// "I write", "I deny reading", "I deny writing".
constexpr off_t kMarkers = std::numeric_limits<off_t>::max() - 16;
enum Marker { kReads = 0, kWrites = 1, kDeniesRead = 2, kDeniesWrite = 3 };

bool lockMarker(int fd, Marker m) {
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kMarkers + m;
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Whether an open of another file description holds marker m.
bool othersHold(int fd, Marker m) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kMarkers + m;
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

// Takes this open's markers first and then looks for conflicts, so that of two
// opens racing each other neither is let in wrongly (both may be refused).
Status takeShareLocks(int fd, rt::BYTE mode) {
    const rt::BYTE access = mode & 0x0F;
    const rt::BYTE share = mode & 0xF0;
    const bool reads = true;  // every access mode reads
    const bool writes = access == kWriteOnly || access == kReadWrite;
    const bool denyRead = share == kDenyAll || share == kDenyRead;
    const bool denyWrite = share == kDenyAll || share == kDenyWrite;
    const std::pair<bool, Marker> mine[] = {
        {reads, kReads}, {writes, kWrites}, {denyRead, kDeniesRead}, {denyWrite, kDeniesWrite}};
    for (const auto& [want, m] : mine) {
        if (want && !lockMarker(fd, m)) return {kDriverFailure, "lock: " + systemError(errno)};
    }
    const bool refused =
        (reads && othersHold(fd, kDeniesRead)) || (writes && othersHold(fd, kDeniesWrite)) ||
        (denyRead && othersHold(fd, kReads)) || (denyWrite && othersHold(fd, kWrites));
    if (refused)
        return {kFileLocked, "another program has it open in a mode that keeps this one out"};
    return {};
}

// ---- permissions ----------------------------------------------------------------

bool inGroup(gid_t gid) {
    if (gid == ::getegid()) return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    const int got = ::getgroups(n, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Whether this user may use the file as `mode` asks: read it always, write it when
// the access writes, though this driver never does. The kernel decides for an
// ordinary user; root passes its check whatever the mode, so it is held to the
// mode bits as an ordinary user is, and a file a person made read-only or
// unreadable stays so for every program.
Status permitted(const std::string& name, const struct stat& st, rt::BYTE mode) {
    const rt::BYTE access = mode & 0x0F;
    const bool writes = access == kWriteOnly || access == kReadWrite;
    const int want = writes ? R_OK | W_OK : R_OK;
    if (::faccessat(AT_FDCWD, name.c_str(), want, AT_EACCESS) != 0)
        return {kAccessDenied, systemError(errno)};
    if (::geteuid() != 0) return {};
    const mode_t owner = writes ? S_IRUSR | S_IWUSR : S_IRUSR;
    const mode_t need = st.st_uid == ::geteuid() ? owner
                        : inGroup(st.st_gid)     ? owner >> 3
                                                 : owner >> 6;
    if ((st.st_mode & need) == need) return {};
    return {kAccessDenied, (st.st_mode & (need & 0444)) == (need & 0444)
                               ? "the file is read-only"
                               : "the file may not be read"};
}

// ---- field values ---------------------------------------------------------------

bool isBlankChar(char c) noexcept {
    return c == ' ' || c == '\t';
}

// A whole number read strictly, or nullopt.
std::optional<std::int64_t> strictNumber(std::string_view s, int places) noexcept {
    while (!s.empty() && isBlankChar(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlankChar(s.back())) s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::string_view whole = s, fraction;
    if (places > 0) {
        const std::size_t dot = s.find('.');
        if (dot != std::string_view::npos) {
            whole = s.substr(0, dot);
            fraction = s.substr(dot + 1);
            if (fraction.size() > static_cast<std::size_t>(places)) return std::nullopt;
        }
    }
    if (whole.empty()) return std::nullopt;
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 100;
    std::int64_t v = 0;
    auto take = [&](std::string_view digits) {
        for (char c : digits) {
            if (c < '0' || c > '9' || v > kLimit) return false;
            v = v * 10 + (c - '0');
        }
        return true;
    };
    if (!take(whole) || !take(fraction)) return std::nullopt;
    for (std::size_t i = fraction.size(); i < static_cast<std::size_t>(std::max(places, 0)); ++i) {
        if (v > kLimit) return std::nullopt;
        v *= 10;
    }
    return negative ? -v : v;
}

template <class T>
void storeInRange(char* at, std::optional<std::int64_t> v) noexcept {
    if (!v || *v < std::numeric_limits<T>::min() || *v > std::numeric_limits<T>::max()) return;
    const T out = static_cast<T>(*v);
    std::memcpy(at, &out, sizeof out);
}

// Writes one field's text into a record that is blank (rt::clearRecord), so only
// what differs from blank or 0 is written.
void storeField(const rt::FieldDesc& d, std::string_view text, char* record) noexcept {
    char* at = record + d.offset;
    switch (d.kind) {
        case rt::FieldKind::Fixed: {
            const std::size_t n = text.size() <= d.size ? text.size() : utf8Fit(text, d.size);
            if (n) std::memcpy(at, text.data(), n);
            break;
        }
        case rt::FieldKind::CString:
            if (const std::size_t n = d.size ? utf8Fit(text, d.size - 1) : 0)
                std::memcpy(at, text.data(), n);
            break;
        case rt::FieldKind::Long:
            storeInRange<rt::LONG>(at, strictNumber(text, 0));
            break;
        case rt::FieldKind::Short:
            storeInRange<rt::SHORT>(at, strictNumber(text, 0));
            break;
        case rt::FieldKind::Byte:
            storeInRange<rt::BYTE>(at, strictNumber(text, 0));
            break;
        case rt::FieldKind::Decimal:
            if (const auto v = strictNumber(text, d.places))
                rt::decimal::pack(*v, reinterpret_cast<unsigned char*>(at), d.size);
            break;
        case rt::FieldKind::Group:
            break;
    }
}

// ---- the file and its cursors ---------------------------------------------------

class CsvFile;

class CsvCursor final : public DriverCursor {
public:
    explicit CsvCursor(CsvFile& f);
    ~CsvCursor() override { csv_free(&parser_); }
    CsvCursor(const CsvCursor&) = delete;
    CsvCursor& operator=(const CsvCursor&) = delete;

    void toStart() noexcept override;
    void toEnd() noexcept override;
    Status step(bool forward, void* record, RecordId& id) override;

private:
    static constexpr unsigned char kOptions = CSV_STRICT | CSV_STRICT_FINI;
    static constexpr std::size_t kChunk = 64 * 1024;

    // The next line without its line end; false at the end of the file. `error`
    // is set when the file could not be read.
    bool nextLine(std::string_view& line, Status& error);
    Status parseLine(std::string_view line);
    static void onField(void* text, std::size_t len, void* self);
    // libcsv ends a record inside a line only at a carriage return: we split the
    // lines, so a record that ends before its line does is a fault of the line.
    static void onRecord(int c, void* self) {
        if (c >= 0) static_cast<CsvCursor*>(self)->endedInside_ = true;
    }

    CsvFile& f_;
    csv_parser parser_;
    std::vector<char> chunk_;
    std::size_t chunkPos_ = 0, chunkLen_ = 0;
    off_t offset_ = 0;     // of the byte after the chunk
    std::string carried_;  // a line that runs over the chunk's end
    bool carrying_ = false;
    bool atEnd_ = false;
    RecordId line_ = 0;
    std::vector<char> staged_;  // the record being read
    std::size_t field_ = 0;     // fields stored into staged_ for this line
    bool endedInside_ = false;
};

class CsvFile final : public DriverFile {
public:
    CsvFile(File& file, const std::string& driverString)
        : file_(file), driverString_(driverString) {}
    ~CsvFile() override { close(); }

    Status open(rt::BYTE mode, bool createIfMissing) override {
        (void)createIfMissing;  // a reading driver creates nothing
        if (fd_ >= 0) return {kAlreadyOpen, {}};
        if (std::string why = optionsProblem(driverString_); !why.empty())
            return {kInvalidRequest, why};
        if (!file_.keys().empty()) return {kInvalidRequest, "a comma-separated file has no keys"};
        const std::string& name = file_.name();
        if (name.empty() || name.find('\0') != std::string::npos) return {kInvalidName, {}};
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            if (err == ENOENT || err == ENOTDIR) return {kFileNotFound, {}};
            if (err == EACCES || err == EPERM) return {kAccessDenied, systemError(err)};
            return {kDriverFailure, systemError(err)};
        }
        struct stat st;
        if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            ::close(fd);
            return {kInvalidName, "the name is a folder"};
        }
        if (Status s = permitted(name, st, mode); !s) {
            ::close(fd);
            return s;
        }
        if (Status s = takeShareLocks(fd, mode); !s) {
            ::close(fd);  // closing the description lets its locks go
            return s;
        }
        fd_ = fd;
        fields_.clear();
        spans_.clear();
        for (const rt::FieldDesc& d : file_.layout()) {
            if (d.kind == rt::FieldKind::Group) continue;
            fields_.push_back(&d);
            spans_.emplace_back(d.offset, d.offset + d.size);
        }
        // The bytes a read writes, in as few runs as the layout allows.
        std::sort(spans_.begin(), spans_.end());
        std::vector<std::pair<std::size_t, std::size_t>> merged;
        for (const auto& sp : spans_) {
            if (!merged.empty() && sp.first <= merged.back().second) {
                merged.back().second = std::max(merged.back().second, sp.second);
            } else {
                merged.push_back(sp);
            }
        }
        spans_ = std::move(merged);
        blank_.assign(file_.recordSize(), std::byte{0});
        rt::clearRecord(file_.layout(), blank_);
        return {};
    }
    Status create() override { return readOnly(); }
    void close() noexcept override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool isOpen() const noexcept override { return fd_ >= 0; }
    Status command(std::string_view command, std::string& answer) override {
        answer.clear();
        return {kUnknownCommand, std::string(command)};
    }

    Status count(std::int64_t& records) override {
        CsvCursor c(*this);
        std::vector<char> scratch(file_.recordSize());
        records = 0;
        RecordId id = 0;
        for (;;) {
            Status s = c.step(true, scratch.data(), id);
            if (s.code == kEndOfFile) return {};
            if (s.code != kNoError && s.code != kNotDataFile) return s;
            ++records;  // a malformed line is still a line of the file
        }
    }
    Status get(const Key&, void*, RecordId&) override {
        return {kInvalidRequest, "a comma-separated file has no keys"};
    }
    Status add(void*, RecordId&, const Key*&) override { return readOnly(); }
    Status put(RecordId, const void*, const Key*&) override { return readOnly(); }
    Status remove(RecordId) override { return readOnly(); }
    std::unique_ptr<DriverCursor> cursor(const Key* order) override;

private:
    friend class CsvCursor;
    static Status readOnly() { return {kInvalidRequest, "the comma-separated driver only reads"}; }

    File& file_;
    std::string driverString_;
    int fd_ = -1;
    std::vector<const rt::FieldDesc*> fields_;  // the layout's fields that are columns
    std::vector<std::pair<std::size_t, std::size_t>> spans_;  // their bytes, [from, to)
    std::vector<std::byte> blank_;                            // a cleared record
};

// A cursor over a key's order: there is none.
class NoKeyCursor final : public DriverCursor {
public:
    void toStart() noexcept override {}
    void toEnd() noexcept override {}
    Status step(bool, void*, RecordId&) override {
        return {kInvalidRequest, "a comma-separated file has no keys"};
    }
};

std::unique_ptr<DriverCursor> CsvFile::cursor(const Key* order) {
    if (order) return std::make_unique<NoKeyCursor>();
    return std::make_unique<CsvCursor>(*this);
}

CsvCursor::CsvCursor(CsvFile& f) : f_(f), chunk_(kChunk), staged_(f.file_.recordSize()) {
    csv_init(&parser_, kOptions);
}

void CsvCursor::toStart() noexcept {
    chunkPos_ = chunkLen_ = 0;
    offset_ = 0;
    carried_.clear();
    carrying_ = false;
    atEnd_ = false;
    line_ = 0;
}

void CsvCursor::toEnd() noexcept {
    toStart();
    atEnd_ = true;
}

bool CsvCursor::nextLine(std::string_view& line, Status& error) {
    if (carrying_) {
        carried_.clear();
        carrying_ = false;
    }
    for (;;) {
        if (chunkPos_ < chunkLen_) {
            const char* from = chunk_.data() + chunkPos_;
            const auto* nl =
                static_cast<const char*>(std::memchr(from, '\n', chunkLen_ - chunkPos_));
            if (nl) {
                const std::size_t n = static_cast<std::size_t>(nl - from);
                chunkPos_ += n + 1;
                if (carried_.empty()) {
                    line = {from, n};
                } else {
                    carried_.append(from, n);
                    line = carried_;
                    carrying_ = true;
                }
                return true;
            }
            carried_.append(from, chunkLen_ - chunkPos_);
            chunkPos_ = chunkLen_;
        }
        ssize_t got;
        do {
            got = ::pread(f_.fd_, chunk_.data(), chunk_.size(), offset_);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            error = {kDriverFailure, "read: " + systemError(errno)};
            return false;
        }
        if (got == 0) {
            atEnd_ = true;
            if (carried_.empty()) return false;
            line = carried_;  // the last line has no line end
            carrying_ = true;
            return true;
        }
        offset_ += got;
        chunkPos_ = 0;
        chunkLen_ = static_cast<std::size_t>(got);
    }
}

void CsvCursor::onField(void* text, std::size_t len, void* self) {
    auto& c = *static_cast<CsvCursor*>(self);
    if (c.field_ < c.f_.fields_.size())
        storeField(*c.f_.fields_[c.field_], {static_cast<const char*>(text), len},
                   c.staged_.data());
    ++c.field_;
}

// Where the quote that is still open on `line` opened (1-based).
std::size_t openQuoteAt(std::string_view line) {
    bool quoted = false, fieldStart = true;
    std::size_t opened = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (!quoted) {
            if (ch == '"' && fieldStart) {
                quoted = true;
                opened = i + 1;
            } else if (ch == ',') {
                fieldStart = true;
                continue;
            }
            if (!isBlankChar(ch)) fieldStart = false;
        } else if (ch == '"') {
            if (i + 1 < line.size() && line[i + 1] == '"') {
                ++i;
            } else {
                quoted = false;
            }
        }
    }
    return opened;
}

Status CsvCursor::parseLine(std::string_view line) {
    field_ = 0;
    std::memcpy(staged_.data(), f_.blank_.data(), staged_.size());
    endedInside_ = false;
    const std::size_t used = csv_parse(&parser_, line.data(), line.size(), onField, onRecord, this);
    std::string what;
    if (endedInside_) {
        what = "character " + std::to_string(line.find('\r') + 1) +
               ": a carriage return inside the line";
    } else if (used < line.size()) {
        what = "character " + std::to_string(used + 1) +
               (line[used] == '"' ? ": a quote inside a field that is not quoted"
                                  : ": text after the closing quote of a field");
    } else if (csv_fini(&parser_, onField, onRecord, this) != 0) {
        what = "the quote at character " + std::to_string(openQuoteAt(line)) +
               " is never closed on its line";
    }
    if (what.empty()) return {};
    // Start the next line afresh: a failed parse leaves libcsv mid-field.
    csv_free(&parser_);
    csv_init(&parser_, kOptions);
    return {kNotDataFile, "line " + std::to_string(line_) + ", " + what};
}

Status CsvCursor::step(bool forward, void* record, RecordId& id) {
    if (!forward) return {kInvalidRequest, "a comma-separated file reads forward only"};
    if (!f_.isOpen()) return {kNotOpen, {}};
    for (;;) {
        if (atEnd_ && chunkPos_ >= chunkLen_ && carried_.empty()) return {kEndOfFile, {}};
        std::string_view line;
        Status error;
        if (!nextLine(line, error)) return error ? Status{kEndOfFile, {}} : error;
        ++line_;
        if (line_ == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (std::all_of(line.begin(), line.end(), isBlankChar)) continue;
        if (Status s = parseLine(line); !s) return s;  // fields it lacks stay blank or 0
        auto* out = static_cast<char*>(record);
        for (const auto& [from, to] : f_.spans_)
            std::memcpy(out + from, staged_.data() + from, to - from);
        id = line_;
        return {};
    }
}

}  // namespace

std::string csvOptionsProblem(std::string_view driverString) {
    return optionsProblem(driverString);
}

std::size_t utf8Fit(std::string_view text, std::size_t width) noexcept {
    if (text.size() <= width) return text.size();
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    auto continuation = [&](std::size_t i) { return (byte(i) & 0xC0) == 0x80; };
    if (!continuation(width)) return width;  // the cut falls between characters
    // The lead byte of the character the cut goes through: at most three back.
    std::size_t start = width;
    do {
        if (start == 0) return width;
        --start;
    } while (continuation(start) && width - start < 3);
    const unsigned char lead = byte(start);
    if (lead < 0xC0) return width;  // no lead byte: not UTF-8, so cut by bytes
    const std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    return start + len > width ? start : width;
}

CsvDriver::CsvDriver(std::string driverString) : driverString_(std::move(driverString)) {}

std::unique_ptr<DriverFile> CsvDriver::attach(File& file) {
    return std::make_unique<CsvFile>(file, driverString_);
}

}  // namespace files
