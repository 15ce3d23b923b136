#pragma once
// Small pieces the tool screen's views share: a hint, a symbol-and-text label, a column of text
// rows (built eagerly, or lazily in a list view for long lists).
#include "interface/Style.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

class QLabel;
class QLayout;
class QWidget;

namespace Corvalen {

// Help text: callout, secondary, wrapping, plain.
QLabel* hintLabel(const QString& text, QWidget* parent = nullptr);

// A symbol and a text side by side. The returned label is the text, which carries the identifier,
// the tone and the symbol's name; its parent row holds the icon.
QLabel* symbolLabel(QWidget* row, const QString& symbol, const QString& text, Tone tone);

// The rows as one column with the given spacing: a label per row when eager; a list view that
// lays out only what is seen when lazy. The widget carries the property "lazy".
QWidget* rowStack(const QStringList& rows, bool lazy, int spacing, TextStyle style, bool selectable);

// Deletes every item and widget of the layout.
void clearLayout(QLayout* layout);

// The texts of a row stack, in order (for checks).
QStringList rowStackTexts(const QWidget* stack);

} // namespace Corvalen
