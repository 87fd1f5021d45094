// Record field tables: how the runtime reads and writes one field of a record (or
// one variable) by number and kind, without knowing the record's C++ type.
//
// A record type describes its fields once, in field-number order, in a static
// table found by argument-dependent lookup:
//
//   struct Person { LONG id; FixedString<30> name; };
//   inline constexpr rt::FieldDesc kPersonFields[] = {
//       rt::fieldOf<LONG>("KW:ID", offsetof(Person, id)),
//       rt::fieldOf<FixedString<30>>("KW:NAME", offsetof(Person, name))};
//   inline rt::FieldTable recordFields(const Person*) { return kPersonFields; }
//
// Field n is entry n-1. A group counts as a field of its own: a record whose fields
// sit in a group lists the group first (field 1, kind Group, covering its members)
// and its members after it (fields 2, 3, ...).
//
// Values: LONG, BYTE and SHORT read as numbers; fixed strings as their text without
// trailing spaces; CStrings up to their NUL; a group as its bytes without trailing
// spaces; a packed decimal as its decimal text ("-12.50", "?" when damaged).
// Writes cut text to the field; numbers that the field cannot hold are refused.
// This file leaves layout checks (static_assert of sizes) to the record's owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/runtime/decimal.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/types.h"

namespace rt {

enum class FieldKind : unsigned char { Long, Short, Byte, Fixed, CString, Decimal, Group };

struct FieldDesc {
    std::string_view name;  // the label, such as "CUS:FIRSTNAME"
    std::size_t offset;
    FieldKind kind;
    std::size_t size;  // bytes
    int places = 0;    // decimals only
};
using FieldTable = std::span<const FieldDesc>;

// A number or a text; which one follows from the field's kind.
using FieldValue = std::variant<std::int64_t, std::string>;

// Whether the field's value reads as a text (strings, groups and decimals).
inline bool readsAsText(FieldKind k) noexcept {
    return k == FieldKind::Fixed || k == FieldKind::CString || k == FieldKind::Group ||
           k == FieldKind::Decimal;
}

template <class T>
struct FieldTraits;  // defined for the types a record field may have
template <>
struct FieldTraits<LONG> {
    static constexpr FieldKind kind = FieldKind::Long;
    static constexpr int places = 0;
};
template <>
struct FieldTraits<SHORT> {
    static constexpr FieldKind kind = FieldKind::Short;
    static constexpr int places = 0;
};
template <>
struct FieldTraits<BYTE> {
    static constexpr FieldKind kind = FieldKind::Byte;
    static constexpr int places = 0;
};
template <std::size_t N>
struct FieldTraits<FixedString<N>> {
    static constexpr FieldKind kind = FieldKind::Fixed;
    static constexpr int places = 0;
};
template <std::size_t N>
struct FieldTraits<CString<N>> {
    static constexpr FieldKind kind = FieldKind::CString;
    static constexpr int places = 0;
};
template <std::size_t B, int P>
struct FieldTraits<PackedDecimal<B, P>> {
    static constexpr FieldKind kind = FieldKind::Decimal;
    static constexpr int places = P;
};

template <class T>
constexpr FieldDesc fieldOf(std::string_view name, std::size_t offset) noexcept {
    return {name, offset, FieldTraits<T>::kind, sizeof(T), FieldTraits<T>::places};
}
constexpr FieldDesc groupOf(std::string_view name, std::size_t offset, std::size_t size) noexcept {
    return {name, offset, FieldKind::Group, size, 0};
}

// Field n (1-based) of a table; null when there is none.
inline const FieldDesc* fieldAt(FieldTable table, int n) noexcept {
    if (n < 1 || static_cast<std::size_t>(n) > table.size()) return nullptr;
    return &table[static_cast<std::size_t>(n) - 1];
}

// One variable the runtime reads and writes: an entry's or a progress bar's binding.
struct FieldRef {
    FieldKind kind = FieldKind::Long;
    std::size_t size = 0;
    int places = 0;
    void* at = nullptr;

    FieldRef() = default;
    template <class T, class = decltype(FieldTraits<T>::kind)>
    FieldRef(T& variable) noexcept  // NOLINT: bindings name variables directly
        : kind(FieldTraits<T>::kind),
          size(sizeof(T)),
          places(FieldTraits<T>::places),
          at(&variable) {}
    FieldRef(const FieldDesc& d, void* record) noexcept
        : kind(d.kind), size(d.size), places(d.places), at(static_cast<char*>(record) + d.offset) {}

    explicit operator bool() const noexcept { return at != nullptr; }
};

FieldValue readValue(FieldKind kind, std::size_t size, int places, const void* at);
inline FieldValue readField(const FieldDesc& d, const void* record) {
    return readValue(d.kind, d.size, d.places, static_cast<const char*>(record) + d.offset);
}
inline FieldValue readRef(const FieldRef& r) {
    return readValue(r.kind, r.size, r.places, r.at);
}

// Writes a number: into a number field when it fits (false otherwise, unchanged);
// into a text field as decimal text; into a decimal as a whole number.
bool writeNumber(const FieldRef& r, std::int64_t value) noexcept;
// Writes a text: cut and padded into a text field; into a number field only when the
// text is a whole number that fits (false otherwise, unchanged).
bool writeText(const FieldRef& r, std::string_view text);

// The value as a person reads it without a picture: a number in decimal.
std::string valueText(const FieldValue& v);

}  // namespace rt
