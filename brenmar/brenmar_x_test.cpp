// Brenmar as a person meets it, in a real X server with a window manager
// (scripts/with-x.sh provides both): the program runs as its own process, and the
// test reads what the screen shows, the window manager's frames, the pixels and
// Brenmar.INI. Windows are found and moved and clicked with xdotool, measured with
// xwininfo and xprop; the test is itself a Qt program on the same server, so that
// it grabs the screen and knows the dialog units of the font Brenmar draws with.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "brenmar/test_people.h"
#include "platform/classes/ini_class.h"
#include "platform/display/qt/qt_metrics.h"
#include "platform/files/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kPatience = 30s;

// The standard output of a shell command.
std::string shell(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    if (!pipe) return out;
    std::array<char, 4096> buf;
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe.get()))
        out.append(buf.data(), n);
    return out;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience = kPatience) {
    const auto until = Clock::now() + patience;
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// A top-level window as the X server and the window manager have it.
struct XWindow {
    unsigned long id = 0;
    QRect client;   // in screen coordinates
    QMargins edge;  // the window manager's frame around it
    QRect frame() const { return client.marginsAdded(edge); }
};

// The visible windows whose title is exactly `title`.
std::vector<unsigned long> windowsTitled(const std::string& title) {
    std::string pattern = "^";
    for (char c : title) {
        if (std::string_view(".[]()*+?^$\\|").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    pattern += "$";
    std::istringstream ids(
        shell("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null"));
    std::vector<unsigned long> out;
    for (unsigned long id; ids >> id;) out.push_back(id);
    return out;
}

std::optional<XWindow> measure(unsigned long id) {
    const std::string info = shell("xwininfo -id " + std::to_string(id) + " 2>/dev/null");
    auto number = [&](const char* label) -> std::optional<int> {
        const auto at = info.find(label);
        if (at == std::string::npos) return std::nullopt;
        return std::atoi(info.c_str() + at + std::strlen(label));
    };
    const auto x = number("Absolute upper-left X:"), y = number("Absolute upper-left Y:");
    const auto w = number("Width:"), h = number("Height:");
    if (!x || !y || !w || !h) return std::nullopt;
    XWindow win;
    win.id = id;
    win.client = QRect(*x, *y, *w, *h);
    // _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
    const std::string ext = shell("xprop -id " + std::to_string(id) + " _NET_FRAME_EXTENTS");
    int l = 0, r = 0, t = 0, b = 0;
    if (const auto eq = ext.find('='); eq != std::string::npos)
        std::sscanf(ext.c_str() + eq + 1, " %d , %d , %d , %d", &l, &r, &t, &b);
    win.edge = QMargins(l, t, r, b);
    return win;
}

// The one visible window with this title, once it is there.
std::optional<XWindow> await(const std::string& title,
                             std::chrono::milliseconds patience = kPatience) {
    std::optional<XWindow> found;
    waitUntil(
        [&] {
            const auto ids = windowsTitled(title);
            if (ids.size() != 1) return false;
            found = measure(ids.front());
            return found && found->edge.top() > 0;  // framed by the window manager
        },
        patience);
    return found;
}

bool gone(const std::string& title, std::chrono::milliseconds patience = kPatience) {
    return waitUntil([&] { return windowsTitled(title).empty(); }, patience);
}

QRect screenRect() {
    return QGuiApplication::primaryScreen()->geometry();
}

// A real click, as the mouse gives it. (A synced move would wait for ever when the
// pointer already is there.)
void click(QPoint at) {
    shell("xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
          " sleep 0.1 click 1");
}

void pressKey(unsigned long window, const char* key) {
    shell("xdotool windowactivate --sync " + std::to_string(window) + " key " + key);
}

void moveTo(unsigned long window, QPoint client) {
    shell("xdotool windowmove --sync " + std::to_string(window) + " " + std::to_string(client.x()) +
          " " + std::to_string(client.y()));
}

QImage grab(const QRect& r) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
        .toImage();
}

bool isInk(QRgb p) {
    return qGray(p) < 110;
}

// The leftmost and rightmost columns of `r` (in the image) that hold ink.
std::pair<int, int> inkColumns(const QImage& img, const QRect& r) {
    int left = -1, right = -1;
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y)
            if (img.valid(x, y) && isInk(img.pixel(x, y))) {
                if (left < 0) left = x;
                right = x;
                break;
            }
    return {left, right};
}

// Runs of columns holding ink, separated by at least `gap` columns without.
std::vector<std::pair<int, int>> inkRuns(const QImage& img, const QRect& r, int gap) {
    std::vector<std::pair<int, int>> runs;
    int blank = gap;
    for (int x = r.left(); x <= r.right(); ++x) {
        bool ink = false;
        for (int y = r.top(); y <= r.bottom() && !ink; ++y)
            ink = img.valid(x, y) && isInk(img.pixel(x, y));
        if (!ink) {
            ++blank;
            continue;
        }
        if (blank >= gap || runs.empty()) {
            runs.push_back({x, x});
        } else {
            runs.back().second = x;
        }
        blank = 0;
    }
    return runs;
}

// ---- data files: what the person is told, and what any SQLite tool finds -------------

// The message boxes with this title that come up, each answered with Return, until
// `quiet` has passed without a new one; the time the first one came.
struct Boxes {
    int count = 0;
    std::optional<Clock::duration> first;
};
Boxes answerBoxes(const std::string& title, Clock::time_point since,
                  std::chrono::milliseconds quiet, std::chrono::milliseconds patience) {
    Boxes seen;
    std::vector<unsigned long> known;
    auto last = Clock::now();
    const auto until = Clock::now() + patience;
    while (Clock::now() - last < quiet && Clock::now() < until) {
        for (unsigned long id : windowsTitled(title)) {
            if (std::find(known.begin(), known.end(), id) != known.end()) continue;
            known.push_back(id);
            ++seen.count;
            if (!seen.first) seen.first = Clock::now() - since;
            pressKey(id, "Return");
            last = Clock::now();
        }
        std::this_thread::sleep_for(50ms);
    }
    return seen;
}

// The rows Browse 2 shows: bands of ink down its first column, which has no header,
// above the horizontal scroll bar its whole fields call for.
int rowsInBrowse2(const XWindow& browse, const display::DialogUnits& du) {
    const QImage img = grab(browse.client);
    const QRect column(du.x(2) + 2, du.y(2) + 2, du.x(40), du.y(132) - du.y(20));
    int rows = 0, blank = 2;
    for (int y = column.top(); y <= column.bottom(); ++y) {
        bool ink = false;
        for (int x = column.left(); x <= column.right() && !ink; ++x) ink = isInk(img.pixel(x, y));
        if (ink && blank >= 2) ++rows;
        blank = ink ? 0 : blank + 1;
    }
    return rows;
}

// Brenmar, started as a person starts it, in its own folder.
class Program {
public:
    explicit Program(const fs::path& folder) {
        const char* path = std::getenv("BRENMAR");
        if (!path) {
            ADD_FAILURE() << "BRENMAR names no program";
            return;
        }
        const std::string program = path;
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(folder.c_str()) != 0) ::_exit(127);
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
            ::execv(program.c_str(), argv);
            ::_exit(127);
        }
    }
    ~Program() {
        if (pid_ > 0 && !ended()) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // What a failed wait needs to be understood: the visible windows, and where
    // each of the program's threads stands (when a debugger is at hand).
    std::string state() {
        std::string out = "visible windows:\n";
        std::istringstream ids(shell("xdotool search --onlyvisible --name '.' 2>/dev/null"));
        for (std::string id; ids >> id;)
            out += "  " + id + " " + shell("xdotool getwindowname " + id + " 2>/dev/null");
        if (ended()) return out + "the program has ended\n";
        if (shell("command -v gdb").empty()) return out;
        return out + shell("gdb -p " + std::to_string(pid_) +
                           " -batch -nx -ex 'thread apply all bt' 2>/dev/null");
    }

    // Waits until the program has ended by itself; true with status 0.
    bool endsWell(std::chrono::milliseconds patience = kPatience) {
        waitUntil([&] { return ended(); }, patience);
        return ended() && WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
    }

private:
    bool ended() {
        if (done_) return true;
        if (pid_ <= 0) return true;
        if (::waitpid(pid_, &status_, WNOHANG) == pid_) done_ = true;
        return done_;
    }
    pid_t pid_ = -1;
    int status_ = 0;
    bool done_ = false;
};

