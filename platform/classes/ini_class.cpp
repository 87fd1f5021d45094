// The INI manager: file-name resolution, reading and checking the file, a model
// of its text that keeps every line, and atomic write-through.
#include "platform/classes/ini_class.h"

#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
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
#include "platform/runtime/queue.h"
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
    if (S_ISDIR(st.st_mode)) return {FileRead::Unreadable, {}, "it is a folder"};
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
    // Not text: no line of it can be told from another, nor kept by a rewrite.
    if (data.find('\0') != std::string::npos) {
        return {FileRead::Unreadable, {}, "it holds binary data, a NUL byte"};
    }
    return {FileRead::Read, std::move(data), {}};
}

bool inGroup(gid_t gid) {
    if (gid == ::getegid()) return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    const int got = ::getgroups(n, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Whether this user may write `path` (and, for a folder, make files in it). The
// kernel decides for an ordinary user; root passes its check whatever the mode,
// so root is held to the mode bits as an ordinary user would be, and a file that
// a person made read-only stays so for every program.
bool mayWrite(const fs::path& path, const struct stat& st) {
    const bool folder = S_ISDIR(st.st_mode);
    if (::faccessat(AT_FDCWD, path.c_str(), folder ? W_OK | X_OK : W_OK, AT_EACCESS) != 0) {
        return false;
    }
    if (::geteuid() != 0) return true;
    const mode_t owner = folder ? S_IWUSR | S_IXUSR : S_IWUSR;
    const mode_t need = st.st_uid == ::geteuid() ? owner
                        : inGroup(st.st_gid)     ? owner >> 3
                                                 : owner >> 6;
    return (st.st_mode & need) == need;
}

// The pid in a temporary file name ".<name>.<pid>.<n>.tmp" of the file `name`.
std::optional<pid_t> temporaryWriter(std::string_view entry, std::string_view name) {
    auto digits = [](std::string_view s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (entry.size() < name.size() + 2 || entry[0] != '.' || !entry.substr(1).starts_with(name) ||
        entry[name.size() + 1] != '.' || !entry.ends_with(".tmp")) {
        return std::nullopt;
    }
    const std::string_view middle =
        entry.substr(name.size() + 2, entry.size() - name.size() - 2 - 4);
    const std::size_t dot = middle.find('.');
    if (dot == std::string_view::npos || !digits(middle.substr(0, dot)) ||
        !digits(middle.substr(dot + 1))) {
        return std::nullopt;
    }
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(middle.data(), middle.data() + dot, pid);
    if (ec != std::errc() || pid <= 0) return std::nullopt;
    return pid;
}

// Removes the temporary files of `real` left by writers that no longer run: a
// save cut off by a crash or a kill cannot remove its own, so the next save does.
// This process's own are left alone: another manager here may be writing one.
void removeStaleTemporaries(const fs::path& real) {
    const std::string name = real.filename().string();
    std::error_code ec;
    for (fs::directory_iterator it(real.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::optional<pid_t> pid = temporaryWriter(it->path().filename().string(), name);
        if (!pid || *pid == ::getpid()) continue;
        if (::kill(*pid, 0) != 0 && errno == ESRCH) ::unlink(it->path().c_str());
    }
}

// The file a name stands for: a symbolic link's target, so that the link stays.
fs::path realPath(const fs::path& target) {
    std::error_code ec;
    fs::path real = fs::is_symlink(target, ec) ? fs::canonical(target, ec) : target;
    return ec ? target : real;
}

// Holds the advisory lock of a file's lock file ".<name>.lock", beside the file,
// for its life. The lock file is made only where this user may make files, held to
// the mode bits as saves are; without it the holder goes on unlocked.
class FileLock {
public:
    explicit FileLock(const fs::path& file) {
        const fs::path real = realPath(file);
        const fs::path lock = real.parent_path() / ("." + real.filename().string() + ".lock");
        fd_ = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd_ < 0 && errno == ENOENT) {
            struct stat folder {};
            if (::stat(real.parent_path().c_str(), &folder) == 0 &&
                mayWrite(real.parent_path(), folder)) {
                fd_ = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
            }
        }
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing the last descriptor lets the lock go
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

// Writes `data` over `target` through a temporary file in the same directory.
// Returns an empty text on success, otherwise what failed.
std::string writeAtomically(const fs::path& target, std::string_view data) {
    // Write through a symbolic link to the file it names, keeping the link.
    const fs::path real = realPath(target);

    // The rename needs only the folder's permission: the file's own is checked here.
    struct stat st {};
    const bool existed = ::stat(real.c_str(), &st) == 0;
    if (existed && !mayWrite(real, st)) return "the file is read-only";
    const fs::path folder = real.parent_path();
    struct stat folderSt {};
    if (::stat(folder.c_str(), &folderSt) != 0) {
        const int err = errno;
        return "its folder " + folder.string() + " cannot be reached: " + errnoText(err);
    }
    if (!mayWrite(folder, folderSt)) {
        return "its folder " + folder.string() + " does not let a new file be made in it";
    }
    removeStaleTemporaries(real);

    static std::atomic<unsigned> counter{0};
    const fs::path temp =
        folder / ("." + real.filename().string() + "." + std::to_string(::getpid()) + "." +
                  std::to_string(counter++) + ".tmp");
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
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

// Why an entry cannot be written; nothing when it can.
std::optional<std::string> entryProblem(std::string_view section, std::string_view key,
                                        std::string_view value) {
    std::optional<std::string> problem = badName(section, key);
    if (!problem && value.find_first_of("\r\n") != std::string_view::npos) {
        problem = "the value holds a line break";
    }
    if (!problem && value.find('\0') != std::string_view::npos) problem = "the value holds a NUL";
    return problem;
}

std::string_view trimBlanks(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

void notify(int id, std::string title, std::string text) {
    showMessage({id, Level::Notify, std::move(title), std::move(text), ""});
}

// ASCII letters match in any case, as in profile files.
bool sameName(std::string_view a, std::string_view b) {
    auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return low(x) == low(y); });
}

// The text of a profile file as its lines, each with its own bytes and line end,
// so that a save rewrites only the lines of the keys it sets and keeps every
// other byte of the file where it was.
class IniText {
public:
    IniText() = default;
    explicit IniText(std::string_view bytes) {
        for (std::size_t pos = 0; pos < bytes.size();) {
            std::size_t eol = bytes.find('\n', pos);
            eol = eol == std::string_view::npos ? bytes.size() : eol + 1;
            lines_.push_back(parse(std::string(bytes.substr(pos, eol - pos)), pos == 0));
            pos = eol;
        }
        const std::size_t first = bytes.find('\n');
        if (first != std::string_view::npos && first > 0 && bytes[first - 1] == '\r') {
            eol_ = "\r\n";
        }
    }

    std::optional<std::string_view> get(std::string_view section, std::string_view key) const {
        const std::size_t header = findSection(section);
        if (header == kNone) return std::nullopt;
        for (std::size_t i = header + 1, end = sectionEnd(header); i < end; ++i) {
            if (lines_[i].kind == Kind::Key && sameName(lines_[i].name(), key)) {
                return lines_[i].value();
            }
        }
        return std::nullopt;
    }

    // The names of the keys of the section (its first header), in file order.
    std::vector<std::string_view> keyNames(std::string_view section) const {
        std::vector<std::string_view> names;
        const std::size_t header = findSection(section);
        if (header == kNone) return names;
        for (std::size_t i = header + 1, end = sectionEnd(header); i < end; ++i) {
            if (lines_[i].kind == Kind::Key) names.push_back(lines_[i].name());
        }
        return names;
    }

    void set(std::string_view section, std::string_view key, std::string_view value) {
        const std::size_t header = findSection(section);
        if (header == kNone) {
            appendSection(section);
            insertAfter(lines_.size() - 1, std::string(key) + "=" + std::string(value));
            return;
        }
        std::size_t last = header;  // a new key goes after the section's last key
        for (std::size_t i = header + 1, end = sectionEnd(header); i < end; ++i) {
            Line& line = lines_[i];
            if (line.kind != Kind::Key) continue;
            if (sameName(line.name(), key)) {
                if (line.value() == value) return;
                // An empty value gives up the blanks after '=' with it.
                const std::size_t from = line.valueSize ? line.valueBegin : line.equals + 1;
                const std::size_t to =
                    line.valueSize ? line.valueBegin + line.valueSize : line.contentEnd;
                std::string text = line.text.substr(0, from);
                text += value;
                text.append(line.text, to);
                line = parse(std::move(text), i == 0);
                return;
            }
            last = i;
        }
        insertAfter(last, std::string(key) + "=" + std::string(value));
    }

    std::string bytes() const {
        std::size_t size = 0;
        for (const Line& line : lines_) size += line.text.size();
        std::string out;
        out.reserve(size);
        for (const Line& line : lines_) out += line.text;
        return out;
    }

private:
    static constexpr std::size_t kNone = std::string::npos;

    // Blank, Other: a comment, or a line that is neither a section nor a key.
    // BadSection: "[name" without ']'.
    enum class Kind { Blank, Other, Section, BadSection, Key };

    struct Line {
        std::string text;  // with its line end
        Kind kind = Kind::Other;
        std::size_t nameBegin = 0, nameSize = 0;    // Section, Key
        std::size_t equals = 0;                     // Key: where its '=' is
        std::size_t valueBegin = 0, valueSize = 0;  // Key: the value without blanks around
        std::size_t contentEnd = 0;                 // where the line end begins

        std::string_view name() const { return std::string_view(text).substr(nameBegin, nameSize); }
        std::string_view value() const {
            return std::string_view(text).substr(valueBegin, valueSize);
        }
        bool isHeader() const { return kind == Kind::Section || kind == Kind::BadSection; }
    };

    // The bytes in [begin, end) of `s` without blanks at either edge.
    static std::pair<std::size_t, std::size_t> trimmed(std::string_view s, std::size_t begin,
                                                       std::size_t end) {
        while (begin < end && (s[begin] == ' ' || s[begin] == '\t')) ++begin;
        while (end > begin && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
        return {begin, end};
    }

    static Line parse(std::string text, bool first) {
        Line line{std::move(text)};
        const std::string_view t = line.text;
        std::size_t end = t.size();
        if (end > 0 && t[end - 1] == '\n') --end;
        if (end > 0 && t[end - 1] == '\r') --end;
        line.contentEnd = end;
        const std::size_t start = first && t.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
        const auto [begin, last] = trimmed(t, std::min(start, end), end);
        if (begin == last) {
            line.kind = Kind::Blank;
        } else if (t[begin] == ';' || t[begin] == '#') {
            line.kind = Kind::Other;
        } else if (t[begin] == '[') {
            const std::size_t close = t.substr(0, end).find(']', begin + 1);
            if (close == std::string_view::npos) {
                line.kind = Kind::BadSection;
            } else {
                const auto [nb, ne] = trimmed(t, begin + 1, close);
                line.kind = Kind::Section;
                line.nameBegin = nb;
                line.nameSize = ne - nb;
            }
        } else if (const std::size_t eq = t.substr(0, end).find('=', begin);
                   eq != std::string_view::npos && eq > begin) {
            const auto [kb, ke] = trimmed(t, begin, eq);
            const auto [vb, ve] = trimmed(t, eq + 1, end);
            line.kind = Kind::Key;
            line.nameBegin = kb;
            line.nameSize = ke - kb;
            line.equals = eq;
            line.valueBegin = vb;
            line.valueSize = ve - vb;
        }
        return line;
    }

    std::size_t findSection(std::string_view section) const {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].kind == Kind::Section && sameName(lines_[i].name(), section)) return i;
        }
        return kNone;
    }

    // Just past the last line of the section whose header is at `header`.
    std::size_t sectionEnd(std::size_t header) const {
        std::size_t i = header + 1;
        while (i < lines_.size() && !lines_[i].isHeader()) ++i;
        return i;
    }

    void endLine(Line& line) const {
        if (!line.text.ends_with('\n')) line.text += line.text.ends_with('\r') ? "\n" : eol_;
    }

    void insertAfter(std::size_t at, std::string content) {
        endLine(lines_[at]);
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                      parse(std::move(content) + eol_, false));
    }

    // A new section at the end, after a blank line unless the file is empty.
    void appendSection(std::string_view section) {
        const bool empty = lines_.empty() || (lines_.size() == 1 && lines_[0].text == kUtf8Bom);
        if (!empty) {
            endLine(lines_.back());
            if (lines_.back().kind != Kind::Blank) lines_.push_back(parse(eol_, false));
        }
        lines_.push_back(parse("[" + std::string(section) + "]" + eol_, lines_.empty()));
    }

    std::vector<Line> lines_;
    std::string eol_ = "\n";  // the line end of the file's first line
};

void reportBadEntry(const fs::path& path, std::string_view section, std::string_view key,
                    std::string_view problem) {
    notify(kMsgIniBadName, "INI entry not written",
           "[" + std::string(section) + "] " + std::string(key) + " in " + path.string() + ": " +
               std::string(problem) + "; nothing was changed.");
}

// ---- rows of a queue as entry values -------------------------------------------------

bool holdsControlByte(std::string_view s) {
    return std::any_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; });
}

