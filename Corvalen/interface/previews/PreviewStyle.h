#pragma once
// The labels of the preview area: outside text always as plain text, in one of the shared text
// styles and tones.
#include "interface/PlainText.h"
#include "interface/Style.h"

#include <QtCore/QString>
#include <QtGui/QFont>

class QLabel;
class QWidget;

namespace Corvalen {

QFont styledFont(TextStyle style, bool bold = false);

// A plain-text label with the given identifier, style and tone. Wrapping labels take as many lines
// as they need.
QLabel* previewLabel(const QString& text, const QString& id, TextStyle style, Tone tone, bool bold, bool wrap,
                     QWidget* parent = nullptr);

} // namespace Corvalen
