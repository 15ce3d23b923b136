/*
 * Content-type strings and the two package namespaces, shared by the code that reads
 * "[Content_Types].xml", checks the workbook part's type and writes content-type and relationship
 * parts. Each is a string_view over a literal, so comparing one against a std::string needs no
 * allocation, and every constant lives for the whole program.
 */
#pragma once

#include <string_view>

// Content types the engine names.
namespace Corvalen::CT {

// OPCPackage accepts the workbook part when its type equals this or macroWorkbook, or merely
// contains "spreadsheetml"; isMacroEnabled compares only with macroWorkbook.
inline constexpr std::string_view workbook = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
inline constexpr std::string_view macroWorkbook = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
inline constexpr std::string_view worksheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
inline constexpr std::string_view sharedStrings =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
inline constexpr std::string_view styles = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
inline constexpr std::string_view theme = "application/vnd.openxmlformats-officedocument.theme+xml";
inline constexpr std::string_view drawing = "application/vnd.openxmlformats-officedocument.drawing+xml";
inline constexpr std::string_view chart = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
inline constexpr std::string_view comments = "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml";
inline constexpr std::string_view table = "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml";
inline constexpr std::string_view vmlDrawing = "application/vnd.openxmlformats-officedocument.vmlDrawing";
inline constexpr std::string_view relationships = "application/vnd.openxmlformats-package.relationships+xml";
inline constexpr std::string_view xml = "application/xml";
inline constexpr std::string_view coreProperties = "application/vnd.openxmlformats-package.core-properties+xml";
inline constexpr std::string_view extendedProperties =
    "application/vnd.openxmlformats-officedocument.extended-properties+xml";

// Namespaces of the two package parts.
inline constexpr std::string_view contentTypesNamespace = "http://schemas.openxmlformats.org/package/2006/content-types";
// Written as the root xmlns by Relationships::xml, as the namespace above is by ContentTypes::xml;
// parsing matches local names only, so neither namespace is checked on input.
inline constexpr std::string_view relationshipsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";

} // namespace Corvalen::CT
