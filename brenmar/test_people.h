// Brenmar's tests: People records written through the file layer, as another
// program would have written them, into the current folder.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "brenmar/dictionary.h"
#include "platform/files/sqlite_driver.h"

namespace brenmar::testing {

struct Person {
    rt::LONG id;
    const char* first;
    const char* last;
    const char* gender;
};

inline void writePeople(const std::vector<Person>& people) {
    PeopleFile f;
    f.file.bind(files::sqliteDriver());
    ASSERT_TRUE(f.file.open(files::kDefaultOpenMode, true)) << f.file.errorText();
    for (const Person& p : people) {
        f.rec.ID = p.id;
        f.rec.FIRSTNAME = p.first;
        f.rec.LASTNAME = p.last;
        f.rec.GENDER = p.gender;
        ASSERT_TRUE(f.file.add()) << f.file.errorText();
    }
    f.file.close();
}

}  // namespace brenmar::testing
