#pragma once
// The model's services in the running application: the user's defaults, the journal folder, the
// real engine and the dialogs that choose files and folders.
#include "model/AppModel.h"

class QWidget;

namespace Corvalen {

// `window` parents the dialogs; it may be set after the model is made.
ModelServices applicationServices(QWidget* const* window);

} // namespace Corvalen
