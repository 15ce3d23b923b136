#pragma once
// What the Clean analysis of one sheet hands to the preview and the run.
#include "output/ReportNote.h"
#include "package/CellValue.h"
#include "tools/clean/CleanOptions.h"
#include "tools/clean/EditMap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Corvalen {

// A cell's key in a plan: the row shifted left by 20 bits, or'ed with the column.
constexpr CellKey cellKey(std::int64_t row, std::int64_t col) { return (row << 20) | col; }
constexpr std::int64_t keyRow(CellKey key) { return key >> 20; }
constexpr std::int64_t keyColumn(CellKey key) { return key & 0xFFFFF; }


// What Clean changes on one sheet.
struct CleanPlan {
    EditMap edits;                          // at most one per cell; a later step replaces an earlier edit
    std::vector<CellKey> missing;           // cells an edit fills that the sheet does not hold, once each
    std::vector<std::int64_t> removedRows;  // ascending
    std::vector<std::int64_t> removedCols;  // ascending
    bool unmerge = false;
    bool reformatDates = false; // date-formatted numbers without an edit get the chosen format
    std::int64_t unfilledCells = 0; // cells of merged ranges in rows the sheet does not have, left empty
    CleanCounts counts;
    std::vector<CleanChange> samples;
    std::vector<ReportNote> notes;

    // Whether the run has anything to write for this sheet.
    bool changesSomething() const {
        return !edits.empty() || !removedRows.empty() || !removedCols.empty() || unmerge || reformatDates;
    }
};

namespace CleanAnalyzer {

// The 128-bit key of a row in the duplicate search.
struct RowHash {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(const RowHash&, const RowHash&) = default;
};

struct RowHashHasher {
    std::size_t operator()(const RowHash& h) const noexcept {
        std::uint64_t x = h.a;
        x ^= h.b + 0x9e3779b97f4a7c15ULL + (x << 6) + (x >> 2);
        return static_cast<std::size_t>(x);
    }
};

} // namespace CleanAnalyzer
} // namespace Corvalen
