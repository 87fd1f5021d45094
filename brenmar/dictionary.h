// Brenmar's data dictionary: the People and States records, each thread's files
// over them, and the per-thread file and relation managers that open them.
#pragma once

#include <cstddef>
#include <string>

#include "platform/classes/file_manager.h"
#include "platform/classes/relation_manager.h"
#include "platform/files/file.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/record_fields.h"
#include "platform/runtime/types.h"

namespace brenmar {

#pragma pack(push, 1)
struct StatesRecord {
    rt::FixedString<2> STATEID;
    rt::FixedString<20> STATENAME;
};
struct PeopleRecord {
    rt::LONG ID;
    rt::FixedString<30> FIRSTNAME;
    rt::FixedString<30> LASTNAME;
    rt::FixedString<1> GENDER;
};
#pragma pack(pop)
static_assert(sizeof(StatesRecord) == 22);
static_assert(sizeof(PeopleRecord) == 65);

rt::FieldTable recordFields(const StatesRecord*);
rt::FieldTable recordFields(const PeopleRecord*);

// One thread's States file: its record buffer, the file and its keys.
struct StatesFile {
    explicit StatesFile(std::string name = "STATES");
    StatesRecord rec{};
    files::File file;
    files::Key& STATEIDKEY;
    files::Key& STATENAMEKEY;
};

// One thread's People file.
struct PeopleFile {
    explicit PeopleFile(std::string name = "PEOPLE");
    PeopleRecord rec{};
    files::File file;
    files::Key& KEYID;
    files::Key& KEYLASTNAME;
};

// The calling thread's files; they exist from BindThreadFiles to DestroyThreadFiles.
PeopleFile& People();
StatesFile& States();

class PeopleAccess : public app::FileManager {
public:
    using FileManager::Init;
    void Init() override;
    rt::BYTE UseFile(rt::BYTE useType) override;
    void Kill() override;
};

class StatesAccess : public app::FileManager {
public:
    using FileManager::Init;
    void Init() override;
    rt::BYTE UseFile(rt::BYTE useType) override;
    void Kill() override;
};

class PeopleRelation : public app::RelationManager {
public:
    void Init();
    void Kill() override;
};

class StatesRelation : public app::RelationManager {
public:
    void Init();
    void Kill() override;
};

// The thread's using references (null outside DictionaryInit..DictionaryKill).
app::FileManager* AccessPeople();
app::FileManager* AccessStates();
app::RelationManager* RelatePeople();
app::RelationManager* RelateStates();

void CreateFileManagers();
void InitFileManagers();
void KillFileManagers();
void BindThreadFiles();
void DestroyThreadFiles();

}  // namespace brenmar
