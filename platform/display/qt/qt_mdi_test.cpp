// An MDI frame in real (offscreen) Qt windows with children of other threads: the
// Edit menu's cut, copy and paste on the focused entry and the clipboard, the
// Window menu's tile, cascade and arranged icons, and what the display shows by
// itself for printer set-up and help. Each action with nothing to act on does
// nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/qt/qt_display.h"
#include "platform/display/qt/qt_test_support.h"
#include "platform/runtime/display.h"
#include "platform/runtime/events.h"
#include "platform/runtime/report.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "platform/runtime/window_def.h"

namespace {

using display::testing::onGui;
using display::testing::runQt;
using display::testing::waitFor;
using rt::LONG;
using rt::StdAction;

// The number the tests post to end a window's event loop; every loop in MdiScene breaks on it and
// cycles on everything else.
constexpr LONG kEventDone = 0x500;

// The tests find menu entries by these exact texts, ampersands and dots included, so a changed
// text must be changed in the trigger calls too.
std::shared_ptr<const rt::WindowDef> frameDef() {
    return std::make_shared<const rt::WindowDef>(rt::WindowBuilder("M$FRAME", "Frame")
                                                     .size(320, 200)
                                                     .kind(rt::WindowKind::MdiFrame)
                                                     .menubar()
                                                     .menu("?FILEMENU", "&File")
                                                     .item("?PRINTSETUP", "P&rint Setup...")
                                                     .action(StdAction::PrintSetup)
                                                     .endMenu()
                                                     .menu("?EDITMENU", "&Edit")
                                                     .item("?CUT", "Cu&t")
                                                     .action(StdAction::Cut)
                                                     .item("?COPY", "&Copy")
                                                     .action(StdAction::Copy)
                                                     .item("?PASTE", "&Paste")
                                                     .action(StdAction::Paste)
                                                     .endMenu()
                                                     .menu("?MENU1", "&Window")
                                                     .action(StdAction::WindowList)
                                                     .item("?TILE", "T&ile")
                                                     .action(StdAction::Tile)
                                                     .item("?CASCADE", "&Cascade")
                                                     .action(StdAction::Cascade)
                                                     .item("?ARRANGE", "&Arrange Icons")
                                                     .action(StdAction::ArrangeIcons)
                                                     .endMenu()
                                                     .menu("?MENU2", "&Help")
                                                     .item("?HELPINDEX", "&Contents")
                                                     .action(StdAction::HelpIndex)
                                                     .item("?HELPSEARCH", "&Search for Help On...")
                                                     .action(StdAction::HelpSearch)
                                                     .item("?HELPONHELP", "&How to Use Help")
                                                     .action(StdAction::HelpOnHelp)
                                                     .endMenu()
                                                     .build());
}

// A child: 1 an entry, 2 a button.
std::shared_ptr<const rt::WindowDef> childDef(std::string label, std::string title) {
    // The entry comes first and so is control 1, the number MdiScene::value() reads. Its picture
    // s20 has the length of the FixedString<20> bound to it.
    return std::make_shared<const rt::WindowDef>(rt::WindowBuilder(std::move(label), title)
                                                     .size(120, 50)
                                                     .kind(rt::WindowKind::MdiChild)
                                                     .entry("?NAME", "s20")
                                                     .at(4, 4, 80, 10)
                                                     .button("?GO", "&Go")
                                                     .at(4, 20, 40, 14)
                                                     .build());
}

// Goes through all widgets, not just top-level ones, because a child's form sits inside the frame.
// Null means the window is not there, which run() relies on while it waits for windows to appear.
QMainWindow* formOf(const QString& label) {
    for (QWidget* w : QApplication::allWidgets()) {
        auto* form = qobject_cast<QMainWindow*>(w);
        if (form && form->objectName() == label) return form;
    }
    return nullptr;
}

// The item `text` of the bar menu `menu` of a form.
QAction* menuItem(QMainWindow* form, const QString& menu, const QString& text) {
    for (QAction* m : form->menuBar()->actions()) {
        // Compares the whole text with its ampersand, and passes over bar entries that have no
        // menu under them.
        if (m->text() != menu || !m->menu()) continue;
        for (QAction* a : m->menu()->actions())
            if (a->text() == text) return a;
    }
    return nullptr;
}

// A frame on the program's thread and one child per name, each on a thread of its
// own with its entry bound to its own variable. The steps run on the GUI thread
// once all are shown; then every loop ends.
class MdiScene {
public:
    explicit MdiScene(std::vector<std::string> children) : names_(std::move(children)) {
        // Sized once, before any thread starts: each child's entry is bound to its element, and a
        // later resize would move the variables away under the running threads.
        values_.resize(names_.size());
        for (std::size_t i = 0; i < names_.size(); ++i) values_[i] = names_[i];
        // Atomics can be neither copied nor moved, so the vector cannot be resized; a new one of
        // the right length takes its place.
        windows_ = std::vector<std::atomic<rt::WindowHandle>>(names_.size());
    }

