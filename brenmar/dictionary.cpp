// People and States: record layouts, keys, per-thread files and managers.
#include "brenmar/dictionary.h"

#include <memory>
#include <utility>

#include "frame/program_frame.h"
#include "platform/files/sqlite_driver.h"

namespace brenmar {

namespace {

// Gives each thread its own People and States files, together with the access and relation
// managers that work on them. The calls depend on an order: BindThreadFiles makes the files,
// CreateFileManagers makes the managers, and InitFileManagers ties the two together through each
// relation's Init. KillFileManagers has to come before DestroyThreadFiles, because the access
// managers hold pointers into the files. Callers reach it all through accessor functions over
// thread-local pointers, so each thread works on its own record buffers.
constexpr rt::FieldDesc kStatesFields[] = {
    rt::fieldOf<rt::FixedString<2>>("STA:STATEID", offsetof(StatesRecord, STATEID)),
    rt::fieldOf<rt::FixedString<20>>("STA:STATENAME", offsetof(StatesRecord, STATENAME)),
};
// The record is packed, so the offsets have no gaps: ID takes bytes 0 to 3, FIRSTNAME starts at 4,
// LASTNAME at 34 and GENDER at 64, for 65 bytes in all.
constexpr rt::FieldDesc kPeopleFields[] = {
    rt::fieldOf<rt::LONG>("PEO:ID", offsetof(PeopleRecord, ID)),
    rt::fieldOf<rt::FixedString<30>>("PEO:FIRSTNAME", offsetof(PeopleRecord, FIRSTNAME)),
    rt::fieldOf<rt::FixedString<30>>("PEO:LASTNAME", offsetof(PeopleRecord, LASTNAME)),
    rt::fieldOf<rt::FixedString<1>>("PEO:GENDER", offsetof(PeopleRecord, GENDER)),
};

constexpr unsigned kDupNoCase = files::kKeyDuplicates | files::kKeyNoCase;

// Per-thread files, owning and using references.
thread_local std::unique_ptr<PeopleFile> tPeople;
thread_local std::unique_ptr<StatesFile> tStates;
thread_local std::unique_ptr<PeopleAccess> tPeopleAccessOwner;
thread_local std::unique_ptr<StatesAccess> tStatesAccessOwner;
thread_local std::unique_ptr<PeopleRelation> tPeopleRelationOwner;
thread_local std::unique_ptr<StatesRelation> tStatesRelationOwner;
// These plain pointers own nothing. Each access manager's Init sets its own, while
// CreateFileManagers sets the relation pair, so between those two calls only the relation pointers
// are non-null.
thread_local app::FileManager* tAccessPeople = nullptr;
thread_local app::FileManager* tAccessStates = nullptr;
thread_local app::RelationManager* tRelatePeople = nullptr;
thread_local app::RelationManager* tRelateStates = nullptr;

}  // namespace

// The argument's type selects the overload and its value is never read.
rt::FieldTable recordFields(const StatesRecord*) {
    return kStatesFields;
}
rt::FieldTable recordFields(const PeopleRecord*) {
    return kPeopleFields;
}

// Members are built in declaration order: rec exists before file is given it, and file exists
// before addKey returns the references kept as keys.
StatesFile::StatesFile(std::string name)
    : file(std::move(name), rec),
      STATEIDKEY(file.addKey("STA:STATEIDKEY", "STA:STATEID", kDupNoCase)),
      STATENAMEKEY(file.addKey("STA:STATENAMEKEY", "STA:STATENAME", kDupNoCase)) {}

// KEYID lacks the duplicates flag that the other three keys carry, so last names may repeat but
// ids may not.
PeopleFile::PeopleFile(std::string name)
    : file(std::move(name), rec),
      KEYID(file.addKey("PEO:KEYID", "PEO:ID", files::kKeyOptional | files::kKeyNoCase)),
      KEYLASTNAME(file.addKey("PEO:KEYLASTNAME", "PEO:LASTNAME", kDupNoCase)) {}

PeopleFile& People() {
    return *tPeople;
}
StatesFile& States() {
    return *tStates;
}

app::FileManager* AccessPeople() {
    return tAccessPeople;
}
app::FileManager* AccessStates() {
    return tAccessStates;
}
app::RelationManager* RelatePeople() {
    return tRelatePeople;
}
app::RelationManager* RelateStates() {
    return tRelateStates;
}

void PeopleAccess::Init() {
    INITIALIZED = 0;
    // Takes the address of the thread's live record, so BindThreadFiles must have run first.
    BUFFER = {&People().rec, recordFields(&People().rec), sizeof(PeopleRecord)};
    FILENAMEVALUE = "people";
    SetErrors(*ProgramErrors);
    FILE = &People().file;
    FileManager::Init();
    tAccessPeople = this;
}

rt::BYTE PeopleAccess::UseFile(rt::BYTE useType) {
    // Any other use type first passes through this method as kUseOpen, so the setup below is done
    // before the base sees the real request.
    if (useType != app::kUseOpen) UseFile(app::kUseOpen);
    if (useType == app::kUseOpen && !INITIALIZED) {
        INUSEFILE = 1;
        // This two-argument Init is the base's, visible beside the override through the class's
        // using declaration.
        Init(*FILE, *ProgramErrors);
        CREATE = 1;
        LOCKRECOVER = 10;
        AddKey(People().KEYID, "PEO:KeyId", 1);
        AddKey(People().KEYLASTNAME, "PEO:KeyLastName", 0);
    }
    return FileManager::UseFile(useType);
}

void PeopleAccess::Kill() {
    FileManager::Kill();
    tAccessPeople = nullptr;
}

void StatesAccess::Init() {
    INITIALIZED = 0;
    BUFFER = {&States().rec, recordFields(&States().rec), sizeof(StatesRecord)};
    FILENAMEVALUE = "States";
    SetErrors(*ProgramErrors);
    FILE = &States().file;
    FileManager::Init();
    tAccessStates = this;
}

rt::BYTE StatesAccess::UseFile(rt::BYTE useType) {
    // As in PeopleAccess::UseFile, a request other than kUseOpen reaches the base twice, first as
    // kUseOpen and then as itself.
    if (useType != app::kUseOpen) UseFile(app::kUseOpen);
    if (useType == app::kUseOpen && !INITIALIZED) {
        INUSEFILE = 1;
        Init(*FILE, *ProgramErrors);
        CREATE = 1;
        LOCKRECOVER = 10;
        AddKey(States().STATEIDKEY, "Sta:StateIDkey", 0);
        AddKey(States().STATENAMEKEY, "Sta:StateNameKey", 0);
    }
    return FileManager::UseFile(useType);
}

void StatesAccess::Kill() {
    FileManager::Kill();
    tAccessStates = nullptr;
}

void PeopleRelation::Init() {
    // The access manager is initialised first because the relation is then built on it.
    tPeopleAccessOwner->Init();
    RelationManager::Init(*tPeopleAccessOwner, 1);
}

void PeopleRelation::Kill() {
    tPeopleAccessOwner->Kill();
    RelationManager::Kill();
    tRelatePeople = nullptr;
    // Freed last, since the relation was initialised with a reference to this object.
    tPeopleAccessOwner.reset();
}

void StatesRelation::Init() {
    tStatesAccessOwner->Init();
    RelationManager::Init(*tStatesAccessOwner, 1);
}

void StatesRelation::Kill() {
    tStatesAccessOwner->Kill();
    RelationManager::Kill();
    tRelateStates = nullptr;
    tStatesAccessOwner.reset();
}

void CreateFileManagers() {
    tPeopleAccessOwner = std::make_unique<PeopleAccess>();
    tPeopleRelationOwner = std::make_unique<PeopleRelation>();
    tStatesAccessOwner = std::make_unique<StatesAccess>();
    tStatesRelationOwner = std::make_unique<StatesRelation>();
    tRelatePeople = tPeopleRelationOwner.get();
    tRelateStates = tStatesRelationOwner.get();
}

void InitFileManagers() {
    tPeopleRelationOwner->Init();
    tStatesRelationOwner->Init();
}

void KillFileManagers() {
    // The null test lets this run before CreateFileManagers or a second time without effect. Kill
    // frees the access manager, and the reset frees the relation.
    if (tPeopleRelationOwner) {
        tPeopleRelationOwner->Kill();
        tPeopleRelationOwner.reset();
    }
    if (tStatesRelationOwner) {
        tStatesRelationOwner->Kill();
        tStatesRelationOwner.reset();
    }
}

void BindThreadFiles() {
    // A second call would free the files that live managers still point to, so kill the managers
    // first.
    tPeople = std::make_unique<PeopleFile>();
    tPeople->file.bind(files::sqliteDriver());
    tStates = std::make_unique<StatesFile>();
    tStates->file.bind(files::sqliteDriver());
}

void DestroyThreadFiles() {
    tStates.reset();
    tPeople.reset();
}

}  // namespace brenmar
