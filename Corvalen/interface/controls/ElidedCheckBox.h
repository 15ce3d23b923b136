#pragma once
// A check box whose label is outside text: shown as written ("&" is no mnemonic) and elided at
// the end when the row is narrower than the text; the whole text is in the tooltip and in the
// property "fullText".
#include <QtWidgets/QCheckBox>

namespace Corvalen {

class ElidedCheckBox : public QCheckBox {
public:
    explicit ElidedCheckBox(const QString& text, QWidget* parent = nullptr);
    QString fullText() const { return full_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString full_;
};

} // namespace Corvalen
