// The process: a view manager that counts what it reads and estimates progress.
#include "platform/classes/process_class.h"

#include <algorithm>
#include <cstdint>

namespace app {

namespace {
// The level ViewManager's Open, Next and Previous return on success; any other level is passed up
// or stops the step.
constexpr rt::BYTE kDone = 0;
}  // namespace

ProcessClass::ProcessClass() = default;
ProcessClass::~ProcessClass() = default;

void ProcessClass::Init(files::View& view, RelationManager& relation, rt::LONG pctTextControl,
                        rt::BYTE* progress, StepClass* step, const rt::LONG* field) {
    ViewManager::Init(view, relation);
    pctText_ = pctTextControl;
    progress_ = progress;
    step_ = step;
    field_ = field;
    RECORDSPROCESSED = 0;
    RECORDSTOPROCESS = 0;
    read_ = 0;
}

void ProcessClass::Init(files::View& view, RelationManager& relation, rt::LONG pctTextControl,
                        rt::BYTE* progress, rt::LONG recordsToProcess) {
    // Has to run first: it zeroes RECORDSTOPROCESS, so setting the total before it would lose it.
    Init(view, relation, pctTextControl, progress, nullptr, nullptr);
    RECORDSTOPROCESS = recordsToProcess;
}

rt::BYTE ProcessClass::Open() {
    const rt::BYTE level = ViewManager::Open();
    if (level != kDone) return level;
    takeLimits();
    RECORDSPROCESSED = 0;
    read_ = 0;
    return kDone;
}

// Reads the field's value at both ends of the order, then starts at the top again.
void ProcessClass::takeLimits() {
    // Null for a missing estimator and for a plain StepClass, which both leave the limits alone.
    auto* step = dynamic_cast<StepLongClass*>(step_);
    files::View* view = View();
    // Limits already set, by the procedure or an earlier Open, are kept.
    if (!step || !field_ || !view || step->LOW != 0 || step->HIGH != 0) return;
    // Calls the base directly, so this probe is not counted. On an empty order it fails and LOW
    // and HIGH stay 0.
    if (ViewManager::Next() == kDone) {
        // Copied now because reading the last record overwrites the field. Keys 1, 2, 90 give LOW
        // 1 and HIGH 90.
        const rt::LONG low = *field_;
        view->setEnd();
        if (ViewManager::Previous() == kDone) step->SetLimit(low, *field_);
    }
    view->setStart();
}

rt::BYTE ProcessClass::Next() {
    const rt::BYTE level = ViewManager::Next();
    if (level == kDone) {
        ++RECORDSPROCESSED;
        ++read_;
    }
    return level;
}

void ProcessClass::Kill() {
    ViewManager::Kill();
    pctText_ = 0;
    progress_ = nullptr;
    step_ = nullptr;
    field_ = nullptr;
}

rt::BYTE ProcessClass::GetPercentile() const {
    // Uses read_ because a procedure may change RECORDSPROCESSED.
    if (step_) return step_->GetPercentile(field_ ? *field_ : read_);
    if (RECORDSTOPROCESS <= 0) return 0;
    // 9 of 4 gives 225, clamped to 100; -1 of 4 gives -25, clamped to 0.
    const std::int64_t pct = std::int64_t(RECORDSPROCESSED) * 100 / RECORDSTOPROCESS;
    return rt::BYTE(std::clamp<std::int64_t>(pct, 0, 100));
}

}  // namespace app
