// Step estimators (StepClass, StepLongClass): how far a process has come, as a
// percentage, from what it has read so far.
//
// StepClass estimates from a record count: records taken out of SetLimit(total).
// StepLongClass estimates from a LONG key field that the process walks in order:
// where the field's value lies between LOW and HIGH.
//
// Decisions:
// - Percentages are whole numbers, computed in 64 bits and clamped to 0..100, so
//   no value or limit overflows or passes 100.
// - No division by zero: a StepClass without a positive limit gives 0; a
//   StepLongClass whose HIGH is not above LOW gives 100 once the value reaches
//   HIGH and 0 before.
// - CONTROLS is the setting the procedure gives Init; it is kept as given.
#pragma once

#include "platform/runtime/types.h"

namespace app {

class StepClass {
public:
    StepClass();
    virtual ~StepClass();
    StepClass(const StepClass&) = delete;
    StepClass& operator=(const StepClass&) = delete;

    virtual void Init(rt::BYTE controls);
    virtual void Kill();
    // The percentage done at `value`: here the number of records taken so far.
    virtual rt::BYTE GetPercentile(rt::LONG value) const;

    void SetLimit(rt::LONG total) noexcept { LIMIT = total; }

    rt::BYTE CONTROLS = 0;
    rt::LONG LIMIT = 0;  // records expected; 0 unknown
};

class StepLongClass : public StepClass {
public:
    // The percentage done when the key field holds `value`.
    rt::BYTE GetPercentile(rt::LONG value) const override;
    void Kill() override;

    void SetLimit(rt::LONG low, rt::LONG high) noexcept {
        LOW = low;
        HIGH = high;
    }

    rt::LONG LOW = 0;
    rt::LONG HIGH = 0;
};

}  // namespace app
