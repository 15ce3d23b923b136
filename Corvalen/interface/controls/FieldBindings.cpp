/*
 * Links a line edit to a string binding: only user edits (`textEdited`) write, and the bound value
 * is shown at once and again on each observed change.
 */
#include "interface/controls/FieldBindings.h"

namespace Corvalen {

void bindText(QLineEdit* field, Bound<std::string> text) {
    auto bound = std::make_shared<Bound<std::string>>(std::move(text));
    auto render = [field, bound] { showText(field, qText(bound->get())); };
    QObject::connect(field, &QLineEdit::textEdited, field, [bound, render](const QString& typed) {
        bound->set(utf8(typed));
        if (!bound->observe) render();
    });
    if (bound->observe) bound->observe(field, render);
    render();
}

} // namespace Corvalen
