// The customer browse, run on a thread of its own for every choice of "Browse &&
// Edit". For now it returns at once: the browse window is still to come.
#include "veskel/procedures.h"

namespace veskel {

void ListTestQ() {}

}  // namespace veskel
