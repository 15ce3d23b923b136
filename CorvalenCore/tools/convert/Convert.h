#pragma once
// The Convert tool: a preview of delimited text files, their conversion into workbooks, and the
// conversion of workbook sheets into delimited text files.
#include "output/OperationReport.h"
#include "output/RunControl.h"
#include "text/CSVDialect.h"
#include "text/TextEncoding.h"
#include "base/CorvalenError.h"
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen {

// How text cells that begin like a formula are written into CSV.
enum class CSVFormulaGuard : std::uint8_t { quote, tab, off };
inline constexpr std::array<CSVFormulaGuard, 3> allCSVFormulaGuards = {CSVFormulaGuard::quote, CSVFormulaGuard::tab,
                                                                       CSVFormulaGuard::off};
// "quote", "tab" or "off".
std::string_view rawValue(CSVFormulaGuard guard);
std::optional<CSVFormulaGuard> csvFormulaGuardFromRawValue(std::string_view raw);

// What converting one delimited file will read.
struct CSVPreview {
    std::string file;
    CSVDialect dialect;
    std::vector<std::vector<std::string>> rows; // the first records; an empty line is an empty list
    std::int64_t totalRows = 0;                 // estimated when rowsEstimated
    std::int64_t columns = 0;                   // widest record read
    bool rowsEstimated = false;
    std::optional<CorvalenError> error;         // what stopped the preview
    friend bool operator==(const CSVPreview&, const CSVPreview&) = default;
};

// Files up to this size are previewed whole; larger ones from a sample of this size.
inline constexpr std::int64_t previewSampleBytes = 4'194'304;

// Never throws: every failure lands in `error`. Only `control.isCancelled` is used.
CSVPreview previewCSV(const std::filesystem::path& url, std::optional<TextEncoding> encoding,
                      std::optional<std::uint8_t> delimiter, std::size_t keepRows, const RunControl& control);

struct CSVToXLSXOptions {
    std::optional<TextEncoding> encoding;   // none: detect per file
    std::optional<std::uint8_t> delimiter;  // none: directive line or detection per file
    bool inferTypes = true;
    std::optional<bool> decimalComma;       // none: decided per column
    bool boldHeader = true;
    bool freezeHeader = true;
    bool autoFilter = false;
    bool longDigitsAsNumbers = false;
    bool oneWorkbook = false;
    std::string outputName = "Converted";
    friend bool operator==(const CSVToXLSXOptions&, const CSVToXLSXOptions&) = default;
};

// Turns each input into a formatted workbook in `folder` (or all into one with `oneWorkbook`).
// Throws CorvalenError; a failed or cancelled run leaves no output behind.
OperationReport convertCSVToXLSX(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& folder,
                                 const CSVToXLSXOptions& options, const RunControl& control);

struct XLSXToCSVOptions {
    CSVFormulaGuard formulaGuard = CSVFormulaGuard::quote;
    std::uint8_t delimiter = ',';          // a tab also makes the extension "tsv"
    TextEncoding encoding = TextEncoding::utf8;
    std::string lineEnding = "\r\n";       // UTF-8, written after every record
    bool includeHiddenSheets = false;
    std::optional<std::set<std::string>> sheets; // present: only worksheets named here (empty selects none)
    std::optional<bool> decimalComma;             // none: a comma exactly when the delimiter is ';'
    friend bool operator==(const XLSXToCSVOptions&, const XLSXToCSVOptions&) = default;
};

// The name a sheet's file is committed under, before its extension: the workbook's name without
// its last extension, then " - " and the sheet's name when the workbook has more than one worksheet
// (hidden ones included) or the sheets are chosen by name. The run names its files so, and the
// application's preview names them from it.
std::string sheetCSVBase(const std::filesystem::path& workbook, const std::string& sheet, std::size_t worksheets,
                         bool sheetsChosen);
// "tsv" for a tab delimiter, "csv" for any other.
std::string sheetCSVExtension(std::uint8_t delimiter);

// Writes every chosen worksheet of every input workbook as a delimited text file of its own in
// `folder`. Throws CorvalenError (cannotWrite with the system's reason when writing or closing an
// output fails); a failed or cancelled run leaves no output behind.
OperationReport convertXLSXToCSV(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& folder,
                                 const XLSXToCSVOptions& options, const RunControl& control);

} // namespace Corvalen
