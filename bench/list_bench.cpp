// Scrolling a list of 10^6 rows through the Qt display, offscreen: a runtime window
// over a queue (rows in view sent as snapshots, drawn by the display's list) against
// a plain QTableView over a QAbstractTableModel on a std::vector of the same rows.
// Both page down 200 times, each step processing events until the view has painted
// what it should show (for the display: the runtime's rows and its selection).
// The ratio between the two cases is what we watch; the goal is within 1.5x. A third
// case pages the same list over a SharedQueue (each redraw reads its rows in view
// under the queue's lock), which should keep that ratio.
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/qt_plain_view.h"
#include "bench/ratio_reporter.h"
#include "platform/display/qt/qt_display.h"
#include "platform/display/qt/qt_list_model.h"
#include "platform/display/qt/qt_metrics.h"
#include "platform/runtime/events.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/shared_queue.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "platform/runtime/window_def.h"

namespace {

using rt::LONG;

constexpr LONG kRows = 1'000'000;
constexpr int kPages = 200;

struct Person {
    LONG id;
    rt::FixedString<30> first;
    rt::FixedString<30> last;
    rt::FixedString<1> gender;
};
inline constexpr rt::FieldDesc kPersonFields[] = {
    rt::fieldOf<LONG>("KW:ID", offsetof(Person, id)),
    rt::fieldOf<rt::FixedString<30>>("KW:FIRSTNAME", offsetof(Person, first)),
    rt::fieldOf<rt::FixedString<30>>("KW:LASTNAME", offsetof(Person, last)),
    rt::fieldOf<rt::FixedString<1>>("KW:GENDER", offsetof(Person, gender)),
};
[[maybe_unused]] rt::FieldTable recordFields(const Person*) {
    return kPersonFields;
}

Person personAt(LONG i) {
    static constexpr const char* kFirst[] = {"Ann", "Bert", "Cecilia", "Dag", "Eva", "Frode"};
    static constexpr const char* kLast[] = {"Hansen", "Olsen", "Berg", "Dahl", "Lie", "Moen"};
    Person p{};
    p.id = i + 1;
    p.first = std::string(kFirst[i % 6]) + " " + std::to_string(i % 997);
    p.last = std::string(kLast[(i / 6) % 6]) + "-" + std::to_string(i % 313);
    p.gender = (i % 2) ? "F" : "M";
    return p;
}

// The list of the main window in the demonstration program, alone in its window.
std::shared_ptr<const rt::WindowDef> listWindow(const char* list = "?LIST1") {
    return std::make_shared<const rt::WindowDef>(
        rt::WindowBuilder("B$WINDOW", "List From Queue")
            .size(311, 145)
            .list(list)
            .at(8, 12, 296, 125)
            .format("34L(2)|M~ID~L(1)@n-14@110L(2)|M~First Name~L(0)@s30@"
                    "111L(2)|M~Last Name~L(0)@s30@4L(2)|M~Gender~L(0)@s1@")
            .build());
}

// ---- the plain reference -------------------------------------------------------------

class PlainModel final : public QAbstractTableModel {
public:
    explicit PlainModel(const std::vector<Person>& rows) : rows_(rows) {}
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        const Person& p = rows_[static_cast<std::size_t>(index.row())];
        switch (index.column()) {
            case 0:
                return QString::number(p.id);
            case 1:
                return text(p.first.clipped());
            case 2:
                return text(p.last.clipped());
            default:
                return text(p.gender.clipped());
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        static const char* kHeaders[] = {"ID", "First Name", "Last Name", "Gender"};
        if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 3) return {};
        return QString::fromLatin1(kHeaders[section]);
    }

private:
    static QString text(std::string_view s) {
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    }
    const std::vector<Person>& rows_;
};

// The same view the display's list shows: font, size, row height and columns.
struct PlainWindow {
    std::vector<Person> rows;
    PlainModel model{rows};
    QMainWindow window;
    QTableView* view = new QTableView;

    PlainWindow() {
        rows.reserve(kRows);
        for (LONG i = 0; i < kRows; ++i) rows.push_back(personAt(i));
        const QFont font = display::windowFont({});
        const display::DialogUnits du = display::DialogUnits::of(font);
        auto* client = new QWidget;
        client->setFont(font);
        window.setCentralWidget(client);
        view->setParent(client);
        view->setModel(&model);
        view->setGeometry(du.x(8), du.y(12), du.x(296), du.y(125));
        bench::layOutPlainView(view, du, {34, 110, 111, 4});
        window.resize(du.x(311), du.y(145));
    }
};

// ---- paging and waiting for the paint ------------------------------------------------

using bench::PaintWatch;

void pressKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &release);
}

