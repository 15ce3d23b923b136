#pragma once
// The difference workbook of a Compare run: "Summary" and "Differences" written from the result,
// then the compared sheets of the second workbook with their differing cells filled in the
// colour of their kind.
#include "output/OutputWorkbook.h"
#include "tools/compare/CompareDriver.h"

#include <memory>
#include <optional>
#include <string_view>

namespace Corvalen::DifferenceWorkbook {

// The fill colour of a highlighted kind; none for `removed`.
std::optional<std::string_view> fillColour(CellDifference::Kind kind);

// Writes both generated sheets and copies the compared sheets of `second` into `output`.
// Throws the writers' and the copier's errors, and cancelled.
void write(OutputWorkbook& output, const std::shared_ptr<SourceWorkbook>& second, const CompareOutcome& outcome,
           const RunControl& control);

} // namespace Corvalen::DifferenceWorkbook
