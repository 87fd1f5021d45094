// File, relation and view managers as a data dictionary and its procedures use
// them: registration on the first use of each thread, opening and closing through
// the relation manager, reading to the end of a key order, and the messages that
// name the file.
#include "platform/classes/file_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/classes/error_class.h"
#include "platform/classes/relation_manager.h"
#include "platform/classes/view_manager.h"
#include "platform/files/test_support.h"
#include "platform/files/view.h"

namespace {

using app::CapturingSink;
using app::ErrorClass;
using files::testing::fileBytes;
using files::testing::PeopleFile;
using files::testing::TempDir;

// Written as plain numbers rather than taken from Level, so a change to the values that procedures
// see makes these tests fail.
constexpr rt::BYTE kDone = 0;
constexpr rt::BYTE kFailed = 3;
constexpr rt::BYTE kNotify = 5;

// A dictionary's file manager: its own buffer, name and keys, registered on the
// first use of the file on its thread.
class PeopleAccess : public app::FileManager {
public:
    // Keeps references to the file and the error manager, so both must outlive this object.
    PeopleAccess(PeopleFile& people, ErrorClass& errors, std::string name = "people",
                 rt::SHORT lockRecover = 10)
        : people_(people), errors_(errors), name_(std::move(name)), lockRecover_(lockRecover) {}
    using FileManager::Init;

    // Only describes the file to the manager and touches nothing on disk. Clearing INITIALIZED
    // here is what makes the next UseFile register.
    void Init() override {
        INITIALIZED = 0;
        BUFFER = {&people_.rec, people_.file.layout(), sizeof people_.rec};
        FILENAMEVALUE = name_;
        SetErrors(errors_);
        FILE = &people_.file;
        FileManager::Init();
    }
    rt::BYTE UseFile(rt::BYTE useType) override {
        // Another use type first goes through the open use, so registration happens in one place.
        // UseFile(7) calls UseFile(kUseOpen), which registers and opens, and then passes 7 to the
        // parent, which finds the file open. The inner call has type kUseOpen, so the recursion is
        // one level deep.
        if (useType != app::kUseOpen) UseFile(app::kUseOpen);
        if (useType == app::kUseOpen && !INITIALIZED) {
            ++registrations;
            // Set here and cleared by the parent's UseFile at the end, so it is 1 only while
            // registration runs.
            INUSEFILE = 1;
            // Must come before the settings and keys below, as it resets CREATE and LOCKRECOVER
            // and empties the key list. It also sets INITIALIZED, which keeps this block from
            // running again.
            Init(*FILE, errors_);
            CREATE = 1;
            LOCKRECOVER = lockRecover_;
            AddKey(people_.keyId, "PEO:KeyId", 1);
            AddKey(people_.keyLastName, "PEO:KeyLastName", 0);
        }
        return FileManager::UseFile(useType);
    }

