// Brenmar in real (offscreen) Qt windows, driven as a person would: the list comes
// up, Print shows the progress window and then the preview, the preview saves a
// PDF whose text holds the heading and every row, Browse 2 shows the same rows,
// and every window keeps its place in Brenmar.INI.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brenmar/test_people.h"
#include "frame/program_frame.h"
#include "platform/classes/ini_class.h"
#include "platform/classes/message_sink.h"
#include "platform/display/qt/qt_display.h"
#include "platform/files/test_support.h"
#include "platform/display/qt/qt_test_support.h"
#include "platform/runtime/window.h"

namespace {

using display::testing::onGui;
using display::testing::waitFor;

namespace fs = std::filesystem;
using brenmar::testing::Person;

// Drives Brenmar through its real Qt widgets and compares what the windows show with what the
// saved PDF and the INI file hold. The fixture starts the program in a temporary folder, runs the
// test's steps on the GUI thread once the list has rows, then asks the open windows to close so
// that the program can return. The steps find windows and buttons by title or object name and poll
// until the expected state appears. They copy their findings into locals of the test, because most
// checks come after the program has ended and its widgets are gone.
constexpr std::chrono::seconds kPatience{20};

// Hidden windows do not count, so a null result also means "closed" to the waits that call this.
// Both names are tried because some windows are known here by title ("Progress...") and others by
// object name ("rtPreview").
QWidget* topLevel(const QString& titleOrName) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() &&
            (top->windowTitle() == titleOrName || top->objectName() == titleOrName))
            return top;
    return nullptr;
}

// Whether the runtime has a window of this structure open (the screen may lag).
bool runtimeOpen(std::string_view label) {
    for (rt::WindowHandle w : rt::openWindows()) {
        const auto def = rt::windowDef(w);
        if (def && def->label == label) return true;
    }
    return false;
}

// A null window gives a null button, as does a button that is hidden or disabled. The text must
// match with its mnemonic mark, so "&Print" finds the button and "Print" would not.
QPushButton* button(QWidget* in, const QString& textOrName) {
    if (!in) return nullptr;
    for (QPushButton* b : in->findChildren<QPushButton*>())
        if ((b->text() == textOrName || b->objectName() == textOrName) && b->isVisible() &&
            b->isEnabled())
            return b;
    return nullptr;
}

// The rows a list's model holds, cells trimmed.
std::vector<std::vector<std::string>> modelRows(QWidget* window) {
    // A missing window or a window without an item view gives no rows, which lets callers poll
    // this while a window is still coming up. The cells are copied as strings, so the result
    // outlives the window.
    std::vector<std::vector<std::string>> rows;
    auto* view = window ? window->findChild<QAbstractItemView*>() : nullptr;
    if (!view) return rows;
    const QAbstractItemModel* m = view->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < m->columnCount(); ++c)
            row.push_back(m->data(m->index(r, c)).toString().trimmed().toStdString());
        rows.push_back(row);
    }
    return rows;
}

std::string pdfText(const fs::path& pdf) {
    // The layout option keeps the cells of one report row on one line of text, which the row
    // comparison depends on. The final dash sends the text to standard output, where the pipe
    // reads it.
    const std::string command = "pdftotext -layout '" + pdf.string() + "' -";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string text;
    // A pipe that cannot be opened gives empty text, which then shows up as zero headings in the
    // test.
    if (!pipe) return text;
    std::array<char, 4096> buf;
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe.get()))
        text.append(buf.data(), n);
    return text;
}