// The fields a row is stored as: every field but groups, in field order.
std::vector<const rt::FieldDesc*> storedFields(rt::FieldTable table) {
    std::vector<const rt::FieldDesc*> out;
    for (const rt::FieldDesc& d : table) {
        if (d.kind != rt::FieldKind::Group) out.push_back(&d);
    }
    return out;
}

// The entry value of one record; nothing when it could not be read back as it is.
std::optional<std::string> encodeRow(const std::vector<const rt::FieldDesc*>& fields,
                                     const void* record) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string text = rt::valueText(rt::readField(*fields[i], record));
        if (holdsControlByte(text)) return std::nullopt;
        const bool first = i == 0, last = i + 1 == fields.size();
        const bool bracket = text.find(',') != std::string::npos || text.starts_with('[') ||
                             (first && (text.starts_with(' ') || text.starts_with('\t'))) ||
                             (last && (text.ends_with(' ') || text.ends_with('\t'))) ||
                             (first && last && text.empty());
        if (!first) out += ',';
        if (bracket) {
            if (text.find(']') != std::string::npos) return std::nullopt;
            out += '[';
            out += text;
            out += ']';
        } else {
            out += text;
        }
    }
    return out;
}

// An entry value split into its pieces, from the left.
std::vector<std::string_view> splitRow(std::string_view v) {
    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    for (;;) {
        std::size_t comma;
        const std::size_t close = v.find(']', pos);
        if (pos < v.size() && v[pos] == '[' && close != std::string_view::npos) {
            pieces.push_back(v.substr(pos + 1, close - pos - 1));
            comma = v.find(',', close + 1);
        } else {
            comma = v.find(',', pos);
            pieces.push_back(
                v.substr(pos, comma == std::string_view::npos ? v.size() - pos : comma - pos));
        }
        if (comma == std::string_view::npos) return pieces;
        pos = comma + 1;
    }
}

