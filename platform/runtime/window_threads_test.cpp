// Windows that several threads share: a list's queue is read only by the thread
// that owns the list, other threads leave it stale for the owner to redraw, and a
// thread that ends takes its windows and its queue with it. These tests also run
// under ThreadSanitizer, which reports any read of program data from the wrong
// thread as a race.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/display.h"
#include "platform/runtime/events.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/shared_queue.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"

namespace {

using namespace std::chrono_literals;
using rt::LONG;
using rt::LoopAction;
using rt::WindowBuilder;

constexpr LONG kStop = 900;  // an event a test posts to end a loop

// A row whose two fields always agree: a row read half-way through a change shows
// the id of one row and the name of another.
struct Row {
    LONG id;
    rt::FixedString<12> name;
};
inline constexpr rt::FieldDesc kRowFields[] = {
    rt::fieldOf<LONG>("R:ID", offsetof(Row, id)),
    rt::fieldOf<rt::FixedString<12>>("R:NAME", offsetof(Row, name)),
};
[[maybe_unused]] rt::FieldTable recordFields(const Row*) {
    return kRowFields;
}

std::string nameFor(LONG id) {
    return "row " + std::to_string(id);
}

void addRow(rt::Queue<Row>& q, LONG id) {
    q.buffer.id = id;
    q.buffer.name = nameFor(id);
    q.add();
}

std::shared_ptr<const rt::WindowDef> listWindow(const std::string& label) {
    return std::make_shared<const rt::WindowDef>(WindowBuilder(label, label)
                                                     .list("?LIST")
                                                     .at(0, 0, 100, 60)
                                                     .format("20L@n6@60L@s12@")
                                                     .entry("?N", "n6")
                                                     .button("?ADD", "&Add")
                                                     .build());
}

// Records what reaches the display, from any thread, and checks two things as it
// goes: every list is sent by the thread that owns its window, and every row sent
// is whole.
class WatchingDisplay final : public rt::Display {
public:
    void windowOpened(rt::WindowHandle w, std::shared_ptr<const rt::WindowDef>, LONG thread,
                      const rt::WindowView&) override {
        std::lock_guard lock(mutex_);
        owners_[w] = thread;
    }
    void windowChanged(rt::WindowHandle, const rt::WindowView&) override {}
    void controlChanged(rt::WindowHandle, int, const rt::ControlView&) override {}
    void listChanged(rt::WindowHandle w, int control, const rt::ListView& view) override {
        std::lock_guard lock(mutex_);
        ++listSends_;
        if (owners_[w] != rt::threadNumberIfAny()) ++foreignSends_;
        for (const auto& cells : view.rows)
            if (cells.size() != 2 || cells[1] != nameFor(std::stol(cells[0]))) ++tornRows_;
        lists_[{w, control}] = view;
    }
    void windowClosed(rt::WindowHandle w) override {
        std::lock_guard lock(mutex_);
        closed_.push_back(w);
    }
    void standardAction(rt::WindowHandle, rt::StdAction) override {}
    void clipboardChanged(const std::string&) override {}
    void askMessage(const rt::MessageRequest& r) override {
        std::lock_guard lock(mutex_);
        asked_.push_back(r.id);
    }
    void showPreview(const rt::PreviewRequest&) override {
        std::lock_guard lock(mutex_);
        ++previews_;
    }
    void printPages(std::shared_ptr<const rt::ReportPages>) override {}

    template <class F>
    auto locked(F&& f) const {
        std::lock_guard lock(mutex_);
        return f();
    }

    int previews() const {
        return locked([&] { return previews_; });
    }
    int listSends() const {
        return locked([&] { return listSends_; });
    }
    int foreignSends() const {
        return locked([&] { return foreignSends_; });
    }
    int tornRows() const {
        return locked([&] { return tornRows_; });
    }
    std::vector<rt::WindowHandle> closed() const {
        return locked([&] { return closed_; });
    }
    std::vector<int> asked() const {
        return locked([&] { return asked_; });
    }
    std::optional<rt::ListView> list(rt::WindowHandle w, int control) const {
        return locked([&]() -> std::optional<rt::ListView> {
            auto it = lists_.find({w, control});
            if (it == lists_.end()) return std::nullopt;
            return it->second;
        });
    }
    // The first column of what the list shows, as numbers.
    std::vector<LONG> ids(rt::WindowHandle w, int control) const {
        std::vector<LONG> out;
        if (auto v = list(w, control))
            for (const auto& cells : v->rows) out.push_back(std::stol(cells[0]));
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::map<rt::WindowHandle, LONG> owners_;
    std::map<std::pair<rt::WindowHandle, int>, rt::ListView> lists_;
    std::vector<rt::WindowHandle> closed_;
    std::vector<int> asked_;
    int listSends_ = 0, foreignSends_ = 0, tornRows_ = 0, previews_ = 0;
};

class SharedWindowsTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = rt::installDisplay(shown); }
    void TearDown() override {
        EXPECT_EQ(shown->foreignSends(), 0) << "a list was read on a thread that does not own it";
        EXPECT_EQ(shown->tornRows(), 0) << "a row was read half-way through a change";
        rt::installDisplay(previous_);
    }