    // Counts passes through the registration block, so the tests can tell one registration from
    // several that leave the same state.
    int registrations = 0;

private:
    PeopleFile& people_;
    ErrorClass& errors_;
    std::string name_;
    rt::SHORT lockRecover_;
};

class PeopleRelation : public app::RelationManager {
public:
    explicit PeopleRelation(PeopleAccess& access) : access_(access) {}
    // The file manager is initialised first, so the relation manager receives one that already has
    // its FILE and name.
    void Init() {
        access_.Init();
        RelationManager::Init(access_, 1);
    }
    void Kill() override {
        access_.Kill();
        RelationManager::Kill();
    }

private:
    PeopleAccess& access_;
};

// One thread's share of a dictionary: the file and its two managers.
struct Dictionary {
    // The members are built in the order they are declared: the access object refers to the file
    // and the relation refers to the access object. Reordering them would bind references to
    // objects not yet built, and would destroy the file while its managers remain.
    Dictionary(const std::string& path, ErrorClass& errors, std::string name = "people",
               rt::SHORT lockRecover = 10)
        : people(path), access(people, errors, std::move(name), lockRecover), relation(access) {
        relation.Init();
    }
    PeopleFile people;
    PeopleAccess access;
    PeopleRelation relation;
};

class FileManagerTest : public ::testing::Test {
protected:
    TempDir dir;
    // Uses dir, so it must stay declared after it. The framework builds a new fixture for each
    // test, so a test starts without a file at this path unless it makes one.
    std::string path = dir.file("PEOPLE");
    ErrorClass errors;
};

// ---- registration ----------------------------------------------------------------

TEST_F(FileManagerTest, TheFirstUseOfAnyKindRegistersOncePerThread) {
    // 7 is neither of the named use types and shows that registration does not depend on the type.
    // The passes share one path, so only the first creates the file and the later ones open it.
    for (rt::BYTE firstUse : {app::kUseOpen, app::kUseRead, rt::BYTE{7}}) {
        SCOPED_TRACE(int(firstUse));
        Dictionary d(path, errors);
        // INITIALIZED and the key list are still empty although the relation has been initialised,
        // which means the checks after UseFile measure that call alone.
        EXPECT_EQ(d.access.INITIALIZED, 0);  // Init leaves registration to the first use
        EXPECT_TRUE(d.access.Keys().empty());

        EXPECT_EQ(d.access.UseFile(firstUse), kDone) << d.access.GetErrorText();
        EXPECT_EQ(d.access.registrations, 1);
        EXPECT_EQ(d.access.INUSEFILE, 0);
        EXPECT_EQ(d.access.CREATE, 1);
        EXPECT_EQ(d.access.LOCKRECOVER, 10);
        ASSERT_EQ(d.access.Keys().size(), 2u);
        EXPECT_EQ(d.access.Keys()[0].description, "PEO:KeyId");
        EXPECT_TRUE(d.people.keyId.autoNumber());
        EXPECT_FALSE(d.people.keyLastName.autoNumber());
        EXPECT_TRUE(d.people.file.isOpen());  // opened on demand, created empty

        // INITIALIZED is 1 by now, so these uses skip the registration block; running it again
        // would raise the counter to 2.
        for (rt::BYTE again : {app::kUseOpen, app::kUseRead, app::kUseOpen}) {
            EXPECT_EQ(d.access.UseFile(again), kDone);
        }
        EXPECT_EQ(d.access.registrations, 1);
        EXPECT_EQ(d.access.Keys().size(), 2u);
        d.relation.Kill();
    }
}

TEST_F(FileManagerTest, EachThreadRegistersItsOwnManagerAndFile) {
    // Opened before the other thread starts, so both threads have the same file open at once
    // through separate File objects. Only the error manager is shared.
    Dictionary mine(path, errors);
    ASSERT_EQ(mine.relation.Open(0), kDone);
    std::thread other([&] {
        Dictionary theirs(path, errors);
        EXPECT_EQ(theirs.relation.Open(0), kDone);
        theirs.people.add(0, "Other", "Thread");  // auto-numbered on that thread's key
        EXPECT_EQ(theirs.people.rec.id, 1);
        EXPECT_EQ(theirs.access.registrations, 1);
        EXPECT_EQ(theirs.relation.Close(0), kDone);
        theirs.relation.Kill();
    });
    other.join();
    EXPECT_EQ(mine.access.registrations, 1);
    // The record was written through the other thread's File, so seeing it here shows that the
    // count comes from the shared file and not from this object's own history.
    EXPECT_EQ(mine.people.file.records(), 1);
    mine.people.add(0, "This", "Thread");
    // The number continues from the record the other thread added: ids come out as 1 and then 2,
    // though this thread's key has numbered nothing before.
    EXPECT_EQ(mine.people.rec.id, 2);
    mine.relation.Kill();
}

// ---- relation manager --------------------------------------------------------------

TEST_F(FileManagerTest, RelationOpenCreatesTheFileAndCloseMatchesEachOpen) {
    Dictionary d(path, errors);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(d.relation.Open(0), kDone) << d.access.GetErrorText();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(d.people.file.records(), 0);

    EXPECT_EQ(d.relation.Open(0), kDone);
    // Two opens take the count to 2. The first Close brings it to 1 and leaves the file open; the
    // second brings it to 0 and closes it; the third finds nothing to close and returns 5.
    EXPECT_EQ(d.access.OpenCount(), 2);
    EXPECT_EQ(d.relation.Close(0), kDone);
    EXPECT_TRUE(d.people.file.isOpen());
    EXPECT_EQ(d.relation.Close(0), kDone);
    EXPECT_FALSE(d.people.file.isOpen());
    EXPECT_EQ(d.relation.Close(0), kNotify);  // nothing left to close

    d.relation.Kill();
    // Kill detaches the relation from its file manager, and that is why the Open that follows
    // fails instead of opening the file again.
    EXPECT_EQ(d.relation.Me(), nullptr);
    EXPECT_EQ(d.access.INITIALIZED, 0);
    EXPECT_TRUE(d.access.Keys().empty());
    EXPECT_FALSE(d.people.keyId.autoNumber());
    EXPECT_EQ(d.relation.Open(0), kFailed);

    // A relation manager that was never initialised has no file manager to call, and must answer
    // with the failed level.
    app::RelationManager never;
    EXPECT_EQ(never.Open(0), kFailed);
    EXPECT_EQ(never.Close(0), kFailed);
}

// ---- reading -----------------------------------------------------------------------

TEST_F(FileManagerTest, EndOfFileIsQuietAndOtherReadFailuresAreReported) {
    Dictionary d(path, errors);
    ASSERT_EQ(d.relation.Open(0), kDone);
    CapturingSink sink;

    // The last record of an empty file: end of file, not an error.
    ASSERT_TRUE(d.people.file.setEnd(d.people.keyId));
    // Stepping back from the end of an empty file reaches no record, which is the same quiet level
    // 5 as running past the last one.
    EXPECT_EQ(d.access.Previous(), kNotify);
    EXPECT_TRUE(sink.messages().empty());

    // The names are out of alphabetical order on purpose. Numbering gives Cole 1, Able 2 and Bush
    // 3, so the last record by keyId is 3, while by last name it would be Cole with 1.
    for (const char* name : {"Cole", "Able", "Bush"}) d.people.add(0, "F", name);
    ASSERT_TRUE(d.people.file.setEnd(d.people.keyId));
    EXPECT_EQ(d.access.Previous(), kDone);
    EXPECT_EQ(d.people.rec.id, 3);
    EXPECT_EQ(d.access.Next(), kNotify);

    // A read with no position is a failure: reported, naming the file.
    d.people.file.close();
    // Closing the file directly and reopening it through UseFile leaves it open but without a
    // position, which is what makes the next read fail.
    ASSERT_EQ(d.access.UseFile(app::kUseOpen), kDone);
    // The same failing read is done twice: the Try form must leave the sink empty, and only Next
    // may add the one message counted below.
    EXPECT_EQ(d.access.TryNext(), kFailed);
    EXPECT_TRUE(sink.messages().empty());
    EXPECT_EQ(d.access.Next(), kFailed);
    const auto shown = sink.messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, app::kMsgFileReadFailed);
    // rfind with position 0 finds the text only at the very start, so this is a prefix test and
    // any detail after the prefix is left open.
    EXPECT_EQ(shown[0].text.rfind("people could not be read: the request is not valid", 0), 0u)
        << shown[0].text;
    d.relation.Kill();
}

