// Packed-decimal codec; layout described in decimal.h.
#include "platform/runtime/decimal.h"

namespace rt::decimal {

bool pack(std::int64_t scaled, unsigned char* out, std::size_t bytes) noexcept {
    if (bytes == 0 || bytes > kMaxBytes) return false;
    const bool neg = scaled < 0;
    // Work in unsigned so INT64_MIN has a magnitude.
    std::uint64_t mag =
        neg ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
    const std::size_t digits = 2 * bytes - 1;
    // The digits are built in a local buffer and copied out only once the value is known to fit,
    // which is how a refused value leaves out untouched.
    unsigned char tmp[kMaxBytes];
    // Nibble i counts from the right: nibble 0 is the sign, 1.. the digits.
    for (std::size_t b = 0; b < bytes; ++b) tmp[b] = 0;
    tmp[bytes - 1] = neg ? 0x0D : 0x0C;
    for (std::size_t d = 0; d < digits; ++d) {
        const unsigned digit = static_cast<unsigned>(mag % 10);
        mag /= 10;
        const std::size_t nib = d + 1;
        // For 1000 in four bytes, the digit 1 comes at d = 3: nib is 4, byte is 4 - 1 - 2 = 1, and
        // an even nibble is the low half, giving 00 01 00 0C.
        const std::size_t byte = bytes - 1 - nib / 2;
        if (nib % 2 == 1)
            tmp[byte] = static_cast<unsigned char>(tmp[byte] | (digit << 4));
        else
            tmp[byte] = static_cast<unsigned char>(tmp[byte] | digit);
    }
    // Anything left has no nibble to go to: 10 in one byte stores the 0 and leaves 1.
    if (mag != 0) return false;
    for (std::size_t b = 0; b < bytes; ++b) out[b] = tmp[b];
    return true;
}

std::optional<std::int64_t> unpack(const unsigned char* in, std::size_t bytes) noexcept {
    if (bytes == 0 || bytes > kMaxBytes) return std::nullopt;
    const unsigned sign = in[bytes - 1] & 0x0F;
    // pack writes only C and D; F is also read, as positive.
    if (sign != 0x0C && sign != 0x0D && sign != 0x0F) return std::nullopt;
    std::int64_t v = 0;
    for (std::size_t b = 0; b < bytes; ++b) {
        const unsigned hi = in[b] >> 4, lo = in[b] & 0x0F;
        if (hi > 9) return std::nullopt;
        // At most 17 digits are gathered, so v stays below 10^17 and cannot overflow.
        v = v * 10 + hi;
        if (b + 1 < bytes) {
            if (lo > 9) return std::nullopt;
            v = v * 10 + lo;
        }
    }
    return sign == 0x0D ? -v : v;
}

std::string format(std::int64_t scaled, int places) {
    const bool neg = scaled < 0;
    std::uint64_t mag =
        neg ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
    std::string digits = std::to_string(mag);
    if (places > 0) {
        // Pads so that one digit stands before the point: 5 with 2 places gets 2 - 1 + 1 = 2
        // zeros, "005", then "0.05".
        if (digits.size() <= static_cast<std::size_t>(places))
            digits.insert(0, static_cast<std::size_t>(places) - digits.size() + 1, '0');
        digits.insert(digits.size() - static_cast<std::size_t>(places), 1, '.');
    }
    return neg ? "-" + digits : digits;
}

}  // namespace rt::decimal
