/*
 * Decides why the preview or a run cannot go ahead yet, answering a sentence to show or nothing
 * when the way is clear. previewBlocker looks at the file list first and then at the chosen tool's
 * own settings. runBlocker puts those checks behind its own, in a fixed order, so the first unmet
 * condition is the one reported. showsRunBlocker narrows which of those reasons are put forward by
 * themselves.
 */
#include "model/AppModel.h"

#include "base/Sentences.h"
#include "model/ModelTexts.h"
#include "model/OptionRules.h"

namespace Corvalen {

// The csvToXlsx direction of Convert is the only case with its own wording; every other tool and
// direction gets the workbook sentence and its advice.
Sentences::Reason AppModel::directionNotice(Tool tool) const {
    if (tool == Tool::convert && convert_.mode == ConvertMode::csvToXlsx)
        return {"This direction needs CSV, TSV or text files.", "To turn a workbook into CSV, switch to XLSX to CSV."};
    return {"This tool needs .xlsx or .xlsm workbooks.",
            "A CSV or text file goes through Convert first; for an old .xls, open it in Excel and choose File > Save "
            "As > Excel Workbook (.xlsx)."};
}

std::optional<std::string> AppModel::previewBlocker(Tool tool) const {
    const FileListView view{files_, inspections_, tool, convert_.mode};
    // Counted, not copied: this runs after every change to a list that may hold thousands.
    const std::size_t usable = Corvalen::usableFileCount(view);
    const bool csvDirection = tool == Tool::convert && convert_.mode == ConvertMode::csvToXlsx;
    if (usable == 0) {
        const auto notice = Corvalen::unusableNotice(view);
        // Counts the files whose extension the tool accepts, whatever their inspection said, so
        // the next check can tell whether the failures are all of them.
        std::size_t acceptedKind = 0;
        for (const auto& file : files_)
            if (Corvalen::acceptsExtension(file, tool, convert_.mode)) ++acceptedKind;
        // The failure notice stands alone only when the failed files number exactly the
        // accepted-kind files; any other mix falls through to the wrong-kind sentence below.
        if (notice && Corvalen::failedFiles(view).size() == acceptedKind) return "None of your files can be used. " + *notice;
        if (!files_.empty()) return "None of your files can be used with this tool. " + Sentences::whole(directionNotice(tool));
        // With an empty list the prompt names the kind of file the current direction takes.
        if (csvDirection) return "Add CSV, TSV or text files (drop them here or press Add Files) to see a preview.";
        return "Add workbooks (drop them here or press Add Files) to see a preview.";
    }
    switch (tool) {
    case Tool::split:
        // A column of 0 or below counts as none chosen.
        if (split_.mode == SplitMode::byColumn && split_.column <= 0) return "Choose the column to split by.";
        return std::nullopt;
    case Tool::findReplace:
        if (find_.find.empty()) return "Type the text to find in the Find box.";
        if (!find_.inValues && !find_.inFormulas) return "Choose values, formulas or both.";
        // The pattern is compiled only in regex mode; plain text always passes.
        if (find_.regex && !findPatternCompiles(find_.find)) return "This is not a valid regular expression.";
        return std::nullopt;
    case Tool::compare:
        if (usable == 2) return std::nullopt;
        if (usable == 1) return "Compare needs two workbooks. Add one more.";
        // For example three usable files give "(you have 3)".
        return "Compare needs exactly two workbooks (you have " + std::to_string(usable) +
               "). Remove the others from the list.";
    case Tool::merge:
    case Tool::clean:
    case Tool::convert:
        return std::nullopt;
    }
    // Reached only for a tool value outside the enumerators handled above.
    return std::nullopt;
}

// Only in the xlsxToCsv direction do Convert's excluded sheets count here.
bool AppModel::excludesSheets(Tool tool) const {
    switch (tool) {
    case Tool::clean: return !clean_.excludedSheets.empty();
    case Tool::findReplace: return !find_.excludedSheets.empty();
    case Tool::convert: return convert_.mode == ConvertMode::xlsxToCsv && !convert_.excludedSheets.empty();
    default: return false;
    }
}

// Only usable files with a workbook extension need an inspection; a usable CSV never holds this
// up.
bool AppModel::everyUsableWorkbookInspected() const {
    const FileListView view = fileListView();
    for (const auto& file : files_)
        if (isUsable(file, view) && isWorkbookExtension(lowerExtension(file)) && !inspections_.count(file)) return false;
    return true;
}

// Checks run in this order and the first that fails is returned, so the user sees one reason at a
// time.
std::optional<std::string> AppModel::runBlocker() const {
    if (!selection_) return "Choose a tool.";
    if (isRunning_) return "Working\u2026";
    if (auto blocker = previewBlocker(*selection_)) return blocker;
    // Excluded sheets become the sheets to take only from inspected workbooks: a workbook still
    // being read would be left out whole.
    if (excludesSheets(*selection_) && !everyUsableWorkbookInspected()) return "Reading the workbooks\u2026";
    // A remembered folder that cannot be reached now is explained instead of the plain prompt.
    if (!outputFolder_ && unavailableOutput_) return folderNotAvailableText(*unavailableOutput_);
    if (!outputFolder_)
        return "Press Output Folder\u2026 and choose where the new files go. Nothing is written until you do.";
    if (outputProblem_) return outputProblem_;
    if (*selection_ == Tool::clean && !(clean_.trim || clean_.collapse || clean_.textNumbers || clean_.dates ||
                                        clean_.unmerge || clean_.duplicates || clean_.emptyRows || clean_.emptyColumns))
        return "Tick at least one cleaning step.";
    // The tolerance text is read after trimming spaces and tabs.
    if (*selection_ == Tool::compare && !readTolerance(compare_.tolerance, ToleranceTrim::spacesAndTabs))
        return "The tolerance must be a number of 0 or more.";
    // A failed preview's text comes last, after every settings check.
    if (preview_.kind == PreviewState::Kind::failed) return preview_.text;
    return std::nullopt;
}

// Even when runBlocker has a reason, it is shown only for a failed preview or a problem with a
// chosen output folder.
bool AppModel::showsRunBlocker() const {
    if (!runBlocker()) return false;
    return preview_.kind == PreviewState::Kind::failed || (outputFolder_ && outputProblem_);
}

} // namespace Corvalen
