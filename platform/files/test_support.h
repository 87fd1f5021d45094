// Test helpers for code over data files: a temporary folder per test, a
// People-shaped record with its field table and keys, and byte-level file reads.
// Tests only; nothing of the product includes this.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files/file.h"
#include "platform/files/sqlite_driver.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/record_fields.h"

namespace files::testing {

// A fresh folder that is removed with everything in it when the test ends.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "files-test-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A fresh folder that is the current directory while the object lives.
class TempCwd {
public:
    TempCwd() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir_.path());
    }
    ~TempCwd() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }
    TempCwd(const TempCwd&) = delete;
    TempCwd& operator=(const TempCwd&) = delete;

    const std::filesystem::path& path() const { return dir_.path(); }

private:
    TempDir dir_;
    std::filesystem::path previous_;
};

inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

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

// A People file as a data dictionary declares one: the buffer, the file over it and
// its two keys (id: unique, optional, case-insensitive; last name: duplicates,
// case-insensitive), bound to the native driver.
struct PeopleFile {
    explicit PeopleFile(std::string path) : file(std::move(path), rec) {
        file.bind(sqliteDriver());
    }

    void set(rt::LONG id, std::string_view first, std::string_view last,
             std::string_view gender = "M") {
        rec.id = id;
        rec.firstName = first;
        rec.lastName = last;
        rec.gender = gender;
    }
    // Adds a person; the test fails if the add does.
    void add(rt::LONG id, std::string_view first, std::string_view last,
             std::string_view gender = "M") {
        set(id, first, last, gender);
        EXPECT_TRUE(file.add()) << file.errorText();
    }

    PersonRecord rec{};
    File file;
    Key& keyId = file.addKey("PEO:KEYID", "PEO:ID", kKeyOptional | kKeyNoCase);
    Key& keyLastName = file.addKey("PEO:KEYLASTNAME", "PEO:LASTNAME", kKeyDuplicates | kKeyNoCase);
};

}  // namespace files::testing
