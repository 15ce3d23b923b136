#pragma once
// The bundled icon set, named like the system symbols the views ask for ("folder", "gear", ...).
// Glyphs are masks tinted at run time; a name without a glyph gives a null icon.
#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtCore/QString>

class QAbstractButton;
class QLabel;

namespace Corvalen {

bool hasSymbol(const QString& name);
// The symbol in the text colour of the application's palette, or in `tint`.
QIcon symbolIcon(const QString& name);
QIcon symbolIcon(const QString& name, const QColor& tint);
QPixmap symbolPixmap(const QString& name, int pixels, const QColor& tint);

// Shows the symbol on the button or label and records its name in the property "symbol".
void setSymbol(QAbstractButton* button, const QString& name, const QColor& tint);
void setSymbol(QLabel* label, const QString& name, int pixels, const QColor& tint);

} // namespace Corvalen