// A count as stored: a whole number of 0 or more, else 0.
std::int64_t countOf(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 0) return 0;
    return v;
}

constexpr std::string_view kEntriesKey = "Entries";
constexpr std::string_view kEntryPrefix = "ENTRY_";

}  // namespace

struct IniEdit::Impl {
    struct Change {
        std::string section, key, value;
    };
    IniText& text;
    const fs::path& path;
    std::vector<Change> changes;
};

std::string IniEdit::TryFetch(std::string_view section, std::string_view key) const {
    const auto v = impl_.text.get(section, key);
    return v ? std::string(*v) : std::string();
}

std::string IniEdit::FetchField(std::string_view section, std::string_view key,
                                rt::LONG field) const {
    if (field < 1) return {};
    const std::string value = TryFetch(section, key);
    std::size_t begin = 0;
    for (rt::LONG n = 1; n < field; ++n) {
        begin = value.find(',', begin);
        if (begin == std::string::npos) return {};
        ++begin;
    }
    return value.substr(begin, value.find(',', begin) - begin);
}

std::int64_t IniEdit::FetchCount(std::string_view section, std::string_view key) const {
    const auto v = impl_.text.get(section, key);
    return v ? countOf(*v) : 0;
}

std::vector<std::int64_t> IniEdit::Numbered(std::string_view section, std::string_view prefix,
                                            std::int64_t count) const {
    std::vector<std::int64_t> out;
    for (const std::string_view name : impl_.text.keyNames(section)) {
        if (name.size() <= prefix.size() || !sameName(name.substr(0, prefix.size()), prefix)) {
            continue;
        }
        const std::string_view digits = name.substr(prefix.size());
        if (digits.front() == '0' || digits.find_first_not_of("0123456789") != digits.npos) {
            continue;
        }
        std::int64_t n = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (ec == std::errc() && n >= 1 && n <= count) out.push_back(n);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool IniEdit::Update(std::string_view section, std::string_view key, std::string_view value) {
    if (const std::optional<std::string> problem = entryProblem(section, key, value)) {
        reportBadEntry(impl_.path, section, key, *problem);
        failed_ = true;
        return false;
    }
    Impl::Change change{std::string(section), std::string(key), std::string(trimBlanks(value))};
    impl_.text.set(change.section, change.key, change.value);
    impl_.changes.push_back(std::move(change));
    return true;
}

bool IniEdit::UpdateQ(std::string_view section, const rt::QueueBase& queue) {
    std::vector<std::string> rows;
    bool writable = true;
    queue.readRows([&](const rt::RowReader& r) {
        const std::vector<const rt::FieldDesc*> fields = storedFields(r.fields());
        if (fields.empty() && r.records() > 0) writable = false;
        for (rt::LONG n = 1; writable && n <= r.records(); ++n) {
            std::optional<std::string> row = encodeRow(fields, r.rowData(n));
            if (!row) {
                writable = false;
            } else {
                rows.push_back(std::move(*row));
            }
        }
    });
    if (!writable) return false;
    if (!Update(section, kEntriesKey, std::to_string(rows.size()))) return false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!Update(section, std::string(kEntryPrefix) + std::to_string(i + 1), rows[i])) {
            return false;
        }
    }
    return true;
}