    std::shared_ptr<WatchingDisplay> shown = std::make_shared<WatchingDisplay>();

private:
    std::shared_ptr<rt::Display> previous_;
};

// Waits until `done` holds; false after the patience.
template <class F>
bool eventually(F&& done, std::chrono::milliseconds patience = 10s) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// ---- only the owner reads a list ---------------------------------------------------

TEST_F(SharedWindowsTest, AnOwnerEditingItsQueueIsNeverReadByTheThreadsThatTouchItsWindow) {
    std::atomic<rt::WindowHandle> window{0};
    std::atomic<bool> stop{false};
    std::atomic<int> edits{0};
    const LONG owner = rt::startThread([&] {
        rt::Queue<Row> rows;
        for (LONG id = 1; id <= 40; ++id) addRow(rows, id);
        LONG number = 0;
        const rt::WindowHandle w = rt::openWindow(
            listWindow("OWNER"), rt::Bindings().use("?LIST", rows).use("?N", number));
        window = w;
        // Adds at the end, removes from the front and rewrites rows in between, so
        // that the rows move under any reader; the owner redraws now and then.
        LONG next = 41;
        for (int edit = 0; !stop; ++edit) {
            addRow(rows, next++);
            rows.get(1);
            rows.del();
            if (rows.get(edit % rows.records() + 1)) {
                rows.buffer.name = nameFor(rows.buffer.id);
                rows.put();
            }
            number = edit;
            if (edit % 64 == 0) rt::redisplay(w);
            ++edits;
        }
        rt::redisplay(w);
        rt::closeWindow(w);
    });
    ASSERT_NE(owner, 0);
    ASSERT_TRUE(eventually([&] { return window != 0; }));
    const rt::WindowHandle w = window;

    // Another thread scrolls, activates, sets and reads properties and opens windows
    // of its own (which deactivates the owner's) while the owner edits.
    int thrown = 0;
    const auto other = listWindow("OTHER");
    for (int round = 0; round < 3000; ++round) {
        try {
            rt::input::listScrolled(w, 1, round % 30 + 1, 5);
            rt::input::activate(w);
            rt::setProperty(w, 1, rt::prop::kSelected, round % 45);
            rt::setProperty(w, 0, rt::prop::kText, "round " + std::to_string(round));
            (void)rt::getPropertyLong(w, 1, rt::prop::kSelected);
            (void)rt::getProperty(w, 2, rt::prop::kText);
            if (round % 16 == 0) rt::closeWindow(rt::openWindow(other));
            rt::redisplay(w);
        } catch (const std::exception& e) {
            ++thrown;
            ADD_FAILURE() << "a call from another thread threw: " << e.what();
        }
    }
    stop = true;
    ASSERT_TRUE(rt::joinThread(owner));
    EXPECT_EQ(thrown, 0);
    EXPECT_GT(edits, 0);
    EXPECT_GT(shown->listSends(), 0);
}