class BrenmarXTest : public testing::Test {
protected:
    BrenmarXTest() : du_(display::DialogUnits::of(display::windowFont({}))) {}

    // A point of a window's client area given in its dialog units, on the screen.
    QPoint at(const XWindow& w, int x, int y) const {
        return w.client.topLeft() + QPoint(du_.x(x), du_.y(y));
    }
    // A saved place in dialog units against the frame's place on the screen.
    void expectSavedPlace(const char* section, QPoint frame) {
        app::IniClass ini;
        ini.Init((folder_.path() / "Brenmar.INI").string());
        const int x = std::atoi(ini.TryFetch(section, app::kIniKeyX).c_str());
        const int y = std::atoi(ini.TryFetch(section, app::kIniKeyY).c_str());
        EXPECT_LE(std::abs(du_.x(x) - frame.x()), 1)
            << section << " XPos " << x << " for x " << frame.x();
        EXPECT_LE(std::abs(du_.y(y) - frame.y()), 1)
            << section << " YPos " << y << " for y " << frame.y();
    }

    // Main's three buttons at the bottom: each as wide as its text with padding,
    // with window background between each and the next.
    void expectButtonsApart(const XWindow& main) {
        const QImage img = grab(main.client);
        const QRgb background = img.pixel(du_.x(2), du_.y(148));
        const int top = du_.y(140) + 2, bottom = du_.y(140) + du_.y(14) - 3;
        auto plain = [&](int x) {
            for (int y = top; y <= bottom; ++y)
                if (img.pixel(x, y) != background) return false;
            return true;
        };
        const QFontMetrics fm(display::windowFont({}));
        struct Button {
            int x;
            const char* text;
        } const buttons[] = {{150, "Browse 2"}, {203, "Print"}, {252, "Close"}};
        int previousRight = -1;
        for (const Button& b : buttons) {
            const int left = du_.x(b.x);
            EXPECT_TRUE(plain(left - 1)) << b.text << " touches what lies left of it";
            EXPECT_GT(left, previousRight) << b.text;
            int right = left + 1;
            while (right < img.width() && !plain(right)) ++right;
            const int width = right - left;
            EXPECT_NEAR(width, fm.horizontalAdvance(QString::fromLatin1(b.text)) + du_.x(12), 2)
                << b.text << " is " << width << " pixels wide";
            EXPECT_LT(right, img.width()) << b.text << " runs past the window's edge";
            previousRight = right - 1;
        }
    }

