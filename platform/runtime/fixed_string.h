// Fixed-length record strings.
//   FixedString<N>: N bytes, space-padded, no terminator (STRING(N)). Comparisons
//                   ignore trailing spaces, as the shorter side counts as padded.
//   CString<N>:     N bytes, NUL-terminated, so at most N-1 characters (CSTRING(N)).
//                   Every write is cut to fit and terminated.
// Both are trivially copyable and have exactly N bytes, so they can stand in packed
// records whose byte layout is fixed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/runtime/text.h"

namespace rt {

template <std::size_t N>
struct FixedString {
    static_assert(N > 0);
    char data[N];

    FixedString() noexcept { clear(); }
    FixedString(std::string_view s) noexcept { assign(s); }  // NOLINT: implicit like a record field
    FixedString& operator=(std::string_view s) noexcept {
        assign(s);
        return *this;
    }

    static constexpr std::size_t size() noexcept { return N; }
    void clear() noexcept { std::memset(data, ' ', N); }
    void assign(std::string_view s) noexcept {
        const std::size_t n = std::min(N, s.size());
        if (n) std::memcpy(data, s.data(), n);  // an empty view may carry a null pointer
        std::memset(data + n, ' ', N - n);
    }
    // The whole field, padding included.
    std::string_view view() const noexcept { return {data, N}; }
    // The field without its trailing spaces.
    std::string_view clipped() const noexcept { return clip(view()); }
    std::string str() const { return std::string(clipped()); }

    friend bool operator==(const FixedString& a, std::string_view b) noexcept {
        return equalPadded(a.view(), b);
    }
    template <std::size_t M>
    friend bool operator==(const FixedString& a, const FixedString<M>& b) noexcept {
        return equalPadded(a.view(), b.view());
    }
    template <std::size_t M>
    friend int compare(const FixedString& a, const FixedString<M>& b) noexcept {
        return comparePadded(a.view(), b.view());
    }
};

template <std::size_t N>
struct CString {
    static_assert(N > 0);
    char data[N];

    CString() noexcept { clear(); }
    CString(std::string_view s) noexcept { assign(s); }  // NOLINT: implicit like a record field
    CString& operator=(std::string_view s) noexcept {
        assign(s);
        return *this;
    }

    static constexpr std::size_t capacity() noexcept { return N - 1; }
    void clear() noexcept { std::memset(data, 0, N); }
    void assign(std::string_view s) noexcept {
        const std::size_t n = std::min(N - 1, s.size());
        if (n) std::memcpy(data, s.data(), n);  // an empty view may carry a null pointer
        std::memset(data + n, 0, N - n);
    }
    // The text up to the first NUL; never reads past the field even if it was
    // overwritten without a terminator.
    std::string_view view() const noexcept { return untilNul(std::string_view(data, N)); }
    std::string str() const { return std::string(view()); }

    friend bool operator==(const CString& a, std::string_view b) noexcept {
        return equalPadded(a.view(), b);
    }
};

}  // namespace rt
