#pragma once
// Plain text that wraps onto as many lines as it needs, breaking inside a word when a word is wider
// than the line, so a long name never widens the window and is never cut off. It can be made
// selectable, and it can be limited to a number of lines.
#include <QtWidgets/QPlainTextEdit>

namespace Corvalen {

class WrappingText final : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(QString text READ text)

public:
    explicit WrappingText(const QString& text, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    void setSelectable(bool selectable);
    // At most this many lines are shown (0: every line); the text itself stays whole.
    void setMaximumLines(int lines);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The text never scrolls in itself; the wheel scrolls the column around it.
    void wheelEvent(QWheelEvent* event) override;

private:
    int maximumLines_ = 0;
};

} // namespace Corvalen
