#pragma once
// How the preview area's texts look: the platform's text styles and tones mapped onto Widgets, and
// labels that always show outside text as plain text.
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

class QLabel;
class QWidget;

namespace Corvalen {

enum class TextStyle { body, callout, caption };
enum class Tone { primary, secondary, red, orange, green };

QFont styledFont(TextStyle style, bool bold = false);
QColor toneColor(Tone tone, const QWidget* widget = nullptr);
// "secondary", "red", ...; tests and probes read it from the label's "tone" property.
const char* toneName(Tone tone);

// A plain-text label (file names, sheet names and cell values never render as markup) with the
// given identifier, style and tone. Wrapping labels take as many lines as they need.
QLabel* previewLabel(const QString& text, const QString& id, TextStyle style, Tone tone, bool bold, bool wrap,
                     QWidget* parent = nullptr);

inline QString qText(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace Corvalen
