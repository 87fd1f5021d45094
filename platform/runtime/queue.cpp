// Clearing a record buffer through its field table.
#include "platform/runtime/queue.h"

#include <cstring>

#include "platform/runtime/decimal.h"

namespace rt {

void clearRecord(FieldTable fields, std::span<std::byte> record) noexcept {
    if (record.empty()) return;
    std::memset(record.data(), 0, record.size());
    for (const FieldDesc& d : fields) {
        if (d.offset > record.size() || d.size > record.size() - d.offset) continue;
        auto* at = reinterpret_cast<unsigned char*>(record.data()) + d.offset;
        switch (d.kind) {
            case FieldKind::Fixed:
                std::memset(at, ' ', d.size);
                break;
            case FieldKind::Decimal:
                decimal::pack(0, at, d.size);
                break;
            default:    // numbers and NUL-terminated strings are zero already; a group
                break;  // is its members
        }
    }
}

}  // namespace rt