TEST_F(SharedWindowsTest, ListsLeftStaleByOtherThreadsAreRedrawnByTheirOwner) {
    rt::Queue<Row> rows;
    for (LONG id = 1; id <= 30; ++id) addRow(rows, id);
    std::atomic<rt::WindowHandle> window{0};
    std::atomic<bool> boxAnswered{false};
    const LONG owner = rt::startThread([&] {
        // 60 units high without a header: 6 rows in view.
        const rt::WindowHandle w =
            rt::openWindow(listWindow("STALE"), rt::Bindings().use("?LIST", rows));
        window = w;
        rt::runEventLoop(w, [&](const rt::Event& e) {
            if (e.number == kStop) return LoopAction::Break;
            if (e.number == rt::kEventAccepted) {
                rt::message("Waiting", "", rt::kButtonOk);
                boxAnswered = true;
            }
            return LoopAction::Continue;
        });
        rt::closeWindow(w);
    });
    ASSERT_NE(owner, 0);
    ASSERT_TRUE(eventually([&] { return window != 0; }));
    const rt::WindowHandle w = window;
    ASSERT_TRUE(rt::waitIdle(10s));
    EXPECT_EQ(shown->ids(w, 1), (std::vector<LONG>{1, 2, 3, 4, 5, 6}));

    // Scrolled from this thread: the owner's loop wakes and sends the rows.
    const int sends = shown->listSends();
    ASSERT_TRUE(rt::input::listScrolled(w, 1, 11, 3));
    ASSERT_TRUE(rt::waitIdle(10s));
    EXPECT_EQ(shown->ids(w, 1), (std::vector<LONG>{11, 12, 13}));
    EXPECT_EQ(shown->listSends(), sends + 1);

    // The owner waits for a message box; its queue changes on another thread, which
    // says so: the list is redrawn by the owner while the box is still up.
    ASSERT_TRUE(rt::input::press(w, 3));
    ASSERT_TRUE(eventually([&] { return !shown->asked().empty(); }));
    ASSERT_TRUE(rt::waitIdle(10s));
    for (LONG n = 11; n <= 13; ++n) {  // the owner does not touch its queue meanwhile
        rows.get(n);
        rows.buffer.id += 100;
        rows.buffer.name = nameFor(rows.buffer.id);
        rows.put();
    }
    rt::markListStale(rows);
    ASSERT_TRUE(rt::waitIdle(10s));
    EXPECT_EQ(shown->ids(w, 1), (std::vector<LONG>{111, 112, 113}));
    EXPECT_FALSE(boxAnswered);
    ASSERT_TRUE(rt::input::answer(shown->asked().front(), rt::kButtonOk));
    ASSERT_TRUE(eventually([&] { return boxAnswered.load(); }));

    // Reading program data from here gives what the owner last showed.
    rt::setProperty(w, 1, rt::prop::kSelected, 99);
    EXPECT_EQ(rt::getPropertyLong(w, 1, rt::prop::kSelected), 30) << "clamped to the rows seen";
    rt::postToWindow(w, kStop);
    ASSERT_TRUE(rt::joinThread(owner));
}

// A queue that threads share: each list showing it is read by its own owner, in
// one step of the queue, and every change the queue announces reaches them all.
TEST_F(SharedWindowsTest, ListsOfASharedQueueFollowEveryChangeOnTheirOwnersThreads) {
    rt::SharedQueue<Row> shared;
    for (LONG id = 1; id <= 10; ++id) {
        shared.buffer() = Row{id, {}};
        shared.buffer().name = nameFor(id);
        shared.add();
    }
    constexpr int kBrowses = 3;
    std::atomic<int> open{0};
    std::vector<LONG> browses;
    std::vector<rt::WindowHandle> windows(kBrowses);
    for (int b = 0; b < kBrowses; ++b) {
        browses.push_back(rt::startThread([&, b] {
            const rt::WindowHandle w =
                rt::openWindow(listWindow("BROWSE"), rt::Bindings().use("?LIST", shared));
            windows[static_cast<std::size_t>(b)] = w;
            ++open;
            rt::runEventLoop(w, [](const rt::Event& e) {
                return e.number == kStop ? LoopAction::Break : LoopAction::Continue;
            });
            rt::closeWindow(w);
        }));
    }
    ASSERT_TRUE(eventually([&] { return open == kBrowses; }));
    // Another thread changes the queue again and again, as a sort or an add would;
    // it tells nobody itself.
    LONG last = 0;
    const LONG changer = rt::startThread([&] {
        for (LONG round = 1; round <= 2000; ++round) {
            shared.get(1);
            shared.del();
            shared.buffer().id = 10 + round;
            shared.buffer().name = nameFor(10 + round);
            shared.add();
            last = 10 + round;
        }
    });
    ASSERT_TRUE(rt::joinThread(changer));
    ASSERT_TRUE(rt::waitIdle(10s));
    for (rt::WindowHandle w : windows) {
        const std::vector<LONG> ids = shown->ids(w, 1);
        ASSERT_FALSE(ids.empty());
        EXPECT_EQ(ids.front(), last - 9) << "window " << w << " shows an old queue";
    }
    for (rt::WindowHandle w : windows) rt::postToWindow(w, kStop);
    for (LONG b : browses) ASSERT_TRUE(rt::joinThread(b));
}

