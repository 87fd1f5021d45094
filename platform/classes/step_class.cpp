// Step estimators: percentages from a record count or a LONG key value.
#include "platform/classes/step_class.h"

#include <algorithm>
#include <cstdint>

namespace app {

namespace {

rt::BYTE clampPercent(std::int64_t percent) {
    return static_cast<rt::BYTE>(std::clamp<std::int64_t>(percent, 0, 100));
}

}  // namespace

StepClass::StepClass() = default;
StepClass::~StepClass() = default;

void StepClass::Init(rt::BYTE controls) {
    CONTROLS = controls;
    LIMIT = 0;
}

void StepClass::Kill() {
    CONTROLS = 0;
    LIMIT = 0;
}

rt::BYTE StepClass::GetPercentile(rt::LONG value) const {
    if (LIMIT <= 0) return 0;
    // With LIMIT 200, value 50 gives 5000 / 200 = 25, and value 250 gives 125, which is clamped to
    // 100.
    return clampPercent(std::int64_t{value} * 100 / LIMIT);
}

rt::BYTE StepLongClass::GetPercentile(rt::LONG value) const {
    const std::int64_t low = LOW, high = HIGH, v = value;
    // Equal bounds land here too: after Kill both are 0, so -1 gives 0 and 0 gives 100.
    if (high <= low) return v >= high ? 100 : 0;
    // From 100 to 300, value 150 gives 5000 / 200 = 25; value 90 gives -5, clamped to 0.
    return clampPercent((v - low) * 100 / (high - low));
}

void StepLongClass::Kill() {
    StepClass::Kill();
    LOW = 0;
    HIGH = 0;
}

}  // namespace app
