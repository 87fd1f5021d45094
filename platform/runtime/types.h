// Scalar value types of the runtime, with the widths that stored records rely on.
#pragma once

#include <cstdint>

namespace rt {

using BYTE = std::uint8_t;  // unsigned 8-bit flag or small number
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONG = std::int32_t;  // signed 32-bit, little-endian in records
using ULONG = std::uint32_t;

inline constexpr LONG LONG_MAXVAL = INT32_MAX;
inline constexpr LONG LONG_MINVAL = INT32_MIN;

}  // namespace rt
