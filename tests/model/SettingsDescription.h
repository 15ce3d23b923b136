/*
 * Turns settings records and engine option structs into Fields maps, with each field's name mapped
 * to a short text. The text overloads fix the spellings the tables use: bools as true and false,
 * strings in double quotes, empty optionals as none, sets in braces and vectors in brackets, with
 * no spaces. Enum fields go through rawValue, and function filters go through filterText, which
 * probes them with sample pairs. Each describe overload reads every field of one type, so a test
 * sees every differing field at once.
 */
#pragma once
// Settings records and engine options written out field by field, so that one table holds what the
// defaults and the mappings must give.
#include "model/CleanSettings.h"
#include "model/CompareSettings.h"
#include "model/ConvertSettings.h"
#include "model/FindSettings.h"
#include "model/MergeSettings.h"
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
// The quotes let an empty string show as two quote marks, distinct from the none of an empty
// optional.
inline std::string text(const std::string& value) { return "\"" + value + "\""; }
// none is unquoted, so an absent value never matches a present string that reads none, which would
// show with quotes.
inline std::string text(const std::optional<std::string>& value) { return value ? text(*value) : "none"; }
// Elements are streamed in the set's sorted order, comma-separated with no spaces. So {3,1} shows
// as {1,3}, and an empty set gives {}.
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
// Vectors keep their own order and use brackets, so a vector and a set of the same values give
// different text.
template <class T> std::string text(const std::vector<T>& values) {
    std::ostringstream out;
    out << "[";
    for (std::size_t i = 0; i < values.size(); ++i) out << (i ? "," : "") << values[i];
    out << "]";
    return out.str();
}
inline std::string text(const std::optional<bool>& value) { return value ? text(*value) : "none"; }
// A byte shows in lower-case hex without padding, so 9 gives 0x9. The int cast keeps the stream
// from writing the byte as a character.
inline std::string byteText(std::optional<std::uint8_t> value) {
    return value ? "0x" + (std::ostringstream() << std::hex << int(*value)).str() : "none";
}

// Writes the naming choice by hand; the question mark after the switch covers a value outside the
// three listed cases.
inline std::string naming(MergeWorkbookOptions::Naming n) {
    switch (n) {
    case MergeWorkbookOptions::Naming::sheet: return "sheet";
    case MergeWorkbookOptions::Naming::fileAndSheet: return "fileAndSheet";
    case MergeWorkbookOptions::Naming::file: return "file";
    }
    return "?";
}
inline std::string text(const std::optional<std::int64_t>& value) { return value ? text(*value) : "none"; }
// Uses default stream formatting with six significant digits: 0.1 shows as 0.1 and 1e-7 as 1e-07.
inline std::string text(double value) { return (std::ostringstream() << value).str(); }
inline std::string text(const std::optional<std::set<std::string>>& value) { return value ? text(*value) : "none"; }

// The keys are the record's own field names, so the defaults table must spell them the same way.
inline Fields describe(const MergeSettings& s) {
    return {{"mode", std::string(rawValue(s.mode))},
            {"naming", naming(s.naming)},
            {"workbookName", text(s.workbookName)},
            {"includeHidden", text(s.includeHidden)},
            {"autoHeader", text(s.autoHeader)},
            {"headerRow", text(s.headerRow)},
            {"addSourceFile", text(s.addSourceFile)},
            {"addSourceSheet", text(s.addSourceSheet)},
            {"sourceColumnsFirst", text(s.sourceColumnsFirst)},
            {"freezeHeader", text(s.freezeHeader)},
            {"stackName", text(s.stackName)},
            {"stackSheetName", text(s.stackSheetName)},
            {"stackIncludeHidden", text(s.stackIncludeHidden)},
            {"excluded", text(s.excluded)}};
}

inline Fields describe(const CleanSettings& s) {
    return {{"trim", text(s.trim)},
            {"collapse", text(s.collapse)},
            {"textNumbers", text(s.textNumbers)},
            {"longDigits", text(s.longDigits)},
            {"decimalMark", std::string(rawValue(s.decimalMark))},
            {"dates", text(s.dates)},
            {"dateFormat", text(s.dateFormat)},
            {"dateOrder", std::string(rawValue(s.dateOrder))},
            {"unmerge", text(s.unmerge)},
            {"fillDown", text(s.fillDown)},
            {"duplicates", text(s.duplicates)},
            {"duplicateColumns", text(s.duplicateColumns)},
            {"caseSensitive", text(s.caseSensitive)},
            {"emptyRows", text(s.emptyRows)},
            {"emptyColumns", text(s.emptyColumns)},
            {"headerRows", text(s.headerRows)},
            {"excludedSheets", text(s.excludedSheets)}};
}

