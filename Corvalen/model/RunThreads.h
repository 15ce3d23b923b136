#pragma once
// The threads of runs. Nobody joins them: a run that does not stop must not hold up a quit, and a
// run may outlive its model. They are counted until their last step, so that the end of the
// application object can cancel and wait for those still working instead of destroying, under
// them, the objects they still use (the run journal, the application they report to).
#include "model/CancelFlag.h"

#include <chrono>
#include <functional>

namespace Corvalen::RunThreads {

// Runs `work` on a thread of its own. `flag` is the run's; the end of the application sets it.
void start(SharedCancelFlag flag, std::function<void()> work);

// Sets the flag of every run that still works and waits until none does, at most `limit`; true
// when none works any more. A run counts as working until its work and all it holds are gone.
bool cancelAndWait(std::chrono::milliseconds limit);

} // namespace Corvalen::RunThreads