class BrenmarQtTest : public testing::Test {
protected:
    // Runs Brenmar; `steps` act on the GUI thread once the list is up, then the
    // list is closed.
    void run(std::function<void(QWidget* main)> steps) {
        // Static because a Qt application keeps using argc and argv after its constructor returns.
        static char name[] = "brenmar_qt_test";
        static char* argv[] = {name, nullptr};
        const int rc = display::runQtApplication(1, argv, [steps] {
            onGui([steps] {
                QWidget* main = nullptr;
                // EXPECT rather than ASSERT: a fatal assertion would leave this lambda before the
                // loop that closes the windows, and the program would keep running. The wait needs
                // both progress windows gone and at least one row, so the steps do not start in
                // the middle of the build.
                EXPECT_TRUE(waitFor([&] {
                    main = topLevel(QStringLiteral("List From Queue"));
                    return main && !topLevel(QStringLiteral("Progress...")) &&
                           !topLevel(QStringLiteral("Processing Records")) &&
                           !modelRows(main).empty();
                })) << "the list never came up";
                if (main) steps(main);
                // Whatever happened, the program ends.
                for (rt::WindowHandle w : rt::openWindows()) rt::input::closeRequest(w);
            });
            return frame::ProcessEntry();
        });
        EXPECT_EQ(rc, 0);
    }

    files::testing::TempCwd cwd_;  // the program's working folder
    app::CapturingSink sink_;
};

