/*
 * Builds the preview's read-only lists. makeList wraps the rows in a PreviewRowsModel, installs a
 * PreviewRowDelegate that paints each row itself, and fixes the list's height. The delegate picks
 * one of three layouts by the row's shape. Entries put the title on the left and the detail on the
 * right. Changes, matches and differences lay out a location, a kind or badge, the before text, an
 * arrow and the after text. Cards stack a name, a caption and text lines. Plain rows share one
 * height, previewRowHeight. Card heights come from cardHeight, which must measure with the same
 * fonts and gaps that paintCard draws with.
 */
#include "interface/previews/PreviewList.h"

#include "interface/Icons.h"
#include "interface/previews/PreviewStyle.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QStyledItemDelegate>

#include <algorithm>

namespace Corvalen {
namespace {

// Gap in points between the columns of a row; paintChange adds it after each column and keeps one
// on each side of the arrow.
constexpr int spacing = 8;
// Width of the arrow column, also the size asked of symbolPixmap for the arrow itself.
constexpr int arrowWidth = 14;
// Added after a card's name and before each of its text lines, in the same places in cardHeight
// and paintCard.
constexpr int cardLineGap = 2;

// The fixed-width system font at the caption style's size, for a card's text lines. The caption
// may be sized in points or in pixels; pointSizeF() is not positive when it is sized in pixels, so
// the pixel size is copied instead.
QFont monospacedCaption() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont caption = styledFont(TextStyle::caption);
    if (caption.pointSizeF() > 0) font.setPointSizeF(caption.pointSizeF());
    else font.setPixelSize(caption.pixelSize());
    font.setBold(false);
    return font;
}

// Draws one line of text in `rect`, shortened with an ellipsis where it does not fit.
void drawLine(QPainter* p, const QRect& rect, const QString& text, const QFont& font, const QColor& color,
              Qt::TextElideMode elide, Qt::Alignment align = Qt::AlignLeft) {
    // Nothing is drawn into an empty or negative width, which the width sharing in paintEntry can
    // produce when a row is narrower than its margins.
    if (rect.width() <= 0) return;
    p->setFont(font);
    p->setPen(color);
    // Shortened to the rect's width before drawing, so text stays inside its own column.
    const QString shown = QFontMetrics(font).elidedText(text, elide, rect.width());
    p->drawText(rect, static_cast<int>(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

// The "arrow.right" symbol, centred in `rect`.
void drawArrow(QPainter* p, const QRect& rect, const QColor& color) {
    const QPixmap arrow = symbolPixmap(QStringLiteral("arrow.right"), arrowWidth, color);
    // deviceIndependentSize divides by the pixmap's device pixel ratio, so the centring is done in
    // the painter's logical points on high-density screens.
    const QSize size = arrow.deviceIndependentSize().toSize();
    p->drawPixmap(
        QPoint(rect.left() + (rect.width() - size.width()) / 2, rect.top() + (rect.height() - size.height()) / 2),
        arrow);
}

// With room for the last glyph's overhang, which eliding counts and the advance does not.
int textWidth(const QFont& font, const QString& text) { return QFontMetrics(font).horizontalAdvance(text) + 2; }

// Paints and sizes every row from its PreviewRow value rather than from display text. It relies on
// the list's model being a PreviewRowsModel, which makeList arranges.
class PreviewRowDelegate final : public QStyledItemDelegate {
public:
    // Keeps the view to read its viewport width in paint and sizeHint.
    explicit PreviewRowDelegate(QListView* view) : QStyledItemDelegate(view), view_(view) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The cast holds because this delegate is only installed by makeList, on a view whose
        // model is a PreviewRowsModel.
        const auto* rows = static_cast<const PreviewRowsModel*>(index.model());
        const PreviewRow& row = rows->row(index.row());
        // save and restore keep this row's render hint, font and pen from carrying over to the
        // next row.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Rows span the whole width whatever width the view gave the item.
        const QRect r =
            QRect(0, option.rect.top(), view_->viewport()->width(), option.rect.height()).adjusted(6, 0, -6, 0);
        // Change, match and difference rows share one layout, which branches on the shape itself.
        switch (row.shape) {
        case PreviewRow::Shape::entry: paintEntry(p, r, row); break;
        case PreviewRow::Shape::card: paintCard(p, r, row); break;
        default: paintChange(p, r, row); break;
        }
        p->restore();
    }

    // Every row spans the viewport width; only cards vary in height.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* rows = static_cast<const PreviewRowsModel*>(index.model());
        const PreviewRow& row = rows->row(index.row());
        if (row.shape != PreviewRow::Shape::card) return {view_->viewport()->width(), previewRowHeight};
        // Cards are measured 12 points narrower than the viewport, matching the 6-point inset on
        // each side that paint applies.
        return {view_->viewport()->width(), cardHeight(row, view_->viewport()->width() - 12)};
    }

private:
    // Title on the left and detail right-aligned, each at its natural width while both fit.
    void paintEntry(QPainter* p, const QRect& r, const PreviewRow& row) const {
        const QFont titleFont = styledFont(TextStyle::body, row.bold);
        const QFont detailFont = styledFont(TextStyle::callout);
        const int available = r.width();
        const int titleNatural = textWidth(titleFont, row.title);
        const int detailNatural = textWidth(detailFont, row.detail);
        int titleWidth = titleNatural;
        int detailWidth = detailNatural;
        // Both fit when their widths plus a gap of spacing + 4 fit the row. Example: a 300-point
        // row, title 200 and detail 150 need 362, which is too wide. Then room is 288, the title
        // takes min(200, max(138, 144)) = 144, and the detail takes the other 144.
        if (titleNatural + spacing + 4 + detailNatural > available) {
            // Both give way; neither takes less than half of what is left.
            const int room = available - 12;
            titleWidth = std::min(titleNatural, std::max(room - detailNatural, room / 2));
            detailWidth = std::max(0, room - titleWidth);
        }
        drawLine(p, QRect(r.left(), r.top(), titleWidth, r.height()), row.title, titleFont, toneColor(Tone::primary),
                 Qt::ElideMiddle);
        drawLine(p, QRect(r.right() - detailWidth + 1, r.top(), detailWidth, r.height()), row.detail, detailFont,
                 toneColor(Tone::secondary), Qt::ElideMiddle, Qt::AlignRight);
    }

    // Location first, then either the formula badge (match) or a 110-point kind column (change,
    // difference), then before, an arrow and after sharing what is left.
    void paintChange(QPainter* p, const QRect& r, const PreviewRow& row) const {
        const QFont body = styledFont(TextStyle::body);
        const bool difference = row.shape == PreviewRow::Shape::difference;
        int x = r.left();
        // Difference locations get 130 points and are shortened at the end; the others get 200 and
        // are shortened in the middle.
        const int locationWidth = difference ? 130 : 200;
        drawLine(p, QRect(x, r.top(), locationWidth, r.height()), row.title, body, toneColor(Tone::primary),
                 difference ? Qt::ElideRight : Qt::ElideMiddle);
        x += locationWidth + spacing;
        // A match without inFormula has no second column, so its before text starts right after
        // the location.
        if (row.shape == PreviewRow::Shape::match) {
            if (row.inFormula) {
                const QFont caption = styledFont(TextStyle::caption);
                const QString word = QStringLiteral("formula");
                // The badge is 8 points wider than its word and 2 taller than a caption line. A
                // corner radius of half its height rounds the ends into a capsule, filled with the
                // accent colour at 20% opacity.
                const int width = textWidth(caption, word) + 8;
                const int height = QFontMetrics(caption).height() + 2;
                const QRectF badge(x, r.center().y() - height / 2.0, width, height);
                QColor fill = toneColor(Tone::accent);
                fill.setAlphaF(0.2);
                QPainterPath capsule;
                capsule.addRoundedRect(badge, height / 2.0, height / 2.0);
                p->fillPath(capsule, fill);
                drawLine(p, badge.toRect(), word, caption, toneColor(Tone::primary), Qt::ElideNone, Qt::AlignHCenter);
                x += width + spacing;
            }
        } else {
            drawLine(p, QRect(x, r.top(), 110, r.height()), row.detail, body, toneColor(Tone::secondary),
                     Qt::ElideRight);
            x += 110 + spacing;
        }
        // What remains after the arrow and the gap on each side of it, never below zero.
        const int room = std::max(0, r.right() - x - arrowWidth - 2 * spacing);
        const int beforeNatural = textWidth(body, row.before);
        const int afterNatural = textWidth(body, row.after);
        int beforeWidth = beforeNatural;
        int afterWidth = afterNatural;
        // The same sharing as in paintEntry. Before keeps its natural width if after fits beside
        // it, and otherwise gets at least half of room. After takes the rest, which cannot go
        // negative since beforeWidth never exceeds room.
        if (beforeNatural + afterNatural > room) {
            beforeWidth = std::min(beforeNatural, std::max(room - afterNatural, room / 2));
            afterWidth = room - beforeWidth;
        }
        drawLine(p, QRect(x, r.top(), beforeWidth, r.height()), row.before, body, toneColor(Tone::primary),
                 Qt::ElideRight);
        x += beforeWidth + spacing;
        drawArrow(p, QRect(x, r.top(), arrowWidth, r.height()), toneColor(Tone::secondary));
        x += arrowWidth + spacing;
        // A match's replacement text is shown in green; the other shapes keep the primary tone.
        const Tone afterTone = row.shape == PreviewRow::Shape::match ? Tone::green : Tone::primary;
        drawLine(p, QRect(x, r.top(), afterWidth, r.height()), row.after, body, toneColor(afterTone), Qt::ElideRight);
    }

    // Height of the text wrapped to width, measured in a rect tall enough not to clip it; the
    // width is raised to at least 1 so that boundingRect still wraps.
    static int wrappedHeight(const QFont& font, const QString& text, int width) {
        return QFontMetrics(font)
            .boundingRect(QRect(0, 0, std::max(width, 1), 100000), Qt::TextWordWrap | Qt::TextWrapAnywhere, text)
            .height();
    }

    // Must follow paintCard step for step: the name line plus a gap, then either the wrapped error
    // text of a failed card, or a caption line and, for each text line, a gap and a monospaced
    // line. Example: three text lines add one caption line plus 3 × (2 + one monospaced line
    // height).
    static int cardHeight(const PreviewRow& row, int width) {
        int height = lineHeight(styledFont(TextStyle::callout, true)) + cardLineGap;
        if (row.failed) return height + wrappedHeight(styledFont(TextStyle::callout), row.detail, width);
        height += lineHeight(styledFont(TextStyle::caption));
        for (int i = 0; i < row.lines.size(); ++i) height += cardLineGap + lineHeight(monospacedCaption());
        return height;
    }

    // Draws downward from r.top() in the same steps that cardHeight adds up, so the card fills
    // exactly the height it was given.
    void paintCard(QPainter* p, const QRect& r, const PreviewRow& row) const {
        const QFont name = styledFont(TextStyle::callout, true);
        int y = r.top();
        drawLine(p, QRect(r.left(), y, r.width(), lineHeight(name)), row.title, name, toneColor(Tone::primary),
                 Qt::ElideMiddle);
        y += lineHeight(name) + cardLineGap;
        if (row.failed) {
            const QFont callout = styledFont(TextStyle::callout);
            p->setFont(callout);
            p->setPen(toneColor(Tone::red));
            // The error text wraps, even inside long words, into all the space below the name;
            // cardHeight measured it with the same flags and width.
            p->drawText(QRect(r.left(), y, r.width(), r.bottom() - y + 1),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextWrapAnywhere, row.detail);
            return;
        }
        const QFont caption = styledFont(TextStyle::caption);
        drawLine(p, QRect(r.left(), y, r.width(), lineHeight(caption)), row.detail, caption, toneColor(Tone::secondary),
                 Qt::ElideRight);
        y += lineHeight(caption);
        const QFont mono = monospacedCaption();
        for (const QString& line : row.lines) {
            y += cardLineGap;
            drawLine(p, QRect(r.left(), y, r.width(), lineHeight(mono)), line, mono, toneColor(Tone::primary),
                     Qt::ElideRight);
            y += lineHeight(mono);
        }
    }

    // The view is the delegate's parent, so it lives at least as long as the delegate.
    QListView* view_;
};

// The model and the delegate are parented to the view and go with it. Card lists get heights per
// row, spacing around each item, a permanent scroll bar and a fixed 170-point height. Plain lists
// declare uniform item sizes, so the view can size every row from one, and take their height from
// previewListHeight.
QListView* makeList(std::vector<PreviewRow> rows, bool cards, QWidget* parent) {
    auto* view = new QListView(parent);
    auto* model = new PreviewRowsModel(std::move(rows), view);
    view->setModel(model);
    view->setItemDelegate(new PreviewRowDelegate(view));
    view->setObjectName(QStringLiteral("preview.list"));
    view->setAccessibleName(QStringLiteral("Preview"));
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFocusPolicy(Qt::NoFocus);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Adjust lays the items out again whenever the view is resized, which rows need since each one
    // spans the viewport width.
    view->setResizeMode(QListView::Adjust);
    // Items are laid out in batches rather than all at once, so a long list can show before its
    // whole layout is done.
    view->setLayoutMode(QListView::Batched);
    view->setUniformItemSizes(!cards);
    if (cards) {
        view->setSpacing(5); // each side of a card: 10 points between cards
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view->setFixedHeight(170);
    } else {
        view->setFixedHeight(previewListHeight(static_cast<std::size_t>(model->rowCount())));
    }
    return view;
}

} // namespace

// Zero rows count as one, so an empty list still has a row's height. Examples: 0 or 1 row gives
// 36, 6 rows give 166, and from 7 rows on the cap of 190 applies, where 7 × 26 + 10 would be 192.
int previewListHeight(std::size_t rows) {
    const std::size_t counted = std::max<std::size_t>(rows, 1);
    return counted >= 7 ? 190 : std::min(190, static_cast<int>(counted) * previewRowHeight + 10);
}

QListView* previewList(std::vector<PreviewRow> rows, QWidget* parent) {
    return makeList(std::move(rows), false, parent);
}

QListView* previewCardList(std::vector<PreviewRow> cards, QWidget* parent) {
    return makeList(std::move(cards), true, parent);
}

} // namespace Corvalen