    // The program's thread opens the frame, starts the children, hands the steps to the GUI thread
    // and then serves the frame's own loop, so that the windows can answer while the steps run. It
    // returns after all loops have ended.
    void run(std::function<void(MdiScene&)> steps) {
        runQt([&] {
            frame_ = rt::openWindow(frameDef());
            std::vector<LONG> threads;
            for (std::size_t i = 0; i < names_.size(); ++i) {
                // The index is captured by value because the loop goes on while the thread starts.
                // Capturing this holds because the threads are joined before run() ends.
                threads.push_back(rt::startThread([this, i] {
                    const rt::WindowHandle c =
                        rt::openWindow(childDef("M$CHILD" + std::to_string(i + 1), names_[i]),
                                       rt::Bindings().use("?NAME", values_[i]));
                    // Stored before the loop starts, so that the GUI thread can address the child
                    // by the time it sees the window.
                    windows_[i] = c;
                    rt::runEventLoop(c, [](const rt::Event& e) {
                        return e.number == kEventDone ? rt::LoopAction::Break
                                                      : rt::LoopAction::Cycle;
                    });
                    rt::closeWindow(c);
                }));
            }
            onGui([this, steps] {
                // Each child opens in its own time, so the wait is for the full number of
                // sub-windows, not just for the frame. Without children it ends as soon as the
                // frame shows with its area.
                const bool up = waitFor([&] {
                    QMainWindow* f = form();
                    QMdiArea* a = f ? f->findChild<QMdiArea*>() : nullptr;
                    return a && f->isVisible() &&
                           a->subWindowList().size() == static_cast<qsizetype>(names_.size());
                });
                EXPECT_TRUE(up) << "the frame and its children did not come up";
                if (up) steps(*this);
                // Posted whether or not the steps ran. A failed ASSERT in the steps returns just
                // from their own function, so this point is still reached; otherwise the loops
                // would go on and joinThread would wait for good.
                for (auto& w : windows_) rt::postToWindow(w, kEventDone);
                rt::postToWindow(frame_, kEventDone);
            });
            rt::runEventLoop(frame_, [](const rt::Event& e) {
                return e.number == kEventDone ? rt::LoopAction::Break : rt::LoopAction::Cycle;
            });
            // The children close their windows on their own threads, and the frame goes only after
            // the last of them has finished.
            for (LONG t : threads) rt::joinThread(t);
            rt::closeWindow(frame_);
            return 0;
        });
    }

