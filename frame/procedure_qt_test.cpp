// The procedure pattern under the Qt display: the same small window procedure as
// the headless tests run, driven as a person would through real (offscreen) Qt
// widgets, gives the same outcome: the response, the request taken, the name on
// ProgramErrors while it runs and the geometry saved under the name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/display/headless/journal.h"
#include "frame/procedure.h"
#include "platform/display/qt/qt_display.h"
#include "platform/display/qt/qt_test_support.h"
#include "platform/runtime/display.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/resources.h"
#include "platform/files/test_support.h"

const frame::Deliverable frame::kDeliverable{.iniFile = ".\\ProcedureQt.INI"};

namespace {

using display::testing::onGui;
using display::testing::waitFor;
std::function<void()> g_main;  // what Main does in the running test
}  // namespace

void Main() {
    if (g_main) g_main();
}

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using rt::LONG;

constexpr std::chrono::seconds kPatience{20};

struct Person {
    LONG id;
    rt::FixedString<20> name;
};
inline constexpr rt::FieldDesc kPersonFields[] = {
    rt::fieldOf<LONG>("P:ID", offsetof(Person, id)),
    rt::fieldOf<rt::FixedString<20>>("P:NAME", offsetof(Person, name)),
};
[[maybe_unused]] rt::FieldTable recordFields(const Person*) {
    return kPersonFields;
}

// An entry, a list over a queue, OK (answers completed, the default button) and
// Cancel (the standard close).
const rt::ResourceRegistration kResources("PROCQT_RSC",
                                          {rt::WindowBuilder("EDIT$WINDOW", "Edit")
                                               .position(10, 20)
                                               .size(160, 110)
                                               .entry("?NAME", "@s20")
                                               .at(4, 4, 80, 10)
                                               .list("?LIST")
                                               .at(4, 18, 150, 60)
                                               .format("40R(2)~Id~@n-7@100L(2)~Name~@s20@")
                                               .button("?OK", "&OK")
                                               .at(70, 90, 40, 14)
                                               .defaultButton()
                                               .button("?CANCEL", "&Cancel")
                                               .at(114, 90, 40, 14)
                                               .action(rt::StdAction::Close)
                                               .build()});
constexpr int kOk = 3;  // controls are numbered in order: entry 1, list 2, OK 3

using display::Journal;

Journal g_journal;

std::string cells() {
    return "name=" + ProgramErrors->GetProcedureName() +
           " depth=" + std::to_string(ProgramErrors->ProcedureDepth()) +
           " global=" + std::to_string(GlobalRequest) + "/" + std::to_string(GlobalResponse);
}

class EditPerson : public frame::WindowProcedure<> {
public:
    EditPerson(rt::WindowHandle w, rt::Queue<Person>& q)
        : frame::WindowProcedure<>("Edit", w), q_(q) {}

    rt::BYTE TakeAccepted() override {
        g_journal.add("accepted " + std::to_string(rt::accepted()) + " " + cells());
        return frame::WindowProcedure<>::TakeAccepted();
    }

protected:
    void SetupAfterGeometry() override { AddItem(kOk, app::kRequestCompleted); }
    void SetupAfterAlerts() override {
        g_journal.add("up " + cells() + " REQUEST=" + std::to_string(REQUEST) +
                      " rows=" + std::to_string(q_.records()));
    }
    void BeforeNamePopped() override { g_journal.add("BeforeNamePopped " + cells()); }

private:
    rt::Queue<Person>& q_;
};

void addPerson(rt::Queue<Person>& q, LONG id, std::string_view name) {
    q.buffer.id = id;
    q.buffer.name = name;
    q.add();
}

// The procedure's body, as Main would call it, noting what its caller sees after.
void RunEditPerson() {
    rt::Queue<Person> people;
    addPerson(people, 1, "Ann");
    addPerson(people, 2, "Ben");
    addPerson(people, 3, "Cy");
    rt::FixedString<20> name;
    name = "Zoe";
    GlobalRequest = app::kChangeRecord;
    GlobalResponse = 9;  // left by an earlier procedure
    frame::RunWindowProcedure<EditPerson>("PROCQT_RSC", "EDIT$WINDOW",
                                          rt::Bindings().use("?NAME", name).use("?LIST", people),
                                          people);
    std::string entry(name.view());
    entry.erase(entry.find_last_not_of(' ') + 1);  // a fixed string is space-padded
    g_journal.add("after " + cells() + " entry=" + entry);
}

// The shown top-level window holding a button with this text.
QPushButton* buttonNamed(const QString& text) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        for (QPushButton* b : top->findChildren<QPushButton*>())
            if (b->text() == text && b->isVisible() && b->isEnabled()) return b;
    }
    return nullptr;
}

