// Sorting a 10^6-row customer list by header clicks, from the click to the redrawn
// list, through the Qt display offscreen: a window with the browse's list over a
// SharedQueue and a ListSortClass on a runtime thread of its own, as a browse runs
// it, against std::stable_sort of a std::vector of the same records with a
// hand-written comparator plus one redraw of a plain QTableView over the vector.
//
// Two cases, each with its reference doing the same sorts in the same order:
// - one key: plain clicks on Last Name and on First Name in turn (each sorts the
//   rows the other left);
// - three keys: with Last Name and First Name as keys 1 and 2, Ctrl-clicks on
//   Customer Number, which adds it as key 3 and then reverses it each time.
// A step ends with the first paint of the list that shows the sorted top row (and,
// for the display, the clicked header's indicator). The expected top rows come from
// sorting a copy first, so both sides are checked to sort alike. The program ends
// with the ratios; the goal is within 1.2x.
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <thread>
#include <chrono>
#include <string>
#include <vector>

#include "bench/qt_plain_view.h"
#include "bench/ratio_reporter.h"
#include "platform/display/qt/qt_display.h"
#include "platform/display/qt/qt_list_model.h"
#include "platform/display/qt/qt_metrics.h"
#include "platform/runtime/events.h"
#include "platform/runtime/shared_queue.h"
#include "platform/runtime/text.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "platform/runtime/window_def.h"
#include "veskel/list_sort_class.h"
#include "veskel/records.h"

namespace {

using rt::LONG;
using veskel::CustomerRecord;

constexpr LONG kRows = 1'000'000;
constexpr const char* kFormat =
    "60L(2)|M~Customer Number~L(1)@n-14@#2#80L(2)|M~First Name~L(0)@s20@#3#"
    "80L(2)|M~Last Name~L(0)@s20@#4#80L(2)|M~Phone~L(0)@s20@#5#";

[[noreturn]] void die(const char* why) {
    std::fprintf(stderr, "browse_sort_bench: %s\n", why);
    std::exit(1);
}

// Unique customer numbers in random order; last names of 500 kinds in either case,
// first names of 160 kinds.
std::vector<CustomerRecord> makeRows() {
    std::mt19937 rng(11);
    std::vector<rt::LONG> numbers(kRows);
    std::iota(numbers.begin(), numbers.end(), 1);
    std::shuffle(numbers.begin(), numbers.end(), rng);
    static const char* kFirst[] = {"Ann", "Bert", "Cecilia", "Dag", "Eva", "Frode", "Gro", "Hans"};
    std::vector<CustomerRecord> rows(kRows);
    for (LONG i = 0; i < kRows; ++i) {
        CustomerRecord& r = rows[static_cast<std::size_t>(i)];
        r = rt::blankRecord<CustomerRecord>();
        r.CUSTOMERNUMBER = numbers[static_cast<std::size_t>(i)];
        std::string last = "Lastname" + std::to_string(rng() % 500);
        if (rng() % 2) last = rt::upper(last);
        r.LASTNAME = last;
        r.FIRSTNAME = std::string(kFirst[rng() % 8]) + std::to_string(rng() % 20);
        r.PHONE = "555-" + std::to_string(i % 10000);
    }
    return rows;
}

// ---- the hand-written comparators ------------------------------------------------------

// ASCII upper case by a table, as a careful hand would write it.
constexpr std::array<unsigned char, 256> kUpper = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[static_cast<std::size_t>(c)] =
            static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    return t;
}();

int compareNoCase(const char* a, const char* b, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = kUpper[static_cast<unsigned char>(a[i])];
        const unsigned char y = kUpper[static_cast<unsigned char>(b[i])];
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}
bool byLast(const CustomerRecord& a, const CustomerRecord& b) noexcept {
    return compareNoCase(a.LASTNAME.data, b.LASTNAME.data, 20) < 0;
}
bool byFirst(const CustomerRecord& a, const CustomerRecord& b) noexcept {
    return compareNoCase(a.FIRSTNAME.data, b.FIRSTNAME.data, 20) < 0;
}
template <int Direction>
bool byLastFirstNumber(const CustomerRecord& a, const CustomerRecord& b) noexcept {
    if (int c = compareNoCase(a.LASTNAME.data, b.LASTNAME.data, 20)) return c < 0;
    if (int c = compareNoCase(a.FIRSTNAME.data, b.FIRSTNAME.data, 20)) return c < 0;
    return Direction > 0 ? a.CUSTOMERNUMBER < b.CUSTOMERNUMBER
                         : a.CUSTOMERNUMBER > b.CUSTOMERNUMBER;
}

