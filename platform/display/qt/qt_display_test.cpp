// Tests of the Qt display, run offscreen: windows drawn from the runtime's model
// (grabbed to PNG and inspected), user acts reaching the runtime as events on the
// owning thread, lists showing only the rows in view, and the text, font and
// dialog-unit rules underneath.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScreen>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/display/qt/qt_display.h"
#include "platform/display/qt/qt_test_support.h"
#include "platform/display/qt/qt_list_model.h"
#include "platform/display/qt/qt_metrics.h"
#include "platform/display/qt/qt_text.h"
#include "platform/runtime/display.h"
#include "platform/runtime/events.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "platform/runtime/window_def.h"

// Failure messages show a QString as its text.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using display::testing::onGui;
using display::testing::onGuiAndWait;
using display::testing::runQt;
using display::testing::waitFor;

using rt::LONG;

// The record behind most lists in these tests. Its three fields have different types and lengths,
// so numbers, long text and short text each get a column, and a list without a format is expected
// to show exactly three columns.
struct Person {
    LONG id;
    rt::FixedString<20> name;
    rt::FixedString<12> city;
};
// The order here is the order in which lists show the fields: the formats that name no field
// number expect id, name and city in columns one to three. Moving an entry would shift the columns
// that the tests compare cell by cell.
inline constexpr rt::FieldDesc kPersonFields[] = {
    rt::fieldOf<LONG>("P:ID", offsetof(Person, id)),
    rt::fieldOf<rt::FixedString<20>>("P:NAME", offsetof(Person, name)),
    rt::fieldOf<rt::FixedString<12>>("P:CITY", offsetof(Person, city)),
};
// The pointer serves to pick the overload for this record type and is not read, so no Person has
// to exist for the call.
[[maybe_unused]] rt::FieldTable recordFields(const Person*) {
    return kPersonFields;
}

// Fills the queue's one buffer and adds it as a row, so whatever the buffer held before is lost.
// Rows are expected in the order of the calls: the tests that add ids 1 to 1000 rely on row 503
// being "Name 503".
void addPerson(rt::Queue<Person>& q, LONG id, std::string_view name, std::string_view city) {
    q.buffer.id = id;
    q.buffer.name = name;
    q.buffer.city = city;
    q.add();
}

// How long the fallback timers wait before they send a window a close request, or end the scene's
// loop that way when possible. In Scene the time starts once the steps have returned, so long
// steps do not use it up.
constexpr std::chrono::seconds kPatience{20};

// The form of the window with this structure label (top-level or MDI child).
QMainWindow* formOf(const char* label) {
    // Searches all widgets and not just the top-level ones, because the form of an MDI child sits
    // inside a subwindow of its frame. Returns null when there is no such form, so it can be
    // polled until a window appears or goes. It reads widgets and so belongs on the GUI thread.
    for (QWidget* w : QApplication::allWidgets()) {
        auto* form = qobject_cast<QMainWindow*>(w);
        if (form && form->objectName() == QLatin1String(label)) return form;
    }
    return nullptr;
}

// A null form gives null, so a poll may ask for a control before its window exists. A control of
// another widget type than T gives null as well, which makes a found pointer also a check of the
// type.
template <class T>
T* controlOf(QWidget* form, const char* label) {
    return form ? form->findChild<T*>(QLatin1String(label)) : nullptr;
}

// Sends the press and release straight to the widget, so its handlers have run when this returns,
// while the runtime's event still has to be waited for. The point is in the widget's own
// coordinates; for a list or a header the widget must be the viewport, where scrolling views take
// the mouse.
void click(QWidget* w, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QPointF global = w->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                      mods);
    QApplication::sendEvent(w, &press);
    // On release the left button is the one that changed but is no longer among those held down,
    // hence NoButton for the second button argument.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton,
                        Qt::NoButton, mods);
    QApplication::sendEvent(w, &release);
}

// A rectangle of `w` in the coordinates of `form`.
QRect rectIn(const QWidget* form, const QWidget* w, QRect r) {
    // Pictures are grabbed from the whole form, so a control's rectangle must be moved into the
    // form's coordinates before its pixels are looked up.
    return r.translated(w->mapTo(form, QPoint(0, 0)));
}

// Both bounds are inclusive, as QRect's bottom and right are the last row and column inside it.
// Pixels outside the picture are skipped, so a rectangle that lies wholly off it counts 0 and
// shows up as something not drawn.
int pixelsUnlike(const QImage& img, const QRect& r, QColor background) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.valid(x, y) && img.pixelColor(x, y) != background) ++n;
    return n;
}

// Pixels dark enough to be text.
int inkIn(const QImage& img, const QRect& r) {
    // Grey values run from 0 (black) to 255 (white), and those below 100 count. Black text does,
    // while a light background, pale lines and the faint edges of smoothed letters do not.
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.valid(x, y) && qGray(img.pixel(x, y)) < 100) ++n;
    return n;
}

// The leftmost and rightmost columns of `r` that hold ink (-1, -1 when none).
std::pair<int, int> inkColumns(const QImage& img, const QRect& r) {
    int left = -1, right = -1;
    // Looks at one-pixel-wide strips from left to right: the first with ink fixes the left end and
    // each later one moves the right end. Gaps between letters do not matter, so ink in columns 12
    // to 20 and 25 to 40 gives {12, 40}.
    for (int x = r.left(); x <= r.right(); ++x) {
        if (inkIn(img, QRect(x, r.top(), 1, r.height())) == 0) continue;
        if (left < 0) left = x;
        right = x;
    }
    return {left, right};
}

