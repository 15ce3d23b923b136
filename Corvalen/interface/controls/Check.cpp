#include "interface/controls/Check.h"

#include "interface/Binding.h"
#include "interface/PlainText.h"

namespace Corvalen {

Check::Check(const QString& title, Bound<bool> value, const QString& id, QWidget* parent)
    : QCheckBox(mnemonicFree(title), parent), value_(std::move(value)) {
    setObjectName(QStringLiteral("opt.") + id);
    setAccessibleName(title);
    // `clicked` comes only from the user, never from showing a new value.
    connect(this, &QCheckBox::clicked, this, [this](bool on) { value_.set(on); });
    if (value_.observe) value_.observe(this, [this] { refresh(); });
    refresh();
}

void Check::refresh() {
    showChecked(this, value_.get());
}

} // namespace Corvalen
