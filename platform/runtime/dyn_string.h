// Dynamic strings: an owned heap block of exactly the text's length, no terminator
// and no spare capacity; no block means the empty text. Every assignment builds the
// new block before the old one is freed, so a source that points into the old block
// (the string's own text) is safe.
#pragma once

#include <cstring>
#include <initializer_list>
#include <memory>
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
        std::unique_ptr<char[]> block;
        if (len > 0) {
            block.reset(new char[static_cast<std::size_t>(len)]);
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

    void reset() noexcept {
        block_.reset();
        len_ = 0;
    }

private:
    std::unique_ptr<char[]> block_;
    LONG len_ = 0;
};

}  // namespace rt
