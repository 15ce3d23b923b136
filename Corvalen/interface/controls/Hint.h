#pragma once
// A line or paragraph of dimmed help text under an option: callout size, secondary colour, plain
// text, wrapping onto as many lines as it needs and never cut off.
#include <QtWidgets/QLabel>

namespace Corvalen {

class Hint : public QLabel {
public:
    explicit Hint(const QString& text, QWidget* parent = nullptr);
};

} // namespace Corvalen
