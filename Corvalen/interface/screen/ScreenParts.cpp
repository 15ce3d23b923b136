/*
 * Builds small widgets the screen's views share. symbolLabel fills a given row with an icon and a
 * wrapping text label. rowStack makes a column of rows either as a list view over a string model
 * or as a widget of labels, and marks which form it is with the "lazy" property. rowStackTexts
 * reads the rows back from either form, and clearLayout empties a layout, nested layouts included.
 */
#include "interface/screen/ScreenParts.h"

#include "interface/Icons.h"
#include "interface/PlainText.h"
#include "interface/controls/Hint.h"

#include <QtCore/QStringListModel>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen {

QLabel* hintLabel(const QString& text, QWidget* parent) { return new Hint(text, parent); }

// This puts a new layout on row, so row must not have one yet. The label is made first because the
// icon is sized to its font height.
QLabel* symbolLabel(QWidget* row, const QString& symbol, const QString& text, Tone tone) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto* icon = new QLabel(row);
    icon->setAccessibleName(QString()); // decoration only
    auto* label = plainLabel(text, row);
    label->setWordWrap(true);
    label->setProperty("symbol", symbol);
    applyTone(label, tone);
    setSymbol(icon, symbol, label->fontMetrics().height(), toneColor(tone));
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return label;
}

// Both forms are returned without a parent; the caller places and owns them.
QWidget* rowStack(const QStringList& rows, bool lazy, int spacing, TextStyle style, bool selectable) {
    if (lazy) {
        auto* view = new QListView;
        view->setModel(new QStringListModel(rows, view));
        view->setWordWrap(true);
        view->setUniformItemSizes(false);
        // Batched layout lays out 50 items per pass, so a long list does not hold up the first
        // paint.
        view->setLayoutMode(QListView::Batched);
        view->setBatchSize(50);
        // A list view puts its spacing on every side of each item, so half the spacing per side
        // gives the full spacing between rows: 8 becomes 4 per side. An odd value loses one pixel:
        // 7 becomes 3, so 6 between rows.
        view->setSpacing(spacing / 2);
        view->setResizeMode(QListView::Adjust);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionMode(selectable ? QAbstractItemView::ExtendedSelection : QAbstractItemView::NoSelection);
        view->setFrameShape(QFrame::NoFrame);
        view->setFont(textFont(style));
        // A long list scrolls inside its own area so the column around it stays short.
        view->setMinimumHeight(240);
        view->setMaximumHeight(360);
        view->setProperty("lazy", true);
        return view;
    }
    auto* stack = new QWidget;
    auto* layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (const QString& row : rows) {
        QLabel* label = plainLabel(row, stack);
        label->setWordWrap(true);
        applyTextStyle(label, style);
        if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        layout->addWidget(label);
    }
    stack->setProperty("lazy", false);
    return stack;
}

// A null widget, or a list view whose model is not a string list model, gives an empty list.
// Layout items that are not labels are skipped.
QStringList rowStackTexts(const QWidget* stack) {
    if (const auto* view = qobject_cast<const QListView*>(stack))
        if (const auto* model = qobject_cast<const QStringListModel*>(view->model())) return model->stringList();
    QStringList texts;
    if (!stack || !stack->layout()) return texts;
    for (int i = 0; i < stack->layout()->count(); ++i)
        if (const auto* label = qobject_cast<const QLabel*>(stack->layout()->itemAt(i)->widget()))
            texts << label->text();
    return texts;
}

void clearLayout(QLayout* layout) {
    // Items are taken from the front until none are left. A nested layout is emptied before its
    // item is deleted, and deleting that item deletes the layout itself.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the tree at once (checks find no leftovers); deleted later, as the widget may
            // be the sender of the signal that caused this.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        if (QLayout* inner = item->layout()) clearLayout(inner);
        delete item;
    }
}

} // namespace Corvalen
