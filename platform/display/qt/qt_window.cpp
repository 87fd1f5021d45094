// A runtime window's widgets: building them from the structure, mirroring the
// runtime's snapshots, and reporting the user's acts. See qt_window.h.
#include "platform/display/qt/qt_window.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/display/qt/qt_host.h"
#include "platform/display/qt/qt_list_model.h"
#include "platform/display/qt/qt_text.h"

namespace display {

namespace {

// Sizes the structure leaves open, in dialog units.
constexpr rt::LONG kButtonHeight = 14;
constexpr rt::LONG kLineHeight = 8;
constexpr rt::LONG kEntryHeight = 10;
constexpr rt::LONG kEntryWidth = 60;
constexpr rt::LONG kListWidth = 100;
constexpr rt::LONG kListHeight = 60;
constexpr rt::LONG kProgressWidth = 100;
constexpr rt::LONG kProgressHeight = 10;
constexpr rt::LONG kButtonPadding = 12;  // beside a button's text, both sides together
constexpr rt::LONG kMargin = 4;          // around controls, for a window sized to them
constexpr rt::LONG kEmptyWidth = 200;    // a window with neither size nor controls
constexpr rt::LONG kEmptyHeight = 100;

// Zero and negative sizes count as left open, just as kDefault does. Positions are compared with
// kDefault directly instead, because 0 and negative coordinates are real places.
bool isDefault(rt::LONG v) noexcept {
    return v == rt::kDefault || v <= 0;
}

Qt::Alignment textAlignment(rt::Align a) noexcept {
    switch (a) {
        case rt::Align::Center:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        case rt::Align::Right:
        // Decimal only lines up the right edge of the text; a label has no notion of a decimal
        // point.
        case rt::Align::Decimal:
            return Qt::AlignRight | Qt::AlignVCenter;
        case rt::Align::Left:
            break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// The minimised children of an area in rows along its bottom, left to right in the
// order they were opened, a row above when one is full; as the area lays them out
// itself, so that icons a person moved come back into line.
void arrangeIcons(QMdiArea& area) {
    const QRect room = area.viewport()->rect();
    int x = room.left(), bottom = room.bottom() + 1, rowHeight = 0;
    for (QMdiSubWindow* s : area.subWindowList(QMdiArea::CreationOrder)) {
        if (!s->isMinimized() || !s->isVisible()) continue;
        const QSize size = s->size();
        if (x > room.left() && x + size.width() > room.right() + 1) {
            x = room.left();
            bottom -= rowHeight;
            rowHeight = 0;
        }
        s->move(x, bottom - size.height());
        x += size.width();
        rowHeight = std::max(rowHeight, size.height());
    }
}

// The kinds a prompt's access key can lead to. Prompts, texts and progress bars are passed over
// when buildControls looks for a prompt's partner.
bool focusable(rt::ControlKind k) noexcept {
    return k == rt::ControlKind::Entry || k == rt::ControlKind::List ||
           k == rt::ControlKind::Button;
}

}  // namespace

// Builds every widget but shows none: the first showView() places the window and makes it visible.
// The form starts without a parent and is wrapped in a sub window only for an MDI child that is
// given a frame; a child without one stays a top-level window.
QtWindow::QtWindow(QtHost& host, rt::WindowHandle handle, std::shared_ptr<const rt::WindowDef> def,
                   QMdiArea* frame)
    : host_(host),
      handle_(handle),
      def_(std::move(def)),
      font_(windowFont(def_->font)),
      du_(DialogUnits::of(font_)) {
    form_ = new QMainWindow;
    form_->setObjectName(
        QString::fromUtf8(def_->label.data(), static_cast<qsizetype>(def_->label.size())));
    form_->setProperty(kWindowProperty, handle_);
    form_->setWindowTitle(titleText(def_->title));
    form_->installEventFilter(this);
    buildMenus();

    auto* central = new QWidget;
    // Set before the controls are made, so that they inherit it and their size hints, which
    // placeControl() uses, are measured in the font the dialog units come from.
    central->setFont(font_);
    if (def_->kind == rt::WindowKind::MdiFrame) {
        auto* layout = new QVBoxLayout(central);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        if (!def_->controls.empty()) {  // a frame's controls sit in a strip above its area
            client_ = new QWidget;
            layout->addWidget(client_);
        }
        area_ = new QMdiArea;
        layout->addWidget(area_, 1);
        connect(area_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* s) {
            // Qt also emits this with null when no child is active any more; there is nothing to
            // report then.
            if (!s) return;
            if (QtWindow* w = host_.window(s->property(kWindowProperty).toInt()))
                w->userActivated();
        });
    } else {
        client_ = central;
    }
    form_->setCentralWidget(central);
    if (client_) buildControls(client_);
    if (client_ && area_) {
        // The strip's controls are placed by hand, not by a layout, so its height has to be worked
        // out. QRect::bottom() is y + height - 1: a control at y 10 with height 20 gives 29, and
        // the added 1 restores the true edge, 30.
        int bottom = 0;
        for (const auto& [n, k] : controls_)
            if (k.widget) bottom = std::max(bottom, k.widget->geometry().bottom() + 1);
        client_->setFixedHeight(bottom + du_.y(kMargin / 2));
    }

    if (def_->kind == rt::WindowKind::MdiChild && frame) {
        sub_ = new QMdiSubWindow;
        // The area's signals hand back only the sub window; this property is how the handlers get
        // from it to the runtime handle and its QtWindow.
        sub_->setProperty(kWindowProperty, handle_);
        // The sub window becomes the form's parent, so deleting it deletes the form too unless the
        // form is taken out first, as leaveFrame() does.
        sub_->setWidget(form_);
        sub_->setWindowTitle(titleText(def_->title));
        if (!def_->systemMenu)
            sub_->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        frame->addSubWindow(sub_);
        // From here outer() is the sub window, so close, move and state events are taken from it.
        // The filter on the form stays in place for key presses.
        sub_->installEventFilter(this);
    } else if (!def_->systemMenu) {
        // The custom hint turns off the default title bar set, leaving a title without system menu
        // or buttons. Changing flags hides a visible widget, so this is done before the window is
        // ever shown.
        form_->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    }
}

QtWindow::~QtWindow() {
    // Set before any deletion: destroying widgets still raises events, and the filter and the
    // report methods must not pass those on as acts of the user.
    closing_ = true;
    if (sub_) {
        delete sub_.data();  // takes the form with it
    } else if (form_) {
        delete form_.data();
    }
}

// The widget that carries the window's place, size and minimised or maximised state: the sub
// window inside a frame, the form otherwise. Code that touches geometry or state goes through it,
// so both cases share one path. Null once the widget is gone.
QWidget* QtWindow::outer() const noexcept {
    if (sub_) return sub_.data();
    return form_.data();
}

// The area this window lives in, as a child. That differs from area_, which is the area a frame
// owns for its children.
QMdiArea* QtWindow::frameArea() const noexcept {
    return sub_ ? sub_->mdiArea() : nullptr;
}

// Null for an unknown number and also for a menu entry, which has an action in controls_ but no
// widget.
QWidget* QtWindow::controlWidget(int control) const {
    auto it = controls_.find(control);
    return it == controls_.end() ? nullptr : it->second.widget;
}

// ---- building ----------------------------------------------------------------------

void QtWindow::buildMenus() {
    if (def_->menus.empty()) return;
    QMenuBar* bar = form_->menuBar();
    // Holds the menus made so far, by number. A submenu or item finds its parent here only if the
    // parent comes earlier in the definition; otherwise it lands on the bar, as entries directly
    // under the bar do.
    std::map<int, QMenu*> menus;
    for (const rt::MenuDef& m : def_->menus) {
        if (m.kind == rt::MenuKind::Bar) continue;
        auto parent = menus.find(m.parent);
        QWidget* into = parent != menus.end() ? static_cast<QWidget*>(parent->second) : bar;
        QAction* a = nullptr;
        switch (m.kind) {
            case rt::MenuKind::Menu: {
                auto* menu = new QMenu(displayText(m.text), into);
                menu->setToolTipsVisible(true);
                // Children come and go while the program runs, so the entries are made afresh each
                // time the menu opens.
                if (m.action == rt::StdAction::WindowList)
                    connect(menu, &QMenu::aboutToShow, this,
                            [this, menu] { fillWindowList(menu); });
                menus[m.number] = menu;
                a = menu->menuAction();
                break;
            }
            case rt::MenuKind::Item: {
                a = new QAction(displayText(m.text), into);
                const int n = m.number;
                connect(a, &QAction::triggered, this, [this, n] { rt::input::press(handle_, n); });
                break;
            }
            case rt::MenuKind::Separator:
                a = new QAction(into);
                a->setSeparator(true);
                break;
            case rt::MenuKind::Bar:
                break;
        }
        if (!a) continue;
        into->addAction(a);
        if (!m.tip.empty()) {
            a->setToolTip(displayText(m.tip));
            a->setStatusTip(displayText(m.tip));
        }
        // Menu entries share controls_ and its numbering with the controls, so showControl() can
        // update either by number. Controls are built later and would replace an entry that has
        // the same number.
        Control k;
        k.action = a;
        controls_[m.number] = k;
    }
}

QWidget* QtWindow::makeControl(const rt::ControlDef& c, QWidget* parent) {
    const int n = c.number;
    switch (c.kind) {
        case rt::ControlKind::Button: {
            auto* b = new QPushButton(displayText(c.text), parent);
            b->setAutoDefault(false);
            b->setDefault(c.isDefault);
            connect(b, &QPushButton::clicked, this, [this, n] { rt::input::press(handle_, n); });
            return b;
        }
        case rt::ControlKind::Prompt:
        case rt::ControlKind::Text: {
            auto* l = new QLabel(parent);
            l->setTextFormat(Qt::PlainText);
            l->setText(displayText(rt::shownText(c.text)));
            l->setAlignment(textAlignment(c.align));
            return l;
        }
        case rt::ControlKind::Entry: {
            auto* e = new QLineEdit(parent);
            if (c.picture && c.picture->width() > 0) e->setMaxLength(c.picture->width());
            connect(e, &QLineEdit::editingFinished, this, [this, n, e] {
                if (!e->isModified()) return;
                e->setModified(false);
                rt::input::typeText(handle_, n, runtimeText(e->text()));
            });
            return e;
        }
        case rt::ControlKind::List:
            return new ListControl(handle_, n, c, du_, parent);
        case rt::ControlKind::DropList:  // made at run time only (controlCreated)
            return new QWidget(parent);
        case rt::ControlKind::Progress: {
            auto* p = new QProgressBar(parent);
            p->setTextVisible(false);
            p->setRange(c.rangeLow, std::max(c.rangeHigh, c.rangeLow + 1));
            p->setValue(c.rangeLow);
            return p;
        }
    }
    return new QWidget(parent);
}

void QtWindow::buildControls(QWidget* parent) {
    for (const rt::ControlDef& c : def_->controls) {
        Control k;
        // Points into the definition's own list, which stays valid because def_ shares ownership
        // of it for the window's lifetime.
        k.def = &c;
        k.widget = makeControl(c, parent);
        k.widget->setObjectName(
            c.label.empty()
                ? QStringLiteral("control %1").arg(c.number)
                : QString::fromUtf8(c.label.data(), static_cast<qsizetype>(c.label.size())));
        k.widget->setProperty(kControlProperty, c.number);
        k.widget->setAcceptDrops(true);
        k.widget->installEventFilter(this);
        // A list is a scroll area, and drags over its contents are delivered to the viewport, not
        // to the list itself. The viewport therefore needs the number, the drop setting and the
        // filter as well.
        if (auto* list = qobject_cast<ListControl*>(k.widget)) {
            list->viewport()->setProperty(kControlProperty, c.number);
            list->viewport()->setAcceptDrops(true);
            list->viewport()->installEventFilter(this);
        }
        // Must follow makeControl(), since automatic sizes depend on the text already set, and
        // precede the store below, which copies k together with the autoWidth flag set here.
        placeControl(k);
        controls_[c.number] = k;
    }
    // A prompt's access key moves to the next control that takes the focus.
    const auto& cs = def_->controls;
    // A second pass, because the partner comes after the prompt and did not exist when the prompt
    // was made. Kinds that take no focus are skipped: in Prompt, Text, Entry the prompt leads to
    // the entry.
    for (std::size_t i = 0; i < cs.size(); ++i) {
        if (cs[i].kind != rt::ControlKind::Prompt) continue;
        auto* label = static_cast<QLabel*>(controls_[cs[i].number].widget);
        for (std::size_t j = i + 1; j < cs.size(); ++j) {
            if (!focusable(cs[j].kind)) continue;
            label->setBuddy(controls_[cs[j].number].widget);
            // A QLabel reads "&" as an access key only while it has a buddy, so the text is set
            // again with its marks now that there is one.
            label->setText(displayText(cs[i].text));
            break;
        }
    }
}

void QtWindow::placeControl(Control& k) {
    const rt::ControlDef& c = *k.def;
    QWidget* w = k.widget;
    const int x = c.at.x == rt::kDefault ? 0 : du_.x(c.at.x);
    const int y = c.at.y == rt::kDefault ? 0 : du_.y(c.at.y);
    int width = 0, height = 0;
    if (isDefault(c.at.width)) {
        switch (c.kind) {
            case rt::ControlKind::Button:
            case rt::ControlKind::Prompt:
            case rt::ControlKind::Text:
                width = autoWidth(k);
                k.autoWidth = true;
                break;
            case rt::ControlKind::Entry: {
                // Four dialog units are one average character; one more for the frame.
                const int chars = c.picture ? c.picture->width() : 0;
                width = du_.x(chars > 0 ? 4 * (chars + 1) : kEntryWidth);
                break;
            }
            case rt::ControlKind::List:
            case rt::ControlKind::DropList:
                width = du_.x(kListWidth);
                break;
            case rt::ControlKind::Progress:
                width = du_.x(kProgressWidth);
                break;
        }
    } else {
        width = du_.x(c.at.width);
    }
    if (isDefault(c.at.height)) {
        switch (c.kind) {
            case rt::ControlKind::Button:
                height = du_.y(kButtonHeight);
                break;
            case rt::ControlKind::Prompt:
            case rt::ControlKind::Text:
                height = std::max(du_.y(kLineHeight), w->sizeHint().height());
                break;
            case rt::ControlKind::Entry:
                height = du_.y(kEntryHeight);
                break;
            case rt::ControlKind::List:
            case rt::ControlKind::DropList:
                height = du_.y(kListHeight);
                break;
            case rt::ControlKind::Progress:
                height = du_.y(kProgressHeight);
                break;
        }
    } else {
        height = du_.y(c.at.height);
    }
    w->setGeometry(x, y, width, height);
}

int QtWindow::autoWidth(const Control& k) const {
    if (k.def->kind != rt::ControlKind::Button) return k.widget->sizeHint().width();
    // The text as it is drawn plus the usual padding, however narrow: a style's
    // minimum button width would make buttons placed apart overlap.
    const QString shown = displayText(rt::shownText(k.view ? k.view->text : k.def->text));
    return QFontMetrics(k.widget->font()).horizontalAdvance(shown) + du_.x(kButtonPadding);
}

void QtWindow::fillWindowList(QMenu* menu) {
    // Only the entries added by the last opening are removed, separator included; items the
    // definition put in the same menu stay.
    for (QAction* a : windowListActions_) {
        menu->removeAction(a);
        delete a;
    }
    windowListActions_.clear();
    QMdiArea* area = area_ ? area_ : frameArea();
    if (!area) return;
    const QList<QMdiSubWindow*> subs = area->subWindowList();
    if (subs.isEmpty()) return;
    windowListActions_.push_back(menu->addSeparator());
    int i = 0;
    for (QMdiSubWindow* s : subs) {
        QString title = s->widget() ? s->widget()->windowTitle() : s->windowTitle();
        // Undoes the doubling done by titleText(), which menus do not need, and then doubles each
        // "&" so that it shows as a character and does not become an access key.
        title.replace(QStringLiteral("[*][*]"), QStringLiteral("[*]"));
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The title is filled in last, so a "%1" inside it is not taken for a placeholder.
        QAction* a = menu->addAction(QStringLiteral("&%1 %2").arg(++i).arg(title));
        a->setCheckable(true);
        a->setChecked(s == area->activeSubWindow());
        // The child may be destroyed before the entry is chosen; the guarded pointer then reads as
        // null and the click does nothing.
        QPointer<QMdiSubWindow> target(s);
        connect(a, &QAction::triggered, area, [area, target] {
            if (target) area->setActiveSubWindow(target);
        });
        windowListActions_.push_back(a);
    }
}

// ---- geometry ----------------------------------------------------------------------

namespace {

// The frame last seen around a shown top-level window. A window that was never
// shown has no frame yet, and centring it needs the size it will have. GUI thread.
QMargins g_frameSeen;

// Where a top-level window's frame of this size goes so that it stays on the
// screen it is on (the primary one when it is on none): within reach, title bar
// first when it is larger than the screen.
QPoint onScreen(QPoint at, QSize frame) {
    const QScreen* screen = QGuiApplication::screenAt(QRect(at, frame).center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return at;
    const QRect room = screen->availableGeometry();
    const int x =
        std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - frame.width()));
    const int y =
        std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - frame.height()));
    return {x, y};
}

}  // namespace

