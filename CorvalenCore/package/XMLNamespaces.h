#pragma once

#include <string_view>

// Namespaces that the engine compares against or writes into its own markup, each spelled once.
namespace Corvalen::XML {

// SpreadsheetML: worksheets, workbooks, styles and shared strings.
inline constexpr std::string_view mainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Relationship ids inside a part (the r: prefix of r:id).
inline constexpr std::string_view officeRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

} // namespace Corvalen::XML