// The character cell of a font as the dialog manager counts it, and dialog units
// with it, worked out here on their own.
struct Cell {
    int width, height;
    // The width is the average of the 52 letters, rounded to the nearest pixel by dividing by 26
    // first and halving afterwards. A total advance of 312 gives 12 and then 6; a total of 338
    // gives 13 and then 7.
    explicit Cell(const QFont& f) {
        const QFontMetrics fm(f);
        width = (fm.horizontalAdvance(
                     QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                     26 +
                 1) /
                2;
        height = fm.height();
    }
    // A horizontal unit is a quarter of the cell's width and a vertical one an eighth of its
    // height. With a cell of 6 by 13, x(8) is 12 pixels, and y(4) is 6.5, rounded away from zero
    // to 7.
    int x(LONG du) const { return static_cast<int>(std::lround(du * width / 4.0)); }
    int y(LONG du) const { return static_cast<int>(std::lround(du * height / 8.0)); }
};

// Sends one key press per character, carrying just the text and no key code, which is what a line
// edit inserts. The characters go in at the cursor or replace the selection, so callers select
// everything first to type a new value.
void typeInto(QWidget* w, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

// The counterpart of typeInto for keys that act rather than write, such as Return, the arrows and
// Space: it carries the key code and no text. The release is sent as well, because a button reacts
// to Space when the key comes up.
void pressKey(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// ---- texts, fonts and dialog units ---------------------------------------------------

TEST(QtText, DecodesEveryByteAndShowsControlsVisibly) {
    const QString mark(QChar(display::kUnshowable));
    // Each mark stands for a character, not for a byte: CR LF shows as two marks, but the two
    // bytes C2 85 are one control character and show as one. The text with a zero byte is built
    // with its length, as it would otherwise end after the "a".
    struct Case {
        std::string bytes;
        QString shown;
    } cases[] = {
        {"Plain text", QStringLiteral("Plain text")},
        {"caf\xC3\xA9", QStringLiteral("caf\u00E9")},
        {std::string("a\0b", 3), QStringLiteral("a") + mark + QStringLiteral("b")},
        {"tab\there", QStringLiteral("tab") + mark + QStringLiteral("here")},
        {"two\r\nlines", QStringLiteral("two") + mark + mark + QStringLiteral("lines")},
        {"bell\x07 del\x7F", QStringLiteral("bell") + mark + QStringLiteral(" del") + mark},
        {"\xC2\x85next", mark + QStringLiteral("next")},  // C1 control
        {"bad \xFF byte", QStringLiteral("bad ") + mark + QStringLiteral(" byte")},
        {"&Close", QStringLiteral("&Close")},
        {"   Total Males", QStringLiteral("   Total Males")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(display::displayText(c.bytes), c.shown)
            << "bytes \"" << c.bytes << "\" showed as "
            << display::displayText(c.bytes).toStdString();
    }
    // A sequence cut short shows as marks (one or more), and the text goes on.
    for (const std::string& bytes : {std::string("cut \xE2\x82"), std::string("a\xE2\x82z")}) {
        // How many marks a broken sequence gives is left open, so the known text is cut away and
        // the rest must be all marks. "cut " takes 4 characters off the front; the other text
        // takes "a" off the front and "z" off the end.
        const QString shown = display::displayText(bytes);
        const QString inner = shown.mid(bytes.front() == 'a' ? 1 : 4);
        const QString marks = bytes.back() == 'z' ? inner.chopped(1) : inner;
        EXPECT_FALSE(marks.isEmpty()) << bytes;
        EXPECT_EQ(marks.count(mark), marks.size()) << bytes;
        EXPECT_EQ(shown.back(), bytes.back() == 'z' ? QChar('z') : mark) << bytes;
    }
}

TEST(QtText, KeepsTitlePlaceholderLiteralAndClipboardLayout) {
    // Qt treats "[*]" in a window title as the place of its modified marker and shows a doubled
    // one as the literal text. The clipboard, unlike a displayed text, keeps tabs and line ends as
    // they are, and runtimeText turns Qt's text back into UTF-8.
    EXPECT_EQ(display::titleText("Doc[*] one"), QStringLiteral("Doc[*][*] one"));
    EXPECT_EQ(display::clipboardText("a\tb\r\nc"), QStringLiteral("a\tb\r\nc"));
    EXPECT_EQ(display::runtimeText(QStringLiteral("caf\u00E9")), "caf\xC3\xA9");
}

TEST(QtMetrics, ConvertsDialogUnitsFromTheCharacterCell) {
    // The expected pixels are units times 6 over 4 and units times 13 over 8, with halves rounded
    // away from zero. So 311 units are 466.5, hence 467, across and 505.375, hence 505, down, and
    // -4 units down are -6.5, hence -7.
    const display::DialogUnits du(6, 13);  // 8-point sans: 6 wide, 13 high
    struct Case {
        LONG units;
        int x, y;
    } cases[] = {
        {0, 0, 0}, {4, 6, 7}, {8, 12, 13}, {1, 2, 2}, {2, 3, 3}, {311, 467, 505}, {-4, -6, -7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(du.x(c.units), c.x) << c.units << " horizontal units";
        EXPECT_EQ(du.y(c.units), c.y) << c.units << " vertical units";
    }
    // The way back gives the same units although the pixels were rounded: 467 * 4 / 6 is 311.3 and
    // 505 * 8 / 13 is 310.8, and both round to 311. Without this a window would creep each time
    // its place is reported.
    EXPECT_EQ(du.fromX(467), 311);
    EXPECT_EQ(du.fromY(505), 311);
    const display::DialogUnits degenerate(0, 0);  // never divides by zero
    // The expected value is that of a cell one pixel wide: 5 * 4 / 1 = 20.
    EXPECT_EQ(degenerate.fromX(5), 20);
}

TEST(QtMetrics, MapsMissingWindowFontsToMetricCompatibleOnes) {
    struct Case {
        const char* name;
        const char* family;
    } cases[] = {
        {"", "Liberation Sans"},
        {"Arial", "Liberation Sans"},
        {"MS Sans Serif", "Liberation Sans"},
        {"Microsoft Sans Serif", "Liberation Sans"},
        {"ms shell dlg", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
    };
    // An empty name stands for the default sans font, and the lower-case "ms shell dlg" shows that
    // names are matched without regard to case.
    for (const Case& c : cases)
        EXPECT_EQ(display::fontFamilyFor(QString::fromLatin1(c.name)), QLatin1String(c.family))
            << "font \"" << c.name << "\"";
    const QFont f = display::windowFont({"Microsoft Sans Serif", 10, rt::FontStyle::Bold});
    EXPECT_EQ(f.family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(f.pointSize(), 10);
    EXPECT_TRUE(f.bold());
    // A font with nothing set comes out at 8 points. Later tests use windowFont({}) as the font of
    // windows that name none, so their expected geometry depends on this default.
    EXPECT_EQ(display::windowFont({}).pointSize(), 8);
}

TEST(QtList, CountsMouseKeyCodesFromModifiers) {
    // The codes are not the plain one with a bit added: 0x81 with 0x100 set would be 0x181, but a
    // Shift-click is 0x101. The modifier's bit takes the place of 0x80.
    EXPECT_EQ(display::mouseKeyCode(Qt::NoModifier), 0x81);
    EXPECT_EQ(display::mouseKeyCode(Qt::ShiftModifier), 0x101);
    EXPECT_EQ(display::mouseKeyCode(Qt::ControlModifier), 0x201);
}

// ---- a program under the Qt display, with its events recorded -----------------------

// A test's own event: the scene is over.
constexpr LONG kEventDone = 0x500;
// A test's own event: the program changes a row of its queue.
constexpr LONG kEventRename = 0x502;

// A copy of the parts of an event that the tests look at, so it can be examined on the GUI thread
// after the program's loop has moved on to other events.
struct Seen {
    LONG number = 0;
    LONG control = 0;
    int keyCode = 0;
    std::string text;
    LONG thread = 0;  // the thread whose loop handled it
};

// The events a program's loops handled, as the GUI thread sees them.
class Recorder {
public:
    // Called inside an event loop's handler, so threadNumber() names the thread that handles the
    // event. The lock is needed because the GUI thread searches the list while the loop goes on
    // adding to it.
    void record(const rt::Event& e) {
        std::lock_guard lock(mutex_);
        seen_.push_back({e.number, e.control, e.keyCode, e.text, rt::threadNumber()});
    }
    // Returns the earliest match, as a copy, so the result stays valid when the list grows or is
    // cleared. Without a control, an event of any control matches. To see a second event of the
    // same kind, the first has to be cleared away with forget().
    std::optional<Seen> find(LONG number, std::optional<LONG> control = std::nullopt) const {
        std::lock_guard lock(mutex_);
        for (const Seen& e : seen_)
            if (e.number == number && (!control || e.control == *control)) return e;
        return std::nullopt;
    }
    // GUI thread: waits for an event of this number (and control, when given).
    bool waitForEvent(LONG number, std::optional<LONG> control = std::nullopt) const {
        return waitFor([&] { return find(number, control).has_value(); });
    }
    // Call it before the act whose event is awaited: an older event with the same number would
    // satisfy the wait at once. It clears what is recorded so far; an event still on its way is
    // recorded afterwards.
    void forget() {
        std::lock_guard lock(mutex_);
        seen_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
};

// One window opened by a program on its runtime thread, whose loop records every
// event; the steps of the test run on the GUI thread meanwhile and end the scene
// when they return (or fail).
class Scene : public Recorder {
public:
    using Steps = std::function<void(Scene&)>;
    using React = std::function<void(const rt::Event&)>;  // on the program's thread

    explicit Scene(rt::WindowDef def) : def_(std::make_shared<const rt::WindowDef>(def)) {}

    // Blocks until the program has ended. The program's part runs on a runtime thread, which opens
    // the window, hands the steps to the GUI thread and goes straight into its loop, so the steps
    // can wait for events that this loop handles. The bound variables need to live until run
    // returns.
    void run(const rt::Bindings& bindings, Steps steps, React react = {}) {
        result_ = runQt([&] {
            programThread_ = rt::threadNumber();
            const rt::WindowHandle w = rt::openWindow(def_, bindings);
            // Stored before the steps are handed over, so window() is already valid when the first
            // of them runs.
            window_ = w;
            onGui([this, w, steps] {
                // A failing ASSERT inside the steps returns from the steps alone. The end event
                // below is therefore posted either way, and a failed test does not leave the
                // program in its loop.
                steps(*this);
                rt::postToWindow(w, kEventDone);
                // A loop that somehow missed it still ends.
                QTimer::singleShot(std::chrono::milliseconds(kPatience).count(), qApp,
                                   [w] { rt::input::closeRequest(w); });
            });
            rt::runEventLoop(w, [&](const rt::Event& e) {
                // Recorded before react runs, so the GUI thread can see an event while the program
                // is still busy with it. The key test relies on this, since its react sleeps.
                record(e);
                if (react) react(e);
                if (e.number == kEventDone) return rt::LoopAction::Break;
                return rt::LoopAction::Cycle;  // a close request leaves the window open
            });
            rt::closeWindow(w);
            return 0;
        });
    }

    // Turns a structure label into the control number that events and properties use. It reads the
    // immutable definition and needs no open window.
    int number(const char* label) const { return def_->numberOf(label); }
    rt::WindowHandle window() const noexcept { return window_; }
    LONG programThread() const noexcept { return programThread_; }
    int result() const noexcept { return result_; }

    // GUI thread.
    QMainWindow* form() const { return formOf(def_->label.c_str()); }
    template <class T>
    T* control(const char* label) const {
        return controlOf<T>(form(), label);
    }
    // isVisible() is true as soon as the window has been told to show. Exposure tells that it has
    // really come up in the window system, and it can be asked for only when the native window
    // exists, hence the check of windowHandle() before it.
    bool shown() const {
        QMainWindow* f = form();
        return f && f->isVisible() && f->windowHandle() && f->windowHandle()->isExposed();
    }

private:
    std::shared_ptr<const rt::WindowDef> def_;
    // Written on the program's thread and read in the steps on the GUI thread, hence atomic. Until
    // the window is open the handle is 0.
    std::atomic<rt::WindowHandle> window_{0};
    std::atomic<LONG> programThread_{0};
    int result_ = -1;
};

// ---- a window with a list, two entries and two buttons -------------------------------

struct FormScene {
    // The program's variables, bound to the controls by bindings(). They belong to the scene, so
    // the scene has to outlive the window that shows them.
    rt::Queue<Person> people;
    rt::FixedString<20> first;
    LONG second = 42;
    std::shared_ptr<const rt::WindowDef> def;

    FormScene() {
        addPerson(people, 1, "Ann", "Oslo");
        addPerson(people, 2, "Bert", "Bergen");
        addPerson(people, 3, "Cecilia", "Trondheim");
        // Leading spaces and an empty city are deliberate row content: the cell test expects "
        // Total" with its spaces kept and the empty cell without any ink.
        addPerson(people, 14, "   Total", "");
        first = "Ann";
        def = std::make_shared<const rt::WindowDef>(
            rt::WindowBuilder("T$FORM", "People")
                .size(240, 150)
                .list("?LIST")
                .at(6, 6, 228, 80)
                .format("30R(6)|M~Id~L(1)@n-7@100L(8)|M~Name~@s20@60L(2)~City~@s12@")
                .prompt("?FIRST:PROMPT", "&First:")
                .at(6, 94)
                .entry("?FIRST", "@s20")
                .at(50, 92, 80, 10)
                .prompt("?SECOND:PROMPT", "&Second:")
                .at(6, 110)
                .entry("?SECOND", "@n-7")
                .at(50, 108, 40, 10)
                .button("?OK", "&OK")
                .at(130, 128, 50, 14)
                .defaultButton()
                .button("?CANCEL", "&Cancel")
                .at(184, 128, 50, 14)
                .build());
    }
    rt::Bindings bindings() {
        return rt::Bindings().use("?LIST", people).use("?FIRST", first).use("?SECOND", second);
    }
};

TEST(QtDisplay, DrawsListEntriesAndButtonsAndReportsAClickOnTheOwningThread) {
    // The program opens the window and runs its loop while the GUI side waits for the rows, saves
    // a picture, measures it and clicks OK. The click has to come back as an accepted event on the
    // thread that opened the window, which then leaves its loop and returns 7.
    FormScene scene;
    const int kOk = scene.def->numberOf("?OK");
    const std::vector<std::vector<QString>> kCells = {{"1", "Ann", "Oslo"},
                                                      {"2", "Bert", "Bergen"},
                                                      {"3", "Cecilia", "Trondheim"},
                                                      {"14", "   Total", ""}};
    // These are written on the program's thread or the GUI thread and read by the test after runQt
    // has returned.
    std::atomic<LONG> programThread{0}, handledOn{0}, owner{0};
    std::atomic<LONG> acceptedControl{0};
    std::atomic<bool> drawn{false};

    const int result = runQt([&] {
        programThread = rt::threadNumber();
        const rt::WindowHandle w = rt::openWindow(scene.def, scene.bindings());
        onGui([&, w] {
            QMainWindow* form = nullptr;
            display::ListControl* list = nullptr;
            const bool ready = waitFor([&] {
                form = formOf("T$FORM");
                list = controlOf<display::ListControl>(form, "?LIST");
                if (!form || !list || !form->isVisible() || !form->windowHandle() ||
                    !form->windowHandle()->isExposed())
                    return false;
                const QAbstractItemModel* m = list->model();
                // The window can be on the screen before its rows have arrived, as they come as
                // separate snapshots. The wait therefore compares every cell, and then the second
                // entry, whose 42 shows that a bound number was formatted into text.
                if (m->rowCount() != 4) return false;
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 3; ++c)
                        if (m->data(m->index(r, c)).toString() != kCells[r][c]) return false;
                return controlOf<QLineEdit>(form, "?SECOND")->text() == QLatin1String("42");
            });
            ASSERT_TRUE(ready) << "the window was not drawn with its rows";

            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString path = dir.filePath(QStringLiteral("form.png"));
            // The picture is written to a file and read back, and the checks below use what was
            // read. A widget that draws nothing would pass a check of its properties but not one
            // of its pixels.
            ASSERT_TRUE(form->grab().save(path, "PNG"));
            const QImage img(path);
            ASSERT_FALSE(img.isNull()) << "no PNG at " << path.toStdString();
            EXPECT_EQ(img.size(), form->size());

            const QColor background = form->palette().color(QPalette::Window);
            const QWidget* client = form->centralWidget();
            // A point two pixels in from the client area's bottom right corner, where no control
            // lies. If it had another colour, the counts of pixels unlike the background would
            // mean nothing.
            EXPECT_EQ(
                img.pixelColor(rectIn(form, client, client->rect()).bottomRight() - QPoint(2, 2)),
                background)
                << "the window's empty corner is not its background";

            // The minimums are rough floors, not exact counts: a prompt is a few thin letters, an
            // entry or button also has a frame, and the list covers most of the window.
            struct Drawn {
                const char* label;
                int minimum;  // pixels unlike the background, at least
            } controls[] = {{"?LIST", 2000},        {"?FIRST:PROMPT", 20}, {"?FIRST", 500},
                            {"?SECOND:PROMPT", 20}, {"?SECOND", 300},      {"?OK", 300},
                            {"?CANCEL", 300}};
            for (const Drawn& d : controls) {
                const QWidget* c = controlOf<QWidget>(form, d.label);
                ASSERT_NE(c, nullptr) << d.label;
                const QRect r = rectIn(form, c, c->rect());
                EXPECT_GE(pixelsUnlike(img, r, background), d.minimum)
                    << d.label << " is not drawn in " << r.x() << "," << r.y() << " " << r.width()
                    << "x" << r.height();
                EXPECT_GT(inkIn(img, r), 0) << d.label << " shows no text";
            }

            // Each cell holds its text, drawn inside the cell; below the rows nothing.
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 3; ++c) {
                    const QRect cell = rectIn(form, list->viewport(),
                                              list->visualRect(list->model()->index(r, c)));
                    // For an empty cell two pixels at the sides and one at the top and bottom are
                    // left out, so that a line drawn along the cell's border is not taken for
                    // text.
                    if (kCells[r][c].isEmpty()) {
                        EXPECT_EQ(inkIn(img, cell.adjusted(2, 1, -2, -1)), 0)
                            << "row " << r + 1 << " column " << c + 1 << " should be empty";
                    } else {
                        EXPECT_GT(inkIn(img, cell), 0)
                            << "row " << r + 1 << " column " << c + 1 << " shows no "
                            << kCells[r][c].toStdString();
                    }
                }
            }
            // Alignment and indent from the format: "Id" right-aligned 6 units in, "Name"
            // left-aligned 8 units in.
            const Cell units(list->font());
            const QRect id =
                rectIn(form, list->viewport(), list->visualRect(list->model()->index(0, 0)));
            const QRect name =
                rectIn(form, list->viewport(), list->visualRect(list->model()->index(0, 1)));
            // Both columns get a band six pixels wide, as a letter need not fill its advance. With
            // a cell 6 pixels wide, 6 units are 9 pixels, so the Id must end 9 to 15 pixels from
            // the right edge; 8 units are 12, so the name starts 12 to 18 from the left.
            const int idRight = inkColumns(img, id).second, nameLeft = inkColumns(img, name).first;
            EXPECT_LE(idRight, id.right() - units.x(6)) << "the Id is not indented from the right";
            EXPECT_GE(idRight, id.right() - units.x(6) - 6) << "the Id is not right-aligned";
            EXPECT_GE(nameLeft, name.left() + units.x(8)) << "the name is not indented";
            EXPECT_LE(nameLeft, name.left() + units.x(8) + 6) << "the name is not left-aligned";

            const QRect lastRow = list->visualRect(list->model()->index(3, 0));
            // The strip from just under the last row to the end of the viewport. It starts two
            // pixels lower, so that the row's own bottom line does not count.
            const QRect below(0, lastRow.bottom() + 2, list->viewport()->width(),
                              list->viewport()->height() - lastRow.bottom() - 2);
            EXPECT_EQ(inkIn(img, rectIn(form, list->viewport(), below)), 0)
                << "text drawn below the last row";
            EXPECT_TRUE(list->horizontalHeader()->isVisible());
            EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(),
                      QStringLiteral("Name"));

            auto* ok = controlOf<QPushButton>(form, "?OK");
            auto* cancel = controlOf<QPushButton>(form, "?CANCEL");
            EXPECT_EQ(ok->text(), QStringLiteral("&OK"));
            EXPECT_EQ(cancel->text(), QStringLiteral("&Cancel"));
            EXPECT_TRUE(ok->isDefault());
            EXPECT_EQ(controlOf<QLineEdit>(form, "?FIRST")->text(), QStringLiteral("Ann"));
            // The buddy is what makes the prompt's Alt key lead to the entry, so the prompt has to
            // be tied to the entry that follows it in the structure.
            EXPECT_EQ(controlOf<QLabel>(form, "?FIRST:PROMPT")->buddy(),
                      controlOf<QLineEdit>(form, "?FIRST"));
            // Reached only if no ASSERT above has failed, since a failing one leaves this lambda.
            // The check after runQt thus tells whether the whole drawing was examined.
            drawn = true;

            click(ok, ok->rect().center());
            // Should the click be lost, the close box ends the program's loop.
            QTimer::singleShot(std::chrono::milliseconds(kPatience).count(), qApp,
                               [w] { rt::input::closeRequest(w); });
        });
        rt::runEventLoop(w, [&](const rt::Event& e) {
            // Everything but an accepted control gets Continue rather than Cycle, so that the
            // close request from the timer can end this loop. Scene's loop answers Cycle for the
            // opposite effect.
            if (e.number != rt::kEventAccepted) return rt::LoopAction::Continue;
            acceptedControl = e.control;
            handledOn = rt::threadNumber();
            owner = rt::windowThread(w);
            return rt::LoopAction::Break;
        });
        rt::closeWindow(w);
        return 7;
    });

    // The 7 is the value the program's function returned, so this shows that the result travels
    // from the runtime thread through runQt to the caller.
    EXPECT_EQ(result, 7);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(acceptedControl, kOk) << "the click on OK did not come back as accepted";
    EXPECT_NE(programThread, 0);
    EXPECT_EQ(handledOn, programThread);
    EXPECT_EQ(owner, programThread);
}

// ---- geometry ----------------------------------------------------------------------

TEST(QtWindowGeometry, FollowsDialogUnitsOfTheWindowFontBothWays) {
    Scene scene(rt::WindowBuilder("T$GEOMETRY", "Geometry")
                    .position(10, 20)
                    .size(200, 100)
                    .font("MS Sans Serif", 10)
                    .button("?GO", "&Go")
                    .at(8, 8, 50, 14)
                    .build());
    scene.run({}, [](Scene& s) {
        ASSERT_TRUE(waitFor([&] { return s.shown(); }));
        QMainWindow* form = s.form();
        // The window asks for MS Sans Serif at 10 points, which maps to Liberation Sans. The
        // expected pixels are worked out from that font's cell, and not from the default 8-point
        // one, which would give other sizes.
        const Cell cell(QFont(QStringLiteral("Liberation Sans"), 10));
        EXPECT_EQ(form->centralWidget()->font().family(), QStringLiteral("Liberation Sans"));
        EXPECT_EQ(form->centralWidget()->size(), QSize(cell.x(200), cell.y(100)));
        // The place is the frame's, the size the client area's.
        EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(cell.x(10), cell.y(20)));
        EXPECT_EQ(s.control<QPushButton>("?GO")->geometry(),
                  QRect(cell.x(8), cell.y(8), cell.x(50), cell.y(14)));

        // The user moves it: the runtime holds the new normal geometry.
        form->move(QPoint(cell.x(40), cell.y(60)));
        // The move is made in pixels and the runtime stores units. As the target was built from
        // whole units, converting back must give exactly 40 and 60, and the size must not change
        // with the move.
        ASSERT_TRUE(waitFor([&] { return rt::geometry(s.window()).x == 40; }))
            << "the runtime holds x " << rt::geometry(s.window()).x;
        EXPECT_EQ(rt::geometry(s.window()), (rt::Rect{40, 60, 200, 100}));

        // The program sets it: the window follows.
        rt::setGeometry(s.window(), {30, 40, 220, 110});
        EXPECT_TRUE(waitFor(
            [&] { return form->centralWidget()->size() == QSize(cell.x(220), cell.y(110)); }));
        EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(cell.x(30), cell.y(40)));

        // Minimised by the user, restored by the program.
        form->showMinimized();
        // The runtime hears of the user's minimising through the property, and clearing the
        // property brings the window back.
        EXPECT_TRUE(
            waitFor([&] { return rt::getProperty(s.window(), 0, rt::prop::kIconize) == "1"; }));
        rt::setProperty(s.window(), 0, rt::prop::kIconize, 0);
        EXPECT_TRUE(waitFor([&] { return !form->isMinimized(); }));
        // Being minimised must not overwrite the stored geometry: what the runtime holds is the
        // normal place and size, still the ones set before.
        EXPECT_EQ(rt::geometry(s.window()), (rt::Rect{30, 40, 220, 110}));
    });
}

TEST(QtWindowGeometry, CentresWithoutSystemMenuAndShowsProgressAndTexts) {
    Scene scene(rt::WindowBuilder("T$PROGRESS", "Progress...")
                    .size(142, 59)
                    .centered()
                    .noSystemMenu()
                    .progress("?THERMOMETER", 0, 100)
                    .at(15, 15, 111, 12)
                    .text("?PCTTEXT")
                    .at(0, 30, 141, 10)
                    .align(rt::Align::Center)
                    .button("?CANCEL", "Cancel")
                    .at(45, 42, 50, 15)
                    .build());
    scene.run({}, [](Scene& s) {
        ASSERT_TRUE(waitFor([&] { return s.shown(); }));
        QMainWindow* form = s.form();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Centred with its frame, to within the frame itself: the first window of a
        // process is placed before any frame was seen.
        const QRect frame = form->frameGeometry(), client = form->geometry();
        const QPoint off = frame.center() - screen.center();
        // The tolerance is half of what the frame adds, plus one for rounding. With a frame of 4
        // pixels on each side the window is 8 wider than its client area, so the centres may
        // differ by up to 5.
        EXPECT_LE(std::abs(off.x()), (frame.width() - client.width()) / 2 + 1);
        EXPECT_LE(std::abs(off.y()), (frame.height() - client.height()) / 2 + 1);
        // Without a system menu the window must not offer a close button either, so the user
        // cannot send a close request from the title bar.
        EXPECT_FALSE(form->windowFlags() & Qt::WindowSystemMenuHint);
        EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);
        // The runtime learns where the window went.
        const Cell cell(display::windowFont({}));
        EXPECT_TRUE(waitFor([&] {
            const rt::Rect g = rt::geometry(s.window());
            // A place in whole units cannot hit every pixel: with a cell 6 wide one unit is 1.5
            // pixels. The stored place converted back may therefore be one pixel off the real one.
            return std::abs(cell.x(g.x) - form->frameGeometry().x()) <= 1 &&
                   std::abs(cell.y(g.y) - form->frameGeometry().y()) <= 1;
        }));

        const rt::WindowHandle w = s.window();
        const int bar = s.number("?THERMOMETER");
        // The upper end of the range goes up before the value is set, and the wait asks for both,
        // since the two changes may reach the bar in one snapshot or in two.
        rt::setProperty(w, bar, rt::prop::kRangeHigh, 200);
        rt::setProperty(w, bar, rt::prop::kProgress, 50);
        auto* thermometer = s.control<QProgressBar>("?THERMOMETER");
        EXPECT_TRUE(
            waitFor([&] { return thermometer->maximum() == 200 && thermometer->value() == 50; }));

        // The text is split after \x01 because a hex escape takes every hex digit that follows,
        // and the "d" of "done" would become part of it.
        rt::setProperty(w, s.number("?PCTTEXT"), rt::prop::kText,
                        "25% \x01"
                        "done");
        auto* pct = s.control<QLabel>("?PCTTEXT");
        EXPECT_TRUE(waitFor([&] { return pct->text() == QStringLiteral("25% \uFFFDdone"); }))
            << pct->text().toStdString();
        EXPECT_TRUE(pct->alignment() & Qt::AlignHCenter);

        rt::setProperty(w, 0, rt::prop::kText, "Progress \xFF [*]");
        // Reads the title from the native window, where Qt has already replaced its placeholder.
        // The literal "[*]" must have survived there, while the broken byte shows as a mark.
        EXPECT_TRUE(waitFor([&] {
            return form->windowHandle()->title() == QStringLiteral("Progress \uFFFD [*]");
        })) << form->windowHandle()->title().toStdString();
    });
}

// Right after opening, a program sends snapshots that the display has not yet
// answered with where it placed the window; none of them may move it there from
// its structure's place, and what the runtime then holds is the frame's real place.
TEST(QtWindowGeometry, OpensWhereItsStructureSaysAndStaysThereWithItsFrameOnTheScreen) {
    enum class Where { Centred, AtItsPosition, KeptOnTheScreen };
    // Each case gets a fresh window with the same label and size and differs in how it is placed,
    // so one set of checks serves all three and the switch holds what differs.
    struct Case {
        const char* name;
        rt::WindowBuilder window;
        Where where;
    };
    Case cases[] = {
        {"centred", rt::WindowBuilder("T$WHERE", "Progress...").size(142, 59).centered(),
         Where::Centred},
        {"at its position", rt::WindowBuilder("T$WHERE", "Placed").position(10, 20).size(142, 59),
         Where::AtItsPosition},
        {"past the screen's corner",
         rt::WindowBuilder("T$WHERE", "Far").position(3000, 3000).size(142, 59),
         Where::KeptOnTheScreen},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(c.window.button("?GO", "Go").at(45, 42, 50, 15).build());
        scene.run(
            {},
            [&](Scene& s) {
                ASSERT_TRUE(waitFor([&] { return s.shown(); }));
                QMainWindow* form = s.form();
                const Cell cell(display::windowFont({}));
                const int width = cell.x(142), height = cell.y(59);
                const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
                // Taken as soon as the window is up and compared again at the end, after the
                // program's burst of changes.
                const QRect frame = form->frameGeometry(), client = form->geometry();
                EXPECT_EQ(client.size(), QSize(width, height));
                EXPECT_TRUE(screen.contains(frame)) << "the frame is off the screen";
                switch (c.where) {
                    case Where::Centred: {
                        // The same allowance as in the progress test: half of what the frame adds,
                        // and one pixel for rounding.
                        const QPoint off = frame.center() - screen.center();
                        EXPECT_LE(std::abs(off.x()), (frame.width() - client.width()) / 2 + 1);
                        EXPECT_LE(std::abs(off.y()), (frame.height() - client.height()) / 2 + 1);
                        break;
                    }
                    case Where::AtItsPosition:
                        EXPECT_EQ(frame.topLeft(), QPoint(cell.x(10), cell.y(20)));
                        break;
                    case Where::KeptOnTheScreen:  // as near as it goes to where it was asked
                        // The position of 3000 units lies far past the screen in both directions,
                        // so the frame is pushed back until its bottom right corner meets that of
                        // the available area.
                        EXPECT_EQ(frame.bottomRight(), screen.bottomRight());
                        break;
                }
                // The runtime holds the frame's place and the client's size.
                EXPECT_TRUE(waitFor([&] {
                    // Place and size are judged differently. The place was measured in pixels and
                    // converted, so one pixel of rounding is allowed; the size comes from the
                    // structure and must still be exactly 142 by 59.
                    const rt::Rect g = rt::geometry(s.window());
                    return std::abs(cell.x(g.x) - frame.x()) <= 1 &&
                           std::abs(cell.y(g.y) - frame.y()) <= 1 && g.width == 142 &&
                           g.height == 59;
                })) << "the runtime holds "
                    << rt::geometry(s.window()).x << ", " << rt::geometry(s.window()).y;
                // Checked after the runtime has learned the place, so a snapshot that still
                // carried the structure's coordinates has had its chance to move the window.
                EXPECT_EQ(form->frameGeometry(), frame) << "a later snapshot moved it";
            },
            [](const rt::Event& e) {
                // The program changes its window as the display is still placing it.
                if (e.number != rt::kEventOpenWindow) return;
                // Twenty title changes in a row, on the program's thread, as its first act after
                // opening. Each makes a snapshot with the geometry the runtime holds at that
                // moment, which may not yet be the place the display chose.
                for (int i = 0; i < 20; ++i)
                    rt::setProperty(e.window, 0, rt::prop::kText,
                                    "Processing " + std::to_string(i));
            });
    }
}

// ---- layout ------------------------------------------------------------------------

// Main's three buttons at their places, of default width, and two centred texts as
// a progress window has them.
TEST(QtWindowLayout, DefaultWidthButtonsFitTheirTextsApartAndTextsAlignAsGiven) {
    // The three buttons are given a place but no size, so their widths come from their texts. They
    // are declared from right to left, in an order that differs from the one on the screen.
    Scene scene(rt::WindowBuilder("T$LAYOUT", "List From Queue")
                    .size(311, 159)
                    .button("?CLOSE", "&Close")
                    .at(252, 140)
                    .button("?PRINT", "&Print")
                    .at(203, 140)
                    .button("?BROWSE2", "Browse 2")
                    .at(150, 140)
                    .text("?CENTRED")
                    .at(0, 3, 141, 10)
                    .align(rt::Align::Center)
                    .text("?RIGHT", "right")
                    .at(0, 30, 141, 10)
                    .align(rt::Align::Right)
                    .prompt("?PROMPT", "&Name:")
                    .at(150, 3, 100, 10)
                    .align(rt::Align::Center)
                    .build());
    scene.run({}, [](Scene& s) {
        ASSERT_TRUE(waitFor([&] { return s.shown(); }));
        const Cell cell(display::windowFont({}));
        const QFontMetrics fm(display::windowFont({}));
        struct Button {
            const char* label;
            QString shown;
        };
        // Listed from left to right by place (150, 203 and 252 units), because the loop compares
        // each button with the right edge of the one before it. The texts are those shown, without
        // the "&", which takes no room.
        const Button buttons[] = {
            {"?BROWSE2", "Browse 2"}, {"?PRINT", "Print"}, {"?CLOSE", "Close"}};
        const int client = s.form()->centralWidget()->width();
        int right = -1;
        for (const Button& b : buttons) {
            const QRect r = s.control<QPushButton>(b.label)->geometry();
            // The default width is the text's own width plus 12 units. With a cell 6 pixels wide
            // that adds 18 pixels, shared between the two sides.
            EXPECT_EQ(r.width(), fm.horizontalAdvance(b.shown) + cell.x(12)) << b.label;
            EXPECT_GT(r.left(), right) << b.label << " touches the button on its left";
            EXPECT_LE(r.right(), client - 1) << b.label << " is cut by the window's edge";
            right = r.right();
        }

        rt::setProperty(s.window(), s.number("?CENTRED"), rt::prop::kText, "50% Completed");
        auto* centred = s.control<QLabel>("?CENTRED");
        ASSERT_TRUE(waitFor([&] { return centred->text() == QStringLiteral("50% Completed"); }));
        EXPECT_TRUE(s.control<QLabel>("?PROMPT")->alignment() & Qt::AlignHCenter);
        const QImage img = s.form()->grab().toImage();
        const QWidget* form = s.form();
        // The middle of the ink is compared with the middle of the label, with two pixels allowed
        // because the first and last letter leave different margins. A centred text has to be
        // judged by its pixels, as the alignment flag alone does not show where it was drawn.
        auto [left, end] = inkColumns(img, rectIn(form, centred, centred->rect()));
        ASSERT_GE(left, 0) << "no text drawn";
        const int middle = rectIn(form, centred, centred->rect()).center().x();
        EXPECT_LE(std::abs((left + end) / 2 - middle), 2)
            << "the text spans " << left << ".." << end << " around " << middle;
        auto* rightText = s.control<QLabel>("?RIGHT");
        const QRect rr = rectIn(form, rightText, rightText->rect());
        EXPECT_GE(inkColumns(img, rr).second, rr.right() - 3) << "not pressed to the right";
    });
}

TEST(QtList, UnformattedColumnsHoldTheirFieldsFullWidth) {
    rt::Queue<Person> people;
    // The values fill their columns: the number takes 11 characters with its sign, and the name
    // exactly its 20. Short values would fit into columns that are too narrow and prove nothing.
    addPerson(people, -2147483647, "Maximilian-Alexander", "Saint-Etienne");
    Scene scene(rt::WindowBuilder("T$PLAIN", "Queue, Unformatted")
                    .size(305, 156)
                    .list("?LIST1")
                    .at(2, 2, 295, 132)
                    .build());
    scene.run(rt::Bindings().use("?LIST1", people), [](Scene& s) {
        auto* list = s.control<display::ListControl>("?LIST1");
        ASSERT_TRUE(waitFor([&] { return s.shown() && list->model()->columnCount() == 3; }));
        const Cell cell(display::windowFont({}));
        const QFontMetrics fm(list->font());
        // The characters each column must have room for, as the cell's average width times the
        // count. The second check is needed because a real text can be wider than its average, so
        // it is measured in the list's own font.
        const int chars[] = {11, 20, 12};  // LONG, STRING(20), STRING(12)
        for (int c = 0; c < 3; ++c) {
            const int width = list->horizontalHeader()->sectionSize(c);
            EXPECT_GE(width, chars[c] * cell.width) << "column " << c + 1;
            const QString text = list->model()->data(list->model()->index(0, c)).toString();
            EXPECT_LT(fm.horizontalAdvance(text), width) << text.toStdString() << " is cut";
        }
    });
}

// ---- lists -------------------------------------------------------------------------

// A header's label sits in by its header indent, from the left or, right-aligned,
// from the right; a header without one sits where the style puts it.
TEST(QtList, HeaderLabelsAreIndentedAsTheFormatSays) {
    rt::Queue<Person> people;
    addPerson(people, 1, "Ann", "Oslo");
    // The columns come in pairs that differ in the header indent alone: 0 against 12 units from
    // the left, then 12 against 0 from the right. The first number in brackets indents the cells
    // and is 2 in all four.
    Scene scene(rt::WindowBuilder("T$HEAD", "Headers")
                    .size(260, 60)
                    .list("?LIST")
                    .at(2, 2, 250, 50)
                    .format("60L(2)|M~Plain~L(0)@n-9@#1#60L(2)|M~Indented~L(12)@s20@#2#"
                            "60R(2)|M~Right~R(12)@s12@#3#60R(2)|M~Flush~R(0)@s12@#3#")
                    .build());
    scene.run(rt::Bindings().use("?LIST", people), [](Scene& s) {
        auto* list = s.control<display::ListControl>("?LIST");
        // Waits for the one row as well as the window, so the list has taken its format and its
        // header has its sections before it is grabbed.
        ASSERT_TRUE(waitFor([&] { return s.shown() && list->listModel()->total() == 1; }));
        QHeaderView* header = list->horizontalHeader();
        const QImage img = header->grab().toImage();
        const Cell units(list->font());
        auto section = [&](int i) {
            return QRect(header->sectionViewportPosition(i), 0, header->sectionSize(i),
                         header->height());
        };
        // Where the ink starts from the section's left edge, or ends from its right.
        const int plainLeft = inkColumns(img, section(0)).first - section(0).left();
        const int indentedLeft = inkColumns(img, section(1)).first - section(1).left();
        const int rightEnd = section(2).right() - inkColumns(img, section(2)).second;
        const int flushEnd = section(3).right() - inkColumns(img, section(3)).second;
        ASSERT_GE(plainLeft, 0);
        EXPECT_NEAR(indentedLeft - plainLeft, units.x(12), 2) << "the left label is not indented";
        EXPECT_NEAR(rightEnd - flushEnd, units.x(12), 2) << "the right label is not indented";
    });
}

TEST(QtList, HoldsOnlyTheRowsInViewAndReportsClicksWithTheirKeyCodes) {
    rt::Queue<Person> people;
    // Row i holds id i, so a row's text tells which one it is. Queue rows count from 1 and model
    // rows from 0: "Name 500" is model row 499.
    for (LONG i = 1; i <= 1000; ++i) addPerson(people, i, "Name " + std::to_string(i), "City");
    Scene scene(rt::WindowBuilder("T$LIST", "List")
                    .size(220, 130)
                    .list("?LIST")
                    .at(4, 4, 212, 120)
                    .format("40R(2)|M~Id~@n-7@100L(2)|M~Name~@s20@60L(2)~City~@s12@")
                    .alert(rt::kKeyShiftMouseLeft)
                    .build());
    // Changes row 503 on the thread that owns the queue, when the steps ask for it with an event:
    // get loads the row into the buffer and put writes it back. The GUI thread must not touch the
    // queue itself, as the program's thread works with it.
    const auto rename = [&](const rt::Event& e) {  // on the program's thread
        if (e.number != kEventRename) return;
        people.get(503);
        people.buffer.name = "Renamed";
        people.put();
    };
    scene.run(
        rt::Bindings().use("?LIST", people),
        [](Scene& s) {
            ASSERT_TRUE(waitFor([&] { return s.shown(); }));
            auto* list = s.control<display::ListControl>("?LIST");
            const display::ListModel* m = list->listModel();
            const rt::WindowHandle w = s.window();
            const int n = s.number("?LIST");
            // Counts the rows for which the model has data. The model reports all 1000 rows, so
            // that the scroll bar has its full range, but a row that was not sent gives an invalid
            // value.
            const auto sentRows = [m] {
                int sent = 0;
                for (int r = 0; r < m->rowCount(); ++r) sent += m->data(m->index(r, 0)).isValid();
                return sent;
            };
            const int rows = list->rowsInView();
            // Exactly as many rows as fit are expected. More would mean that rows are sent which
            // nobody sees, fewer that the view has gaps.
            ASSERT_TRUE(waitFor([&] { return m->total() == 1000 && sentRows() == rows; }))
                << "rows sent " << sentRows() << ", rows in view " << rows;
            EXPECT_TRUE(m->holds(1, rows));
            EXPECT_EQ(m->data(m->index(0, 1)).toString(), QStringLiteral("Name 1"));
            EXPECT_EQ(m->data(m->index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                          Qt::AlignHorizontal_Mask,
                      Qt::AlignRight);
            EXPECT_EQ(list->horizontalHeader()->sectionSize(1), Cell(list->font()).x(100));

            // Puts model row 499, the queue's row 500, at the top. The rows from there to the end
            // of the view must arrive, and the earlier ones must be dropped rather than kept.
            list->verticalScrollBar()->setValue(499);
            ASSERT_TRUE(waitFor([&] { return m->holds(500, 499 + rows); }));
            EXPECT_EQ(m->data(m->index(499, 1)).toString(), QStringLiteral("Name 500"));
            EXPECT_FALSE(m->data(m->index(0, 1)).isValid()) << "a row out of view is still held";
            EXPECT_EQ(sentRows(), rows);

            // Ctrl-click on the third row in view.
            click(list->viewport(), list->visualRect(m->index(501, 1)).center(),
                  Qt::ControlModifier);
            ASSERT_TRUE(s.waitForEvent(rt::kEventNewSelection, n));
            EXPECT_EQ(s.find(rt::kEventNewSelection)->keyCode, rt::kKeyCtrlMouseLeft);
            // Model row 501 was clicked, and the runtime counts from 1, hence 502.
            EXPECT_EQ(rt::getPropertyLong(w, n, rt::prop::kSelected), 502);
            EXPECT_TRUE(waitFor([&] { return list->selectionModel()->isRowSelected(501, {}); }));

            // Shift-click on the header of column 2, an alerted key.
            s.forget();
            // The click goes to the middle of the second section. The format has Shift-click as an
            // alerted key, so it is expected as a pre-alert event and an alert event, with the
            // column and the zone it hit.
            QHeaderView* header = list->horizontalHeader();
            click(header->viewport(),
                  {header->sectionViewportPosition(1) + header->sectionSize(1) / 2,
                   header->height() / 2},
                  Qt::ShiftModifier);
            ASSERT_TRUE(s.waitForEvent(rt::kEventAlertKey, n));
            EXPECT_TRUE(s.find(rt::kEventPreAlertKey, n));
            EXPECT_EQ(s.find(rt::kEventAlertKey)->keyCode, rt::kKeyShiftMouseLeft);
            EXPECT_EQ(rt::getPropertyLong(w, n, rt::prop::kMouseDownColumn), 2);
            EXPECT_EQ(rt::getPropertyLong(w, n, rt::prop::kMouseDownZone), rt::kZoneHeader);

            // A double-click on another row selects it and accepts the list.
            s.forget();
            // A double-click arrives from the system as a full click followed by a double-click
            // event, so both are sent here. The first selects the row and the second accepts the
            // list; model row 504 is row 505 to the runtime.
            const QPoint at = list->visualRect(m->index(504, 0)).center();
            click(list->viewport(), at);
            QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at),
                              list->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &twice);
            ASSERT_TRUE(s.waitForEvent(rt::kEventAccepted, n));
            EXPECT_EQ(s.find(rt::kEventAccepted, n)->keyCode, rt::kKeyMouseLeft2);
            EXPECT_EQ(rt::getPropertyLong(w, n, rt::prop::kSelected), 505);

            // The program changes a row in view: only its cells are new, and they show.
            const QRect renamed = list->visualRect(m->index(502, 1));
            rt::postToWindow(w, kEventRename);
            EXPECT_TRUE(waitFor(
                [&] { return m->data(m->index(502, 1)).toString() == QStringLiteral("Renamed"); }));
            EXPECT_EQ(list->visualRect(m->index(502, 1)), renamed) << "the view moved";
            EXPECT_EQ(m->data(m->index(501, 1)).toString(), QStringLiteral("Name 502"));

            // The program selects a row far away: the view brings it in.
            rt::setProperty(w, n, rt::prop::kSelected, 900);
            EXPECT_TRUE(waitFor([&] {
                // Row 900 is model row 899, which has to lie between the first row in view and the
                // last. It must also be selected and have its data, as scrolling alone would show
                // an empty row.
                const int top = list->verticalScrollBar()->value();
                return top <= 899 && 899 < top + rows &&
                       list->selectionModel()->isRowSelected(899, {}) &&
                       m->data(m->index(899, 1)).toString() == QStringLiteral("Name 900");
            }));
        },
        rename);
}

