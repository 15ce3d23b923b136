#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace Corvalen {

// What one sheet transform did, for the caller's notes. Every counter starts at 0.
struct SheetTransformStats {
    std::int64_t formulasToValues = 0;     // formulas removed so the cell keeps its stored value
    std::int64_t formulasRewritten = 0;    // formulas whose text the rewrite changed
    std::int64_t sharedExpanded = 0;       // shared-formula cells turned into plain formulas
    std::int64_t cellsWritten = 0;         // cells placed in an output row (trailing cells excluded)
    std::int64_t rowsWritten = 0;
    std::int64_t mergesDropped = 0;
    std::int64_t validationsDropped = 0;
    std::int64_t conditionalFormatsDropped = 0;
    std::int64_t hyperlinksDropped = 0;    // not those whose relationship relMap leaves behind
    std::int64_t cfRulesDropped = 0;
    std::int64_t extrasSkipped = 0;        // extra cells whose source row never came
    std::int64_t ddeFormulas = 0;
    std::int64_t stringsTruncated = 0;
    std::int64_t rowsBeyondLimit = 0;      // rows whose output number is outside 1...1,048,576
    std::int64_t cellsBeyondLimit = 0;     // cells whose output column is over 16,384
    std::int64_t formulasKeptNoResult = 0; // unconvertible formulas kept: the cell has no stored value
    std::int64_t dateShifted = 0;
    std::set<std::string> droppedFeatures; // short texts for the notes
    std::int64_t maxRow = 0;
    std::int64_t maxCol = 0;
    // Read by the in-place tools' notes; no transform raises it.
    std::int64_t cfFormulasUnsure = 0;

    // Keeps the larger value of the six counters that notes report per file; leaves every other
    // field as it is.
    void merge(const SheetTransformStats& other);

    friend bool operator==(const SheetTransformStats&, const SheetTransformStats&) = default;
};

} // namespace Corvalen
