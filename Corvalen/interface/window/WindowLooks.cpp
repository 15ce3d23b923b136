/*
 * Converts the model's tool data and file paths into Qt text, builds labels and icons in the
 * shared style, and fits text into a set number of lines. The tool helpers read the model's string
 * views by pointer and length. The label and icon helpers layer a style, a tone and a palette
 * colour on widgets made elsewhere. elideToLines lays the text out with QTextLayout and swaps the
 * last allowed line for an elided remainder when text is left over.
 */
#include "interface/window/WindowLooks.h"

#include "interface/Icons.h"
#include "interface/PlainText.h"
#include "model/ToolPresentation.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QTextLayout>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

namespace Corvalen {

QString toolTitleText(Tool tool) {
    const std::string_view title = toolTitle(tool);
    // Uses both data and size because a string_view need not end in a null character.
    return QString::fromUtf8(title.data(), qsizetype(title.size()));
}

QString toolSymbolName(Tool tool) {
    const std::string_view symbol = toolSymbol(tool);
    return QString::fromUtf8(symbol.data(), qsizetype(symbol.size()));
}

QString toolCardDescription(Tool tool) {
    // Each enumerator returns its own sentence; the empty string after the switch is reached only
    // by a value outside these six cases.
    switch (tool) {
    case Tool::merge:
        return QStringLiteral("Combine many workbooks into one workbook, or stack their rows into one sheet.");
    case Tool::split:
        return QStringLiteral("Split a workbook into one file per sheet, per value in a column, or every N rows.");
    case Tool::compare: return QStringLiteral("See every changed, added and removed cell between two workbooks.");
    case Tool::clean:
        return QStringLiteral("Trim spaces, fix numbers and dates, remove duplicates and empty rows in many files.");
    case Tool::findReplace:
        return QStringLiteral("Find and replace text, with regular expressions, across many workbooks.");
    case Tool::convert: return QStringLiteral("Turn CSV, TSV and text files into XLSX, or XLSX sheets into CSV.");
    }
    return {};
}

// Only the last component is shown, so a path ending in a separator has an empty filename and
// gives empty text.
QString displayName(const std::filesystem::path& path) { return qText(path.filename().native()); }

QLabel* styledLabel(const QString& text, TextStyle style, Tone tone, QWidget* parent) {
    QLabel* label = plainLabel(text, parent);
    applyTextStyle(label, style);
    applyTone(label, tone);
    return label;
}

QColor tertiaryColor(const QWidget* widget) {
    QColor color = widget->palette().color(QPalette::WindowText);
    // Lowers the alpha of the palette's window text rather than picking a fixed colour, so the
    // faint colour follows whatever palette the widget has.
    color.setAlphaF(0.35f);
    return color;
}

void setLabelSymbol(QLabel* label, const QString& name, TextStyle style, Tone tone) {
    // The icon is drawn four pixels larger than the text style's pixel size, in the tone's colour.
    setSymbol(label, name, textPixels(style) + 4, toneColor(tone));
    label->setAccessibleName(QString());
}

void setButtonSymbol(QAbstractButton* button, const QString& name) {
    // Takes the button's own text colour from its palette, with the icon at the setSymbol
    // overload's default size.
    setSymbol(button, name, button->palette().color(QPalette::ButtonText));
}

QString elideToLines(const QString& text, const QFont& font, int width, int lines) {
    // A zero or negative width or line count returns empty text before any layout is made.
    if (width <= 0 || lines <= 0) return QString();
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString result;
    for (int n = 0; n < lines; ++n) {
        QTextLine line = layout.createLine();
        // The layout runs out when the text fits in fewer lines, and the result then holds only
        // the lines made.
        if (!line.isValid()) break;
        line.setLineWidth(width);
        QString piece = text.mid(line.textStart(), line.textLength());
        while (piece.endsWith(QLatin1Char(' ')) || piece.endsWith(QLatin1Char('\n'))) piece.chop(1);
        if (n > 0) result += QLatin1Char('\n');
        if (n == lines - 1 && line.textStart() + line.textLength() < text.size()) {
            QString rest = text.mid(line.textStart());
            rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
            result += QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
        } else {
            result += piece;
        }
    }
    // Closes the layout after the loop, also when the loop stopped early at an invalid line.
    layout.endLayout();
    return result;
}

} // namespace Corvalen
