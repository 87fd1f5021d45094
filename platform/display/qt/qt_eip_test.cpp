// The edit-in-place scene (eip_test_scene.h) on the Qt display, offscreen: keys
// alone insert a row, Esc leaves the queue as it was, a change rewrites only the
// edited row; and a screenshot of the operator drop list open over its cell.
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/classes/eip_test_scene.h"
#include "platform/display/qt/qt_list_model.h"
#include "platform/display/qt/qt_test_support.h"
#include "platform/runtime/events.h"

namespace {

using display::testing::onGui;
using display::testing::runQt;
using display::testing::waitFor;

// Drives the form with synthetic key and mouse events on the GUI thread while the program's own
// code runs beside it in the same runQt call. Each test queues a closure with onGui and then
// enters the program's body, so the closure first waits until the window shows. After each key the
// helpers settle, because the program's answer reaches the widgets only later. Results are checked
// in the widgets or the list model, and in a journal the program fills and the closure reads. A
// close request at the end of the closure lets the program's loop finish.
QMainWindow* form() {
    for (QWidget* w : QApplication::allWidgets()) {
        auto* f = qobject_cast<QMainWindow*>(w);
        if (f && f->objectName() == QLatin1String("EIP$WINDOW")) return f;
    }
    return nullptr;
}

// Lets the program take what was sent and the display show what came back.
void settle() {
    // One answer can set off another exchange between display and program, hence several rounds.
    // The condition given to waitFor is never true, so it runs for its full 30 ms; the wait for
    // the idle program is limited to 5 seconds a round.
    for (int i = 0; i < 3; ++i) {
        rt::waitIdle(std::chrono::seconds(5));
        waitFor([] { return false; }, std::chrono::milliseconds(30));
    }
}

// Sends press and release straight to `w`, wherever the focus is, then settles, so the caller can
// read the result at once. A null widget fails the test, but the assertion leaves only this helper
// and the caller goes on.
void key(QWidget* w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier, QString text = {}) {
    ASSERT_TRUE(w);
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods, text);
    QApplication::sendEvent(w, &release);
    settle();
}

// Asks the form for its own focus widget, which does not depend on the form being the active
// window. Looked up afresh for each key, because the focus moves from editor to editor.
QWidget* focused() {
    return form() ? form()->focusWidget() : nullptr;
}

// A key on whatever has the focus.
void press(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    key(focused(), k, mods);
}

// Chooses the row showing `text` in the focused drop list, with the keyboard.
void choose(const char* text) {
    auto* drop = qobject_cast<display::DropListControl*>(focused());
    ASSERT_TRUE(drop) << "no drop list has the focus for " << text;
    drop->showPopup();
    settle();
    // findText gives -1 when no item matches, which the next check turns into a failure naming the
    // text.
    const int row = drop->findText(QString::fromUtf8(text));
    ASSERT_GE(row, 0) << text;
    // This only moves the highlight in the open popup. The Return sent to the view, not to the
    // drop list, is what makes the choice and closes the popup.
    drop->view()->setCurrentIndex(drop->model()->index(row, 0));
    key(drop->view(), Qt::Key_Return);
}

void type(const char* text) {
    auto* e = qobject_cast<QLineEdit*>(focused());
    ASSERT_TRUE(e) << "no entry has the focus";
    // Selects what the entry holds, so the first character typed replaces it: "Bonn" over "Ber"
    // gives "Bonn", not "BerBonn". Each byte is then sent as one character, which suits the ASCII
    // texts used here.
    key(e, Qt::Key_A, Qt::ControlModifier);
    for (const char* c = text; *c; ++c) key(e, 0, Qt::NoModifier, QString(QChar(*c)));
}

// Reads the display text of each cell through the list's model, as rows of columns, so rows
// scrolled out of sight count too.
std::vector<std::vector<std::string>> cells(display::ListControl* list) {
    std::vector<std::vector<std::string>> out;
    const QAbstractItemModel* m = list->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < m->columnCount(); ++c)
            row.push_back(m->data(m->index(r, c)).toString().toStdString());
        out.push_back(row);
    }
    return out;
}