QSize QtWindow::decoration() const {
    // What lies between the outer widget's size and the client size. A top-level widget's
    // geometry() already leaves out the system's frame, so only the menu bar counts there; a sub
    // window draws its own frame, which its margins measure. Margins of 4, 24, 4 and 4 (left, top,
    // right, bottom) with a 20 pixel menu give 8 by 48.
    const QWidget* bar = form_ ? form_->menuWidget() : nullptr;
    const int menu = bar ? bar->sizeHint().height() : 0;
    if (!sub_) return {0, menu};
    const QMargins m = sub_->contentsMargins();
    return {m.left() + m.right(), m.top() + m.bottom() + menu};
}

QMargins QtWindow::frameMargins() const {
    const QWidget* o = outer();
    if (sub_ || !o) return {};
    const QRect f = o->frameGeometry(), g = o->geometry();
    if (f != g) {
        g_frameSeen = QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                               f.bottom() - g.bottom());
        return g_frameSeen;
    }
    return o->isVisible() ? QMargins() : g_frameSeen;
}

QRect QtWindow::placedRect() const {
    const QWidget* o = outer();
    if (!o) return {};
    const QSize d = decoration();
    // pos() of a top-level window is its frame's corner; of a sub-window, its own.
    return {o->pos(), o->size() - d};
}

