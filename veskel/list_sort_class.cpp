/*
 * Sorts the queue behind a list control by its column headers and marks the headers it sorts by.
 * Init reads the control's columns into COLUMNS, SetColumnOptions restricts them, ApplyInitialSort
 * turns a text such as "+2-1" into rows of KEYS, and TakeEvent alters KEYS as header clicks
 * arrive. A changed set of keys is stored as text, shown in the headers and applied by SortList.
 * The comparator receives just two records, so SortList passes it the keys through SortKeysRef.
 * Construct must run first, because the other methods use the queues it creates.
 */
#include "veskel/list_sort_class.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <variant>

#include "platform/runtime/display.h"
#include "platform/runtime/window.h"

namespace veskel {

namespace {

// ASCII upper case over unsigned bytes: other bytes stay as they are, whatever
// the locale or the sign of char.
constexpr std::array<unsigned char, 256> kUpper = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[static_cast<std::size_t>(c)] =
            static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    return t;
}();

std::string_view clipRight(std::string_view s) {
    const std::size_t end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

std::string_view clipLeft(std::string_view s) {
    const std::size_t start = s.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string_view{} : s.substr(start);
}

// Fixed-length comparison: the shorter text counts as padded with spaces.
int compareText(std::string_view a, std::string_view b, bool upper) {
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
        if (upper) {
            x = kUpper[x];
            y = kUpper[y];
        }
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

template <class T>
T readNumber(const char* at) {
    // Copying the bytes lets a number sit at any offset in the record; reading through a cast
    // pointer would need it aligned.
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Compares one field of two records by its kind. The upper flag matters only for text, and a kind
// without a case here counts as equal, which leaves the order to the next key.
int compareField(const rt::FieldDesc& d, const void* ra, const void* rb, bool upper) {
    const char* a = static_cast<const char*>(ra) + d.offset;
    const char* b = static_cast<const char*>(rb) + d.offset;
    auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (d.kind) {
        case rt::FieldKind::Long:
            return sign(readNumber<rt::LONG>(a), readNumber<rt::LONG>(b));
        case rt::FieldKind::Short:
            return sign(readNumber<rt::SHORT>(a), readNumber<rt::SHORT>(b));
        case rt::FieldKind::Byte:
            return sign(readNumber<rt::BYTE>(a), readNumber<rt::BYTE>(b));
        case rt::FieldKind::Fixed:
        case rt::FieldKind::Group:
            return compareText({a, d.size}, {b, d.size}, upper);
        case rt::FieldKind::CString: {
            // The field's size bounds the search for the terminator, so text that fills the whole
            // field without one is not read past its end.
            const std::string_view x(a, strnlen(a, d.size)), y(b, strnlen(b, d.size));
            return compareText(x, y, upper);
        }
        case rt::FieldKind::Decimal: {
            // Decimals are compared by value through their text form. std::get needs readField to
            // deliver a string for this kind and throws otherwise.
            const rt::FieldValue x = rt::readField(d, ra), y = rt::readField(d, rb);
            const long double u = std::strtold(std::get<std::string>(x).c_str(), nullptr);
            const long double v = std::strtold(std::get<std::string>(y).c_str(), nullptr);
            return sign(u, v);
        }
    }
    return 0;
}

// Eight bytes upper-cased as the table does it (ASCII letters only, unsigned
// bytes), all at once: a byte is lower case when its low seven bits reach 'a' and
// stay below '{' and its high bit is clear.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
std::uint64_t upper8(std::uint64_t w) noexcept {
    // Dropping the high bits first keeps each sum inside its byte: at most 0x7F + 0x1F = 0x9E, so
    // nothing carries into a neighbour. For 'a', 0x61 + 0x1F = 0x80 sets the high bit and 0x61 +
    // 0x05 = 0x66 does not, so the byte is flipped to 0x41. For '{', 0x7B + 0x05 = 0x80 marks it
    // as past 'z' and it stays.
    const std::uint64_t low7 = w & (0x7F * kOnes);
    const std::uint64_t fromA = low7 + (0x80 - 'a') * kOnes;      // high bit: at least 'a'
    const std::uint64_t pastZ = low7 + (0x80 - 'z' - 1) * kOnes;  // high bit: past 'z'
    const std::uint64_t lower = fromA & ~pastZ & ~w & (0x80 * kOnes);
    return w ^ (lower >> 2);  // 0x80 >> 2 is the case bit 0x20
}

// Eight bytes of a and b (upper-cased when asked): their order as unsigned bytes
// in memory order.
int compare8(const char* a, const char* b, bool upper) noexcept {
    std::uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (upper) {
        x = upper8(x);
        y = upper8(y);
    }
    if (x == y) return 0;
    // Rounds the lowest differing bit down to a byte boundary: bit 19 gives shift 16, the third
    // byte. The lowest byte is the first in memory only on a little-endian machine, which
    // compareFixed checks before calling. Equal words must have returned already, since a shift by
    // 64 is undefined.
    const int shift = std::countr_zero(x ^ y) & ~7;  // the first byte that differs
    return ((x >> shift) & 0xFF) < ((y >> shift) & 0xFF) ? -1 : 1;
}

// The same for a fixed string (or group) of one width on both sides: no padding
// to account for.
int compareFixed(const char* a, const char* b, std::size_t n, bool upper) noexcept {
    // The result may be any nonzero number, so callers may rely on its sign only.
    if (!upper) return std::memcmp(a, b, n);  // unsigned bytes
    if constexpr (std::endian::native == std::endian::little) {
        // Works in blocks of eight and finishes with one that may overlap: for n = 20 it compares
        // bytes 0-7, 8-15 and then 12-19, so no byte past the field is read. Narrower fields have
        // no room for such a block and use the loop below.
        if (n >= 8) {
            std::size_t i = 0;
            for (; i + 8 <= n; i += 8)
                if (const int c = compare8(a + i, b + i, true)) return c;
            // The last eight bytes: those before i are equal already.
            return i == n ? 0 : compare8(a + n - 8, b + n - 8, true);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = kUpper[static_cast<unsigned char>(a[i])];
        const unsigned char y = kUpper[static_cast<unsigned char>(b[i])];
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// Handles long and fixed-width text directly and hands the other kinds to compareField. Both sides
// come from the same field, so their widths are equal and compareFixed needs no padding.
int compareResolved(const ResolvedSortKey& k, const void* ra, const void* rb) {
    const rt::FieldDesc& d = *k.field;
    const char* a = static_cast<const char*>(ra) + d.offset;
    const char* b = static_cast<const char*>(rb) + d.offset;
    switch (d.kind) {
        case rt::FieldKind::Long: {
            const rt::LONG x = readNumber<rt::LONG>(a), y = readNumber<rt::LONG>(b);
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        case rt::FieldKind::Fixed:
        case rt::FieldKind::Group:
            return compareFixed(a, b, d.size, k.upper);
        default:
            return compareField(d, ra, rb, k.upper);
    }
}

// Compares instead of subtracting, which could overflow for levels far apart.
int compareLevels(const void* a, const void* b) {
    const rt::LONG x = static_cast<const SortKey*>(a)->LEVEL;
    const rt::LONG y = static_cast<const SortKey*>(b)->LEVEL;
    return x < y ? -1 : (y < x ? 1 : 0);
}

// Decides ISASTRING, and with it whether case may be ignored. Group fields are left out, so they
// are compared by their exact bytes.
bool isString(rt::FieldKind k) {
    return k == rt::FieldKind::Fixed || k == rt::FieldKind::CString;
}

// A token's number: sign and digits; nothing when it does not fit in a LONG.
std::optional<rt::LONG> tokenNumber(std::string_view token) {
    bool negative = false;
    std::size_t i = 0;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        i = 1;
    }
    std::int64_t v = 0;
    for (; i < token.size(); ++i) {
        // A stray character makes the whole token 0, as do an empty token and a lone sign.
        // ApplyInitialSort skips 0 just as it skips an absent number.
        if (token[i] < '0' || token[i] > '9') return 0;
        v = v * 10 + (token[i] - '0');
        // Checked after each digit, so v cannot overflow its 64 bits. The limit holds for negative
        // tokens too: -2147483648 is refused, and the caller can therefore negate any accepted
        // number.
        if (v > INT32_MAX) return std::nullopt;
    }
    return static_cast<rt::LONG>(negative ? -v : v);
}

}  // namespace

// Goes through the keys until one tells the records apart; a direction of -1 reverses that key's
// result. Records equal in all keys give 0. With resolved keys the field lookups are already done;
// otherwise the rows of KEYS are used in their present order, so they must already be sorted by
// level.
int CompareSortKeys(const void* a, const void* b) {
    const SortKeysTarget& ref = SortKeysRef;
    if (ref.resolved) {
        for (const ResolvedSortKey& k : *ref.resolved) {
            const int c = compareResolved(k, a, b);
            if (c != 0) return c < 0 ? -k.direction : k.direction;
        }
        return 0;
    }
    if (!ref.keys) return 0;
    for (rt::LONG n = 1; n <= ref.keys->records(); ++n) {
        const SortKey& key = ref.keys->row(n);
        const rt::FieldDesc* d = rt::fieldAt(ref.fields, key.FIELDNO);
        if (!d) continue;
        const bool upper = key.ISASTRING && !(key.SORTOPTIONS & kSortCaseSensitive);
        const int c = compareField(*d, a, b, upper);
        if (c != 0) return c < 0 ? -key.DIRECTION : key.DIRECTION;
    }
    return 0;
}

void ListSortClass::Construct() {
    COLUMNS = std::make_unique<rt::Queue<SortColumn>>();
    KEYS = std::make_unique<rt::Queue<SortKey>>();
}

void ListSortClass::Destruct() {
    COLUMNS.reset();
    KEYS.reset();
}

void ListSortClass::Init(rt::LONG list, rt::QueueBase& from, rt::LONG extra) {
    const rt::WindowHandle window = rt::currentWindow();
    // Headers as this object left them on this list, to read them back without
    // the indicators it wrote.
    std::vector<std::string> before;
    // Must be collected before COLUMNS is freed below. For another window or list the remembered
    // headers mean nothing, so they are dropped and the control's own headers are taken as they
    // are.
    if (window == window_ && list == LISTFEQ) {
        for (rt::LONG n = 1; n <= COLUMNS->records(); ++n)
            before.push_back(COLUMNS->row(n).HEADERTEXT.str());
    } else {
        written_.clear();
    }
    COLUMNS->free();
    KEYS->free();
    ALERTKEYSTD = rt::kKeyMouseLeft;
    ALERTKEYMULTI = rt::kKeyCtrlMouseLeft;
    ALERTKEYCLEAR = rt::kKeyShiftMouseLeft;
    MULTIKEY = 1;
    PREPENDINDICATORS = 0;
    SHOWCURSORONSORT = 1;
    SORTONCHANGES = 1;
    LISTFEQ = list;
    LISTFROM = &from;
    window_ = window;
    constexpr int kExtra = 0x7CFD;
    if (extra != 0)
        rt::setProperty(window_, LISTFEQ, kExtra,
                        rt::getPropertyLong(window_, LISTFEQ, kExtra) + extra);
    for (rt::LONG key : {ALERTKEYSTD, ALERTKEYMULTI, ALERTKEYCLEAR})
        rt::setProperty(window_, LISTFEQ, rt::prop::kAlertKey, key, rt::prop::kAddAlertIndex);
    // The caller has to set the sticky buffer after Init; until then storeSticky does nothing.
    STICKYSORT = {};
    const rt::FieldTable fields = LISTFROM->fields();
    for (int n = 1; !rt::getProperty(window_, LISTFEQ, rt::prop::kColumnExists, n).empty(); ++n) {
        SortColumn& c = COLUMNS->buffer;
        c = rt::blankRecord<SortColumn>();
        c.COLUMN = n;
        const std::string header = rt::getProperty(window_, LISTFEQ, rt::prop::kColumnHeader, n);
        const auto at = static_cast<std::size_t>(n - 1);
        // A header that still reads as this object left it gets its text without the indicator
        // back: "Name[+]" becomes "Name" again, where otherwise the next sort would show
        // "Name[+][+]". A header changed since then is taken as the new base text.
        const bool ours = at < written_.size() && at < before.size() && header == written_[at];
        c.HEADERTEXT = ours ? std::string_view(before[at]) : std::string_view(header);
        c.FIELDNO = rt::getPropertyLong(window_, LISTFEQ, rt::prop::kColumnField, n);
        const rt::FieldDesc* d = rt::fieldAt(fields, c.FIELDNO);
        c.COLUMNWHO = d ? d->name : std::string_view{};
        c.ISASTRING = d && isString(d->kind) ? 1 : 0;
        c.SORTOPTIONS = 0;
        COLUMNS->add();
    }
    written_.clear();
    // Lets SetColumnOptions take effect once more.
    BLOCKCOLUMNOPTIONS = 0;
}

void ListSortClass::SetColumnOptions(std::string_view notSortable, std::string_view caseSensitive,
                                     std::string_view direction, rt::BYTE, rt::BYTE, rt::BYTE) {
    // Only the first call after Init counts, and none after ApplyInitialSort. Keys carry a copy of
    // their column's options, so a later change would not reach keys already made.
    if (BLOCKCOLUMNOPTIONS == 1) return;
    BLOCKCOLUMNOPTIONS = 1;
    // The character at position n belongs to column n: "010" acts on column 2 alone. Characters
    // beyond the last column are ignored. Options are added with OR, so the three texts build on
    // each other.
    auto each = [this](std::string_view chars, auto apply) {
        chars = clipRight(chars);
        for (std::size_t i = 0; i < chars.size(); ++i) {
            const auto n = static_cast<rt::LONG>(i + 1);
            if (n <= COLUMNS->records()) apply(COLUMNS->row(n).SORTOPTIONS, chars[i]);
        }
    };
    each(notSortable, [](rt::LONG& o, char ch) {
        if (ch == '1') o |= kSortNotSortable;
    });
    each(caseSensitive, [](rt::LONG& o, char ch) {
        if (ch == '1') o |= kSortCaseSensitive;
    });
    each(direction, [](rt::LONG& o, char ch) {
        if (ch == '1') o |= kSortAscendingOnly;
        if (ch == '2') o |= kSortDescendingOnly;
        if (ch == '3') o |= kSortNotSortable;
    });
}

void ListSortClass::ApplyInitialSort() {
    BLOCKCOLUMNOPTIONS = 1;
    std::string text(INITIALSORT.clipped());
    if (!text.empty()) {
        if (text[0] != '+' && text[0] != '-') {
            INITIALSORT = "+" + text;
            text = INITIALSORT.clipped();
        }
        const std::size_t length = text.size();
        std::size_t i = 0;
        // Each round takes one character as the sign plus the digits after it. "+2-1" gives "+2"
        // and then "-1": column 2 ascending, then column 1 descending. Moving i to j even for a
        // refused token keeps the loop advancing.
        while (i + 1 < length) {
            std::size_t j = i + 1;
            while (j < length && text[j] >= '0' && text[j] <= '9') ++j;
            const std::optional<rt::LONG> number =
                tokenNumber(std::string_view(text).substr(i, j - i));
            i = j;
            if (!number || *number == 0) continue;
            const rt::LONG column = *number < 0 ? -*number : *number;
            const rt::LONG direction = *number < 0 ? -1 : 1;
            if (column > COLUMNS->records()) continue;
            const SortColumn& c = COLUMNS->row(column);
            if (c.SORTOPTIONS & kSortNotSortable) continue;
            if (direction < 0 && (c.SORTOPTIONS & kSortAscendingOnly)) continue;
            if (direction > 0 && (c.SORTOPTIONS & kSortDescendingOnly)) continue;
            // The level counts accepted keys only: with three columns, "+9+2" skips column 9 and
            // gives column 2 level 1.
            KEYS->buffer = {KEYS->records() + 1, column,        direction,
                            c.FIELDNO,           c.SORTOPTIONS, c.ISASTRING};
            KEYS->add();
        }
        // Single-key mode keeps the first accepted key and removes the rest from the end.
        if (MULTIKEY == 0) {
            while (KEYS->records() > 1) {
                KEYS->get(KEYS->records());
                KEYS->del();
            }
        }
    }
    // A locked list without keys could not be sorted by the user at all, because TakeEvent ignores
    // header clicks while LOCKED is set.
    if (KEYS->records() == 0) LOCKED = 0;
    storeSticky();
    ShowSortIndicators();
    SortList();
}

// Gives the keys in the form ApplyInitialSort reads, such as "+2-1", or an empty text without
// keys. It also leaves KEYS sorted by level, so levels must be valid before it is called.
std::string ListSortClass::GetSortString() {
    KEYS->sort(compareLevels);
    std::string text;
    for (rt::LONG n = 1; n <= KEYS->records(); ++n) {
        const SortKey& k = KEYS->row(n);
        text += k.DIRECTION >= 0 ? '+' : '-';
        text += std::to_string(k.COLUMN);
    }
    return std::string(clipRight(text));
}

// The level is shown only when there are several keys: "Name[+]" for one, "Name[-2]" for the
// second of two, or "[-2]Name" when indicators are prepended.
std::string ListSortClass::indicatorHeader(const SortColumn& column, const SortKey& key) const {
    std::string mark = key.DIRECTION >= 0 ? "[+" : "[-";
    if (KEYS->records() > 1) mark += std::to_string(key.LEVEL);
    mark += ']';
    if (PREPENDINDICATORS == 0) return std::string(column.HEADERTEXT.clipped()) + mark;
    return mark + std::string(clipRight(clipLeft(column.HEADERTEXT.view())));
}

void ListSortClass::ShowSortIndicators() {
    written_.assign(static_cast<std::size_t>(COLUMNS->records()), std::string());
    for (rt::LONG n = 1; n <= COLUMNS->records(); ++n) {
        const SortColumn& c = COLUMNS->row(n);
        const SortKey* key = nullptr;
        for (rt::LONG k = 1; k <= KEYS->records() && !key; ++k)
            if (KEYS->row(k).COLUMN == c.COLUMN) key = &KEYS->row(k);
        std::string header = key ? indicatorHeader(c, *key) : c.HEADERTEXT.str();
        rt::setProperty(window_, LISTFEQ, rt::prop::kColumnHeader, header, c.COLUMN);
        // Read back from the control instead of keeping the text just sent, because Init compares
        // it with what the control returns.
        written_[static_cast<std::size_t>(n - 1)] =
            rt::getProperty(window_, LISTFEQ, rt::prop::kColumnHeader, c.COLUMN);
    }
}

void ListSortClass::SortList() {
    if (LISTFROM->records() > 0 && KEYS->records() > 0) {
        // The wait cursor over this thread's windows while the sort runs.
        struct WaitCursor {
            bool on;
            explicit WaitCursor(bool show) : on(show) {
                if (on) rt::setWaitCursor(true);
            }
            ~WaitCursor() {
                if (on) rt::setWaitCursor(false);
            }
        } cursor(SHOWCURSORONSORT != 0);
        const rt::LONG selected = rt::getPropertyLong(window_, LISTFEQ, rt::prop::kSelected);
        std::string copy;
        // Row numbers change in the sort, so the selected record is remembered by its content.
        if (selected != 0 && LISTFROM->get(selected)) {
            const std::span<std::byte> bytes = LISTFROM->bufferBytes();
            copy.assign(reinterpret_cast<const char*>(bytes.data()), LISTFROM->recordSize());
        }
        KEYS->sort(compareLevels);
        const rt::FieldTable fields = LISTFROM->fields();
        // Field lookups and case decisions are made once per key here instead of in each
        // comparison. The vector's order is the order of precedence, hence the sort by level
        // above.
        std::vector<ResolvedSortKey> resolved;
        for (rt::LONG n = 1; n <= KEYS->records(); ++n) {
            const SortKey& key = KEYS->row(n);
            if (const rt::FieldDesc* d = rt::fieldAt(fields, key.FIELDNO))
                resolved.push_back(
                    {d, key.ISASTRING && !(key.SORTOPTIONS & kSortCaseSensitive), key.DIRECTION});
        }
        SortKeysRef = {KEYS.get(), fields, &resolved};
        LISTFROM->sort(CompareSortKeys);
        // Cleared at once, because it points to the local vector, which is gone when this block
        // ends.
        SortKeysRef = {};
        if (!copy.empty()) {
            rt::LONG found = 0;
            LISTFROM->readRows([&](const rt::RowReader& rows) {
                // Selects the first row with the same bytes; among identical records that may be
                // another one than before, with the same content.
                for (rt::LONG n = 1; n <= rows.records() && !found; ++n)
                    if (rows.recordText(n) == copy) found = n;
            });
            if (found != 0) rt::setProperty(window_, LISTFEQ, rt::prop::kSelected, found);
        }
    }
    // Taken after the sort, so that changes counted up to here, the sort's own included, do not
    // make TakeEvent sort again.
    STORECHANGES = LISTFROM->changes();
}

// A changed queue is sorted again first, even when LOCKED is set, and that call then ignores the
// event. Otherwise only this object's alert keys on a header of its own list alter the keys.
void ListSortClass::TakeEvent() {
    if (SORTONCHANGES != 0 && LISTFROM->changes() != STORECHANGES) {
        SortList();
        return;
    }
    if (LOCKED != 0) return;
    const rt::Event& e = rt::currentEvent();
    if (e.number != rt::kEventAlertKey || e.control != LISTFEQ || e.window != window_) return;
    const rt::LONG key = e.keyCode;
    if (key != ALERTKEYSTD && key != ALERTKEYMULTI && key != ALERTKEYCLEAR) return;
    if (rt::getPropertyLong(window_, LISTFEQ, rt::prop::kMouseDownRow) != 0 ||
        rt::getPropertyLong(window_, LISTFEQ, rt::prop::kMouseDownZone) != rt::kZoneHeader)
        return;
    const std::string before = GetSortString();
    // Without keys the headers lose their indicators, but SortList leaves the rows in their
    // present order.
    if (key == ALERTKEYCLEAR) {
        KEYS->free();
    } else {
        KEYS->sort(compareLevels);
        const rt::LONG c = rt::getPropertyLong(window_, LISTFEQ, rt::prop::kMouseDownColumn);
        if (c >= 1 && c <= COLUMNS->records() &&
            !(COLUMNS->row(c).SORTOPTIONS & kSortNotSortable)) {
            const SortColumn& col = COLUMNS->row(c);
            const bool only = MULTIKEY == 0 || key == ALERTKEYSTD;
            rt::LONG at = 0;
            for (rt::LONG k = 1; k <= KEYS->records() && !at; ++k)
                if (KEYS->row(k).COLUMN == c) at = k;
            if (at == 0) {
                if (only) KEYS->free();
                // Level 0 is a placeholder. The renumbering below must come before storeSticky,
                // whose sort by level would otherwise move this new key to the front.
                KEYS->buffer = {0, c, 1, col.FIELDNO, col.SORTOPTIONS, col.ISASTRING};
                KEYS->add();
                at = KEYS->records();
            } else {
                KEYS->get(at);
                KEYS->buffer.DIRECTION = -KEYS->buffer.DIRECTION;
                // The flipped key is in the queue's buffer, so it can be added again after the
                // rows are freed. With several keys it is written back in place and keeps its
                // level.
                if (only) {
                    KEYS->free();
                    KEYS->add();
                    at = 1;
                } else {
                    KEYS->put();
                }
            }
            SortKey& k = KEYS->row(at);
            // Turns a forbidden direction back. A second click on an ascending-only column goes
            // from 1 to -1 and back to 1, so the sort text is unchanged and nothing is sorted; a
            // new key on a descending-only column starts at -1.
            if (((k.SORTOPTIONS & kSortAscendingOnly) && k.DIRECTION < 0) ||
                ((k.SORTOPTIONS & kSortDescendingOnly) && k.DIRECTION > 0))
                k.DIRECTION = -k.DIRECTION;
        }
    }
    for (rt::LONG n = 1; n <= KEYS->records(); ++n) KEYS->row(n).LEVEL = n;
    storeSticky();
    if (GetSortString() != before) {
        ShowSortIndicators();
        SortList();
    }
}

// Fills the caller's buffer exactly, without a terminator: with length 6, "+2-1" is followed by
// two spaces. Longer text is cut to the length, which also keeps the padding count from going
// below zero.
void ListSortClass::storeSticky() {
    if (!STICKYSORT.address) return;
    const std::string text = GetSortString();
    const std::size_t n = std::min(text.size(), STICKYSORT.length);
    std::memcpy(STICKYSORT.address, text.data(), n);
    std::memset(STICKYSORT.address + n, ' ', STICKYSORT.length - n);
}

}  // namespace veskel