    // GUI thread.
    QMainWindow* form() const { return formOf(QStringLiteral("M$FRAME")); }
    QMdiArea* area() const { return form()->findChild<QMdiArea*>(); }
    // The form is found first and its parent is the sub-window around it. Names count from 1, so
    // sub(0) looks for M$CHILD1; the result is null when there is no such child.
    QMdiSubWindow* sub(std::size_t i) const {
        QMainWindow* child = formOf(QStringLiteral("M$CHILD%1").arg(i + 1));
        return child ? qobject_cast<QMdiSubWindow*>(child->parentWidget()) : nullptr;
    }
    QLineEdit* entry(std::size_t i) const {
        QMainWindow* child = formOf(QStringLiteral("M$CHILD%1").arg(i + 1));
        return child ? child->findChild<QLineEdit*>(QStringLiteral("?NAME")) : nullptr;
    }
    // ASSERT_NE leaves just this function, so a missing item is recorded as a failure and the
    // calling test goes on. The macro also requires the function to return void.
    void trigger(const char* menu, const char* item) const {
        QAction* a = menuItem(form(), QString::fromUtf8(menu), QString::fromUtf8(item));
        ASSERT_NE(a, nullptr) << item;
        a->trigger();
    }
    rt::WindowHandle frame() const noexcept { return frame_; }
    rt::WindowHandle child(std::size_t i) const { return windows_[i]; }
    // The variable the runtime keeps for child i's entry, as the entry shows it.
    std::string value(std::size_t i) const { return rt::getProperty(child(i), 1, rt::prop::kText); }

private:
    std::vector<std::string> names_;
    // Bound to the entries in the children's threads, so the scene has to outlive them.
    std::vector<rt::FixedString<20>> values_;
    std::vector<std::atomic<rt::WindowHandle>> windows_;
    // Written on the program's thread and read on the GUI thread when the closing event is posted,
    // hence atomic.
    std::atomic<rt::WindowHandle> frame_{0};
};

// Lets the GUI and the runtime work a while: an action that does nothing shows
// nothing to wait for.
void pause() {
    // A condition that is never true makes waitFor use up its 200 milliseconds; its false result
    // is expected and dropped.
    waitFor([] { return false; }, std::chrono::milliseconds(200));
}

// The steps build on each other: the clipboard goes from "before" to "Child", "Ch" and "W", while
// the entry goes from "Child" to "ild" and "Wild".
TEST(QtMdi, EditMenuCutsCopiesAndPastesOnTheFocusedEntryOfAnotherThreadsChild) {
    MdiScene scene({"Child"});
    scene.run([](MdiScene& s) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("before"));
        // The runtime learns of the change by way of the GUI, so the test waits until both sides
        // agree before it relies on either.
        ASSERT_TRUE(waitFor([&] { return rt::clipboard() == "before"; }));

        // Nothing focused that takes text: every one of the three does nothing.
        s.area()->setActiveSubWindow(s.sub(0));
        // A button can hold the focus but takes no text, which gives the three actions nothing to
        // act on.
        auto* go = s.sub(0)->findChild<QPushButton*>(QStringLiteral("?GO"));
        go->setFocus();
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == go; }));
        for (const char* item : {"Cu&t", "&Copy", "&Paste"}) s.trigger("&Edit", item);
        pause();
        // An unchanged clipboard rules out a cut or a copy, and an unchanged entry rules out a cut
        // or a paste.
        EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
        EXPECT_EQ(s.entry(0)->text(), QStringLiteral("Child"));

        QLineEdit* entry = s.entry(0);
        entry->setFocus();
        // The actions work on whatever has the focus, so the focus must have arrived before the
        // first one is triggered.
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == entry; }));
        entry->selectAll();
        s.trigger("&Edit", "&Copy");
        // Checked on the runtime's side, which shows that the copied text got past Qt's clipboard
        // to the program.
        EXPECT_TRUE(waitFor([&] { return rt::clipboard() == "Child"; })) << rt::clipboard();
        EXPECT_EQ(entry->text(), QStringLiteral("Child"));

        // Selects two characters from position 0, "Ch" of "Child", so the cut must leave "ild".
        entry->setSelection(0, 2);
        s.trigger("&Edit", "Cu&t");
        EXPECT_TRUE(waitFor([&] { return rt::clipboard() == "Ch"; })) << rt::clipboard();
        EXPECT_EQ(entry->text(), QStringLiteral("ild"));

        rt::setClipboard("W");  // the program's clipboard reaches the person's
        // Without this wait the paste could still insert "Ch" and bring back "Child".
        ASSERT_TRUE(waitFor([&] { return clipboard->text() == QStringLiteral("W"); }));
        // At position 0 the pasted "W" goes in front of "ild" and gives "Wild".
        entry->setCursorPosition(0);
        s.trigger("&Edit", "&Paste");
        EXPECT_TRUE(waitFor([&] { return entry->text() == QStringLiteral("Wild"); }))
            << entry->text().toStdString();
        // Edited text reaches the variable when the entry is completed, as typing does.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // Sent straight to the entry, so the key does not depend on a window system; Return is
        // what completes the entry here.
        QApplication::sendEvent(entry, &enter);
        EXPECT_TRUE(waitFor([&] { return s.value(0) == "Wild"; })) << s.value(0);
    });
}

