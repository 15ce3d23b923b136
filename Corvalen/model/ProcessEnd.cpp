#include "model/ProcessEnd.h"

#include <cstdio>
#include <cstdlib>

namespace Corvalen {

void endProcessNow(UserDefaults& defaults) {
    defaults.sync();
    std::fflush(nullptr);
    // No exit handlers and no destructors of static objects: the run's thread may still use them.
    std::_Exit(0);
}

} // namespace Corvalen
