// The scripted user: a test acting as the person in front of the headless display.
// It finds windows, presses buttons, chooses menu items, selects and double-clicks
// rows, clicks list headers with Ctrl or Shift, types into entries, presses keys,
// drops text, closes windows, answers message boxes, leaves print previews and
// advances timers; and it
// reads back properties (from the runtime model) and what a window shows (from the
// headless display).
//
// Every action goes through rt::input, exactly as a display's would, and then
// waits until the runtime has handled it (rt::waitIdle): the program runs on its
// own runtime thread, the test on another. A control is named by its use label
// ("?CLOSE"), by its number, or by the text a person reads on it ("Close",
// "Browse & Edit"); a window by its structure label or its title. Whatever cannot
// be done (no such window or control, a disabled one, a runtime that does not
// settle within the patience) throws ScriptError with the reason.
//
// A scripted user owns an rt::TestClock for its life (one at a time), so that
// timers move only through advance().
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/display/headless/headless_display.h"
#include "platform/runtime/display.h"
#include "platform/runtime/events.h"

namespace display {

class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A control: its number, or its use label or shown text.
using ControlName = std::variant<int, std::string_view>;

enum class Modifier { None, Shift, Ctrl };

class ScriptedUser {
public:
    explicit ScriptedUser(std::chrono::milliseconds patience = std::chrono::seconds(10));
    ~ScriptedUser();
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    // Waits until a window with this label or title is open and the runtime idle;
    // the most recently opened one when several match.
    rt::WindowHandle window(std::string_view labelOrTitle);
    // Whether one is open now (after the runtime settled).
    bool isOpen(std::string_view labelOrTitle);

    void press(rt::WindowHandle w, ControlName control);  // a button or a menu item
    void selectRow(rt::WindowHandle w, ControlName list, rt::LONG row);
    void doubleClickRow(rt::WindowHandle w, ControlName list, rt::LONG row);
    void clickHeader(rt::WindowHandle w, ControlName list, int column,
                     Modifier modifier = Modifier::None);
    void type(rt::WindowHandle w, ControlName entry, std::string_view text);
    void pressKey(rt::WindowHandle w, ControlName control, int keyCode);
    void drop(rt::WindowHandle w, ControlName control, std::string_view text);
    // Controls made at run time are named by their numbers, or reached through the
    // focus: the person works on whatever control has it.
    // Chooses row `row` of a drop list (its variable takes the row's first cell).
    void pick(rt::WindowHandle w, ControlName dropList, rt::LONG row);
    // Chooses the first row in view of a drop list whose first shown cell is `cell`.
    void pick(rt::WindowHandle w, ControlName dropList, std::string_view cell);
    // A key on the focused control (on the window when none has the focus).
    void pressKeyOnFocus(rt::WindowHandle w, int keyCode);
    // Types into the focused control, which must be an entry.
    void typeOnFocus(rt::WindowHandle w, std::string_view text);
    // The number of the focused control (0 none).
    int focused(rt::WindowHandle w);
    void close(rt::WindowHandle w);

    // The message box waiting now (the oldest); nullopt when none waits.
    std::optional<rt::MessageRequest> message();
    // Answers the waiting box with a button it offers.
    void answer(int button);

    // The preview waiting now (the oldest); nullopt when none waits.
    std::optional<rt::PreviewRequest> preview();
    // Leaves the waiting preview: printing its pages first when `print`; the
    // settings are those it came with, or `settings` when given.
    void closePreview(bool print = false,
                      std::optional<rt::PreviewSettings> settings = std::nullopt);

    void advance(std::int64_t hundredths);

    // Reading back.
    std::string property(rt::WindowHandle w, ControlName control, int property, int index = 0);
    rt::LONG propertyLong(rt::WindowHandle w, ControlName control, int property, int index = 0);
    // What the window shows: its title, a control's text, a list's rows in view.
    std::string title(rt::WindowHandle w);
    std::string shownText(rt::WindowHandle w, ControlName control);
    rt::ListView list(rt::WindowHandle w, ControlName list);
    std::vector<std::vector<std::string>> cells(rt::WindowHandle w, ControlName list);
    // A progress bar's values in the order it showed them, repeats left out.
    std::vector<rt::LONG> progressShown(rt::WindowHandle w, ControlName progress);

    // Waits until the runtime is idle.
    void settle();
    // The number of a control; throws when there is none.
    int number(rt::WindowHandle w, ControlName control);

private:
    ShownWindow shown(rt::WindowHandle w);
    void act(bool done, const std::string& what);

    std::shared_ptr<HeadlessDisplay> display_;
    std::chrono::milliseconds patience_;
    rt::TestClock clock_;
};

}  // namespace display
