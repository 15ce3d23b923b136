/*
 * A whole-number control whose field, arrows and bound value are kept in step by refresh. Edits
 * reach the value through take, on editingFinished, and through step, on the arrows. Each writes
 * the Bound and calls refresh itself only when the Bound has no observer. refresh also carries the
 * range check: seen_ holds the last value compared, showEvent resets it so the value found on
 * showing is left alone, and a later out-of-range value seen while visible is written back
 * clamped.
 */
#include "interface/controls/NumberField.h"

#include "interface/Binding.h"
#include "interface/PlainText.h"

#include <QtCore/QEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <limits>

namespace Corvalen {

namespace {

QLocale withoutGrouping(QLocale locale) {
    // In an English locale, for example, 12345 shows as 12345 rather than 12,345.
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

QToolButton* stepButton(Qt::ArrowType arrow, const QString& name, const QString& label, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setObjectName(name);
    button->setAccessibleName(label);
    button->setAutoRepeat(true);
    // The arrows never take focus, so clicking one leaves the field focused and does not finish
    // its editing.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(18, 12);
    return button;
}

} // namespace

QString NumberField::format(std::int64_t value, const QLocale& locale) {
    return withoutGrouping(locale).toString(static_cast<qlonglong>(value));
}

std::optional<std::int64_t> NumberField::read(const QString& text, const QLocale& locale) {
    bool ok = false;
    // Surrounding spaces are ignored. A fraction or a number beyond the 64-bit range sets ok to
    // false and gives no value.
    const qlonglong value = locale.toLongLong(text.trimmed(), &ok);
    if (!ok) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

NumberField::NumberField(const QString& title, Bound<std::int64_t> value, NumberRange range, const QString& id,
                         QWidget* parent)
    : QWidget(parent), value_(std::move(value)), range_(range) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);

    title_ = plainLabel(title, this);
    row->addWidget(title_, 0, Qt::AlignVCenter);

    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("opt.") + id);
    field_->setAccessibleName(title);
    field_->setFixedWidth(90);
    field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(field_, 0, Qt::AlignVCenter);
    title_->setBuddy(field_);

    stepper_ = new QWidget(this);
    stepper_->setObjectName(QStringLiteral("opt.") + id + QStringLiteral(".stepper"));
    stepper_->setAccessibleName(title + QStringLiteral(" stepper"));
    auto* arrows = new QVBoxLayout(stepper_);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    up_ = stepButton(Qt::UpArrow, stepper_->objectName() + QStringLiteral(".up"), QStringLiteral("Increment"), stepper_);
    down_ = stepButton(Qt::DownArrow, stepper_->objectName() + QStringLiteral(".down"), QStringLiteral("Decrement"),
                       stepper_);
    arrows->addWidget(up_);
    arrows->addWidget(down_);
    row->addWidget(stepper_, 0, Qt::AlignVCenter);
    row->addStretch(1);

    connect(field_, &QLineEdit::editingFinished, this, [this] { take(); });
    connect(up_, &QToolButton::clicked, this, [this] { step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });

    // seen_ starts at the first value, so the first refresh does not range-check it.
    seen_ = value_.get();
    if (value_.observe) value_.observe(this, [this] { refresh(); });
    refresh();
}

NumberField::~NumberField() {
    // The field loses focus while it is destroyed and says its editing finished; by then this
    // control is gone, and text never taken is dropped.
    field_->disconnect(this);
}

void NumberField::refresh() {
    const std::int64_t value = value_.get();
    showText(field_, format(value, field_->locale()));
    // Text put here by the program is marked unmodified, so take ignores it.
    field_->setModified(false);
    up_->setEnabled(value < range_.upper);
    down_->setEnabled(value > range_.lower);
    // The check runs only on a change since the last comparison. For range 1..10 and a value of 15
    // while visible, 10 is written; the refresh that follows sees 10, finds it in range and stops.
    if (value == seen_) return;
    seen_ = value;
    // The range check is attached only while the control is shown.
    if (!isVisible() || range_.contains(value)) return;
    value_.set(range_.clamp(value));
}

void NumberField::take() {
    // Losing focus without an edit writes nothing.
    if (!field_->isModified()) return;
    field_->setModified(false);
    const auto typed = read(field_->text(), field_->locale());
    // A typed text equal to the value also goes to the else branch and is only shown again, so
    // "007" becomes "7".
    if (typed && *typed != value_.get()) {
        value_.set(*typed);
        if (!value_.observe) refresh();
    } else {
        // Text that is not a whole number leaves the value as it was; show it again.
        showText(field_, format(value_.get(), field_->locale()));
    }
}

void NumberField::step(int direction) {
    const std::int64_t value = value_.get();
    std::int64_t next = value;
    // The guards keep the ±1 from overflowing at the 64-bit ends. The clamp then pulls the result
    // into range, so with range 0..5 a value of 9 steps down to 5, not 8.
    if (direction > 0 && value < std::numeric_limits<std::int64_t>::max()) next = value + 1;
    if (direction < 0 && value > std::numeric_limits<std::int64_t>::min()) next = value - 1;
    next = range_.clamp(next);
    // At a bound the step changes nothing and writes nothing.
    if (next == value) return;
    value_.set(next);
    if (!value_.observe) refresh();
}

void NumberField::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The field follows the user's region settings as they change.
    if (event->type() == QEvent::LocaleChange) showText(field_, format(value_.get(), field_->locale()));
}

void NumberField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The value found on coming into view is not compared with the range.
    seen_ = value_.get();
}

} // namespace Corvalen
