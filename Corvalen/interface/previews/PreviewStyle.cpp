/*
 * Makes the preview's fonts and labels in the shared text styles and tones.
 */
#include "interface/previews/PreviewStyle.h"

#include <QtWidgets/QLabel>

namespace Corvalen {

QFont styledFont(TextStyle style, bool bold) {
    QFont font = textFont(style);
    // Bold is set either way, so passing false clears any bold that the style carries.
    font.setBold(bold);
    return font;
}

QLabel* previewLabel(const QString& text, const QString& id, TextStyle style, Tone tone, bool bold, bool wrap,
                     QWidget* parent) {
    QLabel* label = plainLabel(text, parent);
    label->setObjectName(id);
    label->setFont(styledFont(style, bold));
    label->setWordWrap(wrap);
    applyTone(label, tone);
    return label;
}

} // namespace Corvalen
