// Reading and writing record fields and bound variables by kind.
#include "platform/runtime/record_fields.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "platform/runtime/text.h"

namespace rt {
namespace {

// Copies the bytes instead of dereferencing a cast pointer, because a field's offset in a record
// may not be aligned for T.
template <class T>
T load(const void* at) noexcept {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
// The range test runs in 64 bits before the cast, so a refused value leaves the field untouched.
// With a signed 16-bit T, 40000 returns false instead of wrapping to a negative number.
template <class T>
bool storeChecked(void* at, std::int64_t value) noexcept {
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
        return false;
    const T v = static_cast<T>(value);
    std::memcpy(at, &v, sizeof v);
    return true;
}

// Strips what from_chars does not accept itself, leading spaces and a plus sign, so " +12 " gives
// 12.
std::optional<std::int64_t> wholeNumber(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    s = clip(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Comparing `end` with the end of the text refuses "12.5", where parsing stops at the point.
    // Blank text and numbers beyond 64 bits give nullopt too.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

FieldValue readValue(FieldKind kind, std::size_t size, int places, const void* at) {
    const char* p = static_cast<const char*>(at);
    switch (kind) {
        case FieldKind::Long:
            return std::int64_t{load<LONG>(at)};
        case FieldKind::Short:
            return std::int64_t{load<SHORT>(at)};
        case FieldKind::Byte:
            return std::int64_t{load<BYTE>(at)};
        case FieldKind::Fixed:
        case FieldKind::Group:
            return std::string(clip(std::string_view(p, size)));
        case FieldKind::CString:
            return std::string(untilNul(std::string_view(p, size)));
        case FieldKind::Decimal: {
            auto v = decimal::unpack(reinterpret_cast<const unsigned char*>(p), size);
            return v ? decimal::format(*v, places) : std::string("?");
        }
    }
    return std::string();
}

// Text kinds are handed to writeText, which hands number kinds back here. The two sets of kinds
// are disjoint, so the calls cannot circle.
bool writeNumber(const FieldRef& r, std::int64_t value) noexcept {
    if (!r) return false;
    switch (r.kind) {
        case FieldKind::Long:
            return storeChecked<LONG>(r.at, value);
        case FieldKind::Short:
            return storeChecked<SHORT>(r.at, value);
        case FieldKind::Byte:
            return storeChecked<BYTE>(r.at, value);
        case FieldKind::Decimal: {
            std::int64_t scale = 1;
            for (int i = 0; i < r.places; ++i) scale *= 10;
            // Tests before multiplying, since signed overflow is undefined. With 2 places the
            // scale is 100, so 12 is packed as 1200 and values beyond INT64_MAX / 100 either way
            // are refused.
            if (value > INT64_MAX / scale || value < -(INT64_MAX / scale)) return false;
            return decimal::pack(value * scale, static_cast<unsigned char*>(r.at), r.size);
        }
        case FieldKind::Fixed:
        case FieldKind::Group:
        case FieldKind::CString: {
            char buf[24];
            auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
            (void)ec;  // 24 characters always hold an int64
            // This function is noexcept and writeText is not, so an exception getting out of here
            // would end the program.
            try {
                return writeText(r, std::string_view(buf, static_cast<std::size_t>(end - buf)));
            } catch (...) {
                return false;
            }
        }
    }
    return false;
}

bool writeText(const FieldRef& r, std::string_view text) {
    if (!r) return false;
    char* p = static_cast<char*>(r.at);
    switch (r.kind) {
        case FieldKind::Fixed:
        case FieldKind::Group: {
            const std::size_t n = std::min(r.size, text.size());
            // An empty view may hold a null pointer, which memcpy must not be given even for zero
            // bytes.
            if (n) std::memcpy(p, text.data(), n);
            std::memset(p + n, ' ', r.size - n);
            return true;
        }
        case FieldKind::CString: {
            // Without this test, size - 1 would wrap around to a huge length.
            if (r.size == 0) return false;
            // One byte is kept back for the NUL, and the fill below clears the rest: "abcdef" in 4
            // bytes becomes "abc" and a NUL.
            const std::size_t n = std::min(r.size - 1, text.size());
            if (n) std::memcpy(p, text.data(), n);
            std::memset(p + n, 0, r.size - n);
            return true;
        }
        default: {
            auto v = wholeNumber(text);
            return v && writeNumber(r, *v);
        }
    }
}

std::string valueText(const FieldValue& v) {
    if (auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
    return std::get<std::string>(v);
}

}  // namespace rt
