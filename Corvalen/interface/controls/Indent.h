#pragma once
// The controls of an option step: indented 20 points from the leading edge under the step's
// toggle. The caller hides the indent while the toggle is off; hidden, it takes no space.
#include <QtWidgets/QWidget>

class QVBoxLayout;

namespace Corvalen {

class Indent : public QWidget {
    Q_OBJECT

public:
    static constexpr int points = 20;

    explicit Indent(QWidget* parent = nullptr);
    // Adds a view below the ones before it, 8 points apart, like the rows of a panel.
    void add(QWidget* view);

protected:
    void changeEvent(QEvent* event) override;

private:
    void indent();
    QVBoxLayout* column_;
};

} // namespace Corvalen
