#pragma once
// The end of a process whose run may still be writing, as after a quit whose grace has passed: the
// user's settings are written out and the process ends at once, so that no object is destroyed
// under the run's thread. What the run leaves behind is removed at the next launch.
#include "model/UserDefaults.h"

namespace Corvalen {

[[noreturn]] void endProcessNow(UserDefaults& defaults);

} // namespace Corvalen
