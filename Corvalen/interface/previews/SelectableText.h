#pragma once
// Plain text that can be selected and copied, wrapping onto as many lines as it needs, breaking
// inside a word when a word is wider than the line, so a long name never widens the window and is
// never cut off.
#include <QtWidgets/QPlainTextEdit>

namespace Corvalen {

class SelectableText final : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(QString text READ text)

public:
    explicit SelectableText(const QString& text, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The text never scrolls in itself; the wheel scrolls the column around it.
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace Corvalen
