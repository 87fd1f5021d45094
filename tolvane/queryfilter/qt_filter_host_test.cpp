// The filter list's host window (filter_host_scene.h) on the Qt display, offscreen,
// used as a person would: rows made by double-click, picks and typing, a row
// inserted and deleted, a value dragged from the value list and deleted, the filter
// saved through "Query Name", the rows deleted and the query loaded through "Query
// List"; the filter is the same afterwards. A screenshot shows a row being edited.
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/display/qt/qt_list_model.h"
#include "platform/display/qt/qt_test_support.h"
#include "platform/files/test_support.h"
#include "platform/runtime/events.h"
#include "platform/runtime/text.h"
#include "tolvane/queryfilter/filter_host_scene.h"

namespace {

using display::testing::onGui;
using display::testing::runQt;
using display::testing::waitFor;
using Cells = std::vector<std::vector<std::string>>;

QMainWindow* window(const char* label) {
    for (QWidget* w : QApplication::allWidgets()) {
        auto* f = qobject_cast<QMainWindow*>(w);
        if (f && f->objectName() == QLatin1String(label) && f->isVisible()) return f;
    }
    return nullptr;
}
QMainWindow* host() {
    return window("FILTERHOST$WINDOW");
}

// Lets the program take what was sent and the display show what came back.
void settle() {
    for (int i = 0; i < 3; ++i) {
        rt::waitIdle(std::chrono::seconds(5));
        waitFor([] { return false; }, std::chrono::milliseconds(30));
    }
}

void key(QWidget* w, int k, QString text = {}) {
    ASSERT_TRUE(w);
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
    settle();
}

QWidget* focused() {
    return host() ? host()->focusWidget() : nullptr;
}

void press(int k) {
    key(focused(), k);
}

// Chooses the row showing `text` in the focused drop list, with the keyboard.
void choose(const char* text) {
    auto* drop = qobject_cast<display::DropListControl*>(focused());
    ASSERT_TRUE(drop) << "no drop list has the focus for " << text;
    drop->showPopup();
    settle();
    const int row = drop->findText(QString::fromUtf8(text));
    ASSERT_GE(row, 0) << text;
    drop->view()->setCurrentIndex(drop->model()->index(row, 0));
    key(drop->view(), Qt::Key_Return);
}

void typeInto(QLineEdit* e, const char* text) {
    ASSERT_TRUE(e);
    e->setFocus();
    e->selectAll();
    for (const char* c = text; *c; ++c) key(e, 0, QString(QChar(*c)));
}

void type(const char* text) {
    typeInto(qobject_cast<QLineEdit*>(focused()), text);
}

// Column, operator, value and connector of the row in edit, as a person fills them.
void fill(const char* column, const char* op, const char* value, const char* conn) {
    choose(column);
    press(Qt::Key_Return);
    choose(op);
    press(Qt::Key_Return);
    type(value);
    press(Qt::Key_Tab);
    choose(conn);
    press(Qt::Key_Return);
}

void mouse(QAbstractItemView* list, int row, QEvent::Type type) {
    const QRect r = row >= 0 ? list->visualRect(list->model()->index(row, 0))
                             : QRect(QPoint(10, list->viewport()->height() - 10), QSize(1, 1));
    QMouseEvent e(type, QPointF(r.center()), list->viewport()->mapToGlobal(QPointF(r.center())),
                  Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &e);
}
void click(QAbstractItemView* list, int row) {
    mouse(list, row, QEvent::MouseButtonPress);
    mouse(list, row, QEvent::MouseButtonRelease);
    settle();
}
void doubleClick(QAbstractItemView* list, int row) {
    click(list, row);
    mouse(list, row, QEvent::MouseButtonDblClick);
    mouse(list, row, QEvent::MouseButtonRelease);
    settle();
}
void deleteRow(display::ListControl* list, int row) {
    click(list, row);
    key(list, Qt::Key_Delete);
}

// A mouse click on a button: the focus goes to it first, as with a person's click.
void clickButton(QPushButton* b) {
    ASSERT_TRUE(b);
    const QPointF at(b->width() / 2.0, b->height() / 2.0);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, at, b->mapToGlobal(at), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(b, &e);
    }
    settle();
}

Cells cells(QAbstractItemView* list) {
    Cells out;
    const QAbstractItemModel* m = list->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < m->columnCount(); ++c)
            row.push_back(m->data(m->index(r, c)).toString().toStdString());
        out.push_back(row);
    }
    return out;
}

