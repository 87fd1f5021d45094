// System-wide properties: numbered texts that belong to the whole process, not to
// a window. Any thread may read and set them; a read sees the last set that ended
// before it. A property never set reads "".
//
// Numbers in use:
//   7A01h  the data path (our number). Only stored: nothing in the runtime or
//          the classes reads it yet.
//   7CBEh  the program's instance number: always 1, read-only (a set does
//          nothing).
#pragma once

#include <string>
#include <string_view>

namespace rt {

namespace sysprop {
inline constexpr int kDataPath = 0x7A01;
inline constexpr int kInstance = 0x7CBE;
}  // namespace sysprop

std::string systemProperty(int property);
void setSystemProperty(int property, std::string_view text);

}  // namespace rt
