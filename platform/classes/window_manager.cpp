// The window manager's life (Init, Run, Kill), its event dispatch and its items;
// the toolbar's list of targets.
#include "platform/classes/window_manager.h"

#include "platform/runtime/window.h"

namespace app {

ToolbarClass::ToolbarClass() = default;
ToolbarClass::~ToolbarClass() = default;

void ToolbarClass::Init() {
    if (!LIST) LIST = std::make_unique<std::vector<ToolbarTarget*>>();
}

void ToolbarClass::Kill() {
    LIST.reset();
}

void ToolbarClass::AddTarget(ToolbarTarget& target) {
    if (LIST) LIST->push_back(&target);
}

bool ToolbarClass::TakeEvent(rt::LONG control) {
    if (!LIST) return false;
    for (ToolbarTarget* target : *LIST) {
        if (target->TakeToolbar(control)) return true;
    }
    return false;
}

WindowManager::WindowManager() = default;
WindowManager::~WindowManager() = default;

void WindowManager::Ask() {
    if (!OPENED || !rt::isOpen(window_)) return;
    rt::runEventLoop(window_, [this](const rt::Event&) {
        switch (TakeEvent()) {
            case kLevelBenign:
                return rt::LoopAction::Continue;
            case kLevelFatal:
                return rt::LoopAction::Break;
            default:
                return rt::LoopAction::Cycle;
        }
    });
}

rt::BYTE WindowManager::Init() {
    life_ = Life::Live;
    responses_.clear();
    toolbar_ = nullptr;
    return kLevelBenign;
}

rt::BYTE WindowManager::Kill() {
    if (life_ != Life::Live) return kLevelNotify;
    life_ = Life::Dead;
    if (toolbar_) toolbar_->Kill();
    toolbar_ = nullptr;
    responses_.clear();
    return kLevelBenign;
}

void WindowManager::Open() {
    Open(window_, 0);
}

void WindowManager::Open(rt::WindowHandle window, rt::WindowHandle /*owner*/) {
    // The runtime opened the structure already; this makes it the managed window.
    window_ = window;
    if (rt::isOpen(window)) OPENED = 1;
}

void WindowManager::Reset(rt::BYTE /*force*/) {
    // The display is sent what changed since it last heard, which after a change
    // behind its back (a nested procedure's) is everything a forced reset would send.
    rt::redisplay(window_);
}

rt::BYTE WindowManager::Run() {
    if (Init() == kLevelBenign) Ask();
    Kill();
    return RESPONSE ? RESPONSE : kRequestCancelled;
}

void WindowManager::SetAlerts() {
    rt::setProperty(window_, 0, rt::prop::kAlertKey, rt::kKeyEsc, rt::prop::kAddAlertIndex);
}

void WindowManager::SetResponse(rt::BYTE response) {
    RESPONSE = response;
    rt::postToWindow(window_, rt::kEventCloseWindow);
}

rt::BYTE WindowManager::TakeAccepted() {
    const rt::LONG control = rt::accepted();
    if (auto it = responses_.find(control); it != responses_.end()) {
        if (it->second == kRequestCompleted) return TakeCompleted();
        SetResponse(it->second);
        return kLevelBenign;
    }
    if (toolbar_ && toolbar_->TakeEvent(control)) return kLevelNotify;
    return kLevelBenign;
}

rt::BYTE WindowManager::TakeCompleted() {
    SetResponse(kRequestCompleted);
    return kLevelBenign;
}

rt::BYTE WindowManager::TakeCloseEvent() {
    return kLevelBenign;  // let it close; RESPONSE stays as it is
}

rt::BYTE WindowManager::TakeEvent() {
    if (rt::field() == 0) return TakeWindowEvent();
    rt::BYTE rv = kLevelBenign;
    switch (rt::event()) {
        case rt::kEventAccepted:
            rv = TakeAccepted();
            break;
        case rt::kEventNewSelection:
            rv = TakeNewSelection();
            break;
        case rt::kEventRejected:
            rv = TakeRejected();
            break;
        default:
            break;
    }
    return rv ? rv : TakeFieldEvent();
}

rt::BYTE WindowManager::TakeFieldEvent() {
    // Esc alerted on the window reaches us with the control that had the key.
    if (rt::event() == rt::kEventAlertKey && rt::currentEvent().keyCode == rt::kKeyEsc) {
        rt::postToWindow(window_, rt::kEventCloseWindow);
    }
    return kLevelBenign;
}

rt::BYTE WindowManager::TakeNewSelection() {
    return kLevelBenign;  // the runtime has selected the row already
}

rt::BYTE WindowManager::TakeNotify() {
    return kLevelBenign;  // a notification nobody asked for is dropped
}

rt::BYTE WindowManager::TakeRejected() {
    // The entry shows its variable again; the person corrects it there.
    rt::setFocus(window_, rt::field());
    return kLevelBenign;
}

rt::BYTE WindowManager::TakeSelected() {
    return kLevelBenign;  // the runtime does not report a control gaining the focus
}

rt::BYTE WindowManager::TakeWindowEvent() {
    switch (rt::event()) {
        case rt::kEventCloseWindow:
            return TakeCloseEvent();
        case rt::kEventCloseDown: {
            const rt::BYTE rv = TakeCloseEvent();
            return rv ? rv : kLevelFatal;
        }
        case rt::kEventNotify:
            return TakeNotify();
        case rt::kEventOpenWindow:
            if (FIRSTFIELD) rt::setFocus(window_, FIRSTFIELD);
            return kLevelBenign;
        case rt::kEventAlertKey:
            if (rt::currentEvent().keyCode == rt::kKeyEsc) {
                rt::postToWindow(window_, rt::kEventCloseWindow);
            }
            return kLevelBenign;
        default:
            return kLevelBenign;
    }
}

void WindowManager::Update() {
    // Nothing is pending: entries write their variables as they are completed.
}

void WindowManager::AddItem(ToolbarClass& toolbar) {
    toolbar.Init();
    toolbar_ = &toolbar;
}

void WindowManager::AddItem(rt::LONG control, rt::BYTE response) {
    responses_[control] = response;
}

}  // namespace app