TEST(QtMdi, WindowMenuTilesCascadesAndArrangesMinimisedChildrenInRows) {
    {
        SCOPED_TRACE("no children: nothing to arrange");
        // A scene of its own, whose run() has closed its frame before the second scene opens one.
        // Both frames carry the same name, so formOf could not tell them apart if they were open
        // together.
        MdiScene alone({});
        alone.run([](MdiScene& s) {
            for (const char* item : {"T&ile", "&Cascade", "&Arrange Icons"})
                s.trigger("&Window", item);
            pause();
            EXPECT_TRUE(s.area()->subWindowList().isEmpty());
            EXPECT_TRUE(s.form()->isVisible());
        });
    }
    MdiScene scene({"One", "Two", "Three"});
    scene.run([](MdiScene& s) {
        // The viewport's own rectangle is in the same coordinates as the geometry of the
        // sub-windows, which are its children, so the two can be compared directly.
        const QRect room = s.area()->viewport()->rect();
        s.trigger("&Window", "T&ile");
        EXPECT_TRUE(waitFor([&] {
            for (std::size_t i = 0; i < 3; ++i) {
                if (!room.contains(s.sub(i)->geometry())) return false;
                // With j below i each pair is tested once: (1, 0), (2, 0) and (2, 1).
                for (std::size_t j = 0; j < i; ++j)
                    if (s.sub(i)->geometry().intersects(s.sub(j)->geometry())) return false;
            }
            return true;
        })) << "tiled children lie side by side inside the area";

        s.trigger("&Window", "&Cascade");
        EXPECT_TRUE(waitFor([&] {
            // This order runs from the bottom window to the top one, so each window must lie
            // further right and lower than the one it covers.
            const auto subs = s.area()->subWindowList(QMdiArea::StackingOrder);
            for (qsizetype i = 1; i < subs.size(); ++i) {
                const QPoint a = subs[i - 1]->pos(), b = subs[i]->pos();
                if (b.x() <= a.x() || b.y() <= a.y()) return false;
            }
            // Guards against a list with fewer windows, for which the loop above could pass
            // without comparing anything.
            return subs.size() == 3;
        })) << "cascaded children step down and right";

        // Minimised, the area lays them out by itself. One after another at once: the
        // snapshots the activations send meanwhile were made before the later ones
        // were minimised, and must not restore them.
        for (std::size_t i = 0; i < 3; ++i) s.sub(i)->showMinimized();
        for (std::size_t i = 0; i < 3; ++i) {
            // Control number 0 addresses the window itself, and the property comes back as text,
            // hence "1".
            EXPECT_TRUE(waitFor([&] {
                return rt::getProperty(s.child(i), 0, rt::prop::kIconize) == "1";
            })) << "the runtime hears that child "
                << i << " is minimised";
        }
        // Gives late snapshots time to arrive; checked at once, the children could still be
        // minimised and be restored a moment later.
        pause();
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_TRUE(s.sub(i)->isMinimized()) << "child " << i << " came back";
        // In rows along the area's bottom, none over another; and after a person
        // moved one, Arrange Icons puts it back into line.
        auto inRows = [&] {
            // A row is told by the icon's own size: its left edge is a multiple of its width and
            // its distance from the bottom a multiple of its height. With icons of 100 by 20 in an
            // area of 300 by 120, bottoms at 119 and 99 give distances 0 and 20, and both pass.
            // The last test keeps the rows in the lower half.
            for (std::size_t i = 0; i < 3; ++i) {
                const QRect icon = s.sub(i)->geometry();
                if (!room.contains(icon) || icon.x() % icon.width() != 0 ||
                    (room.bottom() - icon.bottom()) % icon.height() != 0 ||
                    icon.bottom() < room.center().y())
                    return false;
                for (std::size_t j = 0; j < i; ++j)
                    if (icon.intersects(s.sub(j)->geometry())) return false;
            }
            return true;
        };
        EXPECT_TRUE(inRows()) << "the area lays minimised children out in rows";
        // Puts the icon's top left corner at the middle of the area, standing in for a drag by
        // hand.
        s.sub(0)->move(room.center());
        s.trigger("&Window", "&Arrange Icons");
        EXPECT_TRUE(waitFor(inRows)) << "the moved icon is not back in its row";
        // Positions are noted and compared exactly, as inRows alone would also accept icons that
        // had changed places.
        std::vector<QPoint> at;
        for (std::size_t i = 0; i < 3; ++i) at.push_back(s.sub(i)->pos());
        s.trigger("&Window", "&Arrange Icons");
        pause();
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(s.sub(i)->pos(), at[i]) << "arranged icons stay where they are";
        // The program's own setting still reaches the window.
        rt::setProperty(s.child(0), 0, rt::prop::kIconize, 0);
        // The counterpart of the check after minimising: an outdated snapshot must not restore a
        // child, but a real change of the property must.
        EXPECT_TRUE(waitFor([&] { return !s.sub(0)->isMinimized(); }))
            << "the program's restore did not reach the child";

        // For a person to look at: QT_MDI_SCREENSHOT=file.png.
        if (const char* keep = std::getenv("QT_MDI_SCREENSHOT")) {
            // At this point the first child is restored and the other two are still minimised.
            // Without the variable no picture is written.
            EXPECT_TRUE(s.form()->grab().save(QString::fromUtf8(keep), "PNG"));
        }
    });
}

