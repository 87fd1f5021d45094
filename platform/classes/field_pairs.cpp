// Field pairs: the list, its checks and the two copies.
#include "platform/classes/field_pairs.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace app {

// Each pair is a pair of pointers to fields, and a copy is a plain move of bytes between them.
// AddPair checks kind, places and size on entry, so the copies check nothing again. A null List
// marks the object as not in use, and AddPair, both copies and PairOfLeft test for it first.
FieldPairsClass::FieldPairsClass() = default;
FieldPairsClass::~FieldPairsClass() = default;

void FieldPairsClass::Init() {
    // A second Init without a Kill keeps the pairs already added.
    if (!List) List = std::make_unique<std::vector<FieldPair>>();
}

void FieldPairsClass::Kill() {
    List.reset();
}

void FieldPairsClass::AddPair(rt::FieldRef left, rt::FieldRef right) {
    if (!List) return;
    if (!left || !right) throw std::invalid_argument("a field pair needs both fields");
    if (left.kind != right.kind || left.places != right.places)
        throw std::invalid_argument("the fields of a pair are of different kinds");
    if (left.size != right.size) {
        throw std::invalid_argument(
            "the fields of a pair differ in length: " + std::to_string(left.size) + " and " +
            std::to_string(right.size) + " bytes");
    }
    List->push_back({left, right});
}

void FieldPairsClass::AssignLeftToRight() {
    if (!List) return;
    // memmove, unlike memcpy, allows the two fields to overlap.
    for (const FieldPair& p : *List) std::memmove(p.Right.at, p.Left.at, p.Left.size);
}

void FieldPairsClass::AssignRightToLeft() {
    if (!List) return;
    for (const FieldPair& p : *List) std::memmove(p.Left.at, p.Right.at, p.Right.size);
}

const FieldPair* FieldPairsClass::PairOfLeft(const void* at) const noexcept {
    if (!List) return nullptr;
    // The first match wins. The pointer leads into the vector, so a later AddPair or Kill can
    // leave it dangling.
    for (const FieldPair& p : *List)
        if (p.Left.at == at) return &p;
    return nullptr;
}

}  // namespace app
