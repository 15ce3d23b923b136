/*
 * Builds the sidebar's rows and keeps their checked state, style, focus and count line in step
 * with the model. Each row in rows_ pairs an optional tool with its button; the Home row holds no
 * tool, so a selection of none matches it. refresh compares the model's selection with
 * drawnSelection_ to decide whether the focus moves, then restyles only rows whose state changed.
 * focusMoved, fed by the application's focus signal, sends focus arriving from outside the rows to
 * the selected row; the destructor must cut that link.
 */
#include "interface/window/Sidebar.h"

#include "interface/window/WindowLooks.h"
#include "model/AppModel.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen {

Sidebar::Sidebar(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("sidebar"));
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(2);
    stack->setContentsMargins(8, 8, 8, 8);

    stack->addWidget(addRow(std::nullopt));
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    stack->addSpacing(4);
    stack->addWidget(divider);
    stack->addSpacing(4);
    for (Tool tool : allTools) stack->addWidget(addRow(tool));
    stack->addStretch(1);

    count_ = styledLabel(QString(), TextStyle::caption, Tone::secondary, this);
    count_->setObjectName(QStringLiteral("sidebar.fileCount"));
    count_->setContentsMargins(10, 0, 10, 0);
    stack->addWidget(count_);

    connect(&model_, &AppModel::changed, this, [this](AppModel::Field field) {
        using F = AppModel::Field;
        if (field == F::selection || field == F::files) refresh();
        else if (field == F::inspections) later_.request();
    });
    connect(qApp, &QApplication::focusChanged, this, &Sidebar::focusMoved);
    // Set before the first refresh so it sees no change in selection and moves no focus while
    // building.
    drawnSelection_ = model_.selection();
    refresh();
}

Sidebar::~Sidebar() {
    // The rows' focus leaves while QWidget's destructor runs, after this object's part is gone.
    disconnect(qApp, &QApplication::focusChanged, this, &Sidebar::focusMoved);
}

// Linear search; a null or non-row widget gives null.
QPushButton* Sidebar::rowOf(const QWidget* widget) const {
    for (const auto& [tool, row] : rows_)
        if (row == widget) return row;
    return nullptr;
}

QPushButton* Sidebar::selectedRow() const {
    for (const auto& [tool, row] : rows_)
        if (tool == model_.selection()) return row;
    return nullptr;
}

// Acts only when focus moves onto a row from something that is not a row, with no mouse button
// down; it then moves focus to the selected row if that row exists, is visible and is not already
// the target.
void Sidebar::focusMoved(QWidget* from, QWidget* to) {
    // A press of the mouse on a row keeps the focus there: the click selects that row.
    if (!rowOf(to) || rowOf(from) || QGuiApplication::mouseButtons() != Qt::NoButton) return;
    QPushButton* selected = selectedRow();
    if (selected && selected != to && selected->isVisible()) selected->setFocus(Qt::OtherFocusReason);
}

// One gives "1 file ready"; any other count, zero included, takes the plural.
QString Sidebar::readyCountText(long long ready) {
    return QStringLiteral("%1 file%2 ready").arg(ready).arg(ready == 1 ? "" : "s");
}

QPushButton* Sidebar::addRow(std::optional<Tool> tool) {
    const QString title = tool ? toolTitleText(*tool) : QStringLiteral("Home");
    auto* row = new QPushButton(title, this);
    row->setObjectName(tool ? QStringLiteral("sidebar.") + QString::fromLatin1(rawValue(*tool).data())
                            : QStringLiteral("sidebar.home"));
    row->setAccessibleName(title);
    row->setFlat(true);
    // Checkable so that assistive technology reads the selected row; the model decides the state.
    row->setCheckable(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setButtonSymbol(row, tool ? toolSymbolName(*tool) : QStringLiteral("house"));
    // The tool is captured by value, so every row selects its own tool or, for Home, none.
    connect(row, &QPushButton::clicked, this, [this, tool] {
        model_.setSelection(tool);
        refresh(); // the click toggled the button; the model's value decides again
    });
    rows_.emplace_back(tool, row);
    return row;
}

void Sidebar::refresh() {
    // Focus follows a new selection only when a row already holds the focus, so a selection made
    // from elsewhere does not pull focus into the sidebar.
    if (model_.selection() != drawnSelection_) {
        drawnSelection_ = model_.selection();
        QPushButton* selected = selectedRow();
        if (rowOf(QApplication::focusWidget()) && selected) selected->setFocus(Qt::OtherFocusReason);
    }
    QColor highlight = toneColor(Tone::accent);
    highlight.setAlphaF(0.22f);
    const QString selectedStyle =
        QStringLiteral("QPushButton { text-align: left; border: none; border-radius: 6px; padding: 5px 8px;"
                       " background: rgba(%1, %2, %3, %4); }")
            .arg(highlight.red())
            .arg(highlight.green())
            .arg(highlight.blue())
            .arg(highlight.alphaF());
    const QString plainStyle = QStringLiteral(
        "QPushButton { text-align: left; border: none; border-radius: 6px; padding: 5px 8px; background: transparent; }");
    for (auto& [tool, row] : rows_) {
        const bool selected = model_.selection() == tool;
        row->setChecked(selected);
        // A row whose stored state already matches keeps its style sheet; on the first refresh the
        // property is not yet set, so every row is styled once.
        if (row->property("selected").isValid() && row->property("selected").toBool() == selected) continue;
        row->setProperty("selected", selected);
        row->setStyleSheet(selected ? selectedStyle : plainStyle);
    }
    // The line hides when no files are added, though its text is still updated.
    count_->setVisible(!model_.files().empty());
    count_->setText(readyCountText(readyFileCount(model_.files(), model_.inspections())));
}

} // namespace Corvalen
