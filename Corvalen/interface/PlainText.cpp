/*
 * Converts between UTF-8 and QString, and keeps outside text from being read as markup or
 * mnemonics in labels, buttons and tooltips.
 */
#include "interface/PlainText.h"

#include <QtWidgets/QLabel>

namespace Corvalen {

QString qText(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string utf8(const QString& text) {
    // toStdString encodes as UTF-8.
    return text.toStdString();
}

QString mnemonicFree(const QString& text) {
    QString doubled = text;
    // "R&D" becomes "R&&D", which a button shows as R&D without underlining D.
    doubled.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return doubled;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Plain-text format is set before the text, so the text is never checked for rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// Empty text clears the tooltip instead of showing an empty paragraph.
void setPlainToolTip(QWidget* widget, const QString& text) {
    // Tooltips guess rich text; an escaped paragraph shows the text as written.
    widget->setToolTip(text.isEmpty() ? QString() : QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>"));
}

} // namespace Corvalen
