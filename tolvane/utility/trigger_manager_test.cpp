// TriggerManager through the built library: call sequences with hand-filled
// parameter blocks (families, view passing-over, refusals, the copy), and real
// data files (triggers around add, put and del, refusals, reads inside a view
// walk, set-up orders and either order of ending).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/files/file.h"
#include "platform/files/test_support.h"
#include "platform/files/view.h"
#include "tolvane/utility/utility.h"

namespace {

using files::Params;
using files::testing::PeopleFile;
using files::testing::PersonRecord;
using files::testing::TempDir;
using CSTRING = TriggerManager::CSTRING;

// Logs every trigger it runs; the triggers named in `refuse` return 0.
class Spy : public TriggerManager {
public:
    // The overrides stand in for a host's trigger code: each one logs its name, with the arguments
    // it got, and lets note() choose the result. The base versions, which just return 1, are not
    // called.
    rt::BYTE PreDelete(CSTRING& ec, CSTRING& et) override { return note("PreDelete", ec, et); }
    rt::BYTE PostDelete(CSTRING& ec, CSTRING& et) override { return note("PostDelete", ec, et); }
    rt::BYTE PreInsert(rt::LONG code, rt::LONG length, CSTRING& ec, CSTRING& et) override {
        return note("PreInsert(" + std::to_string(code) + "," + std::to_string(length) + ")", ec,
                    et);
    }
    rt::BYTE PostInsert(CSTRING& ec, CSTRING& et) override { return note("PostInsert", ec, et); }
    rt::BYTE PreUpdate(rt::LONG current, rt::LONG length, CSTRING& ec, CSTRING& et) override {
        return note("PreUpdate(" + std::to_string(current) + "," + std::to_string(length) + ")", ec,
                    et);
    }
    rt::BYTE PostUpdate(CSTRING& ec, CSTRING& et) override { return note("PostUpdate", ec, et); }

