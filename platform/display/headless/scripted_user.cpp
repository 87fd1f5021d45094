// The scripted user: names resolved against the shown windows, actions through
// rt::input, each followed by waiting for the runtime to settle.
#include "platform/display/headless/scripted_user.h"

#include <thread>

#include "platform/runtime/text.h"
#include "platform/runtime/window.h"

namespace display {
namespace {

bool sameText(std::string_view a, std::string_view b) {
    return rt::upper(a) == rt::upper(b);
}

// Words a control for error messages: 4 becomes control 4, and ?ASK becomes control "?ASK" in
// quotes.
std::string nameOf(const ControlName& c) {
    if (auto* n = std::get_if<int>(&c)) return "control " + std::to_string(*n);
    return "control \"" + std::string(std::get<std::string_view>(c)) + "\"";
}

}  // namespace

ScriptedUser::ScriptedUser(std::chrono::milliseconds patience)
    : display_(HeadlessDisplay::instance()), patience_(patience) {
    // Installing is skipped when this display is already the current one, so a second scripted
    // user in the same process does not install it again.
    if (rt::installedDisplay() != display_) rt::installDisplay(display_);
}

ScriptedUser::~ScriptedUser() = default;

void ScriptedUser::settle() {
    if (!rt::waitIdle(patience_))
        throw ScriptError("the runtime did not settle within " + std::to_string(patience_.count()) +
                          " ms");
}

// Polls until a match appears or the patience runs out. The deadline is tested after the search,
// so at least one full look is made even with a patience of zero. Labels match without regard to
// case, titles exactly.
rt::WindowHandle ScriptedUser::window(std::string_view labelOrTitle) {
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    for (;;) {
        settle();
        const auto all = display_->windows();
        // The display lists windows oldest first, so walking backwards makes the newest match win.
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (sameText(it->def->label, labelOrTitle) || it->view.title == labelOrTitle)
                return it->handle;
        if (std::chrono::steady_clock::now() > deadline)
            throw ScriptError("no window \"" + std::string(labelOrTitle) + "\" is open");
        // A program thread may still be on its way to opening it (no loop runs yet,
        // so settling cannot tell): look again shortly.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Looks once after settling and does not poll. Just after a program thread starts this can still
// be false; window() is the call that waits for an opening.
bool ScriptedUser::isOpen(std::string_view labelOrTitle) {
    settle();
    for (const ShownWindow& s : display_->windows())
        if (sameText(s.def->label, labelOrTitle) || s.view.title == labelOrTitle) return true;
    return false;
}

// Takes a copy of the window's state without settling, so a caller that needs the result of
// pending work must settle first. A closed window's handle throws here, before any input is sent.
ShownWindow ScriptedUser::shown(rt::WindowHandle w) {
    auto s = display_->window(w);
    if (!s) throw ScriptError("window " + std::to_string(w) + " is not open");
    return *s;
}

// Turns a name into the number that rt::input and the display's maps use. A number is checked
// against the structure's controls, its menus and the controls made at run time. A name is tried
// as a use label, then as a control's text, then as a menu's, and the first match wins. Controls
// made at run time are not searched by name.
int ScriptedUser::number(rt::WindowHandle w, ControlName control) {
    const ShownWindow s = shown(w);
    const rt::WindowDef& d = *s.def;
    if (auto* n = std::get_if<int>(&control)) {
        if (d.control(*n) || d.menu(*n) || s.created.count(*n)) return *n;
    } else {
        const std::string_view name = std::get<std::string_view>(control);
        // Zero means the label is unknown, and the search goes on to the texts. Menu items may
        // have negative numbers, which count as found here.
        if (int n = d.numberOf(name)) return n;
        for (const rt::ControlDef& c : d.controls)
            if (!c.text.empty() && (sameText(rt::shownText(c.text), name) || c.text == name))
                return c.number;
        for (const rt::MenuDef& m : d.menus)
            if (!m.text.empty() && (sameText(rt::shownText(m.text), name) || m.text == name))
                return m.number;
    }
    throw ScriptError("no " + nameOf(control) + " in window " + d.label);
}

// The input has already been sent when this runs, because callers pass its result as the first
// argument. A refusal throws at once; an accepted input is followed by settling, so the next read
// sees its effects.
void ScriptedUser::act(bool done, const std::string& what) {
    if (!done) throw ScriptError(what + ": the runtime refused it (closed, disabled or hidden)");
    settle();
}

void ScriptedUser::press(rt::WindowHandle w, ControlName control) {
    act(rt::input::press(w, number(w, control)), "press " + nameOf(control));
}

void ScriptedUser::selectRow(rt::WindowHandle w, ControlName list, rt::LONG row) {
    act(rt::input::selectRow(w, number(w, list), row), "select a row of " + nameOf(list));
}

void ScriptedUser::doubleClickRow(rt::WindowHandle w, ControlName list, rt::LONG row) {
    act(rt::input::doubleClickRow(w, number(w, list), row),
        "double-click a row of " + nameOf(list));
}

void ScriptedUser::clickHeader(rt::WindowHandle w, ControlName list, int column,
                               Modifier modifier) {
    // The modifier travels inside the key code, so the program receives a different key for each
    // kind of click.
    const int key = modifier == Modifier::Ctrl    ? rt::kKeyCtrlMouseLeft
                    : modifier == Modifier::Shift ? rt::kKeyShiftMouseLeft
                                                  : rt::kKeyMouseLeft;
    act(rt::input::clickHeader(w, number(w, list), column, key),
        "click a header of " + nameOf(list));
}

void ScriptedUser::type(rt::WindowHandle w, ControlName entry, std::string_view text) {
    act(rt::input::typeText(w, number(w, entry), std::string(text)), "type into " + nameOf(entry));
}

void ScriptedUser::pick(rt::WindowHandle w, ControlName dropList, rt::LONG row) {
    act(rt::input::selectRow(w, number(w, dropList), row), "pick a row of " + nameOf(dropList));
}

// Searches the rows the display holds, which are those in view; a row scrolled out of view is not
// found and ends in the error below.
void ScriptedUser::pick(rt::WindowHandle w, ControlName dropList, std::string_view cell) {
    settle();
    const int n = number(w, dropList);
    const ShownWindow s = shown(w);
    auto it = s.lists.find(n);
    if (it != s.lists.end()) {
        for (std::size_t i = 0; i < it->second.rows.size(); ++i) {
            const auto& row = it->second.rows[i];
            if (!row.empty() && rt::clip(row.front()) == rt::clip(cell)) {
                // The index counts from the top of the view, so the view's first row is added:
                // with first at 5, a match at index 2 picks row 7. Passing the resolved number
                // avoids a second search by name.
                pick(w, n, it->second.first + static_cast<rt::LONG>(i));
                return;
            }
        }
    }
    throw ScriptError("no row \"" + std::string(cell) + "\" in view in " + nameOf(dropList));
}

void ScriptedUser::pressKeyOnFocus(rt::WindowHandle w, int keyCode) {
    // Pending work may still move the focus, so the runtime settles before the focus is read. A
    // focus of 0 sends the key to the window itself.
    settle();
    act(rt::input::pressKey(w, rt::focus(w), keyCode),
        "press key " + std::to_string(keyCode) + " on the focused control");
}

void ScriptedUser::typeOnFocus(rt::WindowHandle w, std::string_view text) {
    settle();
    act(rt::input::typeText(w, rt::focus(w), std::string(text)), "type into the focused control");
}

int ScriptedUser::focused(rt::WindowHandle w) {
    settle();
    return rt::focus(w);
}

void ScriptedUser::pressKey(rt::WindowHandle w, ControlName control, int keyCode) {
    // Number 0 means the window itself. It skips number(), which looks for controls and menu
    // items.
    const bool onWindow = std::holds_alternative<int>(control) && std::get<int>(control) == 0;
    act(rt::input::pressKey(w, onWindow ? 0 : number(w, control), keyCode),
        "press key " + std::to_string(keyCode));
}

void ScriptedUser::drop(rt::WindowHandle w, ControlName control, std::string_view text) {
    act(rt::input::drop(w, number(w, control), std::string(text)), "drop on " + nameOf(control));
}

void ScriptedUser::close(rt::WindowHandle w) {
    act(rt::input::closeRequest(w), "close window " + std::to_string(w));
}

std::optional<rt::MessageRequest> ScriptedUser::message() {
    settle();
    auto all = display_->messages();
    if (all.empty()) return std::nullopt;
    return all.front();
}

void ScriptedUser::answer(int button) {
    // message() settles first, so a box that an earlier action is about to raise has appeared by
    // now. With several waiting, the oldest is answered.
    auto m = message();
    if (!m) throw ScriptError("no message box waits for an answer");
    // This goes straight to the display, not through rt::input. A button the box does not offer
    // returns false, which act() turns into a ScriptError.
    act(display_->answer(m->id, button),
        "answer \"" + m->text + "\" with button " + std::to_string(button));
}

std::optional<rt::PreviewRequest> ScriptedUser::preview() {
    settle();
    auto all = display_->previews();
    if (all.empty()) return std::nullopt;
    return all.front();
}

void ScriptedUser::closePreview(bool print, std::optional<rt::PreviewSettings> settings) {
    auto p = preview();
    if (!p) throw ScriptError("no print preview waits");
    // The pages are handed to the printer before the preview is left, so the job is already
    // recorded when the program learns the outcome.
    if (print) display_->printPages(p->pages);
    const rt::PreviewResult result{print ? rt::PreviewOutcome::Printed : rt::PreviewOutcome::Closed,
                                   settings.value_or(p->settings)};
    act(display_->closePreview(p->id, result), "leave the print preview");
}

// Does not settle, so it can be read while the program is still working. A bar that has shown
// nothing gives an empty vector; an unknown control throws from number().
std::vector<rt::LONG> ScriptedUser::progressShown(rt::WindowHandle w, ControlName progress) {
    const ShownWindow s = shown(w);
    auto it = s.progressShown.find(number(w, progress));
    return it == s.progressShown.end() ? std::vector<rt::LONG>{} : it->second;
}

void ScriptedUser::advance(std::int64_t hundredths) {
    clock_.advance(hundredths);
    // Timers that fell due have their events handled before this returns.
    settle();
}

// Asks the runtime for the value, whereas shownText() and title() report what the display was
// sent.
std::string ScriptedUser::property(rt::WindowHandle w, ControlName control, int property,
                                   int index) {
    settle();
    const bool window = std::holds_alternative<int>(control) && std::get<int>(control) == 0;
    return rt::getProperty(w, window ? 0 : number(w, control), property, index);
}

rt::LONG ScriptedUser::propertyLong(rt::WindowHandle w, ControlName control, int property,
                                    int index) {
    settle();
    const bool window = std::holds_alternative<int>(control) && std::get<int>(control) == 0;
    return rt::getPropertyLong(w, window ? 0 : number(w, control), property, index);
}

std::string ScriptedUser::title(rt::WindowHandle w) {
    settle();
    return shown(w).view.title;
}

std::string ScriptedUser::shownText(rt::WindowHandle w, ControlName control) {
    settle();
    const int n = number(w, control);
    const ShownWindow s = shown(w);
    auto it = s.controls.find(n);
    // A control the display has no view of reads as empty, just like one with an empty text; a
    // control that does not exist has already thrown in number().
    return it == s.controls.end() ? std::string() : it->second.text;
}

rt::ListView ScriptedUser::list(rt::WindowHandle w, ControlName list) {
    settle();
    const int n = number(w, list);
    const ShownWindow s = shown(w);
    auto it = s.lists.find(n);
    // A control counts as a list when the display holds a list view for it, so this is also thrown
    // for a list that has not been shown yet.
    if (it == s.lists.end()) throw ScriptError(nameOf(list) + " is not a list");
    return it->second;
}

std::vector<std::vector<std::string>> ScriptedUser::cells(rt::WindowHandle w, ControlName l) {
    return list(w, l).rows;
}

}  // namespace display
