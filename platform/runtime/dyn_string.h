// Dynamic strings: an owned heap block of exactly the text's length, no terminator
// and no spare capacity; no block means the empty text. Every assignment builds the
// new block before the old one is freed, so a source that points into the old block
// (the string's own text) is safe.
#pragma once

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string_view>

#include "platform/runtime/text.h"
#include "platform/runtime/types.h"

namespace rt {

class DynString {
public:
    DynString() noexcept = default;
    DynString(const DynString&) = delete;
    DynString& operator=(const DynString&) = delete;
    DynString(DynString&&) noexcept = default;
    DynString& operator=(DynString&&) noexcept = default;

    bool hasBlock() const noexcept { return block_ != nullptr; }
    LONG length() const noexcept { return len_; }
    std::string_view view() const noexcept {
        return {block_.get(), static_cast<std::size_t>(len_)};
    }

    // Replaces the text with the pieces joined. An empty result leaves no block.
    // Throws std::length_error (text unchanged) when the result would not fit a LONG.
    void assign(std::initializer_list<std::string_view> pieces) {
        std::size_t n = 0;
        for (auto p : pieces) n += p.size();
        const LONG len = checkedLength(n);
        Block block;
        if (len > 0) {
            block.reset(allocate(static_cast<std::size_t>(len)));
            char* at = block.get();
            for (auto p : pieces) {
                if (!p.empty()) std::memcpy(at, p.data(), p.size());
                at += p.size();
            }
        }
        block_.swap(block);
        len_ = len;
    }
    void assign(std::string_view s) { assign({s}); }

    // Appends in place: the block is resized to the new exact length, which the
    // allocator can often do without moving it, so repeated appends stay cheap.
    // `s` may point into this string's own block.
    void append(std::string_view s) {
        if (s.empty()) return;
        const LONG len = checkedLength(static_cast<std::size_t>(len_) + s.size());
        const char* old = block_.get();
        const bool inside = old && s.data() >= old && s.data() < old + len_;
        const std::size_t offset = inside ? static_cast<std::size_t>(s.data() - old) : 0;
        char* grown = static_cast<char*>(std::realloc(block_.get(), static_cast<std::size_t>(len)));
        if (!grown) throw std::bad_alloc();
        block_.release();
        block_.reset(grown);
        const char* from = inside ? grown + offset : s.data();
        std::memmove(grown + len_, from, s.size());
        len_ = len;
    }

    void reset() noexcept {
        block_.reset();
        len_ = 0;
    }

private:
    struct Free {
        void operator()(char* p) const noexcept { std::free(p); }
    };
    using Block = std::unique_ptr<char, Free>;
    static char* allocate(std::size_t n) {
        char* p = static_cast<char*>(std::malloc(n));
        if (!p) throw std::bad_alloc();
        return p;
    }

    Block block_;
    LONG len_ = 0;
};

}  // namespace rt
