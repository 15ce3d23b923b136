#include "interface/controls/ElidedCheckBox.h"

#include "interface/PlainText.h"

#include <QtGui/QResizeEvent>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>

namespace Corvalen {

ElidedCheckBox::ElidedCheckBox(const QString& text, QWidget* parent) : QCheckBox(parent), full_(text) {
    setProperty("fullText", text);
    setPlainToolTip(this, text);
    setText(mnemonicFree(text));
    // The row takes the width it is given; the text is elided to it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize ElidedCheckBox::sizeHint() const {
    // The hint is that of the whole text, so a wide list shows it all.
    QStyleOptionButton option;
    initStyleOption(&option);
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, mnemonicFree(full_));
    return style()->sizeFromContents(QStyle::CT_CheckBox, &option, text, this);
}

QSize ElidedCheckBox::minimumSizeHint() const {
    QSize hint = sizeHint();
    hint.setWidth(std::min(hint.width(), 60));
    return hint;
}

void ElidedCheckBox::resizeEvent(QResizeEvent* event) {
    QCheckBox::resizeEvent(event);
    elide();
}

void ElidedCheckBox::elide() {
    QStyleOptionButton option;
    initStyleOption(&option);
    const int indicator = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this).left();
    const int room = std::max(0, width() - indicator - 4);
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, room);
    const QString label = mnemonicFree(shown);
    if (text() != label) setText(label);
}

} // namespace Corvalen