TEST(QtEip, KeysInsertEscKeepsTheQueueAChangeRewritesOneRow) {
    display::Journal journal;
    eiptest::Scene scene(journal, {});
    const int result = runQt([&] {
        onGui([&] {
            display::ListControl* list = nullptr;
            ASSERT_TRUE(waitFor([&] {
                // The form may not exist yet, so both lookups are repeated until the list is
                // there, the form is visible and the program has journalled "ready".
                list = form() ? form()->findChild<display::ListControl*>("?LIST") : nullptr;
                return list && form()->isVisible() && journal.has("ready");
            }));
            list->setFocus();
            settle();

            // Insert: the four editors over row 1, the first drop list focused.
            key(list, Qt::Key_Insert);
            ASSERT_TRUE(qobject_cast<display::DropListControl*>(focused()));
            choose("City");
            // Return moves on to the next column, so the focus is now on the operator editor.
            press(Qt::Key_Return);

            // The operator drop list, open over its cell: the screenshot.
            auto* ops = qobject_cast<display::DropListControl*>(focused());
            ASSERT_TRUE(ops);
            ops->showPopup();
            settle();
            QWidget* popup = ops->view()->window();
            ASSERT_TRUE(popup->isVisible());
            // The queue was empty before the insert, so the new row is model row 0; column 1 holds
            // the operator.
            const QRect cell = list->visualRect(list->model()->index(0, 1));
            // The cell's rectangle is relative to the list's viewport and the drop list has its
            // own parent, so both corners are mapped to the form before they are compared.
            const QPoint cellAt = list->viewport()->mapTo(form(), cell.topLeft());
            const QPoint comboAt = ops->mapTo(form(), QPoint(0, 0));
            EXPECT_EQ(comboAt, cellAt) << "the drop list is not over its cell";
            EXPECT_EQ(ops->width(), cell.width());
            QImage shot = form()->grab().toImage();
            {
                // The popup is a top-level window of its own and is missing from the form's grab,
                // so its picture is painted in at its place relative to the form.
                QPainter p(&shot);
                p.drawPixmap(form()->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))),
                             popup->grab());
            }
            ASSERT_TRUE(shot.save(QStringLiteral("eip_drop_list_open.png"), "PNG"));
            EXPECT_EQ(ops->view()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
            EXPECT_EQ(ops->model()->rowCount(), 3);
            EXPECT_EQ(ops->itemText(0), QStringLiteral("Begins With"));
            EXPECT_EQ(ops->itemText(2), QStringLiteral("Not Equal"));
            const QRect popupIn(form()->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))),
                                popup->size());
            // Two pixels of tolerance sideways. Vertically the popup only must not end above the
            // top of the cell.
            EXPECT_LE(std::abs(popupIn.left() - cellAt.x()), 2) << "the list opens beside its cell";
            EXPECT_GE(popupIn.bottom(), cellAt.y());
            // Closed again because choose() opens the popup itself.
            ops->hidePopup();
            settle();

            choose("Begins With");
            press(Qt::Key_Tab);
            type("Ber");
            press(Qt::Key_Tab);
            auto* conns = qobject_cast<display::DropListControl*>(focused());
            ASSERT_TRUE(conns);
            EXPECT_EQ(conns->view()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            choose("AND");
            press(Qt::Key_Return);
            // The row is written by the program, so its journal entry is awaited before the cells
            // are compared.
            ASSERT_TRUE(waitFor([&] { return journal.has("insert 1"); }));
            settle();
            EXPECT_EQ(
                cells(list),
                (std::vector<std::vector<std::string>>{{"City", "Begins With", "Ber", "AND"}}));

            // Esc on an inserted row.
            list->setFocus();
            key(list, Qt::Key_Insert);
            choose("Age");
            press(Qt::Key_Escape);
            ASSERT_TRUE(waitFor([&] { return journal.has("insert 2"); }));
            settle();
            // The abandoned insert is journalled as well, so the row count is what shows that the
            // "Age" row did not stay.
            EXPECT_EQ(cells(list).size(), 1u);

            // A second row, then a change of the first rewrites only it.
            list->setFocus();
            // Return and Tab pass the first two editors untouched and "2" goes into the third,
            // which gives the second row expected below: "", "", "2", "DONE".
            key(list, Qt::Key_Insert);
            press(Qt::Key_Return);
            press(Qt::Key_Tab);
            type("2");
            press(Qt::Key_Return);
            settle();
            const QRect first = list->visualRect(list->model()->index(0, 0));
            // An item view takes its mouse events on the viewport, so the position is in viewport
            // coordinates and the event is sent there.
            QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(first.center()),
                            list->viewport()->mapToGlobal(QPointF(first.center())), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &dbl);
            settle();
            // Return and Tab pass over "City" and "Begins With" without changing them, so only the
            // third column should differ afterwards.
            press(Qt::Key_Return);
            press(Qt::Key_Tab);
            type("Bonn");
            press(Qt::Key_Return);
            ASSERT_TRUE(waitFor([&] { return journal.has("change 1"); }));
            settle();
            EXPECT_EQ(cells(list),
                      (std::vector<std::vector<std::string>>{{"City", "Begins With", "Bonn", "AND"},
                                                             {"", "", "2", "DONE"}}));
            // The run's editors are gone from the screen.
            for (QWidget* w : form()->findChildren<display::DropListControl*>())
                EXPECT_FALSE(w->isVisible());
            for (QWidget* w : form()->findChildren<QLineEdit*>()) EXPECT_FALSE(w->isVisible());
            // Without this request scene.body() would not return, and runQt would have no result
            // to give.
            rt::input::closeRequest(scene.window());
        });
        scene.body();
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(journal.has("ended"));
}

