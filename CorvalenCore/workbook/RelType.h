/*
 * Relationship-type URIs used to find and write relationships. Lookups such as
 * Relationships::first compare type strings exactly against these constants, so a relationship
 * that spells its type any other way is not found through them. Two prefix macros build each
 * constant by literal concatenation at compile time and are undefined at the end, so they stay out
 * of every includer.
 */
#pragma once

#include <string_view>

// Relationship types the engine names: ECMA-376 transitional types and Microsoft's Office
// extensions. Only the transitional identifiers are recognised.
namespace Corvalen::RelType {

// Adjacent string literals join, so each constant below is this prefix followed by its suffix.
#define CORVALEN_ECMA_REL "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
#define CORVALEN_MS_REL "http://schemas.microsoft.com/office/"

// OPCPackage follows the first package-root relationship of this type to reach the workbook part.
inline constexpr std::string_view officeDocument = CORVALEN_ECMA_REL "officeDocument";
inline constexpr std::string_view worksheet = CORVALEN_ECMA_REL "worksheet";
inline constexpr std::string_view chartsheet = CORVALEN_ECMA_REL "chartsheet";
inline constexpr std::string_view sharedStrings = CORVALEN_ECMA_REL "sharedStrings";
inline constexpr std::string_view styles = CORVALEN_ECMA_REL "styles";
inline constexpr std::string_view theme = CORVALEN_ECMA_REL "theme";
inline constexpr std::string_view drawing = CORVALEN_ECMA_REL "drawing";
inline constexpr std::string_view chart = CORVALEN_ECMA_REL "chart";
inline constexpr std::string_view image = CORVALEN_ECMA_REL "image";
inline constexpr std::string_view comments = CORVALEN_ECMA_REL "comments";
inline constexpr std::string_view vmlDrawing = CORVALEN_ECMA_REL "vmlDrawing";
inline constexpr std::string_view table = CORVALEN_ECMA_REL "table";
inline constexpr std::string_view hyperlink = CORVALEN_ECMA_REL "hyperlink";
inline constexpr std::string_view printerSettings = CORVALEN_ECMA_REL "printerSettings";
inline constexpr std::string_view pivotTable = CORVALEN_ECMA_REL "pivotTable";
inline constexpr std::string_view pivotCacheDefinition = CORVALEN_ECMA_REL "pivotCacheDefinition";
inline constexpr std::string_view externalLink = CORVALEN_ECMA_REL "externalLink";
inline constexpr std::string_view calcChain = CORVALEN_ECMA_REL "calcChain";
inline constexpr std::string_view oleObject = CORVALEN_ECMA_REL "oleObject";
inline constexpr std::string_view control = CORVALEN_ECMA_REL "control";
inline constexpr std::string_view ctrlProp = CORVALEN_ECMA_REL "ctrlProp";
// These use the second prefix and each spells out the rest of its own path.
inline constexpr std::string_view activeXControl = CORVALEN_MS_REL "2006/relationships/activeXControl";
inline constexpr std::string_view vbaProject = CORVALEN_MS_REL "2006/relationships/vbaProject";
inline constexpr std::string_view threadedComment = CORVALEN_MS_REL "2017/10/relationships/threadedComment";
inline constexpr std::string_view person = CORVALEN_MS_REL "2017/10/relationships/person";
inline constexpr std::string_view chartStyle = CORVALEN_MS_REL "2011/relationships/chartStyle";
inline constexpr std::string_view chartColorStyle = CORVALEN_MS_REL "2011/relationships/chartColorStyle";
inline constexpr std::string_view package = CORVALEN_ECMA_REL "package";
inline constexpr std::string_view customXml = CORVALEN_ECMA_REL "customXml";

#undef CORVALEN_ECMA_REL
#undef CORVALEN_MS_REL

} // namespace Corvalen::RelType