    std::vector<std::string> log;
    std::set<std::string> refuse;  // names without their arguments
    std::string refusalCode = "T1", refusalText = "refused by the trigger";

private:
    rt::BYTE note(const std::string& what, CSTRING& ec, CSTRING& et) {
        log.push_back(what);
        // Cuts the arguments off before the look-up: "PreInsert(1,65)" is sought as "PreInsert". A
        // name without a bracket gives npos, so substr keeps it whole.
        if (!refuse.count(what.substr(0, what.find('(')))) return 1;
        // The texts are filled in only on a refusal; a trigger that returns 1 leaves both strings
        // as the caller passed them.
        ec = refusalCode;
        et = refusalText;
        return 0;
    }
};

// Builds the parameter block for one call. The defaults 65 and 7 are what the expected logs show,
// as in "PreInsert(1,65)" and "PreUpdate(7,65)"; different values in those two fields make it
// visible if the manager reads the wrong one.
Params block(rt::LONG view, rt::LONG outcome = 0, rt::LONG length = 65, rt::LONG current = 7) {
    Params p;
    p.setLongAt(files::kParamsOutcome, outcome);
    p.setLongAt(files::kParamsRecordLength, length);
    p.setLongAt(files::kParamsCurrentRecord, current);
    p.setLongAt(files::kParamsViewOperation, view);
    return p;
}

// One call of the interface and the result it should give.
struct Step {
    bool done;  // FunctionDone, else FunctionCalled
    rt::LONG code;
    // The defaults describe a plain, successful, unrefused call, so {C, 1} is enough for one. {D,
    // 30, 1, files::kRefusedByCallback} is the end of a flagged update that was refused, and its
    // result is still expected to be 1.
    rt::LONG view = 0;
    rt::LONG outcome = 0;
    rt::BYTE result = 1;
};
constexpr bool C = false, D = true;

struct Sequence {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> log;
    // INVIEW as it should stand after the last step; 1 where the sequence stops inside a view
    // operation.
    rt::BYTE inViewAfter = 0;
    std::set<std::string> refuse = {};
};

// Each sequence is a script of calls in the order a file would make them. In the nested case the
// depth goes 1, 2, 1 over its first three steps, so the unflagged insert that follows is still
// passed over; the flagged end of 30 then brings it to 0, and the delete gets both its triggers.
TEST(TriggerSequences, FamiliesViewPassingOverAndRefusals) {
    const Sequence sequences[] = {
        {"insert family",
         {{C, 1}, {D, 1}, {C, 4}, {D, 4}, {C, 51}, {D, 51}, {C, 59}, {D, 59}},
         {"PreInsert(1,65)", "PostInsert", "PreInsert(4,65)", "PostInsert", "PreInsert(51,65)",
          "PostInsert", "PreInsert(59,65)", "PostInsert"}},
        {"delete family", {{C, 11}, {D, 11}}, {"PreDelete", "PostDelete"}},
        {"update family",
         {{C, 30}, {D, 30}, {C, 54}, {D, 54}, {C, 55}, {D, 55}},
         {"PreUpdate(7,65)", "PostUpdate", "PreUpdate(7,65)", "PostUpdate", "PreUpdate(7,65)",
          "PostUpdate"}},
        {"no family",
         {{C, 15}, {D, 15}, {C, 24}, {D, 24}, {C, 100}, {D, 100}, {C, 0}, {D, 0}, {C, -1}, {D, -1}},
         {}},
        {"update as a view operation, unflagged ones between",
         {{C, 30, 1}, {C, 1}, {D, 1}, {C, 11}, {D, 11}, {C, 30}, {D, 30}, {D, 30, 1}},
         {"PreUpdate(7,65)", "PostUpdate"}},
        {"flagged, in no family, still passes over",
         {{C, 16, 1}, {C, 1}, {D, 1}, {D, 16, 1}, {C, 1}, {D, 1}},
         {"PreInsert(1,65)", "PostInsert"}},
        {"inside a view operation", {{C, 16, 1}, {C, 11}}, {}, 1},
        {"a view operation nested in another keeps the passing-over",
         {{C, 30, 1}, {C, 16, 1}, {D, 16, 1}, {C, 1}, {D, 1}, {D, 30, 1}, {C, 11}, {D, 11}},
         {"PreUpdate(7,65)", "PostUpdate", "PreDelete", "PostDelete"}},
        {"a refused view operation ends its passing-over",
         {{C, 30, 1, 0, 0}, {D, 30, 1, files::kRefusedByCallback}, {C, 1}, {D, 1}},
         {"PreUpdate(7,65)", "PreInsert(1,65)", "PostInsert"},
         0,
         {"PreUpdate"}},
        {"a refusal runs no Post trigger",
         {{C, 11, 0, 0, 0}, {D, 11, 0, files::kRefusedByCallback}},
         {"PreDelete"},
         0,
         {"PreDelete"}},
        {"a failed operation runs no Post trigger",
         {{C, 1}, {D, 1, 0, files::kDuplicateKey}, {C, 30}, {D, 30, 0, files::kRecordNotFound}},
         {"PreInsert(1,65)", "PreUpdate(7,65)"}},
        {"a Post trigger's result is the callback's",
         {{C, 1}, {D, 1, 0, 0, 0}},
         {"PreInsert(1,65)", "PostInsert"},
         0,
         {"PostInsert"}},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        // A fresh spy for each sequence: INVIEW, the depth count and the log start clean, and the
        // sequence that ends with INVIEW at 1 cannot affect the next.
        Spy spy;
        spy.refuse = s.refuse;
        // The calls enter where the file layer would enter, so the forwarding member is tested
        // along with the virtual methods. No file is set and nothing is registered.
        files::FileCallbackInterface& callback = spy.FileCallback();
        for (std::size_t i = 0; i < s.steps.size(); ++i) {
            const Step& step = s.steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1));
            // The block is built anew for each step, so an outcome or a view flag set for one step
            // does not carry over to the next.
            Params p = block(step.view, step.outcome);
            CSTRING ec, et;
            const rt::BYTE result = step.done ? callback.FunctionDone(step.code, p, ec, et)
                                              : callback.FunctionCalled(step.code, p, ec, et);
            EXPECT_EQ(result, step.result);
            if (result == 0) {
                // The trigger's own texts travel back through the callback.
                EXPECT_EQ(ec.view(), "T1");
                EXPECT_EQ(et.view(), "refused by the trigger");
            }
        }
        EXPECT_EQ(spy.log, s.log);
        // The log alone would not show a depth count that failed to return to 0 on the last step;
        // INVIEW does.
        EXPECT_EQ(spy.INVIEW, s.inViewAfter);
    }
}

