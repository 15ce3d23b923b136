/*
 * Sizes and cuts the write batches of a split: a data-row budget taken from the sheet's widest
 * column, then greedy runs of consecutive groups that fit within it.
 */
#include "tools/splitrows/SplitRowsBatches.h"

namespace Corvalen {

std::int64_t splitRowBudget(std::int64_t widestColumn) {
    if (widestColumn < 17) return 150'000;
    if (widestColumn > 2'500'000) return 1;
    // For a widest column of 100 this gives 25,000 rows; sheets narrower than 17 columns are
    // capped at 150,000.
    return 2'500'000 / widestColumn;
}

std::vector<SplitBatch> splitBatches(std::span<const std::int64_t> counts, std::int64_t budget) {
    std::vector<SplitBatch> batches;
    std::size_t g = 0;
    while (g < counts.size()) {
        SplitBatch batch{g, g + 1, false};
        std::int64_t rows = counts[g];
        while (batch.end < counts.size() && batch.end - batch.first < maxOutputsPerBatch &&
               rows + counts[batch.end] <= budget) {
            rows += counts[batch.end];
            ++batch.end;
        }
        // With counts {60, 50, 200} and budget 100 this yields {0}, then {1}, then {2} marked
        // direct.
        batch.direct = batch.end - batch.first == 1 && counts[g] > budget;
        batches.push_back(batch);
        g = batch.end;
    }
    return batches;
}

} // namespace Corvalen