using Less = bool (*)(const CustomerRecord&, const CustomerRecord&) noexcept;

// A case: the sorts of its steps in turn (after the first `once` steps, which run
// once before the timing), and the top row after each.
struct Steps {
    std::vector<Less> sorts;
    std::size_t once = 0;
    std::vector<LONG> tops;  // by step, the sorted top row's customer number
};

// Sorts a copy step after step and notes each top row; the cycle of the timed
// steps repeats after two, and the second round is noted as well.
Steps plan(std::vector<Less> sorts, std::size_t once, const std::vector<CustomerRecord>& rows) {
    Steps s{std::move(sorts), once, {}};
    std::vector<CustomerRecord> v = rows;
    for (std::size_t i = 0; i < s.sorts.size() + 2; ++i) {
        const std::size_t at = i < s.sorts.size() ? i : once + (i - once) % (s.sorts.size() - once);
        std::stable_sort(v.begin(), v.end(), s.sorts[at]);
        s.tops.push_back(v.front().CUSTOMERNUMBER);
    }
    return s;
}
// The top row expected after timed step `n` (from 0).
LONG topAfter(const Steps& s, std::size_t n) {
    const std::size_t cycle = s.sorts.size() - s.once;
    const std::size_t i = s.once + n;
    return s.tops[i < s.sorts.size() + 2 ? i : s.once + cycle + (n % cycle)];
}

// ---- the plain reference ---------------------------------------------------------------

class PlainModel final : public QAbstractTableModel {
public:
    explicit PlainModel(std::vector<CustomerRecord>& rows) : rows_(rows) {}
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        const CustomerRecord& r = rows_[static_cast<std::size_t>(index.row())];
        switch (index.column()) {
            case 0:
                return QString::number(r.CUSTOMERNUMBER);
            case 1:
                return text(r.FIRSTNAME.clipped());
            case 2:
                return text(r.LASTNAME.clipped());
            default:
                return text(r.PHONE.clipped());
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        static const char* kHeaders[] = {"Customer Number", "First Name", "Last Name", "Phone"};
        if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 3) return {};
        return QString::fromLatin1(kHeaders[section]);
    }
    // Everything may have moved.
    void sorted() { emit dataChanged(index(0, 0), index(rowCount({}) - 1, 3)); }

private:
    static QString text(std::string_view s) {
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    }
    std::vector<CustomerRecord>& rows_;
};

// The browse's list as a plain view: font, place, row height and columns.
struct PlainWindow {
    std::vector<CustomerRecord> rows;
    PlainModel model{rows};
    QMainWindow window;
    QTableView* view = new QTableView;

    explicit PlainWindow(std::vector<CustomerRecord> r) : rows(std::move(r)) {
        const QFont font = display::windowFont({"Microsoft Sans Serif", 10});
        const display::DialogUnits du = display::DialogUnits::of(font);
        auto* client = new QWidget;
        client->setFont(font);
        window.setCentralWidget(client);
        view->setParent(client);
        view->setModel(&model);
        view->setGeometry(du.x(4), du.y(13), du.x(276), du.y(75));
        bench::layOutPlainView(view, du, {60, 80, 80, 80});
        window.resize(du.x(287), du.y(149));
    }
};

// ---- waiting for the paint ---------------------------------------------------------------

using bench::PaintWatch;

void waitForPaint(const PaintWatch& watch, int before) {
    while (watch.good() == before) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void clickHeader(QHeaderView* header, int section, Qt::KeyboardModifiers mods) {
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                    header->height() / 2);
    const QPointF global = header->viewport()->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                      mods);
    QApplication::sendEvent(header->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton,
                        Qt::NoButton, mods);
    QApplication::sendEvent(header->viewport(), &release);
}