// The copy, taken in the interface's FunctionDone before the virtual one.
TEST(TriggerSequences, CopyRules) {
    // One FunctionCalled and FunctionDone pair with a given buffer, switch, code and outcome, and
    // whether a copy should exist afterwards. The codes used here belong to no trigger family, so
    // both results must be 1 and the log must stay empty.
    struct Case {
        const char* name;
        std::string buffer;  // empty: BUFFER is none
        rt::BYTE save;
        rt::LONG code;
        rt::LONG outcome;
        bool copied;
        std::string copy;
    };
    const Case cases[] = {
        {"trailing spaces go", "Ann   Smith   ", 1, 15, 0, true, "Ann   Smith"},
        {"spaces only give one space", "      ", 1, 16, 0, true, " "},
        {"leading spaces stay", "  x", 1, 17, 0, true, "  x"},
        {"every code of the copying set", "abc ", 1, 67, 0, true, "abc"},
        {"other copying codes", "abc ", 1, 53, 0, true, "abc"},
        {"not saving", "abc", 0, 15, 0, false, ""},
        {"not a copying code", "abc", 1, 100, 0, false, ""},
        {"a failed read", "abc", 1, 16, files::kEndOfFile, false, ""},
        {"no buffer", "", 1, 15, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Spy spy;
        // BUFFER takes a pointer to writable memory and the cases are const, so the bytes are put
        // in a local string. It outlives the calls below, which read through that address.
        std::string buffer = c.buffer;
        // An empty string becomes a null address with length 0, the state of a manager whose
        // BUFFER was never filled.
        spy.BUFFER = {buffer.empty() ? nullptr : buffer.data(), buffer.size()};
        spy.SAVEPREVIOUSBUFFER = c.save;
        Params p = block(0, c.outcome);
        CSTRING ec, et;
        EXPECT_EQ(spy.FileCallback().FunctionCalled(c.code, p, ec, et), 1);
        EXPECT_EQ(spy.FileCallback().FunctionDone(c.code, p, ec, et), 1);
        // Tells "no copy was taken" from "a copy was taken"; comparing the text alone would not
        // show whether a block had been allocated.
        EXPECT_EQ(spy.PREVIOUSBUFFER.hasBlock(), c.copied);
        EXPECT_EQ(spy.PREVIOUSBUFFER.view(), c.copy);
        EXPECT_TRUE(spy.log.empty());
    }
}

TEST(TriggerSequences, CopyKeepsTheLastAndIsTakenWhateverINVIEWHolds) {
    // An override that never calls the base still gets the copy.
    struct Silent : Spy {
        // As the base version never runs, nothing counts the view operation down in this test, and
        // INVIEW stays 1 from the first FunctionCalled to the end.
        rt::BYTE FunctionDone(rt::LONG, Params&, CSTRING&, CSTRING&) override { return 1; }
    } spy;
    std::string buffer = "first ";
    spy.BUFFER = {buffer.data(), buffer.size()};
    spy.SAVEPREVIOUSBUFFER = 1;
    auto& cb = spy.FileCallback();
    CSTRING ec, et;
    Params view = block(1), plain = block(0);
    cb.FunctionCalled(16, view, ec, et);
    cb.FunctionCalled(15, plain, ec, et);
    cb.FunctionDone(15, plain, ec, et);  // nested, passed over, but copied
    EXPECT_EQ(spy.PREVIOUSBUFFER.view(), "first");
    // "second" has six characters, as many as "first ", so the length held in BUFFER still fits
    // and the string keeps its storage. The new text would show up in PREVIOUSBUFFER if a copy
    // were taken now.
    buffer = "second";
    spy.SAVEPREVIOUSBUFFER = 0;
    cb.FunctionDone(16, view, ec, et);
    EXPECT_EQ(spy.PREVIOUSBUFFER.view(), "first");  // kept while not saving
    spy.Destruct();
    EXPECT_FALSE(spy.PREVIOUSBUFFER.hasBlock());
}

// ---- over a real data file ---------------------------------------------------------

class TriggerFileTest : public ::testing::Test {
protected:
    // Both records go in before any spy exists, so no log mentions them. ASSERT ends the set-up if
    // the file cannot be opened, because the adds would mean nothing without it.
    void SetUp() override {
        ASSERT_TRUE(p.file.open(files::kDefaultOpenMode, true)) << p.file.errorText();
        p.add(1, "Ann", "Smith");
        p.add(2, "Bob", "Adams");
    }
    std::vector<std::string> stored() {
        // Reads through a second PeopleFile with its own record buffer, so that p.rec is left as
        // the test had it. The rows come in id order, as "1 Ann".
        PeopleFile other(path);
        EXPECT_TRUE(other.file.open(files::kReadOnly | files::kDenyNone));
        std::vector<std::string> rows;
        other.file.setStart(other.keyId);
        while (other.file.next())
            rows.push_back(std::to_string(other.rec.id) + " " + other.rec.firstName.str());
        return rows;
    }
    // A spy set up on the file through Setup(file, buffer).
    std::unique_ptr<Spy> spyOnFile() {
        auto spy = TriggerManager::make<Spy>();
        // make() has already run Construct, but the base Setup() left FILE null and nothing was
        // registered. This call is the one that registers.
        spy->Setup(p.file, &p.rec, sizeof p.rec);
        return spy;
    }

    // The order of these members matters: path is made from dir and p from path. Destruction runs
    // the other way, so the file object goes before its directory.
    TempDir dir;
    std::string path = dir.file("people");
    PeopleFile p{path};
};

TEST_F(TriggerFileTest, AddPutAndDelRunTheirTriggers) {
    auto spy = spyOnFile();
    p.add(3, "Cy", "Baker");  // record id 3
    // The add left record 3 in the buffer. Fetching id 2 makes Bob's record the one that put and
    // del work on, hence PreUpdate(2,65), and it is the row that is gone from stored() afterwards.
    p.rec.id = 2;
    ASSERT_TRUE(p.file.get(p.keyId));
    p.rec.firstName = "Bobby";
    ASSERT_TRUE(p.file.put());
    ASSERT_TRUE(p.file.del());
    EXPECT_EQ(spy->log,
              (std::vector<std::string>{"PreInsert(1,65)", "PostInsert", "PreUpdate(2,65)",
                                        "PostUpdate", "PreDelete", "PostDelete"}));
    EXPECT_EQ(stored(), (std::vector<std::string>{"1 Ann", "3 Cy"}));
    // A failed write runs no Post trigger.
    spy->log.clear();
    // Id 3 is already in the file. The Pre trigger runs before the add meets the duplicate key, so
    // the log holds PreInsert and no PostInsert.
    p.set(3, "Again", "Baker");
    EXPECT_FALSE(p.file.add());
    EXPECT_EQ(p.file.error(), files::kDuplicateKey);
    EXPECT_EQ(spy->log, (std::vector<std::string>{"PreInsert(1,65)"}));
}

TEST_F(TriggerFileTest, ARefusingPreTriggerStopsTheOperation) {
    struct Case {
        const char* name;
        std::string trigger;
        std::function<bool()> run;
    };
    const Case cases[] = {
        {"add", "PreInsert", [&] { return p.file.add(); }},
        {"put", "PreUpdate", [&] { return p.file.put(); }},
        {"del", "PreDelete", [&] { return p.file.del(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.rec.id = 2;
        // Put and del need a fetched record to work on. For add the same id 2 is useful too: an
        // add that went ahead would report a duplicate key, so the check for kRefusedByCallback
        // shows that the refusal came first.
        ASSERT_TRUE(p.file.get(p.keyId));
        p.set(2, "Changed", "Name");
        // Kept to show that a refused operation leaves every byte of the record buffer alone,
        // including the changed name that was not written.
        const PersonRecord before = p.rec;
        auto spy = spyOnFile();
        spy->refuse = {c.trigger};
        EXPECT_FALSE(c.run());
        EXPECT_EQ(p.file.error(), files::kRefusedByCallback);
        EXPECT_EQ(p.file.errorText(), "refused by a file callback (T1: refused by the trigger)");
        ASSERT_EQ(spy->log.size(), 1u);  // the Pre trigger, no Post
        EXPECT_EQ(std::memcmp(&p.rec, &before, sizeof before), 0);
        // Ends the refusing spy, and with it the registration, before the stored rows are checked.
        // They must still hold the old names.
        spy.reset();
        EXPECT_EQ(stored(), (std::vector<std::string>{"1 Ann", "2 Bob"}));
    }
}

TEST_F(TriggerFileTest, ReadsLeaveTheRecordInPreviousBuffer) {
    auto spy = spyOnFile();
    spy->SAVEPREVIOUSBUFFER = 1;
    files::View view(p.file);
    view.setOrder(&p.keyId);
    ASSERT_TRUE(view.open());
    // Ann's gender is blank, so her record ends in spaces.
    p.rec.id = 1;
    ASSERT_TRUE(p.file.get(p.keyId));
    p.rec.gender = " ";
    ASSERT_TRUE(p.file.put());
    // The same clipping as in TakeCopy, worked out from the live record, so each expected value
    // follows the record just read. A record of spaces only would differ, giving an empty string
    // here, but every record in this test has a name.
    auto clipped = [&] {
        std::string_view bytes(reinterpret_cast<const char*>(&p.rec), sizeof p.rec);
        return std::string(bytes.substr(0, bytes.find_last_not_of(' ') + 1));
    };
    struct Case {
        const char* name;
        std::function<bool()> read;
        rt::LONG id;
    };
    // The two orders give different first records: by last name Adams (id 2) comes before Smith
    // (id 1), while the view goes by id. So file next expects 2 and view next expects 1, and a
    // read that used the wrong order would fail on the id.
    const Case cases[] = {
        {"get",
         [&] {
             p.rec.id = 1;
             return p.file.get(p.keyId);
         },
         1},
        {"file next", [&] { return p.file.setStart(p.keyLastName) && p.file.next(); }, 2},
        {"file previous", [&] { return p.file.setEnd(p.keyLastName) && p.file.previous(); }, 1},
        {"view next", [&] { return view.setStart() && view.next(); }, 1},
        {"view previous", [&] { return view.setEnd() && view.previous(); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.read());
        EXPECT_EQ(p.rec.id, c.id);
        EXPECT_EQ(spy->PREVIOUSBUFFER.view(), clipped());
        if (c.id == 1) {
            // Ann's gender is blank, so clipping must reach back past it to her last name. This
            // checks the copy without relying on clipped().
            EXPECT_TRUE(spy->PREVIOUSBUFFER.view().ends_with("Smith"));
        }
    }
    // Whatever view steps raised INVIEW must have ended it again.
    EXPECT_EQ(spy->INVIEW, 0);
}

// A trigger that works on the file while a view steps runs no triggers, even when
// it walks a view of its own first.
TEST_F(TriggerFileTest, WorkInsideAViewStepRunsNoTriggers) {
    struct Walker : Spy {
        files::File* file = nullptr;
        PeopleFile* people = nullptr;
        // The inner view's own step comes back into FunctionCalled with the same code and the view
        // flag. Without this guard it would open another view each time, without end.
        bool busy = false;
        rt::BYTE FunctionCalled(rt::LONG code, Params& params, CSTRING& ec, CSTRING& et) override {
            // The base version goes first so that INVIEW is already 1 when the work below starts;
            // otherwise the nested add and put would run triggers.
            const rt::BYTE result = TriggerManager::FunctionCalled(code, params, ec, et);
            if (code == files::kOpNext && params.longAt(files::kParamsViewOperation) && !busy) {
                busy = true;
                // The inner walk raises the depth above 1 and brings it back. If its end cleared
                // INVIEW, the add and put after it would reach PreInsert and PreUpdate and show in
                // the log.
                files::View inner(*file);
                EXPECT_TRUE(inner.open());
                EXPECT_TRUE(inner.next());
                inner.close();
                people->rec.id = 2;
                EXPECT_TRUE(file->get(people->keyId));
                people->set(9, "Nested", "Add");
                EXPECT_TRUE(file->add());
                EXPECT_TRUE(file->put());
                busy = false;
            }
            return result;
        }
    };
    auto spy = TriggerManager::make<Walker>();
    spy->file = &p.file;
    spy->people = &p;
    spy->Setup(p.file, &p.rec, sizeof p.rec);
    files::View view(p.file);
    view.setOrder(&p.keyId);
    ASSERT_TRUE(view.open());
    ASSERT_TRUE(view.next());
    // The nested work left id 9 in the shared record buffer. The outer step reads its record after
    // FunctionCalled returns, so the caller still sees record 1.
    EXPECT_EQ(p.rec.id, 1);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty log.
    EXPECT_TRUE(spy->log.empty()) << spy->log.front();
    EXPECT_EQ(spy->INVIEW, 0);
    // Outside the view the triggers run again.
    p.set(10, "Dee", "Lane");
    ASSERT_TRUE(p.file.add());
    EXPECT_EQ(spy->log, (std::vector<std::string>{"PreInsert(1,65)", "PostInsert"}));
    // Record 9 is there although it ran no trigger: passing over silences the triggers and does
    // not stop the operation. The rows are in numeric id order, with 10 after 9.
    EXPECT_EQ(stored(), (std::vector<std::string>{"1 Ann", "2 Bob", "9 Nested", "10 Dee"}));
}

// Each way of setting up registers once: after Destruct no trigger runs.
TEST_F(TriggerFileTest, SetUpOnceWhicheverWay) {
    struct ThroughSetup : Spy {
        PeopleFile* people = nullptr;
        explicit ThroughSetup(PeopleFile* pf) : people(pf) {}
        void Setup() override {
            // Overriding Setup() hides the overload with three arguments in this class, so the
            // call has to name the base. It registers at once, and the Register in Construct then
            // finds the registration active.
            TriggerManager::Setup(people->file, &people->rec, sizeof people->rec);
        }
    };
    struct Direct : Spy {
        PeopleFile* people = nullptr;
        explicit Direct(PeopleFile* pf) : people(pf) {}
        void Setup() override {
            // Only fills the fields; here it is Construct that registers, on seeing FILE set.
            FILE = &people->file;
            BUFFER = {&people->rec, sizeof people->rec};
        }
    };
    std::vector<std::unique_ptr<Spy>> spies;
    spies.push_back(TriggerManager::make<ThroughSetup>(&p));
    spies.push_back(TriggerManager::make<Direct>(&p));
    spies.push_back(spyOnFile());
    spies.back()->Setup(p.file, &p.rec, sizeof p.rec);  // again: changes nothing
    PeopleFile other(dir.file("other"));
    // FILE is already set, so another file is ignored as well: neither FILE nor BUFFER moves to
    // it.
    spies.back()->Setup(other.file, &other.rec, sizeof other.rec);
    EXPECT_EQ(spies.back()->FILE, &p.file);
    EXPECT_EQ(spies.back()->BUFFER.address, &p.rec);

    // All three spies are registered on the same file, so one add reaches each of them. A spy
    // registered twice would log four entries where two are expected.
    p.add(3, "Cy", "Baker");
    for (const auto& s : spies) {
        EXPECT_EQ(s->log, (std::vector<std::string>{"PreInsert(1,65)", "PostInsert"}));
        s->log.clear();
        s->Destruct();
    }
    p.add(4, "Di", "Moss");
    for (const auto& s : spies) EXPECT_TRUE(s->log.empty());
}

TEST_F(TriggerFileTest, WithoutAFileNothingIsRegisteredUntilSetup) {
    auto spy = TriggerManager::make<Spy>();
    EXPECT_EQ(spy->FILE, nullptr);
    p.add(3, "Cy", "Baker");
    EXPECT_TRUE(spy->log.empty());
    spy->Setup(p.file, &p.rec, sizeof p.rec);
    p.add(4, "Di", "Moss");
    // The pair from record 4 alone; the add of record 3 came before the registration and is not
    // made up for.
    EXPECT_EQ(spy->log.size(), 2u);
}

// Either order of ending: the sanitizer run checks that nothing calls or frees
// what is gone.
TEST_F(TriggerFileTest, AFileDestroyedBeforeItsTrigger) {
    auto other = std::make_unique<PeopleFile>(dir.file("other"));
    ASSERT_TRUE(other->file.open(files::kDefaultOpenMode, true));
    auto spy = TriggerManager::make<Spy>();
    spy->SAVEPREVIOUSBUFFER = 1;
    spy->Setup(other->file, &other->rec, sizeof other->rec);
    other->add(1, "Ann", "Smith");
    other->rec.id = 1;
    // Takes a copy while the file is alive, so that the spy owns a block that has to outlast the
    // file.
    ASSERT_TRUE(other->file.get(other->keyId));
    // The record buffer goes with the file, so BUFFER holds a dangling address from here on.
    // Nothing below reads through it.
    other.reset();
    EXPECT_EQ(spy->log.size(), 2u);
    EXPECT_TRUE(spy->PREVIOUSBUFFER.hasBlock());
    // Drops a registration whose file is gone and frees the copy. The destructor then sees
    // destructed_ set and does not run Destruct again.
    spy->Destruct();
    spy.reset();
}

TEST_F(TriggerFileTest, ATriggerDestroyedWithoutDestruct) {
    {
        // The inner block ends the spy with a copy in hand and a live registration; its destructor
        // has to run Destruct itself.
        auto spy = spyOnFile();
        spy->SAVEPREVIOUSBUFFER = 1;
        p.rec.id = 1;
        ASSERT_TRUE(p.file.get(p.keyId));
    }
    // An insert, a read and a delete on the file the spy was watching: each would call into the
    // destroyed object if the registration were still there.
    p.add(3, "Cy", "Baker");
    p.rec.id = 3;
    EXPECT_TRUE(p.file.get(p.keyId));
    EXPECT_TRUE(p.file.del());
}

}  // namespace