// Hidden widgets are passed over because a dialog can outlive its closing as an object. The tests
// therefore also use a null result as the sign that a dialog has gone.
QWidget* visibleTop(const std::function<bool(QWidget*)>& is) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && is(w)) return w;
    return nullptr;
}
int visibleCount(const std::function<bool(QWidget*)>& is) {
    int n = 0;
    // The condition is a bool and adds 1 or 0.
    for (QWidget* w : QApplication::topLevelWidgets()) n += w->isVisible() && is(w);
    return n;
}

TEST(QtMdi, PrintSetupShowsThePrintersDialogWhoseChoiceTheNextJobStartsFrom) {
    MdiScene scene({});
    scene.run([](MdiScene& s) {
        // The set-up dialog and a job's dialog are both QPrintDialog; the window title is what
        // tells them apart.
        auto isSetup = [](QWidget* w) {
            return qobject_cast<QPrintDialog*>(w) &&
                   w->windowTitle() == QStringLiteral("Print Setup");
        };
        s.trigger("&File", "P&rint Setup...");
        ASSERT_TRUE(waitFor([&] { return visibleTop(isSetup) != nullptr; }))
            << "no printer set-up dialog";
        // Triggered again while the first dialog is open, which must not bring up a second one.
        s.trigger("&File", "P&rint Setup...");
        pause();
        EXPECT_EQ(visibleCount(isSetup), 1) << "one set-up dialog at a time";
        // The cast holds because isSetup has already tested the type of the widget it found.
        auto* setup = static_cast<QPrintDialog*>(visibleTop(isSetup));
        EXPECT_EQ(setup->parentWidget(), s.form()) << "it shows over the frame";
        auto* buttons = setup->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));

        // The person chooses: here, printing into a file.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("chosen.pdf"));
        // Found by the name Qt's own print dialog gives the field, so this step depends on that
        // dialog being the one shown.
        auto* fileName = setup->findChild<QLineEdit*>(QStringLiteral("filename"));
        ASSERT_NE(fileName, nullptr) << "the dialog has no output file to choose";
        fileName->setText(file);
        // Does what pressing OK does, and so makes the choice take effect.
        setup->accept();
        // The set-up dialog has to be gone first, because the search for the job's dialog further
        // down accepts any visible QPrintDialog.
        ASSERT_TRUE(waitFor([&] { return visibleTop(isSetup) == nullptr; }));

        // A very small job: one font and one page with nothing on it, enough to bring up the
        // dialog.
        auto pages = std::make_shared<rt::ReportPages>();
        pages->title = "Job";
        pages->fonts.push_back({"Arial", 10});
        pages->pages.emplace_back();
        rt::printPages(pages);
        QPrintDialog* job = nullptr;
        ASSERT_TRUE(waitFor([&] {
            job = qobject_cast<QPrintDialog*>(
                visibleTop([&](QWidget* w) { return qobject_cast<QPrintDialog*>(w) != nullptr; }));
            return job != nullptr;
        }));
        EXPECT_EQ(job->printer()->outputFileName(), file) << "the job starts from the choice";
        // Closes the dialog without printing, so nothing is written to the chosen file and no
        // dialog is left open for the next test.
        job->reject();
    });
}

TEST(QtMdi, EachHelpItemShowsOneBoxSayingTheProgramHasNoHelp) {
    MdiScene scene({});
    scene.run([](MdiScene& s) {
        // Sets the name the message is expected to start with; it is kept outside the scene and is
        // therefore cleared again at the end.
        display::setProgramName("Veskel");
        auto isHelp = [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; };
        for (const char* item : {"&Contents", "&Search for Help On...", "&How to Use Help"}) {
            SCOPED_TRACE(item);
            s.trigger("&Help", item);
            ASSERT_TRUE(waitFor([&] { return visibleTop(isHelp) != nullptr; }));
            // Uses "&Contents" whichever item opened the box, so in two of the three rounds a
            // different help item is tried against the open box.
            s.trigger("&Help", "&Contents");
            pause();
            EXPECT_EQ(visibleCount(isHelp), 1) << "one box at a time";
            auto* box = static_cast<QMessageBox*>(visibleTop(isHelp));
            EXPECT_EQ(box->text(), QStringLiteral("Veskel has no help."));
            box->accept();
            // The box must have gone before the next round, or that round's first wait would find
            // the old one and prove nothing about its own item.
            ASSERT_TRUE(waitFor([&] { return visibleTop(isHelp) == nullptr; }));
        }
        display::setProgramName({});
    });
}

}  // namespace