// Drags the text of row `row` of ?VALUES onto ?FILTER.
void dragValue(display::ListControl* values, display::ListControl* filter, int row) {
    QMimeData data;
    data.setText(values->model()->data(values->model()->index(row, 0)).toString());
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(filter->viewport(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(filter->viewport(), &drop);
    settle();
}

TEST(QtFilterHost, APersonEditsSavesAndLoadsAFilter) {
    files::testing::TempDir dir;
    display::Journal journal;
    filterhost::Knobs knobs;
    knobs.iniFile = (dir.path() / "Host.INI").string();
    filterhost::Scene scene(journal, knobs);
    const Cells two = {{"Name", "Begins With", "smi", "AND"}, {"Num", "Between", "1,5", "DONE"}};
    const auto steps = [&] {
        display::ListControl *list = nullptr, *values = nullptr;
        ASSERT_TRUE(waitFor([&] {
            list = host() ? host()->findChild<display::ListControl*>("?FILTER") : nullptr;
            values = host() ? host()->findChild<display::ListControl*>("?VALUES") : nullptr;
            return list && values && journal.has("ready");
        }));
        list->setFocus();
        settle();

        // A double-click on the empty list: rows until one is DONE.
        doubleClick(list, -1);
        ASSERT_TRUE(qobject_cast<display::DropListControl*>(focused()));
        fill("Name", "Begins With", "smi", "AND");
        fill("Num", "Between", "1,5", "DONE");
        EXPECT_EQ(cells(list), two);

        // Insert a row: the screenshot while its value is typed.
        key(list, Qt::Key_Insert);
        choose("City");
        press(Qt::Key_Return);
        choose("Contains");
        press(Qt::Key_Return);
        type("e");
        ASSERT_TRUE(
            host()->grab().toImage().save(QStringLiteral("filter_host_row_edited.png"), "PNG"));
        press(Qt::Key_Tab);
        choose("DONE");
        press(Qt::Key_Return);
        EXPECT_EQ(cells(list).size(), 3u);
        EXPECT_EQ(cells(list)[1][3], "AND");
        deleteRow(list, 2);
        EXPECT_EQ(cells(list), two);

        dragValue(values, list, 0);
        EXPECT_EQ(cells(list).at(2), (std::vector<std::string>{"Name", "Equal", "Smith", "DONE"}));
        deleteRow(list, 2);
        ASSERT_EQ(cells(list), two);
        const std::string before = scene.filter->IFilter->GetFilter();
        EXPECT_FALSE(rt::clip(before).empty());

        // Saved through "Query Name".
        clickButton(host()->findChild<QPushButton*>("?SAVE"));
        QMainWindow* ask = nullptr;
        ASSERT_TRUE(waitFor([&] { return (ask = window("P16$WINDOW")) != nullptr; }));
        settle();
        auto* entry = ask->findChild<QLineEdit*>("?SQUERY");
        typeInto(entry, "Q1");
        key(entry, Qt::Key_Return);  // the name is taken; Enter may also press Ok
        if (QMainWindow* still = window("P16$WINDOW"))
            clickButton(still->findChild<QPushButton*>("?BTNOK"));
        ASSERT_TRUE(waitFor([&] { return journal.has("saved"); }));
        settle();
        EXPECT_EQ(scene.filter->CurrentQuery.str(), "Q1");
        std::ifstream in(dir.path() / "Host.INI");
        const std::string file{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(file,
                  "[APP_BROWSE_QUERIES]\nENTRIES=1\nENTRY_1=Q1\n\n"
                  "[APP_BROWSE_Q1]\nEntries=2\nENTRY_1=Name,Begins With,smi,AND\n"
                  "ENTRY_2=Num,Between,[1,5],DONE\n");

        deleteRow(list, 0);
        deleteRow(list, 0);
        ASSERT_TRUE(cells(list).empty());

        // Loaded through "Query List" by a double-click.
        clickButton(host()->findChild<QPushButton*>("?LOAD"));
        QMainWindow* pick = nullptr;
        ASSERT_TRUE(waitFor([&] { return (pick = window("P20$WINDOW")) != nullptr; }));
        settle();
        auto* names = pick->findChild<display::ListControl*>("?LIST1");
        ASSERT_TRUE(names);
        ASSERT_EQ(cells(names), (Cells{{"Q1"}}));
        doubleClick(names, 0);
        ASSERT_TRUE(waitFor([&] { return journal.has("loaded"); }));
        settle();
        EXPECT_EQ(cells(list), two);
        EXPECT_EQ(scene.filter->IFilter->GetFilter(), before);
    };
    const int result = runQt([&] {
        onGui([&] {
            steps();
            // Also after a failed step, so that the program ends.
            rt::input::closeRequest(scene.window());
        });
        scene.body();
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(journal.has("ended"));
}

}  // namespace
