// What Tolvane exports to host programs: classes and procedures marked TOLVANE_API
// keep their names in the library's dynamic symbol table; everything else in the
// library is hidden.
#pragma once

#define TOLVANE_API __attribute__((visibility("default")))
// A member of an exported class that stays inside the library.
#define TOLVANE_LOCAL __attribute__((visibility("hidden")))