void QtWindow::place(const QRect& px) {
    QWidget* o = outer();
    if (!o) return;
    const QSize d = decoration();
    const QSize size(px.width() + d.width(), px.height() + d.height());
    if (sub_) {
        o->setGeometry(QRect(px.topLeft(), size));
        return;
    }
    const QMargins m = frameMargins();
    const QPoint at = onScreen(px.topLeft(), size.grownBy(m));
    if (!o->testAttribute(Qt::WA_WState_Created)) {
        // Not made yet: move() asks for the frame's place, which the window manager
        // keeps when it draws the frame.
        o->resize(size);
        o->move(at);
    } else {
        // One request, so that no half-done geometry comes back from the window system.
        o->setGeometry(QRect(at + QPoint(m.left(), m.top()), size));
    }
}

QRect QtWindow::toPixels(const rt::Rect& du) const {
    return {du_.x(du.x), du_.y(du.y), du_.x(du.width), du_.y(du.height)};
}

QSize QtWindow::contentSize() const {
    int right = 0, bottom = 0;
    for (const auto& [n, k] : controls_) {
        // A frame's controls do not size it: it is mostly MDI area, so it falls through to the
        // size for an empty window.
        if (!k.widget || area_) continue;
        right = std::max(right, k.widget->geometry().right() + 1);
        bottom = std::max(bottom, k.widget->geometry().bottom() + 1);
    }
    if (right == 0 || bottom == 0) return {du_.x(kEmptyWidth), du_.y(kEmptyHeight)};
    return {right + du_.x(kMargin), bottom + du_.y(kMargin)};
}