TEST_F(SharedWindowsTest, AListGivenAnotherQueueFollowsTheChangesMadeToIt) {
    rt::SharedQueue<Row> before, after;
    for (rt::SharedQueue<Row>* q : {&before, &after}) {
        q->buffer().id = q == &before ? 1 : 100;
        q->buffer().name = nameFor(q->buffer().id);
        q->add();
    }
    std::atomic<rt::WindowHandle> window{0};
    const LONG owner = rt::startThread([&] {
        const rt::WindowHandle w =
            rt::openWindow(listWindow("SWITCH"), rt::Bindings().use("?LIST", before));
        rt::setListQueue(w, 1, after);
        window = w;
        rt::runEventLoop(w, [](const rt::Event& e) {
            return e.number == kStop ? LoopAction::Break : LoopAction::Continue;
        });
        rt::closeWindow(w);
    });
    ASSERT_TRUE(eventually([&] { return window != 0; }));
    ASSERT_TRUE(rt::waitIdle(10s));
    EXPECT_EQ(shown->ids(window, 1), (std::vector<LONG>{100}));
    // Changed on this thread, which tells nobody: the list's owner redraws it.
    after.buffer().id = 101;
    after.buffer().name = nameFor(101);
    after.add();
    ASSERT_TRUE(rt::waitIdle(10s));
    EXPECT_EQ(shown->ids(window, 1), (std::vector<LONG>{100, 101}));
    rt::postToWindow(window, kStop);
    ASSERT_TRUE(rt::joinThread(owner));
}

// ---- a thread that ends ------------------------------------------------------------

