// File callbacks over a real data file: what each operation reports and with what
// parameter block, refusals that leave file and buffer alone, registration tokens
// and their lifetimes either way round, and callbacks that re-enter the file.
#include "platform/files/file_callback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/file.h"
#include "platform/files/test_support.h"
#include "platform/files/view.h"

namespace files {
namespace {

using testing::PeopleFile;
using testing::PersonRecord;
using testing::TempDir;

struct Call {
    bool done;  // FunctionDone, else FunctionCalled
    rt::LONG code;
    rt::LONG outcome;
    rt::LONG length;
    rt::LONG current;
    rt::LONG view;
    bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << (c.done ? "done(" : "called(") << c.code << ", outcome " << c.outcome
              << ", length " << c.length << ", current " << c.current << ", view " << c.view << ")";
}

// Records every call; a test may hook either side.
class Recorder : public FileCallbackInterface {
public:
    explicit Recorder(std::vector<std::string>* log = nullptr, std::string name = {})
        : log_(log), name_(std::move(name)) {}

    rt::BYTE FunctionCalled(rt::LONG code, Params& params, CallbackText& errorCode,
                            CallbackText& errorText) override {
        note(false, code, params);
        textsEmptyOnEntry =
            textsEmptyOnEntry && errorCode.view().empty() && errorText.view().empty();
        return onCalled ? onCalled(code, params, errorCode, errorText) : 1;
    }
    rt::BYTE FunctionDone(rt::LONG code, Params& params, CallbackText& errorCode,
                          CallbackText& errorText) override {
        note(true, code, params);
        textsEmptyOnEntry =
            textsEmptyOnEntry && errorCode.view().empty() && errorText.view().empty();
        if (onDone) onDone(code, params);
        return 1;
    }

    std::vector<Call> calls;
    bool textsEmptyOnEntry = true;
    std::function<rt::BYTE(rt::LONG, Params&, CallbackText&, CallbackText&)> onCalled;
    std::function<void(rt::LONG, Params&)> onDone;

private:
    void note(bool done, rt::LONG code, const Params& p) {
        calls.push_back({done, code, p.longAt(kParamsOutcome), p.longAt(kParamsRecordLength),
                         p.longAt(kParamsCurrentRecord), p.longAt(kParamsViewOperation)});
        if (log_) log_->push_back(name_ + (done ? " done " : " called ") + std::to_string(code));
    }
    std::vector<std::string>* log_;
    std::string name_;
};

constexpr rt::LONG kLength = sizeof(PersonRecord);

class CallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(p.file.open(kDefaultOpenMode, true)) << p.file.errorText();
        p.add(1, "Ann", "Smith");  // record id 1
        p.add(2, "Bob", "Adams");  // record id 2
    }
    // What the data file holds, in id order, as "id first last" lines.
    std::vector<std::string> stored() {
        PeopleFile other(path);
        EXPECT_TRUE(other.file.open(kReadOnly | kDenyNone)) << other.file.errorText();
        std::vector<std::string> rows;
        other.file.setStart(other.keyId);
        while (other.file.next())
            rows.push_back(std::to_string(other.rec.id) + " " + other.rec.firstName.str() + " " +
                           other.rec.lastName.str());
        return rows;
    }

    TempDir dir;
    std::string path = dir.file("people");
    PeopleFile p{path};
};

