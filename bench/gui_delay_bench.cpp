// How late a person's click is handled while runtime threads change their windows
// on every record, offscreen through the Qt display. Eight worker threads each own
// a window with a status text and a list of the rows worked on; while they flood,
// every record sets the status, adds a row and selects it. A ninth thread owns a
// window with a button and waits in its loop. The case: a click posted to that
// button on the GUI thread, until the button's thread has handled it. The same
// click with the workers idle is the reference; the ratio between the two is what
// we watch (a click should wait a frame or two at most, whatever the threads do).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/qt/qt_display.h"
#include "platform/runtime/events.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "platform/runtime/window_def.h"

namespace {

using rt::LONG;
using Clock = std::chrono::steady_clock;

constexpr int kWorkers = 8;
constexpr int kClicks = 40;
constexpr LONG kRowsKept = 2000;  // a worker's list starts again past this

struct Record {
    LONG number;
    rt::FixedString<30> text;
};
inline constexpr rt::FieldDesc kRecordFields[] = {
    rt::fieldOf<LONG>("R:NUMBER", offsetof(Record, number)),
    rt::fieldOf<rt::FixedString<30>>("R:TEXT", offsetof(Record, text)),
};
[[maybe_unused]] rt::FieldTable recordFields(const Record*) {
    return kRecordFields;
}

std::shared_ptr<const rt::WindowDef> workerWindow() {
    return std::make_shared<const rt::WindowDef>(rt::WindowBuilder("W$WORK", "Working")
                                                     .size(200, 120)
                                                     .text("?STATUS")
                                                     .at(4, 4, 190, 10)
                                                     .list("?LIST")
                                                     .at(4, 18, 190, 96)
                                                     .format("40R@n9@140L@s30@")
                                                     .build());
}

std::shared_ptr<const rt::WindowDef> buttonWindow() {
    return std::make_shared<const rt::WindowDef>(rt::WindowBuilder("B$ACT", "Act")
                                                     .size(80, 30)
                                                     .button("?ACT", "&Act")
                                                     .at(4, 4, 60, 14)
                                                     .build());
}

std::atomic<bool> g_flood{false};
std::atomic<bool> g_quit{false};
std::atomic<int> g_handled{0};
std::atomic<long long> g_records{0};
std::atomic<rt::WindowHandle> g_buttonWindow{0};
std::map<int, std::vector<double>> g_delays;  // by workers flooding, milliseconds

// A worker: per record while flooding, the status, a new row and its selection.
void work() {
    rt::Queue<Record> rows;
    const auto def = workerWindow();
    const rt::WindowHandle w = rt::openWindow(def, rt::Bindings().use("?LIST", rows));
    const int status = def->numberOf("?STATUS"), list = def->numberOf("?LIST");
    LONG n = 0;
    while (!g_quit) {
        if (!g_flood) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        ++n;
        rows.buffer.number = n;
        rows.buffer.text = "record " + std::to_string(n);
        rows.add();
        rt::setProperty(w, status, rt::prop::kText, "Working on record " + std::to_string(n));
        rt::setProperty(w, list, rt::prop::kSelected, rows.records());
        if (rows.records() >= kRowsKept) rows.free();
        ++g_records;
    }
    rt::closeWindow(w);
}

QPushButton* findButton() {
    for (QWidget* x : QApplication::allWidgets()) {
        auto* b = qobject_cast<QPushButton*>(x);
        if (b && b->objectName() == QLatin1String("?ACT") && b->isVisible()) return b;
    }
    return nullptr;
}

// Lets the GUI thread work for a while, as between two clicks of a person.
void idleFor(std::chrono::milliseconds d) {
    const auto until = Clock::now() + d;
    while (Clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

void BM_ClickHandled(benchmark::State& state) {
    const int workers = static_cast<int>(state.range(0));
    QPushButton* button = findButton();
    if (!button) {
        state.SkipWithError("the button is not shown");
        return;
    }
    g_flood = workers > 0;
    idleFor(std::chrono::milliseconds(300));  // the flood is well under way
    const long long recordsBefore = g_records;
    const QPointF at = QRectF(button->rect()).center();
    std::vector<double>& delays = g_delays[workers];
    for (auto _ : state) {
        const int before = g_handled;
        const auto start = Clock::now();
        QCoreApplication::postEvent(
            button, new QMouseEvent(QEvent::MouseButtonPress, at, button->mapToGlobal(at),
                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(
            button, new QMouseEvent(QEvent::MouseButtonRelease, at, button->mapToGlobal(at),
                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        while (g_handled == before) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        delays.push_back(seconds * 1000);
        idleFor(std::chrono::milliseconds(20));
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(g_records - recordsBefore),
                                                     benchmark::Counter::kIsRate);
    g_flood = false;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// On the GUI thread, once the button shows: the runs, the summary, the end.
void run() {
    while (!findButton()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double idle = median(g_delays[0]), flood = median(g_delays[kWorkers]);
    const auto worst = [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
    };
    std::printf(
        "click handled, median (worst): idle %.2f ms (%.2f), %d threads changing their windows "
        "per record %.2f ms (%.2f); ratio %.2f\n",
        idle, worst(g_delays[0]), kWorkers, flood, worst(g_delays[kWorkers]),
        idle > 0 ? flood / idle : 0.0);
    std::fflush(stdout);
    rt::input::closeRequest(g_buttonWindow);
}

}  // namespace

BENCHMARK(BM_ClickHandled)
    ->ArgName("workers")
    ->Arg(0)
    ->Arg(kWorkers)
    ->Iterations(kClicks)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    return display::runQtApplication(argc, argv, [] {
        std::vector<LONG> workers;
        for (int i = 0; i < kWorkers; ++i) workers.push_back(rt::startThread(work));
        const rt::WindowHandle w = rt::openWindow(buttonWindow());
        g_buttonWindow = w;
        // The run starts from a timer: the GUI loop does not deliver the runtime's
        // queued calls to a loop nested inside a queued call.
        QMetaObject::invokeMethod(
            qApp, [] { QTimer::singleShot(0, qApp, [] { run(); }); }, Qt::QueuedConnection);
        rt::runEventLoop(w, [](const rt::Event& e) {
            if (e.number == rt::kEventAccepted) ++g_handled;
            return rt::LoopAction::Continue;
        });
        rt::closeWindow(w);
        g_quit = true;
        for (LONG t : workers) rt::joinThread(t);
        return 0;
    });
}
