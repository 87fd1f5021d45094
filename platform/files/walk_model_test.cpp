// Walks checked step by step against a model: two programs (two connections) add,
// change and delete records at random, a third stores records whose values do not
// fit, and walks in every order stand on records as they change. After each step
// the record read (or the error, or the end) must be what a sorted model of every
// key says comes next from where the walk stood: the key value, then the record id,
// beyond the record last read. Record ids are never given out twice, so the model
// numbers them in the order they are added.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "platform/files/file.h"
#include "platform/files/sqlite_driver.h"
#include "platform/files/test_support.h"
#include "platform/files/view.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/record_fields.h"

namespace files {
namespace {

#pragma pack(push, 1)
struct Item {
    rt::LONG serial;
    rt::LONG num;
    rt::FixedString<6> name;
    rt::CString<5> code;
};
#pragma pack(pop)

constexpr rt::FieldDesc kItemFields[] = {
    rt::fieldOf<rt::LONG>("ITM:SERIAL", offsetof(Item, serial)),
    rt::fieldOf<rt::LONG>("ITM:NUM", offsetof(Item, num)),
    rt::fieldOf<rt::FixedString<6>>("ITM:NAME", offsetof(Item, name)),
    rt::fieldOf<rt::CString<5>>("ITM:CODE", offsetof(Item, code)),
};
rt::FieldTable recordFields(const Item*) {
    return kItemFields;
}

// The orders walked: record order and the four keys, in declaration order.
enum Order { kRecordOrder, kBySerial, kByNum, kByName, kByCode, kOrders };
const char* const kOrderNames[] = {"record order", "serial", "num", "name", "code"};

// One program's handle: its buffer, the file and its keys.
struct Handle {
    explicit Handle(const std::string& path) : file(path, rec) { file.bind(sqliteDriver()); }
    const Key* key(Order o) const {
        const Key* keys[] = {nullptr, &serial, &num, &name, &code};
        return keys[o];
    }
    Item rec{};
    File file;
    Key& serial = file.addKey("ITM:KEYSERIAL", "ITM:SERIAL", 0);
    Key& num = file.addKey("ITM:KEYNUM", "ITM:NUM", kKeyOptional);
    Key& name = file.addKey("ITM:KEYNAME", "ITM:NAME", kKeyDuplicates | kKeyNoCase);
    Key& code = file.addKey("ITM:KEYCODE", "ITM:CODE", kKeyOptional);
};

using Value = std::variant<std::int64_t, std::string>;

struct Record {
    RecordId id;
    std::int64_t serial;
    std::int64_t num;
    std::string name;  // as stored: without trailing spaces
    std::string code;  // up to its NUL
    bool bad;          // stored by another program, does not fit the record
};

std::string clipped(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Whether a record is in an order, and its value there.
bool inOrder(Order o, const Record& r) {
    if (o == kByNum) return r.num != 0;
    if (o == kByCode) return !clipped(r.code).empty();
    return true;
}
Value valueIn(Order o, const Record& r) {
    switch (o) {
        case kRecordOrder:
            return std::int64_t{0};
        case kBySerial:
            return r.serial;
        case kByNum:
            return r.num;
        case kByName:
            return r.name;
        case kByCode:
            return clipped(r.code);
        case kOrders:
            break;
    }
    return std::int64_t{0};
}
int compareValues(Order o, const Value& a, const Value& b) {
    if (o == kByName || o == kByCode)
        return testing::compareKeyText(std::get<std::string>(a), std::get<std::string>(b),
                                       o == kByName);
    const auto x = std::get<std::int64_t>(a), y = std::get<std::int64_t>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

struct Position {
    enum At { Start, End, Row } at = Start;
    Value value = std::int64_t{0};
    RecordId id = 0;
};

// Where (value, id) stands against a position in an order: <0 before, >0 after.
int against(Order o, const Value& v, RecordId id, const Position& p) {
    if (p.at == Position::Start) return 1;
    if (p.at == Position::End) return -1;
    const int c = compareValues(o, v, p.value);
    if (c) return c;
    return id < p.id ? -1 : id > p.id ? 1 : 0;
}

struct Walker {
    int handle;
    std::unique_ptr<View> view;  // null: the file's own sequential position
    Order order;
    Position pos;
    bool forward = true;
};

class WalkModel {
public:
    WalkModel(const std::string& path, unsigned seed, bool readAhead)
        : path_(path), random_(seed), readAhead_(readAhead) {}

    // Runs `steps` random operations; false (with a failure added) at the first
    // disagreement with the model.
    bool run(int steps) {
        for (int h = 0; h < 2; ++h) {
            handles_.push_back(std::make_unique<Handle>(path_));
            if (!handles_[h]->file.open(kDefaultOpenMode, true))
                return fail("open: " + handles_[h]->file.errorText());
            handles_[h]->file.send(readAhead_ ? "QUICKSCAN=on" : "QUICKSCAN=off");
        }
        if (sqlite3_open_v2(path_.c_str(), &raw_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return fail("raw open");
        sqlite3_exec(raw_, "PRAGMA ignore_check_constraints = ON", nullptr, nullptr, nullptr);
        for (int h = 0; h < 2; ++h) {
            for (int o = 0; o < kOrders; ++o) {
                addWalker(h, static_cast<Order>(o), true);
                if (o == kByName || o == kByNum) addWalker(h, static_cast<Order>(o), true);
            }
            addWalker(h, static_cast<Order>(pick(kOrders)), false);
        }
        // Reading ahead, a page does not see what another program wrote after it,
        // so the second handle's walks start over after each write of the first;
        // the first handle alone writes, and its walks go on across its own writes.
        auto writer = [this] { return readAhead_ ? 0 : pick(2); };
        for (step_ = 0; step_ < steps; ++step_) {
            const int r = pick(100);
            bool ok = true;
            if (r < 14) {
                ok = add(writer());
            } else if (r < 22) {
                ok = change(writer());
            } else if (r < 30) {
                ok = writeCurrent(writer(), pick(3) == 0);
            } else if (r < 35) {
                ok = removeOne(writer());
            } else if (r < 38) {
                ok = storeMisfit();
            } else if (r < 39) {
                ok = dropMisfit();
            } else if (r < 42) {
                ok = getByName(pick(2));
            } else if (r < 45) {
                Walker& w = walkers_[pick(walkers_.size())];
                ok = place(w, pick(2) == 0);
            } else {
                // A few steps in a row, so that a page read ahead is used past its
                // first record before a write drops it.
                Walker& w = walkers_[pick(walkers_.size())];
                if (pick(10) < 3) w.forward = !w.forward;
                for (int n = 1 + pick(8); ok && n > 0; --n) ok = stepWalker(w);
            }
            if (!ok) return false;
        }
        return true;
    }

    ~WalkModel() {
        walkers_.clear();
        handles_.clear();
        sqlite3_close_v2(raw_);
    }

private:
    int pick(std::size_t n) { return static_cast<int>(random_() % n); }

    bool fail(const std::string& what) {
        ADD_FAILURE() << "step " << step_ << ": " << what;
        return false;
    }

    void addWalker(int h, Order o, bool view) {
        Walker w{h, nullptr, o, {}, true};
        if (view) {
            w.view = std::make_unique<View>(handles_[h]->file);
            w.view->setOrder(handles_[h]->key(o));
            w.view->open();
        } else {
            for (const Walker& other : walkers_)
                if (other.handle == h && !other.view) return;  // one per file
            o == kRecordOrder ? handles_[h]->file.setStart()
                              : handles_[h]->file.setStart(*handles_[h]->key(o));
        }
        walkers_.push_back(std::move(w));
    }

    // After another program wrote, a read-ahead page may hold what it replaced; the
    // walks of every handle but the writer's start over (null: every handle).
    bool afterWrite(const Handle* writer) {
        if (!readAhead_) return true;
        for (Walker& w : walkers_) {
            if (handles_[w.handle].get() != writer && !place(w, pick(2) == 0)) return false;
        }
        return true;
    }

    bool place(Walker& w, bool atEnd) {
        Handle& h = *handles_[w.handle];
        const Key* k = h.key(w.order);
        bool ok;
        if (w.view) {
            ok = atEnd ? w.view->setEnd() : w.view->setStart();
        } else if (k) {
            ok = atEnd ? h.file.setEnd(*k) : h.file.setStart(*k);
        } else {
            ok = atEnd ? h.file.setEnd() : h.file.setStart();
        }
        if (!ok) return fail("placing a walk failed");
        w.pos = {atEnd ? Position::End : Position::Start, std::int64_t{0}, 0};
        w.forward = !atEnd;
        return true;
    }

    // The record a step from `p` reaches in `o`, per the model; null at the end.
    const Record* expectedStep(Order o, const Position& p, bool forward) const {
        const Record* best = nullptr;
        for (const auto& [id, r] : records_) {
            if (!inOrder(o, r)) continue;
            const Value v = valueIn(o, r);
            const int side = o == kRecordOrder
                                 ? (p.at == Position::Start ? 1
                                    : p.at == Position::End ? -1
                                                            : (id > p.id) - (id < p.id))
                                 : against(o, v, id, p);
            if (forward ? side <= 0 : side >= 0) continue;
            if (!best) {
                best = &r;
                continue;
            }
            const int c = o == kRecordOrder
                              ? (id > best->id) - (id < best->id)
                              : against(o, v, id, {Position::Row, valueIn(o, *best), best->id});
            if (forward ? c < 0 : c > 0) best = &r;
        }
        return best;
    }

    static std::string describe(const Record& r) {
        std::ostringstream s;
        s << "#" << r.id << " serial " << r.serial << " num " << r.num << " name '" << r.name
          << "' code '" << r.code << "'" << (r.bad ? " (does not fit)" : "");
        return s.str();
    }

    bool sameAsBuffer(const Record& r, const Item& rec) const {
        return rec.serial == r.serial && rec.num == r.num && rec.name.str() == r.name &&
               rec.code.str() == r.code;
    }

    bool stepWalker(Walker& w) {
        Handle& h = *handles_[w.handle];
        const Record* want = expectedStep(w.order, w.pos, w.forward);
        const Item before = h.rec;
        bool ok;
        int error;
        if (w.view) {
            ok = w.forward ? w.view->next() : w.view->previous();
            error = w.view->error();
        } else {
            ok = w.forward ? h.file.next() : h.file.previous();
            error = h.file.error();
        }
        std::ostringstream where;
        where << kOrderNames[w.order] << (w.view ? " view" : " file") << " of handle " << w.handle
              << (w.forward ? ", next" : ", previous") << ": ";
        if (!want) {
            if (ok || error != kEndOfFile)
                return fail(where.str() + "expected the end, got " +
                            (ok ? "serial " + std::to_string(h.rec.serial)
                                : "error " + std::to_string(error)));
            w.pos = {w.forward ? Position::End : Position::Start, std::int64_t{0}, 0};
            return true;
        }
        w.pos = {Position::Row, valueIn(w.order, *want), want->id};
        if (want->bad) {
            if (ok || error != kBadValue)
                return fail(where.str() + "expected a bad value at " + describe(*want) + ", got " +
                            (ok ? "serial " + std::to_string(h.rec.serial)
                                : "error " + std::to_string(error)));
            if (std::memcmp(&before, &h.rec, sizeof before) != 0)
                return fail(where.str() + "a failed read changed the buffer");
            return true;
        }
        if (!ok)
            return fail(where.str() + "expected " + describe(*want) + ", got error " +
                        std::to_string(error));
        if (!sameAsBuffer(*want, h.rec))
            return fail(where.str() + "expected " + describe(*want) + ", got serial " +
                        std::to_string(h.rec.serial) + " num " + std::to_string(h.rec.num) +
                        " name '" + h.rec.name.str() + "'");
        current_[w.handle] = want->id;
        return true;
    }

    std::string randomName() {
        static const char* const names[] = {"ab", "AB", "ab ", "Ab", "b", "B ", "_x",
                                            "[",  "a",  "abc", "zz", "",  "Zz"};
        return names[pick(std::size(names))];
    }
    std::string randomCode() {
        static const char* const codes[] = {"", "", "x", "X", "x ", "yy", "zz", "abcd", "q"};
        return codes[pick(std::size(codes))];
    }
    std::int64_t randomNum() { return pick(4) == 0 ? 0 : 1 + pick(40); }

    // The first key, in declaration order, whose unique value `r` would repeat.
    const Key* clash(const Handle& h, const Record& r, RecordId self) const {
        for (const auto& [id, other] : records_) {
            if (id != self && other.serial == r.serial) return &h.serial;
        }
        for (const auto& [id, other] : records_) {
            if (id != self && r.num != 0 && other.num == r.num) return &h.num;
        }
        for (const auto& [id, other] : records_) {
            if (id != self && !clipped(r.code).empty() && clipped(other.code) == clipped(r.code))
                return &h.code;
        }
        return nullptr;
    }

    void fill(Handle& h, const Record& r) {
        h.rec.serial = static_cast<rt::LONG>(r.serial);
        h.rec.num = static_cast<rt::LONG>(r.num);
        h.rec.name = r.name;
        h.rec.code = r.code;
    }

    // The result of a write against what the model predicts.
    bool checkWrite(Handle& h, bool ok, int expectError, const Key* expectKey,
                    const std::string& what) {
        if (ok != (expectError == kNoError) || h.file.error() != expectError)
            return fail(what + ": expected error " + std::to_string(expectError) + ", got " +
                        std::to_string(h.file.error()) + " (" + h.file.errorText() + ")");
        if (expectError == kDuplicateKey && h.file.errorKey() != expectKey)
            return fail(what + ": the duplicate was reported on another key");
        return true;
    }

    bool add(int hi) {
        Handle& h = *handles_[hi];
        Record r{nextId_, nextSerial_, randomNum(), clipped(randomName()), randomCode(), false};
        fill(h, r);
        const Key* dup = clash(h, r, 0);
        const bool ok = h.file.add();
        if (!checkWrite(h, ok, dup ? kDuplicateKey : kNoError, dup, "add " + describe(r)))
            return false;
        if (ok) {
            ++nextSerial_;
            records_[nextId_++] = r;
            current_[hi] = r.id;
        }
        return ok ? afterWrite(&h) : true;
    }

    const Record* someGood() {
        std::vector<const Record*> good;
        for (const auto& [id, r] : records_)
            if (!r.bad) good.push_back(&r);
        return good.empty() ? nullptr : good[static_cast<std::size_t>(pick(good.size()))];
    }

    // Reads a record by its serial, so that it is the handle's current record.
    bool read(int hi, const Record& r) {
        Handle& h = *handles_[hi];
        h.rec.serial = static_cast<rt::LONG>(r.serial);
        if (!h.file.get(h.serial)) return fail("get " + describe(r) + ": " + h.file.errorText());
        if (!sameAsBuffer(r, h.rec)) return fail("get " + describe(r) + " read another record");
        current_[hi] = r.id;
        return true;
    }

    bool change(int hi) {
        const Record* found = someGood();
        if (!found) return true;
        Record r = *found;
        if (!read(hi, r)) return false;
        return writeCurrent(hi, false);
    }

    // Writes the handle's current record with new values, or deletes it: it may be
    // gone (another program deleted it), and then nothing changes.
    bool writeCurrent(int hi, bool remove) {
        Handle& h = *handles_[hi];
        const RecordId id = current_[hi];
        if (id == 0) return true;
        auto it = records_.find(id);
        const bool gone = it == records_.end();
        if (remove) {
            const bool ok = h.file.del();
            if (!checkWrite(h, ok, gone ? kRecordNotFound : kNoError, nullptr,
                            "delete #" + std::to_string(id)))
                return false;
            if (ok) {
                records_.erase(it);
                current_[hi] = 0;
            }
            return ok ? afterWrite(&h) : true;
        }
        Record r{id, h.rec.serial, h.rec.num, h.rec.name.str(), h.rec.code.str(), false};
        switch (pick(3)) {
            case 0:
                r.num = randomNum();
                break;
            case 1:
                r.name = clipped(randomName());
                break;
            default:
                r.code = randomCode();
        }
        fill(h, r);
        const Key* dup = gone ? nullptr : clash(h, r, id);
        const bool ok = h.file.put();
        if (!checkWrite(h, ok,
                        gone  ? kRecordNotFound
                        : dup ? kDuplicateKey
                              : kNoError,
                        dup, "put " + describe(r)))
            return false;
        if (ok) it->second = r;
        return ok ? afterWrite(&h) : true;
    }

    bool removeOne(int hi) {
        const Record* found = someGood();
        if (!found) return true;
        if (!read(hi, *found)) return false;
        return writeCurrent(hi, true);
    }

    // Another program stores a record with a value its field cannot hold: a name or
    // a code too long, or a number beyond a LONG. Most fall among good records of
    // the same name.
    bool storeMisfit() {
        Record r{nextId_, nextSerial_, 0, clipped(randomName()), "", true};
        switch (pick(4)) {
            case 0:
                r.name = "toolong";
                break;
            case 1:
                r.num = 5'000'000'000 + pick(3);
                break;
            default:
                r.code = "L" + std::to_string(10000 + nextSerial_);
        }
        Handle& h = *handles_[0];
        if (clash(h, r, 0)) return true;
        const std::string sql =
            "INSERT INTO records(\"ITM:SERIAL\", \"ITM:NUM\", \"ITM:NAME\", "
            "\"ITM:CODE\") VALUES(" +
            std::to_string(r.serial) + ", " + std::to_string(r.num) + ", '" + r.name + "', '" +
            r.code + "')";
        if (sqlite3_exec(raw_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail(sql + ": " + sqlite3_errmsg(raw_));
        ++nextSerial_;
        records_[nextId_++] = r;
        return afterWrite(nullptr);
    }

    bool dropMisfit() {
        for (auto it = records_.begin(); it != records_.end(); ++it) {
            if (!it->second.bad) continue;
            const std::string sql =
                "DELETE FROM records WHERE rowid = " + std::to_string(it->second.id);
            if (sqlite3_exec(raw_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
                return fail(sql + ": " + sqlite3_errmsg(raw_));
            records_.erase(it);
            return afterWrite(nullptr);
        }
        return true;
    }

    // A get by name reads the first record of that name in key order.
    bool getByName(int hi) {
        Handle& h = *handles_[hi];
        const std::string name = randomName();
        const Record* want = expectedStep(kByName, {Position::Row, name, 0}, true);
        if (want && testing::compareKeyText(want->name, name, true) != 0) want = nullptr;
        h.rec.name = name;
        const Item before = h.rec;
        const bool ok = h.file.get(h.name);
        const std::string what = "get by name '" + name + "'";
        if (!want) {
            if (ok || h.file.error() != kRecordNotFound)
                return fail(what + ": expected none, got error " + std::to_string(h.file.error()));
            return true;
        }
        if (want->bad) {
            if (ok || h.file.error() != kBadValue) return fail(what + ": expected a bad value");
            if (std::memcmp(&before, &h.rec, sizeof before) != 0)
                return fail(what + ": a failed get changed the buffer");
            return true;
        }
        if (!ok || !sameAsBuffer(*want, h.rec)) return fail(what + ": expected " + describe(*want));
        current_[hi] = want->id;
        return true;
    }

    std::string path_;
    std::mt19937 random_;
    bool readAhead_;
    std::vector<std::unique_ptr<Handle>> handles_;
    std::vector<Walker> walkers_;
    sqlite3* raw_ = nullptr;
    std::map<RecordId, Record> records_;
    RecordId nextId_ = 1;
    std::int64_t nextSerial_ = 1;
    RecordId current_[2] = {0, 0};
    int step_ = 0;
};

class WalkModelTest : public ::testing::TestWithParam<std::tuple<unsigned, bool>> {};

TEST_P(WalkModelTest, EveryStepReadsWhatTheModelSaysComesNext) {
    const auto [seed, readAhead] = GetParam();
    testing::TempDir dir;
    WalkModel model(dir.file("items"), seed, readAhead);
    EXPECT_TRUE(model.run(3000));
}

INSTANTIATE_TEST_SUITE_P(Seeds, WalkModelTest,
                         ::testing::Combine(::testing::Values(1u, 2u, 3u, 4u, 5u, 6u),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return "seed" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_readAhead" : "_queryEach");
                         });

}  // namespace
}  // namespace files
