// Veskel in real (offscreen) Qt windows: the frame "List From Queue" with its menu
// bar, and an UpdateTstQueue form that another thread runs, inside the frame's
// area; the person types a row and presses Enter, the row lands in TestQ, and
// closing the frame keeps its place in the program's INI file. The frame is
// grabbed as a picture (kept where VESKEL_SCREENSHOT names a file).
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/program_frame.h"
#include "platform/classes/ini_class.h"
#include "platform/classes/message_sink.h"
#include "platform/classes/window_manager.h"
#include "platform/display/qt/qt_display.h"
#include "platform/display/qt/qt_list_model.h"
#include "platform/display/qt/qt_test_support.h"
#include "platform/files/test_support.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "veskel/procedures.h"
#include "veskel/program.h"

namespace {

using display::testing::onGui;
using display::testing::runQt;
using display::testing::waitFor;

// Finds a window by its object name among all widgets of the application, hidden ones included, so
// callers check isVisible() themselves. Null means no such window exists at this moment; the tests
// poll on that both to wait for a form and to see that it has gone.
QMainWindow* formOf(const char* label) {
    for (QWidget* w : QApplication::allWidgets()) {
        auto* form = qobject_cast<QMainWindow*>(w);
        if (form && form->objectName() == QLatin1String(label)) return form;
    }
    return nullptr;
}

// Sends one key press for each character, with key code 0 and the character as the event's text,
// so the widget inserts it as typed text. sendEvent delivers directly and returns after the widget
// handled the event, which keeps the characters in order.
void typeInto(QWidget* w, const QString& text) {
    w->setFocus();
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

// Sends a whole left click at a point in the widget's own coordinates. The global position is
// derived from it so that both agree. For item views and headers the widget must be the viewport,
// since that is where they take mouse events.
void click(QWidget* w, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QPointF global = w->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                      mods);
    QApplication::sendEvent(w, &press);
    // On the release the left button is the one that changed, but it is no longer held, hence
    // NoButton as the state of the buttons.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton,
                        Qt::NoButton, mods);
    QApplication::sendEvent(w, &release);
}

// Return goes out as a key code without text, unlike the characters of typeInto: here it is the
// key that matters and not an inserted character.
void pressEnter(QWidget* w) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// Distinct colours in a part of a picture: a blank part has one or two.
int colours(const QImage& img, const QRect& r) {
    // A plain list searched linearly is enough, because the count stops at 64. Only every second
    // pixel in each direction is read, so the result is a lower bound: enough to tell a drawn part
    // from a blank one, but not an exact count.
    std::vector<QRgb> seen;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) {
            // A widget's rectangle may reach past the edge of the picture; such points are
            // skipped.
            if (!img.valid(x, y)) continue;
            const QRgb c = img.pixel(x, y);
            if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
            if (seen.size() > 64) return 64;
        }
    return static_cast<int>(seen.size());
}