TEST_F(FileManagerTest, ViewManagerReadsInItsSortOrder) {
    Dictionary d(path, errors);
    ASSERT_EQ(d.relation.Open(0), kDone);
    for (const char* name : {"Cole", "able", "Bush"}) d.people.add(0, "F", name);

    files::View view(d.people.file);
    app::ViewManager vm;
    vm.Init(view, d.relation);
    struct Case {
        const files::Key* order;
        std::vector<rt::LONG> ids;
    };
    // The ids are 1 for Cole, 2 for able and 3 for Bush. Ignoring case, the last names run able,
    // Bush, Cole, which gives 2, 3, 1; comparing by case would put "able" last and give 3, 1, 2.
    // Without an order the ids come in the order of adding.
    const Case cases[] = {{&d.people.keyLastName, {2, 3, 1}}, {nullptr, {1, 2, 3}}};
    for (const Case& c : cases) {
        if (c.order) {
            vm.AddSortOrder(*c.order);
        } else {
            vm.AddSortOrder();
        }
        CapturingSink sink;
        ASSERT_EQ(vm.Open(), kDone);
        // One open comes from the relation at the top of the test and one from the view manager;
        // closing the view manager must give back only its own.
        EXPECT_EQ(d.access.OpenCount(), 2);
        std::vector<rt::LONG> ids;
        rt::BYTE level;
        while ((level = vm.Next()) == kDone) ids.push_back(d.people.rec.id);
        // The loop stops on any level but done, so this check is needed to tell the end of the
        // records from a failed read.
        EXPECT_EQ(level, kNotify);
        EXPECT_EQ(ids, c.ids);
        EXPECT_TRUE(sink.messages().empty());
        vm.Close();
        EXPECT_EQ(d.access.OpenCount(), 1);
    }

    // A view whose file was closed under it fails, and the failure names the file.
    ASSERT_EQ(vm.Open(), kDone);
    // Closes the File directly, without going through either manager, so the view manager still
    // counts as open when Next is called.
    d.people.file.close();
    CapturingSink sink;
    EXPECT_EQ(vm.Next(), kFailed);
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(sink.messages()[0].text,
              "people could not be read: the file is not open (the view is not open).");
    // Killed before the relation it was initialised with, so it never holds on to a relation that
    // has already let go of its file.
    vm.Kill();
    EXPECT_EQ(vm.View(), nullptr);
    d.relation.Kill();
}

