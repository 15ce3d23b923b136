#include "interface/Style.h"

#include "interface/HeadingAccessibility.h"

#include <QtGui/QAccessible>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace Corvalen {

QFont textFont(TextStyle style) {
    QFont font = QApplication::font();
    int pixels = 13;
    bool bold = false;
    switch (style) {
    case TextStyle::largeTitle: pixels = 26; break;
    case TextStyle::title2: pixels = 17; break;
    case TextStyle::headline: pixels = 13; bold = true; break;
    case TextStyle::body: pixels = 13; break;
    case TextStyle::callout: pixels = 12; break;
    case TextStyle::subheadline: pixels = 11; break;
    case TextStyle::footnote: pixels = 10; break;
    case TextStyle::caption: pixels = 10; break;
    }
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void applyTextStyle(QWidget* widget, TextStyle style) {
    widget->setFont(textFont(style));
}

QString toneName(Tone tone) {
    switch (tone) {
    case Tone::primary: return QStringLiteral("primary");
    case Tone::secondary: return QStringLiteral("secondary");
    case Tone::red: return QStringLiteral("red");
    case Tone::orange: return QStringLiteral("orange");
    case Tone::green: return QStringLiteral("green");
    case Tone::blue: return QStringLiteral("blue");
    case Tone::accent: return QStringLiteral("accent");
    }
    return {};
}

QColor toneColor(Tone tone) {
    const QPalette palette = QApplication::palette();
    switch (tone) {
    case Tone::primary: return palette.color(QPalette::WindowText);
    case Tone::secondary: return palette.color(QPalette::PlaceholderText);
    case Tone::red: return QColor(0xd7, 0x26, 0x1e);
    case Tone::orange: return QColor(0xc8, 0x6a, 0x00);
    case Tone::green: return QColor(0x24, 0x8a, 0x3d);
    case Tone::blue: return QColor(0x00, 0x6c, 0xd1);
    case Tone::accent: return palette.color(QPalette::Highlight);
    }
    return {};
}

void applyTone(QWidget* widget, Tone tone) {
    QPalette palette = widget->palette();
    const QColor colour = toneColor(tone);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Active, role, colour), palette.setColor(QPalette::Inactive, role, colour);
    widget->setPalette(palette);
    widget->setProperty("tone", toneName(tone));
}

void markHeading(QWidget* widget) {
    installHeadingAccessibility();
    widget->setProperty("heading", true);
    // An interface made before the mark (setting a label's text can make one) is dropped, so the
    // next query asks the factory.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget); made && made->role() != QAccessible::Heading)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace Corvalen
