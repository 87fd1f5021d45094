// Packed decimals as stored in records (DECIMAL(digits, places)).
// Layout: big-endian BCD, two digits a byte, the sign in the low nibble of the
// last byte (0xC positive, 0xD negative), so `Bytes` bytes hold 2*Bytes-1 digits.
// Values are handled as scaled integers: 10.00 with 2 places is 1000.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace rt {

namespace decimal {
// Widest field handled: 9 bytes hold 17 digits, which always fit an int64.
inline constexpr std::size_t kMaxBytes = 9;
// Encode `scaled` into `out[0..bytes)`. Returns false (and leaves out untouched)
// when the value has more digits than the field holds, or the width is 0 or above
// kMaxBytes.
bool pack(std::int64_t scaled, unsigned char* out, std::size_t bytes) noexcept;
// Decode; nullopt when a nibble is not a digit, the sign is unknown or the width is
// 0 or above kMaxBytes.
std::optional<std::int64_t> unpack(const unsigned char* in, std::size_t bytes) noexcept;
// "-12.50" style text of a scaled value.
std::string format(std::int64_t scaled, int places);
}  // namespace decimal

template <std::size_t Bytes, int Places>
struct PackedDecimal {
    static_assert(Bytes >= 1 && Bytes <= decimal::kMaxBytes && Places >= 0 &&
                  Places < 2 * int(Bytes));
    unsigned char raw[Bytes];

    static constexpr std::int64_t scale() noexcept {
        std::int64_t s = 1;
        for (int i = 0; i < Places; ++i) s *= 10;
        return s;
    }

    PackedDecimal() noexcept { decimal::pack(0, raw, Bytes); }

    // Set from a scaled integer; false when it does not fit (the field is unchanged).
    bool setScaled(std::int64_t v) noexcept { return decimal::pack(v, raw, Bytes); }
    // Set from a whole number.
    bool setWhole(std::int64_t v) noexcept {
        const std::int64_t lim = INT64_MAX / scale();
        if (v > lim || v < -lim) return false;
        return setScaled(v * scale());
    }
    // The scaled value; a damaged field reads as nullopt.
    std::optional<std::int64_t> scaled() const noexcept { return decimal::unpack(raw, Bytes); }
    std::string str() const {
        auto v = scaled();
        return v ? decimal::format(*v, Places) : std::string("?");
    }
};

}  // namespace rt