// ---- failures that name the file -----------------------------------------------------

TEST_F(FileManagerTest, OpenFailuresNameTheFileAndLeaveItAsItWas) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string noise(4096, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    struct Case {
        const char* name;
        // Becomes FILENAMEVALUE. The second row uses "States" for a file stored as PEOPLE, so its
        // message can only have taken the name from the manager.
        std::string managerName;
        std::string bytes;  // the file as it is before the open
        std::string want;
    };
    const Case cases[] = {
        {"damaged", "people", noise,
         "people could not be opened: the file is damaged or is not a data file (file is not a "
         "database)."},
        {"named by FILENAMEVALUE", "States", "not a database at all, just some text",
         "States could not be opened: the file is damaged or is not a data file (file is not a "
         "database)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files::testing::writeBytes(path, c.bytes);
        Dictionary d(path, errors, c.managerName);
        CapturingSink sink;
        EXPECT_EQ(d.relation.Open(0), kFailed);
        const auto shown = sink.messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].id, app::kMsgFileOpenFailed);
        EXPECT_EQ(shown[0].title, "File Not Opened");
        EXPECT_EQ(shown[0].text, c.want);
        EXPECT_EQ(d.access.GetError(), files::kNotDataFile);
        // The dictionary sets CREATE to 1, so this also shows that creation is kept for a missing
        // file: one that exists but cannot be read is not overwritten.
        EXPECT_EQ(fileBytes(path), c.bytes);
        // TryOpen raises the count only after a successful open, so no Close is owed after this
        // failure.
        EXPECT_EQ(d.access.OpenCount(), 0);
        d.relation.Kill();
    }
}

TEST_F(FileManagerTest, AMissingFileWithoutCreateIsReported) {
    Dictionary d(path, errors);
    // This sets INITIALIZED directly, so the override of UseFile skips its registration block and
    // never reaches the line that sets CREATE to 1.
    d.access.Init(d.people.file, errors);  // registered, but with CREATE left at 0
    CapturingSink sink;
    EXPECT_EQ(d.access.Open(), kFailed);
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(sink.messages()[0].text, "people could not be opened: the file does not exist.");
    EXPECT_FALSE(std::filesystem::exists(path));
    d.relation.Kill();
}

