// Decoding runtime texts for widgets and encoding typed text back; rules in qt_text.h.
#include "platform/display/qt/qt_text.h"

#include <QByteArray>

namespace display {

namespace {

bool unshowable(QChar c) noexcept {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

}  // namespace

QString displayText(std::string_view bytes) {
    QString s = clipboardText(bytes);
    for (QChar& c : s) {
        if (unshowable(c)) c = QChar(kUnshowable);
    }
    return s;
}

QString titleText(std::string_view bytes) {
    QString s = displayText(bytes);
    // Qt drops "[*]" from titles (a modified-document mark); doubled, it shows once.
    s.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return s;
}

QString clipboardText(std::string_view bytes) {
    // The explicit length keeps NULs and whatever follows them.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string runtimeText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

}  // namespace display
