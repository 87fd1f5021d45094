// Window fonts and dialog units. A structure names a font that Linux may lack; the
// font table here is the one place that picks its metric-compatible stand-in. A
// window's geometry is in dialog units of its own font: x is a quarter of the
// font's average character width, y an eighth of its character height.
#pragma once

#include <QFont>

#include "platform/runtime/types.h"
#include "platform/runtime/window_def.h"

namespace display {

// The font a window structure asks for, as Qt will draw it: "" is the runtime's
// default (Liberation Sans, 8 points); a font Linux lacks becomes its
// metric-compatible Liberation font at the same point size.
QFont windowFont(const rt::FontDef& font);

// The family that stands in for `name` ("" for the default font).
QString fontFamilyFor(const QString& name);

class DialogUnits {
public:
    // Average character width and character height in pixels (at least 1 each).
    DialogUnits(int charWidth, int charHeight) noexcept;
    // The units of a font: the average width of "A".."Z" and "a".."z", rounded as
    // the dialog manager rounds it, and the font's height.
    static DialogUnits of(const QFont& font);

    int charWidth() const noexcept { return charWidth_; }
    int charHeight() const noexcept { return charHeight_; }

    // Dialog units to pixels and back, rounded to the nearest.
    int x(rt::LONG du) const noexcept;
    int y(rt::LONG du) const noexcept;
    rt::LONG fromX(int px) const noexcept;
    rt::LONG fromY(int px) const noexcept;

private:
    int charWidth_;
    int charHeight_;
};

}  // namespace display
