#pragma once
// The options panel of a tool, for the tool screen to place.
#include "model/AppModel.h"

class QWidget;

namespace Corvalen {

// A new panel bound to the model's settings of the tool; the caller owns it.
QWidget* optionsPanel(AppModel& model, Tool tool, QWidget* parent = nullptr);

} // namespace Corvalen
