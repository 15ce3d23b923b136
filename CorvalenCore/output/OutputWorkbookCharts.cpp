/*
 * Copies a chart part from a bound source once per source package and part. The chart XML is
 * rewritten for the one sheet it is drawn for and for the source's formula context. It is then
 * added under a fresh part name with the chart content type, and its own related parts are copied
 * through the pending work list. Notes report a chart that cannot be kept, series turned into
 * fixed values and pivot links removed.
 */
#include "output/OutputWorkbook.h"

#include "output/ChartParts.h"
#include "workbook/ContentTypeNames.h"
#include "workbook/SourceWorkbook.h"

namespace Corvalen {

std::optional<std::string> OutputWorkbook::copyChartPart(SourceBinding& binding, std::string_view sourcePart,
                                                         std::string_view sheetName) {
    const OPCPackage& package = binding.src->package();
    // The package path keeps apart two sources that use the same part name.
    const std::string key = package.url().string() + "|" + std::string(sourcePart);
    if (const auto done = copied_.find(key); done != copied_.end()) return done->second;
    const std::string bytes = package.partData(sourcePart, wholePartCap);
    const std::vector<std::string> sheetNames{std::string(sheetName)};
    const FormulaContext context = binding.formulaCtx;
    std::optional<std::string> sheet;
    if (!sheetName.empty()) sheet = std::string(sheetName);

    std::optional<PartRewriters::ChartRewrite> chart =
        PartRewriters::rewriteChartPart(bytes, sheetNames, context, true, package.fileName() + ": chart");
    // Nothing is recorded in copied_ on this path, so a later request for the same chart is
    // rewritten and noted again.
    if (!chart) {
        note(ReportNote::Severity::dropped, sheet, "A chart refers to data that is not in the result and was not copied.");
        return std::nullopt;
    }
    const std::string name = newPartName(sourcePart);
    copied_[key] = name;
    addPart(name, chart->bytes);
    registerContentType(name, std::string(CT::chart));
    if (const std::int64_t n = chart->convertedReferences; n >= 1) {
        note(ReportNote::Severity::converted, std::nullopt,
             std::to_string(n) + " chart series now use fixed values because their source cells are not in the result.");
    }
    if (chart->pivotLinksRemoved) {
        note(ReportNote::Severity::converted, sheet,
             "A pivot chart is now an ordinary chart: the pivot table it was based on is not copied, so the chart "
             "keeps the values it showed and no longer follows the pivot.");
    }
    // Through the work list, like every other part a copied part reaches.
    pendingRelated_.push_back({&binding, std::string(sourcePart), name});
    drainRelatedParts();
    return name;
}

} // namespace Corvalen