// One key, then events until a paint shows its outcome.
void stepAndWait(QAbstractItemView* view, const PaintWatch& watch, int key,
                 Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const int before = watch.good();
    pressKey(view, key, mods);
    while (watch.good() == before) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void pageThrough(benchmark::State& state, QAbstractItemView* view, const PaintWatch& watch) {
    view->setFocus();
    for (auto _ : state) {
        state.PauseTiming();
        stepAndWait(view, watch, Qt::Key_Home, Qt::ControlModifier);
        state.ResumeTiming();
        for (int i = 0; i < kPages; ++i) stepAndWait(view, watch, Qt::Key_PageDown);
    }
    state.SetItemsProcessed(state.iterations() * kPages);
}

display::ListControl* g_list = nullptr;        // the display's lists, set before the run
display::ListControl* g_sharedList = nullptr;  // over a SharedQueue
std::atomic<rt::WindowHandle> g_sharedWindow{0};

void pageTheDisplaysList(benchmark::State& state, display::ListControl* list) {
    const display::ListModel* model = list->listModel();
    // Painted right: the runtime's selection is the current row, and its rows are
    // the ones in view.
    PaintWatch watch(list, [list, model] {
        const int top = list->verticalScrollBar()->value() + 1;
        const int bottom = std::min<int>(model->total(), top + list->rowsInView() - 1);
        return model->selected() == list->currentIndex().row() + 1 && model->holds(top, bottom);
    });
    pageThrough(state, list, watch);
}

void BM_PageDown_QtDisplay(benchmark::State& state) {
    pageTheDisplaysList(state, g_list);
}

void BM_PageDown_QtDisplayOverSharedQueue(benchmark::State& state) {
    pageTheDisplaysList(state, g_sharedList);
}

void BM_PageDown_PlainQTableView(benchmark::State& state) {
    static PlainWindow* plain = new PlainWindow;  // built once, outside the timing
    plain->window.show();
    PaintWatch watch(plain->view, [] { return true; });
    pageThrough(state, plain->view, watch);
    plain->window.hide();
}

// On the GUI thread: once the display shows the window with its rows, the run.
void run(rt::WindowHandle w) {
    while (!g_list || !g_sharedList) {
        for (QWidget* x : QApplication::allWidgets()) {
            auto* list = qobject_cast<display::ListControl*>(x);
            if (!list || !list->isVisible() || list->listModel()->total() != kRows) continue;
            if (x->objectName() == QLatin1String("?LIST1")) g_list = list;
            if (x->objectName() == QLatin1String("?LIST2")) g_sharedList = list;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double plain = reporter.time("BM_PageDown_PlainQTableView");
    const double queue = reporter.time("BM_PageDown_QtDisplay");
    const double shared = reporter.time("BM_PageDown_QtDisplayOverSharedQueue");
    if (plain > 0 && queue > 0 && shared > 0)
        std::printf(
            "display / plain QTableView: %.2fx; over a SharedQueue: %.2fx "
            "(goal: both at most 1.50x)\n",
            queue / plain, shared / plain);
    benchmark::Shutdown();
    rt::input::closeRequest(g_sharedWindow.load());
    rt::input::closeRequest(w);
}

}  // namespace

BENCHMARK(BM_PageDown_QtDisplay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageDown_QtDisplayOverSharedQueue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageDown_PlainQTableView)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    return display::runQtApplication(argc, argv, [] {
        rt::Queue<Person> people;
        for (LONG i = 0; i < kRows; ++i) {
            people.buffer = personAt(i);
            people.add();
        }
        rt::SharedQueue<Person> shared;
        for (LONG i = 0; i < kRows; ++i) {
            shared.buffer() = personAt(i);
            shared.add();
        }
        const auto def = listWindow();
        const rt::WindowHandle w = rt::openWindow(def, rt::Bindings().use("?LIST1", people));
        // The list over the shared queue runs on a thread of its own, as a browse does.
        const rt::LONG browse = rt::startThread([&shared] {
            const rt::WindowHandle ws =
                rt::openWindow(listWindow("?LIST2"), rt::Bindings().use("?LIST2", shared));
            g_sharedWindow = ws;
            rt::runEventLoop(ws, [](const rt::Event&) { return rt::LoopAction::Continue; });
            rt::closeWindow(ws);
        });
        // The run starts from a timer: the GUI loop does not deliver the runtime's
        // queued calls to a loop nested inside a queued call.
        QMetaObject::invokeMethod(
            qApp, [w] { QTimer::singleShot(0, qApp, [w] { run(w); }); }, Qt::QueuedConnection);
        rt::runEventLoop(w, [](const rt::Event&) { return rt::LoopAction::Continue; });
        rt::closeWindow(w);
        rt::joinThread(browse);
        return 0;
    });
}