// A key moves the current row on the GUI side at once, while the runtime takes the selection later
// on the program's thread. The test widens that gap with a sleeping program and checks that an
// older snapshot arriving in between does not move the row back.
TEST(QtList, KeysMoveTheSelectionThroughTheRuntimeWithoutGoingBack) {
    rt::Queue<Person> people;
    for (LONG i = 1; i <= 300; ++i) addPerson(people, i, "Name " + std::to_string(i), "City");
    Scene scene(rt::WindowBuilder("T$KEYS", "Keys")
                    .size(220, 130)
                    .list("?LIST")
                    .at(4, 4, 212, 120)
                    .format("40R(2)~Id~@n-7@100L(2)~Name~@s20@")
                    .build());
    scene.run(
        rt::Bindings().use("?LIST", people),
        [](Scene& s) {
            ASSERT_TRUE(waitFor([&] { return s.shown(); }));
            auto* list = s.control<display::ListControl>("?LIST");
            const display::ListModel* m = list->listModel();
            const int n = s.number("?LIST");
            ASSERT_TRUE(waitFor([&] { return m->holds(1, list->rowsInView()); }));
            list->setFocus();
            // If a row were current already, the first Down key would move on to the second row
            // instead of selecting the first.
            ASSERT_FALSE(list->currentIndex().isValid()) << "a row is current before any key";

            pressKey(list, Qt::Key_Down);  // nothing selected: the first row
            ASSERT_TRUE(s.waitForEvent(rt::kEventNewSelection, n));
            EXPECT_EQ(s.find(rt::kEventNewSelection)->keyCode, 0) << "a key is no click";
            ASSERT_TRUE(waitFor([&] { return m->selected() == 1; }));

            // The program is slow to take the next selection; meanwhile the scroll's
            // own snapshot (still with row 1) must not take the current row back.
            pressKey(list, Qt::Key_PageDown);
            const int paged = list->currentIndex().row() + 1;
            // The exact step of Page Down is up to the view, so more than half a page is enough.
            // What matters is that the row differs clearly from row 1.
            ASSERT_GT(paged, list->rowsInView() / 2);
            QElapsedTimer clock;
            // Lets pending updates arrive for 100 ms, which is shorter than the 300 ms the program
            // sleeps at each new selection. The scroll's snapshot can come in during this time
            // while the runtime has not yet taken the paged row.
            clock.start();
            while (clock.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            EXPECT_EQ(list->currentIndex().row() + 1, paged);
            // In the end all three must agree: the runtime's property, the model's selected row
            // and the highlighted row on the screen.
            EXPECT_TRUE(waitFor([&] {
                return rt::getPropertyLong(s.window(), n, rt::prop::kSelected) == paged &&
                       m->selected() == paged &&
                       list->selectionModel()->isRowSelected(paged - 1, {});
            }));
            EXPECT_EQ(list->currentIndex().row() + 1, paged);
            EXPECT_TRUE(m->holds(list->verticalScrollBar()->value() + 1,
                                 list->verticalScrollBar()->value() + list->rowsInView()));
        },
        [](const rt::Event& e) {
            // Runs on the program's thread after the event has been recorded, so waitForEvent
            // returns at once while the program is still held up here.
            if (e.number == rt::kEventNewSelection)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
}

// A test's own event: the program shows other queues in its lists.
constexpr LONG kEventSwitchQueues = 0x503;

// One field: an unformatted list of it has one column.
struct Label {
    rt::FixedString<10> text;
};
inline constexpr rt::FieldDesc kLabelFields[] = {
    rt::fieldOf<rt::FixedString<10>>("L:TEXT", offsetof(Label, text)),
};
// The same selection by pointer type as for Person, with a table of one field.
[[maybe_unused]] rt::FieldTable recordFields(const Label*) {
    return kLabelFields;
}

TEST(QtList, AnotherSourceQueueReplacesEveryRowAndStartsAtTheTop) {
    // The queues are declared before the scene and outlive it, since the lists are switched
    // between them while the window is open.
    rt::Queue<Person> many, few;
    for (LONG i = 1; i <= 1000; ++i) addPerson(many, i, "Name " + std::to_string(i), "City");
    addPerson(few, 7, "Seven", "Oslo");
    addPerson(few, 8, "Eight", "Bergen");
    rt::Queue<Label> labels;
    labels.buffer.text = "only";
    labels.add();
    Scene scene(rt::WindowBuilder("T$SOURCE", "Source")
                    .size(220, 200)
                    .list("?LIST")
                    .at(4, 4, 212, 120)
                    .format("40R(2)~Id~@n-7@100L(2)~Name~@s20@")
                    .list("?PLAIN")
                    .at(4, 130, 212, 60)
                    .build());
    rt::WindowHandle program = 0;
    scene.run(
        rt::Bindings().use("?LIST", many).use("?PLAIN", many),
        [&](Scene& s) {
            ASSERT_TRUE(waitFor([&] { return s.shown(); }));
            program = s.window();
            auto* list = s.control<display::ListControl>("?LIST");
            auto* plain = s.control<display::ListControl>("?PLAIN");
            const display::ListModel* m = list->listModel();
            const display::ListModel* p = plain->listModel();
            ASSERT_TRUE(waitFor([&] { return m->total() == 1000 && p->columnCount() == 3; }));
            // Scrolls far down first. If the list still stood at its first row, the later check
            // that a new queue starts at the top would hold without anything having been done.
            rt::setProperty(program, s.number("?LIST"), rt::prop::kSelected, 600);
            ASSERT_TRUE(waitFor([&] { return list->verticalScrollBar()->value() > 500; }));

            rt::postToWindow(program, kEventSwitchQueues);
            // All of the old state has to go together: the row count, the selected row, the scroll
            // position, the cells and the highlight. The steps poll for all at once because they
            // may arrive in more than one update.
            EXPECT_TRUE(waitFor([&] {
                return m->total() == 2 && m->selected() == 0 &&
                       list->verticalScrollBar()->value() == 0 &&
                       m->data(m->index(0, 1)).toString() == QStringLiteral("Seven") &&
                       m->data(m->index(1, 1)).toString() == QStringLiteral("Eight") &&
                       !list->selectionModel()->hasSelection();
            }));
            EXPECT_TRUE(waitFor([&] {
                // This list has no format, so its columns follow the record: three for Person, one
                // for Label.
                return p->total() == 1 && p->columnCount() == 1 &&
                       p->data(p->index(0, 0)).toString() == QStringLiteral("only");
            })) << "columns "
                << p->columnCount();
        },
        [&](const rt::Event& e) {
            if (e.number != kEventSwitchQueues) return;
            // Done on the program's thread, which owns the window and the queues. 1 and 2 are the
            // control numbers of ?LIST and ?PLAIN, in the order the window declares them.
            rt::setListQueue(e.window, 1, few);
            rt::setListQueue(e.window, 2, labels);
        });
}

// ---- entries, keys, close box, drops -------------------------------------------------

TEST(QtEntry, CompletionReachesTheVariableAndRefusedTextShowsItAgain) {
    LONG number = 7;
    Scene scene(rt::WindowBuilder("T$ENTRY", "Entry")
                    .size(120, 40)
                    .prompt("?N:PROMPT", "&Number:")
                    .at(4, 6)
                    .entry("?N", "@n-7")
                    .at(40, 4, 40, 10)
                    .button("?OK", "&OK")
                    .at(84, 22, 30, 14)
                    .defaultButton()
                    .build());
    scene.run(rt::Bindings().use("?N", number), [](Scene& s) {
        ASSERT_TRUE(waitFor([&] { return s.shown(); }));
        auto* entry = s.control<QLineEdit>("?N");
        ASSERT_TRUE(waitFor([&] { return entry->text() == QStringLiteral("7"); }));
        // The picture @n-7 is seven characters wide, and the entry takes no more than that.
        EXPECT_EQ(entry->maxLength(), 7);
        const int n = s.number("?N");

        // The entry needs the focus for its contents to be completed by Enter, and the old text is
        // selected so that typing replaces the 7 instead of adding to it.
        entry->setFocus();
        entry->selectAll();
        typeInto(entry, QStringLiteral("123"));
        pressKey(entry, Qt::Key_Return);
        ASSERT_TRUE(s.waitForEvent(rt::kEventAccepted, n));
        EXPECT_EQ(rt::getProperty(s.window(), n, rt::prop::kText), "123");
        // Enter that the entry left alone presses the default button.
        EXPECT_TRUE(s.waitForEvent(rt::kEventAccepted, s.number("?OK")));

        // The same steps with a text that is no number. The value must stay at 123, and the entry
        // must go back from "12x" to it. The events of the first round are cleared so that the
        // earlier ones cannot be taken for new ones.
        s.forget();
        entry->selectAll();
        typeInto(entry, QStringLiteral("12x"));
        pressKey(entry, Qt::Key_Return);
        ASSERT_TRUE(s.waitForEvent(rt::kEventRejected, n));
        EXPECT_TRUE(waitFor([&] { return entry->text() == QStringLiteral("123"); }))
            << "the entry shows " << entry->text().toStdString();
        EXPECT_EQ(rt::getProperty(s.window(), n, rt::prop::kText), "123");
    });
}

TEST(QtWindowUser, CloseBoxAsksTheRuntimeAndDroppedTextArrives) {
    rt::Queue<Person> people;
    addPerson(people, 1, "Ann", "Oslo");
    Scene scene(rt::WindowBuilder("T$DROP", "Drop")
                    .size(160, 80)
                    .entry("?E", "@s20")
                    .at(4, 4, 80, 10)
                    .list("?L")
                    .at(4, 20, 150, 50)
                    .build());
    scene.run(rt::Bindings().use("?L", people), [](Scene& s) {
        ASSERT_TRUE(waitFor([&] { return s.shown(); }));
        // close() gives false when the widget refuses to close. The user's request becomes an
        // event on the program's thread, and as the scene's loop answers with Cycle, the window
        // stays visible.
        EXPECT_FALSE(s.form()->close()) << "the window closed without the program";
        ASSERT_TRUE(s.waitForEvent(rt::kEventCloseWindow));
        EXPECT_EQ(s.find(rt::kEventCloseWindow)->thread, s.programThread());
        EXPECT_TRUE(s.form()->isVisible());

        struct Target {
            const char* label;
            // For a list the target is the viewport, because a scrolling view gets its drag and
            // drop events there and not on its outer frame.
            QWidget* widget;
        } targets[] = {{"?E", s.control<QWidget>("?E")},
                       {"?L", s.control<display::ListControl>("?L")->viewport()}};
        for (const Target& t : targets) {
            s.forget();
            QMimeData data;
            data.setText(QStringLiteral("dropped caf\u00E9"));
            const QPointF at(5, 5);
            // A drop counts only after the drag has been accepted on entering, so both events are
            // sent in that order. The data is a local object, which is enough since sendEvent has
            // finished with it when it returns.
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(t.widget, &enter);
            EXPECT_TRUE(enter.isAccepted()) << t.label << " refused the drag";
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(t.widget, &drop);
            ASSERT_TRUE(s.waitForEvent(rt::kEventDrop, s.number(t.label))) << t.label;
            // The text arrives as UTF-8: the single letter at the end has become the two bytes C3
            // A9.
            EXPECT_EQ(s.find(rt::kEventDrop)->text, "dropped caf\xC3\xA9");
        }
    });
}

// ---- message boxes and the clipboard -------------------------------------------------

constexpr LONG kEventAsk = 0x501;  // the test's program asks its question

TEST(QtMessage, BoxOverItsWindowAnswersTheAskingThread) {
    std::atomic<int> answer{0};
    std::atomic<LONG> askedOn{0};
    Scene scene(rt::WindowBuilder("T$ASK", "Ask").size(100, 40).button("?B", "B").build());
    scene.run(
        {},
        [&](Scene& s) {
            ASSERT_TRUE(waitFor([&] { return s.shown(); }));
            // The question has to be asked on the program's thread, because rt::message returns
            // only with the answer. Asked from these steps it would hold up the GUI thread, which
            // has to show the box.
            rt::postToWindow(s.window(), kEventAsk);
            QMessageBox* box = nullptr;
            ASSERT_TRUE(waitFor([&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if ((box = qobject_cast<QMessageBox*>(w)) && box->isVisible()) return true;
                return false;
            }));
            // The program's CR LF has become one line break, where a label would show two marks.
            EXPECT_EQ(box->text(), QStringLiteral("Save the changes?\nThey are not saved."));
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Question"));
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            EXPECT_EQ(box->parentWidget(), s.form());
            EXPECT_EQ(box->windowModality(), Qt::WindowModal);
            ASSERT_NE(box->button(QMessageBox::Yes), nullptr);
            ASSERT_NE(box->button(QMessageBox::Cancel), nullptr);
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
            // Yes is clicked although No is the default, so the answer shows that the click was
            // reported and not the default button.
            click(box->button(QMessageBox::Yes), box->button(QMessageBox::Yes)->rect().center());
            EXPECT_TRUE(waitFor([&] { return answer != 0; }));
        },
        [&](const rt::Event& e) {
            if (e.number != kEventAsk) return;
            askedOn = rt::threadNumber();
            answer = rt::message("Save the changes?\r\nThey are not saved.", "Question",
                                 rt::kButtonYes | rt::kButtonNo | rt::kButtonCancel, rt::kButtonNo,
                                 rt::Icon::Question);
        });
    EXPECT_EQ(answer, rt::kButtonYes);
    EXPECT_EQ(askedOn, scene.programThread());
}

TEST(QtClipboard, CarriesTextBothWays) {
    Scene scene(rt::WindowBuilder("T$CLIP", "Clip").size(100, 40).button("?B", "B").build());
    scene.run({}, [](Scene& s) {
        ASSERT_TRUE(waitFor([&] { return s.shown(); }));
        QClipboard* clipboard = QGuiApplication::clipboard();
        // The calls for both directions are made from the GUI thread. What the program sets shows
        // up on Qt's clipboard after a queued call, hence the wait, and the tab must come through
        // unchanged.
        rt::setClipboard("from the program\tcaf\xC3\xA9");
        EXPECT_TRUE(waitFor([&] {
            return clipboard->text() == QStringLiteral("from the program\tcaf\u00E9");
        })) << clipboard->text().toStdString();
        // The other direction: a change on Qt's clipboard, as another application would cause it,
        // has to reach the runtime's text with its line end kept.
        clipboard->setText(QStringLiteral("from the user\r\nline 2"));
        EXPECT_TRUE(waitFor([&] { return rt::clipboard() == "from the user\r\nline 2"; }))
            << rt::clipboard();
    });
}

// ---- an MDI frame with its menu, and children of other threads -----------------------

TEST(QtMdi, FrameShowsItsMenuAndHoldsTheChildOfAnotherThread) {
    // Covers the shapes a menu can take: a menu with items and a separator, an item that stands
    // directly in the bar, and a window menu whose list of open windows is filled in by the
    // display.
    const auto frame =
        std::make_shared<const rt::WindowDef>(rt::WindowBuilder("T$APPFRAME", "List From Queue")
                                                  .size(310, 190)
                                                  .font("Microsoft Sans Serif", 10)
                                                  .kind(rt::WindowKind::MdiFrame)
                                                  .menubar("?MENUBAR1")
                                                  .menu("?FILEMENU", "&File")
                                                  .item("?PRINTSETUP", "P&rint Setup...")
                                                  .tip("Setup Printer")
                                                  .action(rt::StdAction::PrintSetup)
                                                  .separator("?SEPARATOR1")
                                                  .item("?EXIT", "E&xit")
                                                  .tip("Exit this application")
                                                  .action(rt::StdAction::Close)
                                                  .endMenu()
                                                  .item("?ITEM3", "Browse && Edit")
                                                  .menu("?MENU1", "&Window")
                                                  .tip("Create and Arrange windows")
                                                  .action(rt::StdAction::WindowList)
                                                  .item("?TILE", "T&ile")
                                                  .action(rt::StdAction::Tile)
                                                  .endMenu()
                                                  .build());
    const auto child =
        std::make_shared<const rt::WindowDef>(rt::WindowBuilder("T$CHILD", "Update Queue Element")
                                                  .size(156, 88)
                                                  .font("MS Sans Serif", 8)
                                                  .kind(rt::WindowKind::MdiChild)
                                                  .button("?OKBUTTON", "&OK")
                                                  .at(37, 71, 35, 14)
                                                  .build());
    // One recorder for each loop, so that an event which reached the wrong thread's loop would be
    // missing where it is expected.
    Recorder frameEvents, childEvents;
    std::atomic<LONG> frameThread{0}, childThread{0};
    std::atomic<rt::WindowHandle> childWindow{0};

    runQt([&] {
        frameThread = rt::threadNumber();
        const rt::WindowHandle w = rt::openWindow(frame);
        // Started after the frame is open, as the child needs a frame to go into. The thread keeps
        // its own loop, and that is why its window's events must not turn up in the frame's.
        const LONG t = rt::startThread([&] {
            childThread = rt::threadNumber();
            const rt::WindowHandle c = rt::openWindow(child);
            childWindow = c;
            rt::runEventLoop(c, [&](const rt::Event& e) {
                childEvents.record(e);
                return rt::LoopAction::Continue;  // a close request ends it
            });
            rt::closeWindow(c);
        });
        onGui([&, w] {
            QMainWindow* form = nullptr;
            QMdiArea* area = nullptr;
            ASSERT_TRUE(waitFor([&] {
                form = formOf("T$APPFRAME");
                area = form ? form->findChild<QMdiArea*>() : nullptr;
                // Waits until the child is inside the area and visible. Frame and child are opened
                // by different threads, so the frame can be on the screen first.
                return area && form->isVisible() && area->subWindowList().size() == 1 &&
                       area->subWindowList().front()->isVisible();
            })) << "no child window inside the frame";
            QMdiSubWindow* sub = area->subWindowList().front();
            EXPECT_EQ(sub->widget(), formOf("T$CHILD"));
            EXPECT_EQ(sub->windowTitle(), QStringLiteral("Update Queue Element"));

            const QList<QAction*> bar = form->menuBar()->actions();
            ASSERT_EQ(bar.size(), 3);
            EXPECT_EQ(bar[0]->text(), QStringLiteral("&File"));
            EXPECT_EQ(bar[1]->text(), QStringLiteral("Browse && Edit"));
            EXPECT_EQ(bar[2]->text(), QStringLiteral("&Window"));
            ASSERT_NE(bar[0]->menu(), nullptr);
            const QList<QAction*> file = bar[0]->menu()->actions();
            // Three entries: the separator counts as an action of its own between the two items.
            ASSERT_EQ(file.size(), 3);
            EXPECT_EQ(file[0]->text(), QStringLiteral("P&rint Setup..."));
            EXPECT_EQ(file[0]->toolTip(), QStringLiteral("Setup Printer"));
            EXPECT_TRUE(file[1]->isSeparator());
            EXPECT_EQ(file[2]->text(), QStringLiteral("E&xit"));

            // This item has no menu under it, so choosing it in the bar has to give an accepted
            // event for the item, on the frame's thread.
            bar[1]->trigger();
            ASSERT_TRUE(frameEvents.waitForEvent(rt::kEventAccepted, frame->numberOf("?ITEM3")));
            EXPECT_EQ(frameEvents.find(rt::kEventAccepted)->thread, frameThread);

            QMenu* windows = bar[2]->menu();
            // The list of windows is made when the menu is about to open, so the signal is sent by
            // hand. That fills the menu without popping it up on the screen.
            emit windows->aboutToShow();
            bool listed = false;
            for (const QAction* a : windows->actions())
                listed = listed || a->text().contains(QStringLiteral("Update Queue Element"));
            EXPECT_TRUE(listed) << "the window menu does not list the child";

            windows->actions().front()->trigger();  // Tile
            // With a single child, tiling gives it the whole area.
            EXPECT_TRUE(waitFor([&] { return sub->geometry() == area->viewport()->rect(); }));

            // The child's close box reaches the child's own thread.
            sub->close();
            EXPECT_TRUE(childEvents.waitForEvent(rt::kEventCloseWindow));
            EXPECT_EQ(childEvents.find(rt::kEventCloseWindow)->thread, childThread);
            // The subwindow goes only after the child's thread has left its loop and closed its
            // window, so this waits for that round trip and not just for the click.
            EXPECT_TRUE(waitFor([&] { return area->subWindowList().isEmpty(); }));
            rt::postToWindow(w, kEventDone);
        });
        rt::runEventLoop(w, [&](const rt::Event& e) {
            frameEvents.record(e);
            return e.number == kEventDone ? rt::LoopAction::Break : rt::LoopAction::Cycle;
        });
        rt::input::closeRequest(childWindow);  // in case the test stopped early
        // The child's thread has to end before the frame is closed below. The request above makes
        // sure that its loop does end, since that loop lets a close request through.
        rt::joinThread(t);
        rt::closeWindow(w);
        return 0;
    });
    EXPECT_NE(childThread, frameThread);
}

TEST(QtMessage, BoxWhoseWindowClosesStillAnswers) {
    std::atomic<int> answer{0};
    Scene scene(rt::WindowBuilder("T$GONE", "Gone").size(100, 40).button("?B", "B").build());
    const auto ownerDef = std::make_shared<const rt::WindowDef>(
        rt::WindowBuilder("T$OWNER", "Owner").size(80, 30).build());
    std::atomic<rt::WindowHandle> owner{0};
    scene.run(
        {},
        [&](Scene& s) {
            ASSERT_TRUE(waitFor([&] { return s.shown(); }));
            rt::postToWindow(s.window(), kEventAsk);
            ASSERT_TRUE(waitFor([&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (qobject_cast<QMessageBox*>(w) && w->isVisible()) return true;
                return false;
            }));
            // The asking thread is held in rt::message, so the owner window is closed from here.
            // Its box goes with it, and the thread must still get an answer.
            rt::closeWindow(owner);  // the box's window goes while the box waits
            if (!waitFor([&] { return answer != 0; })) {
                // The id of the waiting request is not known here, so every likely one is
                // answered. Without that a failure would leave the program's thread waiting and
                // the test would not end.
                ADD_FAILURE() << "the asking thread got no answer";
                for (int id = 1; id < 1000; ++id)
                    rt::input::answer(id, rt::kButtonYes);  // unblock it
            }
        },
        [&](const rt::Event& e) {
            if (e.number != kEventAsk) return;
            // The owner is opened last, just before the question, so that the box belongs to it
            // and not to the scene's own window.
            owner = rt::openWindow(ownerDef);
            answer = rt::message("Still there?", "", rt::kButtonYes | rt::kButtonNo, rt::kButtonNo);
        });
    EXPECT_EQ(answer, rt::kButtonNo) << "the default button answers a box that went";
}

// A procedure's window opened from a click: meanwhile the window under it takes no
// click, key or close, and none of them runs once the procedure's window is gone.
TEST(QtWindowUser, AWindowUnderALaterOneOfItsThreadTakesNoInput) {
    const auto outerDef =
        std::make_shared<const rt::WindowDef>(rt::WindowBuilder("T$OUTER", "Outer")
                                                  .position(0, 0)
                                                  .size(120, 40)
                                                  .button("?PRINT", "&Print")
                                                  .at(4, 4, 50, 14)
                                                  .build());
    const auto innerDef =
        std::make_shared<const rt::WindowDef>(rt::WindowBuilder("T$INNER", "Inner")
                                                  .position(130, 0)
                                                  .size(120, 40)
                                                  .button("?OK", "&OK")
                                                  .at(4, 4, 50, 14)
                                                  .build());
    Recorder outerEvents;
    runQt([&] {
        const rt::WindowHandle outer = rt::openWindow(outerDef);
        onGui([&, outer] {
            QMainWindow* form = nullptr;
            ASSERT_TRUE(waitFor([&] { return (form = formOf("T$OUTER")) && form->isVisible(); }));
            auto* print = controlOf<QPushButton>(form, "?PRINT");
            // The outer window's loop answers this click by opening the inner window and running a
            // second loop inside the handler. Until that loop ends, the outer one cannot take
            // events, and its window must not collect input.
            click(print, print->rect().center());
            QMainWindow* inner = nullptr;
            ASSERT_TRUE(waitFor([&] { return (inner = formOf("T$INNER")) && inner->isVisible(); }));
            ASSERT_TRUE(
                waitFor([&] { return rt::getProperty(outer, 0, rt::prop::kActive) == "0"; }));
            // Clears the first click, which was a proper one, so that any accepted event found
            // later has to come from the blocked input.
            outerEvents.forget();

            // Brought forward by the person, it hands that on to the window over it.
            form->activateWindow();
            EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == inner; }));
            EXPECT_EQ(rt::getProperty(outer, 0, rt::prop::kActive), "0");

            click(print, print->rect().center());
            pressKey(print, Qt::Key_Space);
            // Alt+P is the key of the Print button and is sent to the form, so the keyboard way
            // around the button is tried as well as the click and Space.
            QKeyEvent alt(QEvent::KeyPress, Qt::Key_P, Qt::AltModifier, QStringLiteral("p"));
            QApplication::sendEvent(form, &alt);
            EXPECT_FALSE(form->close()) << "the window closed under the procedure's";
            // Whatever got through would reach the loop once the inner window goes.
            auto* ok = controlOf<QPushButton>(inner, "?OK");
            click(ok, ok->rect().center());
            ASSERT_TRUE(waitFor([&] { return !formOf("T$INNER"); }));
            // That nothing arrives cannot be waited for directly. The steps therefore let the GUI
            // thread handle events for 300 ms after the inner window has gone, which gives a
            // held-back click time to reach the outer loop.
            QElapsedTimer settle;
            settle.start();
            waitFor([&] { return settle.elapsed() > 300; });
            EXPECT_FALSE(outerEvents.find(rt::kEventAccepted)) << "a click ran after the procedure";
            EXPECT_FALSE(outerEvents.find(rt::kEventCloseWindow));

            // Shows that the silence before was due to the other window and not to a button that
            // had stopped working.
            click(print, print->rect().center());
            EXPECT_TRUE(outerEvents.waitForEvent(rt::kEventAccepted)) << "it takes input again";
            rt::postToWindow(outer, kEventDone);
        });
        // Lets the first accepted event open the inner window and no later one, so the last click
        // just gets recorded.
        bool nested = false;
        rt::runEventLoop(outer, [&](const rt::Event& e) {
            // Tested before recording, so the test's own end event does not appear among the outer
            // window's events.
            if (e.number == kEventDone) return rt::LoopAction::Break;
            outerEvents.record(e);
            if (e.number == rt::kEventAccepted && !nested) {
                nested = true;
                const rt::WindowHandle inner = rt::openWindow(innerDef);
                rt::runEventLoop(inner, [](const rt::Event& ie) {
                    return ie.number == rt::kEventAccepted ? rt::LoopAction::Break
                                                           : rt::LoopAction::Continue;
                });
                rt::closeWindow(inner);
            }
            return rt::LoopAction::Cycle;
        });
        rt::closeWindow(outer);
        return 0;
    });
}