void QtWindow::placeAtOpen(const rt::WindowView& view) {
    const rt::Rect& g = view.geometry;
    const QSize content = contentSize();
    QRect px(0, 0, isDefault(g.width) ? content.width() : du_.x(g.width),
             isDefault(g.height) ? content.height() : du_.y(g.height));
    const bool placed = def_->at.x != rt::kDefault || def_->at.y != rt::kDefault;
    QWidget* o = outer();
    if (def_->centered) {
        QRect room;
        if (QMdiArea* a = frameArea()) {
            room = a->viewport()->rect();
        } else if (const QScreen* s = QGuiApplication::primaryScreen()) {
            room = s->availableGeometry();
        }
        const QSize frame = (px.size() + decoration()).grownBy(frameMargins());
        px.moveTopLeft(room.topLeft() + QPoint((room.width() - frame.width()) / 2,
                                               (room.height() - frame.height()) / 2));
        place(px);
    } else if (placed) {
        px.moveTopLeft({du_.x(g.x), du_.y(g.y)});
        place(px);
    } else {  // the window system (or the MDI area) picks the place
        const QSize d = decoration();
        o->resize(px.width() + d.width(), px.height() + d.height());
    }
    // What the display chose (a centred place, a size to fit, a place kept on the
    // screen) is converted; what the runtime gave stays as it gave it.
    shownPx_ = placedRect();
    const QRect asked = toPixels(g);
    shownDu_ = g;
    if (isDefault(g.width) || shownPx_.width() != asked.width())
        shownDu_.width = du_.fromX(shownPx_.width());
    if (isDefault(g.height) || shownPx_.height() != asked.height())
        shownDu_.height = du_.fromY(shownPx_.height());
    if (shownPx_.x() != asked.x()) shownDu_.x = du_.fromX(shownPx_.x());
    if (shownPx_.y() != asked.y()) shownDu_.y = du_.fromY(shownPx_.y());
}

