#pragma once

#include "output/OperationReport.h"

#include <nlohmann/json.hpp>

namespace Corvalen::Probe {

// The report as the test driver prints it: title, outputs, skipped, counters, notes, summary and
// the plain text of Copy Report.
nlohmann::json reportJson(const OperationReport& report);

// Notes as a list of {"severity", "file", "sheet" (when set), "message"}.
nlohmann::json notesJson(const std::vector<ReportNote>& notes);

} // namespace Corvalen::Probe