void IniEdit::FetchQ(std::string_view section, rt::QueueBase& queue) const {
    queue.free();
    const std::vector<const rt::FieldDesc*> fields = storedFields(queue.fields());
    const std::span<std::byte> buffer = queue.bufferBytes();
    if (fields.empty() || buffer.empty()) return;
    const std::int64_t count = FetchCount(section, kEntriesKey);
    for (const std::int64_t n : Numbered(section, kEntryPrefix, count)) {
        const std::string value = TryFetch(section, std::string(kEntryPrefix) + std::to_string(n));
        if (value.empty()) continue;
        queue.clear();
        const std::vector<std::string_view> pieces = splitRow(value);
        for (std::size_t i = 0; i < fields.size() && i < pieces.size(); ++i) {
            rt::writeText(rt::FieldRef(*fields[i], buffer.data()), pieces[i]);
        }
        queue.add();
    }
}

struct IniClass::State {
    struct Change {
        std::string section, key, value;
    };

    fs::path path;
    IniText profile;
    bool writable = true;           // false: the file exists but could not be read
    bool saveFailureShown = false;  // reported since the last good write
    std::vector<Change> pending;    // changes not yet on disk

    // Writes `merged` over the file that held `before`, with the file's lock held;
    // false, reported once, when it could not be written.
    bool commit(const std::string& before, IniText&& merged);

