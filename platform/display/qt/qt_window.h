// One runtime window on screen. QtWindow builds the widgets of a structure (a form
// holding the menu bar and the controls at their dialog-unit places, shown as a
// top-level window, or inside an MDI frame's area for an MDI child), mirrors each
// snapshot the runtime sends, and turns what the user does with the window into
// rt::input calls. It keeps no state a program reads: its last snapshot is only
// there to tell what changed and to keep the user's own acts from echoing back.
// GUI thread only; QtHost owns every QtWindow.
#pragma once

#include <QFont>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>
#include <QMargins>
#include <QRect>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/display/qt/qt_metrics.h"
#include "platform/runtime/display.h"

class QAction;
class QKeyEvent;
class QMenu;

namespace display {

class QtHost;
class ListControl;

class QtWindow final : public QObject {
    Q_OBJECT

public:
    // `frame` is the area an MDI child opens in (null: it shows as a top-level window).
    QtWindow(QtHost& host, rt::WindowHandle handle, std::shared_ptr<const rt::WindowDef> def,
             QMdiArea* frame);
    ~QtWindow() override;
    QtWindow(const QtWindow&) = delete;
    QtWindow& operator=(const QtWindow&) = delete;

    rt::WindowHandle handle() const noexcept { return handle_; }
    const rt::WindowDef& def() const noexcept { return *def_; }
    // The top-level window, or the MDI sub-window that holds the form.
    QWidget* outer() const noexcept;
    QMainWindow* form() const noexcept { return form_; }
    // An MDI frame's area for its children; null for other windows.
    QMdiArea* mdiArea() const noexcept { return area_; }
    // The area this MDI child sits in; null when it is not inside a frame.
    QMdiArea* frameArea() const noexcept;
    QWidget* controlWidget(int control) const;
    const DialogUnits& units() const noexcept { return du_; }

    // Snapshots from the runtime.
    void showView(const rt::WindowView& view);
    void showControl(int control, const rt::ControlView& view);
    void showList(int control, const rt::ListView& view);
    // The list shows another queue: its rows go until the next snapshot.
    void resetList(int control);
    // Controls made at run time: an entry or a drop list, kept over its list cell.
    void createControl(int control, std::shared_ptr<const rt::ControlDef> def);
    void destroyControl(int control);
    // Cut, copy and paste on the focused entry; tiling and cascading MDI children.
    void standardAction(rt::StdAction action);

    // A later window of the same thread is open: this one takes no input.
    bool blocked() const noexcept { return view_ && view_->blocked; }

    // The user brought this window to the front.
    void userActivated();
    // The frame is closing: the child becomes a top-level window of its own.
    void leaveFrame();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Control {
        const rt::ControlDef* def = nullptr;
        QWidget* widget = nullptr;
        QAction* action = nullptr;  // menu entries
        bool autoWidth = false;     // sized to its text
        std::optional<rt::ControlView> view;
        std::shared_ptr<const rt::ControlDef> ownDef;  // made at run time
    };

    void buildMenus();
    void buildControls(QWidget* parent);
    QWidget* makeControl(const rt::ControlDef& c, QWidget* parent);
    void placeControl(Control& k);
    // The width of a control sized to its text.
    int autoWidth(const Control& k) const;
    void fillWindowList(QMenu* menu);
    void adoptOuter(QWidget* outer);

    // Geometry in pixels as the runtime holds it in dialog units: the top-left corner
    // of the outer frame (in screen coordinates or, for an MDI child, in its area's)
    // and the size of the client area (under the menu bar).
    QRect placedRect() const;
    // Puts the window there, keeping a top-level window's frame on the screen.
    void place(const QRect& px);
    QSize decoration() const;
    // The window manager's frame around a top-level window: as it is once known,
    // before that as last seen around another window (none for an MDI child).
    QMargins frameMargins() const;
    QRect toPixels(const rt::Rect& du) const;
    QSize contentSize() const;
    void placeAtOpen(const rt::WindowView& view);
    // Shows the window for the first time, once what the runtime queued with its
    // opening has been applied.
    void reveal();
    void applyState(const rt::WindowView& view);
    void activate();
    void reportGeometry();
    void reportState();
    // A state report, counted as the runtime counts it (WindowView::stateReports).
    void sendState(bool minimised, bool maximised);
    int focusedControl() const;
    bool dropped(int control, QEvent* event);
    // A key the control or the window alerts goes to the runtime, not the widget.
    bool alertedKey(int control, QKeyEvent* event);
    // Puts a control made at run time over its list cell (hidden while the row is
    // out of view), and all of them after their list scrolled or resized.
    void placeOverCell(Control& k);
    void placeCreated();

    QtHost& host_;
    const rt::WindowHandle handle_;
    const std::shared_ptr<const rt::WindowDef> def_;
    QFont font_;
    DialogUnits du_;
    QPointer<QMainWindow> form_;
    QPointer<QMdiSubWindow> sub_;
    QMdiArea* area_ = nullptr;
    QWidget* client_ = nullptr;
    std::map<int, Control> controls_;
    std::vector<QAction*> windowListActions_;
    std::optional<rt::WindowView> view_;
    QRect shownPx_;                 // placedRect() as last applied or reported
    rt::Rect shownDu_;              // the same in dialog units, as the runtime holds it
    std::uint32_t appliedSet_ = 0;  // WindowView::geometrySet last applied
    // State reports sent: a view that counts fewer was made before the person's
    // latest change of state reached the runtime, and its state is stale.
    rt::LONG stateSent_ = 0;
    bool revealed_ = false;  // shown once (reveal() ran)
    // Snapshots of controls made at run time that came before the control (the
    // display merges snapshots, so they may overtake its creation).
    std::map<int, rt::ControlView> earlyViews_;
    std::map<int, rt::ListView> earlyLists_;
    std::vector<QPointer<QWidget>> followedLists_;  // lists whose scrolling moves them
    bool closing_ = false;
};

}  // namespace display
