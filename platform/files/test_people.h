// A People-shaped record with its field table, and a People file over it as a data
// dictionary declares one. Shared by the tests and the benchmarks; nothing of the
// product includes this.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files/file.h"
#include "platform/files/sqlite_driver.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/record_fields.h"

namespace files::testing {

#pragma pack(push, 1)
struct PersonRecord {
    rt::LONG id;
    rt::FixedString<30> firstName;
    rt::FixedString<30> lastName;
    rt::FixedString<1> gender;
};
#pragma pack(pop)
static_assert(sizeof(PersonRecord) == 65);

inline constexpr rt::FieldDesc kPersonFields[] = {
    rt::fieldOf<rt::LONG>("PEO:ID", offsetof(PersonRecord, id)),
    rt::fieldOf<rt::FixedString<30>>("PEO:FIRSTNAME", offsetof(PersonRecord, firstName)),
    rt::fieldOf<rt::FixedString<30>>("PEO:LASTNAME", offsetof(PersonRecord, lastName)),
    rt::fieldOf<rt::FixedString<1>>("PEO:GENDER", offsetof(PersonRecord, gender)),
};
inline rt::FieldTable recordFields(const PersonRecord*) {
    return kPersonFields;
}

// The buffer, the file over it and its two keys (id: unique, optional,
// case-insensitive; last name: duplicates, case-insensitive), bound to the native
// driver.
struct PeopleFileBase {
    explicit PeopleFileBase(std::string path) : file(std::move(path), rec) {
        file.bind(sqliteDriver());
    }

    void set(rt::LONG id, std::string_view first, std::string_view last,
             std::string_view gender = "M") {
        rec.id = id;
        rec.firstName = first;
        rec.lastName = last;
        rec.gender = gender;
    }

    PersonRecord rec{};
    File file;
    Key& keyId = file.addKey("PEO:KEYID", "PEO:ID", kKeyOptional | kKeyNoCase);
    Key& keyLastName = file.addKey("PEO:KEYLASTNAME", "PEO:LASTNAME", kKeyDuplicates | kKeyNoCase);
};

}  // namespace files::testing
