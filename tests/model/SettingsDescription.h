#pragma once
// Settings records and engine options written out field by field, so that one table holds what the
// defaults and the mappings must give.
#include "model/CompareSettings.h"
#include "model/ConvertSettings.h"
#include "model/FindSettings.h"
#include "model/SplitSettings.h"

#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace Corvalen::Testing {

using Fields = std::map<std::string, std::string>;

inline std::string text(bool value) { return value ? "true" : "false"; }
inline std::string text(std::int64_t value) { return std::to_string(value); }
inline std::string text(const std::string& value) { return "\"" + value + "\""; }
inline std::string text(const std::optional<std::string>& value) { return value ? text(*value) : "none"; }
template <class T> std::string text(const std::set<T>& values) {
    std::ostringstream out;
    out << "{";
    bool first = true;
    for (const auto& value : values) {
        out << (first ? "" : ",") << value;
        first = false;
    }
    out << "}";
    return out.str();
}
template <class T> std::string text(const std::vector<T>& values) {
    std::ostringstream out;
    out << "[";
    for (std::size_t i = 0; i < values.size(); ++i) out << (i ? "," : "") << values[i];
    out << "]";
    return out.str();
}
inline std::string text(const std::optional<bool>& value) { return value ? text(*value) : "none"; }
inline std::string byteText(std::optional<std::uint8_t> value) {
    return value ? "0x" + (std::ostringstream() << std::hex << int(*value)).str() : "none";
}

inline Fields describe(const SplitSettings& s) {
    return {{"mode", std::string(rawValue(s.mode))}, {"sheet", text(s.sheet)},
            {"column", text(s.column)},              {"rowsPerFile", text(s.rowsPerFile)},
            {"headerRows", text(s.headerRows)},      {"maxGroups", text(s.maxGroups)}};
}

inline Fields describe(const CompareSettings& s) {
    return {{"sameNames", text(s.sameNames)},
            {"sheetA", text(s.sheetA)},
            {"sheetB", text(s.sheetB)},
            {"keys", text(s.keys)},
            {"headerRows", text(s.headerRows)},
            {"compareFormulas", text(s.compareFormulas)},
            {"ignoreCase", text(s.ignoreCase)},
            {"ignoreWhitespace", text(s.ignoreWhitespace)},
            {"tolerance", text(s.tolerance)},
            {"outputName", text(s.outputName)}};
}

inline Fields describe(const FindSettings& s) {
    return {{"find", text(s.find)},
            {"replace", text(s.replace)},
            {"matchCase", text(s.matchCase)},
            {"wholeCell", text(s.wholeCell)},
            {"regex", text(s.regex)},
            {"inValues", text(s.inValues)},
            {"inFormulas", text(s.inFormulas)},
            {"includeNumbers", text(s.includeNumbers)},
            {"changeNames", text(s.changeNames)},
            {"excludedSheets", text(s.excludedSheets)}};
}

inline Fields describe(const ConvertSettings& s) {
    return {{"mode", std::string(rawValue(s.mode))},
            {"inEncoding", std::string(s.inEncoding.id())},
            {"inDelimiter", std::string(rawValue(s.inDelimiter))},
            {"inferTypes", text(s.inferTypes)},
            {"longDigits", text(s.longDigits)},
            {"decimal", std::string(rawValue(s.decimal))},
            {"boldHeader", text(s.boldHeader)},
            {"freezeHeader", text(s.freezeHeader)},
            {"autoFilter", text(s.autoFilter)},
            {"oneWorkbook", text(s.oneWorkbook)},
            {"workbookName", text(s.workbookName)},
            {"outDelimiter", std::string(rawValue(s.outDelimiter))},
            {"outEncoding", std::string(rawValue(s.outEncoding))},
            {"outDecimal", std::string(rawValue(s.outDecimal))},
            {"windowsLineEndings", text(s.windowsLineEndings)},
            {"formulaGuard", std::string(rawValue(s.formulaGuard))},
            {"includeHidden", text(s.includeHidden)},
            {"excludedSheets", text(s.excludedSheets)}};
}

inline Fields describe(const CSVToXLSXOptions& o) {
    return {{"encoding", o.encoding ? std::string(rawValue(*o.encoding)) : "none"},
            {"delimiter", byteText(o.delimiter)},
            {"inferTypes", text(o.inferTypes)},
            {"decimalComma", text(o.decimalComma)},
            {"boldHeader", text(o.boldHeader)},
            {"freezeHeader", text(o.freezeHeader)},
            {"autoFilter", text(o.autoFilter)},
            {"longDigitsAsNumbers", text(o.longDigitsAsNumbers)},
            {"oneWorkbook", text(o.oneWorkbook)},
            {"outputName", text(o.outputName)}};
}

inline Fields describe(const XLSXToCSVOptions& o) {
    return {{"formulaGuard", std::string(rawValue(o.formulaGuard))},
            {"delimiter", byteText(o.delimiter)},
            {"encoding", std::string(rawValue(o.encoding))},
            {"lineEnding", o.lineEnding == "\r\n" ? "CRLF" : o.lineEnding == "\n" ? "LF" : "?"},
            {"includeHiddenSheets", text(o.includeHiddenSheets)},
            {"sheets", o.sheets ? text(*o.sheets) : "none"},
            {"decimalComma", text(o.decimalComma)}};
}

} // namespace Corvalen::Testing
