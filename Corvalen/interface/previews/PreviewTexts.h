#pragma once
// The sentences of the preview area, built from plain values. Numbers are written either in plain
// digits (1234) or grouped by the user's locale (1,234): plain digits unless a builder says
// "grouped".
#include "base/Sentences.h"
#include "text/CSVDialect.h"
#include "tools/compare/CompareOptions.h"
#include "tools/convert/Convert.h"
#include "tools/stack/StackOptions.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen {

// Caps of the preview lists, and the rows per sheet the model's row-reading previews read.
inline constexpr std::size_t differenceRowCap = 300;
inline constexpr std::size_t cleanChangeRowCap = 200;
inline constexpr std::int64_t previewSampledRows = 20'000;
inline constexpr std::size_t csvPreviewRowCap = 4;
inline constexpr std::size_t csvPreviewFieldCap = 8;

// The integer with the digit grouping of the user's locale (QLocale's default).
std::string groupedNumber(std::int64_t value);
// "1 tab", "2 tabs": the count in plain digits and the noun, with `plural` unless the count is 1.
std::string countedPhrase(std::int64_t count, std::string_view singular, std::string_view plural);

// Panel.
std::string idlePreviewSentence(std::string_view runTitle);

// Merge and Stack.
std::string mergeSummary(std::size_t sheets, const std::string& outputName);
std::string plannedSheetDetail(const std::string& file, const std::string& sheet);
std::string stackSummary(const StackPreview& preview, const std::string& outputName);
std::string stackColumnsLine(const std::vector<std::string>& columns);
std::string stackSourceTitle(const StackPreview::Source& source);
std::string stackSourceDetail(const StackPreview::Source& source);
std::string skippedLineText(const std::string& file, const Sentences::Reason& reason);

// One file per sheet; `extension` without its dot.
std::string sheetFilesSummary(std::size_t files);
std::string sheetFileDetail(const std::string& file);

// Split by rows; counts grouped.
std::string filesToWriteSummary(std::int64_t files, std::optional<std::int64_t> sampledRows);
std::string rowCountPhrase(std::int64_t rows, bool sampled);
std::string splitGroupDetail(std::int64_t rows, bool sampled, const std::string& file, const std::string& name);

// Compare.
std::string compareSummary(const CompareResult& result);
std::string comparisonLine(const SheetComparison& pair);
std::string duplicateKeysLine(std::int64_t duplicateKeys); // grouped
std::string onlyInLine(bool first, const std::vector<std::string>& names);
std::string_view differenceKindLabel(CellDifference::Kind kind);
// The hint under the difference list; empty when every difference is shown. A list the engine cut
// claims no complete result file.
std::string differenceListHint(std::size_t listed, bool truncated);
// The text of one side of a change: the value, or "(empty)".
std::string valueOrEmpty(const std::string& value);

// Clean; the changes and rows grouped, the sheets in plain digits.
std::string cleanSummary(std::int64_t changes, std::int64_t sheets, std::optional<std::int64_t> sampledRows);
// The counts sorted by name in code-point order, "name: n" joined by " · ".
std::string cleanCountsLine(const std::map<std::string, std::int64_t>& counts);
// The value between straight double quotation marks, or "(empty)".
std::string quotedOrEmpty(const std::string& value);
std::string changeLocation(const std::string& file, const std::string& sheet, const std::string& cell);
inline constexpr std::string_view cleanExamplesHint = "The first changes are shown as examples.";

// Find and Replace; the summary's counts and rows grouped, the files in plain digits; the hint's
// numbers in plain digits. `matches` counts every occurrence a run replaces, as the run's own
// result does; `cells` the cells that hold them.
std::string findSummary(std::int64_t matches, std::int64_t cells, std::int64_t files, bool replacementEmpty,
                        const std::string& find, std::optional<std::int64_t> sampledRows);
// The hint under a list that holds fewer cells than were found. When only the first rows were
// read, the total is a lower bound and is said as one.
std::string findListHint(std::size_t listed, std::int64_t cells, bool sampled);

// Convert from text files.
std::string csvSummary(std::size_t files, std::size_t unreadable);
std::string csvCaption(const CSVPreview& preview); // rows and columns grouped
std::string csvRowLine(const std::vector<std::string>& fields);

} // namespace Corvalen
