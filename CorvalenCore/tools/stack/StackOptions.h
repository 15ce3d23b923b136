#pragma once
// The Stack tool ("Merge into one sheet"): the data rows of many worksheets under one header row
// in one sheet of a new workbook, columns matched by their header text.
#include "output/OperationReport.h"
#include "output/ReportNote.h"
#include "output/RunControl.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Corvalen {

struct StackOptions {
    std::optional<std::int64_t> headerRow; // 1-based header row in every sheet; absent: detected per sheet
    bool addSourceFile = true;
    bool addSourceSheet = true;
    bool sourceColumnsFirst = false;
    bool includeHiddenSheets = false;
    bool freezeHeader = true;
    std::string outputName = "Stacked";
    std::string sheetName = "Stacked";
    // Present: only sheets for which it answers true for (file name, sheet name) take part.
    std::function<bool(const std::string& file, const std::string& sheet)> include;
};

// What a Stack run would write, read from the start of each sheet.
struct StackPreview {
    struct Source {
        std::string file;
        std::string sheet;
        std::int64_t headerRow = 0;
        std::optional<std::int64_t> rows;   // estimated data rows below the header
        std::vector<std::string> newColumns; // columns no earlier sheet has, in output order
        std::vector<std::string> missing;    // columns an earlier sheet has and this one lacks

        friend bool operator==(const Source&, const Source&) = default;
    };

    std::vector<std::string> columns; // the output data columns; the source columns are not listed
    std::vector<Source> sources;      // in input order, within a file in workbook order
    std::vector<ReportNote> notes;    // in the order they arose, not de-duplicated

    friend bool operator==(const StackPreview&, const StackPreview&) = default;
};

// Never throws. `maxRows` data rows below each header are scanned for unnamed columns; only
// `control.isCancelled` is used, and a cancelled preview returns empty columns and sources.
StackPreview previewStack(const std::vector<std::filesystem::path>& inputs, const StackOptions& options,
                          std::int64_t maxRows, const RunControl& control);

// Writes one workbook with the stacked sheet into `folder`. Throws CorvalenError; a failed or
// cancelled run leaves no output behind.
OperationReport stack(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& folder,
                      const StackOptions& options, const RunControl& control);

} // namespace Corvalen
