#include "interface/controls/Check.h"

#include "interface/Binding.h"
#include "interface/PlainText.h"

#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QStylePainter>

#include <algorithm>

namespace Corvalen {

Check::Check(const QString& title, Bound<bool> value, const QString& id, QWidget* parent)
    : QCheckBox(mnemonicFree(title), parent), value_(std::move(value)) {
    setObjectName(QStringLiteral("opt.") + id);
    // Taller when the title needs more lines at the width given.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(title);
    // `clicked` comes only from the user, never from showing a new value.
    connect(this, &QCheckBox::clicked, this, [this](bool on) {
        value_.set(on);
        // The box shows what the binding holds, also when it did not take the value.
        refresh();
    });
    if (value_.observe) value_.observe(this, [this] { refresh(); });
    refresh();
}

void Check::refresh() {
    showChecked(this, value_.get());
}

int Check::titleFlags() const {
    return int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic);
}

QRect Check::titleArea(int width) const {
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect = QRect(0, 0, width, QCheckBox::sizeHint().height());
    return style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
}

QSize Check::minimumSizeHint() const {
    // The indicator and the longest word of the title.
    const QSize oneLine = QCheckBox::sizeHint();
    int longest = 0;
    for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        longest = std::max(longest, fontMetrics().horizontalAdvance(word));
    return {std::min(oneLine.width(), titleArea(oneLine.width()).left() + longest + 1), oneLine.height()};
}

int Check::titleTop() const { return std::max(0, (QCheckBox::sizeHint().height() - fontMetrics().height()) / 2); }

bool Check::hasHeightForWidth() const { return true; }

int Check::heightForWidth(int width) const {
    const QSize oneLine = QCheckBox::sizeHint();
    if (width >= oneLine.width()) return oneLine.height();
    const QRect area = titleArea(width);
    const QRect lines = fontMetrics().boundingRect(QRect(0, 0, std::max(area.width(), 1), 100000), titleFlags(), text());
    return std::max(oneLine.height(), 2 * titleTop() + lines.height());
}

void Check::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString title = option.text;
    // The indicator beside the first line, then the title over as many lines as it needs.
    option.text.clear();
    option.rect.setHeight(std::min(height(), QCheckBox::sizeHint().height()));
    painter.drawControl(QStyle::CE_CheckBox, option);
    const QRect area = titleArea(width());
    painter.drawItemText(QRect(area.left(), titleTop(), area.width(), height() - titleTop()), titleFlags(),
                         option.palette, isEnabled(), title, QPalette::WindowText);
}

bool Check::hitButton(const QPoint& position) const { return rect().contains(position); }

} // namespace Corvalen
