#pragma once
// A labelled whole-number field with a stepper, over a closed range: the title, a 90-point field
// ("opt." + id, trailing-aligned, the user's locale without digit grouping) and a stepper
// ("opt." + id + ".stepper"). Typed text is taken on Return or when the field loses focus, and
// only when it reads as a whole number. While the control is shown, every change of the value
// that leaves the range is followed by a second write of the nearer bound; the value it finds
// when it comes into view is left alone.
#include "interface/controls/Bound.h"

#include <QtWidgets/QWidget>

#include <QtCore/QLocale>

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace Corvalen {

struct NumberRange {
    std::int64_t lower = 0;
    std::int64_t upper = 0;
    std::int64_t clamp(std::int64_t v) const { return v < lower ? lower : v > upper ? upper : v; }
    bool contains(std::int64_t v) const { return v >= lower && v <= upper; }
};

class NumberField : public QWidget {
public:
    NumberField(const QString& title, Bound<std::int64_t> value, NumberRange range, const QString& id,
                QWidget* parent = nullptr);
    ~NumberField() override;
    void refresh();

    QLineEdit* field() const { return field_; }
    QWidget* stepper() const { return stepper_; }
    QToolButton* stepUp() const { return up_; }
    QToolButton* stepDown() const { return down_; }

    // The field's text for a value, and the value a text reads as (none when it is not a whole
    // number), in the given locale.
    static QString format(std::int64_t value, const QLocale& locale);
    static std::optional<std::int64_t> read(const QString& text, const QLocale& locale);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void take();
    void step(int direction);

    Bound<std::int64_t> value_;
    NumberRange range_;
    QLabel* title_;
    QLineEdit* field_;
    QWidget* stepper_;
    QToolButton* up_;
    QToolButton* down_;
    std::int64_t seen_ = 0; // the value the range check last compared
};

} // namespace Corvalen
