// Inside the library: the helpers of the filter list's editing handlers.
#pragma once

#include "tolvane/queryfilter/cfilterlist.h"

namespace queryfilter {

struct Editing {
    // The former last row's terminator becomes the open connector that matches it.
    static void closeLastRow(CFilterList& f);
    // The add-row loop: rows are added until one ends the filter or one is cancelled.
    static void addRow(CFilterList& f);
    // Takes back what RegisterEvents registered; nothing when it registered nothing.
    static void unregisterEvents(CFilterList& f);
};

}  // namespace queryfilter
