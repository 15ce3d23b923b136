#include "interface/previews/PreviewStyle.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

namespace Corvalen {

QFont styledFont(TextStyle style, bool bold) {
    QFont font = QApplication::font();
    switch (style) {
    case TextStyle::body: font.setPixelSize(13); break;
    case TextStyle::callout: font.setPixelSize(12); break;
    case TextStyle::caption: font.setPixelSize(10); break;
    }
    font.setBold(bold);
    return font;
}

QColor toneColor(Tone tone, const QWidget* widget) {
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    switch (tone) {
    case Tone::primary: return palette.color(QPalette::WindowText);
    case Tone::secondary: return palette.color(QPalette::PlaceholderText);
    case Tone::red: return QColor(0xD7, 0x30, 0x27);
    case Tone::orange: return QColor(0xD9, 0x6A, 0x00);
    case Tone::green: return QColor(0x2E, 0x8B, 0x3A);
    }
    return palette.color(QPalette::WindowText);
}

const char* toneName(Tone tone) {
    switch (tone) {
    case Tone::primary: return "primary";
    case Tone::secondary: return "secondary";
    case Tone::red: return "red";
    case Tone::orange: return "orange";
    case Tone::green: return "green";
    }
    return "primary";
}

QLabel* previewLabel(const QString& text, const QString& id, TextStyle style, Tone tone, bool bold, bool wrap,
                     QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setObjectName(id);
    label->setFont(styledFont(style, bold));
    label->setWordWrap(wrap);
    label->setProperty("tone", toneName(tone));
    if (tone != Tone::primary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, toneColor(tone, label));
        label->setPalette(palette);
    }
    return label;
}

} // namespace Corvalen
