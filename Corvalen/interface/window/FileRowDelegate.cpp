/*
 * Paints each file row by hand from the model's roles and measures its height from the same roles
 * and fonts, so sizeHint and paint agree on the stacked lines. paint works from the right edge
 * inwards: the remove symbol, then the folder name, then an optional badge at the left, and the
 * name, status and excelRole lines fill what width is left, centred on the row. removeButtonRect
 * is the one place the remove button's spot is computed; paint draws there, editorEvent hit-tests
 * there, and FileRowsView centres its real button there.
 */
#include "interface/window/FileRowDelegate.h"

#include "interface/Icons.h"
#include "interface/window/FileListModel.h"
#include "interface/window/FileRowsView.h"
#include "interface/window/WindowLooks.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QToolButton>

namespace Corvalen {

namespace {

// Pixel sizes of the row: rowPadding is the top and bottom inset, spacing both the side inset and
// the gap between parts, and the other three are fixed widths or sides of the badge, remove symbol
// and folder column.
constexpr int rowPadding = 5;
constexpr int spacing = 8;
constexpr int badgeSide = 18;
constexpr int removeSide = 16;
constexpr int folderWidth = 110;

// The style option is ignored: both fonts come from the shared text styles, so sizeHint and paint
// always measure with the same fonts.
QFont bodyFont(const QStyleOptionViewItem&) { return textFont(TextStyle::body); }
QFont captionFont(const QStyleOptionViewItem&) { return textFont(TextStyle::caption); }

} // namespace

// Cuts the middle of a long name, so its start and its end (with the extension) both stay
// readable.
QString FileRowDelegate::nameText(const QString& name, const QFont& font, int width) {
    return QFontMetrics(font).elidedText(name, Qt::ElideMiddle, width);
}

// The square sits spacing pixels from the row's right edge, centred vertically; for a row with
// right() at 399, left is 399 - 8 - 16 + 1 = 376, so it covers x 376 to 391.
QRect FileRowDelegate::removeButtonRect(const QRect& row) {
    return QRect(row.right() - spacing - removeSide + 1, row.center().y() - removeSide / 2, removeSide, removeSide);
}

// Height is the name line, plus a 1-pixel gap and statusLinesRole caption lines when there is a
// status, plus a gap and one caption line when there is an excelRole text, plus padding above and
// below. With name 17 and caption 14, a two-line status gives 17 + 1 + 28 + 10 = 56; a bare row
// gives 17 + 10 = 27, raised to the 28 minimum.
QSize FileRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int nameHeight = lineHeight(bodyFont(option));
    const int captionHeight = lineHeight(captionFont(option));
    int height = nameHeight;
    if (index.data(FileListModel::statusRole).isValid())
        height += 1 + captionHeight * index.data(FileListModel::statusLinesRole).toInt();
    if (index.data(FileListModel::excelRole).isValid()) height += 1 + captionHeight;
    // No width of its own: a row takes the list's width and never makes it scroll sideways.
    return {0, std::max(28, height + 2 * rowPadding)};
}

void FileRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    QStyleOptionViewItem base = option;
    // initStyleOption fills in the model's text and icon; both are cleared so the style draws only
    // the background panel and not a second copy of the name.
    initStyleOption(&base, index);
    base.text.clear();
    base.icon = QIcon();
    // A selected row is tinted, not filled: its red and orange lines stay legible on it.
    const bool selected = option.state & QStyle::State_Selected;
    // The selected flag is taken off so the style does not fill the row; the tint below stands in
    // for it.
    base.state &= ~QStyle::State_Selected;
    QApplication::style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &base, painter, option.widget);
    if (selected) {
        QColor tint = toneColor(Tone::accent);
        // Stronger tint while the window is active, fainter when it is not.
        tint.setAlphaF(option.state & QStyle::State_Active ? 0.22f : 0.12f);
        painter->fillRect(option.rect, tint);
    }
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Copies only the shared QStyleOption part (rect, state, palette) into the focus option.
        focus.QStyleOption::operator=(option);
        focus.rect = option.rect.adjusted(1, 1, -1, -1);
        QApplication::style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
    }

    const QWidget* widget = option.widget;
    // area is the free space for content; each part placed below shrinks it from the right, and
    // the badge from the left.
    QRect area = option.rect.adjusted(spacing, rowPadding, -spacing, -rowPadding);

    // Remove button and folder name at the trailing edge.
    const QRect remove = removeButtonRect(option.rect);
    // The current row's button is a real one standing over this place: drawn twice, its
    // translucent symbol would be darker than the others.
    const auto* view = qobject_cast<const FileRowsView*>(option.widget);
    // The painted symbol is skipped only when the view is a FileRowsView whose real button is
    // visible on this very row; in any other view it is always painted.
    if (!view || !view->removeButton()->isVisible() || view->currentIndex() != index)
        symbolIcon(QStringLiteral("xmark.circle.fill"), toneColor(Tone::secondary)).paint(painter, remove);
    area.setRight(remove.left() - spacing);
    const QFont caption = captionFont(option);
    painter->setFont(caption);
    painter->setPen(tertiaryColor(widget));
    // A fixed 110-pixel column at the right of the free space, right-aligned and elided in the
    // middle to that width.
    const QRect folder(area.right() - folderWidth + 1, area.top(), folderWidth, area.height());
    painter->drawText(folder, Qt::AlignRight | Qt::AlignVCenter,
                      QFontMetrics(caption).elidedText(index.data(FileListModel::folderRole).toString(), Qt::ElideMiddle,
                                                       folderWidth));
    area.setRight(folder.left() - spacing);

    // The Compare badge.
    const QVariant badge = index.data(FileListModel::badgeRole);
    // The badge is a translucent accent circle at the left, centred on the row, with its text in
    // bold caption; the content then starts one spacing past it.
    if (badge.isValid()) {
        const QRect circle(area.left(), option.rect.center().y() - badgeSide / 2, badgeSide, badgeSide);
        QColor fill = toneColor(Tone::accent);
        fill.setAlphaF(0.25f);
        // Antialiasing stays on for the rest of this paint and is undone by restore.
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawEllipse(circle);
        QFont bold = caption;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(toneColor(Tone::primary));
        painter->drawText(circle, Qt::AlignCenter, badge.toString());
        area.setLeft(circle.right() + spacing);
    }

    // Name, status and open-in-Excel lines, the block centred vertically.
    const QFont body = bodyFont(option);
    const int nameHeight = lineHeight(body);
    const int captionHeight = lineHeight(caption);
    const QVariant status = index.data(FileListModel::statusRole);
    const QVariant excel = index.data(FileListModel::excelRole);
    const int statusLines = index.data(FileListModel::statusLinesRole).toInt();
    // Same sum as sizeHint, but counting the lines the elided status text really has (its newlines
    // plus one) instead of statusLinesRole.
    int block = nameHeight;
    QString statusText;
    if (status.isValid()) {
        statusText = elideToLines(status.toString(), caption, area.width(), statusLines);
        block += 1 + captionHeight * int(statusText.count(QLatin1Char('\n')) + 1);
    }
    if (excel.isValid()) block += 1 + captionHeight;
    // Top of the stacked block so it is centred on the row: with the row's centre at 30 and a
    // 46-pixel block, drawing starts at y 7.
    int y = option.rect.center().y() - block / 2;

    // Rows whose usableRole is false draw their name in the secondary tone.
    const bool usable = index.data(FileListModel::usableRole).toBool();
    painter->setFont(body);
    painter->setPen(toneColor(usable ? Tone::primary : Tone::secondary));
    painter->drawText(QRect(area.left(), y, area.width(), nameHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      nameText(index.data(Qt::DisplayRole).toString(), body, area.width()));
    y += nameHeight + 1;
    painter->setFont(caption);
    if (status.isValid()) {
        // Only the exact value "red" gives the red pen; any other tone value, or none, gives
        // secondary.
        const bool red = index.data(FileListModel::statusToneRole).toString() == QLatin1String("red");
        painter->setPen(toneColor(red ? Tone::red : Tone::secondary));
        const int lines = int(statusText.count(QLatin1Char('\n')) + 1);
        painter->drawText(QRect(area.left(), y, area.width(), captionHeight * lines), Qt::AlignLeft | Qt::AlignTop,
                          statusText);
        y += captionHeight * lines + 1;
    }
    if (excel.isValid()) {
        painter->setPen(toneColor(Tone::orange));
        // The excelRole line stays on one line and is cut at its end to the free width.
        painter->drawText(QRect(area.left(), y, area.width(), captionHeight), Qt::AlignLeft | Qt::TextSingleLine,
                          QFontMetrics(caption).elidedText(excel.toString(), Qt::ElideRight, area.width()));
    }
    // Undoes the font, pen, brush and render hint changes made above.
    painter->restore();
}

bool FileRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    // Only a left-button release inside the remove square is taken: it emits the row number and is
    // consumed. Every other event, including the press before it, goes on to the base handling.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && removeButtonRect(option.rect).contains(mouse->position().toPoint())) {
            Q_EMIT removeClicked(index.row());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace Corvalen