// The wait cursor shows over the windows of the thread that asked for it, those it
// opens meanwhile included, and nowhere else; restored, the normal cursor is back.
TEST(QtWindowUser, WaitCursorShowsOverTheAskingThreadsWindowsOnly) {
    // Windows of 100 units at 0, 120 and 240, so they stand side by side without covering one
    // another.
    const auto def = [](const char* label, int x) {
        return std::make_shared<const rt::WindowDef>(
            rt::WindowBuilder(label, label).position(x, 0).size(100, 40).build());
    };
    runQt([&] {
        std::atomic<rt::WindowHandle> other{0};
        // The other thread runs no event loop; it just keeps its window open until this is set.
        // That is enough, since the test looks at the cursor of that window and sends it no input.
        std::atomic<bool> done{false};
        const LONG thread = rt::startThread([&] {
            other = rt::openWindow(def("T$OTHER", 240));
            while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            rt::closeWindow(other);
        });
        const rt::WindowHandle mine = rt::openWindow(def("T$MINE", 0));
        while (!other) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A missing form gives the blank cursor, which is neither of the two shapes expected, so a
        // window that is not there cannot pass as one with the right cursor.
        auto shape = [](const char* label) {
            QMainWindow* form = formOf(label);
            return form ? form->cursor().shape() : Qt::BlankCursor;
        };
        onGuiAndWait(
            [&] { EXPECT_TRUE(waitFor([&] { return formOf("T$MINE") && formOf("T$OTHER"); })); });
        // Set between the opening of two windows, so both rules are tried: the one already open
        // has to change, and the one opened afterwards has to start with the wait cursor.
        rt::setWaitCursor(true);
        const rt::WindowHandle later = rt::openWindow(def("T$LATER", 120));
        onGuiAndWait([&] {
            EXPECT_TRUE(waitFor([&] {
                return shape("T$MINE") == Qt::WaitCursor && shape("T$LATER") == Qt::WaitCursor;
            })) << "the asking thread's windows show no wait cursor";
            // Looked at once the other two show the wait cursor. Checked earlier, it would hold
            // simply because the change had not arrived.
            EXPECT_EQ(shape("T$OTHER"), Qt::ArrowCursor) << "another thread's window waits too";
        });
        rt::setWaitCursor(false);
        onGuiAndWait([&] {
            EXPECT_TRUE(waitFor([&] {
                return shape("T$MINE") == Qt::ArrowCursor && shape("T$LATER") == Qt::ArrowCursor;
            })) << "the normal cursor did not come back";
        });
        // Set here after the last look at the cursors, because the other thread closes its window
        // as soon as it sees it.
        done = true;
        rt::joinThread(thread);
        rt::closeWindow(later);
        rt::closeWindow(mine);
        return 0;
    });
}

