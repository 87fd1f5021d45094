// FieldPairsClass: pairs of fields of one kind and length (a queue's record field
// on the left, an edit variable on the right, as the edit-in-place manager uses
// them) and copying every pair's value across in one step.
//
// Init makes the list of pairs, Kill drops it; AddPair and the assignments before
// Init (or after Kill) do nothing. A pair copies the bytes of its field as they
// stand, so both sides must have the same kind and length: AddPair refuses any
// other pair with std::invalid_argument, saying what differs, and adds nothing.
// The fields stay the caller's: a pair only points at them.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/runtime/record_fields.h"

namespace app {

struct FieldPair {
    rt::FieldRef Left;
    rt::FieldRef Right;
};

class FieldPairsClass {
public:
    FieldPairsClass();
    virtual ~FieldPairsClass();
    FieldPairsClass(const FieldPairsClass&) = delete;
    FieldPairsClass& operator=(const FieldPairsClass&) = delete;

    virtual void Init();
    virtual void Kill();
    virtual void AddPair(rt::FieldRef left, rt::FieldRef right);
    // Copies each pair's left field into its right field, in the order added.
    virtual void AssignLeftToRight();
    // Copies each pair's right field into its left field, in the order added.
    virtual void AssignRightToLeft();

    // The pair whose left field lies at `at`; null when none does.
    const FieldPair* PairOfLeft(const void* at) const noexcept;

    std::unique_ptr<std::vector<FieldPair>> List;  // null outside Init ... Kill
};

}  // namespace app