// Each reported operation, with its code, the view flag, the current record before
// it and the outcome handed to FunctionDone.
TEST_F(CallbackTest, EveryOperationIsReportedBeforeAndAfterWithItsBlock) {
    View view(p.file);
    view.setOrder(&p.keyId);
    struct Case {
        const char* name;
        std::function<void()> run;
        rt::LONG code;
        rt::LONG view;
        rt::LONG current;  // record id before the operation
        rt::LONG outcome;
    };
    // Run in order: each case starts where the one before left the file.
    const Case cases[] = {
        {"setStart", [&] { p.file.setStart(p.keyId); }, kOpSetStart, 0, 2, kNoError},
        {"next", [&] { p.file.next(); }, kOpNext, 0, 2, kNoError},
        {"setEnd", [&] { p.file.setEnd(); }, kOpSetEnd, 0, 1, kNoError},
        {"previous", [&] { p.file.previous(); }, kOpPrevious, 0, 1, kNoError},
        {"get, no match",
         [&] {
             p.rec.id = 9;
             p.file.get(p.keyId);
         },
         kOpGet, 0, 2, kRecordNotFound},
        {"get",
         [&] {
             p.rec.id = 1;
             p.file.get(p.keyId);
         },
         kOpGet, 0, 2, kNoError},
        {"put", [&] { p.file.put(); }, kOpPut, 0, 1, kNoError},
        {"del", [&] { p.file.del(); }, kOpDelete, 0, 1, kNoError},
        {"put, nothing read", [&] { p.file.put(); }, kOpPut, 0, 0, kNoCurrentRecord},
        {"add", [&] { p.add(3, "Cy", "Baker"); }, kOpAdd, 0, 0, kNoError},
        {"add, duplicate id", [&] { p.file.add(); }, kOpAdd, 0, 3, kDuplicateKey},
        {"records", [&] { p.file.records(); }, kOpRecords, 0, 3, kNoError},
        {"send", [&] { p.file.send("QUICKSCAN=on"); }, kOpSend, 0, 3, kNoError},
        {"view open", [&] { view.open(); }, kOpOpen, 1, 3, kNoError},
        {"view setEnd", [&] { view.setEnd(); }, kOpSetEnd, 1, 3, kNoError},
        {"view previous", [&] { view.previous(); }, kOpPrevious, 1, 3, kNoError},
        {"view setStart", [&] { view.setStart(); }, kOpSetStart, 1, 3, kNoError},
        {"view next", [&] { view.next(); }, kOpNext, 1, 3, kNoError},
        {"view previous, past the start", [&] { view.previous(); }, kOpPrevious, 1, 2, kEndOfFile},
        {"view close", [&] { view.close(); }, kOpClose, 1, 2, kNoError},
        {"close", [&] { p.file.close(); }, kOpClose, 0, 2, kNoError},
        {"create, exists", [&] { p.file.create(); }, kOpCreate, 0, 0, kFileExists},
        {"open", [&] { p.file.open(); }, kOpOpen, 0, 0, kNoError},
    };
    Recorder r;
    CallbackRegistration token = p.file.addCallback(r);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.calls.clear();
        c.run();
        // A close records no error of its own.
        if (c.code != kOpClose) {
            EXPECT_EQ(p.file.error(), c.outcome) << p.file.errorText();
        }
        const std::vector<Call> want = {{false, c.code, 0, kLength, c.current, c.view},
                                        {true, c.code, c.outcome, kLength, c.current, c.view}};
        EXPECT_EQ(r.calls, want);
    }
    EXPECT_TRUE(r.textsEmptyOnEntry);
}

TEST_F(CallbackTest, DeclarationsBindingAndAccessorsAreNotReported) {
    Recorder r;
    CallbackRegistration token = p.file.addCallback(r);
    View view(p.file);
    view.setOrder(&p.keyLastName);
    p.file.setName(path);
    (void)p.file.isOpen();
    (void)p.file.keys();
    (void)p.file.errorText();
    EXPECT_TRUE(r.calls.empty());
    // Binding again closes the file, silently; the callback stays registered.
    p.file.bind(sqliteDriver());
    EXPECT_FALSE(p.file.isOpen());
    EXPECT_TRUE(r.calls.empty());
    EXPECT_TRUE(token.active());
}

