// The Qt display under threads that do not wait for it, offscreen: a window changed
// on every record keeps one update queued, the program's end ends the application
// whatever is still open or asked, and a person and the program moving one window
// at once end up agreeing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/qt/qt_display.h"
#include "platform/display/qt/qt_list_model.h"
#include "platform/display/qt/qt_metrics.h"
#include "platform/display/qt/qt_test_support.h"
#include "platform/runtime/display.h"
#include "platform/runtime/events.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/report.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "platform/runtime/window_def.h"

namespace {

using namespace std::chrono_literals;
using display::testing::onGui;
using display::testing::runQt;
using display::testing::waitFor;
using rt::LONG;

constexpr LONG kDone = 901;  // the GUI's steps tell the program they are over

struct Row {
    LONG number;
    rt::FixedString<20> text;
};
inline constexpr rt::FieldDesc kRowFields[] = {
    rt::fieldOf<LONG>("R:NUMBER", offsetof(Row, number)),
    rt::fieldOf<rt::FixedString<20>>("R:TEXT", offsetof(Row, text)),
};
[[maybe_unused]] rt::FieldTable recordFields(const Row*) {
    return kRowFields;
}

// Ends the test program when a case hangs, instead of leaving ctest to wait.
class Watchdog {
public:
    explicit Watchdog(const char* what, std::chrono::seconds patience = 60s)
        : thread_([this, what, patience] {
              std::unique_lock lock(mutex_);
              if (!done_cv_.wait_for(lock, patience, [this] { return done_; })) {
                  std::fprintf(stderr, "hung: %s\n", what);
                  std::_Exit(3);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

QMainWindow* formOf(const char* label) {
    for (QWidget* w : QApplication::allWidgets()) {
        auto* form = qobject_cast<QMainWindow*>(w);
        if (form && form->objectName() == QLatin1String(label)) return form;
    }
    return nullptr;
}

std::shared_ptr<const rt::WindowDef> workWindow() {
    return std::make_shared<const rt::WindowDef>(rt::WindowBuilder("T$WORK", "Working")
                                                     .size(200, 110)
                                                     .text("?STATUS")
                                                     .at(4, 4, 190, 10)
                                                     .list("?LIST")
                                                     .at(4, 18, 190, 86)
                                                     .format("40R@n9@140L@s20@")
                                                     .build());
}

std::shared_ptr<const rt::WindowDef> plainWindow(const char* label) {
    return std::make_shared<const rt::WindowDef>(rt::WindowBuilder(label, label)
                                                     .size(120, 60)
                                                     .button("?OK", "&OK")
                                                     .at(4, 4, 40, 14)
                                                     .build());
}

// ---- one update queued per window --------------------------------------------------

TEST(QtThreads, AWindowChangedOnEveryRecordKeepsOneUpdateQueuedAndShowsTheNewest) {
    Watchdog watchdog("a window changed on every record");
    std::atomic<int> mostQueued{0}, ticks{0};
    std::atomic<bool> stop{false}, finished{false};
    std::atomic<LONG> last{0};
    bool shownNewest = false;

    runQt([&] {
        rt::Queue<Row> rows;
        const auto def = workWindow();
        const int status = def->numberOf("?STATUS"), list = def->numberOf("?LIST");
        const rt::WindowHandle w = rt::openWindow(def, rt::Bindings().use("?LIST", rows));
        auto shown = std::dynamic_pointer_cast<display::QtDisplay>(rt::installedDisplay());
        onGui([&, w, shown] {
            // A GUI timer counts the updates queued for the window whenever it fires.
            QTimer timer;
            QObject::connect(&timer, &QTimer::timeout, [&] {
                mostQueued = std::max(mostQueued.load(), shown->pendingUpdates(w));
                ++ticks;
            });
            timer.start(1);
            EXPECT_TRUE(waitFor([&] { return ticks >= 300; })) << "the GUI timer starved";
            stop = true;
            QMainWindow* form = formOf("T$WORK");
            auto* label = form ? form->findChild<QLabel*>(QStringLiteral("?STATUS")) : nullptr;
            auto* table =
                form ? form->findChild<display::ListControl*>(QStringLiteral("?LIST")) : nullptr;
            ASSERT_TRUE(label && table);
            shownNewest = waitFor([&] {
                return finished && label->text() == QStringLiteral("finished") &&
                       table->listModel()->selected() == last &&
                       table->listModel()->total() == last;
            });
            timer.stop();
            rt::postToWindow(w, kDone);
        });
        // Per record, without ever waiting: a status, a new row, and its selection.
        LONG n = 0;
        while (!stop) {
            ++n;
            rows.buffer.number = n;
            rows.buffer.text = "record " + std::to_string(n);
            rows.add();
            rt::setProperty(w, status, rt::prop::kText, "record " + std::to_string(n));
            rt::setProperty(w, list, rt::prop::kSelected, n);
        }
        last = n;
        rt::setProperty(w, status, rt::prop::kText, "finished");
        finished = true;
        rt::runEventLoop(w, [](const rt::Event& e) {
            return e.number == kDone ? rt::LoopAction::Break : rt::LoopAction::Continue;
        });
        rt::closeWindow(w);
        return 0;
    });
    EXPECT_LE(mostQueued, 1) << "updates of one window piled up for the GUI thread";
    EXPECT_GE(ticks, 300);
    EXPECT_TRUE(shownNewest) << "the window does not show its last state";
}

// ---- the program's end ---------------------------------------------------------------

// What another thread's window did while the program ended.
struct Other {
    std::atomic<LONG> thread{0};
    std::atomic<rt::WindowHandle> window{0};
    std::atomic<bool> toldCloseDown{false};
};

// Opens a window on a new thread and either runs its loop, closing the window when
// told that the program ends (as a window manager does), or keeps busy without a
// loop until its window is taken away.
void startOther(Other& o, bool runsLoop) {
    o.thread = rt::startThread([&o, runsLoop] {
        const rt::WindowHandle w = rt::openWindow(plainWindow("T$OTHER"));
        o.window = w;
        if (!runsLoop) {
            while (rt::isOpen(w)) std::this_thread::sleep_for(1ms);
            return;
        }
        rt::runEventLoop(w, [&o](const rt::Event& e) {
            if (e.number != rt::kEventCloseDown) return rt::LoopAction::Cycle;
            o.toldCloseDown = true;
            return rt::LoopAction::Break;
        });
        rt::closeWindow(w);
    });
}

TEST(QtThreads, TheProgramReturningEndsTheApplicationWithAnotherThreadsWindowOpen) {
    struct Case {
        const char* what;
        bool runsLoop;
    } cases[] = {
        {"the other thread closes its window when told", true},
        {"the other thread is busy and never looks", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Watchdog watchdog(c.what);
        Other other;
        const int result = runQt([&] {
            startOther(other, c.runsLoop);
            while (!other.window) std::this_thread::sleep_for(1ms);
            // The program's own window stays up too, as when Main returns at once.
            rt::openWindow(plainWindow("T$MAIN"));
            return 5;
        });
        EXPECT_EQ(result, 5);
        EXPECT_TRUE(rt::openWindows().empty());
        EXPECT_EQ(other.toldCloseDown, c.runsLoop);
        EXPECT_TRUE(rt::joinThread(other.thread));
    }
}

TEST(QtThreads, AProgramThatThrowsWithItsWindowUpEndsTheApplication) {
    Watchdog watchdog("a program that throws");
    Other other;
    EXPECT_THROW(runQt([&]() -> int {
                     startOther(other, true);
                     while (!other.window) std::this_thread::sleep_for(1ms);
                     rt::openWindow(plainWindow("T$MAIN"));
                     throw std::runtime_error("a procedure failed");
                 }),
                 std::runtime_error);
    EXPECT_TRUE(rt::openWindows().empty());
    EXPECT_TRUE(other.toldCloseDown);
    EXPECT_TRUE(rt::joinThread(other.thread));
}

TEST(QtThreads, BoxesAndPreviewsAskedAsTheProgramEndsAreAnswered) {
    Watchdog watchdog("a box asked as the program ends");
    std::atomic<bool> returning{false}, asking{false}, stop{false};
    std::atomic<int> boxes{0}, wrongAnswers{0}, previews{0};
    LONG asker = 0;
    const rt::PreviewSettings settings{75, {10, 20, 300, 400}, false};
    runQt([&] {
        // Asks once the program's thread has returned, and on until the test is over:
        // the first box meets the display going down, later ones no display at all.
        asker = rt::startThread([&] {
            while (!returning) std::this_thread::yield();
            std::this_thread::sleep_for(100ms);  // the end of the loop is queued by now
            asking = true;
            for (int i = 0; !stop; ++i) {
                if (i % 2 == 0) {
                    const int b = rt::message("Save the changes?", "Ending",
                                              rt::kButtonYes | rt::kButtonNo | rt::kButtonCancel,
                                              rt::kButtonNo);
                    if (b != rt::kButtonNo) ++wrongAnswers;
                    ++boxes;
                } else {
                    const rt::PreviewResult r =
                        rt::preview(std::make_shared<rt::ReportPages>(), settings, true);
                    if (r.outcome != rt::PreviewOutcome::Closed || r.settings != settings)
                        ++wrongAnswers;
                    ++previews;
                }
            }
        });
        // Holds the GUI thread until the first box is asked, so that the box's call
        // queues behind the end of the loop.
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                while (!asking) std::this_thread::sleep_for(1ms);
                std::this_thread::sleep_for(50ms);
            },
            Qt::QueuedConnection);
        returning = true;
        return 0;
    });
    // The application has ended; whatever the asker asks now is answered at once.
    const int before = boxes + previews;
    while (boxes + previews < before + 4) std::this_thread::yield();
    stop = true;
    ASSERT_TRUE(rt::joinThread(asker));
    EXPECT_EQ(wrongAnswers, 0) << "a box was not answered with its default";
    EXPECT_GE(boxes, 2);
    EXPECT_GE(previews, 2);
}

// ---- a person and the program change one window at once -----------------------------

// What the program does to its window when the GUI's steps ask.
constexpr LONG kSetGeometry = 910;
constexpr LONG kMaximise = 911;

// One crossing: what comes first (its effect on the runtime's model) and what
// comes later, and how the window must end up on both sides.
struct Crossing {
    const char* what;
    bool personFirst;      // the person's act reaches the runtime before the program's
    bool personMaximises;  // the person maximises; otherwise resizes to 220 x 150
    LONG programAct;       // kSetGeometry (200 x 120) or kMaximise
    bool endsMaximised;
    LONG endsWidth, endsHeight;  // the normal geometry on both sides
};

void PrintTo(const Crossing& c, std::ostream* os) {
    *os << c.what;
}

class CrossingTest : public ::testing::TestWithParam<Crossing> {};

TEST_P(CrossingTest, AfterBothChangesSettleTheModelAndTheScreenAgreeAndTheLaterWins) {
    const Crossing& c = GetParam();
    Watchdog watchdog(c.what);
    const auto def = std::make_shared<const rt::WindowDef>(rt::WindowBuilder("T$PLACE", "Place")
                                                               .position(10, 10)
                                                               .size(160, 100)
                                                               .button("?OK", "&OK")
                                                               .at(4, 4, 40, 14)
                                                               .build());
    std::atomic<int> handled{0};
    runQt([&] {
        const rt::WindowHandle w = rt::openWindow(def);
        auto shown = std::dynamic_pointer_cast<display::QtDisplay>(rt::installedDisplay());
        onGui([&, w, shown] {
            QMainWindow* form = nullptr;
            ASSERT_TRUE(waitFor([&] {
                form = formOf("T$PLACE");
                return form && form->isVisible();
            }));
            const display::DialogUnits du = display::DialogUnits::of(form->centralWidget()->font());
            auto settle = [&] {
                const auto until = std::chrono::steady_clock::now() + 150ms;
                waitFor([&] {
                    return std::chrono::steady_clock::now() > until &&
                           shown->pendingUpdates(w) == 0 && rt::waitIdle(0ms);
                });
            };
            // The program acts and the GUI thread does not look meanwhile, so that
            // what the program sent is still on its way when the person acts.
            auto program = [&] {
                const int before = handled;
                rt::postToWindow(w, c.programAct);
                while (handled == before) std::this_thread::sleep_for(1ms);
            };
            auto person = [&] {
                if (c.personMaximises) {
                    form->showMaximized();
                } else {
                    form->resize(du.x(220), du.y(150));
                }
            };
            settle();
            if (c.personFirst) {
                person();
                program();
            } else {
                program();
                person();
            }
            settle();

            const bool modelMaximised = rt::getPropertyLong(w, 0, rt::prop::kMaximize) == 1;
            EXPECT_EQ(form->isMaximized(), c.endsMaximised) << "on screen";
            EXPECT_EQ(modelMaximised, c.endsMaximised) << "in the model";
            const rt::Rect model = rt::geometry(w);
            EXPECT_EQ(model.width, c.endsWidth);
            EXPECT_EQ(model.height, c.endsHeight);
            if (form->isMaximized()) form->showNormal();  // the normal geometry shows again
            settle();
            EXPECT_EQ(du.fromX(form->width()), c.endsWidth) << "on screen, once normal";
            EXPECT_EQ(du.fromY(form->height()), c.endsHeight) << "on screen, once normal";
            EXPECT_EQ(rt::geometry(w), (rt::Rect{model.x, model.y, c.endsWidth, c.endsHeight}))
                << "what would be saved is not what is on screen";
            rt::postToWindow(w, kDone);
        });
        rt::runEventLoop(w, [&](const rt::Event& e) {
            if (e.number == kDone) return rt::LoopAction::Break;
            if (e.number == kSetGeometry)
                rt::setGeometry(w, {rt::kDefault, rt::kDefault, 200, 120});
            if (e.number == kMaximise) rt::setProperty(w, 0, rt::prop::kMaximize, 1);
            if (e.number == kSetGeometry || e.number == kMaximise) ++handled;
            return rt::LoopAction::Continue;
        });
        rt::closeWindow(w);
        return 0;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Crossings, CrossingTest,
    ::testing::Values(
        // The person resized a window that did not show the program's size yet: the
        // program's size reaches the screen after the person's act, and stays.
        Crossing{"the program resizes, then the person before it shows", false, false, kSetGeometry,
                 false, 200, 120},
        Crossing{"the person resizes, then the program", true, false, kSetGeometry, false, 200,
                 120},
        Crossing{"the program maximises, then the person resizes", false, false, kMaximise, false,
                 220, 150},
        Crossing{"the program resizes, then the person maximises", false, true, kSetGeometry, true,
                 200, 120},
        Crossing{"the person maximises, then the program resizes", true, true, kSetGeometry, true,
                 200, 120}),
    [](const ::testing::TestParamInfo<Crossing>& i) {
        std::string name;
        for (const char* p = i.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

// ---- a storm of MDI children -------------------------------------------------------

TEST(QtThreads, ThreadsOpeningAndClosingMdiChildrenWhileAPersonActsOnThem) {
    Watchdog watchdog("a storm of MDI children", 120s);
    constexpr int kThreads = 6, kRounds = 8;
    std::atomic<bool> stormOver{false};
    std::atomic<int> acts{0};
    const auto frame = std::make_shared<const rt::WindowDef>(rt::WindowBuilder("T$FRAME", "Frame")
                                                                 .size(400, 300)
                                                                 .kind(rt::WindowKind::MdiFrame)
                                                                 .build());
    const auto child = std::make_shared<const rt::WindowDef>(rt::WindowBuilder("T$CHILD", "Child")
                                                                 .kind(rt::WindowKind::MdiChild)
                                                                 .size(150, 90)
                                                                 .timer(1)
                                                                 .list("?LIST")
                                                                 .at(2, 2, 140, 80)
                                                                 .format("40R@n9@80L@s20@")
                                                                 .build());
    runQt([&] {
        const rt::WindowHandle f = rt::openWindow(frame);
        onGui([&] {
            // The person: activates, scrolls, resizes and closes whatever child is there.
            unsigned n = 0;
            waitFor(
                [&] {
                    QMainWindow* form = formOf("T$FRAME");
                    QMdiArea* area = form ? form->findChild<QMdiArea*>() : nullptr;
                    const QList<QMdiSubWindow*> subs =
                        area ? area->subWindowList() : QList<QMdiSubWindow*>();
                    if (!subs.isEmpty()) {
                        QMdiSubWindow* sub = subs[static_cast<int>(n % subs.size())];
                        switch (n++ % 4) {
                            case 0:
                                area->setActiveSubWindow(sub);
                                break;
                            case 1:
                                if (auto* list = sub->findChild<display::ListControl*>())
                                    list->verticalScrollBar()->setValue(static_cast<int>(n % 30));
                                break;
                            case 2:
                                sub->resize(150 + static_cast<int>(n % 50), 120);
                                break;
                            default:
                                sub->close();  // asks the child's thread
                                break;
                        }
                        ++acts;
                    }
                    return stormOver.load();
                },
                100s);
        });
        std::vector<LONG> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.push_back(rt::startThread([&, t] {
                rt::Queue<Row> rows;
                for (int round = 0; round < kRounds; ++round) {
                    const rt::WindowHandle w =
                        rt::openWindow(child, rt::Bindings().use("?LIST", rows));
                    int ticks = 0;
                    rt::runEventLoop(w, [&](const rt::Event& e) {
                        if (e.number != rt::kEventTimer) return rt::LoopAction::Continue;
                        rows.buffer.number = rows.records() + 1;
                        rows.buffer.text = "tick " + std::to_string(ticks);
                        rows.add();
                        rt::setProperty(w, 1, rt::prop::kSelected, rows.records());
                        return ++ticks < 20 ? rt::LoopAction::Continue : rt::LoopAction::Break;
                    });
                    // The last window of some threads is left for the thread's end.
                    if (round + 1 < kRounds || t % 2 == 0) rt::closeWindow(w);
                }
            }));
        }
        for (LONG t : threads) rt::joinThread(t);
        stormOver = true;
        EXPECT_EQ(rt::openWindows(), std::vector<rt::WindowHandle>{f});
        rt::closeWindow(f);
        return 0;
    });
    EXPECT_GT(acts, 0);
    EXPECT_TRUE(rt::openWindows().empty());
}

}  // namespace