    files::testing::TempDir folder_;
    display::DialogUnits du_;
};

// The first start over an empty People file stops at the "No Records" message,
// with both windows up: the progress window centred with its frame on the screen,
// Main framed on the screen too and taking no click; answered, the build ends,
// nothing that was clicked meanwhile runs, and both places are saved as they are.
TEST_F(BrenmarXTest, FirstStartPlacesTheWindowsAndMainTakesNoClickDuringTheBuild) {
    Program brenmar(folder_.path());
    const auto box = await("No Records");
    ASSERT_TRUE(box) << "no No Records message\n" << brenmar.state();
    const auto progress = await("Processing Records");
    const auto main = await("List From Queue");
    ASSERT_TRUE(progress && main);
    const QRect screen = screenRect();

    // Placement.
    EXPECT_TRUE(screen.contains(progress->frame()))
        << "the progress window's frame is off the screen";
    EXPECT_TRUE(screen.contains(main->frame())) << "Main's frame is off the screen";
    EXPECT_EQ(progress->client.size(), QSize(du_.x(142), du_.y(59)));
    const QPoint off = progress->frame().center() - screen.center();
    EXPECT_LE(std::abs(off.x()), (progress->edge.left() + progress->edge.right()) / 2 + 1)
        << "not centred across";
    EXPECT_LE(std::abs(off.y()), (progress->edge.top() + progress->edge.bottom()) / 2 + 1)
        << "not centred down";

    // The percentage line centred in its 141 units: the box, which sits over the
    // progress window, is moved out of the way first.
    moveTo(box->id, QPoint(box->edge.left(), box->edge.top()));
    ASSERT_TRUE(waitUntil([&] {
        const auto b = measure(box->id);
        return b && !b->frame().intersects(progress->frame());
    }));
    std::this_thread::sleep_for(200ms);  // drawn again where the box was
    const QImage img = grab(progress->client);
    const auto [left, right] = inkColumns(img, QRect(0, du_.y(30), du_.x(141), du_.y(10)));
    ASSERT_GE(left, 0) << "no percentage line";
    EXPECT_LE(std::abs((left + right) / 2 - du_.x(141) / 2), 2)
        << "the percentage line spans " << left << ".." << right << " of " << du_.x(141);

    // Print on Main while the build is not over: nothing now, nothing later.
    click(at(*main, 203 + 10, 140 + 7));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(windowsTitled("Progress...").empty()) << "Print ran during the build";
    const auto again = measure(box->id);
    ASSERT_TRUE(again);
    pressKey(box->id, "Return");
    ASSERT_TRUE(gone("No Records"));
    ASSERT_TRUE(gone("Processing Records"));
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(windowsTitled("Progress...").empty()) << "the click ran after the build";
    EXPECT_TRUE(windowsTitled("No Records").empty());

    const auto after = await("List From Queue");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->frame().topLeft(), main->frame().topLeft()) << "Main jumped";
    expectButtonsApart(*after);
    click(at(*after, 252 + 10, 140 + 7));  // Close
    EXPECT_TRUE(brenmar.endsWell());
    expectSavedPlace("BuildQueue", progress->frame().topLeft());
    expectSavedPlace("Main", after->frame().topLeft());
}

