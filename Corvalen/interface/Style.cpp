/*
 * Derives the application's text styles, colour tones and emphasis from the desktop's font and
 * palette. textFont scales the application font by a factor for each style and keeps its unit. The
 * apply functions set a widget's font or palette and record the tone in the "tone" property.
 * markHeading installs the accessibility factory and sets the mark that makes labels report the
 * heading role.
 */
#include "interface/Style.h"

#include "interface/HeadingAccessibility.h"

#include <QtGui/QAccessible>
#include <QtGui/QFontMetrics>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

namespace Corvalen {

namespace {

// One step of small print: about what the desktops' "small" font is beside their body font.
constexpr double smallStep = 0.85;

// Factors against the body size: at a 10 pt desktop font, largeTitle is 20 pt, title2 13 pt,
// callout 9.2 pt, and subheadline, footnote and caption 8.5 pt.
double sizeFactor(TextStyle style) {
    switch (style) {
    case TextStyle::largeTitle: return 2.0;
    case TextStyle::title2: return 1.3;
    case TextStyle::headline:
    case TextStyle::body: return 1.0;
    case TextStyle::callout: return 0.92;
    case TextStyle::subheadline:
    case TextStyle::footnote:
    case TextStyle::caption: return smallStep;
    }
    // Reached only for a value outside the enum.
    return 1.0;
}

} // namespace

QFont textFont(TextStyle style) {
    QFont font = QApplication::font();
    // Pixel sizes are rounded and kept at least 1: 13 px at caption gives lround(11.05) = 11 px.
    const double factor = sizeFactor(style);
    // The desktop gives its font in points or in pixels; the styles keep its unit.
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0) font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * factor))));
    // Only headline is bold; setBold(false) also clears bold from a bold application font.
    font.setBold(style == TextStyle::headline);
    return font;
}

void applyTextStyle(QWidget* widget, TextStyle style) {
    widget->setFont(textFont(style));
}

int textPixels(TextStyle style) { return lineHeight(textFont(style)); }

int lineHeight(const QFont& font) {
    const QFontMetrics metrics(font);
    // The underscore box's bottom plus one is the first row below it; when that exceeds the
    // descent, the line grows to hold it.
    const int underscoreBottom = metrics.boundingRect(QLatin1Char('_')).bottom() + 1;
    // For example, ascent 9, descent 2 and underscore bottom 2 give 9 + max(2, 3) = 12 pixels.
    return metrics.ascent() + std::max(metrics.descent(), underscoreBottom);
}

int textColumnWidth(int characters) {
    // Rounded up so the column is never narrower than the characters: an average of 6.3 px for 65
    // characters gives ceil(409.5) = 410.
    return int(std::ceil(QFontMetricsF(textFont(TextStyle::body)).averageCharWidth() * characters));
}

// Exact, case-sensitive matches only: "Orange", "green" and "" all give secondary.
Tone toneNamed(std::string_view name) {
    if (name == "orange") return Tone::orange;
    if (name == "red") return Tone::red;
    if (name == "blue") return Tone::blue;
    return Tone::secondary;
}

// The names written to the "tone" property.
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

// primary, secondary and accent follow the current application palette; the other tones are fixed
// colours that do not change with it.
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
    // Only the Active and Inactive groups are set; the Disabled group keeps the palette's own
    // colours.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Active, role, colour), palette.setColor(QPalette::Inactive, role, colour);
    widget->setPalette(palette);
    widget->setProperty("tone", toneName(tone));
}

void applyProminence(QWidget* button) {
    const QPalette application = QApplication::palette();
    QPalette palette = button->palette();
    // The same in a window in the background: Run stays recognisable.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        // Read from the application palette's Active group, not the button's palette, so earlier
        // palette changes on the button do not alter these colours.
        palette.setColor(group, QPalette::Button, application.color(QPalette::Active, QPalette::Highlight));
        palette.setColor(group, QPalette::ButtonText, application.color(QPalette::Active, QPalette::HighlightedText));
    }
    button->setPalette(palette);
    // Recorded as accent, the tone whose colour is the palette's highlight.
    button->setProperty("tone", toneName(Tone::accent));
}

void markHeading(QWidget* widget) {
    // The factory is installed before the mark is set, so the next interface query already finds
    // it.
    installHeadingAccessibility();
    widget->setProperty("heading", true);
    // An interface made before the mark (setting a label's text can make one) is dropped, so the
    // next query asks the factory.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
        made && made->role() != QAccessible::Heading)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace Corvalen