TEST_F(SharedWindowsTest, AThreadThatEndsClosesTheWindowsItStillOwnsAndForgetsItsQueue) {
    struct Case {
        const char* what;
        bool throws;
        bool foreign;  // a thread the runtime did not start
    } cases[] = {
        {"returns with two windows open", false, false},
        {"throws with two windows open", true, false},
        {"exits, not started by the runtime", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<rt::WindowHandle> outer{0}, inner{0};
        std::atomic<LONG> number{0};
        auto body = [&] {
            number = rt::threadNumber();
            outer = rt::openWindow(listWindow("OUTER"));
            inner = rt::openWindow(listWindow("INNER"));
            rt::post(700);  // queued for a loop that never runs
            if (c.throws) throw std::runtime_error("a procedure failed");
        };
        if (c.foreign) {
            std::thread(body).join();
        } else {
            const LONG t = rt::startThread(body);
            ASSERT_NE(t, 0);
            ASSERT_TRUE(rt::joinThread(t));
        }
        EXPECT_FALSE(rt::isOpen(outer));
        EXPECT_FALSE(rt::isOpen(inner));
        const std::vector<rt::WindowHandle> closed = shown->closed();
        ASSERT_GE(closed.size(), 2u);
        EXPECT_EQ(closed[closed.size() - 2], inner) << "the newest window closes first";
        EXPECT_EQ(closed.back(), outer);
        // Nothing waits for the thread any more: posting to it is dropped, the
        // user's acts on its windows are refused, and the runtime settles.
        rt::post(701, 0, number);
        EXPECT_FALSE(rt::input::press(outer, 3));
        EXPECT_TRUE(rt::waitIdle(2s));
    }
}

// ---- a storm -----------------------------------------------------------------------

TEST_F(SharedWindowsTest, AStormOfThreadsOpeningAndClosingListsWhileOthersActOnThem) {
    constexpr int kWorkers = 8;
    constexpr int kRounds = 25;
    std::atomic<bool> stop{false};
    std::atomic<int> thrown{0};
    std::vector<LONG> workers;
    for (int t = 0; t < kWorkers; ++t) {
        workers.push_back(rt::startThread([&, t] {
            rt::Queue<Row> rows;
            for (LONG id = 1; id <= 20; ++id) addRow(rows, id);
            for (int round = 0; round < kRounds; ++round) {
                const rt::WindowHandle w =
                    rt::openWindow(listWindow("WORKER"), rt::Bindings().use("?LIST", rows));
                int handled = 0;
                rt::runEventLoop(w, [&](const rt::Event& e) {
                    if (e.number == rt::kEventAccepted) addRow(rows, rows.records() + 1);
                    if (e.number == kStop || ++handled > 30) return LoopAction::Break;
                    return LoopAction::Continue;
                });
                // Some threads leave their last window for their end to close.
                if (round + 1 < kRounds || t % 3 == 0) rt::closeWindow(w);
                if (rows.records() > 200) {
                    rows.free();
                    for (LONG id = 1; id <= 20; ++id) addRow(rows, id);
                }
            }
            if (t % 2) throw std::runtime_error("worker failed at its end");
        }));
    }
    // Others act on whatever is open: post, press, close, scroll, activate, select.
    std::vector<LONG> actors;
    for (int a = 0; a < 3; ++a) {
        actors.push_back(rt::startThread([&, a] {
            unsigned n = static_cast<unsigned>(a);
            while (!stop) {
                for (rt::WindowHandle w : rt::openWindows()) {
                    try {
                        switch (n++ % 6) {
                            case 0:
                                rt::postToWindow(w, 700 + a);
                                break;
                            case 1:
                                rt::input::press(w, 3);
                                break;
                            case 2:
                                rt::input::closeRequest(w);
                                break;
                            case 3:
                                rt::input::listScrolled(w, 1, static_cast<LONG>(n % 20 + 1), 4);
                                break;
                            case 4:
                                rt::input::activate(w);
                                break;
                            default:
                                rt::setProperty(w, 1, rt::prop::kSelected,
                                                static_cast<LONG>(n % 25));
                                break;
                        }
                    } catch (...) {
                        ++thrown;
                    }
                }
                std::this_thread::yield();
            }
        }));
    }
    for (LONG t : workers) ASSERT_TRUE(rt::joinThread(t));
    stop = true;
    for (LONG a : actors) ASSERT_TRUE(rt::joinThread(a));
    EXPECT_EQ(thrown, 0);
    EXPECT_TRUE(rt::openWindows().empty()) << "a window outlived its thread";
    EXPECT_TRUE(rt::waitIdle(2s)) << "an ended thread still counts as busy";
}

// ---- the program's end -------------------------------------------------------------

TEST_F(SharedWindowsTest, ClosingDownTellsTheOtherThreadsAndClosesWhatTheyLeaveOpen) {
    std::atomic<rt::WindowHandle> polite{0}, busy{0};
    std::atomic<bool> told{false};
    const LONG listener = rt::startThread([&] {
        const rt::WindowHandle w = rt::openWindow(listWindow("POLITE"));
        polite = w;
        rt::runEventLoop(w, [&](const rt::Event& e) {
            if (e.number != rt::kEventCloseDown) return LoopAction::Cycle;
            told = true;
            return LoopAction::Break;
        });
        rt::closeWindow(w);
    });
    const LONG worker = rt::startThread([&] {
        const rt::WindowHandle w = rt::openWindow(listWindow("BUSY"));
        busy = w;
        while (rt::isOpen(w)) std::this_thread::sleep_for(1ms);  // never runs its loop
    });
    ASSERT_TRUE(eventually([&] { return polite != 0 && busy != 0; }));
    const rt::WindowHandle mine = rt::openWindow(listWindow("MINE"));

    rt::closeDown(200ms);
    EXPECT_TRUE(told) << "the thread with a loop was not told that the program ends";
    EXPECT_FALSE(rt::isOpen(mine));
    EXPECT_FALSE(rt::isOpen(polite));
    EXPECT_FALSE(rt::isOpen(busy)) << "a window left open after the grace stays open";
    ASSERT_TRUE(rt::joinThread(listener));
    ASSERT_TRUE(rt::joinThread(worker));
    EXPECT_TRUE(rt::openWindows().empty());
}

TEST_F(SharedWindowsTest, BoxesAndPreviewsWaitingWhenTheirDisplayGoesAreAnswered) {
    const rt::PreviewSettings settings{50, {1, 2, 3, 4}, true};
    std::atomic<int> button{0};
    rt::PreviewResult left;
    const LONG asker = rt::startThread([&] {
        button = rt::message("Keep it?", "", rt::kButtonYes | rt::kButtonNo, rt::kButtonNo);
        left = rt::preview(nullptr, settings, false);
    });
    // The watching display never answers: the box waits until the display goes.
    ASSERT_TRUE(eventually([&] { return shown->asked().size() == 1; }));
    ASSERT_TRUE(rt::waitIdle(10s));
    auto other = std::make_shared<WatchingDisplay>();
    rt::installDisplay(other);
    // The preview is asked of the other display, which never answers either.
    ASSERT_TRUE(eventually([&] { return button != 0 && other->previews() == 1; }));
    rt::installDisplay(shown);
    ASSERT_TRUE(rt::joinThread(asker));
    EXPECT_EQ(button, rt::kButtonNo);
    EXPECT_EQ(left.outcome, rt::PreviewOutcome::Closed);
    EXPECT_EQ(left.settings, settings);
}

}  // namespace