// People on file: Browse 2 shows each field in full; Main, moved by the person,
// is back at its place, frame and all, at the second start.
TEST_F(BrenmarXTest, ASecondStartPutsMainWhereItWasLeftAndBrowse2ShowsWholeFields) {
    {
        const fs::path was = fs::current_path();
        fs::current_path(folder_.path());
        brenmar::testing::writePeople(
            {{1, "Maximilian-Alexander", "Abernathy-Worthington", "M"}, {2, "Bea", "Bond", "F"}});
        fs::current_path(was);
    }
    QPoint left;
    {
        Program brenmar(folder_.path());
        const auto main = await("List From Queue");
        ASSERT_TRUE(main);
        ASSERT_TRUE(gone("Processing Records"));
        moveTo(main->id, QPoint(211, 167));
        ASSERT_TRUE(waitUntil([&] {
            const auto m = measure(main->id);
            return m && m->client.topLeft() == QPoint(211, 167);
        }));
        const auto moved = measure(main->id);
        left = moved->frame().topLeft();

        click(at(*moved, 150 + 10, 140 + 7));  // Browse 2
        const auto browse = await("Queue, Unformatted");
        ASSERT_TRUE(browse) << "no Browse 2";
        std::this_thread::sleep_for(300ms);
        // Row 1: the id, then the first name in full, then the last name.
        const QImage img = grab(browse->client);
        const int rowTop = du_.y(2) + 2, rowHeight = du_.y(10);
        const auto runs = inkRuns(img, QRect(du_.x(2), rowTop, du_.x(295), rowHeight), du_.x(4));
        ASSERT_GE(runs.size(), 3u) << "row 1 shows fewer than three fields";
        const QFontMetrics fm(display::windowFont({}));
        const int first = runs[1].second - runs[1].first + 1;
        EXPECT_GE(first, fm.horizontalAdvance(QStringLiteral("Maximilian-Alexander")) - 2)
            << "the first name is cut at " << first << " pixels";
        const int last = runs[2].second - runs[2].first + 1;
        EXPECT_GE(last, fm.horizontalAdvance(QStringLiteral("Abernathy-Worthington")) - 2)
            << "the last name is cut at " << last << " pixels";
        click(at(*browse, 241 + 10, 138 + 7));  // Close
        ASSERT_TRUE(gone("Queue, Unformatted"));
        click(at(*moved, 252 + 10, 140 + 7));
        ASSERT_TRUE(brenmar.endsWell());
    }
    expectSavedPlace("Main", left);

    Program brenmar(folder_.path());
    ASSERT_TRUE(await("List From Queue"));
    ASSERT_TRUE(gone("Processing Records"));
    std::optional<XWindow> main;
    EXPECT_TRUE(waitUntil(
        [&] {
            main = await("List From Queue");
            return main && (main->frame().topLeft() - left).manhattanLength() <= 2 &&
                   std::abs(main->frame().x() - left.x()) <= 1 &&
                   std::abs(main->frame().y() - left.y()) <= 1;
        },
        10s))
        << "Main's frame is at " << main->frame().x() << ", " << main->frame().y() << ", not "
        << left.x() << ", " << left.y();
    click(at(*main, 252 + 10, 140 + 7));
    EXPECT_TRUE(brenmar.endsWell());
}

