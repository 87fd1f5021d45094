// Veskel's records: the customer queue's CUS:RECORD, the import file's record and
// the records of the two queues the module only declares (MYQ, GTSQ), with their
// field tables, declared once for the program, its tests and benches.
//
// Field numbers are positions in the tables: the customer record's group is field
// 1 and its members fields 2 to 5, as the list and the sorting class address them.
// The import record has no group; its fields are the file's columns in order.
#pragma once

#include <cstddef>

#include "platform/runtime/fixed_string.h"
#include "platform/runtime/record_fields.h"
#include "platform/runtime/types.h"

namespace veskel {

// CUS:RECORD, 64 bytes.
struct CustomerRecord {
    rt::LONG CUSTOMERNUMBER;
    rt::FixedString<20> FIRSTNAME;
    rt::FixedString<20> LASTNAME;
    rt::FixedString<20> PHONE;
};
static_assert(sizeof(CustomerRecord) == 64);
static_assert(offsetof(CustomerRecord, FIRSTNAME) == 4);
static_assert(offsetof(CustomerRecord, PHONE) == 44);

inline constexpr rt::FieldDesc kCustomerFields[] = {
    rt::groupOf("CUS:RECORD", 0, sizeof(CustomerRecord)),
    rt::fieldOf<rt::LONG>("CUS:CUSTOMERNUMBER", offsetof(CustomerRecord, CUSTOMERNUMBER)),
    rt::fieldOf<rt::FixedString<20>>("CUS:FIRSTNAME", offsetof(CustomerRecord, FIRSTNAME)),
    rt::fieldOf<rt::FixedString<20>>("CUS:LASTNAME", offsetof(CustomerRecord, LASTNAME)),
    rt::fieldOf<rt::FixedString<20>>("CUS:PHONE", offsetof(CustomerRecord, PHONE)),
};
inline rt::FieldTable recordFields(const CustomerRecord*) {
    return kCustomerFields;
}

// The import file's record (prefix IMP), 206 bytes: packed, since the number's
// four bytes are followed by strings of odd lengths and nothing may sit between.
#pragma pack(push, 1)
struct ImportRecord {
    rt::LONG NUMBER;
    rt::FixedString<50> COMPANY;
    rt::FixedString<30> FIRSTNAME;
    rt::FixedString<30> LASTNAME;
    rt::FixedString<50> ADDRESS;
    rt::FixedString<30> CITY;
    rt::FixedString<2> STATE;
    rt::FixedString<10> ZIP;
};
#pragma pack(pop)
static_assert(sizeof(ImportRecord) == 206);
static_assert(offsetof(ImportRecord, ZIP) == 196);

inline constexpr rt::FieldDesc kImportFields[] = {
    rt::fieldOf<rt::LONG>("IMP:NUMBER", offsetof(ImportRecord, NUMBER)),
    rt::fieldOf<rt::FixedString<50>>("IMP:COMPANY", offsetof(ImportRecord, COMPANY)),
    rt::fieldOf<rt::FixedString<30>>("IMP:FIRSTNAME", offsetof(ImportRecord, FIRSTNAME)),
    rt::fieldOf<rt::FixedString<30>>("IMP:LASTNAME", offsetof(ImportRecord, LASTNAME)),
    rt::fieldOf<rt::FixedString<50>>("IMP:ADDRESS", offsetof(ImportRecord, ADDRESS)),
    rt::fieldOf<rt::FixedString<30>>("IMP:CITY", offsetof(ImportRecord, CITY)),
    rt::fieldOf<rt::FixedString<2>>("IMP:STATE", offsetof(ImportRecord, STATE)),
    rt::fieldOf<rt::FixedString<10>>("IMP:ZIP", offsetof(ImportRecord, ZIP)),
};
inline rt::FieldTable recordFields(const ImportRecord*) {
    return kImportFields;
}

// MYQ's record, 24 bytes: its group MYQ:RECORD holds only MYQ:MYLONG, and
// MYQ:ANOTHER follows outside it.
struct MyQRecord {
    rt::LONG MYLONG;
    rt::FixedString<20> ANOTHER;
};
static_assert(sizeof(MyQRecord) == 24);

inline constexpr rt::FieldDesc kMyQFields[] = {
    rt::groupOf("MYQ:RECORD", 0, sizeof(rt::LONG)),
    rt::fieldOf<rt::LONG>("MYQ:MYLONG", offsetof(MyQRecord, MYLONG)),
    rt::fieldOf<rt::FixedString<20>>("MYQ:ANOTHER", offsetof(MyQRecord, ANOTHER)),
};
inline rt::FieldTable recordFields(const MyQRecord*) {
    return kMyQFields;
}

// GTSQ's record, 20 bytes.
struct GtsQRecord {
    rt::FixedString<20> NAME;
};
static_assert(sizeof(GtsQRecord) == 20);

inline constexpr rt::FieldDesc kGtsQFields[] = {
    rt::fieldOf<rt::FixedString<20>>("GTSQ:NAME", offsetof(GtsQRecord, NAME)),
};
inline rt::FieldTable recordFields(const GtsQRecord*) {
    return kGtsQFields;
}

}  // namespace veskel