// Two windows of two threads, as a window under a later one of its own thread
// hands its activation on (see below).
TEST(QtWindowUser, ActivationGoesBothWays) {
    const auto first = std::make_shared<const rt::WindowDef>(
        rt::WindowBuilder("T$FIRST", "First").size(100, 40).build());
    const auto second = std::make_shared<const rt::WindowDef>(
        rt::WindowBuilder("T$SECOND", "Second").position(120, 0).size(100, 40).build());
    runQt([&] {
        const rt::WindowHandle a = rt::openWindow(first);
        // Carries the second window's handle to this thread and also tells, by being no longer 0,
        // that the window is open. The wait below thus fixes the order of opening: the second
        // window is the newer one and is expected to be active.
        std::atomic<rt::WindowHandle> opened{0};
        const LONG other = rt::startThread([&] {
            const rt::WindowHandle b = rt::openWindow(second);
            opened = b;
            rt::runEventLoop(b, [](const rt::Event& e) {
                return e.number == kEventDone ? rt::LoopAction::Break : rt::LoopAction::Cycle;
            });
            rt::closeWindow(b);
        });
        while (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const rt::WindowHandle b = opened;
        onGui([&, a, b] {
            QMainWindow* formA = nullptr;
            QMainWindow* formB = nullptr;
            ASSERT_TRUE(waitFor([&] {
                formA = formOf("T$FIRST");
                formB = formOf("T$SECOND");
                return formA && formB && QApplication::activeWindow() == formB;
            })) << "the newest window is not the active one";
            // The user brings the first forward: the runtime hears it.
            formA->activateWindow();
            // The first direction, from the screen to the runtime: one window becomes active and
            // the other stops being so, although they belong to different threads.
            EXPECT_TRUE(waitFor([&] { return rt::getProperty(a, 0, rt::prop::kActive) == "1"; }));
            EXPECT_EQ(rt::getProperty(b, 0, rt::prop::kActive), "0");
            // The program activates the second: the display follows.
            rt::setProperty(b, 0, rt::prop::kActive, 1);
            EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == formB; }));
            EXPECT_EQ(rt::getProperty(a, 0, rt::prop::kActive), "0");
            // Each loop ends on its own event, so both windows need one; otherwise the join or the
            // first loop would wait without end.
            rt::postToWindow(b, kEventDone);
            rt::postToWindow(a, kEventDone);
        });
        rt::runEventLoop(a, [](const rt::Event& e) {
            return e.number == kEventDone ? rt::LoopAction::Break : rt::LoopAction::Cycle;
        });
        rt::joinThread(other);
        rt::closeWindow(a);
        return 0;
    });
}

