#pragma once

#include "output/OperationReport.h"

#include <nlohmann/json.hpp>

namespace Corvalen::Probe {

// The report as the test driver prints it: title, outputs, skipped, counters, notes, summary and
// the plain text of Copy Report.
nlohmann::json reportJson(const OperationReport& report);

} // namespace Corvalen::Probe
