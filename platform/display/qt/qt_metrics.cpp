// The font table and dialog-unit arithmetic of qt_metrics.h.
#include "platform/display/qt/qt_metrics.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace display {

namespace {

// Turns a structure's font request into a QFont and converts between dialog units and pixels.
// windowFont gets its family from fontFamilyFor and adds size and style. DialogUnits::of measures
// a QFont once, and the four conversions then work from the stored width and height through
// mulDiv. The objects hold no font, so a changed font needs a new DialogUnits.
constexpr const char* kDefaultFamily = "Liberation Sans";
constexpr int kDefaultPoints = 8;

// Window fonts that Linux does not have, by lower-case name, and their
// metric-compatible stand-ins.
constexpr std::array<std::pair<const char*, const char*>, 7> kStandIns = {{
    {"arial", "Liberation Sans"},
    {"ms sans serif", "Liberation Sans"},
    {"microsoft sans serif", "Liberation Sans"},
    {"ms shell dlg", "Liberation Sans"},
    {"ms shell dlg 2", "Liberation Sans"},
    {"times new roman", "Liberation Serif"},
    {"courier new", "Liberation Mono"},
}};

// a * b / c rounded half away from zero, as the dialog manager's MulDiv rounds.
int mulDiv(std::int64_t a, std::int64_t b, std::int64_t c) noexcept {
    // The product is formed in 64 bits, and half the divisor is added away from zero before the
    // truncating division. 5 units at width 6 give 30, then 32 / 4 = 8 for 7.5; -5 gives -8. The
    // divisor must be positive: callers pass 4, 8 or a size of at least 1. Results beyond int
    // saturate.
    const std::int64_t p = a * b;
    const std::int64_t q = (p >= 0 ? p + c / 2 : p - c / 2) / c;
    return static_cast<int>(std::clamp<std::int64_t>(q, INT32_MIN, INT32_MAX));
}

}  // namespace

QString fontFamilyFor(const QString& name) {
    const QString wanted = name.trimmed();
    if (wanted.isEmpty()) return QString::fromLatin1(kDefaultFamily);
    const QString key = wanted.toLower();
    for (const auto& [lacking, standIn] : kStandIns) {
        if (key == QLatin1String(lacking)) return QString::fromLatin1(standIn);
    }
    if (QFontDatabase::hasFamily(wanted)) return wanted;
    return QString::fromLatin1(kDefaultFamily);
}

QFont windowFont(const rt::FontDef& font) {
    QFont f(fontFamilyFor(
        QString::fromUtf8(font.name.data(), static_cast<qsizetype>(font.name.size()))));
    // QFont accepts only sizes above zero, so zero or negative points become the default 8.
    f.setPointSize(font.points > 0 ? font.points : kDefaultPoints);
    f.setBold(font.style == rt::FontStyle::Bold || font.style == rt::FontStyle::BoldItalic);
    f.setItalic(font.style == rt::FontStyle::Italic || font.style == rt::FontStyle::BoldItalic);
    return f;
}

DialogUnits::DialogUnits(int charWidth, int charHeight) noexcept
    : charWidth_(std::max(1, charWidth)), charHeight_(std::max(1, charHeight)) {}

DialogUnits DialogUnits::of(const QFont& font) {
    const QFontMetrics fm(font);
    const int all = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // 52 letters are averaged in two integer steps so that a half rounds up: 338 pixels give 13,
    // then 14 / 2 = 7 for 6.5.
    return DialogUnits((all / 26 + 1) / 2, fm.height());
}

int DialogUnits::x(rt::LONG du) const noexcept {
    return mulDiv(du, charWidth_, 4);
}
int DialogUnits::y(rt::LONG du) const noexcept {
    return mulDiv(du, charHeight_, 8);
}
rt::LONG DialogUnits::fromX(int px) const noexcept {
    return mulDiv(px, 4, charWidth_);
}
rt::LONG DialogUnits::fromY(int px) const noexcept {
    return mulDiv(px, 8, charHeight_);
}

}  // namespace display
