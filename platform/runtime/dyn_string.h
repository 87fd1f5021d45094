// Dynamic strings: an owned heap block of exactly the text's length, no terminator
// and no spare capacity; no block means the empty text. Every operation that takes a
// text is safe when that text points into the string's own block: a new block is built
// before the old one is freed, and an edit in place (append, insert) first copies an
// argument that lies in the block.
//
// Lengths are LONGs: an operation whose result would not fit throws std::length_error
// and leaves the string as it was.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "platform/runtime/text.h"
#include "platform/runtime/types.h"

namespace rt {

class DynString {
public:
    DynString() noexcept = default;
    ~DynString() { std::free(block_); }
    // A copy has a block of its own, of exactly the same length.
    DynString(const DynString& other) { assign(other.view()); }
    DynString& operator=(const DynString& other) {
        assign(other.view());
        return *this;
    }
    DynString(DynString&& other) noexcept
        : block_(std::exchange(other.block_, nullptr)), len_(std::exchange(other.len_, 0)) {}
    DynString& operator=(DynString&& other) noexcept {
        DynString gone(std::move(*this));
        block_ = std::exchange(other.block_, nullptr);
        len_ = std::exchange(other.len_, 0);
        return *this;
    }
    DynString& operator=(std::string_view s) {
        assign(s);
        return *this;
    }

    bool hasBlock() const noexcept { return block_ != nullptr; }
    LONG length() const noexcept { return len_; }
    std::string_view view() const noexcept { return {block_, static_cast<std::size_t>(len_)}; }
    operator std::string_view() const noexcept { return view(); }

    // Replaces the text with the pieces joined. An empty result leaves no block.
    void assign(std::initializer_list<std::string_view> pieces) {
        std::size_t n = 0;
        for (auto p : pieces) n += p.size();
        assignFilled(n, [&](char* at) {
            for (auto p : pieces) {
                if (!p.empty()) std::memcpy(at, p.data(), p.size());
                at += p.size();
            }
        });
    }
    void assign(std::string_view s) { assign({s}); }

    // Replaces the text with n characters that fill(char*) writes into a fresh block,
    // so fill may read the old text. An empty result leaves no block.
    template <class Fill>
    void assignFilled(std::size_t n, Fill&& fill) {
        const LONG len = fitLength(n);
        char* block = nullptr;
        if (len > 0) {
            block = allocate(n);
            fill(block);
        }
        std::free(block_);
        block_ = block;
        len_ = len;
    }

    // Gives the string n characters of unspecified content for the caller to write, and
    // returns where they start (null for 0). The block is kept when its length is already
    // n; otherwise it is replaced, without copying what it held.
    char* overwrite(std::size_t n) {
        const LONG len = fitLength(n);
        if (len != len_) {
            char* block = len > 0 ? allocate(n) : nullptr;
            std::free(block_);
            block_ = block;
            len_ = len;
        }
        return block_;
    }

    // Edits in place: the block is resized to the new exact length, which the allocator
    // often does without moving it, so repeated appends stay linear.
    void append(std::string_view s) {
        if (s.empty()) return;
        if (inside(s)) [[unlikely]]
            return ownCopy([](DynString& d, std::string_view t) { d.append(t); }, s);
        char* at = grow(s.size());
        copyChars(at + len_, s);
        len_ += static_cast<LONG>(s.size());
    }
    // Appends the pieces joined, with one resize.
    void append(std::initializer_list<std::string_view> pieces) {
        std::size_t more = 0;
        bool own = false;
        for (auto p : pieces) {
            more += p.size();
            own = own || inside(p);
        }
        if (more == 0) return;
        if (own) [[unlikely]] {
            std::string joined;
            for (auto p : pieces) joined += p;
            return ownCopy([](DynString& d, std::string_view t) { d.append(t); }, joined);
        }
        char* at = grow(more) + len_;
        for (auto p : pieces) {
            if (!p.empty()) std::memcpy(at, p.data(), p.size());
            at += p.size();
        }
        len_ += static_cast<LONG>(more);
    }
    void prepend(std::string_view s) { insert(0, s); }
    // Inserts s before the character at offset `at` (at most the length).
    void insert(std::size_t at, std::string_view s) {
        if (s.empty()) return;
        if (inside(s)) [[unlikely]]
            return ownCopy([at](DynString& d, std::string_view t) { d.insert(at, t); }, s);
        char* block = grow(s.size());
        std::memmove(block + at + s.size(), block + at, static_cast<std::size_t>(len_) - at);
        std::memcpy(block + at, s.data(), s.size());
        len_ += static_cast<LONG>(s.size());
    }

    // memcpy of s to `to`, with the short texts that edits mostly carry copied inline.
    static void copyChars(char* to, std::string_view s) noexcept {
        const std::size_t n = s.size();
        const char* from = s.data();
        if (n >= 16 && n <= 32) {
            std::memcpy(to, from, 16);
            std::memcpy(to + n - 16, from + n - 16, 16);
        } else if (n >= 8 && n < 16) {
            std::memcpy(to, from, 8);
            std::memcpy(to + n - 8, from + n - 8, 8);
        } else if (n >= 4 && n < 8) {
            std::memcpy(to, from, 4);
            std::memcpy(to + n - 4, from + n - 4, 4);
        } else if (n > 0) {
            std::memcpy(to, from, n);
        }
    }

    void reset() noexcept {
        std::free(block_);
        block_ = nullptr;
        len_ = 0;
    }

private:
    // n as a LONG; the check stays inline and the refusal out of line.
    static LONG fitLength(std::size_t n) {
        if (n > static_cast<std::size_t>(LONG_MAXVAL)) [[unlikely]]
            checkedLength(n);  // throws
        return static_cast<LONG>(n);
    }
    static char* allocate(std::size_t n) {
        char* p = static_cast<char*>(std::malloc(n));
        if (!p) throw std::bad_alloc();
        return p;
    }
    // An edit whose argument lies in this block works on a copy of it, out of the
    // fast path.
    template <class Edit>
    [[gnu::noinline, gnu::cold]] void ownCopy(Edit edit, std::string_view s) {
        const std::string copy(s);
        edit(*this, std::string_view(copy));
    }
    bool inside(std::string_view s) const noexcept {
        const auto p = reinterpret_cast<std::uintptr_t>(s.data());
        const auto b = reinterpret_cast<std::uintptr_t>(block_);
        return block_ && p >= b && p < b + static_cast<std::size_t>(len_);
    }
    // Resizes the block to hold `more` characters after the text; the text stays.
    char* grow(std::size_t more) {
        const std::size_t n = static_cast<std::size_t>(len_) + more;
        fitLength(n);
        char* grown = static_cast<char*>(std::realloc(block_, n));
        if (!grown) throw std::bad_alloc();
        block_ = grown;
        return grown;
    }

    char* block_ = nullptr;
    LONG len_ = 0;
};

}  // namespace rt
