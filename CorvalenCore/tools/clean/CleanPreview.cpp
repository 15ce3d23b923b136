#include "tools/clean/CleanOptions.h"

#include "base/CorvalenError.h"
#include "base/CorvalenLimits.h"
#include "sheet/SheetGrid.h"
#include "tools/clean/CleanAnalyzer.h"
#include "tools/inplace/InPlaceRewriter.h"
#include "workbook/SourceWorkbook.h"

#include <memory>
#include <unicode/locid.h>
#include <unicode/numfmt.h>

namespace Corvalen {

namespace {

// The row limit with the region's digit grouping; the C and POSIX locales read as en_US.
std::string groupedRows(std::int64_t count) {
    std::string id = icu::Locale::getDefault().getName();
    for (char& c : id)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const bool posix = id.empty() || id == "c" || id == "posix" || id == "en_us_posix" || id.starts_with("c.") ||
                       id.starts_with("posix.");
    const icu::Locale locale = posix ? icu::Locale("en_US") : icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(locale, status));
    if (U_FAILURE(status) || !format) return std::to_string(count);
    format->setGroupingUsed(true);
    icu::UnicodeString text;
    format->format(static_cast<int64_t>(count), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

struct Stop {};

} // namespace

CleanPreview previewClean(const std::vector<std::filesystem::path>& inputs, const CleanOptions& options,
                          std::int64_t rowsPerSheet, const RunControl& control) {
    CleanPreview preview;
    bool cut = false;
    auto cancelled = [&] { return control.isCancelled && control.isCancelled(); };
    try {
        for (const std::filesystem::path& input : inputs) {
            const std::string file = input.filename().string();
            std::shared_ptr<SourceWorkbook> workbook;
            try {
                workbook = SourceWorkbook::open(input);
            } catch (...) {
                preview.notes.push_back(ReportNote{NoteSeverity::warning, file, std::nullopt, "This file could not be read."});
                continue;
            }
            for (const SheetRef& sheet : selectedWorksheets(*workbook, options.sheets)) {
                if (cancelled()) throw Stop{};
                CleanPlan plan;
                try {
                    const SheetGrid grid = SheetGrid::load(*workbook, sheet, CorvalenLimits::maxCells,
                                                           std::max<std::int64_t>(rowsPerSheet, 0), false, cancelled);
                    if (grid.truncatedAtRow) cut = true;
                    const std::vector<TableRange> tables = InPlaceRewriter::readTables(*workbook, sheet);
                    plan = CleanAnalyzer::analyze(grid, *workbook, file, options, tables, 40, cancelled);
                } catch (const CorvalenError& e) {
                    if (e.kind() == CorvalenError::Kind::cancelled) throw Stop{};
                    preview.notes.push_back(ReportNote{NoteSeverity::warning, file, sheet.name, e.description()});
                    continue;
                } catch (const std::exception&) {
                    continue;
                }
                for (CleanChange& change : plan.samples) {
                    if (preview.changes.size() >= cleanPreviewChangeLimit) break;
                    preview.changes.push_back(std::move(change));
                }
                for (const auto& [key, n] : plan.counts) preview.counts[key] += n;
                preview.notes.insert(preview.notes.end(), plan.notes.begin(), plan.notes.end());
                // Removed rows are already counted once as empty rows or duplicates, so the totals get
                // no second key for them.
                preview.perSheet.push_back(CleanSheetCounts{file, sheet.name, std::move(plan.counts)});
            }
        }
    } catch (const Stop&) {
        return preview;
    }
    if (cut) {
        preview.notes.push_back(ReportNote{NoteSeverity::info, "Preview", std::nullopt,
                                           "Based on the first " + groupedRows(rowsPerSheet) +
                                               " rows of each sheet; the run cleans every row."});
        preview.sampledRows = rowsPerSheet;
    }
    return preview;
}

} // namespace Corvalen