// ---- snapshots ---------------------------------------------------------------------

void QtWindow::showView(const rt::WindowView& view) {
    const std::optional<rt::WindowView> old = view_;
    view_ = view;
    if (!old) {
        appliedSet_ = view.geometrySet;
        placeAtOpen(view);
        // What the runtime left open (place, size) is now known; it hears it once.
        if (shownDu_ != view.geometry) {
            view_->geometry = shownDu_;
            rt::input::moved(handle_, shownDu_, appliedSet_);
        }
        // A program restores a window's place just after opening it: shown after
        // what is queued now, it appears where it stays instead of jumping there.
        QMetaObject::invokeMethod(this, &QtWindow::reveal, Qt::QueuedConnection);
        return;
    }
    // A view made before the person's latest change of state reached the runtime
    // does not undo it on screen: the runtime took the person's act after the
    // change this view carries, so the act stands on both sides.
    if (view.stateReports < stateSent_) {
        view_->minimised = old->minimised;
        view_->maximised = old->maximised;
    }
    if (view.title != old->title) {
        if (form_) form_->setWindowTitle(titleText(view.title));
        if (sub_) sub_->setWindowTitle(titleText(view.title));
    }
    if (view.geometrySet != appliedSet_) {  // the program set it; older snapshots did not
        appliedSet_ = view.geometrySet;
        // What the runtime does not know yet stays as the display placed it.
        const rt::Rect& g = view.geometry;
        const QRect px = toPixels(g);
        if (g.x != rt::kDefault) {
            shownDu_.x = g.x;
            shownPx_.moveLeft(px.x());
        }
        if (g.y != rt::kDefault) {
            shownDu_.y = g.y;
            shownPx_.moveTop(px.y());
        }
        if (g.width != rt::kDefault) {
            shownDu_.width = g.width;
            shownPx_.setWidth(px.width());
        }
        if (g.height != rt::kDefault) {
            shownDu_.height = g.height;
            shownPx_.setHeight(px.height());
        }
        const QWidget* o = outer();
        if (o && !o->isMinimized() && !o->isMaximized()) place(shownPx_);
    }
    view_->geometry = shownDu_;  // as the display has it, which a stale snapshot is not
    if (!revealed_) return;      // reveal() shows the state as it is then
    const rt::WindowView& now = *view_;
    if (now.hidden != old->hidden || now.minimised != old->minimised ||
        now.maximised != old->maximised)
        applyState(now);
    if (view.active && !old->active) activate();
    if (view.focus != old->focus) {
        if (QWidget* w = controlWidget(view.focus)) w->setFocus(Qt::OtherFocusReason);
    }
}

void QtWindow::reveal() {
    if (closing_ || revealed_ || !view_) return;
    revealed_ = true;
    applyState(*view_);
    frameMargins();  // some window systems draw the frame at once
    if (view_->active) activate();
    if (QWidget* w = controlWidget(view_->focus)) w->setFocus(Qt::OtherFocusReason);
}

