/*
 * Holds the Convert tool's choices for both directions, with their defaults. The in-prefixed
 * fields feed csvToXlsxOptions, and the out-prefixed fields feed xlsxToCsvOptions.
 */
#pragma once
// The Convert tool's settings and the engine options they map to.
#include "model/Tool.h"
#include "tools/convert/Convert.h"

#include <set>
#include <string>

namespace Corvalen {

struct ConvertSettings {
    ConvertMode mode = ConvertMode::csvToXlsx;
    // automatic() is a value, not a fixed encoding; csvToXlsxOptions reads its fixed member.
    EncodingChoice inEncoding = EncodingChoice::automatic();
    DelimiterChoice inDelimiter = DelimiterChoice::automatic;
    bool inferTypes = true;
    bool longDigits = false;
    DecimalChoice decimal = DecimalChoice::automatic;
    bool boldHeader = true;
    bool freezeHeader = true;
    bool autoFilter = false;
    bool oneWorkbook = false;
    // Passed through nameOrFallback in csvToXlsxOptions.
    std::string workbookName = "Converted";
    DelimiterChoice outDelimiter = DelimiterChoice::comma;
    TextEncoding outEncoding = TextEncoding::utf8BOM;
    OutDecimalChoice outDecimal = OutDecimalChoice::automatic;
    // True gives CR LF in xlsxToCsvOptions, false gives LF.
    bool windowsLineEndings = true;
    CSVFormulaGuard formulaGuard = CSVFormulaGuard::quote;
    bool includeHidden = false;
    // Sheets left out of an XLSX to CSV conversion.
    std::set<std::string> excludedSheets;

    friend bool operator==(const ConvertSettings&, const ConvertSettings&) = default;
};

CSVToXLSXOptions csvToXlsxOptions(const ConvertSettings& settings);
XLSXToCSVOptions xlsxToCsvOptions(const ConvertSettings& settings, const std::set<std::string>& allSheetNames);

} // namespace Corvalen
