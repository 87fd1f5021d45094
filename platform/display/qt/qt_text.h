// Texts between the runtime and Qt. Runtime texts are bytes meant as UTF-8 that may
// hold anything a record or a file held: invalid sequences decode to U+FFFD and
// control characters (C0, DEL, C1, line and paragraph separators) show as U+FFFD
// too, so that no text is cut short at a NUL or laid out as a line break or tab.
// What the user typed goes back as UTF-8. GUI thread or not: these are pure.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace display {

// The mark shown for a byte or character that cannot be shown as it is.
inline constexpr char16_t kUnshowable = u'\uFFFD';

// A runtime text as a person sees it; "&" marks are kept for the widget to read.
QString displayText(std::string_view bytes);

// A window title: as displayText, with Qt's "[*]" placeholder kept literal.
QString titleText(std::string_view bytes);

// The clipboard's text: decoded as UTF-8 only, line breaks and tabs kept.
QString clipboardText(std::string_view bytes);

// What the user typed or copied, for the runtime.
std::string runtimeText(const QString& text);

}  // namespace display