// A header click as a step of a case: the section, its modifiers and the
// indicator its header then shows.
struct Click {
    int section;
    Qt::KeyboardModifiers mods;
    std::vector<QString> indicators;  // by turn of the cycle
};

// ---- the cases -----------------------------------------------------------------------------

std::vector<CustomerRecord>* g_rows = nullptr;
Steps g_oneKey, g_threeKeys;
display::ListControl* g_lists[2] = {nullptr, nullptr};  // one key, three keys

// The display's list `list`: `once` clicks before the first timing, then `cycle`
// in turn; `n` counts the timed steps over every run of the case, since the list
// keeps its order from one run to the next.
void clickTheDisplaysList(benchmark::State& state, display::ListControl* list,
                          const std::vector<Click>& once, const std::vector<Click>& cycle,
                          const Steps& steps, std::size_t& n) {
    const display::ListModel* m = list->listModel();
    QHeaderView* header = list->horizontalHeader();
    QString wantHeader;
    int wantSection = 0;
    LONG wantTop = 0;
    PaintWatch watch(list, [&] {
        return m->headerData(wantSection, Qt::Horizontal).toString() == wantHeader &&
               m->data(m->index(0, 0)).toString().trimmed().toLong() == wantTop;
    });
    for (const Click& c : n == 0 ? once : std::vector<Click>{}) {
        clickHeader(header, c.section, c.mods);
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (m->headerData(c.section, Qt::Horizontal).toString() != c.indicators[0]) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (std::chrono::steady_clock::now() > until) die("a set-up click was not taken");
        }
    }
    for (auto _ : state) {
        const Click& c = cycle[n % cycle.size()];
        wantSection = c.section;
        wantHeader = c.indicators[(n / cycle.size()) % c.indicators.size()];
        wantTop = topAfter(steps, n);
        const int before = watch.good();
        clickHeader(header, c.section, c.mods);
        waitForPaint(watch, before);
        ++n;
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void sortThePlainView(benchmark::State& state, const Steps& steps) {
    PlainWindow plain(*g_rows);
    plain.window.show();
    for (std::size_t i = 0; i < steps.once; ++i)
        std::stable_sort(plain.rows.begin(), plain.rows.end(), steps.sorts[i]);
    plain.model.sorted();
    LONG wantTop = 0;
    PaintWatch watch(plain.view, [&] {
        return plain.model.data(plain.model.index(0, 0), Qt::DisplayRole).toString().toLong() ==
               wantTop;
    });
    const std::size_t cycle = steps.sorts.size() - steps.once;
    std::size_t n = 0;
    for (auto _ : state) {
        wantTop = topAfter(steps, n);
        const int before = watch.good();
        std::stable_sort(plain.rows.begin(), plain.rows.end(), steps.sorts[steps.once + n % cycle]);
        plain.model.sorted();
        waitForPaint(watch, before);
        ++n;
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    plain.window.hide();
}

void BM_Click_OneKey_QtDisplay(benchmark::State& state) {
    static std::size_t steps = 0;
    clickTheDisplaysList(
        state, g_lists[0], {},
        {{2, Qt::NoModifier, {"Last Name[+]"}}, {1, Qt::NoModifier, {"First Name[+]"}}}, g_oneKey,
        steps);
}
void BM_Click_OneKey_PlainStableSort(benchmark::State& state) {
    sortThePlainView(state, g_oneKey);
}
void BM_CtrlClick_ThreeKeys_QtDisplay(benchmark::State& state) {
    static std::size_t steps = 0;
    clickTheDisplaysList(
        state, g_lists[1],
        {{2, Qt::NoModifier, {"Last Name[+]"}}, {1, Qt::ControlModifier, {"First Name[+2]"}}},
        {{0, Qt::ControlModifier, {"Customer Number[+3]", "Customer Number[-3]"}}}, g_threeKeys,
        steps);
}
void BM_CtrlClick_ThreeKeys_PlainStableSort(benchmark::State& state) {
    sortThePlainView(state, g_threeKeys);
}

// On the GUI thread: once both lists show their rows, the run.
void run(const std::array<rt::WindowHandle, 2>& windows) {
    while (!g_lists[0] || !g_lists[1]) {
        for (QWidget* x : QApplication::allWidgets()) {
            auto* list = qobject_cast<display::ListControl*>(x);
            if (!list || !list->isVisible() || list->listModel()->total() != kRows) continue;
            QWidget* top = list->window();
            if (top->objectName() == QLatin1String("B$ONE")) g_lists[0] = list;
            if (top->objectName() == QLatin1String("B$THREE")) g_lists[1] = list;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double one = reporter.time("BM_Click_OneKey_QtDisplay");
    const double onePlain = reporter.time("BM_Click_OneKey_PlainStableSort");
    const double three = reporter.time("BM_CtrlClick_ThreeKeys_QtDisplay");
    const double threePlain = reporter.time("BM_CtrlClick_ThreeKeys_PlainStableSort");
    if (one > 0 && onePlain > 0 && three > 0 && threePlain > 0)
        std::printf(
            "click to redrawn list / std::stable_sort and a QTableView redraw: one key %.2fx, "
            "three keys %.2fx (goal: at most 1.20x)\n",
            one / onePlain, three / threePlain);
    benchmark::Shutdown();
    for (rt::WindowHandle w : windows) rt::input::closeRequest(w);
}

BENCHMARK(BM_Click_OneKey_QtDisplay)->Unit(benchmark::kMillisecond)->Iterations(6)->Repetitions(3);
BENCHMARK(BM_Click_OneKey_PlainStableSort)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6)
    ->Repetitions(3);
BENCHMARK(BM_CtrlClick_ThreeKeys_QtDisplay)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6)
    ->Repetitions(3);
BENCHMARK(BM_CtrlClick_ThreeKeys_PlainStableSort)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6)
    ->Repetitions(3);

// A browse: the list over `q` in its own window, sorted by header clicks.
void browse(const char* label, rt::SharedQueue<CustomerRecord>& q,
            std::atomic<rt::WindowHandle>& opened) {
    const auto def =
        std::make_shared<const rt::WindowDef>(rt::WindowBuilder(label, "Browse Customer Queue")
                                                  .size(287, 149)
                                                  .font("Microsoft Sans Serif", 10)
                                                  .list("?LIST1")
                                                  .at(4, 13, 276, 75)
                                                  .format(kFormat)
                                                  .build());
    const rt::WindowHandle w = rt::openWindow(def, rt::Bindings().use("?LIST1", q));
    veskel::ListSortClass sorter;
    sorter.Construct();
    sorter.Init(1, q, 0);
    sorter.SetColumnOptions("", "1000", "", 1, 0, 1);
    sorter.SORTONCHANGES = 0;
    sorter.SHOWCURSORONSORT = 0;
    sorter.ApplyInitialSort();
    opened = w;
    rt::runEventLoop(w, [&](const rt::Event&) {
        sorter.TakeEvent();
        return rt::LoopAction::Continue;
    });
    rt::closeWindow(w);
    sorter.Destruct();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::vector<CustomerRecord> rows = makeRows();
    g_rows = &rows;
    g_oneKey = plan({&byLast, &byFirst}, 0, rows);
    g_threeKeys = plan({&byLast, &byLastFirstNumber<+1>, &byLastFirstNumber<-1>}, 1, rows);
    // The three-key case's set-up clicks leave (last, first): its first timed step
    // adds the number ascending, the next reverses it.
    return display::runQtApplication(argc, argv, [&rows] {
        rt::SharedQueue<CustomerRecord> one, three;
        for (rt::SharedQueue<CustomerRecord>* q : {&one, &three})
            for (const CustomerRecord& r : rows) {
                q->buffer() = r;
                q->add();
            }
        std::atomic<rt::WindowHandle> w1{0}, w3{0};
        const LONG t1 = rt::startThread([&] { browse("B$ONE", one, w1); });
        const LONG t3 = rt::startThread([&] { browse("B$THREE", three, w3); });
        while (!w1 || !w3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::array<rt::WindowHandle, 2> windows{w1.load(), w3.load()};
        QMetaObject::invokeMethod(
            qApp, [windows] { QTimer::singleShot(0, qApp, [windows] { run(windows); }); },
            Qt::QueuedConnection);
        rt::joinThread(t1);
        rt::joinThread(t3);
        return 0;
    });
}
