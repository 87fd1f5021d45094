// The window-structure builder and the lookups of a built structure.
#include "platform/runtime/window_def.h"

#include <stdexcept>

#include "platform/runtime/text.h"

namespace rt {

// Control numbers are positions counted from 1, so control 3 is controls[2]. The pointer goes into
// this structure's own vector and is good only while the structure lives and its controls are not
// changed.
const ControlDef* WindowDef::control(int number) const noexcept {
    // The test against 1 is what stops 0: it would pass the size check, and subtracting 1 would
    // then wrap to a huge index.
    if (number < 1 || static_cast<std::size_t>(number) > controls.size()) return nullptr;
    return &controls[static_cast<std::size_t>(number) - 1];
}

// Menu numbers mirror control numbers below zero: -1 is menus[0], -3 is menus[2]. Zero and
// positive numbers give null.
const MenuDef* WindowDef::menu(int number) const noexcept {
    if (number > -1 || static_cast<std::size_t>(-number) > menus.size()) return nullptr;
    return &menus[static_cast<std::size_t>(-number) - 1];
}

// Controls are searched before menus, so a label used by both finds the control; among equal
// labels the first declared wins.
int WindowDef::numberOf(std::string_view label) const noexcept {
    // Unlabelled controls and entries hold an empty label, so an empty search would otherwise
    // match the first of them.
    if (label.empty()) return 0;
    for (const ControlDef& c : controls)
        if (equalNoCase(c.label, label)) return c.number;
    for (const MenuDef& m : menus)
        if (equalNoCase(m.label, label)) return m.number;
    return 0;
}

WindowBuilder::WindowBuilder(std::string label, std::string title) {
    def_.label = std::move(label);
    def_.title = std::move(title);
}

WindowBuilder& WindowBuilder::position(LONG x, LONG y) {
    def_.at.x = x;
    def_.at.y = y;
    return *this;
}
WindowBuilder& WindowBuilder::size(LONG width, LONG height) {
    def_.at.width = width;
    def_.at.height = height;
    return *this;
}
WindowBuilder& WindowBuilder::centered() {
    def_.centered = true;
    return *this;
}
WindowBuilder& WindowBuilder::font(std::string name, int points, FontStyle style) {
    def_.font = {std::move(name), points, style};
    return *this;
}
WindowBuilder& WindowBuilder::noSystemMenu() {
    def_.systemMenu = false;
    return *this;
}
WindowBuilder& WindowBuilder::kind(WindowKind k) {
    def_.kind = k;
    return *this;
}
WindowBuilder& WindowBuilder::timer(LONG hundredths) {
    // A negative period is stored as 0, which means no timer.
    def_.timer = hundredths < 0 ? 0 : hundredths;
    return *this;
}

// The common path of all menu declarations. It numbers the entry, finds its parent from the menus
// open now and makes it the target of a following tip() or action().
WindowBuilder& WindowBuilder::addMenu(MenuKind kind, std::string label, std::string text) {
    if (kind != MenuKind::Bar && def_.menus.empty())
        throw std::logic_error(def_.label + ": a menu entry before the menu bar");
    MenuDef m;
    // Taken from the size before the entry is appended: the first gets -1, the fifth -5.
    // WindowDef::menu() depends on this match between number and position.
    m.number = -static_cast<int>(def_.menus.size()) - 1;
    m.kind = kind;
    m.label = std::move(label);
    m.text = std::move(text);
    // With no menu open the entry sits in the bar. For a bar, a menu (-2), an item in it (-3),
    // endMenu() and a second menu (-4), the parents are 0, -1, -2 and -1.
    m.parent = kind == MenuKind::Bar ? 0 : (openMenus_.empty() ? -1 : openMenus_.back());
    def_.menus.push_back(std::move(m));
    last_ = Last::Menu;
    return *this;
}

WindowBuilder& WindowBuilder::menubar(std::string label) {
    if (!def_.menus.empty()) throw std::logic_error(def_.label + ": a second menu bar");
    return addMenu(MenuKind::Bar, std::move(label), {});
}
WindowBuilder& WindowBuilder::menu(std::string label, std::string text) {
    addMenu(MenuKind::Menu, std::move(label), std::move(text));
    // Opened only after addMenu() has set its parent; pushed earlier, the menu would become its
    // own parent.
    openMenus_.push_back(def_.menus.back().number);
    return *this;
}
WindowBuilder& WindowBuilder::item(std::string label, std::string text) {
    return addMenu(MenuKind::Item, std::move(label), std::move(text));
}
WindowBuilder& WindowBuilder::separator(std::string label) {
    return addMenu(MenuKind::Separator, std::move(label), {});
}
// Leaves the last declared entry as it was, so a tip() straight after endMenu() still goes to the
// last entry inside the closed menu.
WindowBuilder& WindowBuilder::endMenu() {
    if (openMenus_.empty()) throw std::logic_error(def_.label + ": endMenu without an open menu");
    openMenus_.pop_back();
    return *this;
}

namespace {
// Reads the vector only to number the control and does not append it. The caller must append the
// result before making another, or two controls would share a number.
ControlDef makeControl(std::vector<ControlDef>& controls, ControlKind kind, std::string label,
                       std::string text) {
    ControlDef c;
    c.number = static_cast<int>(controls.size()) + 1;
    c.kind = kind;
    c.label = std::move(label);
    c.text = std::move(text);
    return c;
}
}  // namespace

WindowBuilder& WindowBuilder::button(std::string label, std::string text) {
    def_.controls.push_back(
        makeControl(def_.controls, ControlKind::Button, std::move(label), std::move(text)));
    last_ = Last::Control;
    return *this;
}
WindowBuilder& WindowBuilder::prompt(std::string label, std::string text) {
    def_.controls.push_back(
        makeControl(def_.controls, ControlKind::Prompt, std::move(label), std::move(text)));
    last_ = Last::Control;
    return *this;
}
WindowBuilder& WindowBuilder::entry(std::string label, std::string_view picture) {
    ControlDef c = makeControl(def_.controls, ControlKind::Entry, std::move(label), {});
    c.pictureText = std::string(picture);
    c.picture = Picture::parse(picture);
    // A bad picture does not throw here; the error travels with the control.
    if (!c.picture) c.error = "picture \"" + c.pictureText + "\" is not a picture";
    def_.controls.push_back(std::move(c));
    last_ = Last::Control;
    return *this;
}
WindowBuilder& WindowBuilder::list(std::string label) {
    def_.controls.push_back(makeControl(def_.controls, ControlKind::List, std::move(label), {}));
    last_ = Last::Control;
    return *this;
}
WindowBuilder& WindowBuilder::progress(std::string label, LONG low, LONG high) {
    ControlDef c = makeControl(def_.controls, ControlKind::Progress, std::move(label), {});
    c.rangeLow = low;
    c.rangeHigh = high;
    def_.controls.push_back(std::move(c));
    last_ = Last::Control;
    return *this;
}
WindowBuilder& WindowBuilder::text(std::string label, std::string text) {
    def_.controls.push_back(
        makeControl(def_.controls, ControlKind::Text, std::move(label), std::move(text)));
    last_ = Last::Control;
    return *this;
}

// Throws when a menu entry was declared last, even if controls exist. The reference points into
// the controls vector, so it must not be kept past the next control declaration.
ControlDef& WindowBuilder::lastControl(const char* what) {
    if (last_ != Last::Control)
        throw std::logic_error(def_.label + ": " + what + " needs a control declared before it");
    return def_.controls.back();
}

WindowBuilder& WindowBuilder::at(LONG x, LONG y, LONG width, LONG height) {
    // Replaces all four parts, so a width or height left out goes back to kDefault even if an
    // earlier at() had set it.
    lastControl("at()").at = {x, y, width, height};
    return *this;
}
WindowBuilder& WindowBuilder::tip(std::string text) {
    if (last_ == Last::Menu) {
        def_.menus.back().tip = std::move(text);
    } else {
        // Also reached when nothing has been declared yet; lastControl() then throws.
        lastControl("tip()").tip = std::move(text);
    }
    return *this;
}
WindowBuilder& WindowBuilder::action(StdAction a) {
    if (last_ == Last::Menu) {
        MenuDef& m = def_.menus.back();
        if (m.kind == MenuKind::Bar || m.kind == MenuKind::Separator)
            throw std::logic_error(def_.label + ": a standard action on a menu bar or separator");
        m.action = a;
    } else {
        ControlDef& c = lastControl("action()");
        if (c.kind != ControlKind::Button)
            throw std::logic_error(def_.label + ", " + c.label + ": only buttons have actions");
        c.action = a;
    }
    return *this;
}
WindowBuilder& WindowBuilder::defaultButton() {
    ControlDef& c = lastControl("defaultButton()");
    if (c.kind != ControlKind::Button)
        throw std::logic_error(def_.label + ", " + c.label + ": the default button is a button");
    // Clearing every button first keeps at most one default, and the last call wins.
    for (ControlDef& other : def_.controls) other.isDefault = false;
    c.isDefault = true;
    return *this;
}
WindowBuilder& WindowBuilder::align(Align a) {
    ControlDef& c = lastControl("align()");
    if (c.kind != ControlKind::Text && c.kind != ControlKind::Prompt)
        throw std::logic_error(def_.label + ", " + c.label + ": align() is for texts and prompts");
    c.align = a;
    return *this;
}
WindowBuilder& WindowBuilder::format(std::string f) {
    ControlDef& c = lastControl("format()");
    if (c.kind != ControlKind::List)
        throw std::logic_error(def_.label + ", " + c.label + ": only lists have a format");
    c.format = ListFormat::parse(f, &c.error);
    // Makes sure a failed parse leaves a non-empty error, since that text is what marks the
    // structure as one that cannot be opened.
    if (!c.format && c.error.empty()) c.error = "the format does not parse";
    // The text may be moved away only now, after parsing has read it.
    c.formatText = std::move(f);
    return *this;
}
WindowBuilder& WindowBuilder::alert(int keyCode) {
    lastControl("alert()").alertKeys.push_back(keyCode);
    return *this;
}

// Returns a copy, so the builder can be extended and built again. Each menu() needs its endMenu(),
// but the bar needs none because it is never put on the open list.
WindowDef WindowBuilder::build() const {
    if (!openMenus_.empty())
        throw std::logic_error(def_.label + ": a menu is still open at build()");
    return def_;
}

// "&Save && E&xit" becomes "Save & Exit". A single "&" at the very end is dropped too.
std::string shownText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '&') {
            out += '&';
            // Steps over the second "&" of the pair; otherwise "&&&&" would give three ampersands
            // instead of two.
            ++i;
        }
    }
    return out;
}

// The first single mark wins: "Save && E&xit" gives 'X'.
char accessKey(std::string_view text) noexcept {
    // Stopping one short of the end keeps text[i + 1] in range, so a final "&" marks nothing.
    // Writing i + 1 on the left also avoids wrapping below zero for an empty text.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            // Without this skip, the second "&" of "&&x" would be taken as a mark on the x.
            ++i;
            continue;
        }
        return upperChar(text[i + 1]);
    }
    return '\0';
}

}  // namespace rt
