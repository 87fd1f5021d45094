// The fuzzy matcher's option store.
#include "platform/classes/fuzzy_class.h"

#include <string>

#include "platform/classes/message_sink.h"

namespace app {

FuzzyClass::FuzzyClass() {
    reset();
}
FuzzyClass::~FuzzyClass() = default;

void FuzzyClass::Init() {
    reset();
}
void FuzzyClass::Kill() {
    reset();
}

void FuzzyClass::SetOption(rt::BYTE option, rt::BYTE value) {
    // Options count from 1 and slots from 0, so 0 has to be turned away before the subtraction
    // below would index outside the array.
    if (option < 1 || option > options_.size()) {
        showMessage({kMsgFuzzyNoSuchOption, Level::Notify, "Unknown fuzzy-match option",
                     "The fuzzy matcher has no option " + std::to_string(option) +
                         "; only 1 (case-insensitive) and 2 (word-only) exist.",
                     ""});
        return;
    }
    options_[option - 1].store(value);
}

rt::BYTE FuzzyClass::Option(rt::BYTE option) const {
    // Unlike SetOption, a bad number here is silent.
    if (option < 1 || option > options_.size()) return 0;
    return options_[option - 1].load();
}

void FuzzyClass::reset() {
    // Each store is atomic but the loop is not: another thread may briefly see option 1 cleared
    // and option 2 still set.
    for (auto& o : options_) o.store(0);
}

}  // namespace app