// The first callback that says no stops the operation: file and buffer stay, the
// error carries its texts, later callbacks are not asked, and every callback that
// was asked hears the refusal.
TEST_F(CallbackTest, ARefusalLeavesFileAndBufferAndSaysWhy) {
    struct Case {
        const char* name;
        std::function<bool()> run;
        rt::LONG code;
        std::string codeText, message, detail;
    };
    View view(p.file);
    ASSERT_TRUE(view.open());
    const Case cases[] = {
        {"add", [&] { return p.file.add(); }, kOpAdd, "E17", "no new people", "E17: no new people"},
        {"put", [&] { return p.file.put(); }, kOpPut, "", "frozen", "frozen"},
        {"del", [&] { return p.file.del(); }, kOpDelete, "E3", "", "E3"},
        {"get", [&] { return p.file.get(p.keyId); }, kOpGet, "", "", ""},
        {"view next", [&] { return view.next(); }, kOpNext, "V", "no walking", "V: no walking"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.rec.id = 2;
        ASSERT_TRUE(p.file.get(p.keyId));  // the current record is Bob
        p.set(2, "Changed", "Name");
        const PersonRecord before = p.rec;

        std::vector<std::string> log;
        Recorder first(&log, "first"), refuser(&log, "refuser"), last(&log, "last");
        refuser.onCalled = [&](rt::LONG code, Params&, CallbackText& ec, CallbackText& et) {
            if (code != c.code) return rt::BYTE{1};
            ec = c.codeText;
            et = c.message;
            return rt::BYTE{0};
        };
        CallbackRegistration t1 = p.file.addCallback(first);
        CallbackRegistration t2 = p.file.addCallback(refuser);
        CallbackRegistration t3 = p.file.addCallback(last);

        EXPECT_FALSE(c.run());
        EXPECT_EQ(p.file.error(), kRefusedByCallback);
        const std::string want =
            "refused by a file callback" + (c.detail.empty() ? "" : " (" + c.detail + ")");
        EXPECT_EQ(p.file.errorText(), want);
        if (std::string(c.name) == "view next") {
            EXPECT_EQ(view.error(), kRefusedByCallback);
            EXPECT_EQ(view.errorText(), want);
        }
        EXPECT_EQ(std::memcmp(&p.rec, &before, sizeof before), 0) << "the buffer changed";
        const std::string code = std::to_string(c.code);
        EXPECT_EQ(log, (std::vector<std::string>{"first called " + code, "refuser called " + code,
                                                 "first done " + code, "refuser done " + code}));
        EXPECT_EQ(first.calls.back().outcome, kRefusedByCallback);
        EXPECT_EQ(refuser.calls.back().outcome, kRefusedByCallback);
        EXPECT_TRUE(last.calls.empty());
        t1.reset();
        t2.reset();
        t3.reset();
        EXPECT_EQ(stored(), (std::vector<std::string>{"1 Ann Smith", "2 Bob Adams"}));
    }
    // The view refused its step and still stands at its start: it reads Ann next.
    ASSERT_TRUE(view.next());
    EXPECT_EQ(p.rec.id, 1);
}

TEST_F(CallbackTest, ARefusedCloseLeavesTheFileOpen) {
    Recorder r;
    r.onCalled = [](rt::LONG code, Params&, CallbackText&, CallbackText&) {
        return rt::BYTE{code != kOpClose};
    };
    CallbackRegistration token = p.file.addCallback(r);
    p.file.close();
    EXPECT_TRUE(p.file.isOpen());
    EXPECT_EQ(p.file.error(), kRefusedByCallback);
    token.reset();
    p.file.close();
    EXPECT_FALSE(p.file.isOpen());
}

TEST_F(CallbackTest, TokensHoldACallbackOnceAndDropItWhenTheLastGoes) {
    std::vector<std::string> log;
    Recorder a(&log, "a"), b(&log, "b");
    CallbackRegistration ta = p.file.addCallback(a);
    CallbackRegistration tb = p.file.addCallback(b);
    CallbackRegistration ta2 = p.file.addCallback(a);  // held once, in its first place
    p.file.records();
    EXPECT_EQ(log, (std::vector<std::string>{"a called 105", "b called 105", "a done 105",
                                             "b done 105"}));
    log.clear();
    ta.reset();  // a second token still holds it
    CallbackRegistration moved = std::move(ta2);
    EXPECT_FALSE(ta2.active());
    EXPECT_TRUE(moved.active());
    p.file.records();
    EXPECT_EQ(log.size(), 4u);
    log.clear();
    moved.reset();
    p.file.records();
    EXPECT_EQ(log, (std::vector<std::string>{"b called 105", "b done 105"}));
    // Moving a token onto a live one drops what that one held.
    tb = CallbackRegistration();
    log.clear();
    p.file.records();
    EXPECT_TRUE(log.empty());
}

// Neither order of ending leaves anything dangling (the sanitizer run checks the
// memory side).
TEST(CallbackLifetime, AFileThatDiesFirstCutsItsTokensLoose) {
    TempDir dir;
    Recorder r;
    CallbackRegistration token;
    {
        PeopleFile p(dir.file("people"));
        token = p.file.addCallback(r);
        ASSERT_TRUE(token.active());
        p.file.create();
    }  // the file's own close at its end is not reported
    EXPECT_FALSE(token.active());
    token.reset();
    EXPECT_EQ(r.calls.size(), 2u);  // the create, before and after
}

TEST(CallbackLifetime, ACallbackWhoseTokenIsGoneIsNeverCalled) {
    TempDir dir;
    PeopleFile p(dir.file("people"));
    {
        auto r = std::make_unique<Recorder>();
        CallbackRegistration token = p.file.addCallback(*r);
        token.reset();
    }  // the recorder is gone
    EXPECT_TRUE(p.file.create());
    EXPECT_TRUE(p.file.open());
}

// A callback may work on the file inside an operation: what it does is reported
// without the view flag, and the outer operation still reports its own result.
TEST_F(CallbackTest, NestedOperationsAreReportedUnflaggedAndLeaveTheOuterResult) {
    View view(p.file);
    view.setOrder(&p.keyId);
    ASSERT_TRUE(view.open());
    Recorder r;
    bool inside = false;
    r.onCalled = [&](rt::LONG code, Params& params, CallbackText&, CallbackText&) {
        if (code == kOpNext && params.longAt(kParamsViewOperation) && !inside) {
            inside = true;
            p.rec.id = 2;
            EXPECT_TRUE(p.file.get(p.keyId));
            inside = false;
        }
        return rt::BYTE{1};
    };
    r.onDone = [&](rt::LONG code, Params&) {
        // After the walk's step, a failing lookup must not turn its success into a failure.
        if (code == kOpNext && !inside) {
            inside = true;
            p.rec.id = 42;
            EXPECT_FALSE(p.file.get(p.keyId));
            inside = false;
        }
    };
    CallbackRegistration token = p.file.addCallback(r);
    EXPECT_TRUE(view.next());
    EXPECT_EQ(view.error(), kNoError);
    EXPECT_EQ(p.file.error(), kNoError);
    const std::vector<Call> want = {
        {false, kOpNext, 0, kLength, 2, 1},        // the view's step
        {false, kOpGet, 0, kLength, 2, 0},         // the callback's get inside it
        {true, kOpGet, kNoError, kLength, 2, 0},   //
        {true, kOpNext, kNoError, kLength, 2, 1},  // the step, done: Ann
        {false, kOpGet, 0, kLength, 1, 0},         // the lookup in FunctionDone
        {true, kOpGet, kRecordNotFound, kLength, 1, 0},
    };
    EXPECT_EQ(r.calls, want);
}

// Registrations changed inside an operation: one dropped is not called again, one
// added waits for the next operation.
TEST_F(CallbackTest, CallbacksDroppedOrAddedMeanwhile) {
    std::vector<std::string> log;
    Recorder a(&log, "a"), b(&log, "b"), c(&log, "c");
    CallbackRegistration tb = p.file.addCallback(b);
    CallbackRegistration tc;
    a.onCalled = [&](rt::LONG, Params&, CallbackText&, CallbackText&) {
        tb.reset();
        if (!tc.active()) tc = p.file.addCallback(c);
        return rt::BYTE{1};
    };
    CallbackRegistration ta = p.file.addCallback(a);
    b.onCalled = [&](rt::LONG, Params&, CallbackText&, CallbackText&) {
        // b runs first and drops a, which then hears nothing of this operation.
        ta.reset();
        return rt::BYTE{1};
    };
    p.file.records();
    EXPECT_EQ(log, (std::vector<std::string>{"b called 105", "b done 105"}));
    log.clear();
    ta = p.file.addCallback(a);
    b.onCalled = nullptr;
    tb.reset();
    tb = p.file.addCallback(b);  // now after a
    p.file.records();
    // a drops b before b is asked and adds c, which waits for the next operation.
    EXPECT_EQ(log, (std::vector<std::string>{"a called 105", "a done 105"}));
    log.clear();
    p.file.records();
    EXPECT_EQ(log, (std::vector<std::string>{"a called 105", "c called 105", "a done 105",
                                             "c done 105"}));
}

TEST(CallbackParams, LongsAtUnalignedOffsetsAndOutOfRange) {
    Params p;
    p.setLongAt(kParamsViewOperation, 0x01020304);
    EXPECT_EQ(p.bytes[122], 0x04);
    EXPECT_EQ(p.bytes[125], 0x01);
    EXPECT_EQ(p.longAt(kParamsViewOperation), 0x01020304);
    p.setLongAt(125, 7);  // four bytes would not fit
    EXPECT_EQ(p.longAt(125), 0);
    EXPECT_EQ(p.bytes[125], 0x01);
}

// A record id beyond a LONG shows as -1.
TEST_F(CallbackTest, ACurrentRecordBeyondALongIsMinusOne) {
    p.file.close();
    const auto shell = testing::sqliteShell(
        path,
        "INSERT INTO records(rowid, \"PEO:ID\", \"PEO:FIRSTNAME\", \"PEO:LASTNAME\", "
        "\"PEO:GENDER\") VALUES (3000000000, 7, 'Far', 'Away', 'F')");
    ASSERT_EQ(shell.status, 0) << shell.output;
    ASSERT_TRUE(p.file.open());
    p.rec.id = 7;
    ASSERT_TRUE(p.file.get(p.keyId)) << p.file.errorText();
    Recorder r;
    CallbackRegistration token = p.file.addCallback(r);
    EXPECT_TRUE(p.file.put());
    ASSERT_FALSE(r.calls.empty());
    EXPECT_EQ(r.calls.front().current, -1);
}

}  // namespace
}  // namespace files
