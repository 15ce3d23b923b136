#include "interface/controls/Hint.h"

#include "interface/Style.h"

namespace Corvalen {

Hint::Hint(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    applyTextStyle(this, TextStyle::callout);
    applyTone(this, Tone::secondary);
    // Height follows the wrapped text, so a long hint grows instead of being cut.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

} // namespace Corvalen