void QtWindow::applyState(const rt::WindowView& view) {
    QWidget* o = outer();
    if (!o) return;
    if (view.hidden) {
        o->hide();
    } else if (view.minimised) {
        if (!o->isMinimized() || !o->isVisible()) o->showMinimized();
    } else if (view.maximised) {
        if (!o->isMaximized() || !o->isVisible()) o->showMaximized();
    } else if (o->isMinimized() || o->isMaximized()) {
        o->showNormal();
        place(shownPx_);  // a geometry set meanwhile
    } else {
        o->show();
    }
}

void QtWindow::activate() {
    if (sub_) {
        if (QMdiArea* a = sub_->mdiArea()) {
            a->setActiveSubWindow(sub_);
            // Making the child current inside its area does not bring the frame forward, so the
            // frame's top-level window is activated too.
            a->window()->activateWindow();
        }
    } else if (form_) {
        form_->raise();
        form_->activateWindow();
    }
}

void QtWindow::showControl(int control, const rt::ControlView& view) {
    auto it = controls_.find(control);
    if (it == controls_.end()) {
        if (control > static_cast<int>(def_->controls.size())) earlyViews_[control] = view;
        return;
    }
    Control& k = it->second;
    const std::optional<rt::ControlView> old = k.view;
    k.view = view;
    if (k.action) {
        if (!k.action->isSeparator() && (!old || old->text != view.text))
            k.action->setText(displayText(view.text));
        k.action->setEnabled(view.enabled);
        k.action->setVisible(!view.hidden);
        return;
    }
    QWidget* w = k.widget;
    const bool newText = !old || old->text != view.text;
    switch (k.def->kind) {
        case rt::ControlKind::Button:
            if (newText) static_cast<QPushButton*>(w)->setText(displayText(view.text));
            break;
        case rt::ControlKind::Prompt:
        case rt::ControlKind::Text:
            if (newText) {
                auto* l = static_cast<QLabel*>(w);
                l->setText(displayText(l->buddy() ? view.text : rt::shownText(view.text)));
            }
            break;
        case rt::ControlKind::Entry: {
            // Every send shows the variable, also over text the runtime refused.
            auto* e = static_cast<QLineEdit*>(w);
            const QString t = displayText(view.text);
            if (e->text() != t) e->setText(t);
            e->setModified(false);
            e->setReadOnly(view.readOnly);
            break;
        }
        case rt::ControlKind::Progress: {
            auto* p = static_cast<QProgressBar*>(w);
            p->setRange(view.low, std::max(view.high, view.low + 1));
            p->setValue(std::clamp(view.value, p->minimum(), p->maximum()));
            break;
        }
        case rt::ControlKind::List:
            static_cast<ListControl*>(w)->showHeaders(view.headers);
            static_cast<ListControl*>(w)->showColumnChars(view.columnChars);
            break;
        case rt::ControlKind::DropList:
            static_cast<DropListControl*>(w)->view()->setVerticalScrollBarPolicy(
                view.vscroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            break;
    }
    if (newText && k.autoWidth) w->resize(autoWidth(k), w->height());
    // A read-only drop list offers no choice; the display has no other way to say it.
    const bool enabled =
        view.enabled && !(k.def->kind == rt::ControlKind::DropList && view.readOnly);
    if (w->isEnabled() != enabled) w->setEnabled(enabled);
    if (k.ownDef) {
        placeOverCell(k);
    } else if (w->isHidden() != view.hidden) {
        w->setHidden(view.hidden);
    }
}

void QtWindow::showList(int control, const rt::ListView& view) {
    QWidget* w = controlWidget(control);
    if (auto* list = qobject_cast<ListControl*>(w)) {
        list->showList(view);
        placeCreated();  // rows came or went under the controls over them
    } else if (auto* drop = qobject_cast<DropListControl*>(w)) {
        drop->showList(view);
    } else if (!w && control > static_cast<int>(def_->controls.size())) {
        earlyLists_[control] = view;
    }
}

void QtWindow::resetList(int control) {
    QWidget* w = controlWidget(control);
    if (auto* list = qobject_cast<ListControl*>(w)) list->resetRows();
    if (auto* drop = qobject_cast<DropListControl*>(w)) drop->resetRows();
}

void QtWindow::createControl(int control, std::shared_ptr<const rt::ControlDef> def) {
    if (!def || controls_.count(control) || !client_) return;
    Control k;
    k.ownDef = std::move(def);
    k.def = k.ownDef.get();
    if (k.def->kind == rt::ControlKind::DropList) {
        k.widget = new DropListControl(handle_, control, client_);
    } else {
        k.widget = makeControl(*k.def, client_);
    }
    k.widget->setObjectName(QStringLiteral("control %1").arg(control));
    k.widget->setProperty(kControlProperty, control);
    k.widget->installEventFilter(this);
    k.widget->hide();  // until it knows its cell
    controls_[control] = k;
    if (auto v = earlyViews_.extract(control)) showControl(control, v.mapped());
    if (auto l = earlyLists_.extract(control)) showList(control, l.mapped());
}

void QtWindow::destroyControl(int control) {
    earlyViews_.erase(control);
    earlyLists_.erase(control);
    auto it = controls_.find(control);
    if (it == controls_.end() || !it->second.ownDef) return;
    QWidget* w = it->second.widget;
    controls_.erase(it);
    if (w) {
        w->removeEventFilter(this);
        w->hide();
        w->deleteLater();
    }
}

void QtWindow::placeOverCell(Control& k) {
    QWidget* w = k.widget;
    const rt::ControlView* v = k.view ? &*k.view : nullptr;
    auto* list = v ? qobject_cast<ListControl*>(controlWidget(v->cellList)) : nullptr;
    if (!v || !list || v->cellRow < 1 || v->hidden) {
        w->hide();
        return;
    }
    if (std::none_of(followedLists_.begin(), followedLists_.end(),
                     [list](const QPointer<QWidget>& p) { return p == list; })) {
        followedLists_.emplace_back(list);
        connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this] { placeCreated(); });
        connect(list->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                [this] { placeCreated(); });
        connect(list->horizontalHeader(), &QHeaderView::sectionResized, this,
                [this] { placeCreated(); });
    }
    const QModelIndex cell =
        list->model()->index(static_cast<int>(v->cellRow - 1), std::max(0, v->cellColumn - 1));
    const QRect r = cell.isValid() ? list->visualRect(cell) : QRect();
    if (r.isEmpty() || !list->viewport()->rect().intersects(r)) {
        w->hide();  // the row is out of view
        return;
    }
    const QPoint at = list->viewport()->mapTo(client_, r.topLeft());
    w->setGeometry(at.x(), at.y(), r.width(), std::max(r.height(), w->sizeHint().height()));
    w->raise();
    w->show();
}

