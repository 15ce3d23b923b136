/*
 * Keeps widgets in step with the AppModel in one direction only. renderOn runs a render callback
 * at once and again on each model change to a watched field. The show setters push values into
 * widgets without emitting their signals, so a render that uses them never starts a handler that
 * writes the model back.
 */
#include "interface/Binding.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSpinBox>

#include <algorithm>
#include <vector>

namespace Corvalen {

void renderOn(AppModel& model, QObject* context, std::initializer_list<AppModel::Field> fields,
              std::function<void()> render) {
    // Copied out of the initializer_list because its backing array ends with the call, while the
    // lambda must keep the fields for as long as the connection lasts.
    std::vector<AppModel::Field> watched(fields);
    // Rendered before connecting, so the widgets show the current state without waiting for a
    // first change.
    render();
    // With `context` as receiver, Qt drops the connection when context is destroyed, so render
    // never runs on deleted widgets.
    QObject::connect(&model, &AppModel::changed, context,
                     [watched = std::move(watched), render = std::move(render)](AppModel::Field field) {
                         // For example, watching {a} ignores a change of b.
                         if (watched.empty() || std::find(watched.begin(), watched.end(), field) != watched.end())
                             render();
                     });
}

void showText(QLineEdit* field, const QString& text) {
    if (field->text() == text) return;
    // setText would reset the cursor and selection even for equal text; the blocker silences
    // textChanged until the end of the scope.
    const QSignalBlocker block(field);
    field->setText(text);
}

void showChecked(QAbstractButton* button, bool checked) {
    if (button->isChecked() == checked) return;
    const QSignalBlocker block(button);
    button->setChecked(checked);
}

void showCurrentIndex(QComboBox* box, int index) {
    if (box->currentIndex() == index) return;
    const QSignalBlocker block(box);
    box->setCurrentIndex(index);
}

void showValue(QSpinBox* box, int value) {
    if (box->value() == value) return;
    const QSignalBlocker block(box);
    box->setValue(value);
}

} // namespace Corvalen