// Closing a frame closes its children first, each on its own thread: the child's
// thread hears the close-down and closes its window, and only then is the frame
// taken down.
TEST(QtMdi, ChildrenCloseBeforeTheirFrameEachOnItsThread) {
    const auto frame = std::make_shared<const rt::WindowDef>(rt::WindowBuilder("T$FRAME2", "Frame")
                                                                 .size(300, 180)
                                                                 .kind(rt::WindowKind::MdiFrame)
                                                                 .build());
    const auto child = std::make_shared<const rt::WindowDef>(rt::WindowBuilder("T$CHILD2", "Child")
                                                                 .size(120, 60)
                                                                 .kind(rt::WindowKind::MdiChild)
                                                                 .build());
    runQt([&] {
        const rt::WindowHandle f = rt::openWindow(frame);
        // Shared between the frame's thread and the child's. They live in the program's function,
        // which joins the child's thread before it returns.
        std::atomic<rt::WindowHandle> opened{0};
        std::atomic<bool> frameOpenAtClose{false};
        std::atomic<LONG> heard{0};
        const LONG other = rt::startThread([&] {
            const rt::WindowHandle c = rt::openWindow(child);
            opened = c;
            rt::runEventLoop(c, [&](const rt::Event& e) {
                // Cycle for everything else, so no other event can end this loop and the child
                // closes for no reason but the close-down.
                if (e.number != rt::kEventCloseDown) return rt::LoopAction::Cycle;
                heard = e.number;
                return rt::LoopAction::Break;
            });
            // Asked after the child's loop has ended and before its window closes, which is the
            // moment when the frame must still be there.
            frameOpenAtClose = rt::isOpen(f);
            rt::closeWindow(c);
        });
        while (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Waits for the child to be shown inside its frame, so that the close below takes down
        // real widgets and not just the runtime's windows. The program's thread stands still until
        // this check is over.
        onGuiAndWait([&] {
            EXPECT_TRUE(waitFor([&] {
                QMainWindow* form = formOf("T$CHILD2");
                return form && form->isVisible() &&
                       qobject_cast<QMdiSubWindow*>(form->parentWidget());
            })) << "the child is not in its frame";
        });
        // Because this call waits for the child's thread, the checks below need no polling: the
        // child's window is closed and both values are set when it returns.
        rt::closeWindow(f);  // returns once the child has closed
        EXPECT_FALSE(rt::isOpen(opened));
        EXPECT_EQ(heard, rt::kEventCloseDown);
        EXPECT_TRUE(frameOpenAtClose) << "the child closed while its frame was still open";
        EXPECT_TRUE(rt::joinThread(other));
        // The widgets go by queued calls, later than the runtime's windows, so their end has to be
        // waited for on the GUI thread.
        onGuiAndWait([&] {
            EXPECT_TRUE(waitFor([&] { return !formOf("T$FRAME2") && !formOf("T$CHILD2"); }))
                << "no child outlives its frame";
        });
        return 0;
    });
}

}  // namespace
