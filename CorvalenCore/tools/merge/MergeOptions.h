#pragma once
// Merge into one workbook (with its preview) and Split per sheet.
#include "output/OperationReport.h"
#include "output/ReportNote.h"
#include "output/RunControl.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Corvalen {

struct MergeWorkbookOptions {
    // How copied sheets are named in the merged workbook.
    enum class Naming : std::uint8_t {
        sheet,        // the sheet's name
        fileAndSheet, // "<file without extension> - <sheet>"
        file,         // the file's name alone when exactly one sheet is taken from it, else fileAndSheet
    };

    Naming naming = Naming::sheet;
    std::string outputName = "Merged";
    bool includeHiddenSheets = false;
    // A further filter of the caller (file name with extension, sheet name); empty takes every sheet.
    std::function<bool(const std::string& file, const std::string& sheet)> include;
};

// One sheet the merge will copy, and the name it will get.
struct PlannedSheet {
    std::string file;       // the input's last path component
    std::string sheet;      // the sheet's name in its workbook
    std::string outputName; // its name in the merged workbook

    friend bool operator==(const PlannedSheet&, const PlannedSheet&) = default;
};

struct MergePreview {
    std::vector<PlannedSheet> sheets;
    std::vector<ReportNote> notes;
    std::vector<OperationReport::SkippedInput> skipped;

    friend bool operator==(const MergePreview&, const MergePreview&) = default;
};

// Plans the merge from quick inspections of the inputs; reads no cell data, writes nothing and
// never throws.
MergePreview previewMerge(const std::vector<std::filesystem::path>& inputs, const MergeWorkbookOptions& options);

// Copies the chosen worksheets of every input into one new .xlsx workbook in `folder`.
// Throws CorvalenError; a failed or cancelled run leaves nothing in the folder.
OperationReport mergeWorkbooks(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& folder,
                               const MergeWorkbookOptions& options, const RunControl& control);

// Writes every visible worksheet of every input as a workbook of its own in `folder`.
// Throws CorvalenError; a failed or cancelled run deletes what it had written.
OperationReport splitSheets(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& folder,
                            const RunControl& control);

} // namespace Corvalen
