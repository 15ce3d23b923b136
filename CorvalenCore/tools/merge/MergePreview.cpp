/*
 * Plans a merge without reading cell data. Each input is inspected, and unreadable ones go to the
 * skipped list. For the rest, the taken sheets are chosen and named with the same MergeNaming
 * rules the run uses, and names are made unique across all inputs through one shared NameSet.
 * Notes are added for features the merged .xlsx cannot carry and for tabs that are not worksheets.
 */
#include "output/SheetNames.h"
#include "tools/merge/MergeNaming.h"
#include "tools/merge/MergeOptions.h"
#include "workbook/WorkbookInspection.h"

#include <algorithm>
#include <array>
#include <utility>

namespace Corvalen {

namespace {

using Severity = ReportNote::Severity;

struct FeatureNote {
    std::string_view feature;
    Severity severity;
    std::string_view message;
};

// Inspection features are matched by exact string against these entries; a feature not listed here
// gets no note.
constexpr std::array<FeatureNote, 4> featureNotes{{
    {"pivot tables", Severity::dropped,
     "Pivot tables are not copied into a merged workbook. The cells they show are copied as plain values; recreate "
     "the pivot in Excel."},
    {"macros", Severity::dropped,
     "Macros are not copied because the merged workbook is an .xlsx file. Keep the original .xlsm if you still need "
     "them."},
    {"links to other workbooks", Severity::converted,
     "Links to other workbooks are replaced by their last saved values. The numbers are the same today but will no "
     "longer update."},
    {"embedded objects or controls", Severity::dropped,
     "Embedded objects and form controls (buttons, check boxes) are not copied. Add them again in Excel if you need "
     "them."},
}};

constexpr std::string_view notWorksheetNote =
    "Chart sheets and other tabs that are not worksheets are left out. Move the chart onto a worksheet in Excel "
    "first if you need it.";

} // namespace

MergePreview previewMerge(const std::vector<std::filesystem::path>& inputs, const MergeWorkbookOptions& options) {
    MergePreview preview;
    NameSet used; // output names of the whole preview, as the run's workbook keeps them
    for (const std::filesystem::path& url : inputs) {
        const WorkbookInspection inspection = WorkbookInspection::inspect(url);
        if (inspection.error) {
            preview.skipped.push_back({inspection.file, inspection.error->reasonAbout(inspection.file)});
            continue;
        }
        std::vector<const WorkbookInspection::Sheet*> taken;
        for (const WorkbookInspection::Sheet& sheet : inspection.sheets)
            if (MergeNaming::isTaken(options, inspection.file, sheet.name, sheet.isWorksheet, sheet.state))
                taken.push_back(&sheet);
        const std::string stem = MergeNaming::fileStem(url);
        for (const WorkbookInspection::Sheet* sheet : taken) {
            const std::string proposed = MergeNaming::proposedName(options.naming, stem, sheet->name, taken.size());
            // Each proposed name is made unique against every name planned so far, across earlier
            // files too.
            preview.sheets.push_back({inspection.file, sheet->name, SheetNames::uniqueName(proposed, used)});
        }
        const auto note = [&](Severity severity, std::string_view message) {
            preview.notes.push_back(ReportNote{severity, inspection.file, std::nullopt, std::string(message)});
        };
        for (const std::string& feature : inspection.features)
            for (const FeatureNote& known : featureNotes)
                if (feature == known.feature) note(known.severity, known.message);
        // One note per file, however many non-worksheet tabs it has.
        if (std::any_of(inspection.sheets.begin(), inspection.sheets.end(),
                        [](const WorkbookInspection::Sheet& sheet) { return !sheet.isWorksheet; }))
            note(Severity::dropped, notWorksheetNote);
    }
    return preview;
}

} // namespace Corvalen
