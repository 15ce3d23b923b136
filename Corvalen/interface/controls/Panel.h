#pragma once
// A titled box holding one section of options or the file list: the title above in the headline
// style, marked as a heading; the caller's views stacked below, 8 points apart, at the leading
// edge, with 2 points of extra inset above and below. The identifier is attached to nothing.
#include <QtWidgets/QFrame>
#include <QtWidgets/QWidget>

class QLabel;
class QVBoxLayout;

namespace Corvalen {

class Panel : public QWidget {
public:
    Panel(const QString& title, const QString& id, QWidget* parent = nullptr);

    // Adds the caller's views in order; the panel takes ownership.
    void add(QWidget* view);
    QVBoxLayout* contentLayout() const { return content_; }
    QLabel* titleLabel() const { return title_; }
    QFrame* box() const { return box_; }

private:
    QLabel* title_;
    QFrame* box_;
    QVBoxLayout* content_;
};

} // namespace Corvalen
