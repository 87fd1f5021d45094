// The INI manager: file-name resolution, reading and checking the file, the
// in-memory profile (SimpleIni, case-insensitive) and atomic write-through.
#include "platform/classes/ini_class.h"

// The configuration the packaged library is built with; its char profile still
// passes bytes through unchanged, as an ANSI profile file needs.
#define SI_CONVERT_ICU
#include <SimpleIni.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/classes/message_sink.h"
#include "platform/runtime/window.h"

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string errnoText(int err) {
    return std::generic_category().message(err);
}

fs::path resolveFileName(std::string_view name) {
    std::string n(name);
    if (n.empty()) n = std::string(program_invocation_short_name) + ".INI";
    for (char& c : n) {
        if (c == '\\') c = '/';
    }
    return fs::absolute(fs::path(n)).lexically_normal();
}

// What reading the file found.
struct FileRead {
    enum Kind { Missing, Read, Unreadable } kind;
    std::string data;    // Read: the bytes
    std::string reason;  // Unreadable: why
};

FileRead readFile(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT) return {FileRead::Missing, {}, {}};
        return {FileRead::Unreadable, {}, errnoText(err)};
    }
    if (!S_ISREG(st.st_mode)) return {FileRead::Unreadable, {}, "it is not a regular file"};
    // O_NONBLOCK: never hang on something that became a FIFO since the stat.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        return {FileRead::Unreadable, {}, errnoText(err)};
    }
    std::string data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            data.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            const int err = errno;
            ::close(fd);
            return {FileRead::Unreadable, {}, errnoText(err)};
        }
    }
    ::close(fd);
    // SimpleIni would stop at a NUL and a rewrite would drop the rest.
    if (data.find('\0') != std::string::npos) {
        return {FileRead::Unreadable, {}, "it holds binary data"};
    }
    return {FileRead::Read, std::move(data), {}};
}

// Writes `data` over `target` through a temporary file in the same directory.
// Returns an empty text on success, otherwise what failed.
std::string writeAtomically(const fs::path& target, std::string_view data) {
    // Write through a symbolic link to the file it names, keeping the link.
    std::error_code ec;
    fs::path real = fs::is_symlink(target, ec) ? fs::canonical(target, ec) : target;
    if (ec) real = target;

    static std::atomic<unsigned> counter{0};
    const fs::path temp =
        real.parent_path() / ("." + real.filename().string() + "." + std::to_string(::getpid()) +
                              "." + std::to_string(counter++) + ".tmp");
    struct stat st {};
    const bool existed = ::stat(real.c_str(), &st) == 0;

    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        return "cannot create " + temp.string() + ": " + errnoText(err);
    }
    // Takes errno first: building the text may change it.
    auto fail = [&](const char* what, bool open = true) {
        const int err = errno;
        if (open) ::close(fd);
        ::unlink(temp.c_str());
        return std::string(what) + " " + temp.string() + ": " + errnoText(err);
    };
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write");
        }
        done += static_cast<std::size_t>(n);
    }
    if (existed && ::fchmod(fd, st.st_mode & 07777) != 0) {
        return fail("cannot set the mode of");
    }
    if (::fsync(fd) != 0) return fail("cannot flush");
    if (::close(fd) != 0) return fail("cannot close", false);
    if (::rename(temp.c_str(), real.c_str()) != 0) return fail("cannot rename", false);
    // Make the rename itself durable; the file is in place whatever this returns.
    const int dir = ::open(real.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

std::optional<std::string> badName(std::string_view section, std::string_view key) {
    auto hasAny = [](std::string_view s, std::string_view chars) {
        return s.find_first_of(chars) != std::string_view::npos;
    };
    auto blankEdge = [](std::string_view s) {
        return s.front() == ' ' || s.front() == '\t' || s.back() == ' ' || s.back() == '\t';
    };
    using namespace std::literals;
    const std::string_view lineBreakOrNul = "\r\n\0"sv;
    if (section.empty()) return "the section name is empty";
    if (hasAny(section, lineBreakOrNul) || hasAny(section, "]")) {
        return "the section name holds a line break, a NUL or ']'";
    }
    if (blankEdge(section)) return "the section name starts or ends with a blank";
    if (key.empty()) return "the key name is empty";
    if (hasAny(key, lineBreakOrNul) || hasAny(key, "=")) {
        return "the key name holds a line break, a NUL or '='";
    }
    if (key.front() == '[' || key.front() == ';' || key.front() == '#') {
        return "the key name starts with '[', ';' or '#'";
    }
    if (blankEdge(key)) return "the key name starts or ends with a blank";
    return std::nullopt;
}

std::string_view trimBlanks(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

void notify(int id, std::string title, std::string text) {
    showMessage({id, Level::Notify, std::move(title), std::move(text), ""});
}

bool sameName(std::string_view a, std::string_view b) {
    // SimpleIni's own rule: ASCII letters match in any case.
    auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return low(x) == low(y); });
}

