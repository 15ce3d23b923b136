#pragma once
// The one way views follow the model: render from the model on `AppModel::changed`, write to the
// model only from user signals (clicked, textEdited, activated, ...). Programmatic updates of a
// widget go through the `show...` setters, which block the widget's signals and touch it only
// when the value differs, so a render never writes back and typing keeps the cursor.
#include "model/AppModel.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <initializer_list>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace Corvalen {

// Runs `render` now and after every change of one of `fields` (of any field when the list is
// empty), for as long as `context` lives.
void renderOn(AppModel& model, QObject* context, std::initializer_list<AppModel::Field> fields,
              std::function<void()> render);

// Programmatic updates: silent, and only when the shown value differs.
void showText(QLineEdit* field, const QString& text);
void showChecked(QAbstractButton* button, bool checked);
void showCurrentIndex(QComboBox* box, int index);
void showValue(QSpinBox* box, int value);

} // namespace Corvalen
