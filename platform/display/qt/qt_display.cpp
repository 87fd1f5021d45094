// QtDisplay's queueing of runtime calls onto the GUI thread (merging the updates of
// each window), and program hosting.
#include "platform/display/qt/qt_display.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/display/qt/qt_desktop.h"
#include "platform/display/qt/qt_host.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"

namespace display {

// The state that QtDisplay shares with the calls it queued: a queued update finds
// here whether it is still the one that takes changes, and how many are queued.
struct QtDisplay::Shared {
    // The newest snapshot of each part of one window, not yet applied.
    struct Update {
        std::optional<rt::WindowView> view;
        std::map<int, rt::ControlView> controls;
        std::map<int, rt::ListView> lists;
    };

    std::mutex mutex;        // held only to queue a call or take an update
    QtHost* host = nullptr;  // lives on the GUI thread; null once detached
    std::map<rt::WindowHandle, std::shared_ptr<Update>> open;  // queued, still merging
    std::map<rt::WindowHandle, int> queued;                    // queued updates per window

    // Another kind of call is queued now: no update queued before it may take
    // changes made after it.
    void seal() { open.clear(); }
};

QtDisplay::QtDisplay() : shared_(std::make_shared<Shared>()) {
    shared_->host = new QtHost;
}

QtDisplay::~QtDisplay() {
    QtHost* host = nullptr;
    {
        std::lock_guard lock(shared_->mutex);
        host = std::exchange(shared_->host, nullptr);
    }
    if (!host) return;
    if (host->thread() == QThread::currentThread()) {
        delete host;
    } else {
        host->deleteLater();  // widgets go on their own thread
    }
}

void QtDisplay::detach() {
    QtHost* host = nullptr;
    {
        std::lock_guard lock(shared_->mutex);
        host = std::exchange(shared_->host, nullptr);
        shared_->open.clear();
        shared_->queued.clear();
    }
    delete host;  // queued calls still waiting for it go with it
}

int QtDisplay::pendingUpdates(rt::WindowHandle w) const {
    std::lock_guard lock(shared_->mutex);
    auto it = shared_->queued.find(w);
    return it == shared_->queued.end() ? 0 : it->second;
}

template <class F>
void QtDisplay::post(F&& call) {
    std::lock_guard lock(shared_->mutex);
    QtHost* host = shared_->host;
    if (!host) return;
    shared_->seal();
    QMetaObject::invokeMethod(
        host, [host, call = std::forward<F>(call)]() mutable { call(*host); },
        Qt::QueuedConnection);
}

template <class F>
void QtDisplay::update(rt::WindowHandle w, F&& change) {
    std::lock_guard lock(shared_->mutex);
    QtHost* host = shared_->host;
    if (!host) return;
    std::shared_ptr<Shared::Update>& slot = shared_->open[w];
    if (!slot) {
        slot = std::make_shared<Shared::Update>();
        ++shared_->queued[w];
        QMetaObject::invokeMethod(
            host,
            [host, shared = shared_, w, pending = slot] {
                Shared::Update u;
                {
                    std::lock_guard taking(shared->mutex);
                    u = std::move(*pending);
                    auto it = shared->open.find(w);
                    if (it != shared->open.end() && it->second == pending) shared->open.erase(it);
                    auto n = shared->queued.find(w);
                    if (n != shared->queued.end() && --n->second <= 0) shared->queued.erase(n);
                }
                if (u.view) host->change(w, *u.view);
                for (const auto& [c, v] : u.controls) host->control(w, c, v);
                for (const auto& [c, v] : u.lists) host->list(w, c, v);
            },
            Qt::QueuedConnection);
    }
    change(*slot);
}

void QtDisplay::windowOpened(rt::WindowHandle w, std::shared_ptr<const rt::WindowDef> def,
                             rt::LONG thread, const rt::WindowView& view) {
    post([w, def = std::move(def), thread, view](QtHost& h) mutable {
        h.open(w, std::move(def), thread, view);
    });
}

void QtDisplay::windowChanged(rt::WindowHandle w, const rt::WindowView& view) {
    update(w, [&](Shared::Update& u) { u.view = view; });
}

void QtDisplay::controlChanged(rt::WindowHandle w, int control, const rt::ControlView& view) {
    update(w, [&](Shared::Update& u) { u.controls[control] = view; });
}

void QtDisplay::listChanged(rt::WindowHandle w, int control, const rt::ListView& view) {
    update(w, [&](Shared::Update& u) { u.lists[control] = view; });
}

void QtDisplay::listSourceChanged(rt::WindowHandle w, int control) {
    post([w, control](QtHost& h) { h.listSource(w, control); });
}

void QtDisplay::controlCreated(rt::WindowHandle w, int control,
                               std::shared_ptr<const rt::ControlDef> def) {
    post([w, control, def = std::move(def)](QtHost& h) mutable {
        h.created(w, control, std::move(def));
    });
}

void QtDisplay::controlDestroyed(rt::WindowHandle w, int control) {
    post([w, control](QtHost& h) { h.destroyed(w, control); });
}

void QtDisplay::windowClosed(rt::WindowHandle w) {
    post([w](QtHost& h) { h.close(w); });
}

void QtDisplay::standardAction(rt::WindowHandle w, rt::StdAction action) {
    post([w, action](QtHost& h) { h.standardAction(w, action); });
}

void QtDisplay::waitCursor(rt::LONG thread, bool on) {
    post([thread, on](QtHost& h) { h.waitCursor(thread, on); });
}

void QtDisplay::clipboardChanged(const std::string& text) {
    post([text](QtHost& h) { h.setClipboard(text); });
}

void QtDisplay::askMessage(const rt::MessageRequest& request) {
    {
        std::lock_guard lock(shared_->mutex);
        if (QtHost* host = shared_->host) {
            shared_->seal();
            QMetaObject::invokeMethod(
                host, [host, request] { host->ask(request); }, Qt::QueuedConnection);
            return;
        }
    }
    // Nobody can answer any more; made without the runtime's lock, so this may.
    rt::input::answer(request.id, request.defaultButton);
}

void QtDisplay::showPreview(const rt::PreviewRequest& request) {
    {
        std::lock_guard lock(shared_->mutex);
        if (QtHost* host = shared_->host) {
            shared_->seal();
            QMetaObject::invokeMethod(
                host, [host, request] { host->preview(request); }, Qt::QueuedConnection);
            return;
        }
    }
    // Nobody can show it any more; made without the runtime's lock, so this may.
    rt::input::previewClosed(request.id, {rt::PreviewOutcome::Closed, request.settings});
}

void QtDisplay::printPages(std::shared_ptr<const rt::ReportPages> pages) {
    post([pages = std::move(pages)](QtHost& h) mutable { h.print(std::move(pages)); });
}

int runQtApplication(int argc, char** argv, std::function<int()> program) {
    QApplication app(argc, argv);
    // Windows come and go with the program; only its end ends the application.
    app.setQuitOnLastWindowClosed(false);
    auto shown = std::make_shared<QtDisplay>();
    rt::installDisplay(shown);
    QtDesktop desktop;  // the tray and the session's end

    int result = 0;
    std::exception_ptr failure;
    const rt::LONG thread = rt::startThread([&] {
        try {
            result = program();
        } catch (...) {
            failure = std::current_exception();
        }
        // Whatever is still open closes (its threads are told), then the loop ends.
        // Not quit(): that asks each window to close, and a window closes only when
        // its own thread closes it.
        try {
            rt::closeDown(rt::kCloseDownGrace);
        } catch (...) {  // the application ends all the same
        }
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    if (thread != 0) app.exec();
    // No thread may wait any more on a box or a preview that the loop will never
    // show: they are answered now, and later ones by the null display.
    rt::installDisplay(nullptr);
    if (thread != 0) rt::joinThread(thread);
    shown->detach();
    if (thread == 0) throw std::runtime_error("the program's thread could not be started");
    if (failure) std::rethrow_exception(failure);
    return result;
}

}  // namespace display
