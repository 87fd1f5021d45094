// Window structures as data: what a module declares about a window, its menu and its
// controls, in dialog units, built with a small declarative builder:
//
//   rt::WindowDef w = rt::WindowBuilder("P1$WINDOW", "List From Queue")
//       .size(311, 159)
//       .list("?LIST1").at(8, 12, 296, 125).format("34L(2)|M~ID~L(1)@n-14@...")
//       .button("?CLOSE", "&Close").at(252, 140).action(rt::StdAction::Close)
//       .build();
//
// Numbering (kept by the builder): controls from 1 in declaration order; the menu
// bar and everything in it from -1 downward in declaration order (the bar itself
// -1, then each menu, item and separator). Attribute calls such as at(), tip() or
// format() apply to the control or menu entry declared last; one that does not fit
// it (a format on a button) throws std::logic_error, as does a second menu bar.
// A list's format and an entry's picture are parsed once, here; a malformed one is
// kept with its error and refused when the window is opened (window.h), so that a
// resource still loads.
//
// Texts keep their "&" marks: "&" marks the next character as the access key and
// "&&" stands for one ampersand; shownText() gives what a person reads.
// Runtime state (what is open, property values) lives in window.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/list_format.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/types.h"

namespace rt {

// A coordinate or size that the structure leaves to the runtime.
inline constexpr LONG kDefault = LONG_MINVAL;

struct Rect {
    LONG x = kDefault, y = kDefault, width = kDefault, height = kDefault;
    friend bool operator==(const Rect&, const Rect&) = default;
};

enum class WindowKind { Plain, MdiFrame, MdiChild };

enum class FontStyle { Regular, Bold, Italic, BoldItalic };

struct FontDef {
    std::string name;  // empty: the runtime's default font
    int points = 0;    // 0: default size
    FontStyle style = FontStyle::Regular;
    friend bool operator==(const FontDef&, const FontDef&) = default;
};

// Actions the runtime carries out for a control or menu item without program code.
// Close is done by the runtime itself; the others are handed to the display.
enum class StdAction : int {
    None = 0,
    WindowList = 1,
    Tile = 2,
    Cascade = 3,
    ArrangeIcons = 4,
    HelpIndex = 5,
    HelpOnHelp = 6,
    HelpSearch = 7,
    Cut = 10,
    Copy = 11,
    Paste = 12,
    Close = 15,
    PrintSetup = 16,
};

// DropList: a drop-down list, made only at run time (window.h, createControl).
enum class ControlKind { Button, Prompt, Entry, List, Progress, Text, DropList };

struct ControlDef {
    int number = 0;
    ControlKind kind = ControlKind::Text;
    std::string label;  // use label, such as "?LIST1"; may be empty
    std::string text;   // with "&" marks
    Rect at;
    std::string tip;
    StdAction action = StdAction::None;
    bool isDefault = false;     // the window's default button
    Align align = Align::Left;  // text controls
    std::vector<int> alertKeys;
    // entries
    std::optional<Picture> picture;
    std::string pictureText;
    // lists: no formatText means an unformatted list
    std::optional<std::string> formatText;
    std::optional<ListFormat> format;
    // progress bars
    LONG rangeLow = 0, rangeHigh = 100;
    // Non-empty when the picture or format did not parse; opening the window then
    // fails with this text.
    std::string error;
};

enum class MenuKind { Bar, Menu, Item, Separator };

struct MenuDef {
    int number = 0;  // -1, -2, ...
    MenuKind kind = MenuKind::Item;
    std::string label;
    std::string text;
    std::string tip;
    StdAction action = StdAction::None;
    int parent = 0;  // number of the menu it sits in; -1 the bar; 0 for the bar itself
};

struct WindowDef {
    std::string label;  // such as "P1$WINDOW"
    std::string title;
    Rect at;  // position and size; kDefault parts are the runtime's
    bool centered = false;
    FontDef font;
    bool systemMenu = true;
    WindowKind kind = WindowKind::Plain;
    LONG timer = 0;  // hundredths of a second; 0 none
    std::vector<MenuDef> menus;
    std::vector<ControlDef> controls;  // controls[i].number == i + 1

    const ControlDef* control(int number) const noexcept;
    const MenuDef* menu(int number) const noexcept;
    // The number of the control or menu entry with this use label (any case); 0 if none.
    int numberOf(std::string_view label) const noexcept;
};

class WindowBuilder {
public:
    WindowBuilder(std::string label, std::string title);

    // Window attributes.
    WindowBuilder& position(LONG x, LONG y);
    WindowBuilder& size(LONG width, LONG height);
    WindowBuilder& centered();
    WindowBuilder& font(std::string name, int points, FontStyle style = FontStyle::Regular);
    WindowBuilder& noSystemMenu();
    WindowBuilder& kind(WindowKind k);
    WindowBuilder& timer(LONG hundredths);

    // Menus: menubar() opens the bar; menu() opens a menu inside the bar or the menu
    // open now; endMenu() closes the innermost open menu.
    WindowBuilder& menubar(std::string label = {});
    WindowBuilder& menu(std::string label, std::string text);
    WindowBuilder& item(std::string label, std::string text);
    WindowBuilder& separator(std::string label = {});
    WindowBuilder& endMenu();

    // Controls.
    WindowBuilder& button(std::string label, std::string text);
    WindowBuilder& prompt(std::string label, std::string text);
    WindowBuilder& entry(std::string label, std::string_view picture);
    WindowBuilder& list(std::string label);
    WindowBuilder& progress(std::string label, LONG low = 0, LONG high = 100);
    WindowBuilder& text(std::string label, std::string text = {});

    // Attributes of the control or menu entry declared last.
    WindowBuilder& at(LONG x, LONG y, LONG width = kDefault, LONG height = kDefault);
    WindowBuilder& tip(std::string text);
    WindowBuilder& action(StdAction a);
    WindowBuilder& defaultButton();
    WindowBuilder& align(Align a);         // text controls
    WindowBuilder& format(std::string f);  // lists
    WindowBuilder& alert(int keyCode);     // any control

    WindowDef build() const;

private:
    ControlDef& lastControl(const char* what);
    WindowBuilder& addMenu(MenuKind kind, std::string label, std::string text);

    WindowDef def_;
    std::vector<int> openMenus_;  // innermost last
    enum class Last { None, Control, Menu } last_ = Last::None;
};

// What a person reads: "&&" as one "&", other "&" marks dropped.
std::string shownText(std::string_view text);
// The access key (upper case) that "&" marks, or '\0' when there is none.
char accessKey(std::string_view text) noexcept;

}  // namespace rt
