// QtDisplay's queueing of runtime calls onto the GUI thread, and program hosting.
#include "platform/display/qt/qt_display.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <stdexcept>
#include <utility>

#include "platform/display/qt/qt_host.h"
#include "platform/runtime/threads.h"

namespace display {

QtDisplay::QtDisplay() : host_(new QtHost) {}

QtDisplay::~QtDisplay() {
    QtHost* host = nullptr;
    {
        std::lock_guard lock(mutex_);
        host = std::exchange(host_, nullptr);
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
        std::lock_guard lock(mutex_);
        host = std::exchange(host_, nullptr);
    }
    delete host;  // queued calls still waiting for it go with it
}

template <class F>
void QtDisplay::post(F&& call) {
    std::lock_guard lock(mutex_);
    if (!host_) return;
    QtHost* host = host_;
    QMetaObject::invokeMethod(
        host, [host, call = std::forward<F>(call)]() mutable { call(*host); },
        Qt::QueuedConnection);
}

void QtDisplay::windowOpened(rt::WindowHandle w, std::shared_ptr<const rt::WindowDef> def,
                             rt::LONG thread, const rt::WindowView& view) {
    post([w, def = std::move(def), thread, view](QtHost& h) mutable {
        h.open(w, std::move(def), thread, view);
    });
}

void QtDisplay::windowChanged(rt::WindowHandle w, const rt::WindowView& view) {
    post([w, view](QtHost& h) { h.change(w, view); });
}

void QtDisplay::controlChanged(rt::WindowHandle w, int control, const rt::ControlView& view) {
    post([w, control, view](QtHost& h) { h.control(w, control, view); });
}

void QtDisplay::listChanged(rt::WindowHandle w, int control, const rt::ListView& view) {
    post([w, control, view](QtHost& h) { h.list(w, control, view); });
}

void QtDisplay::listSourceChanged(rt::WindowHandle w, int control) {
    post([w, control](QtHost& h) { h.listSource(w, control); });
}

void QtDisplay::windowClosed(rt::WindowHandle w) {
    post([w](QtHost& h) { h.close(w); });
}

void QtDisplay::standardAction(rt::WindowHandle w, rt::StdAction action) {
    post([w, action](QtHost& h) { h.standardAction(w, action); });
}

void QtDisplay::clipboardChanged(const std::string& text) {
    post([text](QtHost& h) { h.setClipboard(text); });
}

void QtDisplay::askMessage(const rt::MessageRequest& request) {
    {
        std::lock_guard lock(mutex_);
        if (host_) {
            QtHost* host = host_;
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
        std::lock_guard lock(mutex_);
        if (host_) {
            QtHost* host = host_;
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

    int result = 0;
    std::exception_ptr failure;
    const rt::LONG thread = rt::startThread([&] {
        try {
            result = program();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    if (thread != 0) {
        app.exec();
        rt::joinThread(thread);
    }
    rt::installDisplay(nullptr);
    shown->detach();
    if (thread == 0) throw std::runtime_error("the program's thread could not be started");
    if (failure) std::rethrow_exception(failure);
    return result;
}

}  // namespace display
