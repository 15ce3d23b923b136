#pragma once
// A one-line label of outside text (a file or sheet name): plain text, elided at the end when it
// is given less width than the text needs, never widening its container. The whole text is in
// the tooltip and in the property "fullText".
#include <QtWidgets/QLabel>

namespace Corvalen {

class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);
    QString fullText() const { return full_; }
    void setFullText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();
    QString full_;
};

} // namespace Corvalen
