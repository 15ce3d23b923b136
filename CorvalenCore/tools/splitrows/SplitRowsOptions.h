#pragma once
// Split by rows: one sheet of each input workbook cut into one new workbook per distinct value of
// a column, or per block of N data rows. The options, the preview's groups and the two entry points.
#include "output/OperationReport.h"
#include "output/ReportNote.h"
#include "output/RunControl.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Corvalen {

struct SplitRowsOptions {
    // The split rule. The payload is not checked here; planning refuses a column or N below 1.
    struct Mode {
        enum class Kind : std::uint8_t { byColumn, everyRows };
        Kind kind = Kind::everyRows;
        std::int64_t value = 100; // byColumn: the 1-based column (A = 1); everyRows: data rows per file

        static Mode byColumn(std::int64_t column) { return Mode{Kind::byColumn, column}; }
        static Mode everyRows(std::int64_t rows) { return Mode{Kind::everyRows, rows}; }
        bool isByColumn() const { return kind == Kind::byColumn; }
        bool isEveryRows() const { return kind == Kind::everyRows; }
        // The column of byColumn, 0 for everyRows.
        std::int64_t column() const { return isByColumn() ? value : 0; }
        // N of everyRows, 0 for byColumn.
        std::int64_t rowsPerFile() const { return isEveryRows() ? value : 0; }

        friend bool operator==(const Mode&, const Mode&) = default;
    };

    Mode mode;
    std::int64_t headerRows = 1;      // rows numbered up to this are header rows; 0: none
    std::optional<std::string> sheet; // exact worksheet name; none: the first visible worksheet
    std::string blankLabel = "(blank)";
    std::int64_t maxGroups = 500;     // most groups, and so most files, one input may produce

    explicit SplitRowsOptions(Mode splitMode) : mode(splitMode) {}

    friend bool operator==(const SplitRowsOptions&, const SplitRowsOptions&) = default;
};

// One file the preview expects a run to write.
struct SplitGroup {
    std::string file;     // the input's file name, extension included
    std::string name;     // the group's name
    std::int64_t rows = 0; // data rows of the group among the rows read, header rows not counted
    std::string fileName; // the expected output file name, ".xlsx" included

    friend bool operator==(const SplitGroup&, const SplitGroup&) = default;
};

struct SplitRowsPreview {
    std::vector<SplitGroup> groups;
    std::vector<ReportNote> notes;
    bool sampled = false; // some sheet was planned from its first `maxRows` data rows only

    friend bool operator==(const SplitRowsPreview&, const SplitRowsPreview&) = default;
};

// Plans each input's sheet from at most `maxRows` data rows and proposes the files a run would
// write. Writes nothing; only `control.isCancelled` is used (true returns what was gathered).
// Throws what planning throws (option and group-limit messages, damaged parts, cancelled).
SplitRowsPreview previewSplitRows(const std::vector<std::filesystem::path>& inputs, const SplitRowsOptions& options,
                                  std::int64_t maxRows, const RunControl& control);

// Writes one workbook per group of each input's sheet into `outputFolder`. Throws CorvalenError;
// a failed or cancelled run leaves no output behind.
OperationReport splitRows(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& outputFolder,
                          const SplitRowsOptions& options, const RunControl& control);

} // namespace Corvalen