// A profile in memory, with what a SimpleIni rewrite would not keep by itself.
struct Profile {
    std::unique_ptr<CSimpleIniA> ini;
    // Comment lines after the last section or entry: SimpleIni drops them, so they
    // are written back as they stand (before the entries when the file holds
    // nothing else).
    std::string trailingComments;
    bool commentsOnly = false;
    bool bom = false;  // the file began with a UTF-8 byte-order mark, and keeps it
};

// Parses what `read` found (nothing unless Read). Fails with a reason when the
// bytes are not a profile file that SimpleIni would rewrite faithfully.
std::unique_ptr<Profile> parseProfile(const FileRead& read, std::string& reason) {
    auto profile = std::make_unique<Profile>();
    // No UTF-8 checks; duplicate keys kept (the first one is read, as Windows
    // does); single-line values; written as "key=value".
    profile->ini = std::make_unique<CSimpleIniA>(false, true, false);
    profile->ini->SetSpaces(false);
    if (read.kind != FileRead::Read) return profile;
    std::string_view data = read.data;
    profile->bom = data.starts_with(kUtf8Bom);

    std::size_t contentEnd = std::string_view::npos;  // just past the last entry line
    std::size_t lineNo = 0;
    for (std::size_t pos = profile->bom ? kUtf8Bom.size() : 0; pos < data.size();) {
        std::size_t eol = data.find('\n', pos);
        eol = eol == std::string_view::npos ? data.size() : eol + 1;
        ++lineNo;
        const std::string_view line = trimBlanks(data.substr(pos, eol - pos));
        const std::string_view text = line.substr(0, line.find_last_not_of("\r\n") + 1);
        if (!text.empty() && text[0] != ';' && text[0] != '#') {
            if (text[0] == '[' && text.find(']') == std::string_view::npos) {
                reason = "line " + std::to_string(lineNo) + " opens a section without ']'";
                return nullptr;
            }
            contentEnd = eol;
        }
        pos = eol;
    }
    std::string_view trailing;
    if (contentEnd == std::string_view::npos) {
        profile->commentsOnly = true;
        trailing = data.substr(profile->bom ? kUtf8Bom.size() : 0);
    } else {
        trailing = data.substr(contentEnd);
        if (profile->ini->LoadData(data.data(), contentEnd) < 0) {
            reason = "it is not a profile file";
            return nullptr;
        }
    }
    if (trailing.find_first_of(";#") != std::string_view::npos) {
        for (char c : trailing) {
            if (c != '\r') profile->trailingComments += c;
        }
        if (!profile->trailingComments.ends_with('\n')) profile->trailingComments += '\n';
    }
    return profile;
}

void setValue(Profile& profile, const std::string& section, const std::string& key,
              const std::string& value) {
    // Keep the spelling the file already has for the key.
    const char* name = key.c_str();
    CSimpleIniA::TNamesDepend keys;
    profile.ini->GetAllKeys(section.c_str(), keys);
    for (const auto& k : keys) {
        if (sameName(k.pItem, key)) name = k.pItem;
    }
    profile.ini->SetValue(section.c_str(), std::string(name).c_str(), value.c_str(), nullptr, true);
}

