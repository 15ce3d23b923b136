#pragma once
// Text styles and colour tones shared by every view. A widget given a tone or a symbol carries it
// in the dynamic properties "tone" and "symbol" too, so checks can read what the pixels show.
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <string_view>

class QWidget;

namespace Corvalen {

// Text styles relative to the desktop's font (the application font the platform gives): body is
// that font, titles are larger, and small print is at most one step smaller, so every text grows
// alike when the desktop's font grows.
enum class TextStyle { largeTitle, title2, headline, body, callout, subheadline, footnote, caption };

QFont textFont(TextStyle style);
void applyTextStyle(QWidget* widget, TextStyle style);
// The height in pixels of a line of the style, for symbols that stand beside its text.
int textPixels(TextStyle style);
// The height a line of text in the font needs: at small sizes the underscore lies below the
// font's descent, and a line only as high as the font would cut it off.
int lineHeight(const QFont& font);
// The width of a column of body text about `characters` characters wide: windows take their width
// from it, so that they grow with the desktop's font and keep their lines' length.
int textColumnWidth(int characters);

// The colours texts take: explanations secondary, failures red, warnings orange.
enum class Tone { primary, secondary, red, orange, green, blue, accent };

QString toneName(Tone tone);
// The tone the model names: "orange", "red", "blue"; anything else is secondary.
Tone toneNamed(std::string_view name);
QColor toneColor(Tone tone);
// Colours the widget's text (and its icon when it shows a symbol) and records the tone.
void applyTone(QWidget* widget, Tone tone);

// Draws the button in the accent colour (the palette's highlight) with the highlighted text colour
// while it is enabled: the one button of a screen that stands out.
void applyProminence(QWidget* button);

// Marks a label as a heading: assistive technology reports it with the heading role.
void markHeading(QWidget* widget);

} // namespace Corvalen