void typeInto(QWidget* w, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

void pressKey(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Each test: a fresh directory, the program under Qt, the person's steps on the
// GUI thread once the procedure is up.
class ProcedureQtTest : public testing::Test {
protected:
    using Steps = std::function<void(QWidget* form)>;

    void SetUp() override { g_journal.take(); }
    void TearDown() override { g_main = nullptr; }

    // Runs the program with RunEditPerson as Main; `steps` act on the procedure's
    // form once its Init is through.
    void run(Steps steps) {
        g_main = [steps] {
            onGui([steps] {
                QWidget* form = nullptr;
                const bool up = waitFor([&] {
                    if (!g_journal.has("up name=Edit depth=1 global=0/0 REQUEST=2 rows=3"))
                        return false;
                    QPushButton* ok = buttonNamed(QStringLiteral("&OK"));
                    form = ok ? ok->window() : nullptr;
                    return form != nullptr;
                });
                EXPECT_TRUE(up) << "the procedure's window never came up";
                if (up) steps(form);
                // Should an act be lost, the close box still ends the procedure.
                QTimer::singleShot(std::chrono::milliseconds(kPatience).count(), qApp, [] {
                    g_journal.add("lost");
                    for (rt::WindowHandle w : rt::openWindows()) rt::input::closeRequest(w);
                });
            });
            RunEditPerson();
        };
        static char name[] = "procedure_qt_test";
        static char* argv[] = {name, nullptr};
        EXPECT_EQ(display::runQtApplication(1, argv, [] { return frame::ProcessEntry(); }), 0);
    }

    // What the procedure noted; none of it from the close box of last resort.
    static Lines journal() {
        Lines lines = g_journal.take();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "lost"), 0) << "the person's act was lost";
        return lines;
    }

    static std::string iniText() {
        std::ifstream in("ProcedureQt.INI", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The geometry section under the procedure's name, as written on closing: the
    // structure's own, in dialog units, as the headless display saves it.
    static void expectGeometrySaved() {
        const std::string text = iniText();
        const std::size_t at = text.find("[Edit]");
        ASSERT_NE(at, std::string::npos) << text;
        const std::string section = text.substr(at);
        for (const char* key : {"XPos=10", "YPos=20", "Width=160", "Height=110", "Maximized=0"})
            EXPECT_NE(section.find(key), std::string::npos) << key << " in\n" << text;
    }

    files::testing::TempCwd cwd_;
};

TEST_F(ProcedureQtTest, EnterInTheEntryCompletesThroughTheDefaultButton) {
    run([](QWidget* form) {
        auto* entry = form->findChild<QLineEdit*>();
        ASSERT_NE(entry, nullptr);
        auto* list = form->findChild<QAbstractItemView*>();
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(waitFor([&] { return entry->text() == QStringLiteral("Zoe"); }))
            << entry->text().toStdString();
        EXPECT_TRUE(waitFor([&] {
            const QAbstractItemModel* m = list->model();
            return m->rowCount() == 3 &&
                   m->data(m->index(2, 1)).toString().trimmed() == QStringLiteral("Cy");
        })) << "the list does not show the queue";
        entry->setFocus();
        entry->selectAll();
        typeInto(entry, QStringLiteral("Bob"));
        pressKey(entry, Qt::Key_Return);
    });
    const Lines lines = journal();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "up name=Edit depth=1 global=0/0 REQUEST=2 rows=3");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "accepted 3 name=Edit depth=1 global=0/0"),
              lines.end())
        << "Enter did not press OK";
    EXPECT_EQ(lines.back(), "after name= depth=0 global=0/1 entry=Bob");
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "BeforeNamePopped name=Edit depth=1 global=0/0"),
        lines.end());
    expectGeometrySaved();
}

TEST_F(ProcedureQtTest, ClickingOkCompletes) {
    run([](QWidget*) {
        QPushButton* ok = buttonNamed(QStringLiteral("&OK"));
        ASSERT_NE(ok, nullptr);
        ok->click();
    });
    const Lines lines = journal();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "after name= depth=0 global=0/1 entry=Zoe");
    expectGeometrySaved();
}

TEST_F(ProcedureQtTest, CancelAndTheCloseBoxCancel) {
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        run([closeBox](QWidget* form) {
            if (closeBox) {
                form->close();
                return;
            }
            QPushButton* cancel = buttonNamed(QStringLiteral("&Cancel"));
            ASSERT_NE(cancel, nullptr);
            cancel->click();
        });
        const Lines lines = journal();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.starts_with("accepted 3"); }),
                  0);
        EXPECT_EQ(lines.back(), "after name= depth=0 global=0/2 entry=Zoe");
        expectGeometrySaved();
        fs::remove("ProcedureQt.INI");
    }
}

}  // namespace