    void reportNotRead(std::string_view reason) {
        writable = false;
        notify(kMsgIniNotRead, "INI file not read",
               "The INI file " + path.string() + " could not be read (" + std::string(reason) +
                   "); it is left as it is, and changes are kept in memory only.");
    }
};

IniClass::IniClass() = default;
IniClass::~IniClass() = default;

void IniClass::Init(std::string_view fileName, rt::LONG a, rt::LONG) {
    std::lock_guard lock(mutex_);
    NVType = a;
    auto state = std::make_unique<State>();
    state->path = resolveFileName(fileName);
    const FileRead read = readFile(state->path);
    if (read.kind == FileRead::Unreadable) {
        state->reportNotRead(read.reason);
    } else {
        state->profile = IniText(read.data);
    }
    state_ = std::move(state);
}

std::string IniClass::Fetch(std::string_view section, std::string_view key,
                            std::string_view defaultValue) {
    std::lock_guard lock(mutex_);
    if (state_) {
        if (const auto v = state_->profile.get(section, key)) return std::string(*v);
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
        if (const std::optional<std::string> problem = entryProblem(section, key, value)) {
            reportBadEntry(state_->path, section, key, *problem);
            return;
        }
    }
    for (const auto& [key, value] : entries) {
        State::Change change{std::string(section), std::string(key),
                             std::string(trimBlanks(value))};
        state_->profile.set(change.section, change.key, change.value);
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
    const FileLock lock(s.path);
    const FileRead read = readFile(s.path);
    if (read.kind == FileRead::Unreadable) {
        s.reportNotRead(read.reason);
        return;
    }
    IniText merged(read.data);
    for (const State::Change& c : s.pending) merged.set(c.section, c.key, c.value);
    s.commit(read.data, std::move(merged));
}

bool IniClass::State::commit(const std::string& before, IniText&& merged) {
    State& s = *this;
    const std::string text = merged.bytes();
    // Nothing to write when no byte changes (a read-only file then stays quiet too).
    const std::string error = text == before ? std::string() : writeAtomically(s.path, text);
    // The file holds, or is meant to hold, what `merged` holds, other writers'
    // changes included.
    s.profile = std::move(merged);
    if (!error.empty()) {
        if (!s.saveFailureShown) {
            s.saveFailureShown = true;
            notify(kMsgIniNotSaved, "INI file not saved",
                   "The INI file " + s.path.string() + " could not be saved (" + error +
                       "); the changes are kept and written with the next update.");
        }
        return false;
    }
    s.saveFailureShown = false;
    s.pending.clear();
    return true;
}

bool IniClass::Edit(const std::function<void(IniEdit&)>& body) {
    std::lock_guard lock(mutex_);
    if (!state_) return false;
    State& s = *state_;
    // Kept in memory only: the file could not be read.
    auto inMemory = [&] {
        IniEdit::Impl impl{s.profile, s.path, {}};
        IniEdit edit(impl);
        body(edit);
        return false;
    };
    if (!s.writable) return inMemory();
    const FileLock fileLock(s.path);
    const FileRead read = readFile(s.path);
    if (read.kind == FileRead::Unreadable) {
        s.reportNotRead(read.reason);
        return inMemory();
    }
    auto withPending = [&] {
        IniText text(read.data);
        for (const State::Change& c : s.pending) text.set(c.section, c.key, c.value);
        return text;
    };
    IniText merged = withPending();
    IniEdit::Impl impl{merged, s.path, {}};
    IniEdit edit(impl);
    body(edit);
    if (edit.failed()) {
        // A refused set: nothing of this edit is written.
        s.commit(read.data, withPending());
        return false;
    }
    for (IniEdit::Impl::Change& c : impl.changes) {
        s.pending.push_back({std::move(c.section), std::move(c.key), std::move(c.value)});
    }
    return s.commit(read.data, std::move(merged));
}

bool IniClass::UpdateQ(std::string_view section, const rt::QueueBase& queue) {
    bool written = false;
    const bool ok = Edit([&](IniEdit& e) { written = e.UpdateQ(section, queue); });
    return ok && written;
}

bool IniClass::FetchQ(std::string_view section, rt::QueueBase& queue) {
    bool ran = false;
    const bool ok = Edit([&](IniEdit& e) {
        e.FetchQ(section, queue);
        ran = true;
    });
    if (!ran) queue.free();
    return ok;
}

rt::LONG IniClass::FirstUnwritableRow(const rt::QueueBase& queue) {
    rt::LONG bad = 0;
    queue.readRows([&](const rt::RowReader& r) {
        const std::vector<const rt::FieldDesc*> fields = storedFields(r.fields());
        for (rt::LONG n = 1; n <= r.records(); ++n) {
            if (fields.empty() || !encodeRow(fields, r.rowData(n))) {
                bad = n;
                return;
            }
        }
    });
    return bad;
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
        const std::string_view keys[5] = {kIniKeyX, kIniKeyY, kIniKeyWidth, kIniKeyHeight,
                                          kIniKeyMaximized};
        for (int i = 0; i < 5; ++i) {
            if (const auto v = state_->profile.get(section, keys[i])) values[i] = std::string(*v);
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
