#pragma once
// What the main window's own views share: the tools' titles, icons and card sentences, file names
// as the user reads them, labels in a style and tone, and text cut to a number of lines.
#include "interface/Style.h"
#include "model/Tool.h"

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <filesystem>

class QAbstractButton;
class QLabel;
class QWidget;

namespace Corvalen {

QString toolTitleText(Tool tool);
// The named icon of the tool ("square.stack.3d.up"), the same in the sidebar and on the cards.
QString toolSymbolName(Tool tool);
// The home card's sentence about the tool.
QString toolCardDescription(Tool tool);

// A file's name (its last path component) as the user reads it; bytes that are not UTF-8 become
// replacement characters instead of cutting the text.
QString displayName(const std::filesystem::path& path);

// A plain-text label in a text style and tone.
QLabel* styledLabel(const QString& text, TextStyle style, Tone tone, QWidget* parent);
// The faintest text colour: folder names, dashed outlines.
QColor tertiaryColor(const QWidget* widget);
// An icon on a label, sized for its text style, hidden from assistive technology.
void setLabelSymbol(QLabel* label, const QString& name, TextStyle style, Tone tone);
void setButtonSymbol(QAbstractButton* button, const QString& name);

// The text laid out in `width` over at most `lines` lines, the last one cut with an ellipsis when
// the text needs more.
QString elideToLines(const QString& text, const QFont& font, int width, int lines);

} // namespace Corvalen