TEST(VeskelQt, TheFrameHoldsItsMenuAndTheFormOfAnotherThread) {
    files::testing::TempCwd cwd;
    app::CapturingSink sink;
    // Filled while the program runs and read after it ended, when the test opens the INI file by
    // itself.
    std::string iniFile;
    std::atomic<rt::LONG> formThread{0};
    const int rc = runQt([&] {
        // The steps handed to onGui wait for a frame that only ProcessEntry, called after it
        // below, brings up. The call must therefore return before these steps are done; a blocking
        // call here would wait forever.
        onGui([&] {
            QMainWindow* frame = nullptr;
            // Visibility alone is not enough: the later steps count on the four sample rows, so
            // the wait covers the queue as well. With a fifth row already present the form would
            // propose another number than 5.
            ASSERT_TRUE(waitFor([&] {
                frame = formOf("P1$APPFRAME");
                return frame && frame->isVisible() && veskel::TestQ.records() == 4;
            })) << "the frame never came up";
            iniFile = ProgramIni->FileName();
            EXPECT_EQ(frame->windowTitle(), QStringLiteral("List From Queue"));

            // The menu bar: four menus and the item between the first two.
            const QList<QAction*> bar = frame->menuBar()->actions();
            // The size is asserted before the entries are indexed; a shorter bar ends these steps
            // here instead of reading past the list.
            ASSERT_EQ(bar.size(), 5);
            const char* const texts[] = {"&File", "Browse && Edit", "&Edit", "&Window", "&Help"};
            for (int i = 0; i < 5; ++i) EXPECT_EQ(bar[i]->text(), QString::fromUtf8(texts[i]));
            EXPECT_EQ(bar[1]->menu(), nullptr) << "Browse && Edit is an item on the bar";
            EXPECT_EQ(bar[3]->toolTip(), QStringLiteral("Create and Arrange windows"));
            const QList<QAction*> file = bar[0]->menu()->actions();
            ASSERT_EQ(file.size(), 3);
            EXPECT_EQ(file[0]->toolTip(), QStringLiteral("Setup Printer"));
            EXPECT_TRUE(file[1]->isSeparator());
            EXPECT_EQ(file[2]->toolTip(), QStringLiteral("Exit this application"));
            const QList<QAction*> edit = bar[2]->menu()->actions();
            ASSERT_EQ(edit.size(), 3);
            EXPECT_EQ(edit[0]->text(), QStringLiteral("Cu&t"));
            EXPECT_EQ(edit[2]->toolTip(), QStringLiteral("Paste contents of Windows Clipboard"));
            EXPECT_EQ(bar[4]->menu()->actions().size(), 3);

            // A browse's thread asks for a new row.
            formThread = rt::startThread([] {
                // Both the queue's record buffer and GlobalRequest belong to the calling thread,
                // so they have to be prepared inside the new thread; set from the test's thread,
                // they would not reach the form.
                veskel::TestQ.clear();
                rt::GetThreadInstance(GlobalRequest) = app::kInsertRecord;
                veskel::UpdateTstQueue();
            });
            QMdiArea* area = frame->findChild<QMdiArea*>();
            QMainWindow* form = nullptr;
            // The proposed number is the row count plus one, 4 + 1 = 5. Waiting for the text as
            // well as for the window makes sure that the form has filled its entries before
            // anything is typed.
            ASSERT_TRUE(waitFor([&] {
                form = formOf("P19$WINDOW");
                auto* number = form ? form->findChild<QLineEdit*>("?CUS:CUSTOMERNUMBER") : nullptr;
                return number && number->text().trimmed() == QStringLiteral("5") &&
                       form->isVisible();
            })) << "the form did not come up with the number 5";
            // The form is wrapped in an MDI subwindow, so its parent widget is the subwindow; the
            // title and the position in the frame are read from there.
            auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
            ASSERT_NE(sub, nullptr) << "the form is not a child of the frame";
            EXPECT_EQ(sub->mdiArea(), area);
            EXPECT_EQ(sub->windowTitle(), QStringLiteral("Update Queue Element"));
            typeInto(form->findChild<QLineEdit*>("?CUS:FIRSTNAME"), QStringLiteral("Kari"));
            typeInto(form->findChild<QLineEdit*>("?CUS:LASTNAME"), QStringLiteral("Nordmann"));
            auto* phone = form->findChild<QLineEdit*>("?CUS:PHONE");
            typeInto(phone, QStringLiteral("555-0000"));

            // Taken after the typing and before Enter, while the form is still open, so that it
            // shows in the picture.
            const QImage shot = frame->grab().toImage();
            // The first save goes to a temporary folder and checks that the picture can be written
            // at all; a lasting copy is made only when the environment variable names a file.
            QTemporaryDir dir;
            ASSERT_TRUE(shot.save(dir.filePath(QStringLiteral("veskel.png")), "PNG"));
            if (const char* keep = std::getenv("VESKEL_SCREENSHOT")) {
                EXPECT_TRUE(shot.save(QString::fromUtf8(keep), "PNG"));
            }
            // The picture has the frame's coordinates, so the subwindow's corner is mapped to the
            // frame before its pixels are counted.
            const QRect inFrame(sub->mapTo(frame, QPoint(0, 0)), sub->size());
            EXPECT_GT(colours(shot, inFrame), 4) << "the form is not drawn inside the frame";
            EXPECT_GT(colours(shot, frame->menuBar()->geometry()), 2) << "no menu bar drawn";

            pressEnter(phone);  // completes the phone, then OK is the default button
            // The form's thread stores the row, so the test waits for the count, then for the
            // window to go, and then joins the thread. Only after the join is the form's procedure
            // known to be finished.
            EXPECT_TRUE(waitFor([&] { return veskel::TestQ.records() == 5; }))
                << "the row was not added";
            EXPECT_TRUE(waitFor([&] { return formOf("P19$WINDOW") == nullptr; }));
            ASSERT_TRUE(rt::joinThread(formThread));
            // Loads row 5 into the buffer of the thread running these steps. The form's own buffer
            // belongs to its ended thread, so this reads what was really stored in the queue.
            veskel::TestQ.get(5);
            EXPECT_EQ(veskel::TestQ.buffer().CUSTOMERNUMBER, 5);
            EXPECT_EQ(veskel::TestQ.buffer().FIRSTNAME.str(), "Kari");
            EXPECT_EQ(veskel::TestQ.buffer().LASTNAME.str(), "Nordmann");
            EXPECT_EQ(veskel::TestQ.buffer().PHONE.str(), "555-0000");

            frame->close();  // asks the runtime; Main ends and so does the program
        });
        return frame::ProcessEntry();
    });
    // By now ProcessEntry has returned, so the places saved while the windows closed can be read
    // back from the INI file.
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(sink.messages().empty());
    ASSERT_FALSE(iniFile.empty());
    app::IniClass reader;
    reader.Init(iniFile);
    for (const char* key : {"XPos", "YPos", "Width", "Height"})
        EXPECT_NE(reader.TryFetch("Main", key), "") << key;
    EXPECT_NE(reader.TryFetch("UpdateTstQueue", "Width"), "");
}

