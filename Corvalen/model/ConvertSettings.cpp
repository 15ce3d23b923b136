/*
 * Turns the Convert tool's settings into the options of each conversion direction.
 * csvToXlsxOptions reads the input-side fields, and xlsxToCsvOptions reads the output-side fields
 * and the sheet choices.
 */
#include "model/ConvertSettings.h"

#include "model/OptionRules.h"

namespace Corvalen {
namespace {

// Automatic gives no value, which leaves the choice to the engine. Comma gives true; any other
// choice gives false.
std::optional<bool> decimalComma(DecimalChoice choice) {
    if (choice == DecimalChoice::automatic) return std::nullopt;
    return choice == DecimalChoice::comma;
}

// The same mapping for the output's decimal choice.
std::optional<bool> decimalComma(OutDecimalChoice choice) {
    if (choice == OutDecimalChoice::automatic) return std::nullopt;
    return choice == OutDecimalChoice::comma;
}

} // namespace

CSVToXLSXOptions csvToXlsxOptions(const ConvertSettings& settings) {
    CSVToXLSXOptions options;
    options.encoding = settings.inEncoding.fixed;
    options.delimiter = delimiterByte(settings.inDelimiter);
    options.inferTypes = settings.inferTypes;
    options.longDigitsAsNumbers = settings.longDigits;
    options.decimalComma = decimalComma(settings.decimal);
    options.boldHeader = settings.boldHeader;
    options.freezeHeader = settings.freezeHeader;
    options.autoFilter = settings.autoFilter;
    options.oneWorkbook = settings.oneWorkbook;
    // nameOrFallback decides the workbook name when the typed one is not used as it stands.
    options.outputName = nameOrFallback(settings.workbookName, "Converted");
    return options;
}

XLSXToCSVOptions xlsxToCsvOptions(const ConvertSettings& settings, const std::set<std::string>& allSheetNames) {
    XLSXToCSVOptions options;
    options.formulaGuard = settings.formulaGuard;
    // A written file needs a delimiter: automatic writes commas.
    options.delimiter = delimiterByte(settings.outDelimiter).value_or(std::uint8_t{0x2C});
    options.encoding = settings.outEncoding;
    // Windows line endings write CR LF; otherwise LF alone is written.
    options.lineEnding = settings.windowsLineEndings ? "\r\n" : "\n";
    options.includeHiddenSheets = settings.includeHidden;
    // Like Clean, the exclusions are turned into a subset of every known sheet name.
    options.sheets = sheetSubset(settings.excludedSheets, allSheetNames);
    // Automatic leaves the output's decimal mark to the engine.
    options.decimalComma = decimalComma(settings.outDecimal);
    return options;
}

} // namespace Corvalen