// The include filter is shown by its answers for a few (file, sheet) pairs.
inline std::string filterText(const std::function<bool(const std::string&, const std::string&)>& include) {
    // An empty function shows as none, which no answer string can equal, since answers hold only
    // digits.
    if (!include) return "none";
    std::string answers;
    // The three probes vary the file with the sheet fixed, then the sheet with the file fixed. A
    // filter keeping only a.xlsx gives 101; one keeping only sheet S gives 110.
    for (const auto& [file, sheet] : std::vector<std::pair<std::string, std::string>>{
             {"a.xlsx", "S"}, {"b.xlsx", "S"}, {"a.xlsx", "T"}})
        answers += include(file, sheet) ? "1" : "0";
    return answers;
}

// Engine options are described under their own field names, not those of the settings record they
// are built from.
inline Fields describe(const MergeWorkbookOptions& o) {
    return {{"naming", naming(o.naming)},
            {"outputName", text(o.outputName)},
            {"includeHiddenSheets", text(o.includeHiddenSheets)},
            {"include", filterText(o.include)}};
}

inline Fields describe(const StackOptions& o) {
    return {{"headerRow", text(o.headerRow)},
            {"addSourceFile", text(o.addSourceFile)},
            {"addSourceSheet", text(o.addSourceSheet)},
            {"sourceColumnsFirst", text(o.sourceColumnsFirst)},
            {"includeHiddenSheets", text(o.includeHiddenSheets)},
            {"freezeHeader", text(o.freezeHeader)},
            {"outputName", text(o.outputName)},
            {"sheetName", text(o.sheetName)},
            {"include", filterText(o.include)}};
}

inline Fields describe(const std::optional<SplitRowsOptions>& o) {
    // An absent value becomes a one-entry map, which can never equal the six-entry map of a
    // present value.
    if (!o) return {{"options", "none"}};
    return {{"options", "some"},
            {"mode", o->mode.isByColumn() ? "byColumn " + text(o->mode.column())
                                          : "everyRows " + text(o->mode.rowsPerFile())},
            {"headerRows", text(o->headerRows)},
            {"sheet", text(o->sheet)},
            {"blankLabel", text(o->blankLabel)},
            {"maxGroups", text(o->maxGroups)}};
}

inline Fields describe(const CompareOptions& o) {
    // The text stays none when the optional is empty, but an engaged empty list clears it to an
    // empty string, so the two cases differ.
    std::string pairs = "none";
    if (o.pairs) {
        pairs.clear();
        // Each sheet pair becomes (a,b), and the pairs are joined with no separator.
        for (const auto& [a, b] : *o.pairs) pairs += "(" + a + "," + b + ")";
    }
    return {{"pairs", pairs},
            {"keyColumns", text(o.keyColumns)},
            {"headerRows", text(o.headerRows)},
            {"compareFormulas", text(o.compareFormulas)},
            {"ignoreCase", text(o.ignoreCase)},
            {"ignoreWhitespace", text(o.ignoreWhitespace)},
            {"tolerance", text(o.tolerance)},
            {"outputName", text(o.outputName)}};
}

inline Fields describe(const CleanOptions& o) {
    return {{"trimSpaces", text(o.trimSpaces)},
            {"collapseInnerSpaces", text(o.collapseInnerSpaces)},
            {"textNumbersToNumbers", text(o.textNumbersToNumbers)},
            {"decimalMark", std::string(rawValue(o.decimalMark))},
            {"standardiseDates", text(o.standardiseDates)},
            {"dateFormat", text(o.dateFormat)},
            {"dateOrder", std::string(rawValue(o.dateOrder))},
            {"unmergeAndFill", text(o.unmergeAndFill)},
            {"fillDownColumns", text(o.fillDownColumns)},
            {"removeDuplicates", text(o.removeDuplicates)},
            {"duplicateColumns", text(o.duplicateColumns)},
            {"caseSensitiveDuplicates", text(o.caseSensitiveDuplicates)},
            {"removeEmptyRows", text(o.removeEmptyRows)},
            {"removeEmptyColumns", text(o.removeEmptyColumns)},
            {"longDigitsAsNumbers", text(o.longDigitsAsNumbers)},
            {"headerRows", text(o.headerRows)},
            {"sheets", text(o.sheets)}};
}

inline Fields describe(const FindOptions& o) {
    return {{"find", text(o.find)},
            {"replace", text(o.replace)},
            {"matchCase", text(o.matchCase)},
            {"wholeCell", text(o.wholeCell)},
            {"regex", text(o.regex)},
            {"inValues", text(o.inValues)},
            {"inFormulas", text(o.inFormulas)},
            {"includeNumbers", text(o.includeNumbers)},
            {"changeNamesInFormulas", text(o.changeNamesInFormulas)},
            {"sheets", text(o.sheets)}};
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

// inEncoding is an EncodingChoice, so its id is used in place of rawValue.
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
    // Here the encoding is optional, and none means no encoding was given.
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
