// The headless display's memory of what the runtime sent.
#include "platform/display/headless/headless_display.h"

#include <algorithm>

namespace display {

// The local static is built on the first call, so the load-time initialiser below gets a finished
// object whatever order the program's other statics are set up in. Later calls return another
// owner of the same display.
std::shared_ptr<HeadlessDisplay> HeadlessDisplay::instance() {
    static std::shared_ptr<HeadlessDisplay> one = std::make_shared<HeadlessDisplay>();
    return one;
}

namespace {
// Installed at load, so that a program or test linking this library shows its
// windows here unless it installs another display first.
[[maybe_unused]] const bool kInstalled = rt::installDefaultDisplay(HeadlessDisplay::instance());
}  // namespace

void HeadlessDisplay::windowOpened(rt::WindowHandle w, std::shared_ptr<const rt::WindowDef> def,
                                   rt::LONG thread, const rt::WindowView& view) {
    std::lock_guard lock(mutex_);
    ShownWindow& s = windows_[w];
    // Clears whatever an earlier window left under this handle, so a handle used again does not
    // start with old controls, lists or progress history.
    s = ShownWindow{};
    s.handle = w;
    s.thread = thread;
    s.def = std::move(def);
    s.view = view;
}

// Looks the handle up with find rather than operator[], which would add an empty window without a
// definition. A change for a window not held here is dropped.
void HeadlessDisplay::windowChanged(rt::WindowHandle w, const rt::WindowView& view) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(w);
    if (it != windows_.end()) it->second.view = view;
}

void HeadlessDisplay::controlChanged(rt::WindowHandle w, int control, const rt::ControlView& view) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(w);
    if (it == windows_.end()) return;
    ShownWindow& s = it->second;
    s.controls[control] = view;
    const rt::ControlDef* def = s.def ? s.def->control(control) : nullptr;
    if (def && def->kind == rt::ControlKind::Progress) {
        // Keeps the successive values of a progress control, not just the latest, leaving out
        // immediate repeats: 0, 10, 10, 20, 10 is kept as 0, 10, 20, 10.
        std::vector<rt::LONG>& shown = s.progressShown[control];
        if (shown.empty() || shown.back() != view.value) shown.push_back(view.value);
    }
}

void HeadlessDisplay::listChanged(rt::WindowHandle w, int control, const rt::ListView& view) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(w);
    if (it != windows_.end()) it->second.lists[control] = view;
}

void HeadlessDisplay::controlCreated(rt::WindowHandle w, int control,
                                     std::shared_ptr<const rt::ControlDef> def) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(w);
    if (it != windows_.end()) it->second.created[control] = std::move(def);
}

void HeadlessDisplay::controlDestroyed(rt::WindowHandle w, int control) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(w);
    if (it == windows_.end()) return;
    it->second.created.erase(control);
    it->second.controls.erase(control);
    it->second.lists.erase(control);
}

// The last list view belongs to the old source, so it is dropped. Until the next listChanged the
// window has no list for this control, while its control view stays.
void HeadlessDisplay::listSourceChanged(rt::WindowHandle w, int control) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(w);
    if (it != windows_.end()) it->second.lists.erase(control);
}

void HeadlessDisplay::windowClosed(rt::WindowHandle w) {
    std::lock_guard lock(mutex_);
    windows_.erase(w);
}

// Actions pile up in the order they arrive, repeats included, and closing the window does not
// remove its entries.
void HeadlessDisplay::standardAction(rt::WindowHandle w, rt::StdAction action) {
    std::lock_guard lock(mutex_);
    actions_.emplace_back(w, action);
}

void HeadlessDisplay::waitCursor(rt::LONG thread, bool on) {
    std::lock_guard lock(mutex_);
    waitCursors_.emplace_back(thread, on);
}

void HeadlessDisplay::clipboardChanged(const std::string& text) {
    std::lock_guard lock(mutex_);
    clipboard_ = text;
}

// A message stays here until answer() accepts a button for it.
void HeadlessDisplay::askMessage(const rt::MessageRequest& request) {
    std::lock_guard lock(mutex_);
    messages_.push_back(request);
}

void HeadlessDisplay::showPreview(const rt::PreviewRequest& request) {
    std::lock_guard lock(mutex_);
    previews_.push_back(request);
}

void HeadlessDisplay::printPages(std::shared_ptr<const rt::ReportPages> pages) {
    std::lock_guard lock(mutex_);
    printed_.push_back(std::move(pages));
}

std::vector<rt::PreviewRequest> HeadlessDisplay::previews() const {
    std::lock_guard lock(mutex_);
    return previews_;
}

// Returns false for an id that is not held, without calling the runtime. Since the entry is
// removed under the lock, two calls with the same id report the close only once.
bool HeadlessDisplay::closePreview(int previewId, const rt::PreviewResult& result) {
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(previews_.begin(), previews_.end(),
                               [&](const rt::PreviewRequest& r) { return r.id == previewId; });
        if (it == previews_.end()) return false;
        previews_.erase(it);
    }
    // Called after the block has released mutex_, so the runtime can send this display further
    // changes without waiting on a lock its caller holds.
    return rt::input::previewClosed(previewId, result);
}

std::vector<std::shared_ptr<const rt::ReportPages>> HeadlessDisplay::printed() const {
    std::lock_guard lock(mutex_);
    return printed_;
}

// Returns a copy made under the lock, so the caller can read it at leisure. It does not follow
// later changes; ask again to see them.
std::optional<ShownWindow> HeadlessDisplay::window(rt::WindowHandle w) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(w);
    if (it == windows_.end()) return std::nullopt;
    return it->second;
}

std::vector<ShownWindow> HeadlessDisplay::windows() const {
    std::lock_guard lock(mutex_);
    std::vector<ShownWindow> out;
    for (const auto& [h, s] : windows_) out.push_back(s);
    return out;
}

std::vector<rt::MessageRequest> HeadlessDisplay::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

bool HeadlessDisplay::answer(int messageId, int button) {
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(messages_.begin(), messages_.end(),
                               [&](const rt::MessageRequest& r) { return r.id == messageId; });
        // The buttons offered are bits of one mask. With buttons 5 (1 and 4), answering 4 passes,
        // while 2 gives 0 and returns false, leaving the message pending. The end test must come
        // first because it guards the dereference.
        if (it == messages_.end() || (it->buttons & button) == 0) return false;
        messages_.erase(it);
    }
    return rt::input::answer(messageId, button);  // outside our lock: it takes the runtime's
}

std::vector<std::pair<rt::WindowHandle, rt::StdAction>> HeadlessDisplay::actions() const {
    std::lock_guard lock(mutex_);
    return actions_;
}

std::vector<std::pair<rt::LONG, bool>> HeadlessDisplay::waitCursors() const {
    std::lock_guard lock(mutex_);
    return waitCursors_;
}

std::string HeadlessDisplay::clipboard() const {
    std::lock_guard lock(mutex_);
    return clipboard_;
}

}  // namespace display