// The browse in the frame, sorted by real header clicks: a plain click on Last Name,
// a Ctrl-click on Customer Number; the rows and headers follow, the picture of the
// frame shows the sorted list (kept where VESKEL_BROWSE_SCREENSHOT names a file),
// a double-click on a row opens the form, and closing the frame closes the browse
// first, which keeps its place in the INI file.
TEST(VeskelQt, ABrowseInTheFrameSortsByHeaderClicks) {
    files::testing::TempCwd cwd;
    app::CapturingSink sink;
    std::string iniFile;
    const int rc = runQt([&] {
        onGui([&] {
            // Declared outside the waiting lambda, which looks the window up again on each try and
            // leaves the last result here for the steps that follow.
            QMainWindow* frame = nullptr;
            ASSERT_TRUE(waitFor([&] {
                frame = formOf("P1$APPFRAME");
                return frame && frame->isVisible() && veskel::TestQ.records() == 4;
            })) << "the frame never came up";
            iniFile = ProgramIni->FileName();
            // Entry 1 of the bar has no menu under it, so triggering the action itself starts the
            // browse.
            frame->menuBar()->actions()[1]->trigger();  // "Browse && Edit"

            QMainWindow* browse = nullptr;
            display::ListControl* list = nullptr;
            // The list is looked up only once the window exists, and its model must hold all four
            // rows: sorting a list still being filled would make the checks on the first and last
            // row depend on timing.
            ASSERT_TRUE(waitFor([&] {
                browse = formOf("P11$WINDOW");
                list = browse ? browse->findChild<display::ListControl*>("?LIST1") : nullptr;
                return list && browse->isVisible() && list->listModel()->total() == 4;
            })) << "the browse did not come up with four rows";
            auto* sub = qobject_cast<QMdiSubWindow*>(browse->parentWidget());
            ASSERT_NE(sub, nullptr) << "the browse is not a child of the frame";
            EXPECT_EQ(sub->windowTitle(), QStringLiteral("Browse Customer Queue"));
            auto* fullName = browse->findChild<QLineEdit*>("?FULLNAME");
            ASSERT_NE(fullName, nullptr);
            // The field follows the selected row; before any click that is the first sample row,
            // Ann Dahl.
            EXPECT_TRUE(waitFor([&] { return fullName->text().trimmed() == "Ann Dahl"; }));

            const display::ListModel* m = list->listModel();
            QHeaderView* header = list->horizontalHeader();
            // Clicks the middle of a column's header, clear of the section borders where a drag
            // would resize the column. The positions are relative to the header's viewport, so the
            // events go to the viewport.
            auto clickHeader = [&](int section, Qt::KeyboardModifiers mods) {
                click(header->viewport(),
                      {header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                       header->height() / 2},
                      mods);
            };
            auto headerText = [&](int section) {
                return m->headerData(section, Qt::Horizontal).toString();
            };
            auto cell = [&](int row, int column) {
                return m->data(m->index(row, column)).toString().trimmed();
            };
            // Column 2 is Last Name. Ascending order puts Bakken in row 0 and Strand in row 3, and
            // the header gets the mark [+].
            clickHeader(2, Qt::NoModifier);
            EXPECT_TRUE(waitFor([&] {
                return headerText(2) == "Last Name[+]" && cell(0, 2) == "Bakken" &&
                       cell(3, 2) == "Strand";
            })) << "a click on Last Name did not sort by it";
            // With Ctrl the column joins the sort as a further key instead of replacing the first.
            // The marks then carry the key's rank: [+] on Last Name becomes [+1], and Customer
            // Number gets [+2].
            clickHeader(0, Qt::ControlModifier);
            EXPECT_TRUE(waitFor([&] {
                return headerText(2) == "Last Name[+1]" && headerText(0) == "Customer Number[+2]";
            })) << "a Ctrl-click did not add Customer Number as key 2";
            EXPECT_EQ(headerText(1), QStringLiteral("First Name"));
            // By last name the rows are Bakken 4, Dahl 1, Hauge 2 and Strand 3, so row 1 shows
            // customer number 1. The second key changes nothing here, as no two last names are
            // equal.
            EXPECT_EQ(cell(1, 0), QStringLiteral("1")) << "Dahl, second by last name";

            const QImage shot = frame->grab().toImage();
            QTemporaryDir dir;
            ASSERT_TRUE(shot.save(dir.filePath(QStringLiteral("browse.png")), "PNG"));
            if (const char* keep = std::getenv("VESKEL_BROWSE_SCREENSHOT")) {
                EXPECT_TRUE(shot.save(QString::fromUtf8(keep), "PNG"));
            }
            const QRect listIn(list->mapTo(frame, QPoint(0, 0)), list->size());
            EXPECT_GT(colours(shot, listIn), 4) << "the list is not drawn inside the frame";

            // A double-click on the third row shown (Hauge) is Change for it.
            const QPoint at = list->visualRect(m->index(2, 1)).center();
            // A whole click precedes the double-click event, as it does with a real mouse, where
            // the first click of the pair arrives as an ordinary press and release.
            click(list->viewport(), at);
            QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at),
                              list->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &twice);
            QMainWindow* form = nullptr;
            ASSERT_TRUE(waitFor([&] {
                form = formOf("P19$WINDOW");
                auto* last = form ? form->findChild<QLineEdit*>("?CUS:LASTNAME") : nullptr;
                return last && last->text().trimmed() == "Hauge" && form->isVisible();
            })) << "the double-click did not open the form on the row";
            // The frame's browse has moved its selection along with the click: the full name
            // changes from the first row's to Hauge's.
            EXPECT_TRUE(waitFor([&] { return fullName->text().trimmed() == "Eira Hauge"; }));

            frame->close();  // the form and the browse close first, then the frame
        });
        return frame::ProcessEntry();
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(sink.messages().empty());
    ASSERT_FALSE(iniFile.empty());
    app::IniClass reader;
    reader.Init(iniFile);
    EXPECT_NE(reader.TryFetch("ListTestQ", "Width"), "") << "the browse saved its place";
    EXPECT_NE(reader.TryFetch("Main", "Width"), "");
}

}  // namespace
