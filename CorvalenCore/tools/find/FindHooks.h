#pragma once
// The closures Find and Replace hands to the sheet streams: the first pass that learns whether a
// sheet matches, the second-pass cell hook that applies each match, and the table-part hook.
#include "tools/find/FindEvaluator.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen {

struct Cell;

// Thrown by a cell handler to end a sheet's stream early; a normal end of the sheet.
struct StopScan {};

// The tallies of one sheet's second pass.
struct Counter {
    std::int64_t count = 0;    // occurrences replaced
    std::int64_t formulas = 0; // of those, occurrences in formulas
    std::int64_t rich = 0;     // cells whose mixed formatting was lost
    std::vector<std::string> refused; // the first three references
    std::int64_t refusedCount = 0;
    std::int64_t protectedCount = 0;
    std::int64_t tableText = 0;
    std::int64_t tooLong = 0;
    std::string tooLongFirst;
    std::int64_t slow = 0;
    std::string slowFirst;
    std::int64_t quoted = 0;
    std::string quotedFirst;
};

// The first-pass flags of one sheet.
struct ScanFlags {
    bool found = false;
    bool formulaFound = false;
};

namespace FindHooks {

// First pass: notes a hit; without formula search the sheet's scan ends at its first hit (StopScan).
void scanCell(FindEvaluator& evaluator, ScanFlags& flags, const Cell& cell);

// Counts an outcome that is not a hit.
void tally(Counter& counter, FindEvaluator::Outcome& outcome);

// Second pass: applies the cell's match and tallies its outcome. Always answers true.
bool rewriteCell(FindEvaluator& evaluator, Counter& counter, Cell& cell);

// A table part with its calculated-column and totals-row formulas replaced, or nothing to keep it
// as stored (also when it does not parse).
std::optional<std::string> rewriteTablePart(const TextReplacer& replacer, std::string_view part);

} // namespace FindHooks
} // namespace Corvalen
