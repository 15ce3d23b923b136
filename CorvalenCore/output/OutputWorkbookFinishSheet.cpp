/*
 * Records each copied or generated worksheet in the output workbook and turns its transform
 * statistics into report notes. finishSheet registers the sheet's content type and relationships
 * part and appends it to sheets_, so sheets are numbered in call order. It then calls
 * noteSheetStats. noteSheetStats either hands the summary to statsCollector_ or notes it, and
 * always adds its specific warnings and drops. setPrintTitles brings a source sheet's print titles
 * over under its output index and reports a dropped print area.
 */
#include "output/SheetCopy.h"

#include "output/LeftBehind.h"
#include "sheet/FormulaRewriter.h"
#include "workbook/ContentTypeNames.h"
#include "workbook/OPCPaths.h"
#include "platform/UnicodeText.h"

namespace Corvalen {

namespace {

// Chooses the singular form only when n is 1, so 0 and 2 both take the plural.
std::string plural(std::int64_t n, std::string_view one, std::string_view many) {
    return std::string(n == 1 ? one : many);
}

} // namespace

// Run once per copied sheet after its part is in the zip. The sheet's output position is its index
// in sheets_ after the push.
void OutputWorkbook::finishSheet(const SheetCopyJob& job, const SheetTransformStats& stats) {
    registerContentType(job.part, std::string(CT::worksheet));
    // A relationships part is written only when the sheet has outgoing relationships, and then the
    // rels default content type is ensured.
    if (!job.outRels.items.empty()) {
        addPart(OPC::relsPath(job.part), job.outRels.xml());
        defaults_["rels"] = std::string(CT::relationships);
    }
    // The entry itself was added by the tool.
    written_.insert(UnicodeText::caseInsensitiveKey(job.part));
    sheets_.push_back({job.outName, job.part, job.sheet.state});
    noteSheetStats(stats, job.sheet.name, job.leftBehind);
}

// Used when no left-behind kinds were noted elsewhere, so every dropped feature is reported.
void OutputWorkbook::noteSheetStats(const SheetTransformStats& stats, const std::string& sheetName) {
    noteSheetStats(stats, sheetName, {});
}

void OutputWorkbook::noteSheetStats(const SheetTransformStats& stats, const std::string& sheetName,
                                    const std::set<std::string>& notedKinds) {
    // A collector replaces only the summary notes; the warnings below are noted either way.
    if (statsCollector_) {
        statsCollector_(sheetName, stats);
    } else {
        for (auto& [severity, message] : statsSummaryNotes(stats, false)) note(severity, sheetName, std::move(message));
    }
    if (const std::int64_t n = stats.formulasKeptNoResult; n > 0) {
        note(ReportNote::Severity::warning, sheetName,
             std::to_string(n) + " formula" + plural(n, "", "s") + " point" + plural(n, "s", "") +
                 " at content that is not in the result, and the file has no saved result to use instead (it was "
                 "never calculated). " +
                 plural(n, "It was", "They were") + " left as formula" + plural(n, "", "s") +
                 " and may show #REF! or ask Excel to repair the file. Open the original in Excel, save it, and run "
                 "again to get values.");
    }
    if (const std::int64_t n = stats.stringsTruncated; n > 0) {
        note(ReportNote::Severity::warning, sheetName,
             std::to_string(n) + " text value(s) were cut to Excel's 32,767-character limit.");
    }
    if (const std::int64_t n = stats.rowsBeyondLimit; n > 0) {
        note(ReportNote::Severity::dropped, sheetName,
             std::to_string(n) + " row" + plural(n, "", "s") + " beyond Excel's limit of 1,048,576 rows were not written.");
    }
    if (const std::int64_t n = stats.cellsBeyondLimit; n > 0) {
        note(ReportNote::Severity::dropped, sheetName,
             std::to_string(n) + " cell" + plural(n, "", "s") +
                 " beyond Excel's limit of 16,384 columns were not written.");
    }
    // A dropped feature already reported through notedKinds (LeftBehind::isNoted) is not noted
    // again.
    for (const std::string& feature : stats.droppedFeatures)
        if (!LeftBehind::isNoted(feature, notedKinds))
            note(ReportNote::Severity::dropped, sheetName, "Not copied: " + feature + ".");
    if (const std::int64_t n = stats.ddeFormulas; n > 0) {
        note(ReportNote::Severity::warning, sheetName,
             std::to_string(n) + " cell" + plural(n, "", "s") + " contain" + plural(n, "s", "") +
                 " a formula that starts a link to another program (the form program|topic!item). Excel asks "
                 "before running such links. Check where this file came from.");
    }
}

// Copies only the names scoped to sourceSheetIndex, rescoping them to outputSheetIndex.
void OutputWorkbook::setPrintTitles(const SourceBinding& binding, std::int64_t sourceSheetIndex,
                                    std::int64_t outputSheetIndex) {
    const SourceWorkbook& src = *binding.src;
    // Stays empty if no source sheet has that index. Notes then carry no sheet, and the rewrite
    // gets an empty sheet name.
    std::optional<std::string> sheetName;
    for (const SheetRef& s : src.sheets()) {
        if (s.index == sourceSheetIndex) {
            sheetName = s.name;
            break;
        }
    }
    for (const DefinedName& d : src.definedNames()) {
        // The comparison with an empty optional is false, so workbook-level names never match.
        if (d.localSheetId != sourceSheetIndex) continue;
        if (d.name == "_xlnm.Print_Area") {
            note(ReportNote::Severity::dropped, sheetName,
                 "The print area was not copied, because the rows in this file are different from the original.");
        } else if (d.name == "_xlnm.Print_Titles") {
            const FormulaContext context = binding.formulaCtx;
            FormulaResult result = FormulaRewriter::rewrite(d.formula, sheetName.value_or(""), context, 0, 0, true);
            // Print titles that cannot be converted are dropped without a note.
            if (result.kind == FormulaResult::Kind::unconvertible) continue;
            std::string text = result.kind == FormulaResult::Kind::changed ? std::move(result.text) : d.formula;
            definedNames_.push_back({d.name, outputSheetIndex, d.hidden, d.extraAttrs, std::move(text)});
        }
    }
}

} // namespace Corvalen
