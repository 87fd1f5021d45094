// The Qt desktop's tray icons and session messages.
#include "platform/display/qt/qt_desktop.h"

#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QSessionManager>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

#include <atomic>
#include <vector>

#include "platform/runtime/window.h"
#include "platform/winapi/window_messages.h"

namespace display {

// The tray area winapi talks to, from any thread: it answers from what the GUI
// thread found, and queues each icon change to the GUI thread.
class QtDesktop::Area final : public winapi::TrayArea {
public:
    // Runs on the GUI thread, where the desktop asks Qt once whether there is a tray. available()
    // then answers any thread from that stored result without touching Qt.
    explicit Area(QtDesktop* desktop, bool available) : desktop_(desktop), available_(available) {}
    bool available() const override { return available_; }
    void iconChanged(winapi::DWORD message, const winapi::NOTIFYICONDATAA&,
                     const winapi::TrayIcon& icon) override {
        // The queued call takes copies: the guarded pointer turns null if the desktop is deleted
        // before the GUI thread gets there, and the change is then dropped. The icon is copied
        // too, since the caller's reference need not outlast this function.
        QPointer<QtDesktop> desktop = desktop_;
        QMetaObject::invokeMethod(
            qApp,
            [desktop, message, icon] {
                if (desktop) desktop->iconChanged(message, icon);
            },
            Qt::QueuedConnection);
    }

private:
    QPointer<QtDesktop> desktop_;  // read only on the GUI thread
    std::atomic<bool> available_;
};

namespace {

QIcon pictureOf(const winapi::TrayIcon& icon) {
    if (icon.picture) {
        // A path wins over bytes, and bytes are tried only when the path is empty. A path that
        // fails to load therefore leads straight to the standard icon.
        QPixmap pixmap;
        if (!icon.picture->path.empty()) {
            pixmap.load(QString::fromStdString(icon.picture->path));
        } else if (!icon.picture->bytes.empty()) {
            pixmap.loadFromData(icon.picture->bytes.data(),
                                static_cast<uint>(icon.picture->bytes.size()));
        }
        if (!pixmap.isNull()) return QIcon(pixmap);
    }
    // No picture, or one that does not load: a standard one, never an empty icon.
    return qApp->style()->standardIcon(QStyle::SP_ComputerIcon);
}

}  // namespace

QtDesktop::QtDesktop()
    : area_(std::make_shared<Area>(this, QSystemTrayIcon::isSystemTrayAvailable())) {
    previous_ = winapi::installTrayArea(area_);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [was = qApp->applicationState()](Qt::ApplicationState now) mutable {
                // Only the step out of the active state counts. Active to inactive to hidden sends
                // the message once, at the first step, because the remembered state moves on at
                // each change.
                const bool lost = was == Qt::ApplicationActive && now != Qt::ApplicationActive;
                was = now;
                if (!lost) return;
                for (rt::WindowHandle w : rt::openWindows())
                    winapi::SendMessageCallback(w, winapi::WM_ACTIVATEAPP, 0, 0, {});
            });
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager& manager) { commitData(manager); });
}

QtDesktop::~QtDesktop() {
    winapi::installTrayArea(previous_);
    // The icons are also children of this object. Deleting them here takes each off the child
    // list, so the base class does not delete it again.
    for (auto& [key, icon] : icons_) delete icon;
}

bool QtDesktop::trayAvailable() const noexcept {
    return area_->available();
}

void QtDesktop::iconChanged(winapi::DWORD message, const winapi::TrayIcon& icon) {
    // Two windows may use the same uID, so the window is part of the key.
    const auto key = std::make_pair(icon.hWnd, icon.uID);
    auto it = icons_.find(key);
    if (message == winapi::NIM_DELETE) {
        if (it != icons_.end()) {
            delete it->second;
            icons_.erase(it);
        }
        return;
    }
    // Any message but NIM_DELETE lands here, so a change to an unknown icon creates it, and one to
    // a known icon updates it in place.
    if (it == icons_.end()) {
        auto* shown = new QSystemTrayIcon(this);
        connect(shown, &QSystemTrayIcon::activated, this,
                [hwnd = icon.hWnd, uid = icon.uID](QSystemTrayIcon::ActivationReason why) {
                    switch (why) {
                        case QSystemTrayIcon::Trigger:
                            winapi::trayClicked(hwnd, uid, winapi::WM_LBUTTONUP);
                            break;
                        case QSystemTrayIcon::DoubleClick:
                            winapi::trayClicked(hwnd, uid, winapi::WM_LBUTTONDBLCLK);
                            break;
                        case QSystemTrayIcon::Context:
                            winapi::trayClicked(hwnd, uid, winapi::WM_RBUTTONUP);
                            break;
                        default:
                            break;
                    }
                });
        it = icons_.emplace(key, shown).first;
    }
    it->second->setIcon(pictureOf(icon));
    it->second->setToolTip(QString::fromStdString(icon.tip));
    it->second->show();
}

void QtDesktop::commitData(QSessionManager& manager) {
    if (askSessionEnd()) return;
    manager.allowsInteraction();
    manager.cancel();
}

bool QtDesktop::askSessionEnd(std::chrono::milliseconds patience) {
    struct Answers {
        int pending = 0;
        bool refused = false;
    };
    // An answer can come after patience has run out and this function has returned. The counts are
    // therefore shared with the callbacks, and the loop is reached through a pointer that is null
    // once it is gone.
    auto answers = std::make_shared<Answers>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    std::vector<rt::WindowHandle> asked;
    for (rt::WindowHandle w : rt::openWindows()) {
        const bool sent = winapi::SendMessageCallback(
            w, winapi::WM_QUERYENDSESSION, 0, 0,
            [answers, waiting](bool answered, winapi::LRESULT result) {
                // Queued to the GUI thread, so the counts need no lock. No answer is counted
                // before the loop below runs, which is why pending may be raised after the send.
                QMetaObject::invokeMethod(
                    qApp,
                    [answers, waiting, answered, result] {
                        --answers->pending;
                        if (!answered || result == 0) answers->refused = true;
                        if ((answers->pending == 0 || answers->refused) && waiting) waiting->quit();
                    },
                    Qt::QueuedConnection);
            });
        if (!sent) continue;
        asked.push_back(w);
        ++answers->pending;
    }
    // With nobody asked, no answer would end the loop, so it is skipped and the session may end.
    if (answers->pending > 0) {
        QTimer::singleShot(patience, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Silence counts as refusal: with three asked and two agreeing in time, pending is still 1 and
    // the result is false.
    const bool goesAhead = !answers->refused && answers->pending == 0;
    // Goes through the list of those asked, not the windows open now, since a window opened during
    // the wait never got the question.
    for (rt::WindowHandle w : asked)
        winapi::SendMessageCallback(w, winapi::WM_ENDSESSION, goesAhead ? 1 : 0, 0, {});
    return goesAhead;
}

}  // namespace display
