#include "model/EngineCalls.h"

namespace Corvalen {

EngineCalls engineCalls() {
    EngineCalls calls;
    calls.convertCSVToXLSX = &convertCSVToXLSX;
    calls.convertXLSXToCSV = &convertXLSXToCSV;
    return calls;
}

} // namespace Corvalen
