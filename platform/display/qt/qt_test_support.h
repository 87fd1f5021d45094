// Tests that drive the Qt display as a person would: steps run on the GUI thread
// while the program runs on its runtime thread.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "platform/display/qt/qt_display.h"

namespace display::testing {

inline constexpr std::chrono::seconds kPatience{20};

// Runs `program` under the Qt display, as a program's main() would.
inline int runQt(std::function<int()> program) {
    static char name[] = "qt_test";
    static char* argv[] = {name, nullptr};
    return runQtApplication(1, argv, std::move(program));
}

// Runs `step` on the GUI thread, after what is queued there now, from a real timer:
// a loop nested inside a queued call (a zero timer is one) does not get the calls
// other threads queue after it began, such as a preview a program asks for.
inline void onGui(std::function<void()> step) {
    QMetaObject::invokeMethod(
        qApp,
        [step = std::move(step)] { QTimer::singleShot(std::chrono::milliseconds(1), qApp, step); },
        Qt::QueuedConnection);
}

// From a runtime thread: runs `step` on the GUI thread as onGui does and waits
// until it has run.
inline void onGuiAndWait(std::function<void()> step) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    onGui([step = std::move(step), done] {
        step();
        *done = true;
    });
    while (!*done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// On the GUI thread: lets the GUI work until `done` holds; false after the patience.
inline bool waitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds patience = kPatience) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > patience.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace display::testing