void QtWindow::placeCreated() {
    for (auto& [n, k] : controls_)
        if (k.ownDef && k.widget) placeOverCell(k);
}

namespace {
// The runtime's code of the keys a control may alert; 0 for any other key.
int alertCode(const QKeyEvent& e) {
    const auto mods = e.modifiers() & ~Qt::KeypadModifier;
    switch (e.key()) {
        case Qt::Key_Tab:
            return mods == Qt::NoModifier ? rt::kKeyTab : 0;
        case Qt::Key_Backtab:
            return mods == Qt::ShiftModifier || mods == Qt::NoModifier ? rt::kKeyShiftTab : 0;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return mods == Qt::NoModifier ? rt::kKeyEnter : 0;
        case Qt::Key_Escape:
            return mods == Qt::NoModifier ? rt::kKeyEsc : 0;
        case Qt::Key_Insert:
            return mods == Qt::NoModifier ? rt::kKeyInsert : 0;
        case Qt::Key_Delete:
            return mods == Qt::NoModifier ? rt::kKeyDelete : 0;
        default:
            return 0;
    }
}
}  // namespace

bool QtWindow::alertedKey(int control, QKeyEvent* event) {
    const int code = alertCode(*event);
    if (code == 0) return false;
    auto has = [code](const std::vector<int>& keys) {
        return std::find(keys.begin(), keys.end(), code) != keys.end();
    };
    auto it = controls_.find(control);
    const bool onControl = it != controls_.end() && it->second.view && has(it->second.view->alerts);
    if (!onControl && !(view_ && has(view_->alerts))) return false;
    // Typed text goes in first, so that the key finds it in the variable.
    if (auto* e = qobject_cast<QLineEdit*>(it != controls_.end() ? it->second.widget : nullptr);
        e && e->isModified()) {
        e->setModified(false);
        rt::input::typeText(handle_, control, runtimeText(e->text()));
    }
    rt::input::pressKey(handle_, control, code);
    event->accept();
    return true;
}

void QtWindow::standardAction(rt::StdAction action) {
    QMdiArea* area = area_ ? area_ : frameArea();
    auto* entry = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    switch (action) {
        case rt::StdAction::Cut:
            if (entry) entry->cut();
            break;
        case rt::StdAction::Copy:
            if (entry) entry->copy();
            break;
        case rt::StdAction::Paste:
            if (entry) entry->paste();
            break;
        case rt::StdAction::Tile:
            if (area) area->tileSubWindows();
            break;
        case rt::StdAction::Cascade:
            if (area) area->cascadeSubWindows();
            break;
        case rt::StdAction::ArrangeIcons:
            if (area) arrangeIcons(*area);
            break;
        // The window list is filled when its menu opens; printer set-up and help are
        // the host's.
        default:
            break;
    }
}

// ---- what the user does ------------------------------------------------------------

void QtWindow::userActivated() {
    if (closing_ || host_.closing() || !view_) return;
    if (view_->blocked) {  // as a modal window's owner: the window over it comes forward
        QtWindow* over = host_.newestOfThread(handle_);
        if (over && over != this) over->activate();
        return;
    }
    if (view_->active) return;
    view_->active = true;
    rt::input::activate(handle_);
}

