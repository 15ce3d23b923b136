#pragma once
// Outside text (file, sheet and column names, cell values, notes, errors) is never markup and
// never a mnemonic: labels are plain text, "&" is doubled on buttons and check boxes, tooltips are
// escaped, and invalid UTF-8 shows as replacement characters instead of failing.
#include <QtCore/QString>

#include <string>
#include <string_view>

class QLabel;
class QWidget;

namespace Corvalen {

// UTF-8 to a QString; every invalid byte sequence becomes U+FFFD.
QString qText(std::string_view utf8);
std::string utf8(const QString& text);

// A button or check box label that shows every "&" as written.
QString mnemonicFree(const QString& text);

// A label in plain-text mode (it never renders markup).
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// Sets a tooltip that shows the text as written.
void setPlainToolTip(QWidget* widget, const QString& text);

} // namespace Corvalen
