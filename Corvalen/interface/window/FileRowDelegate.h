#pragma once
// Draws one file row (badge, name, status lines, folder, remove button) and answers clicks on its
// remove button; rows are painted, not built of widgets, so a list of thousands stays light.
#include <QtWidgets/QStyledItemDelegate>

namespace Corvalen {

class FileRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the row's remove button sits inside the row's rectangle.
    static QRect removeButtonRect(const QRect& row);

Q_SIGNALS:
    void removeClicked(int row);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

} // namespace Corvalen