// Runs of blanks as one space, none at the ends.
std::string collapsed(const std::string& line) {
    std::string out;
    for (char c : line) {
        if (c == ' ' || c == '\t') {
            // A blank is added only after a non-blank, so leading blanks vanish and a run gives
            // one space: "  1   Last  First " becomes "1 Last First" after the last pop.
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

TEST_F(BrenmarQtTest, PrintPreviewsAndSavesAPdfAndBrowse2ShowsTheSameRows) {
    std::vector<Person> people;
    for (rt::LONG id = 1; id <= 40; ++id)
        people.push_back({id, "First", "Last", id % 2 ? "M" : "F"});
    // Person 7 has an odd number and would have been "M". Made "F", it leaves 19 males and 21
    // females, the counts expected in the totals below.
    people[6] = {7, "Zoë", "Ångström", "F"};
    // The literal is split because a hex escape takes every hex digit after it: written in one
    // piece, \x01cd would swallow the "cd".
    people[8] = {9,
                 "Ab\x01"
                 "cd",
                 "Nul", "M"};
    brenmar::testing::writePeople(people);
    const fs::path pdf = cwd_.path() / "people.pdf";

    // Each row as the report prints it: id, last name (a count for a total), first
    // name; a control byte shows as a mark between its neighbours.
    std::vector<std::string> expected;
    for (const Person& p : people) {
        std::string first = p.first;
        if (first ==
            "Ab\x01"
            "cd")
            first =
                "Ab\xEF\xBF\xBD"
                "cd";
        expected.push_back(std::to_string(p.id) + " " + p.last + " " + first);
    }
    // The totals take their numbers from the highest ID: 40 + 10 for males and 40 + 11 for
    // females.
    expected.push_back("50 19 Total Males");
    expected.push_back("51 21 Total Females");

    int listed = 0, browsed = 0, listedAfter = 0;
    std::vector<std::string> firstListed, firstBrowsed;
    std::string pageLabel;
    run([&](QWidget* main) {
        // The list shows the queue once the build has sorted it.
        EXPECT_TRUE(waitFor([&] { return modelRows(main).size() == expected.size(); }));
        auto rows = modelRows(main);
        listed = int(rows.size());
        firstListed = rows.front();
        QPushButton* print = button(main, QStringLiteral("&Print"));
        ASSERT_NE(print, nullptr);
        print->click();

        QWidget* preview = nullptr;
        ASSERT_TRUE(waitFor([&] { return (preview = topLevel(QStringLiteral("rtPreview"))); }))
            << "no preview after Print";
        // Checked while the preview is still open, since closing the preview is what ends the
        // progress window.
        EXPECT_TRUE(waitFor([] { return topLevel(QStringLiteral("Progress...")) != nullptr; }))
            << "the progress window stays under the preview";
        if (auto* label = preview->findChild<QLabel*>(QStringLiteral("page")))
            pageLabel = label->text().toStdString();
        QPushButton* save = button(preview, QStringLiteral("save"));
        ASSERT_NE(save, nullptr);
        save->click();
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(waitFor([&] {
            dialog = preview->findChild<QFileDialog*>(QStringLiteral("rtSavePdf"));
            return dialog && dialog->isVisible();
        })) << "no file dialog";
        dialog->selectFile(QString::fromStdString(pdf.string()));
        static_cast<QDialog*>(dialog)->accept();  // public there, and virtual
        ASSERT_TRUE(waitFor([&] { return fs::exists(pdf); })) << "no PDF written";
        button(preview, QStringLiteral("close"))->click();
        // Both the screen and the runtime must have let go of the progress window before Main is
        // used again.
        ASSERT_TRUE(waitFor([&] {
            return !topLevel(QStringLiteral("rtPreview")) &&
                   !topLevel(QStringLiteral("Progress...")) && !runtimeOpen("P11$PROGRESSWINDOW");
        })) << "the preview or the progress window stayed";

        QPushButton* browse = button(main, QStringLiteral("Browse 2"));
        ASSERT_NE(browse, nullptr);
        browse->click();
        QWidget* window = nullptr;
        ASSERT_TRUE(waitFor([&] {
            window = topLevel(QStringLiteral("Queue, Unformatted"));
            // A row can be there before its text is, so the first cell must be filled as well.
            return window && !modelRows(window).empty() && !modelRows(window)[0][0].empty();
        })) << "Browse 2 never showed its rows";
        rows = modelRows(window);
        browsed = int(rows.size());
        firstBrowsed = rows.front();
        button(window, QStringLiteral("&Close"))->click();
        ASSERT_TRUE(waitFor([&] { return !topLevel(QStringLiteral("Queue, Unformatted")); }));
        // Counted again after printing and browsing, to show that neither changed the number of
        // rows in the list.
        listedAfter = int(modelRows(main).size());
    });

    EXPECT_EQ(listed, 42);  // 40 people, two totals
    EXPECT_EQ(listedAfter, listed);
    EXPECT_EQ(browsed, listed);
    EXPECT_EQ(firstListed, (std::vector<std::string>{"1", "First", "Last", "M"}));
    EXPECT_EQ(firstBrowsed, (std::vector<std::string>{"1", "First", "Last", "M"}));
    EXPECT_EQ(pageLabel, "Page 1 of 2");

    // Every row once, in order, under the heading on each page.
    std::vector<std::string> printed;
    int headings = 0;
    const std::string text = pdfText(pdf);
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        // The last line may lack a newline; it then runs to the end of the text, and the next
        // start lies past the end and stops the loop.
        if (end == std::string::npos) end = text.size();
        std::string raw = text.substr(from, end - from);
        from = end + 1;
        // Without this a page's first line would keep its form feed and not match the heading. A
        // form feed alone becomes an empty line and is skipped.
        if (!raw.empty() && raw.front() == '\f') raw.erase(0, 1);  // a new page
        const std::string line = collapsed(raw);
        if (line == "Report From Passed Queue") {
            ++headings;
        } else if (!line.empty()) {
            printed.push_back(line);
        }
    }
    EXPECT_EQ(headings, 2) << text;
    // Comparing whole sequences catches a lost, repeated or swapped row, and any stray line that
    // is not a heading.
    EXPECT_EQ(printed, expected) << text;

    app::IniClass ini;
    ini.Init("Brenmar.INI");
    // Each section belongs to one window. Only the presence of a width is checked, not its size.
    for (const char* section : {"Main", "BuildQueue", "PrintPeopleQueue", "Browse2"})
        EXPECT_NE(ini.TryFetch(section, "Width"), "") << section;
    EXPECT_NE(ini.TryFetch("PrintPreview", "Zoom"), "");
    EXPECT_NE(ini.TryFetch("PrintPreview", "Width"), "");
    EXPECT_TRUE(sink_.messages().empty());
}

}  // namespace
