// Text helpers with the runtime's conventions: 1-based positions, fixed strings
// compared as if the shorter one were padded with spaces, CLIP/LEFT/UPPER.
// All take std::string_view and return owned strings or positions; none allocates
// unless it returns a std::string.
#pragma once

#include <string>
#include <string_view>

#include "platform/runtime/types.h"

namespace rt {

// Text without its trailing spaces (CLIP).
std::string_view clip(std::string_view s) noexcept;

// Leading spaces moved to the end, length kept (LEFT).
std::string left(std::string_view s);

// a..z to A..Z; every other byte unchanged (UPPER).
std::string upper(std::string_view s);
char upperChar(char c) noexcept;

// Equal but for the case of a..z (labels and names).
bool equalNoCase(std::string_view a, std::string_view b) noexcept;

// Empty or only spaces.
bool isBlank(std::string_view s) noexcept;

// Fixed-string equality and ordering: trailing spaces never matter, case does.
bool equalPadded(std::string_view a, std::string_view b) noexcept;
int comparePadded(std::string_view a, std::string_view b) noexcept;

// Text cut at its first NUL (how a NUL-terminated field reads).
std::string_view untilNul(std::string_view s) noexcept;

// INSTRING: 1-based position of `needle` in `hay`, trying the positions start,
// start+step, start+2*step, ... A step below 1 counts as 1; a start below 1 as 1.
// An empty needle, or no match, gives 0. Never overflows for any LONG inputs.
LONG instring(std::string_view needle, std::string_view hay, LONG step = 1,
              LONG start = 1) noexcept;

// Length of a text as a LONG; throws std::length_error when it does not fit.
LONG checkedLength(std::size_t n);

}  // namespace rt
