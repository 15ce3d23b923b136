#pragma once
// The Compare tool's records: what to compare, one differing cell, the counters of one pair of
// sheets and the whole result, with the two entry points that produce them.
#include "output/OperationReport.h"
#include "output/ReportNote.h"
#include "output/RunControl.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvalen {

struct CompareOptions {
    // (name in the first workbook, name in the second); absent: worksheets are paired by name.
    std::optional<std::vector<std::pair<std::string, std::string>>> pairs;
    std::vector<std::int64_t> keyColumns; // 1-based; empty: rows are paired by position
    std::int64_t headerRows = 1;
    bool compareFormulas = false;
    bool ignoreCase = false;
    bool ignoreWhitespace = false;
    double tolerance = 1e-9;
    std::string outputName = "Comparison";
    friend bool operator==(const CompareOptions&, const CompareOptions&) = default;
};

struct CellDifference {
    // The order is the order of the highlight colours and of the legend.
    enum class Kind : std::uint8_t { valueChanged, formulaChanged, typeChanged, added, removed };

    std::string sheet;
    std::string cell; // A1 form
    Kind kind = Kind::valueChanged;
    std::string oldValue;
    std::string newValue;
    std::string oldFormula; // with a leading "=", empty when none
    std::string newFormula;
    std::string rowKey; // key texts joined by " | ", empty without key columns
    friend bool operator==(const CellDifference&, const CellDifference&) = default;
};

inline constexpr CellDifference::Kind allCellDifferenceKinds[] = {
    CellDifference::Kind::valueChanged, CellDifference::Kind::formulaChanged, CellDifference::Kind::typeChanged,
    CellDifference::Kind::added, CellDifference::Kind::removed};

// "Value changed", "Formula changed", "Type changed", "Added", "Removed".
std::string_view rawValue(CellDifference::Kind kind);
// Exact text only, letter case included.
std::optional<CellDifference::Kind> cellDifferenceKindFromRawValue(std::string_view raw);

struct SheetComparison {
    std::string nameA;
    std::string nameB;
    std::int64_t valueChanged = 0;
    std::int64_t formulaChanged = 0;
    std::int64_t typeChanged = 0;
    std::int64_t added = 0;
    std::int64_t removed = 0;
    std::int64_t rowsOnlyInA = 0;
    std::int64_t rowsOnlyInB = 0;
    std::int64_t duplicateKeys = 0;

    // No difference of any counted kind; repeated keys alone leave a pair identical.
    bool isIdentical() const;
    friend bool operator==(const SheetComparison&, const SheetComparison&) = default;
};

// Differences listed in a result; later ones are counted and highlighted but not listed.
inline constexpr std::size_t compareListedDifferenceLimit = 100'000;

struct CompareResult {
    std::string fileA;
    std::string fileB;
    std::vector<SheetComparison> sheets;
    std::vector<std::string> onlyInA;
    std::vector<std::string> onlyInB;
    std::vector<CellDifference> differences;
    bool truncated = false;
    std::vector<ReportNote> notes;
    std::optional<std::int64_t> sampledRows;

    // Every counted difference of every pair; a row present on one side only counts once.
    std::int64_t differenceCount() const;
    // One line per item, each ending with a line feed.
    std::string summaryText() const;
    friend bool operator==(const CompareResult&, const CompareResult&) = default;
};

// Compares the first `rows` rows of each sheet pair; writes nothing. Throws CorvalenError.
CompareResult previewCompare(const std::filesystem::path& fileA, const std::filesystem::path& fileB,
                             const CompareOptions& options, std::int64_t rows, const RunControl& control);

// Compares the two workbooks in full and writes the difference workbook into `outputFolder`.
// Throws CorvalenError; a failed or cancelled run leaves nothing behind.
std::pair<OperationReport, CompareResult> compare(const std::filesystem::path& fileA,
                                                  const std::filesystem::path& fileB,
                                                  const std::filesystem::path& outputFolder,
                                                  const CompareOptions& options, const RunControl& control);

} // namespace Corvalen

// A kind hashes as its text value.
template <> struct std::hash<Corvalen::CellDifference::Kind> {
    std::size_t operator()(Corvalen::CellDifference::Kind kind) const noexcept {
        return std::hash<std::string_view>{}(Corvalen::rawValue(kind));
    }
};