// The file's new text; false when SimpleIni cannot format it.
bool formatProfile(const Profile& profile, std::string& out) {
    std::string entries;
    if (profile.ini->Save(entries, false) < 0) return false;
    out.clear();
    if (profile.bom) out += kUtf8Bom;
    if (profile.commentsOnly) {
        out += profile.trailingComments;
        if (!out.empty() && !entries.empty()) out += '\n';
        out += entries;
    } else {
        out += entries;
        out += profile.trailingComments;
    }
    return true;
}

}  // namespace

struct IniClass::State {
    struct Change {
        std::string section, key, value;
    };

    fs::path path;
    std::unique_ptr<Profile> profile;
    bool writable = true;           // false: the file exists but could not be read
    bool saveFailureShown = false;  // reported since the last good write
    std::vector<Change> pending;    // changes not yet on disk

    void reportNotRead(std::string_view reason) {
        writable = false;
        notify(kMsgIniNotRead, "INI file not read",
               "The INI file " + path.string() + " could not be read (" + std::string(reason) +
                   "); it is left as it is, and changes are kept in memory only.");
    }
};

IniClass::IniClass() = default;
IniClass::~IniClass() = default;

void IniClass::Init(std::string_view fileName, rt::LONG, rt::LONG) {
    std::lock_guard lock(mutex_);
    auto state = std::make_unique<State>();
    state->path = resolveFileName(fileName);
    const FileRead read = readFile(state->path);
    std::string reason = read.reason;
    if (read.kind != FileRead::Unreadable) state->profile = parseProfile(read, reason);
    if (!state->profile) {
        state->reportNotRead(reason);
        state->profile = parseProfile(FileRead{FileRead::Missing, {}, {}}, reason);
    }
    state_ = std::move(state);
}

std::string IniClass::Fetch(std::string_view section, std::string_view key,
                            std::string_view defaultValue) {
    std::lock_guard lock(mutex_);
    if (state_) {
        const char* v = state_->profile->ini->GetValue(std::string(section).c_str(),
                                                       std::string(key).c_str(), nullptr);
        if (v) return v;
    }
    return std::string(defaultValue);
}

std::string IniClass::TryFetch(std::string_view section, std::string_view key) {
    return Fetch(section, key, {});
}

std::string IniClass::FetchField(std::string_view section, std::string_view key, rt::LONG field) {
    if (field < 1) return {};
    const std::string value = Fetch(section, key, {});
    std::size_t begin = 0;
    for (rt::LONG n = 1; n < field; ++n) {
        begin = value.find(',', begin);
        if (begin == std::string::npos) return {};
        ++begin;
    }
    return value.substr(begin, value.find(',', begin) - begin);
}

void IniClass::Update(std::string_view section, std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    const Entry entry{key, std::string(value)};
    updateLocked(section, std::span(&entry, 1));
}

void IniClass::updateLocked(std::string_view section, std::span<const Entry> entries) {
    if (!state_) return;
    for (const auto& [key, value] : entries) {
        std::optional<std::string> problem = badName(section, key);
        if (!problem && value.find_first_of("\r\n") != std::string::npos) {
            problem = "the value holds a line break";
        }
        if (!problem && value.find('\0') != std::string::npos) {
            problem = "the value holds a NUL";
        }
        if (problem) {
            notify(kMsgIniBadName, "INI entry not written",
                   "[" + std::string(section) + "] " + std::string(key) + " in " +
                       state_->path.string() + ": " + *problem + "; nothing was changed.");
            return;
        }
    }
    for (const auto& [key, value] : entries) {
        State::Change change{std::string(section), std::string(key),
                             std::string(trimBlanks(value))};
        setValue(*state_->profile, change.section, change.key, change.value);
        if (state_->writable) state_->pending.push_back(std::move(change));
    }
    save();  // never written when not writable: memory is all there is
}

void IniClass::Update() {
    std::lock_guard lock(mutex_);
    if (state_) save();
}

