// What the desktop offers a program under the Qt display beyond its windows: the
// notification area (a QSystemTrayIcon per tray icon that winapi keeps) and the
// session's end (logoff or shutdown), turned into the window messages the
// program's window procedures answer.
//
// - Tray: available when Qt finds a system tray when this is made. An icon with no
//   picture (hIcon 0) shows a standard one, so that a hidden window can always be
//   found again. A click (Trigger) gives WM_LBUTTONUP, a double-click
//   WM_LBUTTONDBLCLK, the context click WM_RBUTTONUP; Qt reports no right
//   double-click and no button-downs.
// - The application going inactive sends every open window WM_ACTIVATEAPP with
//   wParam 0.
// - The session manager's commit request sends WM_QUERYENDSESSION to every open
//   window and waits for the answers in a local event loop (never blocking the GUI
//   thread), at most kSessionPatience. Any 0, or an answer that did not come, cancels
//   the session's end and sends WM_ENDSESSION with wParam 0 to the windows asked;
//   when all agree, they get WM_ENDSESSION with wParam 1.
// Everything here runs on the GUI thread; nothing waits on a runtime thread.
#pragma once

#include <QObject>

#include <chrono>
#include <map>
#include <memory>
#include <utility>

#include "platform/winapi/notify_icon.h"

class QSessionManager;
class QSystemTrayIcon;

namespace display {

inline constexpr std::chrono::seconds kSessionPatience{5};

class QtDesktop final : public QObject {
    Q_OBJECT

public:
    // On the GUI thread, with the QApplication made. Installs its tray area.
    QtDesktop();
    // Puts back the tray area it replaced.
    ~QtDesktop() override;

    bool trayAvailable() const noexcept;
    // The session manager asks whether the session may end: askSessionEnd, and a
    // refusal cancels the end.
    void commitData(QSessionManager& manager);
    // Asks every open window (WM_QUERYENDSESSION), waits in a local event loop for
    // at most kSessionPatience, tells the windows asked the outcome (WM_ENDSESSION)
    // and returns whether the session may end.
    bool askSessionEnd(std::chrono::milliseconds patience = kSessionPatience);

private:
    class Area;
    void iconChanged(winapi::DWORD message, const winapi::TrayIcon& icon);

    std::shared_ptr<Area> area_;
    std::shared_ptr<winapi::TrayArea> previous_;
    std::map<std::pair<winapi::HWND, winapi::UINT>, QSystemTrayIcon*> icons_;
};

}  // namespace display