void QtWindow::leaveFrame() {
    if (!sub_) return;
    const QSize size = placedRect().size();
    sub_->removeEventFilter(this);
    sub_->setWidget(nullptr);
    delete sub_.data();
    form_->setParent(nullptr, Qt::Window);
    if (!def_->systemMenu)
        form_->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    form_->setWindowTitle(titleText(view_ ? view_->title : def_->title));
    const QSize d = decoration();
    form_->resize(size.width() + d.width(), size.height() + d.height());
    shownPx_ = placedRect();
    if (view_ && !view_->hidden) form_->show();
}

void QtWindow::reportGeometry() {
    const QWidget* o = outer();
    if (closing_ || !o || !o->isVisible() || o->isMinimized() || o->isMaximized()) return;
    frameMargins();  // learnt once the window manager drew the frame
    const QRect px = placedRect();
    if (px == shownPx_) return;
    // Only the parts that moved are converted, so that rounding never drifts the rest.
    rt::Rect du = shownDu_;
    if (px.x() != shownPx_.x()) du.x = du_.fromX(px.x());
    if (px.y() != shownPx_.y()) du.y = du_.fromY(px.y());
    if (px.width() != shownPx_.width()) du.width = du_.fromX(px.width());
    if (px.height() != shownPx_.height()) du.height = du_.fromY(px.height());
    shownPx_ = px;
    shownDu_ = du;
    if (view_) {
        view_->geometry = du;
        view_->minimised = view_->maximised = false;
    }
    // The window is normal on screen, whatever the runtime was told meanwhile (a
    // maximise still on its way here): the geometry is only taken with that.
    sendState(false, false);
    rt::input::moved(handle_, du, appliedSet_);
}

void QtWindow::reportState() {
    const QWidget* o = outer();
    if (closing_ || !o || !view_) return;
    const bool min = o->isMinimized(), max = o->isMaximized();
    if (min != view_->minimised || max != view_->maximised) {
        view_->minimised = min;
        view_->maximised = max;
        sendState(min, max);
        // Back to normal: the normal geometry is the runtime's, which the program
        // may have changed while the window was not normal on screen.
        if (!min && !max && placedRect() != shownPx_) place(shownPx_);
    }
    if (!min && !max) reportGeometry();
}

void QtWindow::sendState(bool minimised, bool maximised) {
    stateSent_ += 2;
    rt::input::minimised(handle_, minimised);
    rt::input::maximised(handle_, maximised);
}

int QtWindow::focusedControl() const {
    // The focus may sit on an inner part of a control, so the search climbs to the nearest widget
    // that carries a number. 0 means the focus is on no control.
    for (const QWidget* w = QApplication::focusWidget(); w && w != form_; w = w->parentWidget()) {
        const QVariant n = w->property(kControlProperty);
        if (n.isValid()) return n.toInt();
    }
    return 0;
}

bool QtWindow::dropped(int control, QEvent* event) {
    // Valid for all three drag events, since the enter and move events derive from QDropEvent.
    auto* d = static_cast<QDropEvent*>(event);
    if (!d->mimeData() || !d->mimeData()->hasText()) {
        d->ignore();
        // True in either case keeps the event from the widget itself; a line edit would otherwise
        // insert the text on its own, besides the runtime being told.
        return true;
    }
    if (event->type() == QEvent::Drop)
        rt::input::drop(handle_, control, runtimeText(d->mimeData()->text()));
    // Enter and move events must be accepted too, or Qt never delivers the drop.
    d->acceptProposedAction();
    return true;
}

bool QtWindow::eventFilter(QObject* watched, QEvent* event) {
    // While the widgets are being destroyed they are no longer what they were.
    if (closing_) return false;
    const QEvent::Type type = event->type();
    if (watched == outer()) {
        switch (type) {
            case QEvent::Close:
                // The runtime decides; the window closes when the program closes it.
                event->ignore();
                rt::input::closeRequest(handle_);
                return true;
            case QEvent::Move:
            case QEvent::Resize:
                reportGeometry();
                break;
            case QEvent::WindowStateChange:
                reportState();
                break;
            case QEvent::WindowActivate:
                if (!sub_) {
                    QMdiSubWindow* child = area_ ? area_->activeSubWindow() : nullptr;
                    QtWindow* w =
                        child ? host_.window(child->property(kWindowProperty).toInt()) : this;
                    if (w) w->userActivated();
                }
                break;
            default:
                break;
        }
    }
    if (type == QEvent::KeyPress && watched != form_) {
        const QVariant n = watched->property(kControlProperty);
        if (n.isValid() && !blocked() && alertedKey(n.toInt(), static_cast<QKeyEvent*>(event)))
            return true;
    }
    if (watched == form_ && type == QEvent::KeyPress) {
        // Enter that no control took: the runtime presses the default button.
        const auto* k = static_cast<QKeyEvent*>(event);
        const auto mods = k->modifiers() & ~Qt::KeypadModifier;
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
            rt::input::pressKey(handle_, focusedControl(), rt::kKeyEnter);
            return true;
        }
    }
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
        const QVariant n = watched->property(kControlProperty);
        if (n.isValid()) return dropped(n.toInt(), event);
    }
    return false;
}

}  // namespace display
