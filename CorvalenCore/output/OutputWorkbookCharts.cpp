#include "output/OutputWorkbook.h"

#include "workbook/CorvalenError.h"

namespace Corvalen {

// Charts are rewritten for their new sheet names and rows by the chart copier, which comes with
// the sheet copier. Until then a chart reached from a copied part stops the copy plainly instead
// of being left out in silence.
std::optional<std::string> OutputWorkbook::copyChartPart(SourceBinding&, std::string_view sourcePart,
                                                         std::string_view) {
    throw CorvalenError::unsupported("Charts cannot be copied yet (" + std::string(sourcePart) + ").");
}

} // namespace Corvalen