TEST_F(FileManagerTest, ALockedFileIsRetriedWithTheLockRecoveryThenReported) {
    {
        PeopleFile made(path);
        ASSERT_TRUE(made.file.create());
    }
    const std::string bytes = fileBytes(path);
    PeopleFile holder(path);  // another program holding the file
    ASSERT_TRUE(holder.file.open(files::kReadWrite | files::kDenyAll));

    Dictionary d(path, errors, "people", /*lockRecover=*/1);
    CapturingSink sink;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(d.relation.Open(0), kFailed);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500))
        << "the open was not retried with the lock recovery";
    const auto shown = sink.messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, app::kMsgFileLocked);
    EXPECT_EQ(shown[0].text,
              "people is in use by another program and stayed locked; try again when that "
              "program is done with it.");
    EXPECT_EQ(d.access.GetError(), files::kFileLocked);

    holder.file.close();
    EXPECT_EQ(fileBytes(path), bytes);
    EXPECT_EQ(d.relation.Close(0), kNotify);  // matches the failed Open, which opened nothing
    EXPECT_EQ(d.relation.Open(0), kDone) << d.access.GetErrorText();
    d.relation.Kill();
}

// A procedure opens the file, reads its last record and opens a view over it, as
// BuildQueue does; when the open fails, that is one failure: reported once, waited
// for once, and every later use until the procedure's Close fails at once without
// a word. The next procedure's open tries afresh.
TEST_F(FileManagerTest, AFailedOpenIsReportedOnceForTheWholeUse) {
    {
        PeopleFile made(path);
        ASSERT_TRUE(made.file.open(files::kDefaultOpenMode, true));
        made.add(1, "Ann", "Smith");
    }
    struct Case {
        const char* name;
        bool locked;  // else damaged
    };
    for (const Case c : {Case{"locked", true}, Case{"damaged", false}}) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file(c.name);
        std::filesystem::copy_file(path, file);
        if (!c.locked) {
            std::string junk = fileBytes(file);
            for (std::size_t i = 16; i < junk.size(); ++i) junk[i] = char(i * 7);
            files::testing::writeBytes(file, junk);
        }
        auto holder = std::make_unique<PeopleFile>(file);  // another program holding it
        if (c.locked) {
            ASSERT_TRUE(holder->file.open(files::kReadWrite | files::kDenyAll));
        }
        const std::string bytes = fileBytes(file);

        Dictionary d(file, errors, "people", /*lockRecover=*/1);
        files::View view(d.people.file);
        app::ViewManager vm;
        vm.Init(view, d.relation);
        CapturingSink sink;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(d.relation.Open(0), kFailed);
        const auto opened = std::chrono::steady_clock::now();
        d.people.file.setEnd(d.people.keyId);  // as a procedure does; the file is not open
        EXPECT_EQ(d.access.Previous(), kFailed);
        EXPECT_EQ(d.access.Next(), kFailed);
        EXPECT_EQ(vm.Open(), kFailed);
        const auto done = std::chrono::steady_clock::now();
        const auto shown = sink.messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].id, c.locked ? app::kMsgFileLocked : app::kMsgFileOpenFailed);
        EXPECT_EQ(d.access.GetError(), c.locked ? files::kFileLocked : files::kNotDataFile);
        if (c.locked) {
            EXPECT_GE(opened - start, std::chrono::milliseconds(900)) << "not waited for";
            EXPECT_LT(done - opened, std::chrono::milliseconds(500)) << "waited for again";
        }
        EXPECT_EQ(d.relation.Close(0), kNotify);
        EXPECT_EQ(fileBytes(file), bytes);

        // The procedure is over; the next one tries again, and its failure is a new one.
        holder.reset();
        EXPECT_EQ(d.relation.Open(0), c.locked ? kDone : kFailed) << d.access.GetErrorText();
        EXPECT_EQ(sink.messages().size(), c.locked ? 1u : 2u);
        d.relation.Close(0);
        d.relation.Kill();
    }
}

// Reads with no Open open the file on demand: a failure there is reported once too,
// and a Close (with nothing to close) ends it.
TEST_F(FileManagerTest, AFailedOpenOnDemandIsReportedOnce) {
    files::testing::writeBytes(path, "not a data file at all");
    Dictionary d(path, errors);
    CapturingSink sink;
    EXPECT_EQ(d.access.Next(), kFailed);
    EXPECT_EQ(d.access.Previous(), kFailed);
    EXPECT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(d.relation.Close(0), kNotify);
    EXPECT_EQ(d.access.Next(), kFailed);
    EXPECT_EQ(sink.messages().size(), 2u);
    d.relation.Kill();
}

}  // namespace
