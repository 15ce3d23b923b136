/*
 * Proposes, without writing anything, the files a split run would produce. Each input is opened,
 * its sheet chosen and planned from a limited sample, and each group's name is turned into a free
 * output file name. Unreadable inputs and workbooks with no sheet to split become warnings rather
 * than errors. Names are checked against every proposal so far, across all inputs, so the list
 * follows the run's collision handling.
 */
#include "base/CorvalenError.h"
#include "output/OutputFiles.h"
#include "tools/copying/ChosenWorksheet.h"
#include "platform/Region.h"
#include "tools/splitrows/SplitPlan.h"
#include "tools/splitrows/SplitRowsOptions.h"
#include "workbook/SourceWorkbook.h"

#include <set>

namespace Corvalen {

SplitRowsPreview previewSplitRows(const std::vector<std::filesystem::path>& inputs, const SplitRowsOptions& options,
                                  std::int64_t maxRows, const RunControl& control) {
    SplitRowsPreview preview;
    std::set<std::string> taken; // file names proposed so far, across all inputs, as takenNameKey gives them
    auto isCancelled = [&control] { return control.isCancelled(); };
    for (const std::filesystem::path& input : inputs) {
        // Cancelling stops between inputs and returns what was gathered so far, with no error.
        if (isCancelled()) return preview;
        const std::string fileName = input.filename().string();
        std::shared_ptr<SourceWorkbook> workbook;
        try {
            workbook = SourceWorkbook::open(input);
        } catch (const std::exception&) { // any failure to open, CorvalenError included
            preview.notes.push_back({ReportNote::Severity::warning, fileName, std::nullopt, "This file could not be read."});
            continue;
        }
        const std::optional<SheetRef> sheet = chosenWorksheet(*workbook, options.sheet);
        if (!sheet) {
            preview.notes.push_back({ReportNote::Severity::warning, fileName, std::nullopt, "No worksheet to split."});
            continue;
        }
        const SplitPlan plan = buildSplitPlan(*workbook, *sheet, options, maxRows, false, false, isCancelled);
        // Set when planning stopped at maxRows; the note and the sampled flag tell the caller that
        // files and counts may grow.
        if (plan.sampledAfterRow) {
            preview.notes.push_back({ReportNote::Severity::info, fileName, sheet->name,
                                     "Preview based on the first " + Region::groupedInteger(maxRows) +
                                         " rows. The files and row counts below can grow when the whole sheet is "
                                         "read; the run uses every row."});
            preview.sampled = true;
        }
        // The run's own naming, against the names proposed so far as the run's commits would be.
        auto isFree = [&taken](const std::string& name) { return !taken.contains(OutputFiles::takenNameKey(name)); };
        for (std::size_t g = 0; g < plan.names.size(); ++g) {
            // If two groups, even from different inputs, produce the same base, the second is
            // given another free name because the first one's key was already inserted into taken.
            std::string chosen = OutputFiles::freeFileName(splitFileBase(input, plan.names[g]), "xlsx", isFree);
            taken.insert(OutputFiles::takenNameKey(chosen));
            preview.groups.push_back({fileName, plan.names[g], plan.counts[g], std::move(chosen)});
        }
    }
    return preview;
}

} // namespace Corvalen
