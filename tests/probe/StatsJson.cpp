/*
 * Flattens a SheetTransformStats into one JSON object, with each listed field under a key spelled
 * like the field.
 */
#include "probe/StatsJson.h"

namespace Corvalen::ProbeJson {

// A field not listed here does not appear in the probe's output, so a new statistic needs its own
// entry here.
nlohmann::json stats(const SheetTransformStats& s) {
    return {{"formulasToValues", s.formulasToValues},
            {"formulasRewritten", s.formulasRewritten},
            {"sharedExpanded", s.sharedExpanded},
            {"cellsWritten", s.cellsWritten},
            {"rowsWritten", s.rowsWritten},
            {"mergesDropped", s.mergesDropped},
            {"validationsDropped", s.validationsDropped},
            {"conditionalFormatsDropped", s.conditionalFormatsDropped},
            {"hyperlinksDropped", s.hyperlinksDropped},
            {"cfRulesDropped", s.cfRulesDropped},
            {"extrasSkipped", s.extrasSkipped},
            {"ddeFormulas", s.ddeFormulas},
            {"stringsTruncated", s.stringsTruncated},
            {"rowsBeyondLimit", s.rowsBeyondLimit},
            {"cellsBeyondLimit", s.cellsBeyondLimit},
            {"formulasKeptNoResult", s.formulasKeptNoResult},
            {"dateShifted", s.dateShifted},
            {"droppedFeatures", s.droppedFeatures},
            {"maxRow", s.maxRow},
            {"maxCol", s.maxCol}};
}

} // namespace Corvalen::ProbeJson
