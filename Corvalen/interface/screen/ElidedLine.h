#pragma once
// A one-line plain-text label that shortens its text with an ellipsis instead of growing or
// wrapping; it keeps the whole text in `text()` and in the property "fullText".
#include <QtCore/QString>
#include <QtWidgets/QFrame>

namespace Corvalen {

class ElidedLine final : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
    Q_PROPERTY(QString fullText READ text)

public:
    explicit ElidedLine(Qt::TextElideMode mode, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    // The text as painted at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode mode_;
    QString text_;
};

} // namespace Corvalen