// A damaged People file: one "File Not Opened" for the whole start, Main comes up
// with an empty list, and the file is as it was.
TEST_F(BrenmarXTest, ADamagedPeopleFileIsReportedOnceAndLeftAsItWas) {
    const std::string people = (folder_.path() / "PEOPLE").string();
    std::string junk = "SQLite format 3";
    junk.push_back('\0');
    for (int i = 0; i < 8176; ++i) junk.push_back(char((i * 7919 + 13) & 0xFF));
    files::testing::writeBytes(people, junk);
    Program brenmar(folder_.path());
    const Boxes shown = answerBoxes("File Not Opened", Clock::now(), 4s, kPatience);
    EXPECT_EQ(shown.count, 1) << "the failure is reported once";
    const auto main = await("List From Queue");
    ASSERT_TRUE(main);
    EXPECT_TRUE(windowsTitled("File Not Opened").empty());
    click(at(*main, 252 + 10, 140 + 7));
    EXPECT_TRUE(brenmar.endsWell());
    EXPECT_EQ(files::testing::fileBytes(people), junk);
}

// A People file another program holds: waited for about ten seconds, then one
// "File In Use", and no second one while Main is up.
TEST_F(BrenmarXTest, APeopleFileInUseIsReportedOnceAfterAboutTenSeconds) {
    const std::string people = (folder_.path() / "PEOPLE").string();
    {
        const fs::path was = fs::current_path();
        fs::current_path(folder_.path());
        brenmar::testing::writePeople({{1, "Ann", "Abel", "M"}});
        fs::current_path(was);
    }
    files::testing::Shell other({people});
    other.send("PRAGMA locking_mode = EXCLUSIVE;\nBEGIN EXCLUSIVE;\n.print held\n");
    ASSERT_TRUE(other.waitFor("held")) << other.printed();
    const std::string bytes = files::testing::fileBytes(people);

    const auto start = Clock::now();
    Program brenmar(folder_.path());
    const Boxes shown = answerBoxes("File In Use", start, 15s, 60s);
    EXPECT_EQ(shown.count, 1) << "the lock is reported once";
    ASSERT_TRUE(shown.first);
    EXPECT_GE(*shown.first, 10s) << "the lock was not waited for";
    EXPECT_LT(*shown.first, 20s) << "the lock was waited for more than once";
    const auto main = await("List From Queue");
    ASSERT_TRUE(main);
    click(at(*main, 252 + 10, 140 + 7));
    EXPECT_TRUE(brenmar.endsWell());
    other.send("COMMIT;\n");
    EXPECT_EQ(other.finish(), 0) << other.printed();
    EXPECT_EQ(files::testing::fileBytes(people), bytes);
}

// The sqlite3 shell checks the People file Brenmar used, and a person it adds
// is in Brenmar's list at the next start.
TEST_F(BrenmarXTest, TheSqliteShellChecksThePeopleFileAndThePersonItAddsIsListed) {
    const std::string people = (folder_.path() / "PEOPLE").string();
    {
        const fs::path was = fs::current_path();
        fs::current_path(folder_.path());
        brenmar::testing::writePeople({{1, "Ann", "Abel", "M"}, {2, "Bea", "Bond", "F"}});
        fs::current_path(was);
    }
    auto listed = [&] {
        Program brenmar(folder_.path());
        const auto main = await("List From Queue");
        EXPECT_TRUE(main && gone("Processing Records"));
        if (!main) return -1;
        click(at(*main, 150 + 10, 140 + 7));  // Browse 2
        const auto browse = await("Queue, Unformatted");
        EXPECT_TRUE(browse) << "no Browse 2";
        if (!browse) return -1;
        std::this_thread::sleep_for(300ms);
        const int rows = rowsInBrowse2(*browse, du_);
        click(at(*browse, 241 + 10, 138 + 7));
        EXPECT_TRUE(gone("Queue, Unformatted"));
        click(at(*main, 252 + 10, 140 + 7));
        EXPECT_TRUE(brenmar.endsWell());
        return rows;
    };
    EXPECT_EQ(listed(), 4) << "two people and two totals";
    EXPECT_EQ(files::testing::sqliteShell(people, "PRAGMA integrity_check").output, "ok\n");
    const auto added = files::testing::sqliteShell(
        people,
        "INSERT INTO records(\"PEO:ID\", \"PEO:FIRSTNAME\", \"PEO:LASTNAME\", \"PEO:GENDER\") "
        "VALUES(3, 'Cid', 'Cole', 'M')");
    ASSERT_EQ(added.status, 0) << added.output;
    EXPECT_EQ(listed(), 5) << "the person the shell added is not listed";
    EXPECT_EQ(files::testing::sqliteShell(people, "PRAGMA integrity_check").output, "ok\n");
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // On the X server the test runs in, as Brenmar does.
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "no X server: run under scripts/with-x.sh\n");
        return 2;
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
