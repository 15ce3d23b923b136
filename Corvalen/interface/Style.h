#pragma once
// Text styles and colour tones shared by every view. A widget given a tone or a symbol carries it
// in the dynamic properties "tone" and "symbol" too, so checks can read what the pixels show.
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtCore/QString>

class QWidget;

namespace Corvalen {

// Pixel sizes of the platform's text styles (1 point = 1 logical pixel).
enum class TextStyle { largeTitle, title2, headline, body, callout, subheadline, footnote, caption };

QFont textFont(TextStyle style);
void applyTextStyle(QWidget* widget, TextStyle style);

// The colours texts take: explanations secondary, failures red, warnings orange.
enum class Tone { primary, secondary, red, orange, green, blue, accent };

QString toneName(Tone tone);
QColor toneColor(Tone tone);
// Colours the widget's text (and its icon when it shows a symbol) and records the tone.
void applyTone(QWidget* widget, Tone tone);

// Marks a label as a heading: assistive technology reports it with the heading role.
void markHeading(QWidget* widget);

} // namespace Corvalen