// An alerted key goes to the runtime and not to the widget: an alerted Tab leaves
// the focus where it is. A key nothing alerts keeps the widget's own behaviour.
TEST(QtAlertedKeys, GoToTheRuntimeInsteadOfTheWidget) {
    display::Journal journal;
    rt::FixedString<10> a, b;
    auto def = std::make_shared<const rt::WindowDef>(rt::WindowBuilder("KEYS$WINDOW", "Keys")
                                                         .size(200, 60)
                                                         .entry("?A", "@s10")
                                                         .at(8, 8, 80, 10)
                                                         .alert(rt::kKeyTab)
                                                         .alert(rt::kKeyDelete)
                                                         .entry("?B", "@s10")
                                                         .at(8, 24, 80, 10)
                                                         .button("?C", "C")
                                                         .at(100, 24, 40, 14)
                                                         .build());
    const int result = runQt([&] {
        const rt::WindowHandle w = rt::openWindow(def, rt::Bindings().use(1, a).use(2, b));
        onGui([&, w] {
            QMainWindow* f = nullptr;
            QLineEdit *ea = nullptr, *eb = nullptr;
            ASSERT_TRUE(waitFor([&] {
                for (QWidget* x : QApplication::allWidgets())
                    if (x->objectName() == QLatin1String("KEYS$WINDOW"))
                        f = qobject_cast<QMainWindow*>(x);
                ea = f ? f->findChild<QLineEdit*>("?A") : nullptr;
                eb = f ? f->findChild<QLineEdit*>("?B") : nullptr;
                return ea && eb && f->isVisible();
            }));
            ea->setFocus();
            // Typed but not yet accepted when the Tab arrives, so the test can also see that
            // pending text is taken along with an alerted key.
            key(ea, 0, Qt::NoModifier, QStringLiteral("x"));
            key(ea, Qt::Key_Tab);
            // Journal lines read event number, control number, key code: here the Tab, key code 9,
            // alerted on control 1, the entry ?A.
            EXPECT_TRUE(journal.await("15 1 9"));
            EXPECT_EQ(f->focusWidget(), ea) << "an alerted Tab moved the focus";
            EXPECT_TRUE(journal.has("1 1 0")) << "the typed text was not taken first";
            key(ea, Qt::Key_Delete);
            EXPECT_TRUE(journal.await("15 1 46"));
            EXPECT_EQ(ea->text(), QStringLiteral("x"));
            eb->setFocus();
            key(eb, Qt::Key_Tab);
            // The alerts were given to ?A alone, so here Tab moves the focus as usual and no line
            // for control 2 with key code 9 appears.
            EXPECT_NE(f->focusWidget(), eb) << "a Tab nothing alerts stays the widget's";
            EXPECT_FALSE(journal.has("15 2 9"));
            rt::input::closeRequest(w);
        });
        // The handler asks to continue after each event, so the loop ends through the close
        // request sent by the closure.
        rt::runEventLoop(w, [&](const rt::Event& e) {
            journal.add(std::to_string(e.number) + " " + std::to_string(e.control) + " " +
                        std::to_string(e.keyCode));
            return rt::LoopAction::Continue;
        });
        rt::closeWindow(w);
        return 0;
    });
    EXPECT_EQ(result, 0);
    // The text typed into ?A reached the variable bound to it.
    EXPECT_EQ(a, rt::FixedString<10>("x"));
}

}  // namespace
