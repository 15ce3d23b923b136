/*
 * Computes the selected tool's preview from a snapshot. compute switches on the tool and either
 * calls the engine through PreviewCalls or, for Split per sheet and Convert to CSV, builds the
 * list of sheet files from the snapshot's inspections without reading any rows. makePreview wraps
 * compute so that every exception becomes a failed state. previewReadsInspections and
 * previewReadsSheetNames tell the caller what the snapshot must copy, so they must match the
 * branches of compute that read inspections and allSheetNames.
 */
#include "model/MakePreview.h"

#include "model/HiddenSheetsNote.h"
#include "tools/convert/Convert.h"
#include "tools/merge/MergeNaming.h"

#include <algorithm>
#include <exception>

namespace Corvalen {

namespace {

// Only the state "visible" counts as visible; every other state is treated as hidden.
bool isVisible(const WorkbookInspection::Sheet& sheet) { return sheet.state == "visible"; }

// Split per sheet: the visible worksheets of each inspected file, and a note naming the others.
SheetFilesPreview sheetsPerFile(const PreviewSnapshot& snapshot) {
    SheetFilesPreview preview;
    for (const auto& file : snapshot.files) {
        const auto found = snapshot.inspections.find(file);
        // A file with no inspection is passed over and gets no note.
        if (found == snapshot.inspections.end()) continue;
        const std::string name = file.filename().string();
        std::vector<std::string> hidden;
        for (const auto& sheet : found->second.sheets) {
            // Sheets that are not worksheets are neither listed nor named in the hidden-sheets
            // note.
            if (!sheet.isWorksheet) continue;
            if (isVisible(sheet))
                preview.sheets.push_back({name, sheet.name, MergeNaming::sheetFileBase(file, sheet.name)});
            else
                hidden.push_back(sheet.name);
        }
        if (auto note = hiddenSheetsNote(name, hidden)) preview.notes.push_back(std::move(*note));
    }
    return preview;
}

// Convert to CSV: one file per worksheet taken, hidden ones only when asked for, named as the run
// names it from the options the run gets (only whether they choose sheets matters here, not which).
SheetFilesPreview sheetsToCSV(const PreviewSnapshot& snapshot) {
    const XLSXToCSVOptions options = xlsxToCsvOptions(snapshot.convert, {});
    SheetFilesPreview preview;
    preview.extension = sheetCSVExtension(options.delimiter);
    for (const auto& file : snapshot.files) {
        const auto found = snapshot.inspections.find(file);
        if (found == snapshot.inspections.end()) continue;
        const auto& sheets = found->second.sheets;
        // The count covers all worksheets, hidden and excluded ones included, and goes into every
        // name that sheetCSVBase gives.
        const auto worksheets = static_cast<std::size_t>(
            std::count_if(sheets.begin(), sheets.end(), [](const auto& sheet) { return sheet.isWorksheet; }));
        // An excluded name leaves out that sheet in every file that has it.
        for (const auto& sheet : sheets)
            if (sheet.isWorksheet && (snapshot.convert.includeHidden || isVisible(sheet)) &&
                !snapshot.convert.excludedSheets.count(sheet.name))
                preview.sheets.push_back({file.filename().string(), sheet.name,
                                          sheetCSVBase(file, sheet.name, worksheets, options.sheets.has_value())});
    }
    return preview;
}

PreviewState compute(const PreviewSnapshot& s, const PreviewCalls& engine) {
    const auto& files = s.files;
    switch (s.tool) {
    case Tool::merge:
        // Workbook mode previews the merge with no row limit; stacking passes previewRowLimit and
        // the run control.
        if (s.merge.mode == MergeMode::workbook) return PreviewState::ready(engine.previewMerge(files, workbookOptions(s.merge)));
        return PreviewState::ready(engine.previewStack(files, stackOptions(s.merge), previewRowLimit, s.control));
    case Tool::split: {
        const auto options = rowsOptions(s.split);
        // Without rows options the preview is Split per sheet, built here; otherwise the engine
        // splits rows.
        if (!options) return PreviewState::ready(sheetsPerFile(s));
        return PreviewState::ready(engine.previewSplitRows(files, *options, previewRowLimit, s.control));
    }
    case Tool::compare:
        // Compare needs exactly two files. With any other count the preview is idle, not failed.
        if (files.size() != 2) return PreviewState::idle();
        return PreviewState::ready(
            engine.previewCompare(files[0], files[1], compareOptions(s.compare), previewRowLimit, s.control));
    case Tool::clean:
        return PreviewState::ready(
            engine.previewClean(files, cleanOptions(s.clean, s.allSheetNames), previewRowLimit, s.control));
    case Tool::findReplace:
        return PreviewState::ready(engine.previewFind(files, findOptions(s.find, s.allSheetNames), previewMatchLimit,
                                                      previewRowLimit, s.control));
    case Tool::convert:
        if (s.convert.mode == ConvertMode::xlsxToCsv) return PreviewState::ready(sheetsToCSV(s));
        {
            const CSVToXLSXOptions options = csvToXlsxOptions(s.convert);
            CSVFilesPreview preview;
            // Only the first 20 files get a preview of 8 rows each, but files holds the full
            // count: 25 files give 20 previews and files = 25.
            for (std::size_t i = 0; i < files.size() && i < csvPreviewFileLimit; ++i)
                preview.previews.push_back(engine.previewCSV(files[i], options.encoding, options.delimiter,
                                                             csvPreviewRows, s.control));
            preview.files = files.size();
            return PreviewState::ready(std::move(preview));
        }
    }
    // Reached only when tool holds a value that none of the cases name.
    return PreviewState::idle();
}

} // namespace

bool previewReadsInspections(const PreviewSnapshot& s) {
    // Must match the branches of compute that call sheetsPerFile or sheetsToCSV.
    return (s.tool == Tool::split && !rowsOptions(s.split)) ||
           (s.tool == Tool::convert && s.convert.mode == ConvertMode::xlsxToCsv);
}

bool previewReadsSheetNames(const PreviewSnapshot& s) { return s.tool == Tool::clean || s.tool == Tool::findReplace; }

PreviewState makePreview(const PreviewSnapshot& snapshot, const PreviewCalls& engine) {
    try {
        return compute(snapshot, engine);
    } catch (const CorvalenError& error) {
        return PreviewState::failed(error.description());
    } catch (const std::exception& error) {
        return PreviewState::failed(error.what());
    } catch (...) {
        // Anything thrown that is not an exception gets a fixed message.
        return PreviewState::failed("The preview could not be made.");
    }
}

} // namespace Corvalen