// Called with mutex_ held and state_ set.
void IniClass::save() {
    State& s = *state_;
    if (!s.writable || s.pending.empty()) return;

    const FileRead read = readFile(s.path);
    std::string reason = read.reason;
    std::unique_ptr<Profile> merged;
    if (read.kind != FileRead::Unreadable) merged = parseProfile(read, reason);
    if (!merged) {
        s.reportNotRead(reason);
        return;
    }
    for (const State::Change& c : s.pending) setValue(*merged, c.section, c.key, c.value);
    std::string text;
    std::string error;
    if (!formatProfile(*merged, text)) {
        error = "it could not be formatted";
    } else {
        error = writeAtomically(s.path, text);
    }
    if (!error.empty()) {
        if (!s.saveFailureShown) {
            s.saveFailureShown = true;
            notify(kMsgIniNotSaved, "INI file not saved",
                   "The INI file " + s.path.string() + " could not be saved (" + error +
                       "); the changes are kept and written with the next update.");
        }
        return;
    }
    s.saveFailureShown = false;
    s.pending.clear();
    // The file now holds what `merged` holds, including other writers' changes.
    s.profile = std::move(merged);
}

namespace {

// A whole number in [low, high], or nothing.
std::optional<rt::LONG> boundedNumber(std::string_view text, rt::LONG low, rt::LONG high) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) {
        return std::nullopt;
    }
    return static_cast<rt::LONG>(v);
}

}  // namespace

void IniClass::Fetch(std::string_view section, rt::WindowHandle window) {
    const std::shared_ptr<const rt::WindowDef> def = rt::windowDef(window);
    if (!def) return;
    std::optional<std::string> values[5];
    {
        std::lock_guard lock(mutex_);
        if (!state_) return;
        const std::string sec(section);
        const std::string_view keys[5] = {kIniKeyX, kIniKeyY, kIniKeyWidth, kIniKeyHeight,
                                          kIniKeyMaximized};
        for (int i = 0; i < 5; ++i) {
            const char* v =
                state_->profile->ini->GetValue(sec.c_str(), std::string(keys[i]).c_str(), nullptr);
            if (v) values[i] = v;
        }
    }
    // Absent: kept as it is; unusable: the structure's own (kDefault keeps it too).
    auto part = [&](int i, rt::LONG low, rt::LONG high, rt::LONG own) {
        if (!values[i]) return rt::kDefault;
        return boundedNumber(*values[i], low, high).value_or(own);
    };
    const rt::Rect& own = def->at;
    rt::setGeometry(window, {part(0, 0, kIniMaxPosition, own.x), part(1, 0, kIniMaxPosition, own.y),
                             part(2, kIniMinSize, kIniMaxSize, own.width),
                             part(3, kIniMinSize, kIniMaxSize, own.height)});
    if (values[4] && *values[4] == "1") rt::setProperty(window, 0, rt::prop::kMaximize, 1);
}

void IniClass::Update(std::string_view section, rt::WindowHandle window) {
    const rt::Rect g = rt::geometry(window);
    if (g == rt::Rect{}) return;  // not open
    const bool maximized = rt::getPropertyLong(window, 0, rt::prop::kMaximize) != 0;
    const Entry entries[] = {
        {kIniKeyX, std::to_string(g.x)},           {kIniKeyY, std::to_string(g.y)},
        {kIniKeyWidth, std::to_string(g.width)},   {kIniKeyHeight, std::to_string(g.height)},
        {kIniKeyMaximized, maximized ? "1" : "0"},
    };
    std::lock_guard lock(mutex_);
    updateLocked(section, entries);
}

void IniClass::Update(std::string_view section, std::span<const Entry> entries) {
    std::lock_guard lock(mutex_);
    updateLocked(section, entries);
}

std::optional<rt::LONG> IniClass::FetchNumber(std::string_view section, std::string_view key,
                                              rt::LONG low, rt::LONG high) {
    const std::string v = TryFetch(section, key);
    if (v.empty()) return std::nullopt;
    return boundedNumber(v, low, high);
}

void IniClass::Kill() {
    std::lock_guard lock(mutex_);
    state_.reset();
}

std::string IniClass::FileName() const {
    std::lock_guard lock(mutex_);
    return state_ ? state_->path.string() : std::string();
}

}  // namespace app
